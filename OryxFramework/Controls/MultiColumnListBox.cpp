// LMultiColumnListBox: rows, sorting, selection and painting.
#include "Controls/MultiColumnListBox.h"

#include "ControlBase/Look.h"
#include "ObjectBase/NotificationParams.h"
#include "Renderer/Renderer.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Oryx {

namespace {

// Keeps rows of text cells under numbered column header buttons, with a selected row and a first
// visible row, and paints the visible rows below the headers. OnCreateComplete collects the
// headers; their count is the column count and their positions set where each column is drawn. A
// header click leads to PerformSort, which orders rows with CompareCells and keeps the selection
// on its row. Presses map a y to a row through RowsTop and GetRowHeight, the same geometry
// PaintContent uses.
bool AsNumber(const String& text, double& value) {
    const std::string utf8 = text.ToUTF8().ToStd();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(utf8.c_str(), &end);
    // The whole text must be consumed and the result must be finite, so "12" is a number while
    // "12px" and an empty text are not.
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

int CompareCells(const String& a, const String& b) {
    double x = 0.0;
    double y = 0.0;
    // Numeric order applies only when both cells parse, so "10" sorts after "9", but "a10" sorts
    // before "a9" because the text branch compares character by character.
    if (AsNumber(a, x) && AsNumber(b, y))
        return x < y ? -1 : (x > y ? 1 : 0);
    const std::int32_t n = std::min(a.GetLength(), b.GetLength());
    for (std::int32_t i = 0; i < n; ++i) {
        char16_t c = a[i];
        char16_t d = b[i];
        // Only A to Z are folded to lower case; any other character compares by its code unit, and
        // a prefix sorts before the longer text.
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (d >= u'A' && d <= u'Z')
            d = static_cast<char16_t>(d - u'A' + u'a');
        if (c != d)
            return c < d ? -1 : 1;
    }
    return a.GetLength() < b.GetLength() ? -1 : (a.GetLength() > b.GetLength() ? 1 : 0);
}

} // namespace

LMultiColumnListBox::LMultiColumnListBox(const RCPtr<LControl>& parent, const String& name) : LPanel(parent, name) {}

LMultiColumnListBox::~LMultiColumnListBox() {
    if (m_headerHandler)
        m_headerHandler->DetachOwner();
}

void LMultiColumnListBox::Destroy() {
    if (m_headerHandler) {
        m_headerHandler->DetachOwner();
        m_headerHandler.Reset();
    }
    m_headers.clear();
    LPanel::Destroy();
}

void LMultiColumnListBox::OnCreateComplete() {
    LPanel::OnCreateComplete();
    m_headerHandler = RCPtr<LNotificationHandler<LMultiColumnListBox>>(new LNotificationHandler<LMultiColumnListBox>(this));
    for (std::int32_t n = 1;; ++n) {
        const std::string digits = std::to_string(n);
        const std::u16string name = u"buttonColumnHeader" + std::u16string(digits.begin(), digits.end());
        const RCPtr<LControl> header = FindChild(String(name.c_str()));
        if (!header)
            break;
        // Headers are kept out of the focus order.
        header->SetNotFocusable(true);
        m_headers.push_back(header);
        m_headerHandler->Register(header.Get(), u"NID_LEFT_CLICK", &LMultiColumnListBox::OnHeaderClick);
    }
}

std::int32_t LMultiColumnListBox::AddRow(const StringArray& cells) {
    m_rows.push_back(cells);
    Invalidate();
    return GetRowCount() - 1;
}

String LMultiColumnListBox::GetCell(std::int32_t row, std::int32_t column) const {
    // A row may hold fewer cells than there are columns; a missing cell reads as an empty text.
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= m_rows[static_cast<std::size_t>(row)].GetCount())
        return String();
    return m_rows[static_cast<std::size_t>(row)][column];
}

std::int32_t LMultiColumnListBox::SetSelectedIndex(std::int32_t index) {
    // -1 clears the selection; any other out-of-range index is ignored and the current selection
    // is returned. The notification is sent only on an actual change.
    if (index < -1 || index >= GetRowCount())
        return m_selected;
    if (index != m_selected) {
        m_selected = index;
        Invalidate();
        Send(u"NID_SELECTION_CHANGE");
    }
    return m_selected;
}

void LMultiColumnListBox::PerformSort(std::int32_t column, bool descending) {
    if (column < 0 || column >= GetColumnCount())
        ORYX_RAISE(RuntimeError, "", "Oryx::LMultiColumnListBox::PerformSort");
    const StringArray* chosen = m_selected >= 0 ? &m_rows[static_cast<std::size_t>(m_selected)] : nullptr;
    const StringArray keep = chosen != nullptr ? *chosen : StringArray();
    // Sorting indices instead of rows lets the old selected index be found in its new place;
    // stable_sort keeps rows with equal cells in their previous order in either direction.
    std::vector<std::int32_t> order(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::int32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        const int c = CompareCells(GetCell(a, column), GetCell(b, column));
        return descending ? c > 0 : c < 0;
    });
    std::vector<StringArray> sorted;
    sorted.reserve(m_rows.size());
    std::int32_t selected = -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == m_selected)
            selected = static_cast<std::int32_t>(i);
        sorted.push_back(m_rows[static_cast<std::size_t>(order[i])]);
    }
    m_rows.swap(sorted);
    m_selected = selected;
    m_sortColumn = column;
    m_descending = descending;
    Invalidate();
}

ORYXRESULT LMultiColumnListBox::OnHeaderClick(LNotificationDistributor* sender, LNotification*) {
    for (std::int32_t i = 0; i < GetColumnCount(); ++i) {
        if (static_cast<LNotificationDistributor*>(m_headers[static_cast<std::size_t>(i)].Get()) == sender) {
            // A click on the column already sorted ascending sorts it descending, and any other
            // click sorts ascending, so three clicks on one header give ascending, descending,
            // ascending.
            PerformSort(i, i == m_sortColumn && !m_descending);
            break;
        }
    }
    return S_OK;
}

double LMultiColumnListBox::GetRowHeight() const {
    // Line height plus 4 leaves 2 above and below the text; without a font, rows are 18 high.
    return GetFont() ? static_cast<double>(GetFont()->GetLineHeight()) + 4.0 : 18.0;
}

double LMultiColumnListBox::RowsTop() const {
    double top = GetClientRect().y;
    for (const RCPtr<LControl>& header : m_headers)
        top = std::max(top, GetClientRect().y + header->GetBounds().y + header->GetBounds().height);
    return top;
}

std::int32_t LMultiColumnListBox::RowAt(double y) const {
    const double offset = y - RowsTop();
    if (offset < 0.0)
        return -1;
    // With rows starting at 20, rows 18 high and m_firstRow 5, y = 60 gives offset 40, which
    // truncates to 2 rows, so row 7; past the last row the result is -1.
    const auto row = static_cast<std::int32_t>(offset / GetRowHeight()) + m_firstRow;
    return row < GetRowCount() ? row : -1;
}

void LMultiColumnListBox::SetFirstRow(std::int32_t row) {
    // Clamped to the existing rows; with no rows the first row is 0.
    row = std::clamp(row, 0, std::max(0, GetRowCount() - 1));
    if (row != m_firstRow) {
        m_firstRow = row;
        Invalidate();
        Send(u"NID_SCROLL_OFFSET_CHANGE");
    }
}

void LMultiColumnListBox::OnLeftDown(LMouseButtonParam* param) {
    LPanel::OnLeftDown(param);
    SetFocus();
    if (param != nullptr) {
        // The press is turned into control coordinates; a press below the last row leaves the
        // selection as it is.
        const std::int32_t row = RowAt(param->y - GetWindowPosition().y);
        if (row >= 0)
            SetSelectedIndex(row);
    }
}

void LMultiColumnListBox::OnDoubleClick(LMouseButtonParam* param) {
    LPanel::OnDoubleClick(param);
    if (m_selected >= 0)
        Send(u"NID_ITEM_DOUBLE_CLICKED");
}

ORYXRESULT LMultiColumnListBox::OnVerticalWheel(std::int32_t direction, std::uint32_t modifiers) {
    LPanel::OnVerticalWheel(direction, modifiers);
    // A positive direction scrolls one row up; any other direction scrolls one row down.
    SetFirstRow(m_firstRow + (direction > 0 ? -1 : 1));
    return S_OK;
}

ORYXRESULT LMultiColumnListBox::OnKey(LKeyParam* key) {
    if (key != nullptr && key->IsKeyDown() && key->GetCharacter() == 0 && !key->IsAlt() && !key->IsCtrl() &&
        GetRowCount() > 0) {
        const std::int32_t last = GetRowCount() - 1;
        switch (key->GetVirtualKey()) {
        // With no selection (-1), kUp gives max(0, -2) and kDown gives min(last, 0), so both
        // select the first row.
        case kUp: SetSelectedIndex(std::max(0, m_selected - 1)); return S_OK;
        case kDown: SetSelectedIndex(std::min(last, m_selected + 1)); return S_OK;
        case 0x24: SetSelectedIndex(0); return S_OK;
        case 0x23: SetSelectedIndex(last); return S_OK;
        case 0x0D:
            if (m_selected >= 0)
                Send(u"NID_ITEM_DOUBLE_CLICKED");
            return S_OK;
        default: break;
        }
    }
    return LPanel::OnKey(key);
}

void LMultiColumnListBox::PaintContent(LRenderer& renderer, const RectT<long>& dirty) {
    LPanel::PaintContent(renderer, dirty);
    const RCPtr<LFont>& font = GetFont();
    if (!font)
        return;
    ColorT color{1.0f, 1.0f, 1.0f, 1.0f};
    const RCPtr<LLook>& look = GetLook(GetCurrentLookIndex());
    // The text colour is sampled from the top-left of the look's text foreground part when that
    // part is not a bitmap; otherwise it stays white.
    if (look && look->GetTextForegroundPart() && !look->GetTextForegroundPart()->HasBitmap()) {
        const LVisualPart& part = *look->GetTextForegroundPart();
        color = ColorT::Unpack(part.GetColorAtPoint(0.0, 0.0, part.GetWidth(), part.GetHeight()));
    }
    const RectT<double> client = GetClientRect();
    const double top = RowsTop();
    const double height = GetRowHeight();
    // Clipping to the area below the headers keeps scrolled rows off them; the PopState at the end
    // pairs with this push.
    renderer.PushContext(PointT<double>{0.0, 0.0}, RectT<double>{client.x, top, client.width, client.y + client.height - top},
                         RCPtr<LStencil>(), true);
    for (std::int32_t row = m_firstRow; row < GetRowCount(); ++row) {
        const double y = top + (row - m_firstRow) * height;
        if (y >= client.y + client.height)
            break;
        // The selected row is tinted with the text colour at 0.3 opacity.
        if (row == m_selected)
            renderer.FillRect({static_cast<float>(client.x), static_cast<float>(y), static_cast<float>(client.width),
                               static_cast<float>(height)},
                              ColorT{color.red, color.green, color.blue, 0.3f});
        for (std::int32_t column = 0; column < GetColumnCount(); ++column) {
            // Each cell's text starts 3 right of its header's left edge and 2 below the row top.
            const double x = client.x + m_headers[static_cast<std::size_t>(column)]->GetBounds().x + 3.0;
            const String cell = GetCell(row, column);
            if (!cell.IsEmpty())
                renderer.DrawText(cell, *font, PointT<float>{static_cast<float>(x), static_cast<float>(y + 2.0)}, color);
        }
    }
    renderer.PopState();
}

} // namespace Oryx
