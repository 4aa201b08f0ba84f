#pragma once
// Helpers of the control base tests: a fake root window, a renderer that
// records what is drawn, a notification log, control classes with the
// hooks the tests need, and small skins read by the real factory.
#include "ControlFakes.h"

#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "ControlBase/ScrollView.h"
#include "ObjectBase/Notification.h"
#include "ObjectBase/NotificationClient.h"
#include "Renderer/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace control_test {

using namespace Oryx;

inline std::string Narrow(const String& text) { return text.ToUTF8().ToStd(); }

// Records the identifiers a control sends.
class NotificationLog : public LNotificationClient {
public:
    std::vector<std::string> ids;
    void Watch(LControl& control, std::initializer_list<const char16_t*> names) {
        for (const char16_t* name : names)
            Register(&control, name);
    }
    ORYXRESULT ReceiveNotification(LNotificationDistributor*, LNotification* notification) override {
        ids.push_back(Narrow(String(notification->GetID())));
        if (const auto* value = notification->GetParamAs<LValueParam>()) {
            lastNormalized = value->normalized;
            lastScaled = value->scaled;
        }
        return S_OK;
    }
    double lastNormalized = -1.0;
    double lastScaled = -1.0;
};

// A label whose text size the test sets (labels measure with their font).
class MeasuredLabel : public LControl {
public:
    using LControl::LControl;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<MeasuredLabel>(result, parent, descriptor);
    }
    PointD MeasureLabelText(double width) const override {
        if (textWidth <= 0.0)
            return {0.0, 0.0};
        // Wrapped at `width`: as many lines as needed, 14 pixels each.
        const double lines = width > 0.0 ? std::ceil(textWidth / width) : 1.0;
        return {textWidth, lines * 14.0};
    }
    double textWidth = 0.0;
};

// A scroll bar with the scrolling fields.
class TestScrollBar : public LControl, public IScrollBar {
public:
    using LControl::LControl;
    static RCPtr<IControlFactoryTarget>& Create(RCPtr<IControlFactoryTarget>& result,
                                                const RCPtr<IControlFactoryTarget>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor) {
        return CreateT<TestScrollBar>(result, parent, descriptor);
    }
    double GetLineStep() const override { return line; }
    void SetLineStep(double step) override { line = step; }
    double GetPageStep() const override { return page; }
    void SetPageStep(double step) override { page = step; }
    double GetThumbProportion() const override { return proportion; }
    void SetThumbProportion(double value) override { proportion = value; }
    double line = 0.0;
    double page = 0.0;
    double proportion = 0.0;
};

// A factory with the test classes registered, current for the controls
// while it lives.
// A look list "Inset" whose client area lies 10 pixels inside the control
// on every side, for trees that need a client origin apart from the bounds.
inline const std::string kInsetLookDefinitions = R"(
  <Colorizers><Colorizer Name="Grey" ColorType="SolidFill" Color="0xFF808080"/></Colorizers>
  <Parts><Part Name="Fill" Width="8" Height="8" ResizeType="Tile" ColorizerName="Grey"/></Parts>
  <Looks><Look Name="Inset"><ClientPart Name="Fill" OffsetLeft="10" OffsetTop="10" OffsetRight="-10" OffsetBottom="-10"/></Look></Looks>
  <LookLists><LookList Name="Inset" NumLooks="1"><Look Name="Inset" Index="0"/></LookList></LookLists>)";

class ScopedControlFactory {
public:
    ScopedControlFactory() : factory(new LControlFactory(String(u"Test"))) {
        factory->RegisterControlClass(String(u"Test.Control"), &LControl::Create);
        factory->RegisterControlClass(String(u"Test.Label"), &MeasuredLabel::Create);
        factory->RegisterControlClass(String(u"Test.ScrollView"), &LScrollView::Create);
        factory->RegisterControlClass(String(u"Test.ScrollBar"), &TestScrollBar::Create);
        LControl::SetFactory(factory.Get());
    }
    ~ScopedControlFactory() { LControl::SetFactory(nullptr); }
    ScopedControlFactory(const ScopedControlFactory&) = delete;
    ScopedControlFactory& operator=(const ScopedControlFactory&) = delete;

    // Reads a skin document made of `definitions` (colorizers, parts, looks
    // and look lists) and one Skin holding `controls`.
    void Load(const std::string& definitions, const std::string& controls) {
        const std::string document = "<Corvane_Skin_Definitions><Application Name=\"Test\"/>" + definitions +
                                     "<Skins><Skin Name=\"TestSkin\">" + controls +
                                     "</Skin></Skins></Corvane_Skin_Definitions>";
        ASSERT_EQ(factory->ParseXml(document.c_str(), document.size()), S_OK) << Narrow(factory->GetLastErrorText());
    }
    // Creates the top-level control `name` in `window`.
    RCPtr<LControl> Create(const char16_t* name, IRootWindow* window) {
        const RCPtr<IControlFactoryTarget> target = factory->CreateTopLevelControl(String(name), window);
        return RCPtr<LControl>(target ? dynamic_cast<LControl*>(target.Get()) : nullptr);
    }

    RCPtr<LControlFactory> factory;
};

// A child by a path of names ("a/b/c").
inline RCPtr<LControl> Find(const RCPtr<LControl>& root, const std::u16string& path) {
    RCPtr<LControl> control = root;
    std::size_t start = 0;
    while (control && start <= path.size()) {
        const std::size_t end = path.find(u'/', start);
        const std::u16string name = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        control = control->FindChild(String(name.c_str()));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return control;
}

inline RectT<double> Rect(double x, double y, double w, double h) { return {x, y, w, h}; }

} // namespace control_test

namespace Oryx {
inline void PrintTo(const RectT<double>& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
} // namespace Oryx
