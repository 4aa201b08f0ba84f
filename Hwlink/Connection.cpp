/*
 * Watches one opened device on a thread of its own and passes parameter values to one C callback.
 * The constructor stores a change mark and a first snapshot of the reported parameters in m_last.
 * Start runs Run, which waits on the device from that mark and takes any ids that RequestReport
 * queued under m_requestMutex. When the mark moved or ids are queued, it calls Report, which calls
 * back for values that differ from m_last and then for the queued ids. RequestStop sets m_stop and
 * wakes the waiter; the destructor also joins, so m_device stays alive as long as the thread.
 */
#include "Hwlink/Connection.h"

#include <chrono>
#include <cstring>

namespace hwlink {

namespace {

// The thread also looks for stop requests at this interval, in case a wake-up
// got lost.
constexpr auto kWaitSlice = std::chrono::milliseconds(250);

} // namespace

Connection::Connection(std::unique_ptr<devsim::Device> device, const XDI_DeviceID& id,
                       XDI_ParamCallback callback, void* context)
    : m_device(std::move(device)), m_id(id), m_callback(callback), m_context(context) {
    // Mark first, then read: a change after the read moves the mark.
    m_mark = m_device->Mark();
    devsim::DeviceState state;
    // When this read fails, m_last stays empty and Report default-constructs its entries, so the
    // first good read reports each value that differs from a default ParamValue.
    if (m_device->Read(state) == devsim::Status::Ok) {
        for (std::int32_t param : kReportedParams)
            ReadParam(state, param, m_last[param]);
    }
}

Connection::~Connection() {
    // The stop must come before Join, or Run would loop on and the join would never return.
    RequestStop();
    Join();
}

void Connection::Start() {
    // The thread uses this, so the object must stay alive until Join; copying is deleted.
    m_thread = std::thread([this] { Run(); });
}

void Connection::RequestStop() noexcept {
    m_stop.store(true);
    // The wake lets WaitForChange return at once, without running out its slice.
    m_device->WakeWaiters();
}

void Connection::Join() noexcept {
    if (m_thread.joinable())
        m_thread.join();
}

bool Connection::OnWatcherThread() const noexcept {
    // Before Run stores its id this compares with a default id, which no running thread has, so
    // the answer is false.
    return m_threadId.load() == std::this_thread::get_id();
}

bool Connection::IsFor(const XDI_DeviceID& id) const noexcept {
    // Only the 32 identifier bytes count, so every connection to one device matches, whatever its
    // callback.
    return std::memcmp(m_id.bytes, id.bytes, sizeof id.bytes) == 0;
}

bool Connection::Matches(const XDI_DeviceID& id, XDI_ParamCallback callback, void* context) const noexcept {
    return IsFor(id) && m_callback == callback && m_context == context;
}

void Connection::RequestReport(const std::vector<std::int32_t>& ids) {
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requested.insert(m_requested.end(), ids.begin(), ids.end());
    }
    // The wake makes Run take the queue even when the device has not changed.
    m_device->WakeWaiters();
}

void Connection::Run() {
    m_threadId.store(std::this_thread::get_id());
    while (!m_stop.load()) {
        const devsim::ChangeMark next = m_device->WaitForChange(m_mark, kWaitSlice);
        // Checked again after the wait, so a stop that arrived during it skips the report.
        if (m_stop.load())
            break;
        std::vector<std::int32_t> requested;
        {
            std::lock_guard<std::mutex> lock(m_requestMutex);
            // The swap empties the queue under the lock; ids queued during Report wait for the
            // next round.
            requested.swap(m_requested);
        }
        // The wait ran out with no change and nothing queued: go round and check the stop flag
        // again.
        if (next == m_mark && requested.empty())
            continue;
        // The mark moves before the read, so a change made during Report moves it again and is
        // reported next round.
        m_mark = next;
        Report(requested);
    }
}

void Connection::Report(const std::vector<std::int32_t>& requested) {
    devsim::DeviceState state;
    const devsim::Status status = m_device->Read(state);
    std::map<std::int32_t, ParamValue> now;
    if (status == devsim::Status::Ok) {
        for (std::int32_t param : kReportedParams)
            ReadParam(state, param, now[param]);
    } else if (status == devsim::Status::Gone) {
        // A removed device counts as detached; its other values are unknown.
        now = m_last;
        now[kParamAttached] = ParamValue{kBool, {0}};
    } else {
        return; // damaged or busy: look again at the next change
    }
    // Only Ok and Gone reach here; with Gone only the attached flag can differ, e.g. true in
    // m_last becomes a single -2 false callback.
    for (std::int32_t param : kReportedParams) {
        // Checking between callbacks makes a stop take effect after the callback now running.
        if (m_stop.load())
            return;
        ParamValue& last = m_last[param];
        if (now[param] != last) {
            last = now[param];
            Call(param, last);
        }
    }
    // Requested ids are reported even when unchanged, once per occurrence in the list; after Gone
    // none are sent, since no state was read.
    for (std::int32_t param : requested) {
        if (m_stop.load())
            return;
        ParamValue value;
        if (status == devsim::Status::Ok && ReadParam(state, param, value) == XDI_OK)
            Call(param, value);
    }
}

void Connection::Call(std::int32_t id, const ParamValue& value) {
    LibraryValue out;
    // A value that cannot be converted is dropped without a callback.
    if (!out.Set(value.kind, value.data.data(), value.data.size()))
        return;
    try {
        // out lives on this stack frame, so the value is valid only during the call.
        m_callback(m_context, &m_id, id,
                   reinterpret_cast<const Oryx::Variant*>(static_cast<const ValueAbi*>(&out)));
    } catch (...) {
        // A callback must not end the watcher.
    }
}

} // namespace hwlink
