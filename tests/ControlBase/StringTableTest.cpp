// String tables: the language fall-back passes, LCID values and look-ups.
#include "ControlBase/ControlFactory.h"

#include "Platform/Resources.h"
#include "SkinTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Oryx {
namespace {

using skin_test::Narrow;
using skin_test::TempFolder;
using skin_test::Utf16Document;

// Application texts in English only, as shipped.
const std::u16string kApplication = uR"(<?xml version="1.0" encoding="UTF-16"?>
<Corvane_StringTable_Definitions>
  <Application Name="Kestrel"/>
  <StringTable ID="|Kestrel">
    <String ID="STREAMING_STATUS_STREAMING"><Locale LCID="0x0009">Streaming</Locale></String>
  </StringTable>
  <StringTable ID="Kestrel|mainControl">
    <String ID="LABEL"><Locale LCID="9">Kestrel</Locale></String>
  </StringTable>
</Corvane_StringTable_Definitions>
)";

// Framework texts in a few languages, LCIDs written in several forms.
const std::u16string kFramework = uR"(<?xml version="1.0" encoding="UTF-16"?>
<Corvane_StringTable_Definitions>
  <StringTable ID="Framework">
    <String ID="EDIT_CUT">
      <Locale LCID="0x0009">Cut</Locale>
      <Locale LCID="0x0007">Ausschneiden</Locale>
      <Locale LCID="0x0004">剪切</Locale>
      <Locale LCID="0x7c04">剪下</Locale>
      <Locale LCID="0x000C">Couper</Locale>
    </String>
    <String ID="EDIT_COPY">
      <Locale LCID="0x00090">Copy</Locale>
      <Locale LCID="0x0007">Kopieren</Locale>
      <Locale LCID="0x7C04">複製</Locale>
      <Locale LCID="12">Copier</Locale>
    </String>
  </StringTable>
</Corvane_StringTable_Definitions>
)";

// Each test gets a new factory and a temporary folder. SetUp writes both documents as UTF-16
// files. LoadTables passes their paths and a language to the factory, and the two readers return a
// looked-up text narrowed for comparison.
class StringTables : public ::testing::Test {
protected:
    void SetUp() override {
        folder.Write("StringTables.xml", Utf16Document(kApplication));
        folder.Write("FrameworkStrings.xml", Utf16Document(kFramework));
    }
    ORYXRESULT LoadTables(std::int32_t language) {
        return factory->LoadStringTables(String(folder.File("StringTables.xml").c_str()),
                                         String(folder.File("FrameworkStrings.xml").c_str()), language);
    }
    // Yields "<missing>" when the factory has no framework table or the ID has no text, because a
    // failed GetString leaves the text as it was (LookUpsAreExactAndCaseSensitive checks this).
    std::string Framework(const char16_t* id) const {
        String text(u"<missing>");
        if (const RCPtr<LStringTable> table = factory->GetFrameworkStrings())
            table->GetString(id, text);
        return Narrow(text);
    }
    std::string Application(const char16_t* id) const {
        String text(u"<missing>");
        if (const RCPtr<LStringTable> table = factory->GetApplicationStrings())
            table->GetString(id, text);
        return Narrow(text);
    }

    // LanguageFallBackPasses replaces this for each case, so every load starts from a factory with
    // no tables.
    RCPtr<LControlFactory> factory{new LControlFactory};
    TempFolder folder;
};

TEST_F(StringTables, LanguageFallBackPasses) {
    struct Case {
        std::int32_t language;
        std::int32_t tableLanguage; // what the application pass leaves
        const char* cut;
        const char* copy;
    };
    // Except for traditional Chinese, the expected table language is the low byte of the request:
    // 0x0807 gives 0x07, and 0x0419 gives 0x19 even though no text is in that language. The rows
    // 0x0C04, 0x0404 and 0x1404 all give 0x7C04.
    const Case cases[] = {
        {0x0407, 0x07, "Ausschneiden", "Kopieren"}, // German (Germany): primary language
        {0x0807, 0x07, "Ausschneiden", "Kopieren"},
        {0x0C04, 0x7C04, "剪下", "複製"}, // Hong Kong: traditional Chinese
        {0x0404, 0x7C04, "剪下", "複製"},
        {0x1404, 0x7C04, "剪下", "複製"},
        {0x0804, 0x04, "剪切", "<missing>"}, // simplified Chinese has no "EDIT_COPY"
        {0x040C, 0x0C, "Couper", "Copier"},
        {0x0419, 0x19, "Cut", "Copy"}, // no table has Russian
        {0x0409, 0x09, "Cut", "Copy"}, // "0x00090" reads as 0x0009
        {0x0009, 0x09, "Cut", "Copy"},
    };
    for (const Case& c : cases) {
        // A fresh factory keeps the tables and the language of the previous case from carrying
        // over.
        factory = new LControlFactory;
        ASSERT_EQ(LoadTables(c.language), S_OK) << std::hex << c.language;
        EXPECT_EQ(factory->GetStringTableLanguage(), c.tableLanguage) << std::hex << c.language;
        EXPECT_EQ(Framework(u"EDIT_CUT"), c.cut) << std::hex << c.language;
        // A framework string with no entry in the chosen language is not filled from English. In
        // the 0x0804 row, EDIT_CUT has a 0x0004 entry but EDIT_COPY has none, so "<missing>"
        // stays.
        EXPECT_EQ(Framework(u"EDIT_COPY"), c.copy) << std::hex << c.language;
        // The application texts exist in English only and come through the
        // English pass.
        EXPECT_EQ(Application(u"STREAMING_STATUS_STREAMING"), "Streaming") << std::hex << c.language;
        // The name comes from the Application element of the application document, whatever
        // language was asked for.
        EXPECT_EQ(Narrow(factory->GetApplicationName()), "Kestrel");
    }
}

TEST_F(StringTables, LookUpsAreExactAndCaseSensitive) {
    ASSERT_EQ(LoadTables(0x0409), S_OK);
    // A control's table is the one whose ID joins the application and control names with "|", here
    // "Kestrel|mainControl".
    const RCPtr<LStringTable> main = factory->GetControlStrings(u"Kestrel", u"mainControl");
    ASSERT_TRUE(main);
    String text(u"unchanged");
    // A failed look-up returns false and does not touch the caller's text.
    EXPECT_FALSE(main->GetString(u"label", text));
    EXPECT_EQ(Narrow(text), "unchanged");
    EXPECT_TRUE(main->GetString(u"LABEL", text));
    EXPECT_EQ(Narrow(text), "Kestrel");
    EXPECT_FALSE(factory->GetControlStrings(u"kestrel", u"mainControl"));
    EXPECT_FALSE(factory->GetStringTable(u"Missing"));
    // There are three tables: "|Kestrel" and "Kestrel|mainControl" from the application document,
    // and "Framework" from the framework document.
    EXPECT_EQ(factory->GetStringTableCount(), 3);
}

TEST_F(StringTables, TextsKeepTheirCharacterDataWhole) {
    // This overwrites the application document that SetUp wrote, before anything is loaded. Its
    // root element is not the usual one, yet table "x" is still read from it.
    folder.Write("StringTables.xml", Utf16Document(uR"(<T><StringTable ID="x">
      <String ID="MULTI"><Locale LCID="9">Line one
Line &amp; two</Locale></String>
      <String ID="DUP"><Locale LCID="9">first</Locale><Locale LCID="9">second</Locale></String>
      <String ID="NESTED"><Locale LCID="9">before<b>inner</b>after</Locale></String>
      <Locale LCID="9">no string</Locale>
    </StringTable></T>)"));
    ASSERT_EQ(LoadTables(9), S_OK);
    const RCPtr<LStringTable> table = factory->GetStringTable(u"x");
    ASSERT_TRUE(table);
    String text;
    ASSERT_TRUE(table->GetString(u"MULTI", text));
    // Line breaks inside a text are kept, and the &amp; entity comes out as a plain &.
    EXPECT_EQ(Narrow(text), "Line one\nLine & two");
    ASSERT_TRUE(table->GetString(u"DUP", text));
    // When a string has two texts in the same language, the first is kept.
    EXPECT_EQ(Narrow(text), "first");
    ASSERT_TRUE(table->GetString(u"NESTED", text));
    EXPECT_EQ(Narrow(text), "beforeinner"); // the first end tag ends the text
}

// This registers one resource entry of zero bytes before the load.
TEST_F(StringTables, MissingResourcesAreSkipped) {
    static const unsigned char empty[] = "";
    static const Platform::ResourceEntry table[] = {{"ORYXXML", "EMPTY_TABLES", empty, 0}};
    Platform::RegisterResourceTable(table, 1);
    // An unknown name and an empty resource both still give S_OK. Neither adds a table.
    EXPECT_EQ(factory->LoadStringTables(u"::No.Such Tables", u"::Empty.Tables", 0x0407), S_OK);
    EXPECT_EQ(factory->GetStringTableCount(), 0);
    // With nothing loaded the language stays as requested (0x0407). The same request reports 0x07
    // when tables do load in LanguageFallBackPasses.
    EXPECT_EQ(factory->GetStringTableLanguage(), 0x0407);
}

} // namespace
} // namespace Oryx
