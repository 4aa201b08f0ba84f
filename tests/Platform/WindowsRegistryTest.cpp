// The Windows registry layer against the system's registry (under Wine, the
// private prefix of the build): every test works below a key of its own.
#include "Platform/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

namespace Oryx::Platform {
namespace {

// Fixture naming one key under the current user and one under the local machine per process and
// test, and removing both in TearDown.
class WindowsRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string id = std::to_string(GetCurrentProcessId()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // User keys sit together below one shared parent, so removing a test's key leaves the
        // other tests' keys in place.
        userKey = "Software\\KestrelPlatformTests\\" + id;
        // The machine key must begin with "Software", because the 32-bit view test swaps that
        // prefix for the redirected path.
        machineKey = "Software\\KestrelPlatformTests-" + id;
    }
    // The machine key is deleted in both views, since a test may write to each and deleting one
    // view leaves the other; results are ignored, so a key never created causes no failure.
    void TearDown() override {
        Registry::DeleteKeyTree(RegistryRoot::CurrentUser, userKey);
        Registry::DeleteKeyTree(RegistryRoot::LocalMachine, machineKey, RegistryView::Bits64);
        Registry::DeleteKeyTree(RegistryRoot::LocalMachine, machineKey, RegistryView::Bits32);
    }

    std::string userKey;
    std::string machineKey;
};

TEST_F(WindowsRegistry, EveryValueTypeRoundTrips) {
    const std::vector<std::uint8_t> bytes{0, 1, 2, 0xFF};
    // Non-ASCII text, compared below with the raw UTF-16 the system stores.
    ASSERT_TRUE(Registry::SetString(RegistryRoot::CurrentUser, userKey, "Text", "Grüße, ✓"));
    // An empty value name addresses the key's default value.
    ASSERT_TRUE(Registry::SetString(RegistryRoot::CurrentUser, userKey, "", "default"));
    ASSERT_TRUE(Registry::SetString(RegistryRoot::CurrentUser, userKey, "Empty", ""));
    ASSERT_TRUE(Registry::SetDword(RegistryRoot::CurrentUser, userKey, "Number", 0x12345678));
    ASSERT_TRUE(Registry::SetBinary(RegistryRoot::CurrentUser, userKey, "Bytes", bytes));
    // SetValue takes a type and its raw bytes; a Qword needs eight of them.
    ASSERT_TRUE(Registry::SetValue(RegistryRoot::CurrentUser, userKey, "Wide",
                                   RegistryValue{RegistryType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}}));

    auto key = Registry::OpenKey(RegistryRoot::CurrentUser, userKey);
    // The result converts to bool; when it is false, Error() carries the message.
    ASSERT_TRUE(key) << key.Error().message;
    EXPECT_EQ(key->QueryString("Text").Value(), "Grüße, ✓");
    EXPECT_EQ(key->QueryString("").Value(), "default");
    EXPECT_EQ(key->QueryString("Empty").Value(), "");
    EXPECT_EQ(key->QueryDword("Number").Value(), 0x12345678u);
    EXPECT_EQ(key->QueryValue("Bytes")->data, bytes);
    EXPECT_EQ(key->QueryValue("Wide")->type, RegistryType::Qword);
    EXPECT_EQ(key->QueryValue("Wide")->data.size(), 8u);
    // Names compare without regard to case; the wrong type is NotFound.
    EXPECT_EQ(key->QueryDword("NUMBER").Value(), 0x12345678u);
    // A value that exists but has another type reports NotFound, the same as a value that is
    // missing.
    EXPECT_EQ(key->QueryDword("Text").Code(), RegistryCode::NotFound);
    EXPECT_EQ(key->QueryString("Number").Code(), RegistryCode::NotFound);

    // Stored by the system as UTF-16 with its terminating zero.
    HKEY raw = nullptr;
    // Widening each char to wchar_t keeps the path intact only because the key path is ASCII (a
    // process id and a test name).
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, std::wstring(userKey.begin(), userKey.end()).c_str(), 0,
                            KEY_QUERY_VALUE, &raw),
              ERROR_SUCCESS);
    wchar_t text[32] = {};
    // The size goes in as the buffer's capacity in bytes and comes back as the number of bytes
    // stored.
    DWORD size = sizeof text;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(raw, L"Text", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    RegCloseKey(raw);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(text), L"Gr\u00FC\u00DFe, \u2713");
    // "Grüße, ✓" is 8 UTF-16 units; with the terminating zero that makes 9 units, that is 18
    // bytes.
    EXPECT_EQ(size, (std::wstring(text).size() + 1) * 2);
}

TEST_F(WindowsRegistry, MissingKeysValuesAndBadNamesAreReported) {
    auto missing = Registry::OpenKey(RegistryRoot::CurrentUser, userKey + "\\Nothing");
    // The message names the root and the full path of the key that is missing.
    EXPECT_EQ(missing.Code(), RegistryCode::NotFound);
    EXPECT_NE(missing.Error().message.find("HKEY_CURRENT_USER\\" + userKey + "\\Nothing"), std::string::npos)
        << missing.Error().message;

    ASSERT_TRUE(Registry::CreateKey(RegistryRoot::CurrentUser, userKey));
    auto key = Registry::OpenKey(RegistryRoot::CurrentUser, userKey);
    ASSERT_TRUE(key);
    auto value = key->QueryValue("Nothing");
    EXPECT_EQ(value.Code(), RegistryCode::NotFound);
    EXPECT_NE(value.Error().message.find("\"Nothing\""), std::string::npos) << value.Error().message;
    // Deleting a value that does not exist is also NotFound.
    EXPECT_EQ(Registry::DeleteValue(RegistryRoot::CurrentUser, userKey, "Nothing").Code(), RegistryCode::NotFound);

    // A doubled backslash makes an empty path segment, which is refused before the system is
    // asked.
    EXPECT_EQ(Registry::OpenKey(RegistryRoot::CurrentUser, userKey + "\\\\x").Code(), RegistryCode::InvalidArgument);
    EXPECT_EQ(Registry::SetString(RegistryRoot::CurrentUser, userKey, std::string("a\0b", 3), "x").Code(),
              RegistryCode::InvalidArgument);
    // Bytes that are not valid UTF-8 cannot be converted, so the call fails as InvalidArgument.
    EXPECT_EQ(Registry::SetString(RegistryRoot::CurrentUser, userKey, "x", "\xFF\xFE").Code(),
              RegistryCode::InvalidArgument);
    // A single 256-character name is one character beyond the system's 255-character limit for a
    // key name.
    EXPECT_EQ(Registry::OpenKey(RegistryRoot::CurrentUser, std::string(256, 'k')).Code(), RegistryCode::LimitExceeded);
    EXPECT_EQ(Registry::DeleteKeyTree(RegistryRoot::CurrentUser, "").Code(), RegistryCode::InvalidArgument);
    // On Windows no registry folder is in use, so Folder returns nothing.
    EXPECT_FALSE(Registry::Folder());

    // A key deleted under an open one: its queries fail from then on.
    ASSERT_TRUE(Registry::DeleteKeyTree(RegistryRoot::CurrentUser, userKey));
    // The handle opened before the deletion still exists, but its queries now report NotFound.
    EXPECT_EQ(key->QueryValue("x").Code(), RegistryCode::NotFound);
    EXPECT_EQ(Registry::DeleteKeyTree(RegistryRoot::CurrentUser, userKey).Code(), RegistryCode::NotFound);
}

TEST_F(WindowsRegistry, SubkeysEnumerateInCaseInsensitiveOrderAndDeleteAsATree) {
    // The last name creates the intermediate keys "gamma" and "deep" in the same call.
    for (const char* name : {"beta", "Alpha", "gamma\\deep\\deeper"})
        ASSERT_TRUE(Registry::CreateKey(RegistryRoot::CurrentUser, userKey + "\\" + name));
    ASSERT_TRUE(Registry::SetDword(RegistryRoot::CurrentUser, userKey + "\\gamma\\deep", "v", 1));
    ASSERT_TRUE(Registry::SetDword(RegistryRoot::CurrentUser, userKey, "second", 2));
    ASSERT_TRUE(Registry::SetDword(RegistryRoot::CurrentUser, userKey, "first", 1));
    auto key = Registry::OpenKey(RegistryRoot::CurrentUser, userKey);
    ASSERT_TRUE(key);
    // Only direct children are listed; the keys nested below "gamma" do not appear.
    EXPECT_EQ(key->EnumSubkeys().Value(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(key->SubkeyCount().Value(), 3u);
    // Values come in the system's order (Wine keeps them sorted, Windows
    // mostly in the order written).
    auto values = key->EnumValueNames().Value();
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"first", "second"}));
    auto gamma = key->OpenSubkey("gamma");
    ASSERT_TRUE(gamma);
    EXPECT_EQ(gamma->OpenSubkey("deep")->QueryDword("v").Value(), 1u);
    // OpenSubkey takes a single name; a name containing a separator is refused.
    EXPECT_EQ(key->OpenSubkey("a\\b").Code(), RegistryCode::InvalidArgument);

    ASSERT_TRUE(Registry::DeleteKeyTree(RegistryRoot::CurrentUser, userKey + "\\gamma"));
    EXPECT_EQ(key->EnumSubkeys().Value(), (std::vector<std::string>{"Alpha", "beta"}));
    // The "gamma" handle, opened before its tree was deleted, now reports NotFound.
    EXPECT_EQ(gamma->SubkeyCount().Code(), RegistryCode::NotFound);
}

TEST_F(WindowsRegistry, TheThirtyTwoBitViewIsTheSystemsWow6432Node) {
    // The same value name gets different data in each view, so each read below shows which view it
    // reached.
    ASSERT_TRUE(Registry::SetString(RegistryRoot::LocalMachine, machineKey, "Which", "32", RegistryView::Bits32));
    ASSERT_TRUE(Registry::SetString(RegistryRoot::LocalMachine, machineKey, "Which", "64", RegistryView::Bits64));

    auto key32 = Registry::OpenKey(RegistryRoot::LocalMachine, machineKey, RegistryView::Bits32);
    auto key64 = Registry::OpenKey(RegistryRoot::LocalMachine, machineKey, RegistryView::Bits64);
    ASSERT_TRUE(key32 && key64);
    EXPECT_EQ(key32->QueryString("Which").Value(), "32");
    EXPECT_EQ(key64->QueryString("Which").Value(), "64");
    // The 64-bit view reaches the 32-bit one's key by its stored path.
    const std::string redirected = "Software\\Wow6432Node" + machineKey.substr(std::string("Software").size());
    // Path reports where the 32-bit view actually stores the key, not the name it was asked for.
    EXPECT_EQ(key32->Path(), redirected);
    EXPECT_EQ(key64->Path(), machineKey);
    auto stored = Registry::OpenKey(RegistryRoot::LocalMachine, redirected, RegistryView::Bits64);
    ASSERT_TRUE(stored) << stored.Error().message;
    EXPECT_EQ(stored->QueryString("Which").Value(), "32");
    // This build is 64-bit: its native view is the 64-bit one.
    EXPECT_EQ(Registry::OpenKey(RegistryRoot::LocalMachine, machineKey)->QueryString("Which").Value(),
              sizeof(void*) == 8 ? "64" : "32");

    // Deleting through the 32-bit view removes only the redirected copy; the 64-bit key stays.
    ASSERT_TRUE(Registry::DeleteKeyTree(RegistryRoot::LocalMachine, machineKey, RegistryView::Bits32));
    EXPECT_EQ(Registry::OpenKey(RegistryRoot::LocalMachine, machineKey, RegistryView::Bits32).Code(),
              RegistryCode::NotFound);
    EXPECT_TRUE(Registry::OpenKey(RegistryRoot::LocalMachine, machineKey, RegistryView::Bits64));
}

} // namespace
} // namespace Oryx::Platform
