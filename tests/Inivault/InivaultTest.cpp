// The library's calls through its C boundary: values, texts, keys, arrays,
// argument checks, limits, opening and the file format on disk.
#include "InivaultLibrary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace inivault_test {
namespace {

// Each test gets a fresh folder; path is declared after folder because its initializer uses it,
// and the file does not exist until the first open.
class InivaultTest : public ::testing::Test {
protected:
    // A load failure becomes a test failure here instead of an uncaught exception.
    void SetUp() override { ASSERT_NO_THROW(InivaultLibrary::Get()); }

    const InivaultLibrary& api = InivaultLibrary::Get();
    TemporaryFolder folder;
    const std::string path = folder.File("Settings.ini");
};

int32_t GetInt(int32_t handle, const char* key, int32_t defaultValue, int32_t& value) {
    return InivaultLibrary::Get().GetIniValueInt(handle, key, defaultValue, &value);
}

TEST_F(InivaultTest, ValuesSurviveCloseAndReopen) {
    struct TextCase {
        const char* key;
        std::string value;
    };
    // Each text holds something a line-based format could mangle: either separator, quotes,
    // surrounding blanks, embedded line breaks, comment characters, '=', brackets, backslash
    // sequences and control bytes. Each must come back byte for byte.
    const std::vector<TextCase> texts = {
        {"Plain", "Grüße, 日本"},
        {"Empty", ""},
        {"Paths\\Program", "C:\\Program Files\\Kestrel\\"},
        {"Paths/Unix", "/usr/share/kestrel"},
        {"Quotes\\Both", "\"quoted\""},
        {"Quotes\\One", "\"open"},
        {"Blanks", "  both ends\t"},
        {"Lines", "one\ntwo\r\nthree\tend"},
        {"Injected", "x\n[Evil]\nRendererType=9"},
        {"Comment", "a ; not a comment # either"},
        {"Equals", "a=b=c"},
        {"Brackets", "[Node]"},
        {"Escapes", "\\n is not a newline \\x41"},
        {"Control", "bell\x07"
                    "delete\x7f"},
    };
    struct IntCase {
        const char* key;
        int32_t value;
    };
    // The limits of int32_t check that both extremes are stored and parsed back without overflow.
    const IntCase ints[] = {
        {"RendererType", 0}, {"Ints\\Min", INT32_MIN}, {"Ints\\Max", INT32_MAX}, {"Ints/Negative", -42}};
    {
        OpenSettings file(path);
        ASSERT_EQ(file.Result(), 0);
        ASSERT_NE(file.Handle(), 0);
        for (const auto& c : texts)
            EXPECT_EQ(api.SetIniValueStr(file, c.key, c.value.c_str()), 0) << c.key;
        for (const auto& c : ints)
            EXPECT_EQ(api.SetIniValueInt(file, c.key, c.value), 0) << c.key;
        // The handle is closed explicitly so the second OpenSettings reads everything back from
        // disk.
        EXPECT_EQ(file.Close(), 0);
    }
    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    for (const auto& c : texts) {
        // The "default" text tells a missing key apart from the stored empty text of "Empty".
        const TextResult got = GetText(file, c.key, "default");
        EXPECT_EQ(got.result, 0) << c.key;
        EXPECT_EQ(got.text, c.value) << c.key;
    }
    for (const auto& c : ints) {
        // Neither 12345 nor the default 7 matches any stored value, so a read that changed nothing
        // would show.
        int32_t value = 12345;
        EXPECT_EQ(GetInt(file, c.key, 7, value), 0) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    // Either separator and any letter case name the same key.
    EXPECT_EQ(GetText(file, "paths/program").text, "C:\\Program Files\\Kestrel\\");
    EXPECT_EQ(GetText(file, "PATHS\\UNIX").text, "/usr/share/kestrel");
    // A value cannot add sections or keys to the file.
    EXPECT_EQ(api.DoesNodeExist(file, "Evil"), 0);
    // The injected text contains "RendererType=9"; reading 0 shows that line never reached the
    // parser.
    int32_t type = -1;
    EXPECT_EQ(GetInt(file, "RendererType", 1, type), 0);
    EXPECT_EQ(type, 0);
}

TEST_F(InivaultTest, MissingAndUnreadableValuesGiveTheDefault) {
    // Each line feeds one case below: letters, a number beyond int32_t, blanks around the key and
    // value, a leading '+', hex, and an empty value.
    RewriteInPlace(path, "Word=abc\nHuge=99999999999\nSpaced =  7  \nPlus=+5\nHex=0x10\nEmpty=\n");
    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    struct Case {
        const char* key;
        int32_t result;
        int32_t value;
    };
    // A missing key gives INIVAULT_S_DEFAULT and a text it cannot read gives INIVAULT_E_FORMAT; in
    // both cases the value is the default 33. Blanks around a number and a leading '+' are
    // accepted.
    const Case cases[] = {
        {"Missing", INIVAULT_S_DEFAULT, 33},
        {"Node\\Missing", INIVAULT_S_DEFAULT, 33},
        {"Word", INIVAULT_E_FORMAT, 33},
        {"Huge", INIVAULT_E_FORMAT, 33},
        {"Spaced", 0, 7},
        {"Plus", 0, 5},
        {"Hex", INIVAULT_E_FORMAT, 33},
        {"Empty", INIVAULT_E_FORMAT, 33},
    };
    for (const auto& c : cases) {
        int32_t value = -1;
        EXPECT_EQ(GetInt(file, c.key, 33, value), c.result) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    const TextResult missing = GetText(file, "Node\\Missing", "fallback");
    EXPECT_EQ(missing.result, INIVAULT_S_DEFAULT);
    EXPECT_EQ(missing.text, "fallback");
    // A null default reads as empty text.
    EXPECT_EQ(GetText(file, "Missing", nullptr).text, "");
    // A default that does not fit goes through the same retry as a value.
    const std::string longDefault(3000, 'd');
    // 3000 characters do not fit the first 1024-byte buffer, so the first call returns -2 even
    // though the result is only the default.
    const TextResult big = GetText(file, "Missing", longDefault.c_str());
    EXPECT_EQ(big.firstResult, INIVAULT_E_MOREDATA);
    EXPECT_EQ(big.result, INIVAULT_S_DEFAULT);
    EXPECT_EQ(big.text, longDefault);
}

TEST_F(InivaultTest, LongTextsComeBackWholeThroughTheRetry) {
    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    struct Case {
        std::size_t length;
        int32_t firstResult;
    };
    // 1023 characters plus the NUL fill 1024 bytes exactly; at 1024 characters 1025 bytes are
    // needed, so the retry starts there. The needed count is always length + 1.
    const Case cases[] = {{1023, 0},
                          {1024, INIVAULT_E_MOREDATA},
                          {5000, INIVAULT_E_MOREDATA},
                          {INIVAULT_MAX_VALUE, INIVAULT_E_MOREDATA}};
    for (const auto& c : cases) {
        std::string value(c.length, 'v');
        // The '<' and '>' markers show a cut at either end of the text.
        value.front() = '<';
        value.back() = '>';
        ASSERT_EQ(api.SetIniValueStr(file, "Node\\Long", value.c_str()), 0);
        const TextResult got = GetText(file, "Node\\Long");
        EXPECT_EQ(got.firstResult, c.firstResult) << c.length;
        EXPECT_EQ(got.firstNeeded, static_cast<int32_t>(c.length + 1)) << c.length;
        EXPECT_EQ(got.result, 0) << c.length;
        EXPECT_EQ(got.text, value) << c.length;
    }
    // A size query: no buffer at all.
    int32_t needed = 0;
    // A null buffer with size 0 is a pure size query; after the loop Node\Long holds
    // INIVAULT_MAX_VALUE characters, so needed is one more.
    EXPECT_EQ(api.GetIniValueStr(file, "Node\\Long", "", nullptr, 0, &needed), INIVAULT_E_MOREDATA);
    EXPECT_EQ(needed, INIVAULT_MAX_VALUE + 1);
    // Key names and array items take the same path.
    const std::string longKey(1500, 'k');
    // A 1500-character key name overflows the first 1024-byte buffer in the same way a value does.
    ASSERT_EQ(api.SetIniValueInt(file, ("Keys\\" + longKey).c_str(), 1), 0);
    const TextResult name = CallForText(
        [&](char* b, int32_t s, int32_t* n) { return api.GetKeyNameAt(file, "Keys", 0, b, s, n); });
    EXPECT_EQ(name.firstResult, INIVAULT_E_MOREDATA);
    EXPECT_EQ(name.text, longKey);
    const std::string longItem(2000, 'i');
    // Index 0 of an empty array is the append position.
    ASSERT_EQ(api.SetArrayItemAt(file, "Lists\\items", 0, longItem.c_str()), 0);
    const TextResult item = CallForText(
        [&](char* b, int32_t s, int32_t* n) { return api.GetArrayItemAt(file, "Lists\\items", 0, b, s, n); });
    EXPECT_EQ(item.firstResult, INIVAULT_E_MOREDATA);
    EXPECT_EQ(item.text, longItem);
}

std::vector<std::string> KeyNames(int32_t handle, const char* node) {
    const InivaultLibrary& api = InivaultLibrary::Get();
    std::vector<std::string> names;
    // The count starts at -1, so a call that fails without writing the count skips the loop.
    int32_t count = -1;
    EXPECT_EQ(api.GetKeyCount(handle, node, &count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const TextResult name = CallForText(
            [&](char* b, int32_t s, int32_t* n) { return api.GetKeyNameAt(handle, node, i, b, s, n); });
        EXPECT_EQ(name.result, 0);
        names.push_back(name.text);
    }
    return names;
}

TEST_F(InivaultTest, KeysAreEnumeratedInFileOrder) {
    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    // Before any key is written, not even the top level exists.
    EXPECT_EQ(api.DoesNodeExist(file, nullptr), 0);
    for (const char* key : {"Beta", "alpha", "Node\\x", "Node/y", "Gamma"})
        ASSERT_EQ(api.SetIniValueInt(file, key, 1), 0) << key;
    // Writing a key in another case changes it and keeps the first spelling.
    ASSERT_EQ(api.SetIniValueInt(file, "BETA", 2), 0);

    // The top level lists only keys without a node, in the order they were written, and "Beta"
    // keeps its first spelling after the write as "BETA".
    EXPECT_EQ(KeyNames(file, nullptr), (std::vector<std::string>{"Beta", "alpha", "Gamma"}));
    EXPECT_EQ(KeyNames(file, ""), (std::vector<std::string>{"Beta", "alpha", "Gamma"}));
    // "node" matches "Node" whatever the case, and the keys written with '\\' and with '/' land in
    // that same node.
    EXPECT_EQ(KeyNames(file, "node"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(KeyNames(file, "Absent"), std::vector<std::string>{});
    EXPECT_EQ(api.DoesNodeExist(file, "NODE"), 1);
    EXPECT_EQ(api.DoesNodeExist(file, ""), 1);
    EXPECT_EQ(api.DoesNodeExist(file, "Absent"), 0);

    char buffer[64];
    int32_t needed = 0;
    // The indexes are below zero, one past the last of Node's two keys, and far past the end.
    for (const int32_t index : {-1, 2, INT32_MAX})
        EXPECT_EQ(api.GetKeyNameAt(file, "Node", index, buffer, sizeof buffer, &needed), INIVAULT_E_NOTFOUND)
            << index;
    EXPECT_EQ(api.GetKeyNameAt(file, "Absent", 0, buffer, sizeof buffer, &needed), INIVAULT_E_NOTFOUND);
}

std::vector<std::string> Items(int32_t handle, const char* key) {
    const InivaultLibrary& api = InivaultLibrary::Get();
    std::vector<std::string> items;
    int32_t count = -1;
    // As in KeyNames, a count left at -1 skips the loop.
    EXPECT_EQ(api.GetArrayCount(handle, key, &count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const TextResult item = CallForText(
            [&](char* b, int32_t s, int32_t* n) { return api.GetArrayItemAt(handle, key, i, b, s, n); });
        EXPECT_EQ(item.result, 0) << i;
        items.push_back(item.text);
    }
    return items;
}

TEST_F(InivaultTest, ArraysGrowShrinkAndShiftOnRemoval) {
    using Strings = std::vector<std::string>;
    const char* key = "Recent\\files";
    {
        OpenSettings file(path);
        ASSERT_EQ(file.Result(), 0);
        int32_t count = -1;
        EXPECT_EQ(api.GetArrayCount(file, key, &count), 0);
        EXPECT_EQ(count, 0);
        // Setting the item at the count appends.
        EXPECT_EQ(api.SetArrayItemAt(file, key, 0, "a"), 0);
        // Growing the array fills the new slots with empty items.
        EXPECT_EQ(api.SetArrayCount(file, key, 3), 0);
        EXPECT_EQ(Items(file, key), (Strings{"a", "", ""}));
        EXPECT_EQ(api.SetArrayItemAt(file, key, 1, "b"), 0);
        EXPECT_EQ(api.SetArrayItemAt(file, key, 2, "c"), 0);
        // Index 3 equals the count and appends; index 5 lies beyond the append position and is
        // refused, as is -1.
        EXPECT_EQ(api.SetArrayItemAt(file, key, 3, "d"), 0);
        EXPECT_EQ(api.SetArrayItemAt(file, key, 5, "far"), INIVAULT_E_NOTFOUND);
        EXPECT_EQ(api.SetArrayItemAt(file, key, -1, "neg"), INIVAULT_E_NOTFOUND);
        EXPECT_EQ(Items(file, key), (Strings{"a", "b", "c", "d"}));

        // Removing an item shifts the later items down by one.
        EXPECT_EQ(api.RemoveArrayItemAt(file, key, 1), 0);
        EXPECT_EQ(Items(file, key), (Strings{"a", "c", "d"}));
        EXPECT_EQ(api.RemoveArrayItemAt(file, key, 2), 0);
        EXPECT_EQ(Items(file, key), (Strings{"a", "c"}));
        // After two removals the count is 2, so index 2 no longer exists.
        EXPECT_EQ(api.RemoveArrayItemAt(file, key, 2), INIVAULT_E_NOTFOUND);

        char buffer[16];
        int32_t needed = 0;
        EXPECT_EQ(api.GetArrayItemAt(file, key, 2, buffer, sizeof buffer, &needed), INIVAULT_E_NOTFOUND);
        EXPECT_EQ(api.GetArrayItemAt(file, key, -1, buffer, sizeof buffer, &needed), INIVAULT_E_NOTFOUND);
    }
    const std::string stored = ReadWholeFile(path);
    // The search is for a substring, so the header and blank lines around the section do not
    // matter; the layout is a count key followed by items numbered from 0.
    EXPECT_NE(stored.find("[Recent]\nfiles.count=2\nfiles.0=a\nfiles.1=c\n"), std::string::npos) << stored;

    OpenSettings file(path);
    EXPECT_EQ(Items(file, key), (Strings{"a", "c"}));
    // The count is an ordinary integer key.
    int32_t count = -1;
    // The count is stored under the array name with ".count" appended.
    EXPECT_EQ(GetInt(file, "Recent\\files.count", 0, count), 0);
    EXPECT_EQ(count, 2);
    // Shrinking drops the items past the new count from the file.
    EXPECT_EQ(api.SetArrayCount(file, key, 1), 0);
    // After shrinking to one item, the line of item 1 is gone from the file.
    EXPECT_EQ(ReadWholeFile(path).find("files.1"), std::string::npos);
    EXPECT_EQ(api.SetArrayCount(file, key, 0), 0);
    EXPECT_EQ(Items(file, key), Strings{});
    // A count that is not a number is reported, not guessed.
    ASSERT_EQ(api.SetIniValueStr(file, "Recent\\broken.count", "many"), 0);
    // An unreadable count gives INIVAULT_E_FORMAT and reports 0, and setting an item is refused
    // for the same reason.
    EXPECT_EQ(api.GetArrayCount(file, "Recent\\broken", &count), INIVAULT_E_FORMAT);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(api.SetArrayItemAt(file, "Recent\\broken", 0, "x"), INIVAULT_E_FORMAT);
}

TEST_F(InivaultTest, BadHandlesAndArgumentsAreRejected) {
    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    int32_t closed = 0;
    // Opening and closing a second file leaves a handle value that is no longer valid.
    ASSERT_EQ(api.OpenIniFile(folder.File("Other.ini").c_str(), "1", "App", &closed), 0);
    ASSERT_EQ(api.CloseIniFile(closed, 0), 0);
    EXPECT_EQ(api.CloseIniFile(closed, 0), INIVAULT_E_INVALIDARG);

    char buffer[32];
    int32_t needed = 0;
    int32_t value = 0;
    // The values tried are zero, a negative, a closed handle, one never issued and the lowest
    // int32_t.
    for (const int32_t handle : {0, -1, closed, 99999, INT32_MIN}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(api.WriteIniFile(handle), INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.DoesNodeExist(handle, "Node"), 0);
        EXPECT_EQ(api.GetIniValueInt(handle, "Key", 5, &value), INIVAULT_E_INVALIDARG);
        // Even on a bad handle, the default is written to the output value and the default text to
        // the buffer.
        EXPECT_EQ(value, 5);
        EXPECT_EQ(api.SetIniValueInt(handle, "Key", 1), INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.GetIniValueStr(handle, "Key", "dflt", buffer, sizeof buffer, &needed),
                  INIVAULT_E_INVALIDARG);
        EXPECT_STREQ(buffer, "dflt");
        EXPECT_EQ(api.SetIniValueStr(handle, "Key", "x"), INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.GetKeyCount(handle, nullptr, &value), INIVAULT_E_INVALIDARG);
        // The key count is set to 0 on failure.
        EXPECT_EQ(value, 0);
        EXPECT_EQ(api.GetKeyNameAt(handle, nullptr, 0, buffer, sizeof buffer, &needed),
                  INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.GetArrayCount(handle, "List", &value), INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.SetArrayCount(handle, "List", 1), INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.GetArrayItemAt(handle, "List", 0, buffer, sizeof buffer, &needed),
                  INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.SetArrayItemAt(handle, "List", 0, "x"), INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.RemoveArrayItemAt(handle, "List", 0), INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.CloseIniFile(handle, INIVAULT_CLOSE_WRITE), INIVAULT_E_INVALIDARG);
    }

    // Keys that cannot be written as a line of their own.
    for (const char* key : {"", "\\", "Node\\", "A\\B\\C", "A/B\\C", "=x", "k=v", "[x", ";x", "#x", " x",
                            "x ", "No]de\\x", " Node\\x", "tab\tkey", "new\nline"}) {
        SCOPED_TRACE(key);
        // These keys have an empty node or key part, more than one separator, a leading '=', '[',
        // ';' or '#', blanks at either end, a ']' in the node, a tab or a newline. Each is refused
        // by set, get and array count.
        EXPECT_EQ(api.SetIniValueInt(file, key, 1), INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.GetIniValueInt(file, key, 5, &value), INIVAULT_E_INVALIDARG);
        EXPECT_EQ(api.SetArrayCount(file, key, 1), INIVAULT_E_INVALIDARG);
    }
    // Node names with ']', a leading blank, a separator or a newline are refused by GetKeyCount.
    for (const char* node : {"No]de", " Node", "A/B", "A\\B", "line\nbreak"})
        EXPECT_EQ(api.GetKeyCount(file, node, &value), INIVAULT_E_INVALIDARG) << node;

    // Null pointers and impossible sizes.
    EXPECT_EQ(api.SetIniValueInt(file, nullptr, 1), INIVAULT_E_INVALIDARG);
    EXPECT_EQ(api.SetIniValueStr(file, "Key", nullptr), INIVAULT_E_INVALIDARG);
    EXPECT_EQ(api.SetArrayItemAt(file, "List", 0, nullptr), INIVAULT_E_INVALIDARG);
    EXPECT_EQ(api.GetIniValueInt(file, "Key", 0, nullptr), INIVAULT_E_INVALIDARG);
    EXPECT_EQ(api.GetKeyCount(file, nullptr, nullptr), INIVAULT_E_INVALIDARG);
    EXPECT_EQ(api.GetArrayCount(file, "List", nullptr), INIVAULT_E_INVALIDARG);
    // A negative size, and a null buffer with a size that is not zero, are both refused.
    EXPECT_EQ(api.GetIniValueStr(file, "Key", "", buffer, -1, &needed), INIVAULT_E_INVALIDARG);
    EXPECT_EQ(api.GetIniValueStr(file, "Key", "", nullptr, 10, &needed), INIVAULT_E_INVALIDARG);
    EXPECT_EQ(api.SetArrayCount(file, "List", -1), INIVAULT_E_INVALIDARG);
    EXPECT_EQ(api.OpenIniFile(path.c_str(), "1", "App", nullptr), INIVAULT_E_INVALIDARG);
    // Nothing above reached the file.
    EXPECT_EQ(KeyNames(file, nullptr), std::vector<std::string>{});
}

TEST_F(InivaultTest, LimitsAreErrorsNotCrashes) {
    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    // Exactly INIVAULT_MAX_VALUE characters is accepted, and one more is refused.
    const std::string atLimit(INIVAULT_MAX_VALUE, 'v');
    const std::string overLimit(INIVAULT_MAX_VALUE + 1, 'v');
    EXPECT_EQ(api.SetIniValueStr(file, "Value", atLimit.c_str()), 0);
    EXPECT_EQ(api.SetIniValueStr(file, "Value", overLimit.c_str()), INIVAULT_E_TOOBIG);
    EXPECT_EQ(api.SetArrayItemAt(file, "List", 0, overLimit.c_str()), INIVAULT_E_TOOBIG);
    // INIVAULT_MAX_NAME bounds the node part and the key part alike.
    const std::string longName(INIVAULT_MAX_NAME + 1, 'k');
    EXPECT_EQ(api.SetIniValueInt(file, longName.c_str(), 1), INIVAULT_E_TOOBIG);
    EXPECT_EQ(api.SetIniValueInt(file, ("Node\\" + longName).c_str(), 1), INIVAULT_E_TOOBIG);
    EXPECT_EQ(api.SetIniValueInt(file, (longName + "\\Key").c_str(), 1), INIVAULT_E_TOOBIG);
    EXPECT_EQ(api.SetArrayCount(file, "List", INIVAULT_MAX_ARRAY + 1), INIVAULT_E_TOOBIG);
    EXPECT_EQ(api.SetArrayCount(file, "List", INT32_MAX), INIVAULT_E_TOOBIG);

    // The largest array works and goes away again.
    ASSERT_EQ(api.SetArrayCount(file, "List", INIVAULT_MAX_ARRAY), 0);
    // At full size, index INIVAULT_MAX_ARRAY would append past the limit; INIVAULT_MAX_ARRAY - 1
    // is the last slot.
    EXPECT_EQ(api.SetArrayItemAt(file, "List", INIVAULT_MAX_ARRAY, "one more"), INIVAULT_E_TOOBIG);
    EXPECT_EQ(api.SetArrayItemAt(file, "List", INIVAULT_MAX_ARRAY - 1, "last"), 0);
    EXPECT_EQ(api.RemoveArrayItemAt(file, "List", 0), 0);
    // Removing item 0 moves "last" down from INIVAULT_MAX_ARRAY - 1, so this literal key must stay
    // INIVAULT_MAX_ARRAY - 2.
    EXPECT_EQ(GetText(file, "List.65534").text, "last");
    ASSERT_EQ(api.SetArrayCount(file, "List", 0), 0);

    // A change that would make the file too big is refused and leaves it as it was.
    const std::string full = folder.File("Full.ini");
    // The file is INIVAULT_MAX_FILE - 997 bytes ("; ", the x's and "\n"), which leaves room for a
    // short key but not for a 2000-character value.
    RewriteInPlace(full, "; " + std::string(INIVAULT_MAX_FILE - 1000, 'x') + "\n");
    OpenSettings nearlyFull(full, nullptr, nullptr);
    ASSERT_EQ(nearlyFull.Result(), 0);
    EXPECT_EQ(api.SetIniValueStr(nearlyFull, "Small", "fits"), 0);
    const std::string before = ReadWholeFile(full);
    // A refused change leaves both the bytes on disk and the value in memory as they were.
    EXPECT_EQ(api.SetIniValueStr(nearlyFull, "Large", std::string(2000, 'l').c_str()), INIVAULT_E_TOOBIG);
    EXPECT_EQ(ReadWholeFile(full), before);
    EXPECT_EQ(GetText(nearlyFull, "Large").result, INIVAULT_S_DEFAULT);
    EXPECT_EQ(GetText(nearlyFull, "Small").text, "fits");

    // The handle table is bounded too; closing makes room again.
    std::vector<int32_t> handles;
    int32_t handle = 0;
    // The bound of INIVAULT_MAX_HANDLES + 1 keeps the loop finite even if no limit were enforced.
    while (handles.size() < INIVAULT_MAX_HANDLES + 1 &&
           api.OpenIniFile(path.c_str(), nullptr, nullptr, &handle) == 0)
        handles.push_back(handle);
    EXPECT_EQ(handles.size(), INIVAULT_MAX_HANDLES - 2u); // two are open above
    // A failed open also resets the output handle to 0.
    EXPECT_EQ(api.OpenIniFile(path.c_str(), nullptr, nullptr, &handle), INIVAULT_E_TOOBIG);
    EXPECT_EQ(handle, 0);
    for (const int32_t open : handles)
        EXPECT_EQ(api.CloseIniFile(open, 0), 0);
    // After the batch of handles is closed, opening works again.
    OpenSettings another(path);
    EXPECT_EQ(another.Result(), 0);

    // A file that is too big to read does not open.
    const std::string huge = folder.File("Huge.ini");
    // INIVAULT_MAX_FILE x's plus three more bytes go past the size limit.
    RewriteInPlace(huge, "; " + std::string(INIVAULT_MAX_FILE, 'x') + "\n");
    OpenSettings tooBig(huge);
    EXPECT_EQ(tooBig.Result(), INIVAULT_E_TOOBIG);
    EXPECT_EQ(tooBig.Handle(), 0);
}

TEST_F(InivaultTest, OpeningCreatesTheFileButNeverItsFolder) {
    struct Case {
        std::string path;
        int32_t result;
    };
    // Missing folders and a path that names the folder itself fail with INIVAULT_E_IO. A trailing
    // slash, "..", and an empty path name no file and give INIVAULT_E_INVALIDARG.
    const Case cases[] = {
        {folder.File("missing/Settings.ini"), INIVAULT_E_IO},
        {folder.File("missing/deeper/Settings.ini"), INIVAULT_E_IO},
        {folder.Path(), INIVAULT_E_IO},
        {folder.Path() + "/", INIVAULT_E_INVALIDARG},
        {folder.File(".."), INIVAULT_E_INVALIDARG},
        {"", INIVAULT_E_INVALIDARG},
    };
    for (const auto& c : cases) {
        // The 77 prefill shows that every failed open sets the output handle to 0.
        int32_t handle = 77;
        EXPECT_EQ(api.OpenIniFile(c.path.c_str(), "1_0_0", "Kestrel", &handle), c.result) << c.path;
        EXPECT_EQ(handle, 0) << c.path;
    }
    int32_t handle = 77;
    EXPECT_EQ(api.OpenIniFile(nullptr, "1_0_0", "Kestrel", &handle), INIVAULT_E_INVALIDARG);
    EXPECT_EQ(handle, 0);
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    // Control characters would break the header comment.
    EXPECT_EQ(api.OpenIniFile(path.c_str(), "1\n[x]", "Kestrel", &handle), INIVAULT_E_INVALIDARG);
    // A refused open does not create the file.
    EXPECT_FALSE(std::filesystem::exists(path));

    OpenSettings file(path);
    ASSERT_EQ(file.Result(), 0);
    // A new file gets only the header; keys without a node go before the first section, and a
    // blank line comes before each section.
    EXPECT_EQ(ReadWholeFile(path), "; application=Kestrel\n; version=1_0_0\n\n");
    ASSERT_EQ(api.SetIniValueInt(file, "RendererType", 1), 0);
    ASSERT_EQ(api.SetIniValueStr(file, "Skin\\Name", "Dark"), 0);
    EXPECT_EQ(ReadWholeFile(path),
              "; application=Kestrel\n; version=1_0_0\n\nRendererType=1\n\n[Skin]\nName=Dark\n");

    // A second handle on the same file, by another spelling, shares its contents.
    OpenSettings second(folder.Path() + "/./Settings.ini");
    ASSERT_EQ(second.Result(), 0);
    EXPECT_NE(second.Handle(), file.Handle());
    ASSERT_EQ(api.SetIniValueInt(second, "RendererType", 0), 0);
    int32_t value = -1;
    EXPECT_EQ(GetInt(file, "RendererType", 1, value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(second.Close(), 0);
    // Closing the second handle leaves the first one working.
    EXPECT_EQ(api.SetIniValueInt(file, "RendererType", 1), 0);
}

TEST_F(InivaultTest, AnotherVersionIsRecordedNotRefused) {
    {
        OpenSettings file(path, "1_0_0", "Kestrel");
        ASSERT_EQ(file.Result(), 0);
        ASSERT_EQ(api.SetIniValueInt(file, "CurrentSkinIndex", 3), 0);
    }
    // Opening does not write: the version is recorded with the next change.
    OpenSettings file(path, "2_1_0", "Kestrel");
    ASSERT_EQ(file.Result(), 0);
    int32_t value = -1;
    EXPECT_EQ(GetInt(file, "CurrentSkinIndex", 0, value), 0);
    EXPECT_EQ(value, 3);
    // Reading under the new version has left the file as it was.
    EXPECT_EQ(ReadWholeFile(path), "; application=Kestrel\n; version=1_0_0\n\nCurrentSkinIndex=3\n");
    ASSERT_EQ(api.SetIniValueInt(file, "CurrentSkinIndex", 4), 0);
    // The first change rewrites the header with the version given at open.
    EXPECT_EQ(ReadWholeFile(path), "; application=Kestrel\n; version=2_1_0\n\nCurrentSkinIndex=4\n");
    // No version given: what is recorded stays.
    OpenSettings again(path, nullptr, nullptr);
    ASSERT_EQ(again.Result(), 0);
    // Opening with a null version and application keeps the recorded "2_1_0".
    ASSERT_EQ(api.SetIniValueInt(again, "CurrentSkinIndex", 3), 0);
    EXPECT_EQ(ReadWholeFile(path), "; application=Kestrel\n; version=2_1_0\n\nCurrentSkinIndex=3\n");
}

TEST_F(InivaultTest, LinesItCannotReadAreKeptAndSkipped) {
    struct Case {
        const char* name;
        std::string lineEnd;
        std::string bom;
    };
    // One case uses "\n" without a BOM, the other "\r\n" after a UTF-8 BOM; lines joins the given
    // lines with the case's line end and puts the BOM first.
    const Case cases[] = {{"LF", "\n", ""}, {"CRLF with BOM", "\r\n", "\xEF\xBB\xBF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = [&](std::initializer_list<std::string> all) {
            std::string text = c.bom;
            for (const auto& line : all)
                text += line + c.lineEnd;
            return text;
        };
        const std::string edited = folder.File(std::string(c.name) + ".ini");
        // The lines include ones without '=', with an empty key, an unclosed section, an empty
        // section name and a NUL byte, plus a duplicate key and a second section that differs only
        // in case.
        RewriteInPlace(edited, lines({
                                   "; written by hand",
                                   "# another comment",
                                   "garbage without equals",
                                   "=no key",
                                   "[unclosed",
                                   "[]",
                                   std::string("nul\0inside=1", 12),
                                   "Key=1",
                                   "  Spaced Key  =  spaced value  ",
                                   "[Node]",
                                   "dup=first",
                                   "dup=second",
                                   "",
                                   "[node]",
                                   "b=2",
                               }));
        OpenSettings file(edited, nullptr, nullptr);
        ASSERT_EQ(file.Result(), 0);
        int32_t value = -1;
        EXPECT_EQ(GetInt(file, "Key", 0, value), 0);
        EXPECT_EQ(value, 1);
        // Blanks around the key and the value are dropped when reading.
        EXPECT_EQ(GetText(file, "Spaced Key").text, "spaced value");
        // Of two equal keys, the first is the one read.
        EXPECT_EQ(GetText(file, "Node\\dup").text, "first");
        // The first of two equal sections is the one used.
        EXPECT_EQ(GetText(file, "Node\\b").result, INIVAULT_S_DEFAULT);
        // Lines the parser cannot read yield no keys.
        EXPECT_EQ(KeyNames(file, nullptr), (std::vector<std::string>{"Key", "Spaced Key"}));

        ASSERT_EQ(api.SetIniValueInt(file, "Key", 2), 0);
        ASSERT_EQ(api.SetIniValueStr(file, "Spaced Key", "new"), 0);
        ASSERT_EQ(api.SetIniValueStr(file, "Node\\added", "x"), 0);
        // Every line the parser could not read stays byte for byte. The changed line keeps its key
        // spelling, its blanks and the two blanks after '='. The new key goes at the end of the
        // first [Node], before its blank line.
        EXPECT_EQ(ReadWholeFile(edited), lines({
                                             "; written by hand",
                                             "# another comment",
                                             "garbage without equals",
                                             "=no key",
                                             "[unclosed",
                                             "[]",
                                             std::string("nul\0inside=1", 12),
                                             "Key=2",
                                             "  Spaced Key  =  new",
                                             "[Node]",
                                             "dup=first",
                                             "dup=second",
                                             "added=x",
                                             "",
                                             "[node]",
                                             "b=2",
                                         }));
    }
}

TEST_F(InivaultTest, PermissionsOfTheFileAreKept) {
    {
        OpenSettings file(path);
        ASSERT_EQ(file.Result(), 0);
    }
    // The file already exists from the first open, so the chmod applies to it before any write.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    OpenSettings file(path);
    ASSERT_EQ(api.SetIniValueInt(file, "Key", 1), 0);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mode set above survives a write.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(InivaultTest, AReadOnlyFileOpensButIsNotReplaced) {
    // Root bypasses file permissions, so the refusal could not be observed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    {
        OpenSettings file(path);
        ASSERT_EQ(api.SetIniValueInt(file, "Key", 1), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0440), 0);
    const std::string before = ReadWholeFile(path);
    // Opening under another version succeeds because opening does not write; only the next change
    // would rewrite the header.
    OpenSettings readOnly(path, "9_9_9", "Kestrel");
    ASSERT_EQ(readOnly.Result(), 0);
    int32_t value = 0;
    EXPECT_EQ(GetInt(readOnly, "Key", 0, value), 0);
    EXPECT_EQ(value, 1);
    // The change is refused with INIVAULT_E_IO and the file keeps its bytes.
    EXPECT_EQ(api.SetIniValueInt(readOnly, "Key", 2), INIVAULT_E_IO);
    EXPECT_EQ(ReadWholeFile(path), before);
}

} // namespace
} // namespace inivault_test
