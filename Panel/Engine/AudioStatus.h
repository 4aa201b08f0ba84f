#pragma once
// LAudioStatus: the audio status module of the engine's tree, parameters 9 and 10.
// Its IDs are checked; values are handed to the parent.
#include "Engine/ModuleInterfaces.h"

#include <cstdint>

class LAudioStatus : public IAudioStatus {
public:
    // Creates the module and its sub-modules (none).
    static Oryx::RCPtr<LAudioStatus> Create();

    // Stores the parent and the first ID, then checks that the first ID lies
    // 9 IDs after the top-most module's (a logic error otherwise).
    void SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) override;
    // Only IDs of this module (a logic error otherwise), passed to the parent.
    Oryx::ORYXRESULT SetParamValueLocal(std::int32_t paramID, const Oryx::Variant& value) override;
    Oryx::Variant GetParamValueLocal(std::int32_t paramID) const override;

    // Builds the children; a leaf has none.
    virtual void CreateSubModules();

protected:
    LAudioStatus() noexcept = default;
    ~LAudioStatus() override = default;
};
