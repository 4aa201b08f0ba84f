#pragma once
// IViewEngine: what the views ask of the device engine. The main control
// sends the user's changes and asks for the first values through it; the
// driver standard properties panel reads the clock status and the
// latencies. By default it is the process's engine root (the one
// LRootModuleEngine built); tests install one of their own.
//
// IDs are relative to the engine root's first ID, as for LRootModuleEngine.
// Thread rule: user-interface thread only.
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/Variant.h"

#include <cstdint>

class IViewEngine {
public:
    virtual ~IViewEngine() = default;
    // The engine's value of the ID in `value`; E_FAIL without an engine.
    virtual Oryx::ORYXRESULT GetParamValue(std::int32_t paramID, Oryx::Variant& value) = 0;
    // Sends a value to the device; negative when it was refused.
    virtual Oryx::ORYXRESULT SetParamValue(std::int32_t paramID, const Oryx::Variant& value) = 0;
    // Asks the engine to report `count` values from the first ID.
    virtual Oryx::ORYXRESULT RefreshParamValues(std::int32_t firstParamID, std::int32_t count) = 0;
};

// The installed engine, or the process's engine root.
IViewEngine& GetViewEngine();
// Installs `engine` (not owned; null goes back to the engine root). For tests.
void SetViewEngine(IViewEngine* engine) noexcept;
