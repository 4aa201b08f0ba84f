// Settings files as other programs write them (fixtures/): UTF-16LE with a
// byte-order mark, as the system's profile functions write a Unicode file,
// and UTF-8 with one. Opening and reading never write; a file that was not
// changed is never rewritten; a change is written in the file's encoding.
#include "InivaultLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace inivault_test {
namespace {

std::string Fixture(const std::string& name) {
    return ReadWholeFile(std::string(INIVAULT_FIXTURES_DIR) + "/" + name);
}

std::string Utf16(const std::string& ascii) {
    std::string bytes;
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

struct FileStamp {
    ino_t inode = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return FileStamp{status.st_ino, static_cast<std::int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec};
}

class InivaultEncodingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_THROW(InivaultLibrary::Get()); }

    const InivaultLibrary& api = InivaultLibrary::Get();
    TemporaryFolder folder;
};

TEST_F(InivaultEncodingTest, OpeningReadingAndUnchangedWritesLeaveTheFile) {
    for (const char* fixture : {"settings_utf16.ini", "settings_utf8_bom.ini"}) {
        SCOPED_TRACE(fixture);
        const std::string path = folder.File(fixture);
        const std::string original = Fixture(fixture);
        ASSERT_FALSE(original.empty());
        RewriteInPlace(path, original);
        const FileStamp before = StampOf(path);
        {
            // Another version and application than any recorded.
            OpenSettings file(path, "9_9_9", "Kestrel");
            ASSERT_EQ(file.Result(), 0);
            EXPECT_EQ(GetText(file, "Settings\\Name").text, "\xC3\x9Cn\xC3\xAF" "code");
            int32_t count = 0;
            EXPECT_EQ(api.GetIniValueInt(file, "Settings\\Count", 0, &count), 0);
            EXPECT_EQ(count, 3);
            EXPECT_EQ(api.DoesNodeExist(file, "Settings"), 1);
            // Setting what is already there changes nothing on disk.
            EXPECT_EQ(api.SetIniValueInt(file, "Settings\\Count", 3), 0);
            EXPECT_EQ(api.SetIniValueStr(file, "Settings\\Name", "\xC3\x9Cn\xC3\xAF" "code"), 0);
            EXPECT_EQ(api.WriteIniFile(file), 0);
            EXPECT_EQ(file.Close(INIVAULT_CLOSE_WRITE), 0);
        }
        EXPECT_EQ(ReadWholeFile(path), original);
        EXPECT_EQ(StampOf(path), before);
    }
}

TEST_F(InivaultEncodingTest, ChangesAreWrittenInTheEncodingTheFileHad) {
    const std::string header = "; application=Kestrel\r\n; version=1_0_0\r\n\r\n";
    const std::string name = "\xC3\x9Cn\xC3\xAF" "code";
    struct Case {
        const char* fixture;
        std::string expected;
    };
    const Case cases[] = {
        {"settings_utf16.ini", "\xFF\xFE" + Utf16(header + "[Settings]\r\nName=") +
                                   std::string("\xDC\0n\0\xEF\0", 6) +
                                   Utf16("code\r\nCount=4\r\nAdded=new\r\n")},
        {"settings_utf8_bom.ini",
         "\xEF\xBB\xBF" + header + "[Settings]\r\nName=" + name + "\r\nCount=4\r\nAdded=new\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = folder.File(c.fixture);
        RewriteInPlace(path, Fixture(c.fixture));
        OpenSettings file(path);
        ASSERT_EQ(file.Result(), 0);
        ASSERT_EQ(api.SetIniValueInt(file, "Settings\\Count", 4), 0);
        ASSERT_EQ(api.SetIniValueStr(file, "Settings\\Added", "new"), 0);
        EXPECT_EQ(ReadWholeFile(path), c.expected);
        // Read back through a second handle.
        OpenSettings again(path);
        EXPECT_EQ(GetText(again, "Settings\\Name").text, name);
        EXPECT_EQ(GetText(again, "Settings\\Added").text, "new");
    }
}

TEST_F(InivaultEncodingTest, CarriageReturnsEndingALineBelongToItsLineEnd) {
    // A line that ends in "\r\r\n" in a file of "\n" lines, and a last line
    // that ends in "\r" alone: both read as their text without the "\r".
    const std::string path = folder.File("Mixed.ini");
    RewriteInPlace(path, "A=1\nB=2\r\r\n[Main]\r");
    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    EXPECT_EQ(GetText(file, "B").text, "2");
    EXPECT_EQ(api.DoesNodeExist(file, "Main"), 1);
    ASSERT_EQ(api.SetIniValueStr(file, "Main\\K", "v"), 0);
    const std::string written = ReadWholeFile(path);
    EXPECT_EQ(written, "; application=Kestrel\n; version=1_0_0\n\nA=1\nB=2\n[Main]\nK=v\n");
    // The next write changes only the line it concerns.
    ASSERT_EQ(api.SetIniValueInt(file, "A", 5), 0);
    EXPECT_EQ(ReadWholeFile(path), "; application=Kestrel\n; version=1_0_0\n\nA=5\nB=2\n[Main]\nK=v\n");
}

} // namespace
} // namespace inivault_test
