/*
 * Connects the control panel to the device through one process-wide root kept in GlobalRoot.
 * Initialize registers a Handler for change requests; BuildRoot then creates the root, gives it
 * the first ID and ReportParamChange, and connects the device. Requests arrive as notifications
 * and pass through ReceiveNotification to OnParamModuleChangeRequest and on to the root, while the
 * root's reports come back through ReportParamChange, which posts them. Only the engine that built
 * the root tears it down.
 */
#include "Engine/RootModuleEngine.h"

#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "Utilities/Storage/Exception.h"
#include "Utilities/Storage/RegistryKey.h"

#include <new>

using Oryx::LNotification;
using Oryx::LNotificationDistributor;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::String;
using Oryx::Variant;

namespace {

constexpr const char16_t* kApplicationCenter = u"application";
constexpr const char16_t* kDriversKey = u"Software\\Tarnwell\\Audio\\Drivers";
constexpr const char16_t* kDriverSubkey = u"{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";

// The process's one engine root. Set and cleared on the GUI thread.
RCPtr<LRootModule>& GlobalRoot() {
    // A function-local static: created on first use and cleared by the destructor of the engine
    // that owns the root.
    static RCPtr<LRootModule> root;
    return root;
}

// A string value of the key; none when it is missing or of another type.
std::optional<String> ReadString(Oryx::LRegistryKey& key, const char16_t* name) {
    RCPtr<Oryx::LRegistryValue> value;
    if (Oryx::Failed(key.GetValue(name, value)) || !value || !value->GetValue().IsString())
        return std::nullopt;
    return value->GetValue().GetWideText();
}

} // namespace

LRootModuleEngine::LRootModuleEngine() = default;

LRootModuleEngine::~LRootModuleEngine() {
    // The handler is detached before the root is shut down; its deliveries answer S_FALSE once
    // they find no owner.
    if (m_handler)
        m_handler->DetachOwner();
    // Only the engine whose BuildRoot created the root tears it down; an engine that found a root
    // already present leaves it alone.
    if (m_ownsRoot) {
        RCPtr<LRootModule>& global = GlobalRoot();
        if (global) {
            if (!global->IsOffline())
                global->DisconnectDevice();
            // No report may reach this engine once it is gone, even if
            // someone still holds the root.
            global->SetChangeCallback(nullptr, nullptr);
        }
        // Dropping the global reference lets the root be destroyed if nothing else holds it, and
        // its destructor unloads the library.
        global = nullptr;
    }
    // Last, once no report can run: this may be the center's last owner.
    m_center = nullptr;
}

RCPtr<LRootModule> LRootModuleEngine::GetRootModule() {
    return GlobalRoot();
}

std::optional<String> LRootModuleEngine::FindLibraryPath() {
    // The view of this build: a 32-bit program reads the 32-bit view.
    const RCPtr<Oryx::LRegistryKey> drivers(
        new Oryx::LRegistryKey(Oryx::Platform::RegistryRoot::LocalMachine, kDriversKey));
    const RCPtr<Oryx::LRegistryKey> driver = drivers->OpenSubkey(kDriverSubkey);
    if (!driver)
        return std::nullopt;
    const std::optional<String> folder = ReadString(*driver, u"SoftwarePath");
    const std::optional<String> file = ReadString(*driver, u"HwlinkLib");
    if (!folder || !file)
        return std::nullopt;
    return *folder + u"/" + *file;
}

ORYXRESULT LRootModuleEngine::Initialize(std::int32_t firstParamID) {
    // The handler is made once and reused by later calls; only an allocation failure is caught,
    // and other exceptions propagate.
    if (!m_handler) {
        try {
            m_handler = new Handler(this);
        } catch (const std::bad_alloc&) {
            return Oryx::E_FAIL;
        }
    }
    const RCPtr<Oryx::LNotificationCenter> center = Oryx::GetNotificationCenterManager()->GetCenter(kApplicationCenter);
    // Held on this thread so that a report's reference on the library's
    // thread is never the center's last one.
    m_center = center;
    const ORYXRESULT registered = m_handler->Register(center.Get(), NID_PARAM_MODULE_CHANGE_REQ,
                                                      &LRootModuleEngine::OnParamModuleChangeRequest);
    if (Oryx::Failed(registered))
        ORYX_RAISE_FAILED(registered, "LRootModuleEngine::Initialize");
    // BuildRoot's E_FAIL for an existing root is dropped, so Initialize still succeeds.
    BuildRoot(firstParamID);
    // Set only after the root is built; until then ReceiveNotification turns every delivery away
    // with S_FALSE.
    m_initialized = true;
    return Oryx::S_OK;
}

ORYXRESULT LRootModuleEngine::BuildRoot(std::int32_t firstParamID) {
    RCPtr<LRootModule>& global = GlobalRoot();
    if (global)
        return Oryx::E_FAIL;
    const std::optional<String> path = FindLibraryPath();
    // Without a registry path, the root falls back to the default library in the program's folder.
    const RCPtr<LRootModule> root = LRootModule::Create(path ? path->GetString() : nullptr);
    global = root;
    m_ownsRoot = true;
    // The first ID and the callback are set before ConnectFirstDevice because, once the library
    // has ValueCallback, reports may arrive on its thread and ReportParamChange needs
    // m_firstParamID to compute the relative key.
    m_firstParamID = firstParamID;
    root->SetFirstParamID(nullptr, firstParamID);
    root->SetChangeCallback(&LRootModuleEngine::ReportParamChange, this);
    root->ConnectFirstDevice();
    return Oryx::S_OK;
}

ORYXRESULT LRootModuleEngine::GetParamValue(std::int32_t paramID, Variant& value) {
    const RCPtr<LRootModule> root = GlobalRoot();
    if (!root) {
        value.Reset();
        return Oryx::E_FAIL;
    }
    // The local reference keeps the root alive for the call. Example: with first ID 100, relative
    // ID 3 asks the root for 103.
    value = root->GetParamValue(paramID + root->GetFirstParamID());
    return Oryx::S_OK;
}

ORYXRESULT LRootModuleEngine::SetParamValue(std::int32_t paramID, const Variant& value) {
    const RCPtr<LRootModule> root = GlobalRoot();
    return root ? root->SetParamValue(paramID + root->GetFirstParamID(), value) : Oryx::E_FAIL;
}

ORYXRESULT LRootModuleEngine::RefreshParamValues(std::int32_t firstParamID, std::int32_t count) {
    const RCPtr<LRootModule> root = GlobalRoot();
    return root ? root->RefreshParamValues(firstParamID + root->GetFirstParamID(), count) : Oryx::E_FAIL;
}

ORYXRESULT LRootModuleEngine::ReceiveNotification(LNotificationDistributor* sender, LNotification* notification) {
    if (!m_initialized || !m_handler)
        return Oryx::S_FALSE;
    return m_handler->Route(sender, notification);
}

ORYXRESULT LRootModuleEngine::OnParamModuleChangeRequest(LNotificationDistributor*, LNotification* notification) {
    const LParamValuePair* request = notification != nullptr ? notification->GetParamAs<LParamValuePair>() : nullptr;
    if (request == nullptr)
        return Oryx::E_INVALIDARG;
    // The key goes back from unsigned to int32, so the pattern stored for -2 becomes -2 again;
    // SetParamValue's status is not passed on, and the request counts as handled either way.
    SetParamValue(static_cast<std::int32_t>(request->GetKey()), request->GetValue());
    return Oryx::kNotificationHandled;
}

ORYXRESULT LRootModuleEngine::ReportParamChange(void* context, std::int32_t paramID, const Variant* value) {
    const auto* engine = static_cast<const LRootModuleEngine*>(context);
    if (engine == nullptr || value == nullptr)
        return Oryx::E_INVALIDARG;
    // Found, never created: a report that comes after the application let
    // the centers go is dropped.
    const RCPtr<Oryx::LNotificationCenter> center = Oryx::FindNotificationCenter(kApplicationCenter);
    if (!center)
        return Oryx::E_FAIL;
    // Example: with first ID 100, paramID 103 posts key 3, and paramID 98 posts the unsigned
    // pattern of -2.
    const auto key = static_cast<unsigned int>(paramID - engine->m_firstParamID);
    const RCPtr<LNotification> notification =
        Oryx::CreateNotification(NID_PARAM_MODULE_STATE_CHANGE, RCPtr<LParamValuePair>(new LParamValuePair(key, *value)));
    // Post's status goes back to the root as the callback's result.
    return center->Post(notification);
}
