#pragma once
// What the driver tests share: a registry folder and a device folder of each
// test's own with an installation written into it, simulated devices with
// their "LastPath" entries, and the driver library loaded by its path and
// reached through its exported COM entry points only.
#include "Support/ScopedEnv.h"
#include "ComTypes.h"
#include "DriverIds.h"
#include "IAsio.h"

#include "devsim/DeviceRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace auralis_test {

using test_support::ScopedEnv;

// Holds one COM reference and releases it.
template <class T> class ComRef {
public:
    ComRef() noexcept = default;
    explicit ComRef(T* pointer) noexcept : m_pointer(pointer) {}
    ~ComRef() { Reset(); }
    ComRef(ComRef&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            Reset();
            m_pointer = std::exchange(other.m_pointer, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* Get() const noexcept { return m_pointer; }
    T* operator->() const noexcept { return m_pointer; }
    T& operator*() const noexcept { return *m_pointer; }
    explicit operator bool() const noexcept { return m_pointer != nullptr; }
    void Reset() noexcept {
        if (m_pointer != nullptr)
            std::exchange(m_pointer, nullptr)->Release();
    }
    // For out parameters: releases what is held first.
    void** Put() noexcept {
        Reset();
        return reinterpret_cast<void**>(&m_pointer);
    }

private:
    T* m_pointer = nullptr;
};

// The driver library, loaded once for the test program by its path.
struct DriverLibrary {
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;
    DllRegisterServerFunction registerServer = nullptr;
    DllUnregisterServerFunction unregisterServer = nullptr;

    static const DriverLibrary& Get();
};

// A message box the driver showed.
struct RecordedBox {
    std::string caption;
    std::string text;
};

// The host side of the callbacks: counts what the driver calls. The driver
// calls them without a context, so there is one recorder for the program.
struct HostRecorder {
    std::atomic<int> timeInfoQueries{0};
    std::atomic<int> resetRequests{0};
    std::atomic<int> rateChanges{0};
    std::atomic<double> lastRate{0.0};
    std::atomic<bool> answerTimeInfo{true};

    static HostRecorder& Get();
    static ASIOCallbacks* Callbacks();
    void Clear();
};

// The installation's class id text and driver key.
inline constexpr const char* kDriverKey =
    "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";

// File names of this platform: the driver library, and paths of the build
// host as the programs of this build name them (on Windows under Wine: the
// full name on the build host's drive, with "\\").
#ifdef _WIN32
inline constexpr const char* kDriverFileName = "Auralis.dll";
inline constexpr const char* kControlPanelFileName = "Kestrel.exe";
#else
inline constexpr const char* kDriverFileName = "libAuralis.so";
inline constexpr const char* kControlPanelFileName = "Kestrel";
#endif
std::string NativePath(const std::string& path);
// A folder and a name in it.
std::string JoinPath(const std::string& folder, const std::string& name);
// The installation's software folder (the device interface library, the
// driver and the stand-in control panel).
std::string SoftwareDir();
// The programs of this build that the tests start, and the words to put
// before them (the emulator of a cross build whose tests run natively).
std::vector<std::string> ProgramPrefix();

// Removes every registry entry an installation or a registration wrote, in
// both views. The tests on Windows share the system's registry, so each
// starts and ends with this.
void RemoveInstallation();

class AuralisTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& TempDir() const { return m_dir; }
    std::string RegistryDir() const { return m_dir + "/registry"; }
    std::string RuntimeDir() const { return m_dir + "/run"; }
    std::string PanelMarker() const { return m_dir + "/panel-started"; }

    // Writes what the installation writes (the driver key in both views, the
    // ASIO and COM registration, the kernel driver's service entry).
    void Install();

    // Plugs devices and writes their "LastPath" entries.
    std::vector<devsim::DeviceId> Plug(const devsim::PlugOptions& options = {}, std::uint32_t count = 1);
    static devsim::PlugOptions Options(std::uint32_t inputs, std::uint32_t outputs);
    void RemoveLastPath(const devsim::DeviceId& id);
    devsim::DeviceState State(const devsim::DeviceId& id);
    void Change(const devsim::DeviceId& id, const std::function<bool(devsim::DeviceState&)>& change);
    void Unplug(const devsim::DeviceId& id);
    devsim::DeviceRegistry& Devices() { return *m_devices; }

    // Creates a driver object as a host does; fails the test when creation
    // fails.
    static ComRef<IASIO> CreateDriver();
    // Creates and initialises one; fails the test when init fails.
    static ComRef<IASIO> CreateInitialisedDriver();

    std::vector<RecordedBox> MessageBoxes() const;

    // Polls until done() or the timeout.
    static bool WaitUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    std::string m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    std::unique_ptr<devsim::DeviceRegistry> m_devices;
};

std::string ReadFile(const std::string& path);
std::string MakeTempDir(const char* prefix);

} // namespace auralis_test
