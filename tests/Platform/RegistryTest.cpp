/*
 * Checks the Linux registry layer through its public Registry calls. Covered are where the
 * registry folder comes from, how each value type survives a write and a read, and how
 * hand-written files in three encodings are parsed. It also covers the 32-bit view's Wow6432Node
 * redirection, key creation and deletion, limits, errors that name file and line, and writes from
 * several threads and processes. RegistryTest gives each test its own folder through the registry
 * folder variable, and its EnvGuard member restores that variable afterwards. Each root lives in
 * its own .reg file in that folder, which the fixture reads and overwrites directly to stand for
 * other programs.
 */
#include "Platform/Registry.h"
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#ifdef _WIN32
// The registry files of the Linux registry layer (folder, encodings, file
// locking between processes).
TEST(RegistryTest, LinuxRegistryFiles) {
    GTEST_SKIP() << "the registry files of the Linux registry layer; Windows uses the system registry "
                    "(WindowsRegistryTest)";
}
#else

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace Oryx::Platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Short names for the three roots used below.
constexpr auto HKLM = RegistryRoot::LocalMachine;
constexpr auto HKCU = RegistryRoot::CurrentUser;
constexpr auto HKCR = RegistryRoot::ClassesRoot;

// Where "Software" of the native view is stored: 32-bit builds see the
// 32-bit view.
const std::string kNativeSoftware = sizeof(void*) == 8 ? "Software" : "Software\\Wow6432Node";

// Copies the characters as bytes; a string_view built with an explicit length keeps its embedded
// NULs.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Keeps an environment variable's value and restores it.
class EnvGuard {
public:
    // Stores the name pointer, not a copy, so the name must outlive the guard; every caller here
    // passes a literal. A value is saved only if the variable is set.
    explicit EnvGuard(const char* name) : m_name(name) {
        if (const char* value = std::getenv(name)) {
            m_saved = value;
        }
    }
    // Restores the saved value, or unsets the variable if it was unset at construction.
    ~EnvGuard() {
        if (m_saved) {
            setenv(m_name, m_saved->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    // Copying is deleted so that only one guard restores a given saved value.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

// Every test gets a registry folder of its own.
class RegistryTest : public ::testing::Test {
protected:
    // Two random numbers in the folder name keep tests and parallel runs apart; each test starts
    // with an empty folder.
    void SetUp() override {
        std::random_device random;
        m_folder = fs::temp_directory_path() /
                   ("platform_registry_" + std::to_string(random()) + "_" + std::to_string(random()));
        fs::create_directories(m_folder);
        setenv("KESTREL_REGISTRY", m_folder.c_str(), 1);
    }
    // Only the folder is removed here; the variable is restored by m_envGuard, which is destroyed
    // after TearDown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    fs::path RootFile(RegistryRoot root) const {
        return m_folder / (std::string(Registry::RootName(root)) + ".reg");
    }

    void WriteRootFile(RegistryRoot root, std::string_view bytes) const {
        std::ofstream out(RootFile(root), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string ReadRootFile(RegistryRoot root) const {
        std::ifstream in(RootFile(root), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Opens the key and reads one value, recording a non-fatal failure for either step; on failure
    // it returns a default RegistryValue so that callers can still compare.
    RegistryValue Query(RegistryRoot root, std::string_view path, std::string_view name,
                        RegistryView view = RegistryView::Native) const {
        auto key = Registry::OpenKey(root, path, view);
        EXPECT_TRUE(key.Ok()) << (key.Ok() ? "" : key.Error().message);
        if (!key) {
            return {};
        }
        auto value = key->QueryValue(name);
        EXPECT_TRUE(value.Ok()) << (value.Ok() ? "" : value.Error().message);
        return value ? value.Value() : RegistryValue{};
    }

    // Constructed with the fixture, before SetUp changes the variable, and destroyed after
    // TearDown, so each test leaves the variable as it found it.
    EnvGuard m_envGuard{"KESTREL_REGISTRY"};
    fs::path m_folder;
};

// Binds the result once so that expr is evaluated once, and streams the registry error message on
// failure.
#define ASSERT_REG_OK(expr)                                                                                  \
    do {                                                                                                     \
        const auto& result_ = (expr);                                                                        \
        ASSERT_TRUE(result_.Ok()) << result_.Error().message;                                                \
    } while (false)

TEST_F(RegistryTest, FolderComesFromTheEnvironment) {
    // When the registry folder variable is set, it decides the folder.
    EXPECT_EQ(Registry::Folder().Value(), m_folder.string());

    EnvGuard xdg("XDG_CONFIG_HOME");
    EnvGuard home("HOME");
    // With the variable unset, an absolute XDG_CONFIG_HOME gives a registry subfolder below it;
    // the xdg and home guards restore both variables when the test ends.
    unsetenv("KESTREL_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    EXPECT_EQ(Registry::Folder().Value(), "/xdg/config/kestrel/registry");
    // A relative XDG_CONFIG_HOME is ignored.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", "/home/someone", 1);
    // The relative value counts as unset, so the folder falls back to HOME/.config, the same
    // result as with no XDG_CONFIG_HOME at all.
    EXPECT_EQ(Registry::Folder().Value(), "/home/someone/.config/kestrel/registry");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Registry::Folder().Value(), "/home/someone/.config/kestrel/registry");
}

TEST_F(RegistryTest, EveryValueTypeRoundTrips) {
    const std::string key = "Software\\Tarnwell\\Audio";
    std::vector<std::uint8_t> longBinary(1000);
    // i * 7 is truncated to a byte, so i = 37 gives 259 mod 256 = 3; 1000 bytes of such data need
    // continuation lines in the file.
    for (std::size_t i = 0; i < longBinary.size(); ++i) {
        longBinary[i] = static_cast<std::uint8_t>(i * 7);
    }
    // UTF-16LE data with terminators: one NUL unit after the expandable string, and for the
    // multi-string a NUL after each string plus a final one.
    const std::vector<std::uint8_t> expandUtf16 = {'%', 0, 'A', 0, '%', 0, 0, 0};
    const std::vector<std::uint8_t> multiUtf16 = {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0};
    // The cases cover escapes, empty and non-ASCII strings, line breaks and NULs in strings, and
    // the default value under the empty name. They also cover a two-byte Dword, empty and long
    // binary data, every named type, an unnamed type number, and a value name with quotes, a
    // backslash and brackets.
    const std::vector<std::pair<std::string, RegistryValue>> values = {
        {"Plain", {RegistryType::String, Bytes("C:\\Program Files\\Tarnwell")}},
        {"Quotes", {RegistryType::String, Bytes("say \"hi\" \\\\server\\share\\")}},
        {"Empty", {RegistryType::String, {}}},
        {"Unicode", {RegistryType::String, Bytes("Kestrel \xC3\x84udio \xE2\x9C\x93 \xF0\x9D\x84\x9E")}},
        {"Lines", {RegistryType::String, Bytes("first\r\nsecond\nthird")}},
        {"WithNul", {RegistryType::String, Bytes(std::string_view("a\0b", 3))}},
        {"", {RegistryType::String, Bytes("the default value")}},
        {"Dword", {RegistryType::Dword, {0x78, 0x56, 0x34, 0x12}}},
        {"ShortDword", {RegistryType::Dword, {1, 2}}},
        {"Binary", {RegistryType::Binary, {0x00, 0xFF, 0x10}}},
        {"EmptyBinary", {RegistryType::Binary, {}}},
        {"LongBinary", {RegistryType::Binary, longBinary}},
        {"Expand", {RegistryType::ExpandString, expandUtf16}},
        {"Multi", {RegistryType::MultiString, multiUtf16}},
        {"Qword", {RegistryType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {"None", {RegistryType::None, {9}}},
        {"BigEndian", {RegistryType::DwordBigEndian, {0, 0, 0, 1}}},
        {"Custom", {static_cast<RegistryType>(0x12345678), {0xAB}}},
        {"Name \"with\" \\ marks = [x]", {RegistryType::Dword, {1, 0, 0, 0}}},
    };
    for (const auto& [name, value] : values) {
        ASSERT_REG_OK(Registry::SetValue(HKLM, key, name, value));
    }
    ASSERT_REG_OK(Registry::SetString(HKLM, key, "ViaSetString", "text"));
    ASSERT_REG_OK(Registry::SetDword(HKLM, key, "ViaSetDword", 0xDEADBEEF));
    const std::uint8_t raw[] = {1, 2, 3};
    ASSERT_REG_OK(Registry::SetBinary(HKLM, key, "ViaSetBinary", raw));

    auto opened = Registry::OpenKey(HKLM, key);
    ASSERT_REG_OK(opened);
    // Every value must come back with the same type and bytes, including data whose length does
    // not fit its type, such as the two-byte ShortDword.
    for (const auto& [name, value] : values) {
        auto read = opened->QueryValue(name);
        ASSERT_REG_OK(read);
        EXPECT_EQ(read->type, value.type) << name;
        EXPECT_EQ(read->data, value.data) << name;
    }
    EXPECT_EQ(opened->QueryString("ViaSetString").Value(), "text");
    EXPECT_EQ(opened->QueryDword("ViaSetDword").Value(), 0xDEADBEEFu);
    EXPECT_EQ(opened->QueryValue("ViaSetBinary")->data, std::vector<std::uint8_t>(raw, raw + 3));
    // A typed query returns NotFound for a value of another type.
    EXPECT_EQ(opened->QueryDword("Plain").Code(), RegistryCode::NotFound);
    EXPECT_EQ(opened->QueryString("Dword").Code(), RegistryCode::NotFound);

    // Value names keep the order in which they were first set.
    auto names = opened->EnumValueNames();
    ASSERT_REG_OK(names);
    // The 19 table entries plus the three helper writes give 22 names, and Plain, set first, comes
    // first.
    ASSERT_EQ(names->size(), values.size() + 3);
    EXPECT_EQ(names->front(), "Plain");

    // The file is version 5 text that people can read, in UTF-16LE with a
    // byte-order mark and CRLF line ends as the registry editor writes it.
    const std::string bytes = ReadRootFile(HKLM);
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::string file;
    // A rough ASCII view of the UTF-16LE file: a unit with a zero high byte becomes its low byte
    // and any other unit a question mark, which is enough for the ASCII lines checked below.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // The values above are ASCII text.
        file += bytes[i + 1] == 0 ? bytes[i] : '?';
    }
    EXPECT_EQ(file.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\" + kNativeSoftware + "\\Tarnwell\\Audio]\r\n"), std::string::npos);
    EXPECT_NE(file.find("\"Plain\"=\"C:\\\\Program Files\\\\Tarnwell\"\r\n"), std::string::npos);
    // The Dword bytes 78 56 34 12 are little-endian, so the file shows dword:12345678.
    EXPECT_NE(file.find("\"Dword\"=dword:12345678\r\n"), std::string::npos);
    EXPECT_NE(file.find("@=\"the default value\"\r\n"), std::string::npos);
    // Expandable strings are written as hex(2) with the raw UTF-16LE bytes, terminator included.
    EXPECT_NE(file.find("\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"), std::string::npos);
    std::istringstream lines(file);
    // Every line must end in the CR before the LF that getline removes, and must stay within 80
    // characters, so long data such as LongBinary has to be wrapped.
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST_F(RegistryTest, HandWrittenFilesInEachEncoding) {
    // As the registry editor exports it, with CRLF line ends.
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}]\r\n"
        "\"DriverName\"=\"Kestrel \xC3\x84udio \xF0\x9D\x84\x9E\"\r\n"
        "\"SoftwarePath\"=\"C:\\\\Program Files\\\\Tarnwell\"\r\n"
        "\"Rate\"=dword:0000bb80\r\n"
        "@=\"default\"\r\n"
        "\"Blob\"=hex:01,02,03,\\\r\n"
        "  04,05\r\n"
        "\"Path\"=hex(2):25,00,50,00,25,00,00,00\r\n"
        "\"Names\"=hex(7):61,00,00,00,00,00\r\n"
        "\"AsHex\"=hex(1):48,00,69,00,00,00\r\n"
        "\"Old\"=\"x\"\r\n"
        "\"Old\"=-\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\r\n"
        "\"a\"=\"b\"\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\r\n"
        "\r\n";
    std::string utf16 = "\xFF\xFE";
    // Converts the well-formed UTF-8 text by hand: the lead byte gives the length and its payload
    // bits, and each following byte adds six bits.
    for (std::size_t i = 0; i < text.size();) {
        // Encode as UTF-16LE (the text holds one character beyond the BMP).
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        std::size_t length = 1;
        if (c >= 0xF0) {
            length = 4, cp = c & 0x07;
        } else if (c >= 0xE0) {
            length = 3, cp = c & 0x0F;
        } else if (c >= 0xC0) {
            length = 2, cp = c & 0x1F;
        }
        for (std::size_t k = 1; k < length; ++k) {
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        const auto put = [&](char32_t unit) {
            utf16 += static_cast<char>(unit & 0xFF);
            utf16 += static_cast<char>(unit >> 8);
        };
        // A code point beyond 0xFFFF becomes a surrogate pair: 0x10400 gives 0xD800 + (0x400 >>
        // 10) = 0xD801 and 0xDC00 + (0x400 & 0x3FF) = 0xDC00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    const std::pair<const char*, std::string> encodings[] = {
        {"UTF-16LE with BOM", utf16},
        {"UTF-8", text},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text},
    };
    // The same content in all three encodings must read the same.
    for (const auto& [encoding, bytes] : encodings) {
        SCOPED_TRACE(encoding);
        WriteRootFile(HKLM, bytes);
        // The path is spelled in another letter case than in the file, and so are some value
        // names, so lookups are expected to ignore case.
        auto key = Registry::OpenKey(
            HKLM, "Software\\tarnwell\\audio\\drivers\\{6a3f0c1e-4b27-4d9a-9e5c-2f81b7d04a63}",
            RegistryView::Bits64);
        ASSERT_REG_OK(key);
        EXPECT_EQ(key->QueryString("drivername").Value(), "Kestrel \xC3\x84udio \xF0\x9D\x84\x9E");
        EXPECT_EQ(key->QueryString("SoftwarePath").Value(), "C:\\Program Files\\Tarnwell");
        // dword:0000bb80 is 0xBB80 = 48000.
        EXPECT_EQ(key->QueryDword("Rate").Value(), 48000u);
        EXPECT_EQ(key->QueryString("").Value(), "default");
        // The continued hex line joins its two parts into five bytes.
        EXPECT_EQ(key->QueryValue("Blob")->data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(key->QueryValue("Path")->type, RegistryType::ExpandString);
        EXPECT_EQ(key->QueryValue("Path")->data,
                  (std::vector<std::uint8_t>{0x25, 0, 0x50, 0, 0x25, 0, 0, 0}));
        EXPECT_EQ(key->QueryValue("Names")->type, RegistryType::MultiString);
        // hex(1) is string data given as UTF-16LE bytes, so it reads as text.
        EXPECT_EQ(key->QueryString("AsHex").Value(), "Hi");
        // A value set and then removed with =- is gone, and so is a key removed with a [-...]
        // line, together with its values.
        EXPECT_EQ(key->QueryValue("Old").Code(), RegistryCode::NotFound);
        EXPECT_EQ(Registry::OpenKey(HKLM, "Software\\Gone").Code(), RegistryCode::NotFound);
        // Stored names keep their spelling.
        auto software = Registry::OpenKey(HKLM, "software", RegistryView::Bits64);
        ASSERT_REG_OK(software);
        EXPECT_EQ(software->EnumSubkeys().Value(), std::vector<std::string>{"Tarnwell"});
        // Lookups ignore case, but enumeration and Path keep the file's own spelling.
        EXPECT_EQ(software->Path(), "SOFTWARE");
    }

    // A write keeps the values it did not touch (the file becomes UTF-16).
    WriteRootFile(HKLM, utf16);
    // This write turns the file into UTF-16 and must keep the driver value it did not touch.
    ASSERT_REG_OK(Registry::SetDword(HKLM, "Software\\Tarnwell", "Added", 7, RegistryView::Bits64));
    EXPECT_EQ(Query(HKLM, "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}",
                    "DriverName", RegistryView::Bits64)
                  .data,
              Bytes("Kestrel \xC3\x84udio \xF0\x9D\x84\x9E"));
}

TEST_F(RegistryTest, ThirtyTwoBitViewUsesWow6432Node) {
    const std::string driverKey =
        "Software\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}";
    // The same path in the two views names two separate values.
    ASSERT_REG_OK(Registry::SetString(HKLM, driverKey, "DriverName", "32-bit name", RegistryView::Bits32));
    ASSERT_REG_OK(Registry::SetString(HKLM, driverKey, "DriverName", "64-bit name", RegistryView::Bits64));

    EXPECT_EQ(Query(HKLM, driverKey, "DriverName", RegistryView::Bits32).Text(), "32-bit name");
    EXPECT_EQ(Query(HKLM, driverKey, "DriverName", RegistryView::Bits64).Text(), "64-bit name");
    // The 32-bit value is stored under Wow6432Node, which the 64-bit view can open directly.
    EXPECT_EQ(Query(HKLM,
                    "Software\\Wow6432Node\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}",
                    "DriverName", RegistryView::Bits64)
                  .Text(),
              "32-bit name");
    // Naming the redirection explicitly in the 32-bit view does not double it.
    EXPECT_EQ(Query(HKLM,
                    "SOFTWARE\\wow6432node\\Tarnwell\\Audio\\Drivers\\{6A3F0C1E-4B27-4D9A-9E5C-2F81B7D04A63}",
                    "DriverName", RegistryView::Bits32)
                  .Text(),
              "32-bit name");
    // The native view is the 64-bit view only in 64-bit builds.
    const auto expectedNative = sizeof(void*) == 8 ? "64-bit name" : "32-bit name";
    EXPECT_EQ(Query(HKLM, driverKey, "DriverName", RegistryView::Native).Text(), expectedNative);

    // The 64-bit view lists Wow6432Node as an ordinary subkey, while the 32-bit view hides it and
    // reports paths below it.
    EXPECT_EQ(Registry::OpenKey(HKLM, "Software", RegistryView::Bits64)->EnumSubkeys().Value(),
              (std::vector<std::string>{"Tarnwell", "Wow6432Node"}));
    auto software32 = Registry::OpenKey(HKLM, "Software", RegistryView::Bits32);
    ASSERT_REG_OK(software32);
    EXPECT_EQ(software32->EnumSubkeys().Value(), std::vector<std::string>{"Tarnwell"});
    EXPECT_EQ(software32->OpenSubkey("Tarnwell")->Path(), "Software\\Wow6432Node\\Tarnwell");

    // The classes' CLSID key is redirected; the user's software is shared.
    ASSERT_REG_OK(Registry::CreateKey(HKCR, "CLSID\\{X}", RegistryView::Bits32));
    // From the 64-bit view the 32-bit CLSID key is found only below Wow6432Node.
    EXPECT_TRUE(Registry::OpenKey(HKCR, "Wow6432Node\\CLSID\\{X}", RegistryView::Bits64).Ok());
    EXPECT_EQ(Registry::OpenKey(HKCR, "CLSID\\{X}", RegistryView::Bits64).Code(), RegistryCode::NotFound);
    ASSERT_REG_OK(Registry::CreateKey(HKCU, "Software\\Shared", RegistryView::Bits32));
    // Software below the current user is one key for both views.
    EXPECT_TRUE(Registry::OpenKey(HKCU, "Software\\Shared", RegistryView::Bits64).Ok());

    // Deleting in the 32-bit view leaves the 64-bit view alone.
    ASSERT_REG_OK(Registry::DeleteKeyTree(HKLM, "Software\\Tarnwell", RegistryView::Bits32));
    // Only the Wow6432Node copy is gone; the 64-bit value remains.
    EXPECT_EQ(Registry::OpenKey(HKLM, driverKey, RegistryView::Bits32).Code(), RegistryCode::NotFound);
    EXPECT_EQ(Query(HKLM, driverKey, "DriverName", RegistryView::Bits64).Text(), "64-bit name");
}

TEST_F(RegistryTest, SubkeysEnumerateCreateAndDelete) {
    // A missing folder is an empty registry.
    EXPECT_EQ(Registry::OpenKey(HKLM, "Software").Code(), RegistryCode::NotFound);
    // The empty path opens the root itself, which exists even when there is no file.
    auto root = Registry::OpenKey(HKLM, "");
    ASSERT_REG_OK(root);
    EXPECT_EQ(root->SubkeyCount().Value(), 0u);

    // Creating a deep path also creates its missing parents, so c gets deep, and deeper below it.
    for (const char* name : {"b", "A", "c\\deep\\deeper"}) {
        ASSERT_REG_OK(Registry::CreateKey(HKLM, std::string("Software\\") + name));
    }
    // Key names compare without regard to case, so this adds no key and keeps the spelling b.
    ASSERT_REG_OK(Registry::CreateKey(HKLM, "SOFTWARE\\B")); // the same key as "b"
    auto software = Registry::OpenKey(HKLM, "Software");
    ASSERT_REG_OK(software);
    // Created as b, A, c, the subkeys come back as A, b, c.
    EXPECT_EQ(software->EnumSubkeys().Value(), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_EQ(software->SubkeyCount().Value(), 3u);
    // root was opened before any key existed and still counts the new Software key, so counts are
    // read at call time.
    EXPECT_EQ(root->SubkeyCount().Value(), 1u);

    auto c = software->OpenSubkey("C");
    ASSERT_REG_OK(c);
    // Path reports the stored spellings: c as it was created, and the software part as
    // kNativeSoftware.
    EXPECT_EQ(c->Path(), kNativeSoftware + "\\c");
    EXPECT_EQ(c->OpenSubkey("deep")->OpenSubkey("DEEPER")->SubkeyCount().Value(), 0u);
    EXPECT_EQ(software->OpenSubkey("missing").Code(), RegistryCode::NotFound);
    // OpenSubkey takes a single name, so a path with a separator is refused.
    EXPECT_EQ(software->OpenSubkey("c\\deep").Code(), RegistryCode::InvalidArgument);

    // Keys that are deleted fail from then on, also through an open key.
    ASSERT_REG_OK(Registry::SetString(HKLM, "Software\\c\\deep", "v", "x"));
    ASSERT_REG_OK(Registry::DeleteKeyTree(HKLM, "Software\\C"));
    // c was opened before the delete, yet calls through it now fail with NotFound.
    EXPECT_EQ(c->SubkeyCount().Code(), RegistryCode::NotFound);
    EXPECT_EQ(c->QueryValue("v").Code(), RegistryCode::NotFound);
    EXPECT_EQ(software->EnumSubkeys().Value(), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(Registry::DeleteKeyTree(HKLM, "Software\\C").Code(), RegistryCode::NotFound);
    // Deleting the root itself is refused.
    EXPECT_EQ(Registry::DeleteKeyTree(HKLM, "").Code(), RegistryCode::InvalidArgument);

    ASSERT_REG_OK(Registry::SetDword(HKLM, "Software\\A", "v", 1));
    // Deletion also finds value and key names in another letter case.
    ASSERT_REG_OK(Registry::DeleteValue(HKLM, "Software\\a", "V"));
    EXPECT_EQ(Registry::DeleteValue(HKLM, "Software\\A", "v").Code(), RegistryCode::NotFound);
    EXPECT_EQ(Registry::DeleteValue(HKLM, "Software\\Nope", "v").Code(), RegistryCode::NotFound);

    // Roots are separate files.
    EXPECT_EQ(Registry::OpenKey(HKCU, "Software").Code(), RegistryCode::NotFound);
}

TEST_F(RegistryTest, WritesLeaveNoTemporaryFilesAndPrivateFolders) {
    const fs::path nested = m_folder / "a" / "b";
    // Points the registry at a folder two levels below one that does not exist yet, so the writes
    // must create it.
    setenv("KESTREL_REGISTRY", nested.c_str(), 1);
    for (int i = 0; i < 5; ++i) {
        ASSERT_REG_OK(
            Registry::SetDword(HKCU, "Software\\Kestrel", "Counter", static_cast<std::uint32_t>(i)));
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(nested)) {
        files.push_back(entry.path().filename().string());
    }
    // directory_iterator order is unspecified, hence the sort.
    std::sort(files.begin(), files.end());
    // After five writes only the lock file and the root file remain, so no temporary file is left
    // behind.
    EXPECT_EQ(files, (std::vector<std::string>{".lock", "HKEY_CURRENT_USER.reg"}));
    // The created folder must be owner-only: full rights for the owner, none for group or others.
    EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(RegistryTest, ReadsSeeEveryWrite) {
    // Same-sized rewrites in quick succession: the cache must notice each one.
    for (std::uint32_t i = 0; i < 50; ++i) {
        ASSERT_REG_OK(Registry::SetDword(HKLM, "Software\\K", "N", i));
        // Each read right after a write must give i itself, not the value before it.
        ASSERT_EQ(Registry::OpenKey(HKLM, "Software\\K")->QueryDword("N").Value(), i);
    }
    // A change made by another program is seen as well.
    WriteRootFile(HKLM, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" + kNativeSoftware +
                            "\\K]\n\"N\"=dword:00000400\n\"Other\"=\"x\"\n");
    // The hand-written file uses LF line ends and no byte-order mark; 0x400 is 1024.
    EXPECT_EQ(Registry::OpenKey(HKLM, "Software\\K")->QueryDword("N").Value(), 0x400u);
}

TEST_F(RegistryTest, BadNamesAndSizesAreRefused) {
    // Names one character over their limits.
    const std::string longName(kRegistryMaxKeyNameChars + 1, 'k');
    const std::string longValueName(kRegistryMaxValueNameChars + 1, 'v');
    // deep has kRegistryMaxDepth + 1 levels: the first k plus kRegistryMaxDepth more.
    std::string deep = "k";
    for (std::size_t i = 1; i <= kRegistryMaxDepth; ++i) {
        deep += "\\k";
    }
    // One byte over the size limit.
    const RegistryValue tooBig{RegistryType::Binary, std::vector<std::uint8_t>(kRegistryMaxValueBytes + 1)};
    const RegistryValue fine{RegistryType::Dword, {1, 0, 0, 0}};
    struct Case {
        const char* what;
        std::string path;
        std::string name;
        RegistryValue value;
        RegistryCode expected;
    };
    const Case cases[] = {
        {"empty key name", "Software\\\\X", "v", fine, RegistryCode::InvalidArgument},
        {"leading separator", "\\Software", "v", fine, RegistryCode::InvalidArgument},
        {"line break in key", "Software\\a\nb", "v", fine, RegistryCode::InvalidArgument},
        {"line break in value name", "Software", "a\r\nb", fine, RegistryCode::InvalidArgument},
        {"NUL in value name", "Software", std::string("a\0b", 3), fine, RegistryCode::InvalidArgument},
        {"string not UTF-8",
         "Software",
         "v",
         {RegistryType::String, {0xC3, 0x28}},
         RegistryCode::InvalidArgument},
        {"key name too long", "Software\\" + longName, "v", fine, RegistryCode::LimitExceeded},
        {"value name too long", "Software", longValueName, fine, RegistryCode::LimitExceeded},
        {"path too deep", deep, "v", fine, RegistryCode::LimitExceeded},
        {"value too big", "Software", "v", tooBig, RegistryCode::LimitExceeded},
    };
    for (const Case& c : cases) {
        // Each bad write must be refused with its own code.
        EXPECT_EQ(Registry::SetValue(HKLM, c.path, c.name, c.value).Code(), c.expected) << c.what;
    }
    // None of the refused writes created the root file.
    EXPECT_FALSE(fs::exists(RootFile(HKLM)));
    EXPECT_EQ(Registry::OpenKey(HKLM, deep).Code(), RegistryCode::LimitExceeded);
    // A root value that names none of the known roots is refused.
    EXPECT_EQ(Registry::OpenKey(static_cast<RegistryRoot>(7), "Software").Code(),
              RegistryCode::InvalidArgument);

    // The largest allowed value and the deepest allowed path are fine.
    const std::string deepest = deep.substr(0, deep.size() - 2);
    ASSERT_REG_OK(
        Registry::SetValue(HKLM, deepest, longValueName.substr(1),
                           {RegistryType::Binary, std::vector<std::uint8_t>(kRegistryMaxValueBytes, 0x5A)}));
    auto read = Registry::OpenKey(HKLM, deepest)->QueryValue(longValueName.substr(1));
    ASSERT_REG_OK(read);
    EXPECT_EQ(read->data.size(), kRegistryMaxValueBytes);
}

// Lines the registry editor skips are skipped and kept: RegistryInteropTest.
TEST_F(RegistryTest, MalformedFilesAreReportedWithFileAndLine) {
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software]\n";
    std::string deepKey = "[HKEY_LOCAL_MACHINE";
    // Builds kRegistryMaxDepth + 1 levels below the root name.
    for (std::size_t i = 0; i <= kRegistryMaxDepth; ++i) {
        deepKey += "\\k";
    }
    std::string bigHex = "\"v\"=hex:";
    for (std::size_t i = 0; i <= kRegistryMaxValueBytes; ++i) {
        // Writes kRegistryMaxValueBytes + 1 zero bytes, breaking the line after every 20th byte.
        bigHex += i % 20 == 19 ? "00,\\\n" : "00,";
    }
    struct Case {
        const char* what;
        std::string content;
        std::size_t line;
        RegistryCode code;
    };
    const Case cases[] = {
        {"missing header", "[HKEY_LOCAL_MACHINE\\Software]\n", 1, RegistryCode::Malformed},
        {"wrong header", "Windows Registry Editor Version 6.00\n", 1, RegistryCode::Malformed},
        {"key without ]", header + "[HKEY_LOCAL_MACHINE\\Software\n", 3, RegistryCode::Malformed},
        {"other root", header + "[HKEY_CURRENT_USER\\Software]\n", 3, RegistryCode::Malformed},
        {"empty key name", header + "[HKEY_LOCAL_MACHINE\\\\Software]\n", 3, RegistryCode::Malformed},
        {"delete a root", header + "[-HKEY_LOCAL_MACHINE]\n", 3, RegistryCode::Malformed},
        {"NUL in the file", header + key + "\"a\"=\"b" + std::string(1, '\0') + "\"\n", 4,
         RegistryCode::Malformed},
        {"UTF-16 big-endian", "\xFE\xFF\0W"s, 1, RegistryCode::Malformed},
        {"UTF-16 odd length", "\xFF\xFEW\0i\0\n\0x"s, 2, RegistryCode::Malformed},
        {"line too long", header + key + "\"a\"=\"" + std::string(kRegistryMaxLineBytes, 'x') + "\"\n", 4,
         RegistryCode::LimitExceeded},
        {"key too deep", header + deepKey + "]\n", 3, RegistryCode::LimitExceeded},
        {"key name too long", header + "[HKEY_LOCAL_MACHINE\\" + std::string(256, 'k') + "]\n", 3,
         RegistryCode::LimitExceeded},
        {"value too big", header + key + bigHex + "\n", 4 + kRegistryMaxValueBytes / 20,
         RegistryCode::LimitExceeded},
    };
    // A valid value in another root, checked after each broken file to show that each root is read
    // on its own.
    ASSERT_REG_OK(Registry::SetString(HKCU, "Software", "v", "fine"));
    const std::string fileName = RootFile(HKLM).string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRootFile(HKLM, c.content);
        auto opened = Registry::OpenKey(HKLM, "Software");
        ASSERT_FALSE(opened.Ok());
        EXPECT_EQ(opened.Code(), c.code);
        const std::string where = fileName + ":" + std::to_string(c.line) + ": ";
        // rfind at position 0 checks that the message starts with "file:line: ".
        EXPECT_EQ(opened.Error().message.rfind(where, 0), 0u) << opened.Error().message;
        // A write never replaces a file it cannot read.
        EXPECT_EQ(Registry::SetDword(HKLM, "Software", "x", 1).Code(), c.code);
        EXPECT_EQ(ReadRootFile(HKLM), c.content);
        // Other roots are not affected.
        EXPECT_EQ(Registry::OpenKey(HKCU, "Software")->QueryString("v").Value(), "fine");
    }
    // Fixing the file makes it readable again; an open key follows.
    WriteRootFile(HKLM, header + key + "\"a\"=\"b\"\n");
    // Opened while the file is good; the file is then broken under the open key, and the next
    // query reads it again and fails as Malformed.
    auto fixed = Registry::OpenKey(HKLM, "Software", RegistryView::Bits64);
    ASSERT_REG_OK(fixed);
    WriteRootFile(HKLM, "garbage\n");
    EXPECT_EQ(fixed->QueryValue("a").Code(), RegistryCode::Malformed);
}

TEST_F(RegistryTest, ConcurrentReadersSeeConsistentValues) {
    ASSERT_REG_OK(Registry::SetDword(HKLM, "Software\\K", "N", 0));
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    {
        // Three readers reopen the key in a loop while this thread writes 1 to 30. Since N only
        // grows, a failed read or a value lower than one seen before counts as a failure.
        Thread readers[3];
        for (Thread& reader : readers) {
            ASSERT_TRUE(reader.Start([&] {
                std::uint32_t last = 0;
                while (!stop) {
                    auto key = Registry::OpenKey(HKLM, "Software\\K");
                    // A failed open is turned into a failed value result, so the check below
                    // catches both cases.
                    auto value = key ? key->QueryDword("N") : RegistryResult<std::uint32_t>(key.Error());
                    if (!value || value.Value() < last) {
                        ++failures;
                        return;
                    }
                    last = value.Value();
                }
            }));
        }
        for (std::uint32_t i = 1; i <= 30; ++i) {
            ASSERT_REG_OK(Registry::SetDword(HKLM, "Software\\K", "N", i));
        }
        // Set inside the block, before the readers go out of scope, so that their loops can end.
        stop = true;
    }
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(RegistryTest, TwoProcessesWritingLoseNothing) {
    constexpr int kPerProcess = 40;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        // Two forked children each write 40 distinct names into the same key and file; the parent
        // then checks that neither process's writes lost any of the 80 values.
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            for (int i = 0; i < kPerProcess; ++i) {
                const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                if (!Registry::SetDword(HKLM, "Software\\Shared", name, static_cast<std::uint32_t>(i))) {
                    // _exit ends the child without returning into the test framework, so the child
                    // neither runs TearDown, which would delete the shared folder, nor goes on to
                    // the remaining tests. Status 1 marks a failed write.
                    _exit(1);
                }
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that crashed or was killed fails here; one that exited with status 1 fails the
        // next check.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto key = Registry::OpenKey(HKLM, "Software\\Shared");
    ASSERT_REG_OK(key);
    // Exactly 80 names means none were lost and none duplicated.
    EXPECT_EQ(key->EnumValueNames()->size(), 2u * kPerProcess);
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kPerProcess; ++i) {
            const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(key->QueryDword(name).Value(), static_cast<std::uint32_t>(i)) << name;
        }
    }
}

} // namespace
} // namespace Oryx::Platform
#endif
