#pragma once
// Dynamic modules (shared libraries) loaded at run time.
#include <string>
#include <type_traits>

namespace Oryx::Platform {

class Module {
public:
    Module() noexcept = default;
    explicit Module(const std::string& path) { Load(path); }
    ~Module();
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the module at path (unloading any module held before); all of
    // its references are bound at once. On failure ErrorText() says why.
    bool Load(const std::string& path);
    void Unload() noexcept;
    bool IsLoaded() const noexcept { return m_handle != nullptr; }

    // Address of an exported symbol, or null (ErrorText() says why).
    void* Resolve(const char* name);

    template <class Fn> Fn ResolveFunction(const char* name) {
        static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>,
                      "ResolveFunction needs a function pointer type");
        return reinterpret_cast<Fn>(Resolve(name));
    }

    const std::string& Path() const noexcept { return m_path; }
    // Text of the last failure of Load or Resolve; empty after a success.
    const std::string& ErrorText() const noexcept { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_path;
    std::string m_error;
};

} // namespace Oryx::Platform
