/*
 * Declares the run-time binding to the ini library behind IInivault. Its state is a platform
 * module plus a table of resolved exports; the table is created only by a complete Load and
 * destroyed by Unload or the destructor, and its presence alone makes IsLoaded true.
 */
#pragma once
// CInivaultProxy: the binding to the ini library. Load resolves the
// library's fifteen exports by name; every other operation converts its
// texts to UTF-8, calls the export and converts text results back.
#include "Platform/Module.h"
#include "Utilities/Storage/InivaultInterface.h"

#include <memory>

namespace Oryx {

class CInivaultProxy final : public IInivault {
public:
    // File name of the library on this platform.
    static constexpr const char* kLibraryName = "libInivault.so";

    CInivaultProxy() noexcept;
    ~CInivaultProxy() override;
    // Not copyable, as each proxy owns its module and export table and unloads them when
    // destroyed.
    CInivaultProxy(const CInivaultProxy&) = delete;
    CInivaultProxy& operator=(const CInivaultProxy&) = delete;

    // Tests the export table, not the module, so a module that opened but lacked an export never
    // counts as loaded.
    bool IsLoaded() const noexcept { return m_exports != nullptr; }

    ORYXRESULT Load(const String& folder) override;
    ORYXRESULT Unload() override;
    ORYXRESULT OpenIniFile(const String& path, const String& version, const String& application,
                           std::int32_t& handle) override;
    ORYXRESULT WriteIniFile(std::int32_t handle) override;
    bool DoesNodeExist(std::int32_t handle, const String& node) override;
    ORYXRESULT CloseIniFile(std::int32_t handle, std::int32_t flags) override;
    ORYXRESULT GetIniValueInt(std::int32_t handle, const String& key, std::int32_t defaultValue,
                              std::int32_t& value) override;
    ORYXRESULT SetIniValueInt(std::int32_t handle, const String& key, std::int32_t value) override;
    ORYXRESULT GetIniValueStr(std::int32_t handle, const String& key, const String& defaultText,
                              String& text) override;
    ORYXRESULT SetIniValueStr(std::int32_t handle, const String& key, const String& text) override;
    ORYXRESULT GetKeyCount(std::int32_t handle, const String& node, std::int32_t& count) override;
    ORYXRESULT GetKeyNameAt(std::int32_t handle, const String& node, std::int32_t index,
                            String& name) override;
    ORYXRESULT GetArrayCount(std::int32_t handle, const String& key, std::int32_t& count) override;
    ORYXRESULT SetArrayCount(std::int32_t handle, const String& key, std::int32_t count) override;
    ORYXRESULT GetArrayItemAt(std::int32_t handle, const String& key, std::int32_t index,
                              String& text) override;
    ORYXRESULT SetArrayItemAt(std::int32_t handle, const String& key, std::int32_t index,
                              const String& text) override;
    ORYXRESULT RemoveArrayItemAt(std::int32_t handle, const String& key, std::int32_t index) override;

private:
    // Defined only in the source file, which keeps the library's header out of this one.
    struct Exports;

    Platform::Module m_module;
    // Set only by a Load that resolved every export, and reset by Unload.
    std::unique_ptr<Exports> m_exports; // null while not loaded
};

} // namespace Oryx
