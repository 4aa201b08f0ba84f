// The module's only export: the entry table through which the platform's
// device I/O opens simulated Kestrels, sends them requests and closes them.
#include "Platform/Linux/KernelDriverEntry.h"
#include "devsim/kernel/KernelDevice.h"

#include <map>
#include <memory>
#include <mutex>

namespace devsim::kernel {

namespace {

// Open handles. A request holds its own reference, so that a close during a
// request on another thread only takes effect when the request is done.
class HandleTable {
public:
    static HandleTable& Instance() {
        // Never destroyed: handles may still be in use while the process ends.
        static HandleTable* const table = new HandleTable;
        return *table;
    }

    intptr_t Add(std::shared_ptr<KernelDevice> device) {
        const std::lock_guard lock(m_mutex);
        // Handle values are never reused, so a stale handle finds nothing.
        m_next += 4;
        if (m_next <= 0)
            m_next = 4;
        m_devices.emplace(m_next, std::move(device));
        return m_next;
    }

    std::shared_ptr<KernelDevice> Find(intptr_t handle) {
        const std::lock_guard lock(m_mutex);
        const auto it = m_devices.find(handle);
        return it != m_devices.end() ? it->second : nullptr;
    }

    std::shared_ptr<KernelDevice> Remove(intptr_t handle) {
        const std::lock_guard lock(m_mutex);
        const auto it = m_devices.find(handle);
        if (it == m_devices.end())
            return nullptr;
        std::shared_ptr<KernelDevice> device = std::move(it->second);
        m_devices.erase(it);
        return device;
    }

private:
    std::mutex m_mutex;
    std::map<intptr_t, std::shared_ptr<KernelDevice>> m_devices;
    intptr_t m_next = 0;
};

intptr_t OpenEntry(const char* path) {
    try {
        std::unique_ptr<KernelDevice> device = KernelDevice::Open(path);
        if (!device)
            return -1;
        return HandleTable::Instance().Add(std::move(device));
    } catch (...) {
        return -1;
    }
}

int32_t IoctlEntry(intptr_t handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                   uint32_t* returned) {
    uint32_t written = 0;
    bool ok = false;
    try {
        if (const std::shared_ptr<KernelDevice> device = HandleTable::Instance().Find(handle))
            ok = device->Request(code, in, inSize, out, outSize, written);
    } catch (...) {
        ok = false;
    }
    if (returned != nullptr)
        *returned = ok ? written : 0;
    return ok ? 1 : 0;
}

void CloseEntry(intptr_t handle) {
    try {
        // The device closes when the last reference goes, here or at the end
        // of a request still running on another thread.
        HandleTable::Instance().Remove(handle);
    } catch (...) {
    }
}

constexpr KsDriverEntryTable kEntryTable{sizeof(KsDriverEntryTable), kKsDriverEntryVersion, &OpenEntry, &IoctlEntry,
                                         &CloseEntry};

} // namespace

} // namespace devsim::kernel

extern "C" __attribute__((visibility("default"))) const KsDriverEntryTable* KsDriverEntry(void) {
    return &devsim::kernel::kEntryTable;
}
