#pragma once
// Sets (or, with no value, removes) an environment variable for the life of
// the object and restores what was there before.
#include <cstdlib>
#include <optional>
#include <string>

namespace test_support {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_previous = old;
        Set(name, value ? value->c_str() : nullptr);
    }
    ~ScopedEnv() { Set(m_name, m_previous ? m_previous->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    static void Set(const char* name, const char* value) {
#ifdef _WIN32
        // Also the process's environment block, which children inherit; an
        // empty value removes the variable.
        _putenv_s(name, value != nullptr ? value : "");
#else
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
#endif
    }

    const char* m_name;
    std::optional<std::string> m_previous;
};

} // namespace test_support
