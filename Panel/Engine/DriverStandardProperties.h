#pragma once
// LDriverStandardProperties: the driver standard properties module of the engine's tree, parameters 2 to 8 (buffer sizes, sample rates, clock).
// Its IDs are checked; values are handed to the parent.
#include "Engine/ModuleInterfaces.h"

#include <cstdint>

class LDriverStandardProperties : public IDriverStandardProperties {
public:
    // Creates the module and its sub-modules (none).
    static Oryx::RCPtr<LDriverStandardProperties> Create();

    // Stores the parent and the first ID, then checks that the first ID lies
    // 2 IDs after the top-most module's (a logic error otherwise).
    void SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) override;
    // Only IDs of this module (a logic error otherwise), passed to the parent.
    Oryx::ORYXRESULT SetParamValueLocal(std::int32_t paramID, const Oryx::Variant& value) override;
    Oryx::Variant GetParamValueLocal(std::int32_t paramID) const override;

    // Builds the children; a leaf has none.
    virtual void CreateSubModules();

protected:
    LDriverStandardProperties() noexcept = default;
    ~LDriverStandardProperties() override = default;
};
