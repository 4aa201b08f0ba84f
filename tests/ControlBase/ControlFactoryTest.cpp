// The factory's class registry, control creation, look-ups of descriptors
// and fonts, and loading from folders and resources.
#include "ControlBase/ControlFactory.h"

#include "Platform/Resources.h"
#include "SkinTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Oryx {
namespace {

using skin_test::CreateTestControl;
using skin_test::Narrow;
using skin_test::ParseSkin;
using skin_test::ScopedFactory;
using skin_test::TempFolder;
using skin_test::TestControl;
using skin_test::Utf16Document;
using skin_test::WithoutLine;

// mainControl lists panel (LayoutOrder 2) before first (LayoutOrder 1), so creation order can be
// told from file order. templateItem's DEFER_CREATE value " TRUE" with surrounding whitespace
// defers it, while "yes" does not. "twice" is declared twice with XSizeAbs 1 then 2, orphan names
// a class the fixture never registers, and contextMenu is a separate top-level used for
// re-skinning.
const std::string kSkin = R"(<?xml version="1.0"?>
<Corvane_Skin_Definitions>
  <Application Name="Kestrel"/>
  <Skins>
    <Skin Name="Default" FontName="Arial" FontSize="9" FontStyle="0">
      <SubControl Class="Test.Panel" Name="mainControl" IsVisible="False">
        <Skin Name="main">
          <SubControl Class="Test.Panel" Name="panel" LayoutOrder="2">
            <Skin Name="panel">
              <SubControl Class="Test.Label" Name="label"/>
              <SubControl Class="Test.Label" Name="templateItem">
                <CreateParamList><CreateParam ID="DEFER_CREATE"> TRUE
                </CreateParam></CreateParamList>
              </SubControl>
              <SubControl Class="Test.Label" Name="notDeferred">
                <CreateParamList><CreateParam ID="DEFER_CREATE">yes</CreateParam></CreateParamList>
              </SubControl>
            </Skin>
          </SubControl>
          <SubControl Class="Test.Label" Name="first" LayoutOrder="1"/>
        </Skin>
      </SubControl>
      <SubControl Class="Test.Panel" Name="twice" XSizeAbs="1"/>
      <SubControl Class="Test.Panel" Name="twice" XSizeAbs="2"/>
      <SubControl Class="Test.Unregistered" Name="orphan"/>
      <SubControl Class="Test.Panel" Name="contextMenu" LayoutOrder="999" IsVisible="False"/>
    </Skin>
  </Skins>
</Corvane_Skin_Definitions>
)";

// String tables are keyed "class|name". The application name stands in as the class of a top-level
// control, and an empty class marks the application-wide table. The text is written as UTF-16
// through Utf16Document.
const std::u16string kStrings = uR"(<?xml version="1.0" encoding="UTF-16"?>
<Corvane_StringTable_Definitions>
  <Application Name="Kestrel"/>
  <StringTable ID="Kestrel|mainControl"><String ID="LABEL"><Locale LCID="0x0009">Kestrel</Locale></String></StringTable>
  <StringTable ID="Test.Panel|label"><String ID="LABEL"><Locale LCID="0x0009">Label</Locale></String></StringTable>
  <StringTable ID="|Kestrel"><String ID="URL_SUPPORT"><Locale LCID="0x0009">https://example.com/</Locale></String></StringTable>
</Corvane_StringTable_Definitions>
)";

// Load needs this framework file even though only one entry is present;
// AMissingStringTableFileRaisesTheFileError removes it to show the raise.
const std::u16string kFrameworkStrings = uR"(<?xml version="1.0" encoding="UTF-16"?>
<Corvane_StringTable_Definitions>
  <StringTable ID="Framework"><String ID="EDIT_CUT"><Locale LCID="0x0009">Cut</Locale></String></StringTable>
</Corvane_StringTable_Definitions>
)";

// Has the registry's create-function signature but creates nothing and returns its first argument.
// It serves only to show that re-registering a class keeps the first function.
RCPtr<IControlFactoryTarget>& OtherCreateFunction(RCPtr<IControlFactoryTarget>& result,
                                                  const RCPtr<IControlFactoryTarget>&,
                                                  const RCPtr<LControlDescriptor>&) {
    return result;
}

// Each test starts with both test classes registered to CreateTestControl and the three XML files
// written into a fresh temporary folder. factory is declared before scope, so ScopedFactory
// receives an already constructed factory, and because members are destroyed in reverse order the
// scope ends before the factory is released.
class ControlFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(factory->RegisterControlClass(u"Test.Panel", CreateTestControl), S_OK);
        ASSERT_EQ(factory->RegisterControlClass(u"Test.Label", CreateTestControl), S_OK);
        folder.Write("Skins.xml", kSkin);
        folder.Write("StringTables.xml", Utf16Document(kStrings));
        folder.Write("FrameworkStrings.xml", Utf16Document(kFrameworkStrings));
    }
    String Folder() const { return String(folder.Path().c_str()); }
    // Turns a factory target into the TestControl that CreateTestControl made, keeping a counted
    // reference, so tests can reach its recorded calls.
    static RCPtr<TestControl> AsTest(const RCPtr<IControlFactoryTarget>& control) {
        return RCPtr<TestControl>(ConstRCPtr<IControlFactoryTarget>(control), 0);
    }

    RCPtr<LControlFactory> factory{new LControlFactory(u"Kestrel")};
    ScopedFactory scope{*factory};
    TempFolder folder;
};

TEST_F(ControlFactoryTest, RegistrationKeepsTheFirstFunctionAndUnknownClassesRaise) {
    // Re-registering an existing class still reports S_OK, but the next line shows that the first
    // function stays registered. A null function is refused with E_INVALIDARG.
    EXPECT_EQ(factory->RegisterControlClass(u"Test.Label", OtherCreateFunction), S_OK);
    EXPECT_EQ(factory->GetControlCreateFunction(u"Test.Label"), &CreateTestControl);
    EXPECT_EQ(factory->RegisterControlClass(u"Test.Null", nullptr), E_INVALIDARG);

    try {
        factory->GetControlCreateFunction(u"Test.Unregistered");
        FAIL() << "nothing raised";
    } catch (const RuntimeError& error) {
        // WithoutLine strips the line number, so the text names only the throwing function and its
        // source file.
        EXPECT_EQ(
            WithoutLine(error.what()),
            "Runtime Error : Oryx::LControlFactory::GetControlCreateFunction : ControlBase/ControlFactory");
    }
}

TEST_F(ControlFactoryTest, LoadsFromAFolder) {
    // Load keeps the folder with a "/" appended as the skin source prefix, records the language,
    // and finds the one top-level skin in the document.
    ASSERT_EQ(factory->Load(Folder(), 0x0409), S_OK);
    EXPECT_EQ(Narrow(factory->GetSkinSourcePrefix()), folder.Path() + "/");
    EXPECT_EQ(factory->GetLanguageId(), 0x0409);
    EXPECT_EQ(factory->GetTopLevelSkinCount(), 1);
    EXPECT_EQ(factory->GetCurrentSkinIndex(), 0);
    ASSERT_TRUE(factory->GetFrameworkStrings());
    ASSERT_TRUE(factory->GetApplicationStrings());
    String text;
    EXPECT_TRUE(factory->GetApplicationStrings()->GetString(u"URL_SUPPORT", text));
    EXPECT_EQ(Narrow(text), "https://example.com/");

    // A trailing separator is not doubled.
    RCPtr<LControlFactory> other(new LControlFactory);
    ASSERT_EQ(other->Load(String((folder.Path() + "/").c_str()), 9), S_OK);
    EXPECT_EQ(Narrow(other->GetSkinSourcePrefix()), folder.Path() + "/");
}

// The shared descriptor is hidden first, so the visible control that results shows that creation
// works on its own layout clone.
TEST_F(ControlFactoryTest, CreatesTreesDepthFirstLeavingDeferredChildren) {
    ASSERT_EQ(factory->Load(Folder(), 9), S_OK);
    IRootWindow* const window = reinterpret_cast<IRootWindow*>(&folder); // never dereferenced
    const RCPtr<LControlDescriptor> descriptor = factory->FindTopLevelDescriptor(u"mainControl");
    ASSERT_TRUE(descriptor);
    descriptor->layout->visible = false;

    const RCPtr<TestControl> main = AsTest(factory->CreateTopLevelControl(u"mainControl", window));
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->GetLayout()->visible);
    EXPECT_EQ(main->GetDescriptor()->name, descriptor->name);
    EXPECT_EQ(main->GetDescriptor()->skin, descriptor->skin);
    EXPECT_TRUE(main->HasRootWindowCall());
    EXPECT_EQ(main->GetRootWindow(), window);
    EXPECT_EQ(main->GetParent(), nullptr);
    EXPECT_NE(main->GetLayout(), descriptor->layout); // a private clone

    // Children follow LayoutOrder, not file order: first (1) comes before panel (2).
    ASSERT_EQ(main->Children().size(), 2u);
    EXPECT_EQ(Narrow(main->Children()[0]->GetName()), "first"); // layout order
    const RCPtr<TestControl> panel = main->FindChild(u"panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->GetParent(), main.Get());
    std::string names;
    // Only label and notDeferred exist; templateItem is held back by its DEFER_CREATE flag.
    for (const auto& child : panel->Children())
        names += Narrow(child->GetName()) + " ";
    EXPECT_EQ(names, "label notDeferred ");

    // The deferred child is created by its parent later, from its descriptor.
    const RCPtr<LControlDescriptor> item = panel->GetDescriptor()->FindChild(u"templateItem");
    ASSERT_TRUE(item);
    // The clone shares class, parent and create parameters with templateItem but takes the new
    // name and the layout passed in. CreateControl then builds it under panel, as a parent would
    // for each item.
    const RCPtr<LControlDescriptor> clone =
        factory->CloneDescriptor(item, item->layout->Clone(), u"ItemControl1");
    EXPECT_EQ(Narrow(clone->name), "ItemControl1");
    EXPECT_EQ(clone->className, item->className);
    EXPECT_EQ(clone->parent, item->parent);
    EXPECT_EQ(clone->createParameters, item->createParameters);
    EXPECT_NE(clone->layout, item->layout);
    EXPECT_TRUE(factory->CreateControl(clone, panel));
    EXPECT_TRUE(panel->FindChild(u"ItemControl1"));
}

// Both controls and the re-skin set visibility in a private layout, so the descriptor's hidden
// flag stays false for any later creation.
TEST_F(ControlFactoryTest, ATopLevelControlIsMadeVisibleInItsOwnLayoutNotTheSharedDescriptors) {
    ASSERT_EQ(factory->Load(Folder(), 9), S_OK);
    const RCPtr<LControlDescriptor> descriptor = factory->FindTopLevelDescriptor(u"mainControl");
    ASSERT_TRUE(descriptor);
    descriptor->layout->visible = false;

    // Two controls from one descriptor: each shows in its own layout, and
    // hiding one leaves the other and the descriptor as they are.
    const RCPtr<TestControl> first = AsTest(factory->CreateTopLevelControl(u"mainControl", nullptr));
    const RCPtr<TestControl> second = AsTest(factory->CreateTopLevelControl(u"mainControl", nullptr));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_FALSE(descriptor->layout->visible) << "the shared descriptor changed";
    EXPECT_TRUE(first->GetLayout()->visible);
    EXPECT_TRUE(second->GetLayout()->visible);
    EXPECT_NE(first->GetLayout(), second->GetLayout());
    first->GetLayout()->visible = false;
    EXPECT_TRUE(second->GetLayout()->visible);

    // A re-skin applies the descriptor the same way.
    EXPECT_EQ(factory->Reskin(first), S_OK);
    EXPECT_TRUE(first->GetLayout()->visible);
    EXPECT_FALSE(descriptor->layout->visible);
}

TEST_F(ControlFactoryTest, ControlsFindTheirStringTableEntry) {
    ASSERT_EQ(factory->Load(Folder(), 9), S_OK);
    const RCPtr<TestControl> main = AsTest(factory->CreateTopLevelControl(u"mainControl", nullptr));
    ASSERT_TRUE(main);
    // A top-level control uses the application name as its parent class.
    ASSERT_TRUE(main->GetStrings());
    // The table is looked up under "Kestrel|mainControl", using the application name as the parent
    // class.
    EXPECT_EQ(main->GetStrings(), factory->GetControlStrings(u"Kestrel", u"mainControl"));
    const RCPtr<TestControl> label = main->FindChild(u"panel")->FindChild(u"label");
    ASSERT_TRUE(label->GetStrings());
    String text;
    EXPECT_TRUE(label->GetStrings()->GetString(u"LABEL", text));
    EXPECT_EQ(Narrow(text), "Label");
    // first has no table entry, so its strings pointer is null.
    EXPECT_FALSE(main->FindChild(u"first")->GetStrings());
}

TEST_F(ControlFactoryTest, TopLevelLookUpsTakeTheLastOfAName) {
    ASSERT_EQ(factory->Load(Folder(), 9), S_OK);
    // The later declaration of "twice" wins, so xSize.abs is 2, not 1.
    const RCPtr<LControlDescriptor> twice = factory->FindTopLevelDescriptor(u"twice");
    ASSERT_TRUE(twice);
    EXPECT_DOUBLE_EQ(twice->layout->xSize.abs, 2.0);
    EXPECT_FALSE(factory->FindTopLevelDescriptor(u"label")); // not top-level
    // An unknown name gives null, but a known name whose class is unregistered raises from the
    // class look-up.
    EXPECT_FALSE(factory->CreateTopLevelControl(u"missing", nullptr));

    try {
        factory->CreateTopLevelControl(u"orphan", nullptr);
        FAIL() << "nothing raised";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(
            WithoutLine(error.what()),
            "Runtime Error : Oryx::LControlFactory::GetControlCreateFunction : ControlBase/ControlFactory");
    }
}

TEST_F(ControlFactoryTest, ReskinAppliesTheTopLevelDescriptorOfTheControlsName) {
    ASSERT_EQ(factory->Load(Folder(), 9), S_OK);
    const RCPtr<TestControl> menu = AsTest(factory->CreateTopLevelControl(u"contextMenu", nullptr));
    ASSERT_TRUE(menu);
    // Creation applies the descriptor once and each successful Reskin once more. A null target, or
    // a control whose name has no top-level descriptor, gets E_FAIL and no apply.
    EXPECT_EQ(menu->GetApplyCount(), 1);
    EXPECT_EQ(factory->Reskin(menu), S_OK);
    EXPECT_EQ(menu->GetApplyCount(), 2);

    EXPECT_EQ(factory->Reskin(RCPtr<IControlFactoryTarget>()), E_FAIL);
    const RCPtr<TestControl> unknown(new TestControl(nullptr, u"nameless"));
    EXPECT_EQ(factory->Reskin(unknown), E_FAIL);
    EXPECT_EQ(unknown->GetApplyCount(), 0);
}

TEST_F(ControlFactoryTest, DefaultFontReportsWhatTheSkinGives) {
    struct Case {
        const char* skinAttributes;
        bool none;
        const char* name;
        float size;
        std::int32_t style;
    };
    // GetDefaultFont returns true when the skin gives no usable font, and then leaves the outputs
    // as they were. FontSize 0.5 counts as none, while "1" with the hex style 0x4 is reported.
    // With no FontName, the name keeps its input "System".
    const Case cases[] = {
        {R"(FontName="Arial" FontSize="9" FontStyle="0")", false, "Arial", 9.0f, 0},
        {R"(FontSize="0.5")", true, "System", 12.0f, 3},
        {R"(FontSize="1" FontStyle="0x4")", false, "System", 1.0f, 4},
        {"", true, "System", 12.0f, 3},
    };
    for (const Case& c : cases) {
        RCPtr<LControlFactory> reader(new LControlFactory);
        ASSERT_EQ(ParseSkin(*reader,
                            std::string("<R><Skins><Skin Name=\"S\" ") + c.skinAttributes + "/></Skins></R>"),
                  S_OK);
        // The outputs are seeded with known values so that each case can see which of them
        // GetDefaultFont overwrote.
        String name(u"System");
        float size = 12.0f;
        std::int32_t style = 3;
        EXPECT_EQ(reader->GetDefaultFont(name, size, style), c.none) << c.skinAttributes;
        EXPECT_EQ(Narrow(name), c.name) << c.skinAttributes;
        EXPECT_FLOAT_EQ(size, c.size) << c.skinAttributes;
        EXPECT_EQ(style, c.style) << c.skinAttributes;
    }
    // No skin at all: nothing reported.
    String name;
    float size = 0;
    std::int32_t style = -1;
    // A factory with no skin parsed reports no font as well.
    EXPECT_TRUE(RCPtr<LControlFactory>(new LControlFactory)->GetDefaultFont(name, size, style));
}

TEST_F(ControlFactoryTest, AMissingSkinFileFailsAfterTheStringTablesAreLoaded) {
    // Load reads the string tables before the skin. Removing Skins.xml therefore gives E_FAIL with
    // the framework strings already loaded, no skins, and the file-open failure kept as the last
    // error text.
    std::remove(folder.File("Skins.xml").c_str());
    EXPECT_EQ(factory->Load(Folder(), 9), E_FAIL);
    EXPECT_TRUE(factory->GetFrameworkStrings());
    EXPECT_EQ(factory->GetTopLevelSkinCount(), 0);
    EXPECT_NE(Narrow(factory->GetLastErrorText()).find("Oryx::OryxFile::Open"), std::string::npos);
}

TEST_F(ControlFactoryTest, AMissingStringTableFileRaisesTheFileError) {
    std::remove(folder.File("FrameworkStrings.xml").c_str());
    // A missing string table file raises instead of returning E_FAIL, and no skin is read.
    try {
        factory->Load(Folder(), 9);
        FAIL() << "nothing raised";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(WithoutLine(error.what()),
                  "Runtime Error : open : Oryx::OryxFile::Open : Utilities/Storage/OryxFile");
    }
    EXPECT_EQ(factory->GetTopLevelSkinCount(), 0);
}

TEST_F(ControlFactoryTest, AMalformedDocumentFailsTheLoadWithTheParsersError) {
    folder.Write("Skins.xml", "<Root>\n<Skins>\n<Skin Name=\"x\">\n</Skins>\n</Root>\n");
    EXPECT_EQ(factory->Load(Folder(), 9), E_FAIL);
    EXPECT_EQ(Narrow(factory->GetLastErrorText()), "mismatched tag");
    EXPECT_EQ(factory->GetLastErrorLine(), 4);

    // In a string table as well; the skin is then not read.
    RCPtr<LControlFactory> other(new LControlFactory);
    folder.Write("Skins.xml", kSkin);
    folder.Write("StringTables.xml", Utf16Document(u"<Root>\n<StringTable ID=\"x\">\n</Root>"));
    EXPECT_EQ(other->Load(Folder(), 9), E_FAIL);
    EXPECT_EQ(Narrow(other->GetLastErrorText()), "mismatched tag");
    EXPECT_EQ(other->GetLastErrorLine(), 3);
    EXPECT_EQ(other->GetTopLevelSkinCount(), 0);
}

TEST_F(ControlFactoryTest, SkinResourcesAreFoundByTheirMangledName) {
    static const unsigned char skin[] = "<R><Skins><Skin Name=\"FromResource\"/></Skins></R>";
    static const unsigned char empty[] = "";
    // sizeof minus 1 leaves out each literal's terminating null. Only entries of type ORYXXML are
    // looked up, so WRONG_TYPE is never found.
    static const Platform::ResourceEntry table[] = {
        {"ORYXXML", "TEST_SKIN_XML", skin, sizeof skin - 1},
        {"ORYXXML", "EMPTY_SKIN", empty, 0},
        {"GDIPLUS", "WRONG_TYPE", skin, sizeof skin - 1},
    };
    Platform::RegisterResourceTable(table, 3);

    // After "::", the name is upper-cased and its dots and spaces become underscores, so
    // "Test.Skin xml" finds TEST_SKIN_XML. An empty resource, a resource of another type or an
    // unknown name each give E_FAIL.
    EXPECT_EQ(factory->LoadSkin(u"::Test.Skin xml"), S_OK);
    ASSERT_EQ(factory->GetTopLevelSkinCount(), 1);
    EXPECT_EQ(Narrow(factory->GetRootDescriptor(0)->skin->name), "FromResource");
    EXPECT_EQ(factory->LoadSkin(u"::Empty Skin"), E_FAIL);
    EXPECT_EQ(factory->LoadSkin(u"::Wrong_Type"), E_FAIL);
    EXPECT_EQ(factory->LoadSkin(u"::NO_SUCH"), E_FAIL);
}

} // namespace
} // namespace Oryx
