#pragma once
// LScrollView: a control whose content (the client extent) may be larger
// than itself. It shows or hides the child scroll bars "hBar" and "vBar"
// (sized against the child "corner" when there is one), keeps their ranges,
// steps and thumbs in line with the extent and the view, and turns bar
// movements and wheel turns into the scroll offset and back.
//
// Thread rule: user-interface thread only.
#include "ControlBase/Control.h"
#include "ControlBase/ScrollBarInterface.h"
#include "ObjectBase/NotificationHandler.h"

#include <cstdint>

namespace Oryx {

class LScrollView : public LControl {
public:
    enum AutoExtent : std::int32_t { AutoOff = 0, AutoWidth = 1, AutoHeight = 2, AutoBoth = 3 };

    LScrollView(const RCPtr<LControl>& parent, const String& name);
    ~LScrollView() override;

    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<LScrollView>(result, parent, descriptor);
    }

    ORYXRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    ORYXRESULT Initialize() override;
    ORYXRESULT SetScrollOffset(PointD offset) override;
    RectT<double> GetScrollLimits() const override;
    RectT<double> GetViewRect() const override;
    ORYXRESULT OnVerticalWheel(std::int32_t direction, std::uint32_t modifiers) override;
    ORYXRESULT OnHorizontalWheel(std::int32_t direction, std::uint32_t modifiers) override;
    void Destroy() override;

    // 1 when unchanged; otherwise stores the extent, updates the bars, sends
    // "NID_CLIENT_EXTENT_CHANGE" and returns 0.
    ORYXRESULT SetClientExtent(double width, double height);
    PointD GetClientExtent() const noexcept { return {m_extentWidth, m_extentHeight}; }
    // Mode 0 off, 1 width, 2 height, 3 both; the extent follows the children.
    ORYXRESULT SetAutoExtent(std::int32_t mode, std::int32_t marginX, std::int32_t marginY);
    // The vertical bar moves by whole items of `itemSize` pixels.
    void SetItemScrolling(bool enabled, std::int32_t itemSize);
    // 1 while already updating; 0 otherwise.
    virtual ORYXRESULT UpdateScrollBars();

    const RCPtr<LControl>& GetHorizontalBar() const noexcept { return m_hBar; }
    const RCPtr<LControl>& GetVerticalBar() const noexcept { return m_vBar; }
    const RCPtr<LControl>& GetCorner() const noexcept { return m_corner; }
    PointD GetBarThickness() const noexcept { return {m_thicknessWidth, m_thicknessHeight}; }

protected:
    void OnBoundsChanging() override;
    void OnBoundsChanged() override;
    void OnScrollOffsetChanged() override;
    void OnChildBoundsChanged(LControl* child) override;
    void OnChildrenChanged() override;
    virtual void OnViewRectChanged() {}
    virtual void OnScrollBarVisibilityChanged() {}

private:
    ORYXRESULT OnBarValueChanged(LNotificationDistributor* sender, LNotification* notification);
    void SetUpBars();
    void ComputeAutoExtent();
    void ShowBar(const RCPtr<LControl>& bar, bool show, bool vertical);
    void ConfigureBar(const RCPtr<LControl>& bar, bool vertical);
    static bool IsShown(const LControl* bar);

    RCPtr<LNotificationHandler<LScrollView>> m_valueHandler;
    RCPtr<LControl> m_hBar;
    RCPtr<LControl> m_vBar;
    RCPtr<LControl> m_corner;
    double m_extentWidth = 0.0;
    double m_extentHeight = 0.0;
    double m_thicknessWidth = 0.0;
    double m_thicknessHeight = 0.0;
    bool m_itemScrolling = false;
    std::int32_t m_itemSize = 0;
    std::int32_t m_autoMode = AutoOff;
    std::int32_t m_marginX = 0;
    std::int32_t m_marginY = 0;
    bool m_updating = false;
    bool m_inSetScrollOffset = false;
    bool m_suspended = false;
};

} // namespace Oryx
