// LControl: construction, the creation template, descriptors, the tree,
// values, texts and notifications.
#include "ControlBase/Control.h"

#include "ControlBase/ControlFactory.h"
#include "ControlBase/Look.h"
#include "ObjectBase/Notification.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Oryx {

namespace {

// Set by SetFactory; read by the constructor for the string entry, by CreateChildren and by
// ShowToolTip.
LControlFactory* g_factory = nullptr;

// strtod on the UTF-8 text; text that does not start with a number gives 0.
double ParseReal(const String& text) {
    const std::string narrow(text.ToUTF8().GetString());
    return std::strtod(narrow.c_str(), nullptr);
}

} // namespace

void LControl::SetFactory(LControlFactory* factory) { g_factory = factory; }

LControlFactory* LControl::GetFactory() { return g_factory; }

// The string entry is looked up by parent and name. With a parent, the parent gets an internal
// reference and the new control appends itself to the parent's child list, so creating a control
// also attaches it.
LControl::LControl(const RCPtr<LControl>& parent, const String& name) : m_name(name) {
    if (g_factory != nullptr)
        m_stringEntry = g_factory->GetStringTableEntry(RCPtr<IControlFactoryTarget>(parent.Get()), name);
    if (parent) {
        m_parent = parent;
        m_parent->AddInternalReferences(1);
        m_parent->m_children.Append(RCPtr<LControl>(this));
    }
}

LControl::~LControl() = default;

RCPtr<IControlFactoryTarget>& LControl::Create(RCPtr<IControlFactoryTarget>& result,
                                               const RCPtr<IControlFactoryTarget>& parent,
                                               const RCPtr<LControlDescriptor>& descriptor) {
    return CreateT<LControl>(result, parent, descriptor);
}

// ApplyDescriptor runs before CreateChildren, so the layout, looks and font exist when the
// children are made. m_created is set last, so ApplyDescriptor skips its relayout and repaint
// during creation. Any failing step raises, and OnCreateComplete is not reached.
void LControl::RunCreation(const RCPtr<LControlDescriptor>& descriptor) {
    ORYX_CHECK_RESULT(ApplyDescriptor(descriptor), "Oryx::LControl::RunCreation");
    ORYX_CHECK_RESULT(CreateChildren(descriptor), "Oryx::LControl::RunCreation");
    ORYX_CHECK_RESULT(Initialize(), "Oryx::LControl::RunCreation");
    OnCreateComplete();
    m_created = true;
}

ORYXRESULT LControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) {
    if (!descriptor)
        return E_INVALIDARG;
    // The enabled state of the previous layout is carried into the new clone, so re-applying a
    // descriptor does not re-enable a disabled control. Without a previous layout it starts
    // enabled.
    const bool enabled = m_layout ? m_layout->enabled : true;
    m_descriptor = descriptor;
    if (descriptor->layout) {
        m_layout = descriptor->layout->Clone();
        m_layout->enabled = enabled;
    } else {
        m_layout.Reset();
    }
    // The new layout may change ClipToParent, docking, Z_Order or TabStop, on which the parent's
    // sorted views depend.
    if (m_parent)
        m_parent->m_children.Invalidate();
    RebuildLooks();
    RefreshFont();
    String label;
    if (m_stringEntry && m_stringEntry->GetString(String(u"LABEL"), label))
        SetLabel(label);
    SetNotFocusable(descriptor->GetCreateFlag(String(u"NOT_FOCUSABLE")));
    if (m_created) {
        Layout();
        UpdateConditions();
        Invalidate();
    }
    return S_OK;
}

ORYXRESULT LControl::CreateChildren(const RCPtr<LControlDescriptor>& descriptor) {
    // Children are removed last first. Destroy empties each child's own subtree, and SetParent
    // with an empty pointer takes the child out of this list and drops its internal reference,
    // which ends the loop.
    while (m_children.GetCount() > 0) {
        const RCPtr<LControl> child = m_children.GetAt(m_children.GetCount() - 1);
        child->Destroy();
        child->SetParent(RCPtr<LControl>());
    }
    if (descriptor && !descriptor->children.IsEmpty()) {
        LControlFactory* factory = g_factory;
        ORYX_CHECK_NULL(factory, "Null Pointer : No Control Factory", "Oryx::LControl::CreateChildren");
        const RCPtr<IControlFactoryTarget> self(this);
        for (const RCPtr<LControlDescriptor>& child : descriptor->children) {
            // Null descriptors and those flagged DEFER_CREATE are skipped. Each created child
            // attaches itself to this control through its constructor.
            if (!child || child->GetCreateFlag(String(u"DEFER_CREATE")))
                continue;
            factory->CreateControl(child, self);
        }
    }
    OnChildrenChanged();
    Layout();
    return S_OK;
}

ORYXRESULT LControl::Initialize() {
    if (m_descriptor) {
        if (const String* initial = m_descriptor->GetCreateParameter(String(u"INITIAL_VALUE")))
            SetValue(ParseReal(*initial));
        SetNotFocusable(m_descriptor->GetCreateFlag(String(u"NOT_FOCUSABLE")));
        m_useParentToolTip = m_descriptor->GetCreateFlag(String(u"USE_PARENT_TOOLTIP"));
        m_wantsTab = m_descriptor->GetCreateFlag(String(u"WANTS_TAB"));
    }
    if (m_stringEntry) {
        m_stringEntry->GetString(String(u"TOOLTIP"), m_toolTipText);
        String hotKeys;
        if (m_stringEntry->GetString(String(u"LHK"), hotKeys)) {
            m_hotKeys.Clear();
            m_hotKeys.Append(hotKeys);
        }
    }
    return S_OK;
}

// Only a control without parent may hold a root window (E_FAIL otherwise), and the same window
// again gives S_FALSE. Setting a window moves the internal reference from the old window to the
// new one.
ORYXRESULT LControl::SetRootWindow(IRootWindow* window) {
    if (m_parent)
        return E_FAIL;
    if (m_rootWindow.Get() == window)
        return S_FALSE;
    if (m_rootWindow)
        m_rootWindow->RemoveInternalReferences(1);
    m_rootWindow = window;
    if (m_rootWindow) {
        m_rootWindow->AddInternalReferences(1);
        m_rootWindow->SetTitle(m_label);
        // The window takes the control's rectangle also when the layout
        // finds nothing to change.
        if (Layout() != S_OK && m_rootWindow)
            m_rootWindow->MoveWindowTo(RectT<long>{static_cast<long>(std::round(m_x)), static_cast<long>(std::round(m_y)),
                                                   static_cast<long>(std::round(m_width)),
                                                   static_cast<long>(std::round(m_height))});
    }
    return S_OK;
}

// --- Tree ----------------------------------------------------------------------

IRootWindow* LControl::FindRootWindow() const {
    // Only the top of the tree holds the root window, so the walk goes up to the control without
    // parent.
    const LControl* control = this;
    while (control->m_parent)
        control = control->m_parent.Get();
    return control->m_rootWindow.Get();
}

LControl* LControl::GetTopLevelControl() {
    LControl* control = this;
    while (control->m_parent)
        control = control->m_parent.Get();
    return control;
}

// The walk from the new parent upwards rejects any parent inside this control's own subtree. An
// empty parent only detaches the control.
ORYXRESULT LControl::SetParent(const RCPtr<LControl>& parent) {
    if (parent == m_parent)
        return S_FALSE;
    for (const LControl* ancestor = parent.Get(); ancestor; ancestor = ancestor->m_parent.Get()) {
        if (ancestor == this)
            return E_INVALIDARG; // would make the tree a cycle
    }
    // Holds this control alive while it is removed from the old parent's list.
    const RCPtr<LControl> self(this);
    if (m_parent) {
        const RCPtr<LControl> old = m_parent;
        // The child's area in the old parent's client coordinates: position minus the parent's
        // scroll offset plus its client origin.
        old->Invalidate(RectT<double>{m_x - old->m_scrollX + old->GetClientRect().x,
                                      m_y - old->m_scrollY + old->GetClientRect().y, m_width, m_height});
        // The focus moves away before the child leaves the list.
        if (m_hasFocus || m_containsFocus)
            old->MoveFocusAwayFrom(this);
        old->m_children.Remove(this);
        old->RemoveInternalReferences(1);
        m_parent.Reset();
        old->OnChildrenChanged();
    }
    if (parent) {
        m_parent = parent;
        m_parent->AddInternalReferences(1);
        m_parent->m_children.Append(self);
        m_parent->OnChildrenChanged();
    }
    return S_OK;
}

// Searching from the end makes the last child with a duplicate name win.
RCPtr<LControl> LControl::FindChild(const String& name) const {
    for (std::int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
        const RCPtr<LControl>& child = m_children.GetAt(i);
        if (child->m_name == name)
            return child;
    }
    return RCPtr<LControl>();
}

RCPtr<LControl> LControl::GetNextTabControl(const LControl* current, bool backwards) const {
    const std::int32_t count = m_children.GetCount();
    if (count == 0)
        return RCPtr<LControl>();
    std::int32_t start = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        if (m_children.GetAt(i, ChildControlList::Tab).Get() == current) {
            start = i;
            break;
        }
    }
    // With 4 children and `current` not found, forward starts at 3 and the first step gives
    // (3+1)%4 = 0. Backwards starts at 0 and gives (0-1+8)%4 = 3.
    if (start < 0)
        start = backwards ? 0 : count - 1; // first step lands on the first (last) entry
    for (std::int32_t step = 1; step <= count; ++step) {
        // Adding count*2 keeps the modulo non-negative. Example: 4 children with `current` at tab
        // position 1 are tried forward as 2, 3, 0, 1 and backwards as 0, 3, 2, 1, so `current`
        // itself comes last.
        const std::int32_t index = backwards ? (start - step + count * 2) % count : (start + step) % count;
        const RCPtr<LControl>& candidate = m_children.GetAt(index, ChildControlList::Tab);
        if (candidate->CanTakeFocus())
            return candidate;
    }
    return RCPtr<LControl>();
}

// Children are destroyed depth first, last child first. Each child's parent pointer is cleared
// directly, so no OnChildrenChanged runs, and this control drops the internal reference its
// constructor or SetParent took. The root window's reference is released last.
void LControl::Destroy() {
    ReleaseCapture();
    while (m_children.GetCount() > 0) {
        const RCPtr<LControl> child = m_children.GetAt(m_children.GetCount() - 1);
        child->Destroy();
        m_children.Remove(child.Get());
        RemoveInternalReferences(1);
        child->m_parent.Reset();
    }
    if (m_rootWindow) {
        m_rootWindow->RemoveInternalReferences(1);
        m_rootWindow.Reset();
    }
}

ORYXRESULT LControl::ReleaseInternalReferences() {
    Destroy();
    UnregisterAll();
    ShutDownRegistrations();
    // S_OK only when no internal references remain and exactly one ordinary reference, the
    // caller's, is left.
    return GetInternalRefCount() == 0 && GetRefCount() == 1 ? S_OK : E_FAIL;
}

// --- Value -----------------------------------------------------------------------

double LControl::SetValue(double position) {
    // NaN is ignored; other values are clamped to 0..1. An unchanged value sends nothing; a change
    // calls OnValueChanged and then sends NID_VALUE_CHANGE with both the normalized and the scaled
    // value.
    if (std::isnan(position))
        return m_position;
    position = std::clamp(position, 0.0, 1.0);
    if (position == m_position)
        return m_position;
    m_position = position;
    OnValueChanged();
    Send(u"NID_VALUE_CHANGE", CreateValueParam(m_position, GetScaledValue(m_position)));
    return m_position;
}

// Scale 0 is linear and 1 is logarithmic. The logarithmic scale needs both ends positive because
// it divides by the minimum and takes a power and a logarithm.
ORYXRESULT LControl::SetValueRange(double minimum, double maximum, std::int32_t scale) {
    if (scale != 0 && scale != 1)
        return E_INVALIDARG;
    if (scale == 1 && !(minimum > 0.0 && maximum > 0.0))
        return E_INVALIDARG;
    m_minimum = minimum;
    m_maximum = maximum;
    m_scale = scale;
    return S_OK;
}

double LControl::GetScaledValue(double position) const {
    // Example: minimum 20, maximum 20000, position 0.5 gives 20 * 1000^0.5, about 632.5.
    if (m_scale == 1)
        return m_minimum * std::pow(m_maximum / m_minimum, position);
    // Example: minimum 0, maximum 10, position 0.25 gives 2.5.
    return m_minimum + (m_maximum - m_minimum) * position;
}

// The inverse of GetScaledValue. The clamp works for reversed ranges too: minimum 10, maximum 0
// and value 2.5 give (2.5-10)/(0-10) = 0.75. An empty range gives 0, and on the logarithmic scale
// 632.5 over 20..20000 gives about 0.5.
double LControl::GetNormalizedValue(double value) const {
    const double low = std::min(m_minimum, m_maximum);
    const double high = std::max(m_minimum, m_maximum);
    value = std::clamp(value, low, high);
    if (m_minimum == m_maximum)
        return 0.0;
    if (m_scale == 1)
        return std::log(value / m_minimum) / std::log(m_maximum / m_minimum);
    return (value - m_minimum) / (m_maximum - m_minimum);
}

// --- Texts, tool tips, edit commands -------------------------------------------------

void LControl::SetLabel(const String& label) {
    m_label = label;
    // Only a top-level control with a root window passes its label on as the window title.
    if (!m_parent && m_rootWindow)
        m_rootWindow->SetTitle(m_label);
}

LControl* LControl::GetToolTipOwner() {
    LControl* control = this;
    // Climbs while the text is empty and the control defers to its parent; it stops at the first
    // control with text, without the flag, or without parent.
    while (control->GetToolTipText().IsEmpty() && control->m_useParentToolTip && control->m_parent)
        control = control->m_parent.Get();
    return control;
}

ORYXRESULT LControl::ShowToolTip(bool show) {
    // Hiding only affects an existing child named "toolTip". Showing does nothing without text or
    // factory; otherwise the skin's top-level "toolTip" is created as a child once and reused
    // afterwards.
    if (!show) {
        if (const RCPtr<LControl> tip = FindChild(String(u"toolTip")))
            tip->SetVisible(false);
        return S_OK;
    }
    const String text = GetToolTipText();
    if (text.IsEmpty() || g_factory == nullptr)
        return S_OK;
    RCPtr<LControl> tip = FindChild(String(u"toolTip"));
    if (!tip) {
        const RCPtr<LControlDescriptor> descriptor = g_factory->FindTopLevelDescriptor(String(u"toolTip"));
        if (!descriptor)
            return S_OK;
        const RCPtr<IControlFactoryTarget> created = g_factory->CreateControl(descriptor, RCPtr<IControlFactoryTarget>(this));
        tip = RCPtr<LControl>(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
        if (!tip)
            return S_OK;
    }
    tip->SetLabel(text);
    tip->SetVisible(true);
    return S_OK;
}

// Keys longer than "CONTEXT_MENU." that start with it give their suffix: "CONTEXT_MENU.Copy" gives
// "Copy". The key "CONTEXT_MENU." alone is skipped, and the result is sorted with Compare.
StringArray LControl::GetContextMenuEntries() const {
    StringArray entries;
    if (!m_stringEntry)
        return entries;
    const String prefix(u"CONTEXT_MENU.");
    for (const auto& entry : m_stringEntry->GetEntries()) {
        const String& key = entry.first;
        if (key.GetLength() > prefix.GetLength() && key.Left(prefix.GetLength()) == prefix)
            entries.Append(key.Mid(prefix.GetLength()));
    }
    std::sort(entries.begin(), entries.end(), [](const String& a, const String& b) { return a.Compare(b) < 0; });
    return entries;
}

ORYXRESULT LControl::PerformEdit(const String& /*command*/) {
    // Always raises a logic error, so every control that takes edit commands overrides this
    // method.
    ORYX_RAISE(LogicError, "LControl::PerformEdit must be overridden", "Oryx::LControl::PerformEdit");
}

// --- Notifications -------------------------------------------------------------------

ORYXRESULT LControl::Send(const char16_t* id, const ConstRCPtr<LRefCountedObject>& param) {
    // An id that yields no notification gives E_INVALIDARG. Otherwise the clients receive it
    // synchronously with this control as sender.
    const RCPtr<LNotification> notification = CreateNotification(id, param);
    if (!notification)
        return E_INVALIDARG;
    return Distribute(this, notification.Get());
}

ORYXRESULT LControl::ReceiveNotification(LNotificationDistributor* /*sender*/, LNotification* /*notification*/) {
    // S_FALSE: the base control handles no notification.
    return S_FALSE;
}

} // namespace Oryx
