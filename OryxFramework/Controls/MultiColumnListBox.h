#pragma once
// LMultiColumnListBox ("Framework.listbox2ColumnSortable"): rows of cells
// under the column header buttons "buttonColumnHeader1", "...2", ...
// (1-based, until a name is missing); each column's cells are painted
// from its header's left edge with the current look's text colour, the
// selected row tinted. A click on a header sorts the rows by that column
// (numbers by value when both cells are numbers, other text without
// regard to case; the same header again reverses), keeping the selected
// row selected. A press on a row selects it ("NID_SELECTION_CHANGE"), a
// double click or Enter sends "NID_ITEM_DOUBLE_CLICKED"; Up/Down/Home/End
// move the selection; the wheel scrolls by rows ("NID_SCROLL_OFFSET_CHANGE").
//
// Thread rule: user-interface thread only.
#include "Controls/Panel.h"
#include "Utilities/Storage/StringArray.h"

#include <vector>

namespace Oryx {

class LMultiColumnListBox : public LPanel {
public:
    LMultiColumnListBox(const RCPtr<LControl>& parent, const String& name);
    ~LMultiColumnListBox() override;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LMultiColumnListBox>(result, parent, descriptor);
    }
    void OnCreateComplete() override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    ORYXRESULT OnVerticalWheel(std::int32_t direction, std::uint32_t modifiers) override;
    void Destroy() override;

    std::int32_t GetColumnCount() const noexcept { return static_cast<std::int32_t>(m_headers.size()); }
    // The new row's index.
    std::int32_t AddRow(const StringArray& cells);
    std::int32_t GetRowCount() const noexcept { return static_cast<std::int32_t>(m_rows.size()); }
    String GetCell(std::int32_t row, std::int32_t column) const;
    std::int32_t GetSelectedIndex() const noexcept { return m_selected; }
    std::int32_t SetSelectedIndex(std::int32_t index);
    // Sorts by a column (ascending, or descending); a column that does not
    // exist raises a runtime error.
    void PerformSort(std::int32_t column, bool descending);
    std::int32_t GetSortColumn() const noexcept { return m_sortColumn; }
    bool IsSortDescending() const noexcept { return m_descending; }
    std::int32_t GetFirstVisibleRow() const noexcept { return m_firstRow; }
    double GetRowHeight() const;
    // The row under a point in the control's coordinates, or -1.
    std::int32_t RowAt(double y) const;

protected:
    void OnLeftDown(LMouseButtonParam* param) override;
    void OnDoubleClick(LMouseButtonParam* param) override;
    void PaintContent(LRenderer& renderer, const RectT<long>& dirty) override;

private:
    ORYXRESULT OnHeaderClick(LNotificationDistributor* sender, LNotification* notification);
    double RowsTop() const;
    void SetFirstRow(std::int32_t row);

    RCPtr<LNotificationHandler<LMultiColumnListBox>> m_headerHandler;
    std::vector<RCPtr<LControl>> m_headers;
    std::vector<StringArray> m_rows;
    std::int32_t m_selected = -1;
    std::int32_t m_sortColumn = -1;
    bool m_descending = false;
    std::int32_t m_firstRow = 0;
};

} // namespace Oryx
