/*
 * Declares the reference-counted settings store the application holds. It implements IInivault by
 * containing a CInivaultProxy by value, so the store's lifetime bounds that of the loaded library,
 * and adds only reference counting on top.
 */
#pragma once
// LInivault: the application's settings store. It owns the binding to the
// ini library and forwards every operation to it unchanged; the library is
// unloaded when the store goes.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/InivaultInterface.h"
#include "Utilities/Storage/InivaultProxy.h"

namespace Oryx {

// LRefCountedObject is a virtual base, so a class that reaches it along more than one path shares
// a single counted subobject.
class LInivault : public IInivault, public virtual LRefCountedObject {
public:
    LInivault() noexcept;
    ~LInivault() override;
    // Copying is deleted, matching the proxy member, which cannot be copied either.
    LInivault(const LInivault&) = delete;
    LInivault& operator=(const LInivault&) = delete;

    // Answers from the proxy's export table, so it is true only after a complete Load.
    bool IsLoaded() const noexcept { return m_proxy.IsLoaded(); }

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
    // Held by value: destroying the store destroys the proxy, whose destructor calls Unload.
    CInivaultProxy m_proxy;
};

} // namespace Oryx
