#pragma once
// Gives a test its own runtime folder, so that its simulated devices are seen
// by nobody else (XDG_RUNTIME_DIR; on Windows LOCALAPPDATA, where the state
// folder lies there); restores the variable and removes the folder after.
#include "Support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class TempRuntimeDir {
public:
#ifdef _WIN32
    static constexpr const char* kVariable = "LOCALAPPDATA";
    static constexpr const char* kSeparator = "\\";
#else
    static constexpr const char* kVariable = "XDG_RUNTIME_DIR";
    static constexpr const char* kSeparator = "/";
#endif

    TempRuntimeDir() {
        m_path = MakeFolder();
        if (const char* old = std::getenv(kVariable))
            m_previous = old;
        SetVariable(m_path.c_str());
    }
    ~TempRuntimeDir() {
        SetVariable(m_previous ? m_previous->c_str() : nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempRuntimeDir(const TempRuntimeDir&) = delete;
    TempRuntimeDir& operator=(const TempRuntimeDir&) = delete;

    const std::string& Path() const {
        return m_path;
    }
    // The folder of the device state inside it.
    std::string StateDir() const {
        return m_path + kSeparator + "kestrel";
    }
    // The state file in it.
    std::string StateFile() const {
        return StateDir() + kSeparator + "devices";
    }

private:
    static std::string MakeFolder() {
        return test_support::MakePrivateTempDir("kestrel-test");
    }
    static void SetVariable(const char* value) {
#ifdef _WIN32
        _putenv_s(kVariable, value != nullptr ? value : "");
#else
        if (value != nullptr)
            setenv(kVariable, value, 1);
        else
            unsetenv(kVariable);
#endif
    }

    std::string m_path;
    std::optional<std::string> m_previous;
};
