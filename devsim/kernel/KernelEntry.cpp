// The module's only export: the entry table through which the platform's
// device I/O opens simulated Kestrels, sends them requests and closes them.
#include "Platform/KernelDriverEntry.h"
#include "devsim/kernel/KernelDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace devsim::kernel {

namespace {

// Open handles, in a fixed table that requests reach without a lock (the
// stream thread sends requests every cycle). A handle is its entry's index
// and the entry's serial, so a stale handle finds nothing. A request holds a
// reference of its own, so that a close during a request on another thread
// only takes effect when the request is done; whoever drops the last
// reference destroys the device.
class HandleTable {
public:
    static HandleTable& Instance() {
        // Never destroyed: handles may still be in use while the process ends.
        static HandleTable* const table = new HandleTable;
        return *table;
    }

    // Holds one reference to an open device for the length of a request.
    class Reference {
    public:
        Reference(HandleTable* table, std::uint32_t index) noexcept : m_table(table), m_index(index) {}
        ~Reference() {
            if (m_table != nullptr)
                m_table->Drop(m_index);
        }
        Reference(const Reference&) = delete;
        Reference& operator=(const Reference&) = delete;
        KernelDevice* operator->() const noexcept { return m_table->m_entries[m_index].device.load(std::memory_order_acquire); }
        explicit operator bool() const noexcept { return m_table != nullptr; }

    private:
        HandleTable* m_table;
        std::uint32_t m_index;
    };

    // -1 when every entry is in use.
    intptr_t Add(std::unique_ptr<KernelDevice> device) {
        for (std::uint32_t index = 0; index < kEntries; ++index) {
            Entry& entry = m_entries[index];
            std::uint32_t expected = kFree;
            if (!entry.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel))
                continue;
            std::uint32_t serial = entry.serial.load(std::memory_order_relaxed) + 1;
            if (serial > kMaxSerial)
                serial = 1;
            entry.serial.store(serial, std::memory_order_relaxed);
            entry.device.store(device.release(), std::memory_order_release);
            // The open handle holds the first reference.
            entry.state.store(kOpen | 1u, std::memory_order_release);
            return static_cast<intptr_t>(serial << kIndexBits | index);
        }
        return -1;
    }

    Reference Find(intptr_t handle) noexcept {
        std::uint32_t index = 0;
        std::uint32_t serial = 0;
        if (!Split(handle, index, serial))
            return Reference(nullptr, 0);
        Entry& entry = m_entries[index];
        std::uint32_t state = entry.state.load(std::memory_order_acquire);
        for (;;) {
            if ((state & kOpen) == 0 || state == kFree || entry.serial.load(std::memory_order_acquire) != serial)
                return Reference(nullptr, 0);
            if (entry.state.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel))
                break;
        }
        // The entry may have been closed and reopened between the look at
        // the serial and the count.
        if (entry.serial.load(std::memory_order_acquire) != serial) {
            Drop(index);
            return Reference(nullptr, 0);
        }
        return Reference(this, index);
    }

    void Remove(intptr_t handle) noexcept {
        std::uint32_t index = 0;
        std::uint32_t serial = 0;
        if (!Split(handle, index, serial))
            return;
        // A reference keeps the entry from being reused while we look.
        Reference reference = Find(handle);
        if (!reference)
            return;
        Entry& entry = m_entries[index];
        std::uint32_t state = entry.state.load(std::memory_order_acquire);
        while ((state & kOpen) != 0) {
            // Closing gives up the open flag and the handle's reference.
            if (entry.state.compare_exchange_weak(state, (state & ~kOpen) - 1, std::memory_order_acq_rel))
                return; // the last reference (at the latest ours) destroys the device
        }
    }

private:
    static constexpr std::uint32_t kIndexBits = 8;
    static constexpr std::uint32_t kEntries = 1u << kIndexBits;
    // Handles stay positive in 32-bit builds.
    static constexpr std::uint32_t kMaxSerial = (1u << (31 - kIndexBits)) - 1;
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    static constexpr std::uint32_t kClaimed = 0x40000000u;
    static constexpr std::uint32_t kOpen = 0x80000000u;

    struct Entry {
        // kFree; kClaimed while being filled; else the open flag and the
        // count of references.
        std::atomic<std::uint32_t> state{kFree};
        std::atomic<std::uint32_t> serial{0};
        std::atomic<KernelDevice*> device{nullptr};
    };

    static bool Split(intptr_t handle, std::uint32_t& index, std::uint32_t& serial) noexcept {
        if (handle <= 0 || static_cast<std::uintptr_t>(handle) > 0x7FFFFFFFu)
            return false;
        const auto value = static_cast<std::uint32_t>(handle);
        index = value & (kEntries - 1);
        serial = value >> kIndexBits;
        return serial != 0;
    }

    void Drop(std::uint32_t index) noexcept {
        Entry& entry = m_entries[index];
        const std::uint32_t left = entry.state.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left != 0)
            return;
        // Closed and unreferenced: the entry is ours until marked free.
        delete entry.device.exchange(nullptr, std::memory_order_acq_rel);
        entry.state.store(kFree, std::memory_order_release);
    }

    Entry m_entries[kEntries];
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
        if (const HandleTable::Reference device = HandleTable::Instance().Find(handle))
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

#ifdef _WIN32
#define KS_DRIVER_EXPORT extern "C" __declspec(dllexport)
#else
#define KS_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

KS_DRIVER_EXPORT const KsDriverEntryTable* KsDriverEntry(void) {
    return &devsim::kernel::kEntryTable;
}
