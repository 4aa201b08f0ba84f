// Registry files as the registry editor and people write them (the files
// in fixtures/registry): comments after values and inside continued hex
// data, lines the editor skips, "REGEDIT4" files, and names and data beyond
// ASCII in each encoding. And what a write leaves: a version 5 file in
// UTF-16LE with a byte-order mark and CRLF, with every skipped line kept.
#include "Platform/Registry.h"

#include <gtest/gtest.h>

#ifdef _WIN32
TEST(RegistryInteropTest, RegistryEditorFiles) {
    GTEST_SKIP() << "the registry files of the Linux registry layer as the registry editor writes them; "
                    "Windows uses the system registry (WindowsRegistryTest)";
}
#else

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Oryx::Platform;

// Short names for the two roots the tests write; each root is stored in a file of its own in the
// registry folder.
constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;

// Reads a whole file as raw bytes; a missing file gives an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads a file below REGISTRY_FIXTURES_DIR; an empty result fails the test, since every fixture it
// is used for has content.
std::string Fixture(const std::string& name) {
    const std::string bytes = ReadBytes(fs::path(REGISTRY_FIXTURES_DIR) / name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// UTF-16LE (after its byte-order mark) as UTF-8.
std::string FromUtf16(const std::string& bytes) {
    // The test fails unless the bytes start with the little-endian byte-order mark, which the loop
    // skips by starting at index 2.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::string out;
    // Each unit is two bytes, low byte first; a final odd byte is ignored because the loop needs i
    // + 1 to be inside the string.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t cp = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        // A high surrogate with two more bytes after it is joined with the next unit: 0xD801 then
        // 0xDC00 give 0x10000 + (1 << 10) + 0 = 0x10400, and i then steps past both units.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low =
                static_cast<unsigned char>(bytes[i + 2]) | static_cast<unsigned char>(bytes[i + 3]) << 8;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        // UTF-8 forms by range: below 0x80 one byte, below 0x800 two (0x100 gives 0xC4 0x80),
        // below 0x10000 three, otherwise four.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Builds expected UTF-16LE data, low byte first, with no byte-order mark; a terminator is added
// only if the text holds one.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// Overlapping matches are counted too, because each search resumes one byte after the previous
// match.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class RegistryInteropTest : public ::testing::Test {
protected:
    // The previous registry folder variable is saved so that TearDown can restore it.
    void SetUp() override {
        if (const char* old = std::getenv("KESTREL_REGISTRY")) {
            m_oldFolder = old;
        }
        std::random_device random;
        // Two random numbers in the folder name keep tests and parallel runs from sharing registry
        // files.
        m_folder = fs::temp_directory_path() /
                   ("registry_interop_" + std::to_string(random()) + "_" + std::to_string(random()));
        fs::create_directories(m_folder);
        setenv("KESTREL_REGISTRY", m_folder.c_str(), 1);
    }
    void TearDown() override {
        if (m_oldFolder) {
            setenv("KESTREL_REGISTRY", m_oldFolder->c_str(), 1);
        } else {
            unsetenv("KESTREL_REGISTRY");
        }
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // Each root's file is named after Registry::RootName plus ".reg" inside the test folder.
    fs::path RootFile(RegistryRoot root) const {
        return m_folder / (std::string(Registry::RootName(root)) + ".reg");
    }
    void WriteRootFile(RegistryRoot root, const std::string& bytes) const {
        // The file is opened in binary mode and truncated, so fixture bytes, byte-order marks and
        // CRLF reach it unchanged.
        std::ofstream out(RootFile(root), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path m_folder;
    std::optional<std::string> m_oldFolder;
};

// Binds the result once, so that expr is evaluated only once, and reports the registry error
// message on failure; the do-while makes the macro a single statement.
#define ASSERT_REG_OK(expr)                                                                                  \
    do {                                                                                                     \
        const auto& result_ = (expr);                                                                        \
        ASSERT_TRUE(result_.Ok()) << result_.Error().message;                                                \
    } while (false)

// Checks the values the editor_forms fixtures hold. It returns void because ASSERT_* can only be
// used in such functions, so a failed assertion ends this helper, not the calling test.
void ExpectEditorFormsValues() {
    auto forms = Registry::OpenKey(HKLM, "Software\\Tarnwell\\Forms", RegistryView::Bits64);
    ASSERT_REG_OK(forms);
    EXPECT_EQ(forms->QueryString("String").Value(), "Value 2");
    EXPECT_EQ(forms->QueryString("Quoted").Value(), "a;b");
    EXPECT_EQ(forms->QueryDword("Dword").Value(), 4u);
    EXPECT_EQ(forms->QueryValue("Binary")->data, (std::vector<std::uint8_t>{0x11, 0x22}));
    EXPECT_EQ(forms->QueryValue("Continued")->data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(forms->QueryString("After").Value(), "still read");
    // The empty name stands for the key's default value.
    EXPECT_EQ(forms->QueryString("").Value(), "default");
    // TooLong's dword has nine hex digits, so its line is skipped and the value does not exist.
    EXPECT_EQ(forms->QueryValue("TooLong").Code(), RegistryCode::NotFound);
    auto child = Registry::OpenKey(HKLM, "Software\\Tarnwell\\Forms\\Child", RegistryView::Bits64);
    ASSERT_REG_OK(child);
    EXPECT_EQ(child->QueryDword("Ok").Value(), 1u);
    // The BadHex line was skipped as well, so Ok is the child's only value.
    EXPECT_EQ(child->EnumValueNames().Value(), std::vector<std::string>{"Ok"});
}

TEST_F(RegistryInteropTest, EditorFormsAreReadSkippedLinesTracedAndKept) {
    for (const char* fixture : {"editor_forms_utf16.reg", "editor_forms_utf8.reg"}) {
        SCOPED_TRACE(fixture);
        WriteRootFile(HKLM, Fixture(fixture));
        const std::string file = RootFile(HKLM).string();
        // Skipped lines are reported on standard error with the file and the line number within
        // the fixture, such as 15, 16 and 21 below.
        testing::internal::CaptureStderr();
        ExpectEditorFormsValues();
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_NE(trace.find(file + ":15: skipped (invalid dword value): \"TooLong\"=dword:123456789"),
                  std::string::npos)
            << trace;
        EXPECT_NE(trace.find(file + ":16: skipped (unexpected text): this line is free text"), std::string::npos);
        EXPECT_NE(trace.find(file + ":21: skipped (invalid hex byte): \"BadHex\"=hex:01,zz"), std::string::npos);

        // A write keeps every skipped line in its key, once, and the file
        // becomes what the editor writes.
        ASSERT_REG_OK(Registry::SetDword(HKLM, "Software\\Tarnwell\\Forms", "Added", 7, RegistryView::Bits64));
        // The second write checks that another rewrite does not copy the kept lines a second time.
        ASSERT_REG_OK(Registry::SetDword(HKLM, "Software\\Tarnwell\\Forms", "Added", 8, RegistryView::Bits64));
        ExpectEditorFormsValues();
        const std::string text = FromUtf16(ReadBytes(RootFile(HKLM)));
        EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Forms]\r\n\"String\"=\"Value 2\"\r\n"),
                  std::string::npos)
            << text;
        // Kept lines follow the values of the key they were in, and the newly added value comes
        // before them.
        EXPECT_NE(text.find("\"Added\"=dword:00000008\r\n"
                            "\"TooLong\"=dword:123456789\r\n"
                            "this line is free text\r\n"
                            "\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Forms\\Child]\r\n"
                            "\"Ok\"=dword:00000001\r\n"
                            "\"BadHex\"=hex:01,zz\r\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(Count(text, "this line is free text"), 1u);
        // Equal counts mean that every line break in the written file is CRLF.
        EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n"));
        std::error_code ignored;
        fs::remove(RootFile(HKLM), ignored);
    }
}

TEST_F(RegistryInteropTest, LinesTheEditorSkipsNeverMakeTheFileUnreadable) {
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software]\n";
    struct Case {
        const char* what;
        std::string lines; // as they must come back, "\n" between them
        bool outsideKey = false;
    };
    // Each case's lines go right after the key header, or before it for the last case; a valid
    // "ok" value always follows them.
    const Case cases[] = {
        {"missing =", "\"a\" \"b\""},
        {"open value name", "\"a=\"b"},
        {"open string", "\"a\"=\"b"},
        {"text after string", "\"a\"=\"b\" c"},
        {"bad dword", "\"a\"=dword:xyz"},
        {"dword too long", "\"a\"=dword:123456789"},
        {"empty dword", "\"a\"=dword:"},
        {"bad hex byte", "\"a\"=hex:01,zz"},
        {"hex byte too long", "\"a\"=hex:123"},
        {"empty hex byte", "\"a\"=hex:01,,02"},
        {"bad hex type", "\"a\"=hex(zz):01"},
        {"open hex type", "\"a\"=hex(2:01"},
        {"unknown data", "\"a\"=123"},
        {"stray text", "stray"},
        {"error on a continuation line", "\"a\"=hex:01,\\\n  02,\\\n\n; between\n  zz"},
        {"value outside a key", "\"a\"=\"b\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = c.outsideKey ? header + c.lines + "\n" + key + "\"ok\"=\"yes\"\n"
                                              : header + key + c.lines + "\n\"ok\"=\"yes\"\n";
        WriteRootFile(HKLM, file);
        testing::internal::CaptureStderr();
        auto opened = Registry::OpenKey(HKLM, "Software", RegistryView::Bits64);
        const std::string trace = testing::internal::GetCapturedStderr();
        ASSERT_REG_OK(opened);
        EXPECT_NE(trace.find(RootFile(HKLM).string() + ":" + (c.outsideKey ? "3" : "4") + ": skipped"),
                  std::string::npos)
            << trace;
        // A skipped line must not swallow the value after it, and the bad "a" never becomes a
        // value.
        EXPECT_EQ(opened->QueryString("ok").Value(), "yes");
        EXPECT_EQ(opened->QueryValue("a").Code(), RegistryCode::NotFound);

        ASSERT_REG_OK(Registry::SetDword(HKLM, "Software", "x", 1, RegistryView::Bits64));
        std::string kept;
        // The expected kept text uses CRLF, because the rewrite turns every line end into CRLF.
        for (const char ch : c.lines) {
            kept += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        }
        const std::string text = FromUtf16(ReadBytes(RootFile(HKLM)));
        // After the write, the kept lines appear exactly once, and the file still reads with both
        // the old and the new values.
        EXPECT_EQ(Count(text, kept + "\r\n"), 1u) << text;
        auto again = Registry::OpenKey(HKLM, "Software", RegistryView::Bits64);
        ASSERT_REG_OK(again);
        EXPECT_EQ(again->QueryString("ok").Value(), "yes");
        EXPECT_EQ(again->QueryDword("x").Value(), 1u);
    }
}

TEST_F(RegistryInteropTest, Regedit4StringsAreEightBitText) {
    WriteRootFile(HKCU, Fixture("regedit4_ansi.reg"));
    auto key = Registry::OpenKey(HKCU, "Software\\Tarnwell\\Legacy");
    ASSERT_REG_OK(key);
    // The 8-bit strings of a REGEDIT4 file are expected back as UTF-8.
    EXPECT_EQ(key->QueryString("Name").Value(), "Caf\xC3\xA9 \xE2\x82\xAC");
    const auto path = key->QueryValue("Path");
    EXPECT_EQ(path->type, RegistryType::ExpandString);
    // Expandable and multi-string data are stored as UTF-16LE, with their terminating NULs.
    EXPECT_EQ(path->data, Utf16Bytes(std::u16string(u"%SYSTEMROOT%\\\u00E9") + u'\0'));
    const auto list = key->QueryValue("List");
    EXPECT_EQ(list->type, RegistryType::MultiString);
    // The length 6 is passed because the literal holds embedded NULs, which would otherwise end
    // the string at the first one.
    EXPECT_EQ(list->data, Utf16Bytes(std::u16string(u"a\0b\u00E9\0\0", 6)));
    // Binary data is bytes in any file.
    EXPECT_EQ(key->QueryValue("Bin")->data, (std::vector<std::uint8_t>{0xE9, 0x00}));

    // Written back as version 5: the values read the same.
    ASSERT_REG_OK(Registry::SetDword(HKCU, "Software\\Tarnwell\\Legacy", "x", 1));
    const std::string text = FromUtf16(ReadBytes(RootFile(HKCU)));
    // rfind at position 0 checks that the text starts with the version 5 header.
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    // Expandable string data is written as hex(2) bytes, not as quoted text.
    EXPECT_NE(text.find("\"Path\"=hex(2):25,00,53,00"), std::string::npos) << text;
    auto again = Registry::OpenKey(HKCU, "Software\\Tarnwell\\Legacy");
    EXPECT_EQ(again->QueryValue("Path")->data, path->data);
    EXPECT_EQ(again->QueryValue("List")->data, list->data);
    EXPECT_EQ(again->QueryString("Name").Value(), "Caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(RegistryInteropTest, NamesAndDataBeyondAsciiInEveryEncodingAndAsWritten) {
    const std::string keyPath = "Software\\Tarnwell\\\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87";
    // The literal is split because a hex escape takes in every hex digit that follows it; the c of
    // "code" would otherwise extend the last escape.
    const std::string name = "\xC3\x9Cn\xC3\xAF" "code";
    const std::string written = Fixture("unicode_utf16.reg");
    // A write gives exactly what the registry editor writes.
    ASSERT_REG_OK(Registry::SetString(HKCU, keyPath, name, name));
    // The first write into an empty folder must equal the fixture byte for byte.
    EXPECT_EQ(ReadBytes(RootFile(HKCU)), written);

    for (const char* fixture : {"unicode_utf8.reg", "unicode_utf8_bom.reg", "unicode_utf16.reg"}) {
        SCOPED_TRACE(fixture);
        WriteRootFile(HKCU, Fixture(fixture));
        auto key = Registry::OpenKey(HKCU, keyPath);
        ASSERT_REG_OK(key);
        EXPECT_EQ(key->QueryString(name).Value(), name);
        auto parent = Registry::OpenKey(HKCU, "Software\\Tarnwell");
        EXPECT_EQ(parent->EnumSubkeys().Value(), std::vector<std::string>{"\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87"});
        // Files of our earlier writer (UTF-8) become UTF-16 on their next write.
        ASSERT_REG_OK(Registry::SetString(HKCU, keyPath, name, name));
        // Whatever encoding the fixture used, a write yields the same UTF-16 bytes.
        EXPECT_EQ(ReadBytes(RootFile(HKCU)), written);
    }
}

TEST_F(RegistryInteropTest, BytesThatAreNotTheirEncodingReadTheSameAfterAWrite) {
    // Marked as UTF-8 but holding an 8-bit byte: U+FFFD, before and after
    // the file is written again.
    WriteRootFile(HKCU, "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software]\r\n\"a\"=\"x\xE9y\"\r\n");
    const std::string replaced = "x\xEF\xBF\xBDy";
    EXPECT_EQ(Registry::OpenKey(HKCU, "Software")->QueryString("a").Value(), replaced);
    ASSERT_REG_OK(Registry::SetDword(HKCU, "Software", "b", 1));
    // The write stores the replacement character, so the original byte does not return.
    EXPECT_EQ(Registry::OpenKey(HKCU, "Software")->QueryString("a").Value(), replaced);
    // Without a mark and not UTF-8: 8-bit text.
    WriteRootFile(HKCU, "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software]\r\n\"a\"=\"x\xE9y\"\r\n");
    // Here every byte is taken as one character: 0xE9 becomes 0xC0 | (0xE9 >> 6) = 0xC3 followed
    // by 0x80 | (0xE9 & 0x3F) = 0xA9.
    EXPECT_EQ(Registry::OpenKey(HKCU, "Software")->QueryString("a").Value(), "x\xC3\xA9y");
}

} // namespace
#endif
