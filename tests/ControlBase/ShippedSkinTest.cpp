// The control panel's shipped skin and string tables: they load the same
// from the program's resources and from their folder, and hold every
// control, look and text that the views and standard controls look up.
#include "ControlBase/ControlFactory.h"

#include "Platform/Resources.h"
#include "SkinTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Oryx {
namespace {

using skin_test::Narrow;

// FrameworkTextsInEveryLanguage takes the texts of language 9 as its reference. They are recorded
// only when the loop meets 9, so it must stay first here.
constexpr std::int32_t kLanguages[] = {0x0009, 0x0007, 0x000A, 0x000C, 0x0010,
                                       0x0011, 0x0012, 0x0004, 0x7C04};

// The framework table's count must equal this array's size, so every key the table holds must also
// appear here.
const char* const kFrameworkIds[] = {
    "UNDO_IN_PROGRESS",
    "REDO_IN_PROGRESS",
    "EXCEPTION_ID",
    "EDIT_CUT",
    "EDIT_COPY",
    "EDIT_PASTE",
    "EDIT_DELETE",
    "STARTUP_ERROR",
    "STARTUP_ERROR_CAPTION",
    "ERRORPNG_OPEN",
    "ERRORPNG_NOT_PNG",
    "ERRORPNG_READ_STRUCT",
    "ERRORPNG_INFO_STRUCT_READ",
    "ERRORPNG_INIT_IO",
    "ERRORPNG_READ_IMAGE",
    "ERRORPNG_OPEN_FOR_WRITING",
    "ERRORPNG_WRITE_STRUCT",
    "ERRORPNG_INFO_STRUCT_WRITE",
    "ERRORPNG_WRITE_HEADER",
    "ERRORPNG_WRITE_BYTES",
    "ERRORPNG_END_OF_WRITE",
    "GL_ERROR_CAPTION",
    "GL_ERROR_MESSAGE_GET_PROC_ADDRESS",
    "GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT",
    "GL_ERROR_MESSAGE_SET_PIXEL_FORMAT",
    "GL_ERROR_MESSAGE_CREATE_CONTEXT",
    "GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT",
    "GL_ERROR_UPDATE_DRIVER",
    "HOURS_SINGULAR",
    "HOURS_PLURAL",
    "MINUTES_SINGULAR",
    "MINUTES_PLURAL",
    "SECONDS_SINGULAR",
    "SECONDS_PLURAL",
    "REMAINING",
};

// Every class the application and the framework register.
const std::map<std::string, int> kLookSlots = {
    // Look-list slots each class uses (0: any).
    {"ControlPanel.MainControl", 1},
    {"ControlPanel.View.Device", 1},
    {"ControlPanel.Panel.DriverStandardProperties", 1},
    {"ControlPanel.Panel.SampleRate", 1},
    {"ControlPanel.Panel.BufferSize", 1},
    {"Framework.Label", 1},
    {"Framework.Panel", 1},
    {"Framework.Button", 14},
    {"Framework.ListBoxItem", 14},
    {"Framework.MenuItem", 14},
    {"Framework.ComboBox", 7},
    {"Framework.ScrollChannel", 3},
    {"Framework.Slider", 3},
    {"Framework.ListBox", 2},
    {"Framework.ScrollBar", 2},
    {"Framework.PopupMenu", 2},
};

// Creates a factory for the application and loads the skin from `source` in `language`. A failed
// load is reported with the error text and line but does not stop the test, and the factory is
// returned either way.
RCPtr<LControlFactory> LoadFrom(const char* source, std::int32_t language = 0x0409) {
    RCPtr<LControlFactory> factory(new LControlFactory(u"Kestrel Control Panel"));
    EXPECT_EQ(factory->Load(String(source), language), S_OK)
        << source << ": " << Narrow(factory->GetLastErrorText()) << " line " << factory->GetLastErrorLine();
    return factory;
}

// A text dump of everything a load produced, with the skin source prefix
// written as "<source>".
class Dump {
public:
    // The whole dump is built in the constructor: the application, colorizers, parts, looks, look
    // lists, the control tree, then the string tables. Two loads give the same text only if every
    // written field agrees.
    explicit Dump(const LControlFactory& factory) : m_prefix(Narrow(factory.GetSkinSourcePrefix())) {
        m_out << "application " << Narrow(factory.GetApplicationName()) << '\n';
        for (const auto& [name, c] : factory.GetColorizers())
            m_out << "colorizer " << Narrow(name) << ' ' << c->type << ' ' << std::hex << c->color.Pack()
                  << ' ' << c->endColor.Pack() << std::dec << '\n';
        for (const auto& [name, part] : factory.GetParts())
            DumpPart(*part);
        for (const auto& [name, look] : factory.GetLooks())
            DumpLook(*look);
        for (const auto& [name, list] : factory.GetLookLists()) {
            m_out << "lookList " << Narrow(name);
            for (const RCPtr<LLookDescriptor>& look : *list)
                m_out << ' ' << (look ? Narrow(look->name) : "-");
            m_out << '\n';
        }
        for (std::int32_t i = 0; i < factory.GetTopLevelSkinCount(); ++i)
            DumpControl(*factory.GetRootDescriptor(i), 0);
        for (const auto& [id, table] : factory.GetStringTables()) {
            m_out << "table " << Narrow(id) << '\n';
            for (const auto& [key, text] : *table)
                m_out << "  " << Narrow(key) << '=' << Narrow(text) << '\n';
        }
    }
    std::string Text() const { return m_out.str(); }

private:
    // A file under the skin source prefix has the prefix replaced by "<source>", so a resource
    // load ("::") and a folder load compare equal. Any other file gets a leading "!", which the
    // first test looks for.
    std::string Relative(const String& file) const {
        std::string name = Narrow(file);
        return name.rfind(m_prefix, 0) == 0 ? "<source>" + name.substr(m_prefix.size()) : "!" + name;
    }
    void DumpPart(const LVisualPartDescriptor& p) {
        m_out << "part " << Narrow(p.name) << ' ' << p.width << 'x' << p.height << ' ' << p.resizeType << ' '
              << (p.colorizer ? Narrow(p.colorizer->name) : "-") << ' ' << p.colorizerAlpha << ' '
              << (p.image.IsSet() ? Relative(p.image.fileName) : "-") << ' ' << p.image.x << ',' << p.image.y
              << '\n';
    }
    void DumpDocked(const char* what, const LDockedPart& d) {
        m_out << "  " << what << ' ' << Narrow(d.part->name) << ' ' << d.anchors << ' ' << d.left << ' '
              << d.top << ' ' << d.right << ' ' << d.bottom << ' ' << d.hasFixedWidth << d.width << ' '
              << d.hasFixedHeight << d.height << '\n';
    }
    void DumpLook(const LLookDescriptor& look) {
        m_out << "look " << Narrow(look.name) << '\n';
        if (look.clientPart)
            DumpDocked("client", *look.clientPart);
        for (const RCPtr<LDockedPart>& part : look.nonClientParts)
            DumpDocked("nonClient", *part);
        if (look.hasTextProperties)
            m_out << "  text " << look.textLeftRel << ' ' << look.textLeftAbs << ' ' << look.textRightRel
                  << ' ' << look.textRightAbs << ' ' << look.textHAlign << ' ' << look.textTopRel << ' '
                  << look.textTopAbs << ' ' << look.textBottomRel << ' ' << look.textBottomAbs << ' '
                  << look.textVAlign << ' ' << Narrow(look.textForegroundPart->name) << '\n';
    }
    void DumpControl(const LControlDescriptor& d, int depth) {
        // The indent is two spaces per level of depth. The first test relies on it: "
        // Framework.Slider slider" has six spaces, depth 3.
        const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
        m_out << pad << Narrow(d.className) << ' ' << Narrow(d.name);
        if (const LLayoutDescriptor* l = d.layout.Get()) {
            m_out << " [" << l->clipToParent << l->zOrder << ' ' << l->tabStop << l->visible << l->xDocked
                  << l->yDocked << ' ' << l->layoutOrder;
            for (const LLayoutDescriptor::Position* p : {&l->xPosition, &l->yPosition})
                m_out << " p" << p->anchor << ',' << p->reference << Narrow(p->referenceName) << ',' << p->rel
                      << ',' << p->abs;
            for (const LLayoutDescriptor::Size* s : {&l->xSize, &l->ySize})
                m_out << " s" << s->reference << Narrow(s->referenceName) << ',' << s->rel << ',' << s->abs;
            for (const LLayoutDescriptor::Limit* m : {&l->xMin, &l->yMin, &l->xMax, &l->yMax})
                m_out << " m" << m->named << Narrow(m->referenceName) << ',' << m->rel << ',' << m->abs;
            m_out << ' ' << l->textOverflowX << l->textOverflowY << Narrow(l->textDecoration) << ']';
        }
        if (const LSkinDescriptor* s = d.skin.Get()) {
            m_out << " skin " << Narrow(s->name) << ' ' << Narrow(s->fontName) << ' ' << s->fontSize << ' '
                  << s->fontStyle << ' ' << s->fontInheritsFromParent << s->fontSizeIsRelative << " looks";
            if (s->lookList) {
                for (const RCPtr<LLookDescriptor>& look : *s->lookList)
                    m_out << ' ' << (look ? Narrow(look->name) : "-");
            }
        }
        if (d.createParameters) {
            for (const auto& [key, value] : *d.createParameters)
                m_out << ' ' << Narrow(key) << '=' << Narrow(value);
        }
        m_out << '\n';
        for (const RCPtr<LControlDescriptor>& child : d.children) {
            // While dumping, each child must point back to the descriptor that lists it.
            EXPECT_EQ(child->parent.Get(), &d) << Narrow(child->name);
            DumpControl(*child, depth + 1);
        }
    }

    std::string m_prefix;
    std::ostringstream m_out;
};

// The width and height of a PNG image, from its header.
std::pair<std::uint32_t, std::uint32_t> PngSize(const unsigned char* data, std::size_t size) {
    // Bytes 1 to 3 of a PNG signature spell "PNG". Data shorter than 24 bytes, or any other
    // signature, gives 0 x 0.
    if (size < 24 || std::string(reinterpret_cast<const char*>(data) + 1, 3) != "PNG")
        return {0, 0};
    // This reads a big-endian 32-bit value; the bytes 00 00 02 00 give 512. The header stores the
    // width at offset 16 and the height at 20.
    auto be32 = [data](std::size_t at) {
        return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
               (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
    };
    return {be32(16), be32(20)};
}

TEST(ShippedSkin, LoadsTheSameFromResourcesAndFromItsFolder) {
    const RCPtr<LControlFactory> fromResources = LoadFrom("::");
    const RCPtr<LControlFactory> fromFolder = LoadFrom(KESTREL_RESOURCES_DIR);
    // The resource prefix is "::" and the folder prefix is the folder plus "/". With both written
    // as "<source>", the two dumps must match exactly.
    EXPECT_EQ(Narrow(fromResources->GetSkinSourcePrefix()), "::");
    EXPECT_EQ(Narrow(fromFolder->GetSkinSourcePrefix()), std::string(KESTREL_RESOURCES_DIR) + "/");
    const std::string resources = Dump(*fromResources).Text();
    EXPECT_EQ(resources, Dump(*fromFolder).Text());
    EXPECT_NE(resources.find("      Framework.Slider slider"), std::string::npos) << resources;
    EXPECT_NE(resources.find("  LABEL=Kestrel Control Panel"), std::string::npos);
    // This searches the whole dump, so a '!' in any text would fail it as well.
    EXPECT_EQ(resources.find('!'), std::string::npos) << "an image outside the skin source";
}

TEST(ShippedSkin, DefinitionsAndTopLevelControls) {
    const RCPtr<LControlFactory> factory = LoadFrom("::");
    EXPECT_EQ(Narrow(factory->GetApplicationName()), "Kestrel");
    // The state looks (hover veil, pressed fill, focus outline, disabled
    // text) add 2 colorizers, 5 parts and 50 looks to the original 5, 29 and 14.
    EXPECT_EQ(factory->GetColorizerCount(), 7);
    EXPECT_EQ(factory->GetPartCount(), 34);
    EXPECT_EQ(factory->GetLookCount(), 64);
    EXPECT_EQ(factory->GetLookListCount(), 21);
    ASSERT_EQ(factory->GetTopLevelSkinCount(), 1);

    const RCPtr<LControlDescriptor> root = factory->GetRootDescriptor(0);
    EXPECT_EQ(Narrow(root->skin->name), "KestrelDefault");
    String font;
    float size = 0;
    std::int32_t style = -1;
    EXPECT_FALSE(factory->GetDefaultFont(font, size, style));
    EXPECT_EQ(Narrow(font), "Arial");
    EXPECT_FLOAT_EQ(size, 9.0f);
    EXPECT_EQ(style, 0);

    // The main control sits at the parent's origin. Its size, minimum and maximum are all 324 x
    // 200, so layout cannot give it any other size.
    const RCPtr<LControlDescriptor> main = factory->FindTopLevelDescriptor(u"mainControl");
    ASSERT_TRUE(main);
    EXPECT_EQ(Narrow(main->className), "ControlPanel.MainControl");
    const LLayoutDescriptor& layout = *main->layout;
    EXPECT_EQ(layout.xPosition.reference, LLayoutDescriptor::PositionParent);
    EXPECT_EQ(layout.yPosition.reference, LLayoutDescriptor::PositionParent);
    EXPECT_DOUBLE_EQ(layout.xPosition.abs, 0.0);
    for (const LLayoutDescriptor::Size* s : {&layout.xSize, &layout.ySize})
        EXPECT_EQ(s->reference, LLayoutDescriptor::SizeSelf);
    EXPECT_DOUBLE_EQ(layout.xSize.abs, 324.0);
    EXPECT_DOUBLE_EQ(layout.ySize.abs, 200.0);
    EXPECT_DOUBLE_EQ(layout.xMin.abs, 324.0);
    EXPECT_DOUBLE_EQ(layout.yMin.abs, 200.0);
    EXPECT_DOUBLE_EQ(layout.xMax.abs, 324.0);
    EXPECT_DOUBLE_EQ(layout.yMax.abs, 200.0);

    const RCPtr<LControlDescriptor> menu = factory->FindTopLevelDescriptor(u"contextMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(Narrow(menu->className), "Framework.PopupMenu");
    EXPECT_EQ(menu->layout->layoutOrder, 999);
    EXPECT_TRUE(menu->layout->visible);
    // The popup menu's template child is looked up by name and must be a menu item.
    const RCPtr<LControlDescriptor> item = menu->FindChild(u"templateItem");
    ASSERT_TRUE(item);
    EXPECT_EQ(Narrow(item->className), "Framework.MenuItem");
}

// The children each view and standard control looks up by name, with their
// classes.
const std::map<std::string, std::vector<std::pair<const char*, const char*>>> kNamedChildren = {
    {"ControlPanel.MainControl", {{"viewDevice", "ControlPanel.View.Device"}}},
    {"ControlPanel.View.Device",
     {{"panelDriverStandardProperties", "ControlPanel.Panel.DriverStandardProperties"},
      {"labelProductName", "Framework.Label"},
      {"labelStreamingStatus", "Framework.Label"},
      {"labelAttachedState", "Framework.Label"},
      {"labelVersionNumber", "Framework.Label"},
      {"buttonSupport", "Framework.Button"},
      {"labelProductPicture", "Framework.Label"},
      {"labelVersion", "Framework.Label"}}},
    {"ControlPanel.Panel.DriverStandardProperties",
     {{"comboBoxClockSource", "Framework.ComboBox"},
      {"panelBufferSize", "ControlPanel.Panel.BufferSize"},
      {"panelSampleRate", "ControlPanel.Panel.SampleRate"},
      {"labelBufferInfo", "Framework.Label"},
      {"labelClockExternalAbsent", "Framework.Label"},
      {"labelClockRateMismatch", "Framework.Label"},
      {"labelInputLatencyLabel", "Framework.Label"},
      {"labelInputLatency", "Framework.Label"},
      {"labelOutputLatencyLabel", "Framework.Label"},
      {"labelOutputLatency", "Framework.Label"},
      {"labelRoundTripLatencyLabel", "Framework.Label"},
      {"labelRoundTripLatency", "Framework.Label"}}},
    {"ControlPanel.Panel.SampleRate",
     {{"comboBoxSampleRate", "Framework.ComboBox"}, {"labelSampleRate", "Framework.Label"}}},
    {"ControlPanel.Panel.BufferSize",
     {{"comboBoxBuffer", "Framework.ComboBox"},
      {"labelValue", "Framework.Label"},
      {"labelBufferSize", "Framework.Label"},
      {"labelBufferSizePow2", "Framework.Label"},
      {"buttonInc", "Framework.Button"},
      {"buttonDec", "Framework.Button"},
      {"slider", "Framework.Slider"}}},
    {"Framework.ComboBox", {{"listBox", "Framework.ListBox"}}},
    {"Framework.ListBox",
     {{"hBar", "Framework.ScrollBar"},
      {"vBar", "Framework.ScrollBar"},
      {"corner", "Framework.Panel"},
      {"templateItem", "Framework.ListBoxItem"}}},
    {"Framework.ScrollBar",
     {{"channel", "Framework.ScrollChannel"}, {"dec", "Framework.Button"}, {"inc", "Framework.Button"}}},
    {"Framework.ScrollChannel", {{"thumb", "Framework.Button"}}},
    {"Framework.Slider", {{"thumbStart", "Framework.Button"}, {"thumbEnd", "Framework.Button"}}},
    {"Framework.PopupMenu", {{"templateItem", "Framework.MenuItem"}}},
};

// Visits a descriptor before its children, depth first, by recursion.
void Walk(const RCPtr<LControlDescriptor>& d,
          const std::function<void(const RCPtr<LControlDescriptor>&)>& visit) {
    visit(d);
    for (const RCPtr<LControlDescriptor>& child : d->children)
        Walk(child, visit);
}

// Each descriptor's class must appear in kLookSlots. A class listed in kNamedChildren must have
// each of its named children, with the right class. A failed ASSERT inside the lambda returns only
// from that visit, so the walk goes on with the other descriptors.
TEST(ShippedSkin, EveryControlFindsTheChildrenItLooksUp) {
    const RCPtr<LControlFactory> factory = LoadFrom("::");
    std::map<std::string, int> seen;
    for (const RCPtr<LControlDescriptor>& top : factory->GetRootDescriptor(0)->children) {
        Walk(top, [&](const RCPtr<LControlDescriptor>& d) {
            const std::string cls = Narrow(d->className);
            // The "parent/name" label locates the failure in messages.
            const std::string where = Narrow(d->parent ? d->parent->name : String()) + "/" + Narrow(d->name);
            ++seen[cls];
            EXPECT_TRUE(kLookSlots.count(cls)) << where << ": class " << cls;
            const auto wanted = kNamedChildren.find(cls);
            if (wanted == kNamedChildren.end())
                return;
            for (const auto& [name, childClass] : wanted->second) {
                const RCPtr<LControlDescriptor> child = d->FindChild(String(name));
                ASSERT_TRUE(child) << where << " lacks " << name;
                EXPECT_EQ(Narrow(child->className), childClass) << where << "/" << name;
            }
        });
    }
    // These counts are over the whole walk, so each extra or missing instance in the skin fails
    // here.
    EXPECT_EQ(seen["Framework.ComboBox"], 3);
    EXPECT_EQ(seen["ControlPanel.View.Device"], 1);
    EXPECT_EQ(seen["Framework.Slider"], 1);
}

// Each control needs a skin with a look list. Where kLookSlots lists the class, the list must have
// exactly that many slots, and every slot needs a look with a client part.
TEST(ShippedSkin, ControlsHaveLooksForTheirStatesAndSiblingsComeFirst) {
    const RCPtr<LControlFactory> factory = LoadFrom("::");
    for (const RCPtr<LControlDescriptor>& top : factory->GetRootDescriptor(0)->children) {
        Walk(top, [&](const RCPtr<LControlDescriptor>& d) {
            const std::string where = Narrow(d->name);
            ASSERT_TRUE(d->skin) << where;
            ASSERT_TRUE(d->skin->lookList) << where;
            const auto slots = kLookSlots.find(Narrow(d->className));
            if (slots != kLookSlots.end()) {
                EXPECT_EQ(d->skin->lookList->GetCount(), slots->second) << where;
            }
            for (const RCPtr<LLookDescriptor>& look : *d->skin->lookList) {
                ASSERT_TRUE(look) << where;
                EXPECT_TRUE(look->clientPart) << where << ": " << Narrow(look->name);
            }

            // Names are unique among siblings, and a control is placed only
            // against siblings laid out before it.
            std::set<std::string> before;
            // `before` collects sibling names in child order. A position or size that refers to a
            // name not yet collected fails, so a control can refer only to earlier siblings.
            for (const RCPtr<LControlDescriptor>& child : d->children) {
                const std::string name = Narrow(child->name);
                EXPECT_TRUE(before.insert(name).second) << where << " has two " << name;
                const LLayoutDescriptor& l = *child->layout;
                std::vector<std::string> references;
                for (const LLayoutDescriptor::Position* p : {&l.xPosition, &l.yPosition}) {
                    if (p->reference == LLayoutDescriptor::PositionControl)
                        references.push_back(Narrow(p->referenceName));
                }
                for (const LLayoutDescriptor::Size* s : {&l.xSize, &l.ySize}) {
                    if (s->reference == LLayoutDescriptor::SizeControl)
                        references.push_back(Narrow(s->referenceName));
                }
                for (const std::string& reference : references) {
                    // A control may refer to itself.
                    if (reference != name) {
                        EXPECT_TRUE(before.count(reference))
                            << where << "/" << name << " refers to " << reference;
                    }
                }
            }
        });
    }
}

TEST(ShippedSkin, ImageCutOutsLieInsideTheSkinImage) {
    const Platform::ResourceData png =
        Platform::FindResource("GDIPLUS", Platform::ResourceNameFromPath("::Kestrel.png"));
    ASSERT_TRUE(png);
    const auto [width, height] = PngSize(png.data, png.size);
    // The cut-outs below are checked against this 512 x 512 size, read from the image's own
    // header.
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(height, 512u);

    const RCPtr<LControlFactory> factory = LoadFrom("::");
    int images = 0;
    for (const auto& [name, part] : factory->GetParts()) {
        if (!part->image.IsSet())
            continue;
        ++images;
        EXPECT_EQ(Narrow(part->image.fileName), "::Kestrel.png") << Narrow(name);
        EXPECT_GE(part->image.x, 0) << Narrow(name);
        EXPECT_GE(part->image.y, 0) << Narrow(name);
        // The casts come after the checks for x and y at least 0, so x + width can be compared
        // with the unsigned image width.
        EXPECT_LE(static_cast<std::uint32_t>(part->image.x + part->image.width), width) << Narrow(name);
        EXPECT_LE(static_cast<std::uint32_t>(part->image.y + part->image.height), height) << Narrow(name);
    }
    // Exactly 22 parts are image cut-outs, all from ::Kestrel.png.
    EXPECT_EQ(images, 22);
    const RCPtr<LVisualPartDescriptor> view = factory->FindPart(u"DeviceView.Background");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->image.x, 188);
    EXPECT_EQ(view->image.y, 312);
    const RCPtr<LVisualPartDescriptor> picture = factory->FindPart(u"ProductPicture");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.x, 291);
    EXPECT_EQ(picture->image.y, 278);
    EXPECT_EQ(picture->width, 221);
    EXPECT_EQ(picture->height, 30);
}

// Keys have the form "parent class|child name" for every child in the tree, and
// "application|top-level name" for top-level controls. Each string table except "Framework" and
// "|application" must match one of these keys and hold a LABEL.
TEST(ShippedStrings, EveryControlTableBelongsToAControlOfTheSkin) {
    const RCPtr<LControlFactory> factory = LoadFrom("::");
    std::set<std::string> keys;
    const std::string application = Narrow(factory->GetApplicationName());
    for (const RCPtr<LControlDescriptor>& top : factory->GetRootDescriptor(0)->children) {
        keys.insert(application + "|" + Narrow(top->name));
        Walk(top, [&](const RCPtr<LControlDescriptor>& d) {
            for (const RCPtr<LControlDescriptor>& child : d->children)
                keys.insert(Narrow(d->className) + "|" + Narrow(child->name));
        });
    }
    for (const auto& [id, table] : factory->GetStringTables()) {
        const std::string key = Narrow(id);
        if (key == "Framework" || key == "|" + application)
            continue;
        EXPECT_TRUE(keys.count(key)) << "no control for the table " << key;
        EXPECT_TRUE(table->Contains(u"LABEL")) << key;
    }

    // The result is "<missing>" when the table or its LABEL is absent, so the failure message
    // shows which text is missing.
    auto label = [&](const char16_t* parent, const char16_t* control) {
        String text(u"<missing>");
        if (const RCPtr<LStringTable> table = factory->GetControlStrings(parent, control))
            table->GetString(u"LABEL", text);
        return Narrow(text);
    };
    // A top-level control's table is found under the application name as parent.
    EXPECT_EQ(label(u"Kestrel", u"mainControl"), "Kestrel Control Panel");
    EXPECT_EQ(label(u"ControlPanel.View.Device", u"labelProductName"), "Kestrel");
    EXPECT_EQ(label(u"ControlPanel.View.Device", u"labelStreamingStatus"), "Not Streaming");
    EXPECT_EQ(label(u"ControlPanel.View.Device", u"labelAttachedState"), "Hardware Not Connected");
    EXPECT_EQ(label(u"ControlPanel.View.Device", u"labelVersion"), "Version");
    EXPECT_EQ(label(u"ControlPanel.View.Device", u"labelVersionNumber"), "N/A");
    EXPECT_EQ(label(u"ControlPanel.Panel.SampleRate", u"labelSampleRate"), "Sample Rate");
    EXPECT_EQ(label(u"ControlPanel.Panel.BufferSize", u"labelBufferSize"), "Preferred Buffer Size");
    EXPECT_EQ(label(u"ControlPanel.Panel.BufferSize", u"labelBufferSizePow2"), "Preferred Buffer Size");
    EXPECT_EQ(label(u"Framework.PopupMenu", u"templateItem"), "Context Menu");
}

TEST(ShippedStrings, ApplicationTexts) {
    // Even with the 0x0407 id, the application table gives the English texts listed below.
    const RCPtr<LControlFactory> factory = LoadFrom("::", 0x0407);
    const RCPtr<LStringTable> texts = factory->GetApplicationStrings();
    ASSERT_TRUE(texts);
    const std::pair<const char16_t*, const char*> expected[] = {
        {u"ATTACHED_STATE_ATTACHED", "Hardware Connected"},
        {u"ATTACHED_STATE_NOT_ATTACHED", "Hardware Not Connected"},
        {u"STREAMING_STATUS_STREAMING", "Streaming"},
        {u"STREAMING_STATUS_NOT_STREAMING", "Not Streaming"},
        {u"HARDWARE_CONFIG_ERROR_TITLE", "Error"},
        {u"HARDWARE_CONFIG_ERROR_MESSAGE", "This control panel must exit because the Driver Interface "
                                           "process was not found. If this error persists, "
                                           "you may need to reinstall the driver package."},
        {u"CLOCK_SOURCE_INTERNAL", "Internal"},
        {u"CLOCK_SOURCE_SPDIF", "S/PDIF Coax"},
        {u"CLOCK_SOURCE_WORDCLOCK", "Word Clock"},
        {u"CLOCK_SOURCE_ADAT", "ADAT"},
        {u"CLOCK_SOURCE_AES", "AES"},
        {u"PANEL_ERROR_CAPTION", "Vireo Control Panel Error"},
        {u"SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_1", "The Sample Rate"},
        {u"SAMPLE_RATE_NOT_SUPPORTED_MESSAGE_SEGMENT_2",
         "is not supported by this control panel, but the driver reports that it is available.  Please "
         "download and "
         "install the latest driver package for your device."},
    };
    for (const auto& [id, text] : expected) {
        String value;
        EXPECT_TRUE(texts->GetString(id, value)) << Narrow(id);
        EXPECT_EQ(Narrow(value), text);
    }
    String url;
    ASSERT_TRUE(texts->GetString(u"URL_SUPPORT", url));
    // Only the scheme is checked, not the rest of the address.
    EXPECT_EQ(Narrow(url).rfind("https://", 0), 0u);
}

// The printf conversions of a text, in order.
std::string Conversions(const std::string& text) {
    std::string found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%') {
            found += text.substr(i, 2);
            ++i;
        }
    }
    return found;
}

TEST(ShippedStrings, FrameworkTextsInEveryLanguage) {
    std::map<std::string, std::string> english;
    for (std::int32_t language : kLanguages) {
        const RCPtr<LControlFactory> factory = LoadFrom("::", language);
        const RCPtr<LStringTable> texts = factory->GetFrameworkStrings();
        ASSERT_TRUE(texts) << std::hex << language;
        // The count must match exactly, so a table with extra keys also fails.
        EXPECT_EQ(texts->GetCount(), static_cast<std::int32_t>(std::size(kFrameworkIds)))
            << std::hex << language;
        for (const char* id : kFrameworkIds) {
            String value;
            ASSERT_TRUE(texts->GetString(String(id), value)) << id << " in " << std::hex << language;
            const std::string text = Narrow(value);
            EXPECT_FALSE(text.empty()) << id;
            if (language == 9) {
                // The reference texts come only from language 9. Each later language must have the
                // same conversions in the same order, so a translation can't drop or reorder a %d
                // or %s.
                english[id] = text;
            } else {
                EXPECT_EQ(Conversions(text), Conversions(english[id]))
                    << id << " in " << std::hex << language;
            }
        }
        if (language != 9) {
            String cut;
            texts->GetString(u"EDIT_CUT", cut);
            // A translated table that still says "Cut" for EDIT_CUT fails, which catches English
            // texts copied in unchanged.
            EXPECT_NE(Narrow(cut), "Cut") << std::hex << language;
        }
    }
    EXPECT_EQ(english["EDIT_CUT"], "Cut");
    EXPECT_EQ(english["STARTUP_ERROR"],
              "The application encountered problems during startup and will now close.");
    EXPECT_EQ(english["EXCEPTION_ID"],
              "The application has encountered Error ID %d.  Please contact Corvane Technical Support.");
    EXPECT_EQ(english["ERRORPNG_OPEN"], "[read_png_file] File %s could not be opened for reading");
    EXPECT_EQ(english["GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT"], "wglMakeCurrent failed with error %d: %s.");
    EXPECT_EQ(english["REMAINING"], "Remaining");
}

// Full user ids are matched to the table of their language. The ids the locale test gives for
// zh_HK and zh_CN get different texts, and 0x0419, with no table in kLanguages, gets English.
// Every language still finds the application texts.
TEST(ShippedStrings, UserLanguagesFallBackToTheTablesLanguages) {
    struct Case {
        std::int32_t language;
        const char* cut;
    };
    const Case cases[] = {
        {0x0407, "Ausschneiden"}, {0x0C04, "剪下"}, {0x0804, "剪切"}, {0x0411, "切り取り"},
        {0x0C0A, "Cortar"},       {0x0419, "Cut"},  {0x0409, "Cut"},
    };
    for (const Case& c : cases) {
        const RCPtr<LControlFactory> factory = LoadFrom("::", c.language);
        String cut;
        ASSERT_TRUE(factory->GetFrameworkStrings()->GetString(u"EDIT_CUT", cut)) << std::hex << c.language;
        EXPECT_EQ(Narrow(cut), c.cut) << std::hex << c.language;
        String attached;
        EXPECT_TRUE(factory->GetApplicationStrings()->GetString(u"ATTACHED_STATE_ATTACHED", attached));
    }
}

TEST(ShippedSkin, JapaneseUsersGetAJapaneseFont) {
    // The full id 0x0411 selects a different font, while the bare language id 0x0011 keeps Arial.
    EXPECT_EQ(Narrow(LoadFrom("::", 0x0411)->GetRootDescriptor(0)->skin->fontName), "Meiryo UI");
    EXPECT_EQ(Narrow(LoadFrom("::", 0x0011)->GetRootDescriptor(0)->skin->fontName), "Arial");
}

} // namespace
} // namespace Oryx
