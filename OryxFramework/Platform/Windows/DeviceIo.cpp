// Device I/O on Windows: CreateFileA, DeviceIoControl and CloseHandle on the
// device's path. A test build (KESTREL_SIMULATED_KERNEL) also serves the
// simulated devices' paths through the simulated kernel driver; a release
// build has no such path compiled in, so nothing can talk a shipped driver
// into loading a library as its kernel driver.
#include "Platform/DeviceIo.h"

#include "Platform/Windows/WidePath.h"

#include <cstring>
#include <windows.h>

#if defined(KESTREL_SIMULATED_KERNEL)
#include "Platform/KernelDriverEntry.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#endif

namespace Oryx::Platform {

namespace {

HANDLE AsHandle(DeviceHandle handle) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

#if defined(KESTREL_SIMULATED_KERNEL)

// Paths of the simulated devices; no Windows device path looks like this.
constexpr std::string_view kSimulatedDevicePrefix = "/dev/kestrel/";
constexpr const char* kOverrideVariable = "KESTREL_KERNEL_DRIVER";
constexpr const wchar_t* kDriverFileName = L"KestrelKernelSim.dll";

// The simulated driver's handles h >= 0 travel as -(h + 2): a system handle
// is never negative, and -1 stays "no device".
DeviceHandle FromSimulated(std::intptr_t handle) {
    return DeviceHandle{-(handle + 2)};
}
bool IsSimulated(DeviceHandle handle) {
    return static_cast<std::intptr_t>(handle) < -1;
}
std::intptr_t ToSimulated(DeviceHandle handle) {
    return -static_cast<std::intptr_t>(handle) - 2;
}

// The simulated driver's file: the override for tests, else the file of that
// name beside the program.
std::wstring DriverFile() {
    if (const char* path = std::getenv(kOverrideVariable); path != nullptr && *path != '\0')
        return WidePath::Widen(path);
    std::wstring program(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size())
        return {};
    program.resize(length);
    const std::size_t separator = program.find_last_of(L"\\/");
    if (separator == std::wstring::npos)
        return {};
    return program.substr(0, separator + 1) + kDriverFileName;
}

// Only a full path ("C:\...", "\\server\...", or a drive-relative "/..."
// that Wine maps to its root drive): a bare name would be searched for.
bool IsFullPath(const std::wstring& path) {
    return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           (path.size() > 1 && (path[0] == L'\\' || path[0] == L'/'));
}

// Loaded by the first open that finds it, then kept for the life of the
// process (its threads and handles live inside it).
class KernelDriver {
public:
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
        const std::wstring path = DriverFile();
        if (path.empty() || !IsFullPath(path))
            return nullptr;
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        SetErrorMode(oldMode);
        if (module == nullptr)
            return nullptr;
        const auto entry = reinterpret_cast<KsDriverEntryFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, kKsDriverEntryName)));
        const KsDriverEntryTable* table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr || table->size < sizeof(KsDriverEntryTable) || table->version != kKsDriverEntryVersion ||
            table->open == nullptr || table->ioctl == nullptr || table->close == nullptr) {
            FreeLibrary(module);
            return nullptr;
        }
        m_table.store(table, std::memory_order_release);
        return table;
    }

private:
    std::mutex m_mutex;
    std::atomic<const KsDriverEntryTable*> m_table{nullptr};
};

#endif

} // namespace

DeviceHandle OpenDevice(const char* path) noexcept {
    if (path == nullptr || *path == '\0')
        return kInvalidDeviceHandle;
#if defined(KESTREL_SIMULATED_KERNEL)
    if (std::strncmp(path, kSimulatedDevicePrefix.data(), kSimulatedDevicePrefix.size()) == 0) {
        try {
            const KsDriverEntryTable* table = KernelDriver::Instance().Load();
            if (table == nullptr)
                return kInvalidDeviceHandle;
            const std::intptr_t handle = table->open(path);
            return handle < 0 ? kInvalidDeviceHandle : FromSimulated(handle);
        } catch (...) {
            return kInvalidDeviceHandle;
        }
    }
#endif
    // Only device paths: a file, a pipe or a console is not a device.
    if (std::strncmp(path, "\\\\?\\", 4) != 0 && std::strncmp(path, "\\\\.\\", 4) != 0)
        return kInvalidDeviceHandle;
    const HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return kInvalidDeviceHandle;
    return DeviceHandle{reinterpret_cast<std::intptr_t>(handle)};
}

bool DeviceIoControl(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                     std::uint32_t outSize, std::uint32_t* returned) noexcept {
    std::uint32_t written = 0;
    bool ok = false;
    if (handle != kInvalidDeviceHandle && (in != nullptr || inSize == 0) && (out != nullptr || outSize == 0)) {
#if defined(KESTREL_SIMULATED_KERNEL)
        if (IsSimulated(handle)) {
            if (const KsDriverEntryTable* table = KernelDriver::Instance().Table())
                ok = table->ioctl(ToSimulated(handle), code, in, inSize, out, outSize, &written) != 0;
        } else
#endif
        {
            DWORD bytes = 0;
            ok = ::DeviceIoControl(AsHandle(handle), code, const_cast<void*>(in), inSize, out, outSize, &bytes,
                                   nullptr) != 0;
            written = bytes;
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
#if defined(KESTREL_SIMULATED_KERNEL)
    if (IsSimulated(handle)) {
        if (const KsDriverEntryTable* table = KernelDriver::Instance().Table())
            table->close(ToSimulated(handle));
        return;
    }
#endif
    CloseHandle(AsHandle(handle));
}

} // namespace Oryx::Platform
