/*
 * Routes the views' parameter reads, writes and refreshes to the process's engine root, or to an
 * engine installed in its place. Each call looks the root up afresh, shifts the relative ID by the
 * root's first ID, and returns E_FAIL while no root exists.
 */
#include "UI/ViewEngine.h"

#include "Engine/RootModuleEngine.h"

using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::Variant;

namespace {

// The engine root of the process, reached as LRootModuleEngine reaches it.
class RootModuleViewEngine final : public IViewEngine {
public:
    ORYXRESULT GetParamValue(std::int32_t paramID, Variant& value) override {
        const RCPtr<LRootModule> root = LRootModuleEngine::GetRootModule();
        if (!root) {
            // Cleared so a failed read leaves no earlier value behind.
            value.Reset();
            return Oryx::E_FAIL;
        }
        // For example, with a first ID of 100, relative ID 5 reads engine ID 105.
        value = root->GetParamValue(paramID + root->GetFirstParamID());
        return Oryx::S_OK;
    }
    ORYXRESULT SetParamValue(std::int32_t paramID, const Variant& value) override {
        const RCPtr<LRootModule> root = LRootModuleEngine::GetRootModule();
        return root ? root->SetParamValue(paramID + root->GetFirstParamID(), value) : Oryx::E_FAIL;
    }
    ORYXRESULT RefreshParamValues(std::int32_t firstParamID, std::int32_t count) override {
        const RCPtr<LRootModule> root = LRootModuleEngine::GetRootModule();
        return root ? root->RefreshParamValues(firstParamID + root->GetFirstParamID(), count) : Oryx::E_FAIL;
    }
};

RootModuleViewEngine g_rootEngine;
IViewEngine* g_installed = nullptr;

} // namespace

IViewEngine& GetViewEngine() {
    // A null installed pointer falls back to the root engine.
    return g_installed != nullptr ? *g_installed : g_rootEngine;
}

void SetViewEngine(IViewEngine* engine) noexcept {
    g_installed = engine;
}
