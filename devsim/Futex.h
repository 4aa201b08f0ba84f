#pragma once
// Waiting on a 32-bit word in shared memory across processes (32-bit and
// 64-bit alike). Internal to the device state library.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace devsim::detail {

// Sleeps while word holds expected, at most timeout; returns early on a wake
// or a change (and possibly spuriously).
void FutexWait(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
               std::chrono::nanoseconds timeout) noexcept;
void FutexWakeAll(const std::atomic<std::uint32_t>& word) noexcept;

} // namespace devsim::detail
