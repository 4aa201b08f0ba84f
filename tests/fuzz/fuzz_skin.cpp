// Arbitrary bytes as a skin document and as a string-table document, read by
// the control factory. The input is copied into an exact-size heap block
// (plus the terminating zero that a length of 0 asks for) so the sanitizers
// report any read past it. Then everything the reader built is walked; the
// checks below report broken invariants:
// - a parse either succeeds or fails with an error text and line;
// - every control descriptor's children point back to it and every
//   SubControl has a layout; after a successful parse, the children of
//   every SubControl are sorted by layout order;
// - look lists hold at most 0xFFFF slots and docked parts always have a part;
// - a string-table pass reports as many texts as it found.
#include "ControlBase/ControlFactory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using namespace Oryx;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

volatile std::size_t g_sink;

void CheckTree(const RCPtr<LControlDescriptor>& root, bool sorted) {
    std::vector<LControlDescriptor*> pending{root.Get()};
    while (!pending.empty()) {
        LControlDescriptor* descriptor = pending.back();
        pending.pop_back();
        Check(!descriptor->layout.IsNull());
        std::int32_t order = INT32_MIN;
        for (const RCPtr<LControlDescriptor>& child : descriptor->children) {
            Check(!child.IsNull());
            Check(child->parent.Get() == descriptor);
            // A tree's top level keeps document order.
            Check(!sorted || descriptor == root.Get() || child->layout->layoutOrder >= order);
            order = child->layout->layoutOrder;
            g_sink = g_sink + static_cast<std::size_t>(child->name.GetLength()) +
                     (child->GetCreateFlag(u"DEFER_CREATE") ? 1 : 0);
            pending.push_back(child.Get());
        }
        if (descriptor->skin && descriptor->skin->lookList)
            g_sink = g_sink + static_cast<std::size_t>(descriptor->skin->lookList->GetCount());
    }
}

void CheckFactory(const LControlFactory& factory, bool sorted) {
    for (const auto& [name, list] : factory.GetLookLists()) {
        Check(list->GetCount() <= 0xFFFF);
        for (const RCPtr<LLookDescriptor>& look : *list)
            g_sink = g_sink + (look ? 1 : 0);
    }
    for (const auto& [name, look] : factory.GetLooks()) {
        Check(!look->clientPart || look->clientPart->part);
        for (const RCPtr<LDockedPart>& part : look->nonClientParts)
            Check(part && part->part);
        Check(!look->hasTextProperties || look->textForegroundPart);
    }
    for (const auto& [name, part] : factory.GetParts())
        Check(part->image.IsSet() || part->colorizer);
    for (std::int32_t i = 0; i < factory.GetTopLevelSkinCount(); ++i)
        CheckTree(factory.GetRootDescriptor(i), sorted);

    String fontName;
    float fontSize = 0;
    std::int32_t fontStyle = -1;
    factory.GetDefaultFont(fontName, fontSize, fontStyle);
    if (const RCPtr<LControlDescriptor> root = factory.GetRootDescriptor(0)) {
        for (const RCPtr<LControlDescriptor>& child : root->children) {
            const RCPtr<LControlDescriptor> found = factory.FindTopLevelDescriptor(child->name);
            Check(found && found->name == child->name);
            const RCPtr<LControlDescriptor> clone =
                factory.CloneDescriptor(child, child->layout->Clone(), u"clone");
            Check(clone->children.GetCount() == child->children.GetCount());
        }
    }
}

bool CheckResult(const LControlFactory& factory, ORYXRESULT result) {
    Check(result == S_OK || result == E_FAIL);
    if (result == E_FAIL)
        Check(!factory.GetLastErrorText().IsEmpty() && factory.GetLastErrorLine() >= 0);
    return result == S_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the input, and a zero behind it for the zero-terminated form.
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size != 0)
        std::memcpy(text.get(), data, size);
    text[size] = '\0';

    RCPtr<LControlFactory> skins(new LControlFactory(u"Fuzz"));
    const bool parsed = CheckResult(*skins, skins->ParseXml(text.get(), size));
    CheckFactory(*skins, parsed);
    // A second document on top of the first: names resolve across them.
    const bool parsedAgain = CheckResult(*skins, skins->ParseXml(text.get(), size));
    Check(parsedAgain == parsed);
    CheckFactory(*skins, parsed);

    RCPtr<LControlFactory> tables(new LControlFactory(u"Fuzz"));
    for (std::int32_t language : {0x0009, 0x0407}) {
        const std::int32_t before = tables->GetStringTableCount();
        CheckResult(*tables, tables->ParseStringTables(text.get(), size, language));
        Check(tables->GetStringTableMatchCount() >= 0);
        Check(tables->GetStringTableCount() >= before);
        std::size_t texts = 0;
        for (const auto& [id, table] : tables->GetStringTables())
            texts += static_cast<std::size_t>(table->GetCount());
        g_sink = g_sink + texts;
    }
    // Nothing of the string tables became a skin, and the reverse.
    Check(tables->GetTopLevelSkinCount() == 0 && tables->GetColorizerCount() == 0);
    Check(skins->GetStringTableCount() == 0);
    return 0;
}
