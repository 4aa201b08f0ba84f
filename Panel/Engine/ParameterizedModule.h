#pragma once
// LParameterizedModule: one module of a parameter tree. Each module owns a
// contiguous range of absolute parameter IDs, starting at its first ID; a
// container routes an ID to the child whose range holds it. The engine's
// model objects and the control panel's views build the same trees from it.
//
// A parent holds its children by RCPtr; a child keeps a raw pointer to its
// parent and never outlives it. A module starts detached (no parent, first
// ID 0); the root's SetFirstParamID wires the whole tree.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/Variant.h"

#include <cstdint>

class LParameterizedModule : public virtual Oryx::LRefCountedObject {
public:
    LParameterizedModule(const LParameterizedModule&) = delete;
    LParameterizedModule& operator=(const LParameterizedModule&) = delete;

    // Operations in their slot order. Every default hands the request to the
    // parent; see each one for its answer at a module without a parent.

    // Stores the parent and the first ID.
    virtual void SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID);
    // The module owning `paramID`, or null. A leaf owns every ID that
    // reaches it: the default is the module itself.
    virtual Oryx::ConstRCPtr<LParameterizedModule> GetModuleForParam(std::int32_t paramID) const;
    virtual Oryx::RCPtr<LParameterizedModule> GetModuleForParam(std::int32_t paramID);
    // Applies a value of this module's own: the parent's SetParamValueChild;
    // -1 without a parent.
    virtual Oryx::ORYXRESULT SetParamValueLocal(std::int32_t paramID, const Oryx::Variant& value);
    // A value of this module's own: the parent's GetParamValueChild; empty
    // without a parent.
    virtual Oryx::Variant GetParamValueLocal(std::int32_t paramID) const;
    // A value that a child passes up: the parent's SetParamValueChild; -1
    // without a parent.
    virtual Oryx::ORYXRESULT SetParamValueChild(std::int32_t paramID, const Oryx::Variant& value);
    // A value that a child asks for: the parent's GetParamValueChild; empty
    // without a parent.
    virtual Oryx::Variant GetParamValueChild(std::int32_t paramID) const;
    // Keeps an applied value: the parent's StoreParamValue; E_FAIL without a
    // parent.
    virtual Oryx::ORYXRESULT StoreParamValue(std::int32_t paramID, const Oryx::Variant& value);
    // A kept value: the parent's GetStoredParamValue; empty without a parent.
    virtual Oryx::Variant GetStoredParamValue(std::int32_t paramID) const;

    LParameterizedModule* GetParent() const noexcept { return m_parent; }
    std::int32_t GetParamCount() const noexcept { return m_paramCount; }
    std::int32_t GetFirstParamID() const noexcept { return m_firstParamID; }

    // The top-most module above this one (this module when it has no parent).
    const LParameterizedModule* GetTopModule() const noexcept;
    // Whether `paramID` lies in first ID ... first ID + count - 1.
    bool OwnsParam(std::int32_t paramID) const noexcept;

protected:
    explicit LParameterizedModule(std::int32_t paramCount) noexcept : m_paramCount(paramCount) {}
    ~LParameterizedModule() override = default;

    // Whether this module's first ID lies `offset` IDs after the first ID of
    // the top-most module.
    bool IsAtOffsetFromTop(std::int32_t offset) const noexcept;

private:
    LParameterizedModule* m_parent = nullptr; // not owned
    std::int32_t m_paramCount;
    std::int32_t m_firstParamID = 0;
};
