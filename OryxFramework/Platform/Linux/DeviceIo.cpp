#include "Platform/DeviceIo.h"

#include "Platform/KernelDriverEntry.h"
#include "Platform/Registry.h"

#include <atomic>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

namespace Oryx::Platform {

namespace {

constexpr std::string_view kKestrelDevicePrefix = "/dev/kestrel/";
constexpr std::string_view kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\KestrelKs";
constexpr const char* kOverrideVariable = "KESTREL_KERNEL_DRIVER";

// The kernel driver module's file: the override for tests, else the
// service's "ImagePath".
std::string DriverImagePath() {
    if (const char* path = std::getenv(kOverrideVariable); path != nullptr && *path != '\0')
        return path;
    const auto key = Registry::OpenKey(RegistryRoot::LocalMachine, kServiceKey);
    if (!key)
        return {};
    const auto value = key->QueryValue("ImagePath");
    if (!value || (value->type != RegistryType::String && value->type != RegistryType::ExpandString))
        return {};
    std::string path(value->Text());
    // Tolerate a stored terminating zero.
    if (const auto end = path.find('\0'); end != std::string::npos)
        path.resize(end);
    return path;
}

// The loaded driver: loaded by the first open that finds it, then kept for
// the life of the process (its threads and handles live inside it). The
// object holds nothing on the heap and needs no destructor, so a library
// that links this layer and is unloaded leaves nothing behind.
class KernelDriver {
public:
    KernelDriver() = default;
    static KernelDriver& Instance() {
        static KernelDriver instance;
        return instance;
    }

    const KsDriverEntryTable* Table() const noexcept { return m_table.load(std::memory_order_acquire); }

    const KsDriverEntryTable* Load() {
        if (const KsDriverEntryTable* table = Table())
            return table;
        const std::lock_guard lock(m_mutex);
        if (const KsDriverEntryTable* table = Table())
            return table;
        const std::string path = DriverImagePath();
        // Only a full path: a bare name would be searched for in the
        // library path.
        if (path.empty() || path.front() != '/')
            return nullptr;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;
        const auto entry = reinterpret_cast<KsDriverEntryFunction>(dlsym(module, kKsDriverEntryName));
        const KsDriverEntryTable* table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr || table->size < sizeof(KsDriverEntryTable) || table->version != kKsDriverEntryVersion ||
            table->open == nullptr || table->ioctl == nullptr || table->close == nullptr) {
            dlclose(module);
            return nullptr;
        }
        // The module stays loaded for the life of the process.
        m_table.store(table, std::memory_order_release);
        return table;
    }

private:
    std::mutex m_mutex;
    std::atomic<const KsDriverEntryTable*> m_table{nullptr};
};
static_assert(std::is_trivially_destructible_v<KernelDriver>);

} // namespace

DeviceHandle OpenDevice(const char* path) noexcept {
    if (path == nullptr || std::strncmp(path, kKestrelDevicePrefix.data(), kKestrelDevicePrefix.size()) != 0)
        return kInvalidDeviceHandle;
    try {
        const KsDriverEntryTable* table = KernelDriver::Instance().Load();
        if (table == nullptr)
            return kInvalidDeviceHandle;
        const std::intptr_t handle = table->open(path);
        return handle < 0 ? kInvalidDeviceHandle : DeviceHandle{handle};
    } catch (...) {
        return kInvalidDeviceHandle;
    }
}

bool DeviceIoControl(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                     std::uint32_t outSize, std::uint32_t* returned) noexcept {
    std::uint32_t written = 0;
    bool ok = false;
    if (handle != kInvalidDeviceHandle && (in != nullptr || inSize == 0) && (out != nullptr || outSize == 0)) {
        if (const KsDriverEntryTable* table = KernelDriver::Instance().Table()) {
            ok = table->ioctl(static_cast<std::intptr_t>(handle), code, in, inSize, out, outSize, &written) != 0;
        }
    }
    if (!ok || written > outSize)
        written = 0;
    if (returned != nullptr)
        *returned = written;
    return ok;
}

void CloseDevice(DeviceHandle handle) noexcept {
    if (handle == kInvalidDeviceHandle)
        return;
    if (const KsDriverEntryTable* table = KernelDriver::Instance().Table())
        table->close(static_cast<std::intptr_t>(handle));
}

} // namespace Oryx::Platform
