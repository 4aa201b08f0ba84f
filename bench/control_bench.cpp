// The shipped skin's control tree: creating and laying it out from the real
// factory, one full layout of the main view, and one paint pass of the
// window into a renderer that only counts its calls.
#include "ControlBase/Control.h"
#include "ControlBase/ControlFactory.h"
#include "ControlBase/ScrollView.h"
#include "ControlFakes.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Oryx;

RCPtr<LControlFactory> LoadShippedSkin() {
    RCPtr<LControlFactory> factory(new LControlFactory(String(u"Kestrel Control Panel")));
    if (factory->Load(String(u"::"), 0x0409) != S_OK)
        return RCPtr<LControlFactory>();
    for (const char16_t* name : {u"ControlPanel.MainControl", u"Framework.Button", u"Framework.ComboBox", u"Framework.Label",
                                 u"Framework.ListBoxItem", u"Framework.MenuItem", u"Framework.ScrollChannel",
                                 u"Framework.Slider", u"Framework.ScrollBar"})
        factory->RegisterControlClass(String(name), &LControl::Create);
    for (const char16_t* name : {u"ControlPanel.Panel.BufferSize", u"ControlPanel.Panel.DriverStandardProperties",
                                 u"ControlPanel.Panel.SampleRate", u"ControlPanel.View.Device", u"Framework.ListBox",
                                 u"Framework.Panel", u"Framework.PopupMenu"})
        factory->RegisterControlClass(String(name), &LScrollView::Create);
    LControl::SetFactory(factory.Get());
    return factory;
}

struct Tree {
    RCPtr<LControlFactory> factory = LoadShippedSkin();
    RCPtr<control_test::FakeRootWindow> window{new control_test::FakeRootWindow};
    RCPtr<LControl> main;

    Tree() {
        window->frame = {0.0, 0.0, 324.0, 200.0};
        Create();
    }
    ~Tree() {
        main.Reset();
        LControl::SetFactory(nullptr);
    }
    void Create() {
        const RCPtr<IControlFactoryTarget> created = factory->CreateTopLevelControl(String(u"mainControl"), window.Get());
        main = RCPtr<LControl>(created ? dynamic_cast<LControl*>(created.Get()) : nullptr);
    }
};

void BM_CreateAndLayOutShippedTree(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) {
        tree.Create();
        benchmark::DoNotOptimize(tree.main.Get());
        tree.window->invalidated.clear();
        tree.window->moves.clear();
    }
}
BENCHMARK(BM_CreateAndLayOutShippedTree)->Unit(benchmark::kMicrosecond);

// One full layout: the device view changes size, so every control below it
// lays itself out again (the iteration changes it there and back: two).
void BM_FullLayout(benchmark::State& state) {
    Tree tree;
    const RCPtr<LControl> view = tree.main->FindChild(String(u"viewDevice"));
    for (auto _ : state) {
        view->SetBounds({0.0, 0.0}, {323.0, 199.0});
        view->Layout();
        tree.window->invalidated.clear();
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["layouts"] = benchmark::Counter(static_cast<double>(state.iterations() * 2),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullLayout)->Unit(benchmark::kMicrosecond);

// One paint pass of the whole window.
void BM_PaintPass(benchmark::State& state) {
    Tree tree;
    RCPtr<control_test::RecordingRenderer> renderer(new control_test::RecordingRenderer);
    renderer->keep = false;
    for (auto _ : state) {
        tree.main->Paint(*renderer, RectT<long>{0, 0, 324, 200});
    }
    state.counters["draw calls"] = static_cast<double>(renderer->count) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaintPass)->Unit(benchmark::kMicrosecond);

} // namespace
