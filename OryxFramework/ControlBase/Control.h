#pragma once
// LControl: the base of every control. The tree (parent, children in
// storage, paint and tab order), the geometry and its layout from the
// control's layout clone, the creation template every registered class
// uses, conditions, mouse input, focus and Tab, the value and its range,
// tool tips, and painting through the looks of its skin.
//
// Thread rule: a control tree lives on the user-interface thread; every
// operation here is called there only. Controls are always held by RCPtr.
#include "ControlBase/ControlDescriptor.h"
#include "ControlBase/ControlFactoryTarget.h"
#include "ControlBase/IRootWindow.h"
#include "ControlBase/LayoutDescriptor.h"
#include "ControlBase/TaggableObject.h"
#include "ControlBase/UITarget.h"
#include "ObjectBase/NotificationClient.h"
#include "ObjectBase/NotificationDistributor.h"
#include "ObjectBase/NotificationParams.h"
#include "Utilities/Graphics/Rect.h"
#include "Utilities/Storage/Array.h"
#include "Utilities/Storage/String.h"
#include "Utilities/Storage/StringArray.h"
#include "Utilities/Storage/StringMap.h"

#include <cstdint>
#include <vector>

namespace Oryx {

class LControlFactory;
class LFont;
class LLook;
class LRenderer;

// Condition bits of GetConditions.
enum ControlCondition : std::uint32_t {
    kHasFocus = 0x1,
    kContainsFocus = 0x2,
    kHover = 0x4,
    kCapture = 0x8,
    kLeftDown = 0x10,
    kMiddleDown = 0x20,
    kRightDown = 0x40,
    kLeftDrag = 0x80,
    kMiddleDrag = 0x100,
    kRightDrag = 0x200,
    kEnabled = 0x400,
    kVisible = 0x800,
    kHoverIncludingChildren = 0x1000,
};

// A point in 64-bit floats.
struct PointD {
    double x = 0.0;
    double y = 0.0;
};

class LControl : public UITarget,
                 public LNotificationClient,
                 public LNotificationDistributor,
                 public LTaggableObject,
                 public IControlFactoryTarget {
public:
    // The children: storage order (creation order) and two views sorted on
    // demand after a change.
    class ChildControlList {
    public:
        enum View : std::int32_t { Storage = 0, Paint = 1, Tab = 2 };
        std::int32_t GetCount() const noexcept { return m_items.GetCount(); }
        // An index past the end or an unknown view raises a runtime error.
        RCPtr<LControl>& GetAt(std::int32_t index, std::int32_t view = Storage);
        const RCPtr<LControl>& GetAt(std::int32_t index, std::int32_t view = Storage) const;
        void Append(const RCPtr<LControl>& child);
        // False when `child` is not in the list.
        bool Remove(const LControl* child);
        void RemoveAll();
        // Storage index of `child`, or -1.
        std::int32_t IndexOf(const LControl* child) const noexcept;
        // Call after a child's ClipToParent, docking, Z_Order or TabStop changed.
        void Invalidate() noexcept { ++m_modifications; }

    private:
        void Refresh() const;
        RCPtrArray<LControl> m_items;
        std::uint64_t m_modifications = 0;
        mutable std::uint64_t m_sortedAt = ~std::uint64_t{0};
        mutable Array<std::int32_t> m_paintOrder;
        mutable Array<std::int32_t> m_tabOrder;
    };

    LControl(const RCPtr<LControl>& parent, const String& name);
    ~LControl() override;
    LControl(const LControl&) = delete;
    LControl& operator=(const LControl&) = delete;

    // The factory controls are created and re-skinned with (string-table
    // entries, top-level descriptors for menus and tool tips). Set by the
    // application; user-interface thread only.
    static void SetFactory(LControlFactory* factory);
    static LControlFactory* GetFactory();

    // Create function of LControl itself, and the template every class uses.
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor);
    template <class T>
    static RCPtr<IControlFactoryTarget>& CreateT(RCPtr<IControlFactoryTarget>& result,
                                                 const RCPtr<IControlFactoryTarget>& parent,
                                                 const RCPtr<LControlDescriptor>& descriptor) {
        RCPtr<LControl> parentControl(parent ? dynamic_cast<LControl*>(parent.Get()) : nullptr);
        RCPtr<LControl> control(new T(parentControl, descriptor ? descriptor->name : String()));
        control->RunCreation(descriptor);
        result = RCPtr<IControlFactoryTarget>(control.Get());
        return result;
    }

    // --- IControlFactoryTarget ----------------------------------------------
    String GetName() const override { return m_name; }
    RCPtr<LControlDescriptor> GetDescriptor() const override { return m_descriptor; }
    ORYXRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // Only for a control without parent (E_FAIL otherwise); gives the window
    // the label as title and lays the control out.
    ORYXRESULT SetRootWindow(IRootWindow* window) override;

    // --- Creation -------------------------------------------------------------
    // Removes the children, creates those of `descriptor` that are not
    // deferred, then lays the control out.
    virtual ORYXRESULT CreateChildren(const RCPtr<LControlDescriptor>& descriptor);
    // Applies the create parameters and string-table keys.
    virtual ORYXRESULT Initialize();
    // Hook after creation: classes find their named children here.
    virtual void OnCreateComplete() {}
    bool IsCreated() const noexcept { return m_created; }

    // --- Tree -----------------------------------------------------------------
    const RCPtr<LControl>& GetParent() const noexcept { return m_parent; }
    IRootWindow* GetRootWindow() const noexcept { return m_rootWindow.Get(); }
    // The root window of the tree this control is in, or null.
    IRootWindow* FindRootWindow() const;
    LControl* GetTopLevelControl();
    ChildControlList& GetChildren() noexcept { return m_children; }
    const ChildControlList& GetChildren() const noexcept { return m_children; }
    // 1 when unchanged; otherwise moves the control and returns 0.
    ORYXRESULT SetParent(const RCPtr<LControl>& parent);
    // The last child in storage order with this name, or empty.
    RCPtr<LControl> FindChild(const String& name) const;
    // The next (previous) child in tab order after `current` that can take
    // the focus, wrapping round; empty when there is none.
    RCPtr<LControl> GetNextTabControl(const LControl* current, bool backwards) const;
    // Detaches the tree below this control (children, handlers, root window).
    virtual void Destroy();

    // --- Geometry and layout --------------------------------------------------
    const RCPtr<LLayoutDescriptor>& GetLayout() const noexcept { return m_layout; }
    RectT<double> GetBounds() const noexcept { return {m_x, m_y, m_width, m_height}; }
    PointD GetScrollOffset() const noexcept { return {m_scrollX, m_scrollY}; }
    virtual ORYXRESULT SetScrollOffset(PointD offset);
    // Recomputes the rectangle from the layout; E_FAIL without a layout or
    // for a created top-level control without a root window.
    virtual ORYXRESULT Layout();
    // 1 when nothing changed, 0 after a change.
    ORYXRESULT SetBounds(PointD position, PointD size);
    // Client rectangle of a look slot (-1: the current look).
    RectT<double> GetClientRect(std::int32_t lookIndex = -1) const;
    // Scroll range and the area that shows content (scroll views refine them).
    virtual RectT<double> GetScrollLimits() const;
    virtual RectT<double> GetViewRect() const;
    // Top-left corner of the control in its root window's client coordinates.
    PointD GetWindowPosition() const;
    // The needed label size for "Expand"/"Wrap": text width on one line, and
    // text height when laid out `width` wide. Labels measure with their font.
    virtual PointD MeasureLabelText(double width) const;

    // --- Conditions and input -------------------------------------------------
    std::uint32_t GetConditions() const;
    void UpdateConditions();
    bool IsVisible() const;
    bool IsEnabled() const;
    ORYXRESULT SetVisible(bool visible);
    ORYXRESULT SetEnabled(bool enabled);
    bool HasFocus() const noexcept { return m_hasFocus; }
    bool ContainsFocus() const noexcept { return m_containsFocus; }
    // Pointer over the control (the root window tracks it); also marks the ancestors.
    void SetHover(bool hover, PointD position = PointD());
    // Gives this control the keyboard focus (nothing for a not-focusable one).
    ORYXRESULT SetFocus();
    ORYXRESULT OnMouseDown(LMouseButtonParam* param) override;
    ORYXRESULT OnMouseUp(LMouseButtonParam* param) override;
    ORYXRESULT OnMouseMove(LPointWithModifiersParam* param) override;
    ORYXRESULT OnVerticalWheel(std::int32_t direction, std::uint32_t modifiers) override;
    ORYXRESULT OnHorizontalWheel(std::int32_t direction, std::uint32_t modifiers) override;
    ORYXRESULT OnKey(LKeyParam* key) override;
    // Tab traversal; with `escalate` set in the key the parent (or the root
    // window) moves on instead.
    virtual ORYXRESULT MoveFocus(LKeyParam* key);
    // The mouse capture ended from outside (the root window took it away).
    void OnCaptureLost();
    // The deepest visible control under a point in the parent's coordinates.
    // Controls that may draw outside their parent (ClipToParent false) are
    // tried first, anywhere in the tree, topmost first: they lie over
    // everything painted in the ordinary pass.
    RCPtr<LControl> HitTest(PointD point);
    void SetDragThreshold(std::int32_t pixels) noexcept { m_dragThreshold = pixels; }
    // A transparent control is never hit itself (its children still are):
    // the pointer passes to what lies below (overlay buttons).
    void SetHitTestTransparent(bool transparent) noexcept { m_hitTransparent = transparent; }
    bool IsHitTestTransparent() const noexcept { return m_hitTransparent; }
    void SetClickAfterDrag(bool allowed) noexcept { m_clickAfterDrag = allowed; }
    virtual void SetNotFocusable(bool notFocusable) { m_notFocusable = notFocusable; }
    bool IsNotFocusable() const noexcept { return m_notFocusable; }
    bool WantsTab() const noexcept { return m_wantsTab; }
    bool CanTakeFocus() const;

    // --- Value ----------------------------------------------------------------
    double SetValue(double position);
    double GetValue() const noexcept { return m_position; }
    ORYXRESULT SetValueRange(double minimum, double maximum, std::int32_t scale);
    double GetScaledValue(double position) const;
    double GetNormalizedValue(double value) const;
    double GetMinimum() const noexcept { return m_minimum; }
    double GetMaximum() const noexcept { return m_maximum; }
    std::int32_t GetScale() const noexcept { return m_scale; }

    // --- Texts, tool tips, edit commands ---------------------------------------
    const String& GetLabel() const noexcept { return m_label; }
    virtual void SetLabel(const String& label);
    const RCPtr<LStringTable>& GetStringTableEntry() const noexcept { return m_stringEntry; }
    void SetStringTableEntry(const RCPtr<LStringTable>& entry) { m_stringEntry = entry; }
    virtual String GetToolTipText() const { return m_toolTipText; }
    void SetToolTipText(const String& text) { m_toolTipText = text; }
    LControl* GetToolTipOwner();
    virtual ORYXRESULT ShowToolTip(bool show);
    // Fills a context menu with entries (the menu class overrides it).
    virtual void SetMenuEntries(const StringArray& /*entries*/) {}
    const StringArray& GetHotKeys() const noexcept { return m_hotKeys; }
    virtual StringArray GetContextMenuEntries() const;
    virtual ORYXRESULT PerformEdit(const String& command);

    // --- Looks and painting -----------------------------------------------------
    std::int32_t GetLookCount() const noexcept { return static_cast<std::int32_t>(m_looks.size()); }
    const RCPtr<LLook>& GetLook(std::int32_t index) const;
    float GetLookWeight(std::int32_t index) const;
    // The slot of the largest weight (the first of equals); -1 without looks.
    std::int32_t GetCurrentLookIndex() const;
    ORYXRESULT SetLookWeight(std::int32_t index, float weight, bool exclusive);
    ORYXRESULT SetLookIndex(std::int32_t index) { return SetLookWeight(index, 1.0f, true); }
    // Packed 0xAARRGGBB of a look at a point of the control; 0x00FFFFFF without a look.
    std::uint32_t GetColorAtPoint(PointD point, std::int32_t lookIndex = -1) const;
    // Paints the looks (client parts, then non-client parts) and the children
    // in paint order; `dirty` is in this control's coordinates. Controls of
    // the tree that may draw outside their parent (ClipToParent false) are
    // painted after all the others, in paint order depth first, clipped only
    // to `dirty` and their own rectangle, so that an open drop-down list lies
    // over its neighbours.
    virtual void Paint(LRenderer& renderer, const RectT<long>& dirty);
    // Paints the label with the current look (for controls that show text).
    void DrawLabel(LRenderer& renderer, const RectT<long>& dirty);

    // --- Font ---------------------------------------------------------------------
    // The control's font: its skin's face, size (relative to the parent's
    // when the skin says so) and style, each inherited from the parent, or
    // the skin tree's default at the top, when not given.
    const RCPtr<LFont>& GetFont() const noexcept { return m_font; }
    // Recomputes the font of this control and its descendants; controls
    // whose font changed get OnFontChanged and relay themselves out.
    void RefreshFont();

    // Asks the root window to repaint a rectangle of this control (its
    // coordinates), clipped to the ancestors that clip.
    void Invalidate(const RectT<double>& rect);
    void Invalidate() { Invalidate(RectT<double>{0.0, 0.0, m_width, m_height}); }

    // --- Notifications --------------------------------------------------------
    // Sends a notification to this control's clients synchronously.
    ORYXRESULT Send(const char16_t* id, const ConstRCPtr<LRefCountedObject>& param = ConstRCPtr<LRefCountedObject>());
    ORYXRESULT ReceiveNotification(LNotificationDistributor* sender, LNotification* notification) override;
    ORYXRESULT OnDistributorRelease(LNotificationDistributor* distributor, const char16_t* id) override {
        return LNotificationClient::OnDistributorRelease(distributor, id);
    }
    ORYXRESULT ReleaseInternalReferences() override;

protected:
    // The creation steps after construction.
    void RunCreation(const RCPtr<LControlDescriptor>& descriptor);

    // Virtual hooks.
    virtual void OnBoundsChanging() {}
    virtual void OnBoundsChanged() {}
    virtual void OnChildBoundsChanged(LControl* /*child*/) {}
    virtual void OnChildrenChanged() {}
    virtual void OnScrollOffsetChanged() {}
    virtual void OnConditionsChanged(LConditionsParam* /*param*/) {}
    virtual void OnValueChanged() {}
    virtual void OnFontChanged() {}
    virtual void OnLeftDown(LMouseButtonParam*) {}
    virtual void OnMiddleDown(LMouseButtonParam*) {}
    virtual void OnRightDown(LMouseButtonParam*) {}
    virtual void OnLeftUp(LMouseButtonParam*) {}
    virtual void OnMiddleUp(LMouseButtonParam*) {}
    virtual void OnRightUp(LMouseButtonParam*) {}
    virtual void OnClick(LMouseButtonParam* param);
    virtual void OnLeftClick(LMouseButtonParam*) {}
    virtual void OnMiddleClick(LMouseButtonParam*) {}
    virtual void OnRightClick(LMouseButtonParam* param);
    // A press that the root window reports as a double click (state 1 in
    // the mouse parameter), after the button's down hook.
    virtual void OnDoubleClick(LMouseButtonParam*) {}
    virtual void OnBeginDrag(std::uint32_t /*button*/) {}
    virtual void OnMouseMoved(LPointWithModifiersParam*) {}
    // Paints the control's own content between the looks and the children.
    virtual void PaintContent(LRenderer& /*renderer*/, const RectT<long>& /*dirty*/) {}
    // A child's size fell to 0 while it held or contained the focus.
    void MoveFocusAwayFrom(LControl* child);
    // Creates the skin's "contextMenu" under this control with the entries.
    virtual void ShowContextMenu(const StringArray& entries);

    // Geometry written by scroll views and layout.
    double m_x = 0.0;
    double m_y = 0.0;
    double m_width = 0.0;
    double m_height = 0.0;

private:
    friend class LControlLayout;
    struct AxisFrame;
    // Layout helpers (ControlLayout.cpp).
    bool ComputeLayout(RectT<double>& result);
    void ApplyFocusRemoval();
    void SetFocusFlags(bool has, bool contains);
    LControl* FindFocusedInTree();
    void RebuildLooks();
    void SizeLooks() const;
    void ReleaseCapture();
    void RequestCapture();
    // The tree below this control without the unclipped controls, which
    // Paint and HitTest take in their own pass (ControlPaint.cpp).
    void PaintTree(LRenderer& renderer, const RectT<long>& dirty);
    // Paints this tree at `rect` of the caller's frame, clipped to `area`
    // (nothing when it is empty).
    void PaintAt(LRenderer& renderer, const RectT<long>& rect, const RectT<long>& area);
    RCPtr<LControl> HitTestTree(PointD point);
    struct Unclipped {
        LControl* control;
        PointD origin; // its top-left in this control's coordinates
    };
    // The shown unclipped controls below this one, in paint order depth first.
    void CollectUnclipped(std::vector<Unclipped>& out, PointD origin) const;
    std::uint32_t ButtonDownBit(std::uint32_t button) const noexcept;

    String m_name;
    RCPtr<LControlDescriptor> m_descriptor;
    RCPtr<LLayoutDescriptor> m_layout;
    double m_scrollX = 0.0;
    double m_scrollY = 0.0;
    RCPtr<LControl> m_parent;
    RCPtr<IRootWindow> m_rootWindow;
    ChildControlList m_children;
    bool m_inResize = false;
    bool m_created = false;

    // Conditions.
    bool m_hasFocus = false;
    bool m_containsFocus = false;
    bool m_hover = false;
    std::int32_t m_hoverDescendants = 0;
    bool m_capture = false;
    std::uint32_t m_downBits = 0;
    std::uint32_t m_dragBits = 0;
    // Enabled; visible only once the control has a size (so that the first
    // layout reports the change down the tree).
    std::uint32_t m_conditions = kEnabled;
    PointD m_pointer;
    std::int32_t m_dragThreshold = 1;
    PointD m_pressPosition;
    bool m_clickAfterDrag = false;
    bool m_notFocusable = false;
    bool m_hitTransparent = false;
    bool m_wantsTab = false;
    bool m_useParentToolTip = false;
    RCPtr<LConditionsParam> m_conditionsParam;

    // Value.
    double m_position = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    std::int32_t m_scale = 0;

    // Texts.
    String m_label;
    String m_toolTipText;
    StringArray m_hotKeys;
    RCPtr<LStringTable> m_stringEntry;

    // Looks: one per slot of the look list, and one weight each.
    std::vector<RCPtr<LLook>> m_looks;
    std::vector<float> m_lookWeights;
    RCPtr<LFont> m_font;
};

} // namespace Oryx
