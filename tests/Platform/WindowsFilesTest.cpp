// Files, folders and datagram sockets of the Windows layer (under Wine, in
// the prefix's temporary folder).
#include "Platform/File.h"
#include "Platform/FileSystem.h"
#include "Platform/UdpSocket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <io.h>
#include <windows.h>

namespace Oryx::Platform {
namespace {

// Fixture giving each test a fresh folder named after the process id and the test's own name, so
// tests in parallel processes, or one after another, never share files.
class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = (std::filesystem::temp_directory_path() /
                ("oryx-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        // Clears whatever an aborted earlier run with the same process id and test name left
        // behind; without it MakeDirectory below would fail because the folder already exists.
        std::filesystem::remove_all(root);
        // An ASSERT in SetUp stops the test body from running when the folder cannot be made.
        ASSERT_TRUE(MakeDirectory(root));
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string root;
};

TEST_F(WindowsFiles, WriteSeekReadAndRemoveAnOpenFile) {
    // A non-ASCII file name checks that such paths open, report their kind and remove like plain
    // ones.
    const std::string path = root + "\\Grüße.bin";
    File file;
    // With these three options the open creates the file exclusively and allows writing, as the
    // failing second open with the same options and the refused write through a default-opened
    // file show.
    ASSERT_TRUE(file.Open(path, {true, true, true})) << file.ErrorText();
    EXPECT_EQ(file.Write("hello world", 11), 11);
    EXPECT_EQ(file.Length(), 11);
    EXPECT_EQ(file.Seek(6, SeekOrigin::Begin), 6);
    char buffer[16] = {};
    // Asking for 16 bytes at offset 6 of an 11-byte file returns only the 5 that are left.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0) << "the end of the file";
    // A regular file reports Other; only folders report Directory.
    EXPECT_EQ(GetPathKind(path), PathKind::Other);

    // Exclusive creation of an existing file fails; a second opener shares it.
    File again;
    EXPECT_FALSE(again.Open(path, {true, true, true}));
    EXPECT_FALSE(again.ErrorText().empty());
    File reader;
    ASSERT_TRUE(reader.Open(path, {}));
    // A write through a read-only handle returns -1 instead of a byte count.
    EXPECT_EQ(reader.Write("x", 1), -1) << "opened for reading only";
    // Removing a file others hold open works, as it does on Linux.
    std::string error;
    // The file is removed while both handles are still open.
    EXPECT_TRUE(RemoveFile(path, &error)) << error;
    reader.Close();
    file.Close();
    // Once both handles are closed the name no longer exists.
    EXPECT_EQ(GetPathKind(path), PathKind::Missing);
    EXPECT_FALSE(RemoveFile(path, &error));
    EXPECT_FALSE(error.empty());
    File missing;
    EXPECT_FALSE(missing.Open(root + "\\missing", {}));
    EXPECT_FALSE(missing.ErrorText().empty());
}

TEST_F(WindowsFiles, FoldersAndPrivateFolders) {
    EXPECT_EQ(GetPathKind(root), PathKind::Directory);
    EXPECT_FALSE(MakeDirectory(root)) << "exists already";
    EXPECT_FALSE(MakeDirectory(root + "\\a\\b")) << "the folder above is missing";

    PrivateFolderProblem problem = PrivateFolderProblem::None;
    // OpenPrivateFolder creates the folder and returns a descriptor that the caller closes with
    // _close.
    const int fd = OpenPrivateFolder(root + "\\run", problem);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(problem, PrivateFolderProblem::None);
    if (fd >= 0)
        _close(fd);
    EXPECT_EQ(GetPathKind(root + "\\run"), PathKind::Directory);
    const int again = OpenPrivateFolder(root + "\\run", problem);
    EXPECT_GE(again, 0) << "an existing private folder is accepted";
    if (again >= 0)
        _close(again);
    EXPECT_EQ(OpenPrivateFolder("relative\\run", problem), -1);
    EXPECT_EQ(problem, PrivateFolderProblem::NotAbsolute);
    // The parent folder is missing and is not created along the way, so the result is
    // CannotCreate.
    EXPECT_EQ(OpenPrivateFolder(root + "\\missing\\run", problem), -1);
    EXPECT_EQ(problem, PrivateFolderProblem::CannotCreate);
}

TEST(WindowsUdp, SendsToADottedAddressOnly) {
    UdpSocket socket;
    // Open takes only a dotted address; a host name fails and leaves the socket closed.
    EXPECT_FALSE(socket.Open("localhost", 9)) << "names are resolved first, with ResolveIPv4";
    EXPECT_FALSE(socket.IsOpen());
    ASSERT_TRUE(socket.Open("127.0.0.1", 65536 + 9));
    // Send succeeds without anything listening on the other side.
    EXPECT_TRUE(socket.Send("trace", 5));
    // Moving hands the open socket to the new object and leaves the source reporting closed.
    UdpSocket moved(std::move(socket));
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(socket.IsOpen()); // NOLINT(bugprone-use-after-move): moved-from state is specified
    EXPECT_EQ(ResolveIPv4("127.0.0.1").value_or(""), "127.0.0.1");
    // An empty name gives no address at all rather than an empty one.
    EXPECT_FALSE(ResolveIPv4("").has_value());
}

} // namespace
} // namespace Oryx::Platform
