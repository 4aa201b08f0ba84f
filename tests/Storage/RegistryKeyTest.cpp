/*
 * Tests LRegistryKey against a registry that Platform::Registry keeps in a temporary folder for
 * each test, chosen through an environment variable that the fixture sets. Each test first writes
 * keys and values with the Registry setters. It then builds an LRegistryKey from a root and a path
 * and reads them back through GetValue, GetSubkeyNames and OpenSubkey. The checks cover names that
 * ignore case, text versus raw-byte payloads, E_FAIL for a missing key or value, the order of
 * subkey lists, and a 64-bit view flag that subkeys inherit.
 */
#include "Utilities/Storage/RegistryKey.h"

#include "Platform/Registry.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Oryx {
namespace {

using Platform::RegistryRoot;
using Platform::RegistryView;
namespace Registry = Platform::Registry;

constexpr auto HKLM = RegistryRoot::LocalMachine;
// Backslashes separate the key levels; the registry setters create each missing level along this
// path.
const char* const kDriverKey = "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";

// Copies the raw payload into a std::string so that byte sequences, embedded zeros included,
// compare with EXPECT_EQ and print on failure.
std::string Bytes(const RegistryValueData& value) {
    return std::string(reinterpret_cast<const char*>(value.data.GetData()), value.data.GetSize());
}

// Every test reads a registry folder of its own.
class RegistryKeyTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the folder exists before m_env points the
    // registry variable at it, and m_env is destroyed before the folder is removed.
    settings_test::TempFolder m_folder;
    settings_test::ScopedEnv m_env{"KESTREL_REGISTRY", m_folder.Path()};
};

TEST_F(RegistryKeyTest, ReadsStringsAsTextAndOtherTypesAsBytes) {
    ASSERT_TRUE(Registry::SetString(HKLM, kDriverKey, "SoftwarePath", "/opt/kestrel/Gr\xC3\xBC\xC3\x9F"));
    // The zeros and the 0xFF check that binary payloads are neither cut at a zero nor treated as
    // text.
    const std::uint8_t binary[] = {0x00, 0x01, 0xFF, 0x00, 0x7F};
    ASSERT_TRUE(Registry::SetBinary(HKLM, kDriverKey, "Blob", binary));
    ASSERT_TRUE(Registry::SetDword(HKLM, kDriverKey, "Count", 0x01020304u));
    ASSERT_TRUE(Registry::SetString(HKLM, kDriverKey, "", "default value"));

    const RCPtr<LRegistryKey> key(new LRegistryKey(HKLM, String(kDriverKey)));
    RCPtr<LRegistryValue> value;

    ASSERT_EQ(key->GetValue(u"softwarepath", value), S_OK); // names ignore case
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->GetValue().IsString());
    EXPECT_EQ(value->GetValue().GetText().ToStd(), "/opt/kestrel/Gr\xC3\xBC\xC3\x9F");
    // GetWideText converts the stored UTF-8 to UTF-16 instead of widening each byte.
    EXPECT_EQ(value->GetValue().GetWideText(), String(u"/opt/kestrel/Gr\u00FC\u00DF"));

    ASSERT_EQ(key->GetValue(u"Blob", value), S_OK);
    EXPECT_EQ(value->GetValue().type, kRegistryTypeBinary);
    EXPECT_EQ(Bytes(value->GetValue()), std::string(reinterpret_cast<const char*>(binary), sizeof binary));
    EXPECT_TRUE(value->GetValue().GetText().IsEmpty()); // no text for other types

    ASSERT_EQ(key->GetValue(u"Count", value), S_OK);
    EXPECT_EQ(value->GetValue().type, kRegistryTypeDword);
    EXPECT_EQ(Bytes(value->GetValue()), std::string("\x04\x03\x02\x01", 4));

    ASSERT_EQ(key->GetValue(u"", value), S_OK);
    EXPECT_EQ(value->GetValue().GetText().ToStd(), "default value");

    // A missing value fails and leaves the holder as it was.
    const LRegistryValue* before = value.Get();
    EXPECT_EQ(key->GetValue(u"HwlinkLib", value), E_FAIL);
    EXPECT_EQ(value.Get(), before);
}

TEST_F(RegistryKeyTest, MissingKeysFailEveryOperation) {
    ASSERT_TRUE(Registry::CreateKey(HKLM, "Software\\Tarnwell"));
    const RCPtr<LRegistryKey> key(new LRegistryKey(HKLM, u"Software\\Tarnwell\\Audio"));
    RCPtr<LRegistryValue> value;
    EXPECT_EQ(key->GetValue(u"SoftwarePath", value), E_FAIL);
    // A failed lookup on a key that does not exist leaves the fresh holder null.
    EXPECT_FALSE(value);
    StringArray names;
    EXPECT_EQ(key->GetSubkeyNames(names), E_FAIL);
    // OpenSubkey signals failure with a null pointer rather than an error code.
    EXPECT_FALSE(key->OpenSubkey(u"Drivers"));

    // The key is opened per operation: once it exists, the same object reads it.
    ASSERT_TRUE(Registry::SetString(HKLM, "Software\\Tarnwell\\Audio", "Name", "x"));
    EXPECT_EQ(key->GetValue(u"Name", value), S_OK);
}

TEST_F(RegistryKeyTest, ListsAndOpensExistingSubkeysOnly) {
    const std::string instances = std::string(kDriverKey) + "\\Instances";
    for (const char* name : {"dev-b", "Dev-A", "dev-c"})
        ASSERT_TRUE(
            Registry::SetString(HKLM, instances + "\\" + name, "LastPath", std::string("/dev/") + name));
    ASSERT_TRUE(Registry::CreateKey(HKLM, instances + "\\dev-c\\deeper"));

    const RCPtr<LRegistryKey> key(new LRegistryKey(HKLM, String(instances.c_str())));
    StringArray names;
    // The stale entry must be gone after the call, so GetSubkeyNames replaces the array's contents
    // instead of appending to them.
    names.Append(u"stale");
    ASSERT_EQ(key->GetSubkeyNames(names), S_OK);
    ASSERT_EQ(names.GetCount(), 3);
    // The order is Dev-A, dev-b, dev-c: alphabetical with case ignored, since a plain code-unit
    // order would put Dev-A before dev-b only by chance and would not hold in general.
    EXPECT_EQ(names[0], String(u"Dev-A"));
    EXPECT_EQ(names[1], String(u"dev-b"));
    EXPECT_EQ(names[2], String(u"dev-c"));

    const RCPtr<LRegistryKey> sub = key->OpenSubkey(u"DEV-B");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetRoot(), HKLM);
    EXPECT_EQ(sub->GetPath(), String(instances.c_str()) + u"\\DEV-B");
    RCPtr<LRegistryValue> value;
    ASSERT_EQ(sub->GetValue(u"LastPath", value), S_OK);
    EXPECT_EQ(value->GetValue().GetText().ToStd(), "/dev/dev-b");

    EXPECT_FALSE(key->OpenSubkey(u"dev-d"));
    EXPECT_FALSE(key->OpenSubkey(u"dev-c\\deeper")); // direct subkeys only
    EXPECT_FALSE(key->OpenSubkey(u""));

    // A key without subkeys gives an empty list.
    ASSERT_EQ(sub->GetSubkeyNames(names), S_OK);
    // The array held three names before the call, so a count of zero also shows it was cleared.
    EXPECT_EQ(names.GetCount(), 0);
}

TEST_F(RegistryKeyTest, TheViewFlagSelectsThe64BitView) {
    const char* path = "Software\\Tarnwell\\Audio";
    // The same path holds a different value in each view, so the text read back tells which view a
    // key used.
    ASSERT_TRUE(Registry::SetString(HKLM, path, "View", "64", RegistryView::Bits64));
    ASSERT_TRUE(Registry::SetString(HKLM, path, "View", "32", RegistryView::Bits32));
    // Without the flag, the key reads the view native to this build, judged here by pointer size.
    const std::string native = sizeof(void*) == 8 ? "64" : "32";

    RCPtr<LRegistryValue> value;
    // The third constructor argument set to true selects the 64-bit view.
    const RCPtr<LRegistryKey> view64(new LRegistryKey(HKLM, String(path), true));
    ASSERT_EQ(view64->GetValue(u"View", value), S_OK);
    EXPECT_EQ(value->GetValue().GetText().ToStd(), "64");
    EXPECT_TRUE(view64->IsView64());

    const RCPtr<LRegistryKey> plain(new LRegistryKey(HKLM, String(path)));
    ASSERT_EQ(plain->GetValue(u"View", value), S_OK);
    EXPECT_EQ(value->GetValue().GetText().ToStd(), native);

    // Subkeys keep the view.
    const RCPtr<LRegistryKey> sub =
        RCPtr<LRegistryKey>(new LRegistryKey(HKLM, u"Software\\Tarnwell", true))->OpenSubkey(u"Audio");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->IsView64());
    ASSERT_EQ(sub->GetValue(u"View", value), S_OK);
    EXPECT_EQ(value->GetValue().GetText().ToStd(), "64");
}

} // namespace
} // namespace Oryx
