#pragma once
// One control of a skin: its class, name, place in the tree, skin, layout
// and create parameters. Shared and read-only once the skin is read.
#include "ControlBase/ControlFactoryTarget.h"
#include "ControlBase/LayoutDescriptor.h"
#include "ControlBase/SkinDescriptor.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/StringMap.h"

#include <cstdint>

namespace Oryx {

class LControlDescriptor;

// Creates a control of one registered class: constructs it with the parent
// and the descriptor's name, applies the descriptor, creates its children
// and initialises it. Stores the control in `result` and returns `result`.
using CreateFunction = RCPtr<IControlFactoryTarget>& (*)(RCPtr<IControlFactoryTarget>& result,
                                                         const RCPtr<IControlFactoryTarget>& parent,
                                                         const RCPtr<LControlDescriptor>& descriptor);

class LControlDescriptor : public virtual LRefCountedObject {
public:
    // The Class attribute; "Application" for the root of a tree.
    String className;
    // The Name attribute; the application name for a root.
    String name;
    // The enclosing descriptor; empty for a root.
    RCPtr<LControlDescriptor> parent;
    // Sorted by LayoutOrder when the element closes.
    RCPtrArray<LControlDescriptor> children;
    // From the nested Skin element; may be empty.
    RCPtr<LSkinDescriptor> skin;
    // Every SubControl has one.
    RCPtr<LLayoutDescriptor> layout;
    // From CreateParamList; may be empty.
    RCPtr<LStringMap> createParameters;
    // Looked up by class name on first use.
    mutable CreateFunction createFunction = nullptr;

    // The create parameter `id`, or null.
    const String* GetCreateParameter(const String& id) const {
        return createParameters ? createParameters->Find(id) : nullptr;
    }
    // True when the create parameter `id` is a set flag: its text, trimmed
    // of spaces, tabs, carriage returns and line feeds and lower-cased, is
    // "true".
    bool GetCreateFlag(const String& id) const {
        const String* text = GetCreateParameter(id);
        return text != nullptr && IsFlagText(*text);
    }
    static bool IsFlagText(const String& text) {
        std::int32_t first = 0;
        std::int32_t last = text.GetLength();
        while (first < last && IsBlank(text[first]))
            ++first;
        while (last > first && IsBlank(text[last - 1]))
            --last;
        String flag = text.Mid(first, last - first);
        flag.MakeLower();
        return flag.Equals(u"true");
    }
    // The child with this name (the last one when several have it), or empty.
    RCPtr<LControlDescriptor> FindChild(const String& childName) const {
        for (std::int32_t i = children.GetCount() - 1; i >= 0; --i) {
            if (children[i] && children[i]->name == childName)
                return children[i];
        }
        return RCPtr<LControlDescriptor>();
    }

private:
    static bool IsBlank(char16_t ch) noexcept {
        return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n';
    }
};

} // namespace Oryx
