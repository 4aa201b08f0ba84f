#pragma once
// The library's state between calls: the device state it serves, the
// devices it has opened and its connections.
#include "Hwlink/Connection.h"
#include "Hwlink/Hwlink.h"
#include "devsim/DeviceRegistry.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace hwlink {

class Library {
public:
    // The library's state, set up on first use; null only when out of memory.
    static std::shared_ptr<Library> Get();
    // Ends every connection and drops the state. XDI_E_FAIL on a watcher
    // thread (it cannot wait for itself).
    static std::int32_t ReleaseAll();

    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    std::int32_t FindDevices(ValueAbi& out);
    std::int32_t Connect(const XDI_DeviceID& id, XDI_ParamCallback callback, void* context);
    std::int32_t RequestValues(const XDI_DeviceID& id, std::int32_t first, std::int32_t count);
    std::int32_t GetValue(const XDI_DeviceID& id, std::int32_t param, ValueAbi& out);
    std::int32_t SetValue(const XDI_DeviceID& id, std::int32_t param, const ValueAbi& value);
    std::int32_t Disconnect(const XDI_DeviceID& id);
    std::int32_t IsConnected(const XDI_DeviceID& id);

private:
    // With m_mutex held. XDI_E_STATE when the device state cannot be opened.
    std::int32_t OpenRegistryLocked();
    // A device of ours for the identifier (opened once), or null.
    devsim::Device* DeviceLocked(const XDI_DeviceID& id, std::int32_t& status);
    // Stops the connections; joins all but the calling thread's, which are
    // kept to be joined later.
    void StopConnections(std::vector<std::unique_ptr<Connection>> connections);
    void StopAll();
    bool OnWatcherThread();

    std::mutex m_mutex;
    std::unique_ptr<devsim::DeviceRegistry> m_registry;
    std::map<std::vector<unsigned char>, std::unique_ptr<devsim::Device>> m_devices;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<std::unique_ptr<Connection>> m_finished; // stopped from their own thread
};

} // namespace hwlink
