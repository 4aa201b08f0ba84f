// The private folder that the single-instance socket and the simulated
// devices' state files live in.
#include "Platform/FileSystem.h"

#include <gtest/gtest.h>

#ifdef _WIN32
TEST(PrivateFolder, PosixModesAndLinks) {
    GTEST_SKIP() << "POSIX access modes and symbolic links; the Windows private folder is checked by "
                    "WindowsFilesTest";
}
#else

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Oryx::Platform::OpenPrivateFolder;
using Oryx::Platform::PrivateFolderProblem;

class PrivateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; it
        // creates the folder with mode 0700.
        char pattern[] = "/tmp/oryx-private-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Opens the folder and closes the descriptor again; the problem it met.
    PrivateFolderProblem Check(const std::string& folder) {
        PrivateFolderProblem problem = PrivateFolderProblem::None;
        const int fd = OpenPrivateFolder(folder, problem);
        // A descriptor must come back exactly when no problem is reported; every call through this
        // helper checks that link.
        EXPECT_EQ(fd >= 0, problem == PrivateFolderProblem::None);
        // The descriptor is closed at once so that repeated checks leak no descriptors.
        if (fd >= 0)
            close(fd);
        return problem;
    }

    std::string root_;
};

TEST_F(PrivateFolder, AMissingFolderIsCreatedPrivate) {
    const std::string folder = root_ + "/run";
    EXPECT_EQ(Check(folder), PrivateFolderProblem::None);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // Masking with 0777 drops the file-type bits and leaves the permission bits, which must be
    // owner-only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second call on the folder it just created must succeed.
    EXPECT_EQ(Check(folder), PrivateFolderProblem::None) << "an existing private folder is accepted";
}

TEST_F(PrivateFolder, FoldersOthersCanReachAreRefused) {
    const std::string open = root_ + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    // mkdir's mode is reduced by the umask, so chmod sets 0755 exactly; group and others can then
    // enter the folder.
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    EXPECT_EQ(Check(open), PrivateFolderProblem::NotPrivate);

    const std::string target = root_ + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    const std::string link = root_ + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The 0700 target would pass on its own, so the refusal must come from the link itself.
    EXPECT_EQ(Check(link), PrivateFolderProblem::NotPrivate) << "a symbolic link is not followed";

    EXPECT_EQ(Check("relative/folder"), PrivateFolderProblem::NotAbsolute);
    // With the parent folder missing the check fails as CannotCreate; parent levels are not
    // created.
    EXPECT_EQ(Check(root_ + "/missing/run"), PrivateFolderProblem::CannotCreate);
}

} // namespace
#endif
