#pragma once
// LRootModuleEngine: the control panel's link to the audio device. It builds
// the process's one engine root (an LRootModule), which loads the device
// interface library found through the registry, connects the first device
// and caches its parameters; every changed value is posted to the
// notification center "application" as NID_PARAM_MODULE_STATE_CHANGE.
//
// IDs given to the engine are relative to the root's first ID. The engine
// is used on the GUI thread; only the library's value callback runs
// elsewhere, and it only posts notifications: to the center it finds through
// the manager, which it never creates there (once the application released
// the manager, reports are dropped).
#include "Engine/RootModule.h"
#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationClient.h"
#include "ObjectBase/NotificationHandler.h"
#include "Utilities/Storage/Pair.h"
#include "Utilities/Storage/String.h"

#include <cstdint>
#include <optional>

// The parameter of the engine's notifications: the relative parameter ID
// (-2 stored as its unsigned pattern) and the value.
using LParamValuePair = Oryx::LPair<unsigned int, Oryx::Variant, Oryx::UnsignedToString>;

// Posted for every changed value.
inline constexpr const char16_t* NID_PARAM_MODULE_STATE_CHANGE = u"NID_PARAM_MODULE_STATE_CHANGE";
// Asks the engine to set a value.
inline constexpr const char16_t* NID_PARAM_MODULE_CHANGE_REQ = u"NID_PARAM_MODULE_CHANGE_REQ";

class LRootModuleEngine : public Oryx::LNotificationClient {
public:
    LRootModuleEngine();
    // Shuts down the root this engine built: disconnects its device when
    // online, then lets the root go.
    ~LRootModuleEngine() override;

    // Registers for NID_PARAM_MODULE_CHANGE_REQ with the center "application"
    // (a failed registration raises a failed-result error) and builds the
    // root with the first ID. Returns 0, also when a root exists already
    // (it is then left as it is and this engine builds none).
    Oryx::ORYXRESULT Initialize(std::int32_t firstParamID);

    // The root's value of the ID in `value`; 0 (E_FAIL without a root).
    Oryx::ORYXRESULT GetParamValue(std::int32_t paramID, Oryx::Variant& value);
    // The root's SetParamValue; E_FAIL without a root.
    Oryx::ORYXRESULT SetParamValue(std::int32_t paramID, const Oryx::Variant& value);
    // The root's RefreshParamValues; E_FAIL without a root.
    Oryx::ORYXRESULT RefreshParamValues(std::int32_t firstParamID, std::int32_t count);

    // Routes the notification through the handler once initialized (the
    // handler's deliveries come here); 1 before.
    Oryx::ORYXRESULT ReceiveNotification(Oryx::LNotificationDistributor* sender,
                                         Oryx::LNotification* notification) override;

    bool IsInitialized() const noexcept { return m_initialized; }
    // The process's engine root, or null.
    static Oryx::RCPtr<LRootModule> GetRootModule();

    // The library's path from the installation's registry entries: the
    // "SoftwarePath" folder and the "HwlinkLib" file name; none when the
    // key or a value is missing.
    static std::optional<Oryx::String> FindLibraryPath();

private:
    // Hands every delivery to the engine's ReceiveNotification, so that its
    // checks apply before a method runs.
    class Handler : public Oryx::LNotificationHandler<LRootModuleEngine> {
    public:
        using LNotificationHandler::LNotificationHandler;
        Oryx::ORYXRESULT ReceiveNotification(Oryx::LNotificationDistributor* sender,
                                             Oryx::LNotification* notification) override {
            LRootModuleEngine* const owner = GetOwner();
            return owner != nullptr ? owner->ReceiveNotification(sender, notification) : Oryx::S_FALSE;
        }
    };

    Oryx::ORYXRESULT BuildRoot(std::int32_t firstParamID);
    Oryx::ORYXRESULT OnParamModuleChangeRequest(Oryx::LNotificationDistributor* sender,
                                                Oryx::LNotification* notification);
    // The root's change callback: posts the change to "application".
    static Oryx::ORYXRESULT ReportParamChange(void* context, std::int32_t paramID, const Oryx::Variant* value);

    Oryx::RCPtr<Handler> m_handler;
    // The center "application", owned here on the GUI thread while reports
    // may post to it.
    Oryx::RCPtr<Oryx::LNotificationCenter> m_center;
    bool m_initialized = false;
    // Whether this engine built the root, and so shuts it down.
    bool m_ownsRoot = false;
    std::int32_t m_firstParamID = 0;
};
