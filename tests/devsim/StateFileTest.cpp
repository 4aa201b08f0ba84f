// The state file of the simulated devices as outside input: files that are
// not ours, not state files, not private or damaged are refused or reported,
// never trusted.
#include "devsim/DeviceRegistry.h"
#include "devsim/Testing.h"

#include "TempRuntimeDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace devsim;

namespace {

// Checks how the device registry treats a state file that comes from outside it. Each test gets
// its own runtime folder through the runtime member, which is built before any test body runs. The
// helpers do three things: capture a real state file's bytes by opening once, write arbitrary
// bytes with a chosen mode, and return the status that Open reports. The tests then plant foreign,
// damaged, non-private or wrongly owned files and expect Open or a device call to refuse them.
class StateFileTest : public ::testing::Test {
protected:
    std::string Dir() const { return runtime.StateDir(); }
    std::string File() const { return runtime.StateFile(); }
#ifndef _WIN32
    void MakeDir(mode_t mode = 0700) const {
        // mkdir's mode is masked by the process umask, so the following chmod is what makes a mode
        // such as 0755 actually take effect.
        ASSERT_EQ(mkdir(Dir().c_str(), mode), 0);
        ASSERT_EQ(chmod(Dir().c_str(), mode), 0);
    }
#endif
    // The size and header of a real state file.
    std::string RealFileBytes() {
        {
            // The inner scope ends the registry's life before its file is read and deleted.
            auto registry = DeviceRegistry::Open();
            EXPECT_TRUE(registry);
        }
        std::ifstream in(File(), std::ios::binary);
        EXPECT_TRUE(in);
        std::ostringstream text;
        text << in.rdbuf();
        in.close();
        const std::string bytes = text.str();
        // The file is removed so that each test starts with no state file, keeping only the bytes
        // as a template.
        EXPECT_EQ(DeviceRegistry::DeleteStateFile(Dir()), Status::Ok);
        return bytes;
    }
    void WriteFile(const std::string& bytes, [[maybe_unused]] unsigned mode = 0600) const {
        {
            // Truncation matters because cases share one path: writing "hello\n" after a full file
            // must leave exactly 6 bytes.
            std::ofstream out(File(), std::ios::binary | std::ios::trunc);
            ASSERT_TRUE(out);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            ASSERT_TRUE(out);
        }
#ifndef _WIN32
        // Applied after writing, since the mode the stream creates the file with depends on the
        // umask.
        ASSERT_EQ(chmod(File().c_str(), static_cast<mode_t>(mode)), 0);
#endif
    }
    Status OpenStatus(std::string* message = nullptr) const {
        Status status = Status::Ok;
        auto registry = DeviceRegistry::Open(&status, message);
        // Enforces Open's contract that a registry comes back exactly when the status is Ok.
        EXPECT_EQ(registry != nullptr, status == Status::Ok);
        return status;
    }

    TempRuntimeDir runtime;
};

TEST_F(StateFileTest, ForeignOrDamagedFilesAreRefused) {
    const std::string real = RealFileBytes();
    // The slot-table case patches offset 256, and at() would throw on anything shorter.
    ASSERT_GT(real.size(), 256u);

    // The real file with one byte changed.
    auto patched = [&](std::size_t offset, char value) {
        std::string bytes = real;
        bytes.at(offset) = value;
        return bytes;
    };
    struct Case {
        const char* what;
        std::string content;
        Status expected;
    } cases[] = {
        {"other magic", patched(0, 'X'), Status::Corrupt},
        {"other layout version", patched(8, 99), Status::Incompatible},
        {"other version and size", patched(8, 99).substr(0, 4096), Status::Incompatible},
        {"other slot size", patched(20, 0x10), Status::Corrupt},
        {"short file", real.substr(0, real.size() - 1), Status::Corrupt},
        {"text file", "hello\n", Status::Corrupt},
        {"damaged slot table", patched(256, 7), Status::Corrupt},
    };
    for (const Case& c : cases) {
        WriteFile(c.content);
        std::string message;
        EXPECT_EQ(OpenStatus(&message), c.expected) << c.what;
        EXPECT_FALSE(message.empty()) << c.what;
    }

    // A file of the right size that was never set up (its creator died) is
    // set up.
    WriteFile(std::string(real.size(), '\0'));
    EXPECT_EQ(OpenStatus(), Status::Ok);
}

TEST_F(StateFileTest, FoldersAndFilesThatAreNotPrivateAreRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "file modes and symbolic links of POSIX; the Windows folder is made private by its access list";
#else
    // With group and others able to read the folder, Open must refuse it; restoring 0700
    // afterwards isolates the next check to the file alone.
    MakeDir(0755);
    EXPECT_EQ(OpenStatus(), Status::Unsafe);
    ASSERT_EQ(chmod(Dir().c_str(), 0700), 0);

    WriteFile("", 0644);
    EXPECT_EQ(OpenStatus(), Status::Unsafe);
    ASSERT_EQ(unlink(File().c_str()), 0);

    // The link's target need not exist, because the link sitting at the file path is itself what
    // gets refused.
    ASSERT_EQ(symlink("/tmp/elsewhere", File().c_str()), 0);
    EXPECT_EQ(OpenStatus(), Status::Unsafe);
    ASSERT_EQ(unlink(File().c_str()), 0);
    EXPECT_EQ(OpenStatus(), Status::Ok);

    // A folder that is a link to somewhere else.
    const std::string target = runtime.Path() + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // The Ok open just above created a state file, and rmdir fails on a folder that is not empty.
    ASSERT_EQ(DeviceRegistry::DeleteStateFile(Dir()), Status::Ok);
    ASSERT_EQ(rmdir(Dir().c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), Dir().c_str()), 0);
    EXPECT_EQ(OpenStatus(), Status::Unsafe);
#endif
}

TEST_F(StateFileTest, FilesOfAnotherUserAreRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "hands a file to another user with chown (POSIX)";
#else
    // Only root may hand files to another user id.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to hand a file to another user";
    MakeDir();
    ASSERT_EQ(chown(Dir().c_str(), 4242, 4242), 0);
    EXPECT_EQ(OpenStatus(), Status::Unsafe);
    // Once the folder is back with root, only the file carries a foreign owner.
    ASSERT_EQ(chown(Dir().c_str(), 0, 0), 0);
    WriteFile("");
    ASSERT_EQ(chown(File().c_str(), 4242, 4242), 0);
    EXPECT_EQ(OpenStatus(), Status::Unsafe);
#endif
}

// A record damaged behind the library's back is reported, never used or
// built upon.
TEST_F(StateFileTest, ADamagedDeviceRecordIsReported) {
    auto registry = DeviceRegistry::Open();
    ASSERT_TRUE(registry);
    std::vector<DeviceId> ids;
    ASSERT_EQ(registry->Plug({}, 1, &ids), Status::Ok);
    auto device = registry->OpenDevice(ids[0]);
    ASSERT_TRUE(device);

    // Scribble over the rate count of both copies of slot 0, through the
    // file (the mapping sees what is written to it).
    {
        std::fstream file(File(), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(file);
        // Base offset of slot 0's two copies; the loop reaches copy 1 at 528 plus one DeviceState.
        const std::size_t copies = 256 + 272;
        for (std::size_t copy = 0; copy < 2; ++copy) {
            const std::uint32_t garbage = 999;
            file.seekp(static_cast<std::streamoff>(copies + copy * sizeof(DeviceState) + offsetof(DeviceState, rateCount)));
            file.write(reinterpret_cast<const char*>(&garbage), sizeof garbage);
        }
        // Checks that every seek and write succeeded; leaving the scope flushes the stream before
        // the device reads.
        ASSERT_TRUE(file);
    }

    DeviceState s;
    // Both reading and updating must report the damage, so the update's change is never written
    // onto the scribbled record.
    EXPECT_EQ(device->Read(s), Status::Corrupt);
    EXPECT_EQ(device->Update([](DeviceState& st) { st.audioStatusB = 1; }), Status::Corrupt);
}

} // namespace
