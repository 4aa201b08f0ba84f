/*
 * Checks, on Linux only, how GetKnownFolder finds folders from the XDG base variables or their
 * defaults below HOME, and how it reads the documents folder from user-dirs.dirs. It also checks
 * that a true second argument creates the folder. Each test works in a fixture folder under the
 * temporary directory, with HOME and the XDG variables set through ScopedEnv objects whose scope
 * bounds each setting. MakeDirectories, the creation helper, is checked alongside.
 */
#include "Platform/KnownFolders.h"

#include "Support/ScopedEnv.h"

#include <gtest/gtest.h>

#ifdef _WIN32
TEST(KnownFolders, FromTheXdgVariables) {
    GTEST_SKIP() << "the XDG base and user folders of Linux; Windows asks the shell for its known folders "
                    "(WindowsShellTest)";
}
#else

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace Oryx::Platform;
using test_support::ScopedEnv;

namespace {

class KnownFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent runs of the test binary apart; the remove_all below
        // clears a folder that an earlier run with the same id left behind.
        root = std::filesystem::temp_directory_path() / ("folders-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "home");
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::filesystem::path root;
};

TEST_F(KnownFolders, FromTheXdgVariablesOrTheirDefaults) {
    const std::string home = (root / "home").string();
    ScopedEnv homeVar("HOME", home);
    {
        ScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());
        ScopedEnv data("XDG_DATA_HOME", (root / "data").string());
        // CommonAppData follows XDG_CONFIG_HOME and LocalAppData follows XDG_DATA_HOME; with true
        // the folder is also created, as the is_directory check confirms.
        EXPECT_EQ(GetKnownFolder(KnownFolder::CommonAppData, true), (root / "config").string());
        EXPECT_EQ(GetKnownFolder(KnownFolder::LocalAppData, true), (root / "data").string());
        EXPECT_TRUE(std::filesystem::is_directory(root / "config"));
    }
    {
        // Relative values are ignored.
        ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        // The relative value is refused and XDG_DATA_HOME is unset, so both fall back to folders
        // below HOME; false leaves ~/.config uncreated.
        EXPECT_EQ(GetKnownFolder(KnownFolder::CommonAppData, false), home + "/.config");
        EXPECT_EQ(GetKnownFolder(KnownFolder::LocalAppData, true), home + "/.local/share");
        EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share"));
        EXPECT_EQ(GetKnownFolder(KnownFolder::Documents, false), home + "/Documents");
    }
}

TEST_F(KnownFolders, DocumentsFromTheUserDirsFile) {
    const std::string home = (root / "home").string();
    ScopedEnv homeVar("HOME", home);
    ScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());
    std::filesystem::create_directories(root / "config");
    // Only the XDG_DOCUMENTS_DIR line decides the result: its $HOME is replaced by the HOME value.
    std::ofstream(root / "config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                       << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                       << "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n";
    EXPECT_EQ(GetKnownFolder(KnownFolder::Documents, true), home + "/Papiere");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/Papiere"));
}

TEST_F(KnownFolders, CreationFailureGivesAnEmptyPath) {
    std::ofstream(root / "file") << "x";
    // A regular file stands where a parent folder must go, so creation fails and the result is an
    // empty string instead of the path.
    ScopedEnv config("XDG_CONFIG_HOME", (root / "file" / "below").string());
    EXPECT_EQ(GetKnownFolder(KnownFolder::CommonAppData, true), "");
    // A relative path is refused; for an absolute one every missing level is created.
    EXPECT_FALSE(MakeDirectories("relative"));
    EXPECT_TRUE(MakeDirectories((root / "a" / "b" / "c").string()));
    EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b" / "c"));
}

} // namespace
#endif
