/*
 * Gives each test its own registry folder, a runtime folder and a kernel driver library named
 * through KESTREL_KERNEL_DRIVER, then drives the simulated device through DeviceIoControl. Send
 * builds the property request, and Get and Put choose the stream or device property set from the
 * enum type of the id. KernelSimTest opens a devsim::DeviceRegistry in SetUp to plug devices and
 * read their state beside the handles under test. Members are built in declaration order, so the
 * folders and the driver variable exist before SetUp opens the registry, and they are removed
 * after it closes.
 */
#pragma once
// The simulated kernel driver's test fixture: a private registry and runtime
// folder, the kernel driver library named by the environment, and property
// requests sent through the platform's device I/O as the driver sends them.
#include "Support/ScopedEnv.h"
#include "asio/KernelProtocol.h"
#include "devsim/DeviceRegistry.h"

#include "../TestEmulator.h"
#include "ChildProcess.h"
#include "TempRuntimeDir.h"

#include "Platform/DeviceIo.h"
#include "Platform/Event.h"
#include "Platform/Registry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>
#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>

// Declared only outside Windows, so that a test can hand the whole process environment to a child
// it spawns.
extern char** environ;
#endif

using namespace Oryx::Platform;
using devsim::DeviceId;
using devsim::DeviceState;
using devsim::Status;


namespace kernelsim_test {

// Exactly one of these flags makes a well-formed request; a test shows that 0 and both together
// are refused.
constexpr std::uint32_t kGet = Ks::KSPROPERTY_TYPE_GET;
constexpr std::uint32_t kSet = Ks::KSPROPERTY_TYPE_SET;

using test_support::ScopedEnv;

#ifdef _WIN32
// Windows has one registry: the tests use it (under Wine the prefix's) and
// remove what they write.
class TempRegistry {};
#else
// A registry folder of the test's own.
class TempRegistry {
public:
    TempRegistry() {
        // mkdtemp replaces the trailing XXXXXX in place, which is why it writes through data() of
        // a string it owns.
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-registry-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        // The variable is set only after the folder exists, so it never names a missing folder.
        m_env.emplace("KESTREL_REGISTRY", m_path);
    }
    ~TempRegistry() {
        // The variable goes before the folder does, so nothing is pointed at a folder being
        // removed.
        m_env.reset();
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time.
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

private:
    std::string m_path;
    std::optional<ScopedEnv> m_env;
};
#endif

inline std::string PathOf(const DeviceId& id) {
    // A test shows the simulator also accepts lower-case hex digits in this path.
    return "/dev/kestrel/" + id.ToHex();
}

// Sends one request; value is the value record (read into or written from).
inline bool Send(DeviceHandle device, const Ks::KsGuid& set, std::uint32_t id, std::uint32_t flags, void* value,
          std::uint32_t size, const std::int32_t* argument = nullptr, std::uint32_t* returned = nullptr) {
    // With an argument, the longer record carries it after the header; without one, only the plain
    // header's size is sent.
    Ks::KsPropertyWithArgument request{{set, id, flags}, argument != nullptr ? *argument : 0, 0};
    const std::uint32_t inSize = argument != nullptr ? sizeof(Ks::KsPropertyWithArgument) : sizeof(Ks::KsProperty);
    // Starts non-zero so that tests can see a failed call set the count to zero.
    std::uint32_t count = 0xDEADBEEF;
    const bool ok = DeviceIoControl(device, Ks::IOCTL_KS_PROPERTY, &request, inSize, value, size, &count);
    if (returned != nullptr)
        *returned = count;
    return ok;
}

template <class T> bool Get(DeviceHandle device, Ks::StreamProperty id, T& value, const std::int32_t* arg = nullptr) {
    // sizeof value is sent as the record size, so T must be exactly the record the property
    // expects.
    return Send(device, Ks::StreamPropertySet, static_cast<std::uint32_t>(id), kGet, &value, sizeof value, arg);
}
template <class T> bool Get(DeviceHandle device, Ks::DeviceProperty id, T& value, const std::int32_t* arg = nullptr) {
    return Send(device, Ks::DevicePropertySet, static_cast<std::uint32_t>(id), kGet, &value, sizeof value, arg);
}
template <class T> bool Put(DeviceHandle device, Ks::StreamProperty id, T value) {
    return Send(device, Ks::StreamPropertySet, static_cast<std::uint32_t>(id), kSet, &value, sizeof value);
}
template <class T> bool Put(DeviceHandle device, Ks::DeviceProperty id, T value) {
    return Send(device, Ks::DevicePropertySet, static_cast<std::uint32_t>(id), kSet, &value, sizeof value);
}

inline std::string Narrow(const Ks::ChannelName& name) {
    std::string text;
    // Stops at the first zero unit and keeps only the low byte of each unit, which suits names in
    // plain ASCII.
    for (const std::uint16_t unit : name.name) {
        if (unit == 0)
            break;
        text += static_cast<char>(unit);
    }
    return text;
}

class KernelSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry = devsim::DeviceRegistry::Open();
        // ASSERT in SetUp ends the test before any body runs on a null registry.
        ASSERT_TRUE(registry);
    }

    DeviceId Plug(const devsim::PlugOptions& options = {}) {
        std::vector<DeviceId> ids;
        // Asks for a single device; when plugging fails, the default DeviceId comes back and the
        // test goes on with it.
        EXPECT_EQ(registry->Plug(options, 1, &ids), Status::Ok);
        return ids.empty() ? DeviceId{} : ids[0];
    }

    DeviceState Read(const DeviceId& id) {
        DeviceState state{};
        // A separate devsim::Device is opened for each read and closed on return.
        const std::unique_ptr<devsim::Device> device = registry->OpenDevice(id);
        EXPECT_TRUE(device);
        if (device) {
            EXPECT_EQ(device->Read(state), Status::Ok);
        }
        return state;
    }

    // Destroyed in reverse order: the registry closes first, then the driver variable and the
    // folders go.
    TempRuntimeDir runtime;
    TempRegistry registryFolder;
    ScopedEnv driver{"KESTREL_KERNEL_DRIVER", std::string(KESTREL_KERNEL_SIM_PATH)};
    std::unique_ptr<devsim::DeviceRegistry> registry;
};

} // namespace kernelsim_test
