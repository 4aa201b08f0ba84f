// Well-known folders and web addresses of the Windows layer.
#include "Platform/KnownFolders.h"
#include "Platform/Locale.h"
#include "Platform/Url.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <windows.h>

namespace Oryx::Platform {
namespace {

// Each of the three folders must come back non-empty and exist as a directory.
TEST(WindowsKnownFolders, TheSystemsFoldersAndNestedFolders) {
    for (const KnownFolder folder : {KnownFolder::CommonAppData, KnownFolder::LocalAppData, KnownFolder::Documents}) {
        const std::string path = GetKnownFolder(folder, true);
        ASSERT_FALSE(path.empty()) << static_cast<int>(folder);
        // The path is UTF-8, so it is turned into a filesystem path with u8path.
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(path))) << path;
    }
    const std::string root =
        (std::filesystem::temp_directory_path() / ("oryx-known-" + std::to_string(GetCurrentProcessId()))).string();
    // Both kinds of separator are accepted, and every missing level is created.
    EXPECT_TRUE(MakeDirectories(root + "\\a\\b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "\\a\\b\\c"));
    EXPECT_TRUE(MakeDirectories(root + "\\a")) << "existing folders are fine";
    // A relative path is refused.
    EXPECT_FALSE(MakeDirectories("relative\\folder"));
    std::filesystem::remove_all(root);
}

TEST(WindowsUrl, OnlyHttpAddressesReachTheShell) {
    const std::string log =
        (std::filesystem::temp_directory_path() / ("oryx-url-" + std::to_string(GetCurrentProcessId()) + ".log"))
            .string();
    std::filesystem::remove(log);
    // With this variable set, OpenUrl writes each accepted address as one line to the file, which
    // the test reads back below.
    _putenv_s("ORYX_OPEN_URL_LOG", log.c_str());
    std::string error;
    // The refused inputs cover other schemes, a bare file path, a missing host, a space inside the
    // address and a malformed separator.
    for (const char* refused : {"file:///C:/Windows/System32/calc.exe", "C:\\Windows\\notepad.exe", "javascript:x",
                                "https://", "https://host/a b", "http:/\\host", "shell:startup"}) {
        error.clear();
        EXPECT_FALSE(OpenUrl(refused, &error)) << refused;
        EXPECT_FALSE(error.empty()) << refused;
    }
    EXPECT_TRUE(OpenUrl("https://example.com/support?x=1&y=2", &error)) << error;
    // The scheme is matched without regard to case, and the address is logged exactly as given.
    EXPECT_TRUE(OpenUrl("HTTP://example.com", &error)) << error;
    std::FILE* file = std::fopen(log.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, n), "https://example.com/support?x=1&y=2\nHTTP://example.com\n");
    // With an empty value, _putenv_s removes the variable, so later tests are not affected by the
    // log.
    _putenv_s("ORYX_OPEN_URL_LOG", "");
    std::filesystem::remove(log);
}

TEST(WindowsLocale, TheUsersInterfaceLanguageUnlessOverridden) {
    EXPECT_EQ(GetUserLanguageId(), GetUserDefaultUILanguage());
    // A non-zero override replaces the system's language; setting it back to zero restores the
    // system's value.
    SetUserLanguageIdOverride(0x0407);
    EXPECT_EQ(GetUserLanguageId(), 0x0407);
    SetUserLanguageIdOverride(0);
    EXPECT_EQ(GetUserLanguageId(), GetUserDefaultUILanguage());
    // A locale name with an underscore is accepted and mapped to its numeric id.
    EXPECT_EQ(LanguageIdFromLocaleName("zh_HK"), 0x0C04);
}

} // namespace
} // namespace Oryx::Platform
