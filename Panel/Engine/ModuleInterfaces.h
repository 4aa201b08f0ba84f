#pragma once
// The module interfaces of the parameter tree: a root above a device above
// the versions, the driver standard properties and the audio status. The
// engine's model objects implement them, and so do the control panel's
// views, beside their control base.
#include "Engine/ParamIDs.h"
#include "Engine/ParameterizedModule.h"

#include <cstdint>

// Parameters 0 and 1.
class IVersions : public LParameterizedModule {
protected:
    IVersions() noexcept : LParameterizedModule(kVersionsParamCount) {}
};

// Parameters 2 to 8.
class IDriverStandardProperties : public LParameterizedModule {
protected:
    IDriverStandardProperties() noexcept : LParameterizedModule(kDriverStandardPropertiesParamCount) {}
};

// Parameters 9 and 10.
class IAudioStatus : public LParameterizedModule {
protected:
    IAudioStatus() noexcept : LParameterizedModule(kAudioStatusParamCount) {}
};

// The container of the three modules above; owns no parameters itself.
class IDevice : public LParameterizedModule {
public:
    // Stores the parent and the first ID, then wires the children that exist:
    // versions at first, driver standard properties at first + 2, audio
    // status at first + 9.
    void SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) override;
    // The module of the child whose range holds the ID (relative 0-1, 2-8,
    // 9-10), asked in turn; null for other IDs or a missing child.
    Oryx::ConstRCPtr<LParameterizedModule> GetModuleForParam(std::int32_t paramID) const override;
    Oryx::RCPtr<LParameterizedModule> GetModuleForParam(std::int32_t paramID) override;

    // The children, or null.
    virtual Oryx::RCPtr<IVersions> GetVersions() const = 0;
    virtual Oryx::RCPtr<IDriverStandardProperties> GetDriverStandardProperties() const = 0;
    virtual Oryx::RCPtr<IAudioStatus> GetAudioStatus() const = 0;

protected:
    IDevice() noexcept : LParameterizedModule(0) {}

private:
    // The child whose range holds the ID, or null.
    LParameterizedModule* ChildForParam(std::int32_t paramID, Oryx::RCPtr<LParameterizedModule>& holder) const;
};

// The top of a tree: routes IDs first ... first + 10 to its device, and
// offers the operations the rest of the program calls. While offline it
// keeps and reports values without asking any module.
class IRootModule : public LParameterizedModule {
public:
    // Stores the parent and the first ID, then wires the device at the same
    // first ID.
    void SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) override;
    // The device's answer for first ... first + 10; null otherwise.
    Oryx::ConstRCPtr<LParameterizedModule> GetModuleForParam(std::int32_t paramID) const override;
    Oryx::RCPtr<LParameterizedModule> GetModuleForParam(std::int32_t paramID) override;

    // Operations added in this order.

    // A value of the tree changed; each root decides what that means.
    virtual Oryx::ORYXRESULT ParamValueChanged(std::int32_t paramID, const Oryx::Variant& value) = 0;
    // Offline: StoreParamValue. Otherwise the owning module's
    // SetParamValueLocal, then, when that did not fail, StoreParamValue.
    // E_FAIL when no module owns the ID.
    virtual Oryx::ORYXRESULT SetParamValue(std::int32_t paramID, const Oryx::Variant& value);
    // Offline: GetStoredParamValue. Otherwise the owning module's
    // GetParamValueLocal; empty when no module owns the ID.
    virtual Oryx::Variant GetParamValue(std::int32_t paramID);
    // ParamValueChanged with GetParamValue of each ID from the first to
    // first + count - 1, in ascending order. Returns 0.
    virtual Oryx::ORYXRESULT RefreshParamValues(std::int32_t firstParamID, std::int32_t count);
    virtual Oryx::RCPtr<IDevice> GetDevice() const = 0;

    bool IsOffline() const noexcept { return m_offline; }

protected:
    IRootModule() noexcept : LParameterizedModule(0) {}

    void SetOffline(bool offline) noexcept { m_offline = offline; }

private:
    bool m_offline = false;
};
