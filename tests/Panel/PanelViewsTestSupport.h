/*
 * Every helper here that hooks a global (the view engine, the message box presenter, the URL
 * opener, the factory, the measurement renderer) sets that hook in its constructor or SetUp and
 * clears it in its destructor or TearDown, so each test starts with nothing left over.
 * ViewsFixture's members are built before SetUp runs and are destroyed in reverse order. That
 * means the engine, box and URL recorders are already live while the skin is created, and they
 * outlive the main control. Values a view reads at creation must be put in engine.values before
 * CreateShipped or Create; later values are pushed with Apply, as the main control would.
 */
#pragma once
// Helpers of the control panel view tests: the shipped skin (or a small
// test skin) built through the real factory with the standard controls and
// the control panel's classes, a fake engine that records what the views
// send, recorded message boxes and opened addresses, and values.
#include "ControlBase/ControlTestSupport.h"

#include "Controls/ComboBox.h"
#include "Controls/Label.h"
#include "Controls/ListBox.h"
#include "Controls/StandardControls.h"
#include "Engine/RootModuleEngine.h"
#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "Platform/MessageBox.h"
#include "Platform/Url.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "UI/Common/BufferSizePanel.h"
#include "UI/Common/DriverStandardPropertiesPanel.h"
#include "UI/Common/SampleRatePanel.h"
#include "UI/ControlPanelClasses.h"
#include "UI/DeviceView.h"
#include "UI/MainControl.h"
#include "UI/ViewEngine.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/Holder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace views_test {

using namespace Oryx;
using control_test::FakeRootWindow;
using control_test::Narrow;

// Int32, Double and Bool each wrap one value in a Variant, ready for Apply or for the fake
// engine's table.
inline Variant Int32(std::int32_t value) {
    Variant v;
    v.SetInt32(value);
    return v;
}
inline Variant Double(double value) {
    Variant v;
    v.SetDouble(value);
    return v;
}
inline Variant Bool(bool value) {
    Variant v;
    v.SetBool(value);
    return v;
}
// Concatenates each element's serialized record into one buffer and hands it to SetList. Because
// an element may itself be a List, nested lists such as the clock entries work. An empty list
// gives a zero-length buffer.
inline Variant List(std::initializer_list<Variant> elements) {
    std::vector<unsigned char> records;
    for (const Variant& element : elements) {
        // The first call, with no buffer, only returns the record's size. The second writes the
        // record into the space just grown at the end.
        const std::size_t size = element.WriteRecord(nullptr, 0);
        const std::size_t at = records.size();
        records.resize(at + size);
        element.WriteRecord(records.data() + at, size);
    }
    Variant v;
    v.SetList(records.data(), records.size());
    return v;
}
// Packs four characters big-endian, with the first in the top byte; the terminator is ignored. For
// example, "ABCD" gives 0x41424344. Each character goes through uint8_t first, so bytes above 127
// do not sign-extend into the higher bytes.
inline constexpr std::int32_t FourCC(const char (&c)[5]) {
    return static_cast<std::int32_t>((std::uint32_t(std::uint8_t(c[0])) << 24) |
                                     (std::uint32_t(std::uint8_t(c[1])) << 16) |
                                     (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3])));
}

// Records what the views send and answers reads from a table.
class FakeEngine : public IViewEngine {
public:
    // Only the type code and the value as a double are kept, so a write of a list is recorded
    // without its contents.
    struct Write {
        std::int32_t id;
        std::int32_t kind;
        double number;
    };
    std::vector<Write> writes;
    std::vector<std::pair<std::int32_t, std::int32_t>> refreshes;
    std::map<std::int32_t, Variant> values;
    // Every SetParamValue returns this, so a test can make writes fail while they are still
    // recorded.
    ORYXRESULT writeResult = S_OK;

    // Registers itself as the global view engine. The destructor clears the registration
    // unconditionally, so only one FakeEngine should be alive at a time.
    FakeEngine() { SetViewEngine(this); }
    ~FakeEngine() override { SetViewEngine(nullptr); }
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    // An id not in the table resets the variant to empty and still returns S_OK, so a view sees an
    // empty value rather than an error.
    ORYXRESULT GetParamValue(std::int32_t id, Variant& value) override {
        const auto found = values.find(id);
        if (found == values.end())
            value.Reset();
        else
            value = found->second;
        return S_OK;
    }
    ORYXRESULT SetParamValue(std::int32_t id, const Variant& value) override {
        writes.push_back({id, value.GetTypeCode(), value.ToDouble()});
        return writeResult;
    }
    ORYXRESULT RefreshParamValues(std::int32_t first, std::int32_t count) override {
        refreshes.emplace_back(first, count);
        return S_OK;
    }
};

// Records every message box (answered OK) while it lives.
class BoxRecorder {
public:
    std::vector<Platform::MessageBoxRequest> boxes;
    // The presenter is given this recorder as its context. As with the engine, the destructor
    // removes any presenter, so one recorder at a time.
    BoxRecorder() { Platform::SetMessageBoxPresenter(&Present, this); }
    ~BoxRecorder() { Platform::SetMessageBoxPresenter(nullptr, nullptr); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

private:
    // Every box is answered Ok, so code that branches on the answer always takes the Ok path.
    static Platform::MessageBoxResult Present(const Platform::MessageBoxRequest& request, void* context) {
        static_cast<BoxRecorder*>(context)->boxes.push_back(request);
        return Platform::MessageBoxResult::Ok;
    }
};

// Records the addresses the views open while it lives.
class UrlRecorder {
public:
    std::vector<std::string> urls;
    UrlRecorder() { Platform::SetUrlOpener(&Open, this); }
    ~UrlRecorder() { Platform::SetUrlOpener(nullptr, nullptr); }
    UrlRecorder(const UrlRecorder&) = delete;
    UrlRecorder& operator=(const UrlRecorder&) = delete;

private:
    // Reports every open as having succeeded.
    static bool Open(const std::string& url, void* context) {
        static_cast<UrlRecorder*>(context)->urls.push_back(url);
        return true;
    }
};

// Records the notifications a distributor sends, with their numbers.
class Listener : public LNotificationClient {
public:
    std::vector<std::string> ids;
    std::vector<double> numbers;
    void Watch(LNotificationDistributor* distributor, const char16_t* name) { Register(distributor, name); }
    // Pushes exactly one number per notification: a double holder as is, a long holder converted,
    // anything else 0.0. This keeps ids and numbers index-aligned.
    ORYXRESULT ReceiveNotification(LNotificationDistributor*, LNotification* notification) override {
        ids.push_back(Narrow(String(notification->GetID())));
        if (const auto* d = notification->GetParamAs<LHolder<double>>())
            numbers.push_back(d->GetValue());
        else if (const auto* l = notification->GetParamAs<LHolder<long>>())
            numbers.push_back(static_cast<double>(l->GetValue()));
        else
            numbers.push_back(0.0);
        return S_OK;
    }
};

// A factory with the shipped (or a test) skin, the standard controls and the
// control panel's classes; the controls measure text with a raster renderer.
class ViewsFixture : public ::testing::Test {
protected:
    // The measurement renderer is set first so controls can measure text while they are created.
    // The classes are registered before the factory is made global. A failed ASSERT here returns
    // from SetUp only.
    void SetUp() override {
        LFont::SetMeasurementRenderer(renderer.Get());
        ASSERT_EQ(RegisterStandardControls(*factory), S_OK);
        ASSERT_EQ(RegisterControlPanelClasses(*factory), S_OK);
        LControl::SetFactory(factory.Get());
        window->frame = {0.0, 0.0, 324.0, 200.0};
    }
    // Undoes SetUp in reverse. The main control is destroyed while the factory and renderer are
    // still set, then the notification center manager is released for the next test.
    void TearDown() override {
        if (main)
            main->Destroy();
        main.Reset();
        LControl::SetFactory(nullptr);
        LFont::SetMeasurementRenderer(nullptr);
        ReleaseNotificationCenterManager();
    }

    // Loads the shipped skin and string tables and creates "mainControl".
    void CreateShipped() {
        // 0x0409 is the US English locale identifier. On failure, the factory's last error text is
        // printed.
        ASSERT_EQ(factory->Load(String(u"::"), 0x0409), S_OK) << Narrow(factory->GetLastErrorText());
        Create(u"mainControl");
    }
    // Leaves main null when the name is unknown or the created object is not an LControl.
    void Create(const char16_t* name) {
        const RCPtr<IControlFactoryTarget> created = factory->CreateTopLevelControl(String(name), window.Get());
        main = RCPtr<LControl>(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
        ASSERT_TRUE(main);
    }
    // Returns null when the path is missing or the control is not a T.
    template <class T> RCPtr<T> Get(const std::u16string& path) const {
        const RCPtr<LControl> control = control_test::Find(main, path);
        return RCPtr<T>(control ? dynamic_cast<T*>(control.Get()) : nullptr);
    }
    // Throws std::bad_cast unless the created control is an LMainControl, and needs Create to have
    // run first.
    LMainControl& Main() const { return dynamic_cast<LMainControl&>(*main); }
    RCPtr<LDriverStandardPropertiesPanel> Properties() const {
        return Get<LDriverStandardPropertiesPanel>(u"viewDevice/panelDriverStandardProperties");
    }
    RCPtr<LSampleRatePanel> RatePanel() const {
        return Get<LSampleRatePanel>(u"viewDevice/panelDriverStandardProperties/panelSampleRate");
    }
    RCPtr<LBufferSizePanel> BufferPanel() const {
        return Get<LBufferSizePanel>(u"viewDevice/panelDriverStandardProperties/panelBufferSize");
    }
    // A missing control yields "<missing>", so string comparisons fail with a readable value
    // instead of crashing.
    std::string Text(const std::u16string& path) const {
        const RCPtr<LControl> control = control_test::Find(main, path);
        return control ? Narrow(control->GetLabel()) : std::string("<missing>");
    }
    // The entries of a combo box's list.
    static std::vector<std::string> Items(const LComboBox& combo) {
        std::vector<std::string> items;
        if (const LListBox* list = combo.GetListBox()) {
            for (std::int32_t i = 0; i < list->GetItemCount(); ++i)
                items.push_back(Narrow(list->GetItemText(i)));
        }
        return items;
    }
    // Applies an engine value as the main control does for a notification.
    void Apply(std::int32_t id, const Variant& value) { Main().ApplyEngineValue(id, value); }

    FakeEngine engine;
    BoxRecorder boxes;
    UrlRecorder urls;
    // Constructed with the application name. SetUp registers classes into it, and CreateShipped or
    // the test skin fills it.
    RCPtr<LControlFactory> factory{new LControlFactory(String(u"Kestrel Control Panel"))};
    RCPtr<LGDIRenderer> renderer{new LGDIRenderer()};
    // The top-level window that Create parents the control into; SetUp gives it a 324×200 frame.
    RCPtr<FakeRootWindow> window{new FakeRootWindow};
    // Null until Create succeeds; TearDown destroys it.
    RCPtr<LControl> main;
};

} // namespace views_test
