/*
 * Supplies the shared fixture for the tool tests. Each test gets a private temporary folder, and
 * the constructor points KESTREL_REGISTRY and the runtime variable at its registry and runtime
 * subfolders. The destructor deletes that folder, and on Windows the tool's system registry
 * entries are also deleted before and after each test. Run starts the tool as a child process
 * whose output goes under a fresh base from NextOutputBase, and RunOk and Plug wrap Run with
 * checks. The remaining helpers read results back through the registry layer or the device
 * registry, and they compose the key names the tool writes.
 */
#pragma once
// The kestrel-sim tool's tests: the tool runs as a separate program with its
// own registry folder and device state, checked through the registry layer,
// the device state library and the device interface library.
#include "HwlinkBinding/Hwlink.h"
#include "Platform/Registry.h"
#include "Support/JsonReader.h"
#include "Support/ScopedEnv.h"
#include "Utilities/Storage/Variant.h"
#include "devsim/DeviceRegistry.h"

#include "Platform/ProcessId.h"
#include "Support/SpawnedProcess.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrel_sim_test {

using namespace std::chrono_literals;
using Oryx::Platform::RegistryCode;
using Oryx::Platform::RegistryRoot;
using Oryx::Platform::RegistryView;
namespace Registry = Oryx::Platform::Registry;

constexpr const char* kClassId = "{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
// The driver key ends in the same class identifier as kClassId.
constexpr const char* kDriverKey =
    "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Loops over both views walk the 64-bit view first, then the 32-bit view.
constexpr RegistryView kBothViews[] = {RegistryView::Bits64, RegistryView::Bits32};

using test_support::Json;
using test_support::JsonValue;
using test_support::ScopedEnv;

#ifdef _WIN32
// The runtime folder's variable, and the installation's file names.
constexpr const char* kRuntimeVariable = "LOCALAPPDATA";
constexpr const char* kControlPanelApp = "Kestrel.exe";
constexpr const char* kDriverLibrary = "Auralis.dll";
#else
constexpr const char* kRuntimeVariable = "XDG_RUNTIME_DIR";
constexpr const char* kControlPanelApp = "Kestrel";
constexpr const char* kDriverLibrary = "libAuralis.so";
#endif

inline std::string MakeTempDir() {
    return test_support::MakePrivateTempDir("kestrel-sim-test");
}

// A folder name as the tool writes it: normalised, with the system's
// separators (on Windows a full name).
inline std::string SystemPath(const std::string& path) {
    // Example: "/tmp/r/opt/./kestrel/" normalises to "/tmp/r/opt/kestrel/", and the loop below
    // drops the trailing separator, giving "/tmp/r/opt/kestrel".
    std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
#ifdef _WIN32
    normal = std::filesystem::absolute(normal);
#endif
    std::string text = normal.string();
    // The size check keeps a lone "/" root intact.
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

#ifdef _WIN32
// Windows has one registry (under Wine the prefix's): every entry the tool
// writes is removed before and after each test.
inline void RemoveInstallation() {
    // Every delete result is discarded because the keys may already be absent; this service key is
    // deleted without a view argument.
    const std::string kernelService = "SYSTEM\\CurrentControlSet\\Services\\KestrelKs";
    static_cast<void>(Registry::DeleteKeyTree(RegistryRoot::LocalMachine, kernelService));
    for (const RegistryView view : {RegistryView::Bits64, RegistryView::Bits32}) {
        static_cast<void>(Registry::DeleteKeyTree(RegistryRoot::LocalMachine, "Software\\Tarnwell", view));
        static_cast<void>(
            Registry::DeleteKeyTree(RegistryRoot::LocalMachine, "Software\\ASIO\\Kestrel ASIO", view));
        // The uninstall entry is deleted under its fixed product-code key in each view.
        static_cast<void>(Registry::DeleteKeyTree(
            RegistryRoot::LocalMachine,
            "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{C4D2E8B1-5A3F-4E7C-8B19-7F0A2D6E3C54}",
            view));
        static_cast<void>(Registry::DeleteKeyTree(RegistryRoot::ClassesRoot,
                                                  "CLSID\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}", view));
    }
}
#endif

inline std::string ReadFile(const std::string& path) {
    // Binary mode keeps UTF-16 bytes and CR LF pairs exactly as they are in the file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hexadecimal digits of bytes, upper case, in stored order.
inline std::string Hex(const std::uint8_t* data, std::size_t size) {
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < size; ++i) {
        // The 3-byte buffer holds two digits and the terminator, so byte 0x0A becomes "0A".
        std::snprintf(digits, sizeof digits, "%02X", data[i]);
        text += digits;
    }
    return text;
}

using RunResult = test_support::RunResult;
using Process = test_support::SpawnedProcess;

class KestrelSimTest : public ::testing::Test {
protected:
    // m_root is declared before both environment members, so it is set before they use it to point
    // KESTREL_REGISTRY and the runtime variable at the temporary folder.
    KestrelSimTest()
        : m_root(MakeTempDir()), m_registryEnv("KESTREL_REGISTRY", m_root + "/registry"),
          m_runtimeEnv(kRuntimeVariable, m_root + "/runtime") {
        std::filesystem::create_directories(m_root + "/registry");
        std::filesystem::create_directories(m_root + "/runtime");
        // Restricts the runtime folder to its owner.
        std::filesystem::permissions(m_root + "/runtime", std::filesystem::perms::owner_all);
#ifdef _WIN32
        RemoveInstallation();
#endif
    }
    ~KestrelSimTest() override {
#ifdef _WIN32
        RemoveInstallation();
#endif
        std::error_code ignored;
        // The error code keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_root, ignored);
    }

    RunResult Run(const std::vector<std::string>& args) {
        // Each run writes its output under a fresh base name, so no two runs share files.
        Process process(KESTREL_SIM_PATH, args, NextOutputBase());
        EXPECT_TRUE(process.Started());
        // An empty result from Wait becomes a default RunResult.
        return process.Wait().value_or(RunResult{});
    }

    // Runs and expects success; the identifiers that plug prints.
    std::vector<devsim::DeviceId> Plug(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args{"plug"};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult result = Run(args);
        EXPECT_EQ(result.code, 0) << result.err;
        std::vector<devsim::DeviceId> ids;
        std::istringstream lines(result.out);
        // Every output line must be an identifier; a line that is not is reported and skipped.
        for (std::string line; std::getline(lines, line);) {
            const auto id = devsim::DeviceId::FromHex(line);
            EXPECT_TRUE(id) << "not an identifier: " << line;
            if (id)
                ids.push_back(*id);
        }
        return ids;
    }

    void RunOk(const std::vector<std::string>& args) {
        const RunResult result = Run(args);
        // A failing ASSERT here ends only RunOk, not the calling test, which goes on after the
        // failure is recorded.
        ASSERT_EQ(result.code, 0) << result.err;
    }

    std::string NextOutputBase() {
        // The counter yields run0, run1 and so on, in call order.
        return m_root + "/run" + std::to_string(m_runs++);
    }

    devsim::DeviceState ReadState(const devsim::DeviceId& id) {
        // Zeroed first, so a failed open returns an all-zero state after the failure is recorded.
        devsim::DeviceState state{};
        auto devices = devsim::DeviceRegistry::Open(m_root + "/runtime/kestrel");
        EXPECT_TRUE(devices);
        if (!devices)
            return state;
        auto device = devices->OpenDevice(id);
        EXPECT_TRUE(device);
        if (device) {
            EXPECT_EQ(device->Read(state), devsim::Status::Ok);
        }
        return state;
    }

    static std::optional<std::string> ReadString(RegistryRoot root, const std::string& path,
                                                 const std::string& name, RegistryView view) {
        // Both a missing key and a failed query read as nullopt.
        auto key = Registry::OpenKey(root, path, view);
        if (!key)
            return std::nullopt;
        auto value = key->QueryString(name);
        if (!value)
            return std::nullopt;
        return value.Value();
    }

    static bool KeyExists(RegistryRoot root, const std::string& path, RegistryView view) {
        return Registry::OpenKey(root, path, view).Ok();
    }

    // A key with its values (name, type, bytes) and subkeys, in order, as
    // text; "<missing>" for a key that does not exist.
    static std::string DumpKey(RegistryRoot root, const std::string& path, RegistryView view) {
        auto key = Registry::OpenKey(root, path, view);
        if (!key)
            return path + " <missing>\n";
        std::string dump = "[" + path + "]\n";
        auto names = key->EnumValueNames();
        EXPECT_TRUE(names) << path;
        if (names) {
            // Value names and subkeys are sorted, so two dumps compare equal whatever order the
            // registry enumerates them in.
            std::sort(names->begin(), names->end());
            for (const std::string& name : names.Value()) {
                auto value = key->QueryValue(name);
                EXPECT_TRUE(value) << path << " " << name;
                if (!value)
                    continue;
                // A value "A" of type 1 holding bytes 65 and 0 becomes the line "A 1: 65 0".
                dump += name + " " + std::to_string(static_cast<std::uint32_t>(value->type)) + ":";
                for (const std::uint8_t byte : value->data)
                    dump += " " + std::to_string(byte);
                dump += "\n";
            }
        }
        auto subkeys = key->EnumSubkeys();
        EXPECT_TRUE(subkeys) << path;
        if (subkeys) {
            std::sort(subkeys->begin(), subkeys->end());
            // Each subkey is dumped recursively with the same root and view.
            for (const std::string& subkey : subkeys.Value())
                dump += DumpKey(root, path + "\\" + subkey, view);
        }
        return dump;
    }

    // The device's entry below the driver key, composed from its identifier.
    static std::string InstanceKey(const devsim::DeviceId& id) {
        // The first 16 bytes name the key below the driver key, and the last 16 name the entry
        // below its Instances key.
        return std::string(kDriverKey) + "\\" + Hex(id.bytes.data(), 16) + "\\Instances\\" +
               Hex(id.bytes.data() + 16, 16);
    }

    std::string m_root;
    ScopedEnv m_registryEnv;
    ScopedEnv m_runtimeEnv;
    // Run counter for NextOutputBase.
    int m_runs = 0;
};

} // namespace kestrel_sim_test
