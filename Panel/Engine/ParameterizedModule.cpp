/*
 * Default behaviour of every module. The value operations climb the raw parent pointers until an
 * override answers, and a module without a parent gives -1, E_FAIL or an empty value.
 * GetTopModule, OwnsParam and IsAtOffsetFromTop compare the first IDs and counts that
 * SetFirstParamID and the constructor recorded.
 */
#include "Engine/ParameterizedModule.h"

using Oryx::ConstRCPtr;
using Oryx::ORYXRESULT;
using Oryx::RCPtr;
using Oryx::Variant;

void LParameterizedModule::SetFirstParamID(LParameterizedModule* parent, std::int32_t firstParamID) {
    // No range check here; subclasses check their position afterwards through IsAtOffsetFromTop.
    m_parent = parent;
    m_firstParamID = firstParamID;
}

ConstRCPtr<LParameterizedModule> LParameterizedModule::GetModuleForParam(std::int32_t) const {
    return ConstRCPtr<LParameterizedModule>(this);
}

RCPtr<LParameterizedModule> LParameterizedModule::GetModuleForParam(std::int32_t) {
    return RCPtr<LParameterizedModule>(this);
}

ORYXRESULT LParameterizedModule::SetParamValueLocal(std::int32_t paramID, const Variant& value) {
    return m_parent != nullptr ? m_parent->SetParamValueChild(paramID, value) : -1;
}

Variant LParameterizedModule::GetParamValueLocal(std::int32_t paramID) const {
    return m_parent != nullptr ? m_parent->GetParamValueChild(paramID) : Variant();
}

ORYXRESULT LParameterizedModule::SetParamValueChild(std::int32_t paramID, const Variant& value) {
    return m_parent != nullptr ? m_parent->SetParamValueChild(paramID, value) : -1;
}

Variant LParameterizedModule::GetParamValueChild(std::int32_t paramID) const {
    return m_parent != nullptr ? m_parent->GetParamValueChild(paramID) : Variant();
}

ORYXRESULT LParameterizedModule::StoreParamValue(std::int32_t paramID, const Variant& value) {
    return m_parent != nullptr ? m_parent->StoreParamValue(paramID, value) : Oryx::E_FAIL;
}

Variant LParameterizedModule::GetStoredParamValue(std::int32_t paramID) const {
    return m_parent != nullptr ? m_parent->GetStoredParamValue(paramID) : Variant();
}

const LParameterizedModule* LParameterizedModule::GetTopModule() const noexcept {
    const LParameterizedModule* top = this;
    // Walks the whole chain on each call, so the cost grows with the tree's depth.
    while (top->m_parent != nullptr)
        top = top->m_parent;
    return top;
}

bool LParameterizedModule::OwnsParam(std::int32_t paramID) const noexcept {
    // 64-bit arithmetic: ranges near the ends of the 32-bit IDs do not wrap.
    const std::int64_t offset = std::int64_t{paramID} - m_firstParamID;
    // A module at 100 with 7 parameters owns 100 to 106; 107 gives offset 7 and false.
    return offset >= 0 && offset < m_paramCount;
}

bool LParameterizedModule::IsAtOffsetFromTop(std::int32_t offset) const noexcept {
    // For a module at 109 under a top module at 100, the difference is 9.
    return std::int64_t{m_firstParamID} - GetTopModule()->m_firstParamID == offset;
}
