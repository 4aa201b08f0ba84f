#pragma once
// Fault injection for tests of the device state library: lets a test stop a
// writer at a chosen point of an update (and kill it there).
namespace devsim::testing {

enum class WriteStage {
    HalfWritten,   // half of the new record is in the unpublished copy
    BeforePublish, // the whole record is written, not yet published
};

using WriteHook = void (*)(WriteStage stage);

// Called by every writer of this process at each stage; null to stop.
void SetWriteHook(WriteHook hook) noexcept;

} // namespace devsim::testing
