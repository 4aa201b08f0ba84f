// The control factory: control classes, control trees and skins. Loading
// documents: ControlFactoryLoading.cpp; reading them: ControlFactoryReader.cpp.
#include "ControlBase/ControlFactory.h"

#include "Utilities/Storage/Exception.h"

#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace Oryx {

// The application name also forms the application string-table ID in GetApplicationStrings and
// stands in as the parent class of parentless controls in GetStringTableEntry.
LControlFactory::LControlFactory(const String& applicationName) : m_applicationName(applicationName) {}

LControlFactory::~LControlFactory() {
    // Children hold their parents: break those links so that the trees go
    // with the factory. Descriptors still held elsewhere keep their children.
    for (const RCPtr<LControlDescriptor>& descriptor : m_readDescriptors)
        descriptor->parent = nullptr;
}

// --- Control classes -----------------------------------------------------

ORYXRESULT LControlFactory::RegisterControlClass(const String& className, CreateFunction createFunction) {
    // Refusing a null function here means CreateControl never calls through a null pointer taken
    // from the registry.
    if (createFunction == nullptr)
        return E_INVALIDARG;
    // emplace leaves an existing entry untouched, so registering a name twice still returns S_OK
    // but the second function is dropped.
    m_classes.emplace(className, createFunction);
    return S_OK;
}

CreateFunction LControlFactory::GetControlCreateFunction(const String& className) const {
    const auto found = m_classes.find(className);
    // An unknown class raises instead of returning null, so the caller in CreateControl never
    // stores or calls a null function.
    if (found == m_classes.end())
        ORYX_RAISE(RuntimeError, "", "Oryx::LControlFactory::GetControlCreateFunction");
    return found->second;
}

void LControlFactory::RaiseBadSubcontrolElement() {
    // The error is reported under XMLStartElement because the reader raises it while handling a
    // SubControl start tag.
    ORYX_RAISE(RuntimeError, "Bad Subcontrol Element", "Oryx::LControlFactory::XMLStartElement");
}
// --- Control trees ----------------------------------------------------------

RCPtr<IControlFactoryTarget> LControlFactory::CreateControl(const RCPtr<LControlDescriptor>& descriptor,
                                                            const RCPtr<IControlFactoryTarget>& parent) {
    RCPtr<IControlFactoryTarget> result;
    if (!descriptor)
        return result;
    // createFunction is mutable, so the lookup result is cached in the shared descriptor; clones
    // made before the first creation copy a null value and look it up again.
    if (descriptor->createFunction == nullptr)
        descriptor->createFunction = GetControlCreateFunction(descriptor->className);
    // The control arrives through the out parameter result; the reference the function returns is
    // not used.
    descriptor->createFunction(result, parent, descriptor);
    return result;
}

ORYXRESULT LControlFactory::CreateChildControls(const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
    if (!descriptor)
        return S_OK;
    // A copy: creating a child must not be disturbed by changes to the list.
    const RCPtrArray<LControlDescriptor> children = descriptor->children;
    for (const RCPtr<LControlDescriptor>& child : children) {
        // Null children are skipped; for the flag, " True\r\n" counts as set while "yes" or "1"
        // does not.
        if (child && !child->GetCreateFlag(String(u"DEFER_CREATE")))
            CreateControl(child, parent);
    }
    return S_OK;
}

RCPtr<IControlFactoryTarget> LControlFactory::CreateTopLevelControl(const String& name,
                                                                    IRootWindow* rootWindow) {
    const RCPtr<LControlDescriptor> descriptor = FindTopLevelDescriptor(name);
    if (!descriptor)
        return RCPtr<IControlFactoryTarget>();
    // The visible copy, not the shared descriptor, goes to the create function, so the read tree
    // keeps its layout; the root window is set only after the create function, and with it any
    // child creation, has returned.
    RCPtr<IControlFactoryTarget> control = CreateControl(VisibleTopLevelCopy(descriptor), RCPtr<IControlFactoryTarget>());
    if (control)
        control->SetRootWindow(rootWindow);
    return control;
}

ORYXRESULT LControlFactory::Reskin(const RCPtr<IControlFactoryTarget>& control) {
    if (!control)
        return E_FAIL;
    // The match uses the control's current name against the current tree only, so after
    // SetCurrentSkinIndex a control takes the same-named descriptor of the newly selected tree.
    const RCPtr<LControlDescriptor> descriptor = FindTopLevelDescriptor(control->GetName());
    if (!descriptor)
        return E_FAIL;
    return control->ApplyDescriptor(VisibleTopLevelCopy(descriptor));
}

RCPtr<LControlDescriptor> LControlFactory::VisibleTopLevelCopy(const RCPtr<LControlDescriptor>& descriptor) const {
    RCPtr<LLayoutDescriptor> layout;
    // A descriptor without a layout yields a copy with an empty layout, so nothing is forced
    // visible.
    if (descriptor->layout) {
        layout = descriptor->layout->Clone();
        layout->visible = true;
    }
    // Only the layout is new; children, skin and create parameters stay shared with the descriptor
    // in the tree.
    return CloneDescriptor(descriptor, layout, descriptor->name);
}

RCPtr<LControlDescriptor> LControlFactory::FindTopLevelDescriptor(const String& name) const {
    // An out-of-range current index gives an empty root, so every top-level look-up then comes
    // back empty.
    const RCPtr<LControlDescriptor> root = GetRootDescriptor(m_currentTree);
    if (!root)
        return RCPtr<LControlDescriptor>();
    return root->FindChild(name);
}

RCPtr<LControlDescriptor> LControlFactory::CloneDescriptor(const RCPtr<LControlDescriptor>& descriptor,
                                                           const RCPtr<LLayoutDescriptor>& layout,
                                                           const String& name) const {
    if (!descriptor)
        return RCPtr<LControlDescriptor>();
    RCPtr<LControlDescriptor> clone(new LControlDescriptor);
    clone->className = descriptor->className;
    clone->name = name;
    // The clone keeps the original's parent link, so code walking up from it reaches the same
    // enclosing descriptor.
    clone->parent = descriptor->parent;
    clone->children = descriptor->children;
    clone->skin = descriptor->skin;
    clone->layout = layout;
    clone->createParameters = descriptor->createParameters;
    clone->createFunction = descriptor->createFunction;
    return clone;
}

// --- Skins ---------------------------------------------------------------------

RCPtr<LControlDescriptor> LControlFactory::GetRootDescriptor(std::int32_t index) const {
    if (index < 0 || index >= m_roots.GetCount())
        return RCPtr<LControlDescriptor>();
    return m_roots[index];
}

ORYXRESULT LControlFactory::SetCurrentSkinIndex(std::int32_t index) {
    if (index < 0 || index >= m_roots.GetCount())
        return E_INVALIDARG;
    m_currentTree = index;
    return S_OK;
}

bool LControlFactory::GetDefaultFont(String& fontName, float& fontSize, std::int32_t& fontStyle) const {
    const RCPtr<LControlDescriptor> root = GetRootDescriptor(m_currentTree);
    // Without a root or skin the outputs are left untouched and true is returned, as when nothing
    // is reported.
    if (!root || !root->skin)
        return true;
    const LSkinDescriptor& skin = *root->skin;
    bool reported = false;
    if (!skin.fontName.IsEmpty()) {
        fontName = skin.fontName;
        reported = true;
    }
    // A size of 0.5 leaves fontSize as the caller set it; a size of 12 replaces it.
    if (skin.fontSize >= 1.0f) {
        fontSize = skin.fontSize;
        reported = true;
    }
    if (skin.fontStyle != -1) {
        fontStyle = skin.fontStyle;
        reported = true;
    }
    // With only fontName "Arial" set, the name is written and false comes back; true means the
    // caller's values all stand.
    return !reported;
}

// --- String tables -------------------------------------------------------------

RCPtr<LStringTable> LControlFactory::GetFrameworkStrings() const {
    return GetStringTable(String(u"Framework"));
}

RCPtr<LStringTable> LControlFactory::GetApplicationStrings() const {
    // With application name "Demo" the table ID is "|Demo".
    return GetStringTable(u"|" + m_applicationName);
}

RCPtr<LStringTable> LControlFactory::GetControlStrings(const String& parentClassName,
                                                       const String& controlName) const {
    // A control "OK" under class "Dialog" uses the table "Dialog|OK".
    return GetStringTable(parentClassName + u"|" + controlName);
}

RCPtr<LStringTable> LControlFactory::GetStringTableEntry(const RCPtr<IControlFactoryTarget>& parent,
                                                         const String& controlName) const {
    // Without a parent, control "Main" of application "Demo" reads the table "Demo|Main".
    String parentClass = m_applicationName;
    if (parent) {
        const RCPtr<LControlDescriptor> descriptor = parent->GetDescriptor();
        // A parent that has no descriptor gives an empty class, so the ID becomes "|" plus the
        // control name, the same form as the application table's ID.
        parentClass = descriptor ? descriptor->className : String();
    }
    return GetControlStrings(parentClass, controlName);
}

} // namespace Oryx
