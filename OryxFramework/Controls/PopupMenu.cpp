// LPopupMenu: entries, placement, activation and closing.
#include "Controls/PopupMenu.h"

#include "ControlBase/ControlFactory.h"
#include "ObjectBase/NotificationParams.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>

namespace Oryx {

LPopupMenu::LPopupMenu(const RCPtr<LControl>& parent, const String& name) : LCheckedListBox(parent, name) {}

// Destroy detaches the handler and resets the pointer, so when Destroy has already run this check
// finds it empty and detaches nothing a second time.
LPopupMenu::~LPopupMenu() {
    if (m_menuHandler)
        m_menuHandler->DetachOwner();
}

void LPopupMenu::Destroy() {
    if (m_menuHandler) {
        m_menuHandler->DetachOwner();
        m_menuHandler.Reset();
    }
    LCheckedListBox::Destroy();
}

ORYXRESULT LPopupMenu::Initialize() {
    const ORYXRESULT result = LCheckedListBox::Initialize();
    if (Failed(result))
        return result;
    // The menu's own string-table entry gives the label through "MENU_LABEL"; with no entry or no
    // such key the label is left as it was.
    if (const RCPtr<LStringTable>& entry = GetStringTableEntry()) {
        if (const String* label = entry->Find(String(u"MENU_LABEL")))
            SetLabel(*label);
    }
    // The handler is created once and reused if Initialize runs again. A failed registration goes
    // through ORYX_CHECK_RESULT, and the method still returns the base class's result.
    if (!m_menuHandler)
        m_menuHandler = RCPtr<LNotificationHandler<LPopupMenu>>(new LNotificationHandler<LPopupMenu>(this));
    ORYX_CHECK_RESULT(m_menuHandler->Register(this, u"NID_ITEM_ACTIVATED", &LPopupMenu::OnActivated),
                      "Oryx::LPopupMenu::Initialize");
    return result;
}

// Lookup order is the owner's "CONTEXT_MENU.<command>", then the framework string keyed by the
// bare command, then the command text itself. For example, "EDIT_COPY" with no owner key and no
// framework string shows "EDIT_COPY".
String LPopupMenu::EntryText(const String& command) const {
    if (const RCPtr<LControl>& owner = GetParent()) {
        if (const RCPtr<LStringTable>& entry = owner->GetStringTableEntry()) {
            if (const String* text = entry->Find(String(u"CONTEXT_MENU.") + command))
                return *text;
        }
    }
    if (LControlFactory* factory = GetFactory()) {
        if (const RCPtr<LStringTable> strings = factory->GetFrameworkStrings()) {
            if (const String* text = strings->Find(command))
                return *text;
        }
    }
    return command;
}

void LPopupMenu::SetMenuEntries(const StringArray& entries) {
    RemoveAllItems();
    m_commands = StringArray();
    // A command is recorded only when AddItem returns a non-negative index, so m_commands stays
    // index-aligned with the list items; OnActivated relies on that when it maps the selected
    // index to a command.
    for (std::int32_t i = 0; i < entries.GetCount(); ++i) {
        if (AddItem(EntryText(entries[i])) >= 0)
            m_commands.Append(entries[i]);
    }
    // Placing comes after the items are added because the height is the item count times the item
    // height.
    Place();
    m_open = true;
    SetFocus();
    // The first entry starts selected, so Enter activates something at once.
    if (GetItemCount() > 0)
        SetSelectedIndex(0);
}

void LPopupMenu::Place() {
    const RCPtr<LControl>& owner = GetParent();
    const RCPtr<LLayoutDescriptor>& layout = GetLayout();
    if (!owner || !layout)
        return;
    // The frame around the items: the control's size less its client area.
    const RectT<double> bounds = GetBounds();
    const RectT<double> client = GetClientRect();
    // The frame is the bounds height less the client height. Bounds 100 and client 96 give 4; with
    // 3 items of height 20 the menu is 64 high.
    const double frame = bounds.height > 0.0 ? bounds.height - client.height : 0.0;
    const double height = GetItemCount() * GetItemHeight() + frame;
    const double width = layout->xSize.abs > 0.0 ? layout->xSize.abs : bounds.width;
    IRootWindow* window = FindRootWindow();
    // Without a root window the area is effectively unbounded, so the clamps below do not restrict
    // the position.
    const RectT<double> area = window != nullptr ? window->GetTopLevelFrame() : RectT<double>{0, 0, 1e9, 1e9};
    const PointD at = owner->GetWindowPosition();
    const RectT<double> ownerBounds = owner->GetBounds();
    double y = at.y + ownerBounds.height;
    // The menu flips above the owner only when it overflows below and fits above. Area height 600,
    // owner at y 500 and 20 high, menu 100 high: 520 + 100 > 598 and 500 - 100 >= 2, so y becomes
    // 400.
    if (y + height > area.height - kEdgeMargin && at.y - height >= kEdgeMargin)
        y = at.y - height;
    // The upper bound never drops below kEdgeMargin, so std::clamp always gets lo <= hi. A menu
    // taller than the area is pinned at the top margin.
    y = std::clamp(y, kEdgeMargin, std::max(kEdgeMargin, area.height - kEdgeMargin - height));
    const double x = std::clamp(at.x, kEdgeMargin, std::max(kEdgeMargin, area.width - kEdgeMargin - width));
    // Offsets from the owner's client origin, where children are placed.
    const RectT<double> ownerClient = owner->GetClientRect();
    layout->xPosition = LLayoutDescriptor::Position{};
    layout->yPosition = LLayoutDescriptor::Position{};
    layout->xPosition.reference = LLayoutDescriptor::PositionClient;
    layout->yPosition.reference = LLayoutDescriptor::PositionClient;
    // The window coordinates chosen above become offsets from the owner's client origin, which is
    // the reference set on both positions.
    layout->xPosition.abs = x - at.x - ownerClient.x;
    layout->yPosition.abs = y - at.y - ownerClient.y;
    layout->xSize = LLayoutDescriptor::Size{};
    layout->ySize = LLayoutDescriptor::Size{};
    layout->xSize.abs = width;
    layout->ySize.abs = height;
    layout->clipToParent = false;
    // No clipping and a high z order let the menu extend past its owner and draw over its
    // siblings.
    layout->zOrder = 1000;
    layout->visible = true;
    owner->GetChildren().Invalidate();
    Layout();
    Invalidate();
}

void LPopupMenu::Close() {
    // m_closing is never cleared, so a menu closes at most once; a later Close from Escape or a
    // focus change returns here.
    if (m_closing)
        return;
    m_closing = true;
    m_open = false;
    // This reference keeps the menu alive for the rest of the method while Destroy and the detach
    // from the owner drop other references.
    const RCPtr<LControl> self(this);
    const RCPtr<LControl> owner = GetParent();
    SetVisible(false);
    // A menu without an owner is only hidden, not destroyed.
    if (owner) {
        owner->SetFocus();
        Destroy();
        SetParent(RCPtr<LControl>());
    }
}

ORYXRESULT LPopupMenu::OnActivated(LNotificationDistributor*, LNotification*) {
    const RCPtr<LControl> self(this);
    const std::int32_t index = GetSelectedIndex();
    // An index outside the recorded commands sends nothing and leaves the menu open.
    if (index < 0 || index >= m_commands.GetCount())
        return S_OK;
    const String command = m_commands[index];
    // The owner is fetched before Close, because Close clears the menu's parent.
    const RCPtr<LControl> owner = GetParent();
    const RCPtr<LMenuActivationParam> param = CreateMenuActivationParam(index, command);
    // The same parameter object goes first to the menu's clients, then, after Close, to the
    // owner's.
    Send(u"NID_MENU_ITEM_ACTIVATED", ConstRCPtr<LRefCountedObject>(param));
    Close();
    if (owner) {
        owner->Send(u"NID_MENU_ITEM_ACTIVATED", ConstRCPtr<LRefCountedObject>(param));
        // The length test keeps a bare "EDIT_" from reaching PerformEdit.
        if (command.GetLength() > 5 && command.Left(5) == String(u"EDIT_")) {
            try {
                owner->PerformEdit(command);
            } catch (const LogicError&) {
                // An owner without edits of its own (the base refuses):
                // the notification above is all it gets.
            }
        }
    }
    return S_OK;
}

ORYXRESULT LPopupMenu::OnKey(LKeyParam* key) {
    // Escape is virtual key 0x1B, and only its key-down with no character closes the menu; every
    // other key goes to the list box for choosing and activating.
    if (key != nullptr && key->IsKeyDown() && key->GetVirtualKey() == 0x1B && key->GetCharacter() == 0) {
        Close();
        return S_OK;
    }
    return LCheckedListBox::OnKey(key);
}

void LPopupMenu::OnConditionsChanged(LConditionsParam* param) {
    // The menu closes only when a focus bit changed in this update and neither focus bit is now
    // set, so gaining the focus or unrelated changes leave it open.
    LCheckedListBox::OnConditionsChanged(param);
    // A press elsewhere takes the focus away: the menu closes.
    if (m_open && param != nullptr && (param->changed & (kHasFocus | kContainsFocus)) != 0 &&
        (param->conditions & (kHasFocus | kContainsFocus)) == 0)
        Close();
}

} // namespace Oryx
