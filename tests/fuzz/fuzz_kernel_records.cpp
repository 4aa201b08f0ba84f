// The records the driver reads from a device's kernel driver, as a hostile
// kernel side would answer: the input is a script of answers. The device I/O
// calls are replaced here (this program defines them, so the platform's own
// are not linked): each request takes the next answer, which says whether
// the request succeeds, how many bytes it claims to have written (possibly
// more than the record) and the bytes themselves (possibly fewer).
//
// Every read routine and the procedures built on them run on the script;
// then what the driver derives from the records is checked: channel counts
// and clock source counts within the tables, names terminated within their
// fields, failed reads leaving the caller's value as it was.
#include "DeviceSlot.h"
#include "DriverState.h"
#include "KernelRequests.h"

#include "Platform/DeviceIo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

volatile std::size_t g_sink;

constexpr auto kDevice = Oryx::Platform::DeviceHandle{7};

struct Script {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;

    std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }
};

Script g_script;

} // namespace

namespace Oryx::Platform {

DeviceHandle OpenDevice(const char*) noexcept {
    return kDevice;
}

// Answer layout: one flag byte (bit 0: success; bit 1: claim a size of
// its own, given by the next byte), one length byte, then that many bytes,
// copied into the record up to its size.
bool DeviceIoControl(DeviceHandle handle, std::uint32_t, const void* in, std::uint32_t inSize, void* out,
                     std::uint32_t outSize, std::uint32_t* returned) noexcept {
    Check(handle == kDevice);
    // The request is read in full, as a kernel driver would.
    const auto* request = static_cast<const std::uint8_t*>(in);
    std::size_t sum = 0;
    for (std::uint32_t i = 0; i < inSize; ++i)
        sum += request[i];
    g_sink = g_sink + sum;

    const std::uint8_t flags = g_script.Byte();
    const std::uint32_t claimed = (flags & 2) != 0 ? g_script.Byte() : outSize;
    const std::size_t length = g_script.Byte();
    const std::size_t available = g_script.size - g_script.pos;
    const std::size_t taken = length < available ? length : available;
    const std::size_t copied = taken < outSize ? taken : outSize;
    if (copied != 0)
        std::memcpy(out, g_script.data + g_script.pos, copied);
    g_script.pos += taken;
    const bool success = (flags & 1) != 0;
    if (returned != nullptr)
        *returned = success ? claimed : 0;
    return success;
}

void CloseDevice(DeviceHandle) noexcept {}

} // namespace Oryx::Platform

namespace {

bool Terminated(const char* field, std::size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}

template <class T> bool Unchanged(const T& value, unsigned char fill) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i)
        if (bytes[i] != fill)
            return false;
    return true;
}

// A read that fails leaves the caller's record untouched.
template <class T, class Read> void ReadChecked(T& value, Read read) {
    std::memset(&value, 0xA5, sizeof value);
    if (!read(value))
        Check(Unchanged(value, 0xA5));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_script = Script{data, size, 0};
    using namespace KernelRequests;

    // The description: the channel counts the driver takes from it.
    DeviceSlot slot;
    Ks::DeviceDescription description{};
    ReadChecked(description, [](Ks::DeviceDescription& d) { return ReadDescription(kDevice, d); });
    slot.description = description;
    Check(slot.InputCount() >= 0 && slot.InputCount() <= kMaxChannelsPerDevice);
    Check(slot.OutputCount() >= 0 && slot.OutputCount() <= kMaxChannelsPerDevice);

    // The clock source list: the count the driver walks.
    auto state = std::make_unique<DriverState>();
    if (ReadClockSources(kDevice, state->clockSources)) {
        const std::int32_t count = state->ClockSourceCount();
        Check(count >= 0 && count <= static_cast<std::int32_t>(Ks::kMaxClockSources));
        for (std::int32_t i = 0; i < count; ++i)
            g_sink = g_sink + static_cast<std::size_t>(state->clockSources.entries[i].isCurrent);
    }

    // The rate: current-rate record and table entry, retried on key mismatch.
    std::int32_t rate = 0x5A5A5A5A;
    if (!ReadCurrentSampleRate(kDevice, rate))
        Check(rate == 0x5A5A5A5A);

    Ks::BufferSizes sizes{};
    ReadChecked(sizes, [](Ks::BufferSizes& s) { return ReadBufferSizes(kDevice, s); });
    Ks::Latencies latencies{};
    ReadChecked(latencies, [](Ks::Latencies& l) { return ReadLatencies(kDevice, l); });
    Ks::Position position{};
    ReadChecked(position, [](Ks::Position& p) { return ReadPosition(kDevice, p); });
    Ks::VersionRecord version{};
    ReadChecked(version, [](Ks::VersionRecord& v) { return ReadVersion(kDevice, v); });

    // Channel names narrowed to the host's fields, of every size.
    for (const std::int32_t channel : {0, 1, -1, 0x7FFFFFFF}) {
        Ks::ChannelName name{};
        if (!ReadInputChannelName(kDevice, channel, name))
            ReadOutputChannelName(kDevice, channel, name);
        for (const std::size_t room : {std::size_t{1}, std::size_t{2}, std::size_t{32}, std::size_t{200}}) {
            std::unique_ptr<char[]> text(new char[room]);
            NarrowChannelName(name, text.get(), room);
            Check(Terminated(text.get(), room));
        }
    }

    std::int32_t value = 0;
    ReadSampleRate(kDevice, value);
    ReadBufferSize(kDevice, value);
    ReadClockState(kDevice, value);
    ReadUseState(kDevice, value);
    std::uint32_t bits = 0;
    ReadStatusBits(kDevice, bits);
    g_sink = g_sink + static_cast<std::size_t>(value) + bits;
    return 0;
}
