/*
 * Tests the binding that loads an external ini-settings library from a folder and forwards each
 * settings operation to it, and the settings-file manager built on that binding. LoadedStore loads
 * the library and opens one file before each test, closing it afterwards unless the test did so
 * itself. Other tests check the loading rules, strings longer than the first fetch buffer, the
 * forwarding of every operation, and how each out argument is set or kept when no library is
 * loaded. The settings-file tests check that each file index opens once in its folder, and that a
 * missing folder or library leaves the defaults in place.
 */
#include "Utilities/Storage/InivaultStore.h"
#include "Utilities/Storage/SettingsFiles.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace Oryx {
namespace {

using settings_test::TempFolder;

// Builds a String from UTF-8 text through its C-string constructor.
String Wide(const std::string& utf8) {
    return String(utf8.c_str());
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A text of `bytes` UTF-8 bytes mixing one-, two- and three-byte characters.
std::string LongText(std::size_t bytes) {
    static const std::string pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "Z"};
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string& piece = pieces[i % 4];
        // When the next piece would overrun, the rest is padded with 'x', so the text is exactly
        // `bytes` long and never ends inside a character.
        if (text.size() + piece.size() > bytes)
            text += std::string(bytes - text.size(), 'x');
        else
            text += piece;
    }
    return text;
}

// A store with the real library loaded and one settings file open.
class LoadedStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_store->Load(String(INIVAULT_LIBRARY_DIR)), S_OK);
        // OpenIniFile takes the path, a version and an application name, and writes the handle; a
        // nonzero handle means the file is open.
        ASSERT_EQ(m_store->OpenIniFile(Wide(m_folder.File("test.ini")), u"1_0_0", u"Kestrel", m_handle),
                  S_OK);
        ASSERT_NE(m_handle, 0);
    }
    void TearDown() override {
        // Skipped when a test closed the file itself and set m_handle to zero.
        if (m_handle != 0)
            m_store->CloseIniFile(m_handle, 0);
    }

    TempFolder m_folder;
    RCPtr<LInivault> m_store{new LInivault};
    std::int32_t m_handle = 0;
};

TEST(InivaultLoad, NeedsTheLibraryWithAllItsExports) {
    RCPtr<LInivault> store(new LInivault);
    // Unload with nothing loaded returns S_FALSE rather than an error.
    EXPECT_EQ(store->Unload(), S_FALSE);

    TempFolder empty;
    // A folder without the library fails and leaves the store unloaded.
    EXPECT_EQ(store->Load(Wide(empty.Path())), E_FAIL);
    EXPECT_FALSE(store->IsLoaded());
    // A library of that name with only two of the fifteen exports.
    EXPECT_EQ(store->Load(String(INIVAULT_PARTIAL_DIR)), E_FAIL);
    EXPECT_FALSE(store->IsLoaded());
    std::int32_t handle = 7;
    // Calls on an unloaded store fail and still set the handle out argument to zero.
    EXPECT_EQ(store->OpenIniFile(u"x.ini", u"1_0_0", u"Kestrel", handle), E_FAIL);
    EXPECT_EQ(handle, 0);

    // The folder with or without its separator.
    for (const std::string& folder :
         {std::string(INIVAULT_LIBRARY_DIR), std::string(INIVAULT_LIBRARY_DIR) + "/"}) {
        EXPECT_EQ(store->Load(Wide(folder)), S_OK) << folder;
        EXPECT_TRUE(store->IsLoaded());
        // A second Load while loaded returns S_FALSE and keeps the current library, even when
        // pointed at a bad folder.
        EXPECT_EQ(store->Load(Wide(empty.Path())), S_FALSE); // already loaded: kept
        EXPECT_EQ(store->Unload(), S_OK);
        EXPECT_EQ(store->Unload(), S_FALSE);
    }
}

TEST_F(LoadedStore, TextsLongerThanTheFirstBufferComeBackWhole) {
    // 1023 bytes and the NUL fill the first buffer exactly; longer texts
    // take the second call.
    for (const std::size_t size : {std::size_t{5}, std::size_t{1023}, std::size_t{1024}, std::size_t{4000}}) {
        SCOPED_TRACE(size);
        const std::string value = LongText(size);
        const String wide = Wide(value);

        ASSERT_EQ(m_store->SetIniValueStr(m_handle, u"Long\\Value", wide), S_OK);
        String text = u"old";
        EXPECT_EQ(m_store->GetIniValueStr(m_handle, u"Long\\Value", u"default", text), S_OK);
        EXPECT_EQ(text.ToUTF8().ToStd(), value);

        ASSERT_EQ(m_store->SetArrayItemAt(m_handle, u"Long\\Items", 0, wide), S_OK);
        text = u"old";
        EXPECT_EQ(m_store->GetArrayItemAt(m_handle, u"Long\\Items", 0, text), S_OK);
        EXPECT_EQ(text.ToUTF8().ToStd(), value);

        // A key name of that length, alone in its node.
        const String node = Wide("Keys" + std::to_string(size));
        // The key path is node\name, so the long text becomes a key name inside a node of its own.
        ASSERT_EQ(m_store->SetIniValueInt(m_handle, node + u"\\" + wide, 1), S_OK);
        String name = u"old";
        // Index 0 is that key, because each size uses a separate node.
        EXPECT_EQ(m_store->GetKeyNameAt(m_handle, node, 0, name), S_OK);
        EXPECT_EQ(name.ToUTF8().ToStd(), value);
    }
}

TEST_F(LoadedStore, ForwardsEveryOperation) {
    std::int32_t value = -1;
    // A missing key returns 1 rather than S_OK and writes the default.
    EXPECT_EQ(m_store->GetIniValueInt(m_handle, u"RendererType", 1, value), 1); // not stored: the default
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m_store->SetIniValueInt(m_handle, u"RendererType", 0), S_OK);
    EXPECT_EQ(m_store->GetIniValueInt(m_handle, u"RendererType", 1, value), S_OK);
    EXPECT_EQ(value, 0);

    String text = u"old";
    EXPECT_EQ(m_store->GetIniValueStr(m_handle, u"Missing", u"fallback", text), 1);
    EXPECT_EQ(text, String(u"fallback"));
    text = u"old";
    // A three-level key is rejected with a negative result, and text still receives the fallback.
    EXPECT_LT(m_store->GetIniValueStr(m_handle, u"a\\b\\c", u"fallback", text), 0); // invalid key
    EXPECT_EQ(text, String(u"fallback"));

    EXPECT_FALSE(m_store->DoesNodeExist(m_handle, u"Recent"));
    EXPECT_EQ(m_store->SetIniValueStr(m_handle, u"Recent\\Name", u"Gr\u00FC\u00DFe \u20AC"), S_OK);
    EXPECT_TRUE(m_store->DoesNodeExist(m_handle, u"Recent"));
    // Lookup ignores case: "recent\name" finds the stored "Recent\Name".
    EXPECT_EQ(m_store->GetIniValueStr(m_handle, u"recent\\name", u"", text), S_OK);
    EXPECT_EQ(text, String(u"Gr\u00FC\u00DFe \u20AC"));

    std::int32_t count = -1;
    EXPECT_EQ(m_store->GetKeyCount(m_handle, u"Recent", count), S_OK);
    EXPECT_EQ(count, 1);
    String name;
    EXPECT_EQ(m_store->GetKeyNameAt(m_handle, u"Recent", 0, name), S_OK);
    EXPECT_EQ(name, String(u"Name"));
    name = u"old";
    // Index 5 is out of range: the result is negative and name is left unchanged.
    EXPECT_LT(m_store->GetKeyNameAt(m_handle, u"Recent", 5, name), 0);
    EXPECT_EQ(name, String(u"old")); // left as it was

    EXPECT_EQ(m_store->SetArrayCount(m_handle, u"Recent\\files", 3), S_OK);
    EXPECT_EQ(m_store->SetArrayItemAt(m_handle, u"Recent\\files", 1, u"b"), S_OK);
    EXPECT_EQ(m_store->SetArrayItemAt(m_handle, u"Recent\\files", 2, u"c"), S_OK);
    // Removing item 0 of three shifts the rest down, so "c" moves from index 2 to index 1 and the
    // count drops to 2.
    EXPECT_EQ(m_store->RemoveArrayItemAt(m_handle, u"Recent\\files", 0), S_OK);
    EXPECT_EQ(m_store->GetArrayCount(m_handle, u"Recent\\files", count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(m_store->GetArrayItemAt(m_handle, u"Recent\\files", 1, text), S_OK);
    EXPECT_EQ(text, String(u"c"));
    text = u"old";
    EXPECT_LT(m_store->GetArrayItemAt(m_handle, u"Recent\\files", 9, text), 0);
    EXPECT_EQ(text, String(u"old"));

    EXPECT_EQ(m_store->WriteIniFile(m_handle), S_OK);
    const std::string file = ReadAll(m_folder.File("test.ini"));
    // The file header holds the application name and version as comment lines.
    EXPECT_NE(file.find("; application=Kestrel"), std::string::npos) << file;
    EXPECT_NE(file.find("; version=1_0_0"), std::string::npos) << file;
    EXPECT_NE(file.find("RendererType=0"), std::string::npos) << file;

    EXPECT_EQ(m_store->CloseIniFile(m_handle, 0), S_OK);
    EXPECT_LT(m_store->SetIniValueInt(m_handle, u"RendererType", 1), 0); // the handle is gone
    m_handle = 0;
}

TEST(InivaultMissing, EveryOperationFailsAndLeavesItsOutArguments) {
    TempFolder empty;
    RCPtr<LInivault> store(new LInivault);
    ASSERT_EQ(store->Load(Wide(empty.Path())), E_FAIL);
    IInivault& ini = *store;

    std::int32_t handle = 5;
    EXPECT_EQ(ini.OpenIniFile(u"/tmp/x.ini", u"1_0_0", u"Kestrel", handle), E_FAIL);
    EXPECT_EQ(handle, 0);
    std::int32_t value = 99;
    // Without the library, reads still define their out arguments: the handle becomes 0, an int
    // gets its default and counts become 0, while strings keep their earlier text.
    EXPECT_EQ(ini.GetIniValueInt(1, u"RendererType", 1, value), E_FAIL);
    EXPECT_EQ(value, 1);
    std::int32_t count = 99;
    EXPECT_EQ(ini.GetKeyCount(1, u"", count), E_FAIL);
    EXPECT_EQ(count, 0);
    count = 99;
    EXPECT_EQ(ini.GetArrayCount(1, u"a", count), E_FAIL);
    EXPECT_EQ(count, 0);
    String text = u"kept";
    EXPECT_EQ(ini.GetIniValueStr(1, u"a", u"default", text), E_FAIL);
    EXPECT_EQ(text, String(u"kept"));
    EXPECT_EQ(ini.GetKeyNameAt(1, u"", 0, text), E_FAIL);
    EXPECT_EQ(text, String(u"kept"));
    EXPECT_EQ(ini.GetArrayItemAt(1, u"a", 0, text), E_FAIL);
    EXPECT_EQ(text, String(u"kept"));
    // DoesNodeExist reports false when no library is loaded.
    EXPECT_FALSE(ini.DoesNodeExist(1, u"a"));

    // Every call that writes returns E_FAIL the same way.
    const std::function<ORYXRESULT()> writes[] = {
        [&] { return ini.WriteIniFile(1); },
        [&] { return ini.CloseIniFile(1, 0); },
        [&] { return ini.SetIniValueInt(1, u"RendererType", 0); },
        [&] { return ini.SetIniValueStr(1, u"a", u"b"); },
        [&] { return ini.SetArrayCount(1, u"a", 2); },
        [&] { return ini.SetArrayItemAt(1, u"a", 0, u"b"); },
        [&] { return ini.RemoveArrayItemAt(1, u"a", 0); },
    };
    for (const auto& write : writes)
        EXPECT_EQ(write(), E_FAIL);
}

TEST(SettingsFiles, OpensEachFileOnceInItsFolder) {
    TempFolder common;
    TempFolder user;
    const std::string userFolder = user.File("Corvane");
    RCPtr<LInivault> store(new LInivault);
    ASSERT_EQ(store->Load(String(INIVAULT_LIBRARY_DIR)), S_OK);
    // Built from the common folder, the user folder, and the application name written into each
    // file's header.
    LSettingsFiles files(store, Wide(common.Path()), Wide(userFolder), u"Kestrel Control Panel");

    // Index 0 opens in the common folder and index 1 in the user folder; any other index gives 0.
    const std::int32_t app = files.GetSettingsFile(0);
    ASSERT_NE(app, 0);
    EXPECT_EQ(files.GetSettingsFile(0), app); // kept
    EXPECT_EQ(files.GetSettingsFile(2), 0);
    EXPECT_EQ(files.GetSettingsFile(-1), 0);

    // The user folder is missing: no handle, and every request tries again.
    EXPECT_EQ(files.GetSettingsFile(1), 0);
    EXPECT_EQ(files.GetSettingsFile(1), 0);
    // The manager does not create the folder, but once it exists the next request opens the file.
    ASSERT_TRUE(std::filesystem::create_directory(userFolder));
    const std::int32_t userHandle = files.GetSettingsFile(1);
    ASSERT_NE(userHandle, 0);
    EXPECT_NE(userHandle, app);
    EXPECT_EQ(files.GetSettingsFile(1), userHandle);

    EXPECT_EQ(store->SetIniValueInt(app, u"RendererType", 0), S_OK);
    EXPECT_EQ(store->SetIniValueInt(userHandle, u"CurrentSkinIndex", 2), S_OK);
    // No WriteIniFile comes before this read, so the test expects each set value to reach the file
    // on its own.
    const std::string appText = ReadAll(common.File("AppSettings.ini"));
    EXPECT_NE(appText.find("; application=Kestrel Control Panel"), std::string::npos) << appText;
    EXPECT_NE(appText.find("; version=1_0_0"), std::string::npos) << appText;
    EXPECT_NE(appText.find("RendererType=0"), std::string::npos) << appText;
    EXPECT_NE(ReadAll(userFolder + "/UserSettings.ini").find("CurrentSkinIndex=2"), std::string::npos);
    EXPECT_EQ(files.GetSettingsStore(), store);
}

TEST(SettingsFiles, WithoutTheLibrarySettingsKeepTheirDefaults) {
    TempFolder folder;
    RCPtr<LInivault> store(new LInivault);
    ASSERT_EQ(store->Load(Wide(folder.Path())), E_FAIL);
    LSettingsFiles files(store, Wide(folder.Path()), Wide(folder.Path()), u"Kestrel Control Panel");

    struct Setting {
        std::int32_t file;
        const char16_t* key;
        std::int32_t defaultValue;
    };
    for (const Setting& s : {Setting{0, u"RendererType", 1}, Setting{1, u"CurrentSkinIndex", 0}}) {
        const std::int32_t handle = files.GetSettingsFile(s.file);
        EXPECT_EQ(handle, 0);
        std::int32_t value = 42;
        // With a zero handle and no library, reads return E_FAIL with the default and writes fail.
        EXPECT_EQ(store->GetIniValueInt(handle, s.key, s.defaultValue, value), E_FAIL);
        EXPECT_EQ(value, s.defaultValue);
        EXPECT_EQ(store->SetIniValueInt(handle, s.key, 3), E_FAIL);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path())); // nothing written
}

} // namespace
} // namespace Oryx
