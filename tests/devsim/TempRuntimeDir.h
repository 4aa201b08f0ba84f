#pragma once
// Gives a test its own XDG_RUNTIME_DIR, so that its simulated devices are
// seen by nobody else; restores the variable and removes the folder after.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

class TempRuntimeDir {
public:
    TempRuntimeDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_previous = old;
        setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
    }
    ~TempRuntimeDir() {
        if (m_previous)
            setenv("XDG_RUNTIME_DIR", m_previous->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempRuntimeDir(const TempRuntimeDir&) = delete;
    TempRuntimeDir& operator=(const TempRuntimeDir&) = delete;

    const std::string& Path() const { return m_path; }
    // The folder of the device state inside it.
    std::string StateDir() const { return m_path + "/kestrel"; }

private:
    std::string m_path;
    std::optional<std::string> m_previous;
};
