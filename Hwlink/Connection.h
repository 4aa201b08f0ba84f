#pragma once
// One connection to a device: a watcher thread that waits for changes of the
// device and reports every changed parameter to the connection's callback.
#include "Hwlink/Hwlink.h"
#include "Hwlink/Parameters.h"
#include "devsim/Device.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hwlink {

class Connection {
public:
    // Takes the device's current values as the base that later changes are
    // measured against; the thread starts with Start.
    Connection(std::unique_ptr<devsim::Device> device, const XDI_DeviceID& id, XDI_ParamCallback callback,
               void* context);
    // Stops and joins the thread (never call on the thread itself).
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Start();
    // Asks the thread to end; it ends after the callback it may be running.
    void RequestStop() noexcept;
    void Join() noexcept;
    bool Stopping() const noexcept { return m_stop.load(); }
    bool OnWatcherThread() const noexcept;

    bool IsFor(const XDI_DeviceID& id) const noexcept;
    bool Matches(const XDI_DeviceID& id, XDI_ParamCallback callback, void* context) const noexcept;

    // Has the thread report the current values of these parameters.
    void RequestReport(const std::vector<std::int32_t>& ids);

private:
    void Run();
    // Reads the device and calls back for every changed parameter and for
    // the requested ones.
    void Report(const std::vector<std::int32_t>& requested);
    void Call(std::int32_t id, const ParamValue& value);

    std::unique_ptr<devsim::Device> m_device;
    XDI_DeviceID m_id;
    XDI_ParamCallback m_callback;
    void* m_context;

    devsim::ChangeMark m_mark;
    std::map<std::int32_t, ParamValue> m_last; // watcher thread only (after Start)

    std::mutex m_requestMutex;
    std::vector<std::int32_t> m_requested;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};
};

} // namespace hwlink
