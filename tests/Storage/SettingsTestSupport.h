#pragma once
// Helpers of the storage tests: a temporary folder, an environment variable
// set for one test, and the parts of a framework error text.
#include "Support/ScopedEnv.h"
#include "Utilities/Storage/Exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

namespace settings_test {

// A fresh folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "oryx-settings-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

using test_support::ScopedEnv;

// The text of a framework error without its line number:
// "<kind> : <description> : <method> : <source>".
inline std::string WithoutLine(const std::string& text) {
    const std::regex tail(" : Line [0-9]+$");
    std::smatch m;
    if (!std::regex_search(text, m, tail)) {
        ADD_FAILURE() << "no line in: " << text;
        return text;
    }
    return text.substr(0, static_cast<std::size_t>(m.position(0)));
}

// Runs `call` and returns the text of the runtime error it raises.
template <class F> std::string RuntimeErrorOf(F&& call) {
    try {
        call();
    } catch (const Oryx::RuntimeError& e) {
        return WithoutLine(e.what());
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return {};
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

} // namespace settings_test
