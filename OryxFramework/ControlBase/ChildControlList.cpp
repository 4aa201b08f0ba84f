// The child list of a control: storage order, and the paint and tab order
// views sorted on first use after a change.
#include "ControlBase/Control.h"
#include "Utilities/Storage/ArrayUtils.h"
#include "Utilities/Storage/Exception.h"

#include <utility>

namespace Oryx {

namespace {

// Paint order key: ClipToParent true first, then docked axes (0..2), then
// Z_Order, then storage index; packed so that every key is distinct.
std::int64_t PaintKey(const LControl& child, std::int32_t index) {
    // The unclipped flag is shifted to bit 58 and the docked count (0..2) to bits 56-57. Z_Order
    // plus 0x80000000 is shifted up by 24, and the storage index takes the low 24 bits. The bias
    // sorts negative orders below positive ones: a clipped, undocked child with Z_Order -1 at
    // index 3 gets (0x7FFFFFFF << 24) | 3, below every clipped, undocked child with Z_Order 0.
    const LLayoutDescriptor* layout = child.GetLayout().Get();
    const std::int64_t unclipped = layout && !layout->clipToParent ? 1 : 0;
    const std::int64_t docked = layout ? (layout->xDocked ? 1 : 0) + (layout->yDocked ? 1 : 0) : 0;
    const std::int64_t z = layout ? static_cast<std::int64_t>(layout->zOrder) + 0x80000000LL : 0x80000000LL;
    return (unclipped << 58) | (docked << 56) | (z << 24) | (index & 0xFFFFFF);
}

// Same packing for TabStop: a child without a layout counts as TabStop 0, and equal stops keep
// storage order through the index bits.
std::int64_t TabKey(const LControl& child, std::int32_t index) {
    const LLayoutDescriptor* layout = child.GetLayout().Get();
    const std::int64_t stop = layout ? static_cast<std::int64_t>(layout->tabStop) + 0x80000000LL : 0x80000000LL;
    return (stop << 24) | (index & 0xFFFFFF);
}

} // namespace

RCPtr<LControl>& LControl::ChildControlList::GetAt(std::int32_t index, std::int32_t view) {
    // The const look-up, on a list that is not const here.
    return const_cast<RCPtr<LControl>&>(std::as_const(*this).GetAt(index, view));
}

// The index is checked against the storage count for every view. Paint and Tab re-sort first when
// the list changed, then map the view position to a storage index.
const RCPtr<LControl>& LControl::ChildControlList::GetAt(std::int32_t index, std::int32_t view) const {
    if (index < 0 || index >= m_items.GetCount())
        ORYX_RAISE(RuntimeError, "", "Oryx::LControl::ChildControlList::GetAt");
    switch (view) {
    case Storage:
        return m_items[index];
    case Paint:
        Refresh();
        return m_items[m_paintOrder[index]];
    case Tab:
        Refresh();
        return m_items[m_tabOrder[index]];
    default:
        ORYX_RAISE(RuntimeError, "", "Oryx::LControl::ChildControlList::GetAt");
    }
}

void LControl::ChildControlList::Append(const RCPtr<LControl>& child) {
    m_items.Append(child);
    ++m_modifications;
}

// Removes the first entry holding this pointer and counts a change, so the sorted views are
// rebuilt on the next look-up.
bool LControl::ChildControlList::Remove(const LControl* child) {
    const std::int32_t index = IndexOf(child);
    if (index < 0)
        return false;
    m_items.RemoveRange(index, 1);
    ++m_modifications;
    return true;
}

void LControl::ChildControlList::RemoveAll() {
    m_items.Clear();
    ++m_modifications;
}

std::int32_t LControl::ChildControlList::IndexOf(const LControl* child) const noexcept {
    for (std::int32_t i = 0; i < m_items.GetCount(); ++i) {
        if (m_items[i].Get() == child)
            return i;
    }
    return -1;
}

// m_sortedAt starts at all ones, so the first call sorts even while m_modifications is still 0.
// Afterwards only Append, Remove, RemoveAll or Invalidate trigger a new sort. Keys are computed
// once per child, and the two order arrays receive storage indices ordered by those keys.
void LControl::ChildControlList::Refresh() const {
    if (m_sortedAt == m_modifications)
        return;
    const std::int32_t count = m_items.GetCount();
    Array<std::int64_t> paintKeys;
    Array<std::int64_t> tabKeys;
    paintKeys.SetCount(count);
    tabKeys.SetCount(count);
    for (std::int32_t i = 0; i < count; ++i) {
        paintKeys[i] = PaintKey(*m_items[i], i);
        tabKeys[i] = TabKey(*m_items[i], i);
    }
    const auto less = [](std::int64_t a, std::int64_t b) { return a < b; };
    ArrayUtils::SortIndecies(m_paintOrder, paintKeys, 0, count, less);
    ArrayUtils::SortIndecies(m_tabOrder, tabKeys, 0, count, less);
    m_sortedAt = m_modifications;
}

} // namespace Oryx
