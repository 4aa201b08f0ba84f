// LMainMenu: titles, their menus and the keys between them.
#include "Controls/MainMenu.h"

#include "ControlBase/ControlFactory.h"
#include "Controls/PopupMenu.h"
#include "ObjectBase/Notification.h"

#include <string>

namespace Oryx {

// Builds a menu bar from child titles named menu1, menu2 and onward, and opens a popup of commands
// under one title at a time. OnCreateComplete fills m_titles and registers each title's clicks and
// item activations with one handler. A click goes through IndexOf to Open, which closes whatever
// popup GetOpenTitle reports, then builds a new one from the factory's contextMenu descriptor and
// fills it with GetCommands. OnKey works from the open title, or else the focused title.
LMainMenu::LMainMenu(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

LMainMenu::~LMainMenu() {
    // The destructor detaches as well, for a bar torn down without Destroy having run.
    if (m_barHandler)
        m_barHandler->DetachOwner();
}

void LMainMenu::Destroy() {
    // The handler is detached before the titles are dropped, and reset so the destructor finds
    // nothing left to detach.
    if (m_barHandler) {
        m_barHandler->DetachOwner();
        m_barHandler.Reset();
    }
    m_titles.clear();
    LControl::Destroy();
}

void LMainMenu::OnCreateComplete() {
    LControl::OnCreateComplete();
    m_barHandler = RCPtr<LNotificationHandler<LMainMenu>>(new LNotificationHandler<LMainMenu>(this));
    // Names are tried in order and the first missing one ends the list, so with menu1 and menu3
    // but no menu2 only menu1 becomes a title.
    for (std::int32_t n = 1;; ++n) {
        const std::string digits = std::to_string(n);
        const std::u16string name = u"menu" + std::u16string(digits.begin(), digits.end());
        const RCPtr<LControl> title = FindChild(String(name.c_str()));
        if (!title)
            break;
        m_titles.push_back(title);
        m_barHandler->Register(title.Get(), u"NID_LEFT_CLICK", &LMainMenu::OnTitleClick);
        // Item activations from a title are relayed by OnActivated under the same notification
        // name, with the same parameter.
        m_barHandler->Register(title.Get(), u"NID_MENU_ITEM_ACTIVATED", &LMainMenu::OnActivated);
    }
}

StringArray LMainMenu::GetCommands(std::int32_t title) const {
    StringArray commands;
    // An index outside the titles yields an empty list, which makes Open return null.
    if (title < 0 || title >= GetTitleCount())
        return commands;
    const RCPtr<LControl>& control = m_titles[static_cast<std::size_t>(title)];
    const RCPtr<LControlDescriptor> descriptor = control->GetDescriptor();
    const String* list = descriptor ? descriptor->GetCreateParameter(String(u"MENU_COMMANDS")) : nullptr;
    // Without a MENU_COMMANDS parameter, the title's context-menu entries are used unchanged.
    if (list == nullptr)
        return control->GetContextMenuEntries();
    std::int32_t start = 0;
    // The loop runs while start is at most the length, so the text after the last separator is
    // taken; empty pieces are dropped, so "Open;;Save;" gives Open and Save.
    while (start <= list->GetLength()) {
        std::int32_t end = list->Find(u';', start);
        if (end < 0)
            end = list->GetLength();
        const String command = list->Mid(start, end - start);
        if (!command.IsEmpty())
            commands.Append(command);
        start = end + 1;
    }
    return commands;
}

std::int32_t LMainMenu::GetOpenTitle() const {
    for (std::int32_t i = 0; i < GetTitleCount(); ++i) {
        // Only a child named contextMenu that is a popup menu and is open counts; the first such
        // title wins.
        const auto* menu = dynamic_cast<const LPopupMenu*>(m_titles[static_cast<std::size_t>(i)]->FindChild(String(u"contextMenu")).Get());
        if (menu != nullptr && menu->IsOpen())
            return i;
    }
    return -1;
}

LPopupMenu* LMainMenu::Open(std::int32_t title) {
    // Any open popup is closed before the new title is checked, so an invalid title or a later
    // failure still leaves no menu open.
    const std::int32_t open = GetOpenTitle();
    if (open >= 0) {
        if (auto* menu = dynamic_cast<LPopupMenu*>(m_titles[static_cast<std::size_t>(open)]->FindChild(String(u"contextMenu")).Get()))
            menu->Close();
    }
    const StringArray commands = GetCommands(title);
    LControlFactory* factory = GetFactory();
    if (commands.IsEmpty() || factory == nullptr)
        return nullptr;
    const RCPtr<LControlDescriptor> descriptor = factory->FindTopLevelDescriptor(String(u"contextMenu"));
    if (!descriptor)
        return nullptr;
    const RCPtr<LControl>& owner = m_titles[static_cast<std::size_t>(title)];
    const RCPtr<IControlFactoryTarget> created = factory->CreateControl(descriptor, RCPtr<IControlFactoryTarget>(owner.Get()));
    auto* menu = created ? dynamic_cast<LPopupMenu*>(created.Get()) : nullptr;
    if (menu == nullptr)
        return nullptr;
    menu->SetMenuEntries(commands);
    menu->SetVisible(true);
    return menu;
}

std::int32_t LMainMenu::IndexOf(const LNotificationDistributor* title) const {
    for (std::int32_t i = 0; i < GetTitleCount(); ++i)
        if (static_cast<const LNotificationDistributor*>(m_titles[static_cast<std::size_t>(i)].Get()) == title)
            return i;
    return -1;
}

std::int32_t LMainMenu::FocusedTitle() const {
    for (std::int32_t i = 0; i < GetTitleCount(); ++i)
        if (m_titles[static_cast<std::size_t>(i)]->ContainsFocus() || m_titles[static_cast<std::size_t>(i)]->HasFocus())
            return i;
    return -1;
}

ORYXRESULT LMainMenu::OnTitleClick(LNotificationDistributor* sender, LNotification*) {
    // Holding a reference keeps the bar alive while Open runs, even if something it triggers drops
    // the last other reference.
    const RCPtr<LControl> self(this);
    const std::int32_t index = IndexOf(sender);
    if (index >= 0)
        Open(index);
    return S_OK;
}

ORYXRESULT LMainMenu::OnActivated(LNotificationDistributor*, LNotification* notification) {
    Send(u"NID_MENU_ITEM_ACTIVATED", notification != nullptr ? notification->GetParam() : ConstRCPtr<LRefCountedObject>());
    return S_OK;
}

ORYXRESULT LMainMenu::OnKey(LKeyParam* key) {
    // Only presses with no character and no Alt or Ctrl are handled here; all other keys, and keys
    // not matched below, go to LControl::OnKey.
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl() &&
        GetTitleCount() > 0) {
        const std::uint32_t vk = key->GetVirtualKey();
        const std::int32_t open = GetOpenTitle();
        const std::int32_t current = open >= 0 ? open : FocusedTitle();
        if (current >= 0 && (vk == 0x25 || vk == 0x27)) {
            const std::int32_t count = GetTitleCount();
            // Adding count - 1 steps back without going negative: with three titles, 0x25 from
            // title 0 gives (0 + 2) % 3 = 2, and 0x27 from title 2 gives 0.
            const std::int32_t next = (current + (vk == 0x27 ? 1 : count - 1)) % count;
            // With a menu open, the neighbour's menu opens in its place; otherwise only the focus
            // moves.
            if (open >= 0)
                Open(next);
            else
                m_titles[static_cast<std::size_t>(next)]->SetFocus();
            return S_OK;
        }
        if (open < 0 && current >= 0 && (vk == 0x28 || vk == 0x0D)) {
            Open(current);
            return S_OK;
        }
    }
    return LControl::OnKey(key);
}

} // namespace Oryx
