// LTabControl: tabs, pages and their keys.
#include "Controls/TabControl.h"

#include <algorithm>
#include <string>

namespace Oryx {

LTabControl::LTabControl(const RCPtr<LControl>& parent, const String& name) : LPanel(parent, name) {}

// DetachOwner cuts the handler from this control before the control goes. Destroy does the same
// first and also drops the handler.
LTabControl::~LTabControl() {
    if (m_tabHandler)
        m_tabHandler->DetachOwner();
}

void LTabControl::Destroy() {
    if (m_tabHandler) {
        m_tabHandler->DetachOwner();
        m_tabHandler.Reset();
    }
    m_tabs.clear();
    m_holder.Reset();
    LPanel::Destroy();
}

void LTabControl::OnCreateComplete() {
    LPanel::OnCreateComplete();
    m_tabHandler = RCPtr<LNotificationHandler<LTabControl>>(new LNotificationHandler<LTabControl>(this));
    // Tabs are looked up as tab1, tab2 and so on, and the search ends at the first missing name,
    // so with tab1 and tab3 only tab1 becomes a tab. Each found tab's left click is routed to
    // OnTabClick.
    for (std::int32_t n = 1;; ++n) {
        const std::string digits = std::to_string(n);
        const std::u16string name = u"tab" + std::u16string(digits.begin(), digits.end());
        const RCPtr<LControl> tab = FindChild(String(name.c_str()));
        if (!tab)
            break;
        m_tabs.push_back(tab);
        m_tabHandler->Register(tab.Get(), u"NID_LEFT_CLICK", &LTabControl::OnTabClick);
    }
    m_holder = FindChild(String(u"pageHolder"));
    const std::int32_t first = m_tabs.empty() ? -1 : 0;
    m_selected = -2;  // so that the first choice shows and hides everything
    // Starts with the first tab, or -1 when there are none. Because -2 marks the first call, this
    // call sends no NID_SELECTION_CHANGE.
    SetSelectedIndex(first);
}

RCPtr<LControl> LTabControl::GetPage(std::int32_t index) const {
    if (!m_holder || index < 0 || index >= m_holder->GetChildren().GetCount())
        return RCPtr<LControl>();
    return m_holder->GetChildren().GetAt(index);
}

std::int32_t LTabControl::SetSelectedIndex(std::int32_t index) {
    // Accepts -1 (no tab chosen) up to the last tab; anything else, or the current index, changes
    // nothing.
    if (index < -1 || index >= GetTabCount() || index == m_selected)
        return m_selected;
    const bool first = m_selected == -2;
    m_selected = index;
    for (std::int32_t i = 0; i < GetTabCount(); ++i)
        m_tabs[static_cast<std::size_t>(i)]->SetValue(i == index ? 1.0 : 0.0);
    // Pages match tabs by position among the holder's children. A page with no tab of its number
    // stays hidden, and -1 hides every page.
    if (m_holder) {
        for (std::int32_t i = 0; i < m_holder->GetChildren().GetCount(); ++i)
            m_holder->GetChildren().GetAt(i)->SetVisible(i == index);
    }
    if (!first)
        Send(u"NID_SELECTION_CHANGE");
    return m_selected;
}

ORYXRESULT LTabControl::OnTabClick(LNotificationDistributor* sender, LNotification*) {
    for (std::int32_t i = 0; i < GetTabCount(); ++i) {
        // The clicked tab is found by comparing the sender with each tab; a sender that is not a
        // tab changes nothing.
        if (static_cast<LNotificationDistributor*>(m_tabs[static_cast<std::size_t>(i)].Get()) == sender) {
            SetSelectedIndex(i);
            break;
        }
    }
    return S_OK;
}

ORYXRESULT LTabControl::OnKey(LKeyParam* key) {
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && GetTabCount() > 0) {
        const std::int32_t count = GetTabCount();
        if (key->IsTab() && key->IsCtrl()) {
            // Ctrl+Tab steps round with wrap, and Shift adds count - 1, which is one step back.
            // With 3 tabs and tab 0 chosen, (0 + 2) % 3 = 2.
            SetSelectedIndex((m_selected + (key->IsShift() ? count - 1 : 1)) % count);
            return S_OK;
        }
        bool inRow = false;
        for (const RCPtr<LControl>& tab : m_tabs)
            inRow = inRow || tab->HasFocus();
        const std::uint32_t vk = key->GetVirtualKey();
        // Left and Right act only with the focus on the control or one of its tabs, and clamp at
        // the ends instead of wrapping. The chosen tab then takes the focus.
        if ((inRow || HasFocus()) && !key->IsCtrl() && (vk == kLeft || vk == kRight)) {
            const std::int32_t next = vk == kLeft ? std::max(0, m_selected - 1) : std::min(count - 1, m_selected + 1);
            SetSelectedIndex(next);
            m_tabs[static_cast<std::size_t>(next)]->SetFocus();
            return S_OK;
        }
    }
    return LPanel::OnKey(key);
}

} // namespace Oryx
