// The simulated Kestrel's own path without the driver: its clock thread and
// a waiter on its two buffer-switch events that reads the device's position
// as the driver's stream thread does, with nothing else. Set between the
// bare limit and the driver, it tells a difference of the simulated device
// (its clock's work per cycle) from a difference of the driver.
#include "StreamLatency.h"

#include "asio/KernelProtocol.h"

#include "Platform/DeviceIo.h"
#include "Platform/Event.h"
#include "Platform/Thread.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace streamlatency {

namespace {

using namespace Oryx::Platform;

// Channels per direction in the buffer tables handed to the device. Each channel gets its own
// two-half allocation.
constexpr std::uint32_t kChannels = 8;

// Sends a SET request for one property. Only the KsProperty header goes in as input; value travels
// in the second buffer, sized by sizeof value.
template <class T> bool Put(DeviceHandle device, const Ks::KsGuid& set, std::uint32_t id, T value) {
    Ks::KsPropertyWithArgument request{{set, id, Ks::KSPROPERTY_TYPE_SET}, 0, 0};
    std::uint32_t returned = 0;
    return DeviceIoControl(device, Ks::IOCTL_KS_PROPERTY, &request, sizeof(Ks::KsProperty), &value, sizeof value,
                           &returned);
}
// These two overloads choose the property set from the enum type of id.
template <class T> bool Put(DeviceHandle device, Ks::StreamProperty id, T value) {
    return Put(device, Ks::StreamPropertySet, static_cast<std::uint32_t>(id), value);
}
template <class T> bool Put(DeviceHandle device, Ks::DeviceProperty id, T value) {
    return Put(device, Ks::DevicePropertySet, static_cast<std::uint32_t>(id), value);
}

// A GET of the stream's position. The device fills in its sample position and the time stamp that
// the waiter subtracts from its wake time.
bool ReadPosition(DeviceHandle device, Ks::Position& position) noexcept {
    Ks::KsPropertyWithArgument request{
        {Ks::StreamPropertySet, static_cast<std::uint32_t>(Ks::StreamProperty::Position), Ks::KSPROPERTY_TYPE_GET},
        0,
        0};
    std::uint32_t returned = 0;
    return DeviceIoControl(device, Ks::IOCTL_KS_PROPERTY, &request, sizeof(Ks::KsProperty), &position,
                           sizeof position, &returned);
}

} // namespace

SideResult RunDevice(std::int32_t bufferSize, const Placement& placement, double seconds,
                     const std::string& devicePath) {
    SideResult result;
    // Buffers and events first: the handle closes before them, stopping the
    // clock that writes into the one and signals the other.
    std::vector<std::int32_t> inputs[kChannels];
    std::vector<std::int32_t> outputs[kChannels];
    Event events[2];
    UniqueDeviceHandle device(OpenDevice(devicePath.c_str()));
    if (!device.IsValid()) {
        result.error = "cannot open " + devicePath;
        return result;
    }
    const DeviceHandle h = device.Get();
    // Each channel's halves are contiguous: the second starts bufferSize samples after the first,
    // in one allocation of 2 * bufferSize.
    Ks::BufferTable in{}, out{};
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        inputs[c].assign(2 * static_cast<std::size_t>(bufferSize), 0);
        outputs[c].assign(2 * static_cast<std::size_t>(bufferSize), 0);
        in.channels[c] = {reinterpret_cast<std::uintptr_t>(inputs[c].data()),
                          reinterpret_cast<std::uintptr_t>(inputs[c].data() + bufferSize)};
        out.channels[c] = {reinterpret_cast<std::uintptr_t>(outputs[c].data()),
                           reinterpret_cast<std::uintptr_t>(outputs[c].data() + bufferSize)};
    }
    // Samples are int32, four bytes each, so 64 frames make 256 bytes per half.
    in.bytesPerHalf = out.bytesPerHalf = static_cast<std::uint32_t>(bufferSize) * 4;
    Ks::BufferSwitchEvents switchEvents{};
    switchEvents.events[0] = DeviceEventHandle(events[0]);
    switchEvents.events[1] = DeviceEventHandle(events[1]);
    // Setup stops at the first refused property. Returning then closes the handle before the
    // buffers and events are destroyed, because of the order they were declared in.
    if (!Put(h, Ks::DeviceProperty::SampleRate, kSampleRate) || !Put(h, Ks::DeviceProperty::BufferSize, bufferSize) ||
        !Put(h, Ks::StreamProperty::InputBufferTable, in) || !Put(h, Ks::StreamProperty::OutputBufferTable, out) ||
        !Put(h, Ks::StreamProperty::BufferSwitchEvents, switchEvents) ||
        !Put(h, Ks::StreamProperty::Prepare, std::uint32_t{1})) {
        result.error = "the simulated device refused the stream's setup";
        return result;
    }

    Recording recording(CyclesFor(seconds, bufferSize));
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::atomic<pid_t> waiterId{0};
    std::atomic<std::uint64_t> wakes{0}; // buffer switches the waiter took
    // Fixed before the waiter and the stream start, so the warm-up also covers start-up. Wakes
    // before this time are not recorded.
    const std::int64_t warmUpEnd = MonotonicNs() + static_cast<std::int64_t>(kWarmUpSeconds * 1e9);
    std::thread waiter([&] {
        PinThread(0, placement.waiterCpu);
        SetCurrentThreadRealTime();
        result.waiter = ReadThreadReport(0);
        waiterId.store(result.waiter.tid, std::memory_order_relaxed);
        ready.store(true, std::memory_order_release);
        Event* const waitSet[2] = {&events[0], &events[1]};
        int expected = 1; // the device signals event 1 first
        while (!stop.load(std::memory_order_acquire)) {
            // Any result other than an event index, such as the 100 timeout, just loops back so
            // that stop is checked again.
            int signalled = WaitAny(waitSet, 2, 100);
            const std::int64_t woke = MonotonicNs();
            if (signalled != 0 && signalled != 1)
                continue;
            // The expected half first when both are due, as the driver does.
            if (signalled != expected && waitSet[expected]->TryWait()) {
                // Both events were set. The expected one is consumed and the one that woke the
                // wait is set again, so it is taken on the next pass and the halves stay in order.
                waitSet[signalled]->Set();
                signalled = expected;
            }
            expected = 1 - signalled;
            // Only this thread writes wakes, so a plain load and store are enough. The main thread
            // reads it to count cycles.
            wakes.store(wakes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            // The position is read on every wake, warm-up included, so each wake costs the same.
            // Wake time minus the device's time stamp is the latency.
            Ks::Position position{};
            if (ReadPosition(h, position) && woke >= warmUpEnd)
                recording.Add(woke - position.timeStamp, position.samplePosition, signalled);
        }
    });
    // The stream is started only once the waiter is running, so no early buffer switch goes
    // unseen.
    while (!ready.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!Put(h, Ks::StreamProperty::Start, std::uint32_t{1})) {
        stop.store(true, std::memory_order_release);
        waiter.join();
        result.error = "the simulated device did not start";
        return result;
    }
    // Up to 200 tries, five milliseconds apart, to find the clock thread. If it is never found,
    // that is reported only after the stream has been torn down.
    for (int tries = 0; tries < 200 && result.device.tid == 0; ++tries) {
        if (const pid_t clock = FindThreadByName("Kestrel clock"); clock != 0) {
            PinThread(clock, placement.deviceCpu);
            result.device = ReadThreadReport(clock);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The counters over the recording: from the end of the warm-up.
    const auto warmUpLeft = std::chrono::nanoseconds(std::max<std::int64_t>(0, warmUpEnd - MonotonicNs()));
    std::this_thread::sleep_for(warmUpLeft);
    const pid_t waiterTid = waiterId.load(std::memory_order_acquire);
    const ThreadCounters waiterStart = ReadThreadCounters(waiterTid);
    const ThreadCounters clockStart = ReadThreadCounters(result.device.tid);
    // The number of wakes over the window stands in for the cycle count that the counters span.
    const std::uint64_t wakesStart = wakes.load(std::memory_order_relaxed);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::uint64_t wakesDone = wakes.load(std::memory_order_relaxed) - wakesStart;
    result.waiterCounters = CountersBetween(waiterStart, ReadThreadCounters(waiterTid), wakesDone);
    result.deviceCounters = CountersBetween(clockStart, ReadThreadCounters(result.device.tid), wakesDone);
    // The device is stopped first so it stops signalling. The waiter then ends within one wait
    // timeout.
    Put(h, Ks::StreamProperty::Stop, std::uint32_t{1});
    stop.store(true, std::memory_order_release);
    waiter.join();
    // Closing the handle here stops the clock before the recording is summarised.
    device.Reset();
    if (result.device.tid == 0) {
        result.error = "no thread named \"Kestrel clock\"";
        return result;
    }
    result.summary = recording.Summarise(bufferSize);
    result.latencies = recording.Latencies();
    result.dropped = recording.Dropped();
    result.ok = true;
    return result;
}

} // namespace streamlatency
