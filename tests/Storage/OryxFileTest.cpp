/*
 * Tests a file wrapper and two path helpers. Copies of an OryxFile share one descriptor and its
 * position, and with DeleteOnClose the file is removed only when the last copy closes. Opening an
 * object that is already open returns S_FALSE and changes nothing. Each failure throws a runtime
 * error whose text names the system call or the reason, then the method. EnsureDirectory creates
 * nested folders split at either separator, and FileExists tells files from folders.
 */
#include "Utilities/Storage/OryxFile.h"

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace Oryx {
namespace {

namespace fs = std::filesystem;
using settings_test::RuntimeErrorOf;
using settings_test::TempFolder;

// A file opened for reading and writing, created if it is missing.
constexpr std::uint32_t kReadWriteCreate = OryxFileFlags::Read | OryxFileFlags::Write | OryxFileFlags::Create;

String Wide(const std::string& utf8) {
    return String(utf8.c_str());
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(OryxFile, ComposesThePathFromFolderAndName) {
    struct Case {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* path;
    };
    // A "/" is added only when the folder lacks a trailing separator, and an empty folder yields
    // the name alone.
    const Case cases[] = {
        {u"/data", u"a.ini", u"/data/a.ini"},
        {u"/data/", u"a.ini", u"/data/a.ini"},
        {u"C:\\data\\", u"a.ini", u"C:\\data\\a.ini"}, // "\" ends a folder as well
        {u"", u"a.ini", u"a.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombinePath(c.folder, c.name), String(c.path)) << String(c.folder).ToUTF8().ToStd();

    TempFolder folder;
    WriteAll(folder.File("a.bin"), "abc");
    // Open composes the same path whether or not the folder ends in a slash.
    for (const std::string& base : {folder.Path(), folder.Path() + "/"}) {
        OryxFile file;
        ASSERT_EQ(file.Open(Wide(base), u"a.bin", OryxFileFlags::Read), S_OK) << base;
        EXPECT_EQ(file.GetPath().ToUTF8().ToStd(), folder.File("a.bin"));
        EXPECT_EQ(file.GetLength(), 3);
    }
    // An empty name: the folder is the whole path.
    OryxFile whole;
    ASSERT_EQ(whole.Open(Wide(folder.File("a.bin")), u"", OryxFileFlags::Read), S_OK);
    EXPECT_EQ(whole.GetLength(), 3);
}

TEST(OryxFile, CopiesShareOneDescriptorAndItsPosition) {
    TempFolder folder;
    OryxFile first;
    ASSERT_EQ(first.Open(Wide(folder.Path()), u"shared.bin", kReadWriteCreate), S_OK);
    // A copy rather than a second open: it shares the descriptor and the offset.
    OryxFile second(first);
    EXPECT_TRUE(second.IsOpen());

    EXPECT_EQ(first.Write("abc", 3), 3);
    EXPECT_EQ(second.Write("def", 3), 3); // continues at the shared position
    // A seek of 0 from the current position reports it: 3 + 3 = 6.
    EXPECT_EQ(second.Seek(0, OryxFile::SeekCurrent), 6);
    EXPECT_EQ(ReadAll(folder.File("shared.bin")), "abcdef");

    char buffer[8] = {};
    // A read at offset 1 leaves the shared position just after it, at 3, where the next read
    // starts.
    EXPECT_EQ(first.Read(buffer, 2, 1), 2); // at an offset
    EXPECT_EQ(std::string(buffer, 2), "bc");
    EXPECT_EQ(second.Read(buffer, sizeof buffer), 3); // on from there
    EXPECT_EQ(std::string(buffer, 3), "def");
    EXPECT_EQ(second.Read(buffer, sizeof buffer), 0); // end of file
    // Two bytes back from the end of a 6-byte file is 4.
    EXPECT_EQ(second.Seek(-2, OryxFile::SeekEnd), 4);
    // A write at offset 0 overwrites without extending, so the length stays 6.
    EXPECT_EQ(first.Write("XY", 2, 0), 2);
    EXPECT_EQ(first.GetLength(), 6);
    EXPECT_EQ(ReadAll(folder.File("shared.bin")), "XYcdef");

    // Closing one copy leaves the other working.
    EXPECT_EQ(first.Close(), S_OK);
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Read(buffer, 1, 5), 1);
    EXPECT_EQ(buffer[0], 'f');
}

TEST(OryxFile, OpeningTwiceKeepsTheFirstFile) {
    TempFolder folder;
    WriteAll(folder.File("one.txt"), "1");
    OryxFile file;
    ASSERT_EQ(file.Open(Wide(folder.Path()), u"one.txt", OryxFileFlags::Read), S_OK);
    // The second Open neither creates two.txt nor changes the name or flags.
    EXPECT_EQ(file.Open(Wide(folder.Path()), u"two.txt", kReadWriteCreate), S_FALSE);
    EXPECT_FALSE(fs::exists(folder.File("two.txt")));
    EXPECT_EQ(file.GetFileName(), String(u"one.txt"));
    EXPECT_EQ(file.GetFlags(), OryxFileFlags::Read);
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 1);
    EXPECT_EQ(c, '1');
    // After closing, the object opens anew.
    file.Close();
    EXPECT_EQ(file.Open(Wide(folder.Path()), u"two.txt", kReadWriteCreate), S_OK);
    EXPECT_TRUE(fs::exists(folder.File("two.txt")));
}

TEST(OryxFile, DeleteOnCloseWaitsForTheLastCopy) {
    TempFolder folder;
    const std::string path = folder.File("temp.bin");
    {
        OryxFile first;
        ASSERT_EQ(
            first.Open(Wide(folder.Path()), u"temp.bin", kReadWriteCreate | OryxFileFlags::DeleteOnClose),
            S_OK);
        OryxFile second = first;
        OryxFile third;
        // Both copy construction and copy assignment join the shared file.
        third = second;
        first.Close();
        EXPECT_TRUE(fs::exists(path));
        second.Close();
        EXPECT_TRUE(fs::exists(path));
        // The remaining copy still writes after the other two have closed.
        EXPECT_EQ(third.Write("x", 1), 1);
        // The last copy goes with the scope.
    }
    EXPECT_FALSE(fs::exists(path));

    // Without the flag the file stays.
    {
        OryxFile kept;
        ASSERT_EQ(kept.Open(Wide(folder.Path()), u"kept.bin", kReadWriteCreate), S_OK);
    }
    EXPECT_TRUE(fs::exists(folder.File("kept.bin")));
}

TEST(OryxFile, FailuresRaiseRuntimeErrorsNamingTheCall) {
    TempFolder folder;
    const String dir = Wide(folder.Path());
    WriteAll(folder.File("exists.txt"), "data");
    // Each expected message is followed by this source suffix, added in the loop.
    const std::string source = " : Utilities/Storage/OryxFile";

    OryxFile readOnly;
    ASSERT_EQ(readOnly.Open(dir, u"exists.txt", OryxFileFlags::Read), S_OK);
    OryxFile writable;
    ASSERT_EQ(writable.Open(dir, u"writable.txt", kReadWriteCreate), S_OK);
    OryxFile full; // every write fails with "no space"
    ASSERT_EQ(full.Open(u"/dev", u"full", OryxFileFlags::Write), S_OK);
    OryxFile directory;
    // An empty name opens the folder itself, and reading from it fails at read.
    ASSERT_EQ(directory.Open(dir, u"", OryxFileFlags::Read), S_OK);
    OryxFile closed;
    char buffer[4] = {};

    struct Case {
        const char* what;
        std::function<void()> call;
        std::string expected;
    };
    // Each message names the failing system call or a reason, followed by the qualified method.
    const Case cases[] = {
        {"no path", [&] { OryxFile().Open(u"", u"", OryxFileFlags::Read); },
         "Runtime Error : invalid pathname : Oryx::OryxFile::Open"},
        {"missing file", [&] { OryxFile().Open(dir, u"missing.txt", OryxFileFlags::Read); },
         "Runtime Error : open : Oryx::OryxFile::Open"},
        {"exclusive on an existing file",
         [&] { OryxFile().Open(dir, u"exists.txt", kReadWriteCreate | OryxFileFlags::Exclusive); },
         "Runtime Error : open : Oryx::OryxFile::Open"},
        {"missing folder", [&] { OryxFile().Open(dir + u"/none", u"new.txt", kReadWriteCreate); },
         "Runtime Error : open : Oryx::OryxFile::Open"},
        {"write without the write flag", [&] { readOnly.Write("x", 1); },
         "Runtime Error : file is read only : Oryx::OryxFile::Write"},
        {"read at a bad offset", [&] { readOnly.Read(buffer, 1, -5); },
         "Runtime Error : lseek : Oryx::OryxFile::Read"},
        {"write at a bad offset", [&] { writable.Write("x", 1, -5); },
         "Runtime Error : lseek : Oryx::OryxFile::Write"},
        {"failing write", [&] { full.Write("x", 1); }, "Runtime Error : write : Oryx::OryxFile::Write"},
        {"failing read", [&] { directory.Read(buffer, 1); }, "Runtime Error : read : Oryx::OryxFile::Read"},
        {"bad seek", [&] { readOnly.Seek(-10, OryxFile::SeekBegin); },
         "Runtime Error : lseek : Oryx::OryxFile::Seek"},
        {"read when closed", [&] { closed.Read(buffer, 1); }, "Runtime Error : read : Oryx::OryxFile::Read"},
        {"length when closed", [&] { closed.GetLength(); },
         "Runtime Error : fstat : Oryx::OryxFile::GetLength"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuntimeErrorOf(c.call), c.expected + source) << c.what;

    // The refused write changed nothing.
    EXPECT_EQ(ReadAll(folder.File("exists.txt")), "data");
}

TEST(OryxFile, EnsureDirectoryAndFileExists) {
    TempFolder folder;
    // The path mixes "/" and "\" separators.
    const std::string deep = folder.File("a/b\\c/d");
    EXPECT_EQ(EnsureDirectory(Wide(deep)), S_OK);
    // Both separators split: "a", "a/b", "a/b\c" and the folder itself.
    EXPECT_TRUE(fs::is_directory(folder.File("a/b")));
    EXPECT_TRUE(fs::is_directory(deep));
    // S_FALSE when the folder already exists, with or without a trailing separator.
    EXPECT_EQ(EnsureDirectory(Wide(deep)), S_FALSE);
    EXPECT_EQ(EnsureDirectory(Wide(folder.File("a/b/"))), S_FALSE);

    WriteAll(folder.File("file.txt"), "x");
    // A file in the way fails, whether it is the target itself or one of its parents.
    EXPECT_EQ(EnsureDirectory(Wide(folder.File("file.txt"))), E_FAIL);
    EXPECT_EQ(EnsureDirectory(Wide(folder.File("file.txt/sub"))), E_FAIL);
    EXPECT_EQ(EnsureDirectory(u""), E_FAIL);

    EXPECT_TRUE(FileExists(Wide(folder.File("file.txt"))));
    // FileExists is false for a folder as well as for a missing path.
    EXPECT_FALSE(FileExists(Wide(folder.File("a"))));
    EXPECT_FALSE(FileExists(Wide(folder.File("missing"))));
}

} // namespace
} // namespace Oryx
