/*
 * Holds the process's state behind the exports: one Library in a shared_ptr guarded by
 * g_instanceMutex, created by Get and dropped by ReleaseAll. Under m_mutex it keeps the registry,
 * opened on first need, one device per identifier for reads and writes, and the live connections;
 * each connection opens a device of its own for its watcher. Disconnect and StopAll move
 * connections out of the lists under the lock and stop and join them after releasing it, so a
 * callback that calls into the library can still take m_mutex. Connections stopped from their own
 * watcher thread wait in m_finished to be joined later.
 */
#include "Hwlink/Library.h"

#include <algorithm>
#include <cstring>

namespace hwlink {

namespace {

std::mutex g_instanceMutex;
std::shared_ptr<Library> g_instance;

// The identifier bytes as a vector, so std::map can order them.
std::vector<unsigned char> Key(const XDI_DeviceID& id) {
    return {id.bytes, id.bytes + sizeof id.bytes};
}

devsim::DeviceId ToDeviceId(const XDI_DeviceID& id) {
    return devsim::DeviceId::FromBytes(id.bytes);
}

// NotFound and Gone both give XDI_E_NO_DEVICE, Refused gives XDI_E_OUT_OF_RANGE, and any other
// status gives XDI_E_STATE.
std::int32_t ToXdiStatus(devsim::Status status) {
    switch (status) {
    case devsim::Status::Ok:
        return XDI_OK;
    case devsim::Status::NotFound:
    case devsim::Status::Gone:
        return XDI_E_NO_DEVICE;
    case devsim::Status::Refused:
        return XDI_E_OUT_OF_RANGE;
    default:
        return XDI_E_STATE;
    }
}

} // namespace

std::shared_ptr<Library> Library::Get() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // A new instance is made on first use and again after ReleaseAll dropped the old one.
    if (!g_instance)
        g_instance = std::make_shared<Library>();
    return g_instance;
}

std::int32_t Library::ReleaseAll() {
    std::shared_ptr<Library> library;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        // StopAll would have to join the calling thread, so this is refused before the instance is
        // taken away.
        if (g_instance && g_instance->OnWatcherThread())
            return XDI_E_FAIL;
        // Taken under the lock, so a later Get builds a fresh instance while the old one stops
        // outside it.
        library.swap(g_instance);
    }
    // Callers still holding the old instance from Get keep it alive; it is destroyed with the last
    // of them.
    if (library)
        library->StopAll();
    return XDI_OK;
}

Library::~Library() {
    StopAll();
}

void Library::StopAll() {
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Connections waiting in m_finished are joined here as well.
        connections.swap(m_connections);
        for (auto& finished : m_finished)
            connections.push_back(std::move(finished));
        m_finished.clear();
    }
    // Every thread is told to stop first so they wind down together; the destructors then join
    // them one by one.
    for (auto& connection : connections)
        connection->RequestStop();
    connections.clear(); // joins
}

bool Library::OnWatcherThread() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& list : {&m_connections, &m_finished}) {
        for (const auto& connection : *list) {
            if (connection->OnWatcherThread())
                return true;
        }
    }
    return false;
}

void Library::StopConnections(std::vector<std::unique_ptr<Connection>> connections) {
    // All stops are requested before any join, so the threads end together.
    for (auto& connection : connections)
        connection->RequestStop();
    std::vector<std::unique_ptr<Connection>> own;
    for (auto& connection : connections) {
        // A thread cannot join itself, so the caller's own connection is kept instead of
        // destroyed.
        if (connection->OnWatcherThread())
            own.push_back(std::move(connection));
        else
            connection.reset(); // joins
    }
    std::vector<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Threads stopped earlier from their own callback have ended by now
        // or end soon; join those that are not the calling thread.
        for (auto& connection : m_finished) {
            if (connection->OnWatcherThread())
                own.push_back(std::move(connection));
            else
                finished.push_back(std::move(connection));
        }
        // The calling thread's connections replace the list; earlier ones from other threads are
        // moved out to be joined.
        m_finished = std::move(own);
    }
    // The joins happen after m_mutex is released, so an ending callback that takes it cannot block
    // them.
    finished.clear();
}

std::int32_t Library::OpenRegistryLocked() {
    if (m_registry)
        return XDI_OK;
    // A failed open is not remembered; the next call tries again.
    m_registry = devsim::DeviceRegistry::Open();
    return m_registry ? XDI_OK : XDI_E_STATE;
}

devsim::Device* Library::DeviceLocked(const XDI_DeviceID& id, std::int32_t& status) {
    status = OpenRegistryLocked();
    if (status != XDI_OK)
        return nullptr;
    // operator[] inserts an empty slot; on failure it is erased again, so an unknown identifier
    // leaves no entry behind.
    auto& slot = m_devices[Key(id)];
    // Opened once; later reads and writes for the identifier reuse the same device.
    if (!slot)
        slot = m_registry->OpenDevice(ToDeviceId(id));
    if (!slot) {
        m_devices.erase(Key(id));
        status = XDI_E_NO_DEVICE;
        return nullptr;
    }
    return slot.get();
}

std::int32_t Library::FindDevices(ValueAbi& out) {
    CallerValue value(&out);
    std::vector<unsigned char> ids;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::int32_t status = OpenRegistryLocked();
        if (status != XDI_OK) {
            value.SetEmpty();
            return status;
        }
        // Identifiers are joined back to back, e.g. two attached devices give 64 bytes; devices
        // that are not attached are left out.
        for (const auto& entry : m_registry->Enumerate()) {
            if (entry.attached)
                ids.insert(ids.end(), entry.id.bytes.begin(), entry.id.bytes.end());
        }
    }
    // No attached device is not an error: the value is emptied and XDI_OK returned.
    if (ids.empty()) {
        value.SetEmpty();
        return XDI_OK;
    }
    // The caller's AllocateData is called only after the lock is released.
    return value.SetOwned(kBytes, ids.data(), ids.size()) ? XDI_OK : XDI_E_NO_MEMORY;
}

std::int32_t Library::Connect(const XDI_DeviceID& id, XDI_ParamCallback callback, void* context) {
    if (callback == nullptr)
        return XDI_E_INVALID_ARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The same device, callback and context again returns XDI_OK without a second thread; another
    // callback or context gets a connection of its own.
    for (const auto& connection : m_connections) {
        if (connection->Matches(id, callback, context))
            return XDI_OK;
    }
    std::int32_t status = OpenRegistryLocked();
    if (status != XDI_OK)
        return status;
    // Each connection gets a fresh device that it owns, not the shared one in m_devices.
    std::unique_ptr<devsim::Device> device = m_registry->OpenDevice(ToDeviceId(id));
    if (!device)
        return XDI_E_NO_DEVICE;
    devsim::DeviceState state;
    status = ToXdiStatus(device->Read(state));
    if (status != XDI_OK)
        return status;
    // Only a device that is attached now can be connected.
    if (state.attached == 0)
        return XDI_E_NOT_ATTACHED;
    auto connection = std::make_unique<Connection>(std::move(device), id, callback, context);
    connection->Start();
    m_connections.push_back(std::move(connection));
    return XDI_OK;
}

std::int32_t Library::RequestValues(const XDI_DeviceID& id, std::int32_t first, std::int32_t count) {
    // count must lie from 1 to 1024.
    if (count <= 0 || count > 1024)
        return XDI_E_INVALID_ARG;
    std::vector<std::int32_t> ids;
    ParamValue ignored;
    devsim::DeviceState blank{};
    // The 64-bit loop cannot overflow: first = INT32_MAX with count 2 tries INT32_MAX and
    // INT32_MAX + 1, and the range test skips the second.
    for (std::int64_t param = first; param < std::int64_t{first} + count; ++param) {
        // A blank state only tests whether the id is known; e.g. first -3 with count 3 keeps -2
        // only, as -3 and -1 are unknown.
        if (param >= INT32_MIN && param <= INT32_MAX &&
            ReadParam(blank, static_cast<std::int32_t>(param), ignored) == XDI_OK)
            ids.push_back(static_cast<std::int32_t>(param));
    }
    if (ids.empty())
        return XDI_E_UNKNOWN_PARAM;
    std::lock_guard<std::mutex> lock(m_mutex);
    bool connected = false;
    for (const auto& connection : m_connections) {
        // Connections that are stopping take no new requests.
        if (connection->IsFor(id) && !connection->Stopping()) {
            connection->RequestReport(ids);
            connected = true;
        }
    }
    return connected ? XDI_OK : XDI_E_NOT_CONNECTED;
}

std::int32_t Library::GetValue(const XDI_DeviceID& id, std::int32_t param, ValueAbi& out) {
    CallerValue value(&out);
    devsim::DeviceState state;
    std::int32_t status = XDI_OK;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        devsim::Device* device = DeviceLocked(id, status);
        // Only the device read happens under the lock; the conversion and the write to the
        // caller's value happen after it.
        if (device != nullptr)
            status = ToXdiStatus(device->Read(state));
    }
    ParamValue result;
    if (status == XDI_OK)
        status = ReadParam(state, param, result);
    if (status != XDI_OK) {
        value.SetEmpty();
        return status;
    }
    return StoreValue(result, value);
}

std::int32_t Library::SetValue(const XDI_DeviceID& id, std::int32_t param, const ValueAbi& value) {
    // The caller's value is read before any lock is taken.
    ParamWrite write;
    // A value of the wrong kind, a read-only id or an unknown id is refused here, before the
    // device is looked up.
    std::int32_t status = ParseWrite(param, CallerValue(const_cast<ValueAbi*>(&value)), write);
    if (status != XDI_OK)
        return status;
    std::lock_guard<std::mutex> lock(m_mutex);
    devsim::Device* device = DeviceLocked(id, status);
    if (device == nullptr)
        return status;
    std::int32_t refusal = XDI_OK;
    // Returning false from the update refuses the change; refusal records why.
    const devsim::Status result = device->Update([&](devsim::DeviceState& state) {
        if (state.attached == 0) {
            refusal = XDI_E_NOT_ATTACHED;
            return false;
        }
        refusal = ApplyWrite(state, write);
        return refusal == XDI_OK;
    });
    // A refusal from the lambda keeps its own status, e.g. XDI_E_NOT_ATTACHED; other results go
    // through ToXdiStatus.
    if (result == devsim::Status::Refused && refusal != XDI_OK)
        return refusal;
    return ToXdiStatus(result);
}

std::int32_t Library::Disconnect(const XDI_DeviceID& id) {
    std::vector<std::unique_ptr<Connection>> stopping;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The connections of other devices keep their order at the front; those for id are moved
        // to the end.
        auto it = std::stable_partition(m_connections.begin(), m_connections.end(),
                                        [&](const auto& connection) { return !connection->IsFor(id); });
        for (auto moved = it; moved != m_connections.end(); ++moved)
            stopping.push_back(std::move(*moved));
        m_connections.erase(it, m_connections.end());
    }
    if (stopping.empty())
        return XDI_E_NOT_CONNECTED;
    // Stopped outside the lock, so their callbacks can finish calls into the library.
    StopConnections(std::move(stopping));
    return XDI_OK;
}

std::int32_t Library::IsConnected(const XDI_DeviceID& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& connection : m_connections) {
        if (connection->IsFor(id) && !connection->Stopping())
            return XDI_OK;
    }
    return XDI_E_NOT_CONNECTED;
}

} // namespace hwlink
