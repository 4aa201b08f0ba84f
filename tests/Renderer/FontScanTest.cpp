// The font file scan: naming tables from well-formed, truncated and hostile
// bytes, the registry's slot rules, and agreement with fontconfig's own
// reader (fc-scan) for every font file of the machine.
#include "Platform/FontFiles.h"
#include "Renderer/FontRenderer/FontFileInfo.h"
#include "Renderer/FontRenderer/FontNameTable.h"
#include "Support/SpawnedProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace Oryx {
namespace {

// Writes the low 16 bits of v big-endian into b[at] and b[at + 1]; b must already hold at + 2
// bytes, since indexing a vector does not grow it.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}
// Writes big-endian as two halves, high half first: 0x00010000 becomes the bytes 00 01 00 00.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

// The encoding id at record offset 2 is never written, so it stays zero; platform 3 text is stored
// as two bytes per character with a zero high byte.
struct Record {
    std::uint16_t platform, language, nameId;
    std::string text; // Latin-1 for platform 1, ASCII widened for platform 3
};

// One font: offset table, a "name" table record and the naming table.
std::vector<std::uint8_t> Font(const std::vector<Record>& records) {
    // Zero-filled, so every field not written below stays 0. The layout is a 12-byte offset table,
    // one 16-byte table record, the 6-byte naming header, and 12 bytes per name record, with the
    // string storage appended after. For two records that is 12 + 16 + 6 + 24 = 58 bytes before
    // any text.
    std::vector<std::uint8_t> b(12 + 16 + 6 + records.size() * 12);
    // Version word, then a table count of 1 at offset 4.
    Put32(b, 0, 0x00010000);
    Put16(b, 4, 1);
    // The single table record's tag sits at byte 12; its offset field at 12 + 8 points at byte 28,
    // just past the record. Checksum and length stay zero.
    b[12] = 'n', b[13] = 'a', b[14] = 'm', b[15] = 'e';
    const std::size_t table = 28;
    Put32(b, 12 + 8, std::uint32_t(table));
    // The header's format word stays 0. The storage offset is relative to the table: 28 + 6 + 12n
    // is where the appended storage starts, so it is 6 + 12n.
    Put16(b, table + 2, std::uint32_t(records.size()));
    Put16(b, table + 4, std::uint32_t(6 + records.size() * 12));
    std::vector<std::uint8_t> storage;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        std::vector<std::uint8_t> text;
        // For platform 3 each character becomes a zero byte followed by the character, so "Bold"
        // takes 8 bytes; other platforms get one byte per character.
        for (char c : r.text) {
            if (r.platform == 3)
                text.push_back(0);
            text.push_back(std::uint8_t(c));
        }
        const std::size_t at = table + 6 + i * 12;
        Put16(b, at, r.platform);
        Put16(b, at + 4, r.language);
        Put16(b, at + 6, r.nameId);
        // Length in bytes, then the offset into storage. Offsets accumulate, so the first record's
        // text starts at 0 and the next starts right after it.
        Put16(b, at + 8, std::uint32_t(text.size()));
        Put16(b, at + 10, std::uint32_t(storage.size()));
        storage.insert(storage.end(), text.begin(), text.end());
    }
    b.insert(b.end(), storage.begin(), storage.end());
    return b;
}

// Fails the test when success differs from expectOk and prints the reader's error. The names are
// returned either way.
std::vector<FontNamePair> Read(const std::vector<std::uint8_t>& bytes, bool expectOk) {
    std::vector<FontNamePair> names;
    std::string error;
    EXPECT_EQ(ReadFontNames(bytes.data(), bytes.size(), names, error), expectOk) << error;
    return names;
}

TEST(FontNames, RecordsThatCountAndPairsInOrder) {
    const auto names = Read(Font({{3, 0x0409, 1, "Kestrel Sans"},
                                  {3, 0x0407, 2, "Fett"},       // another language: not used
                                  {3, 0x0409, 2, "Bold"},
                                  {1, 0, 1, "Kestrel Mac"},
                                  {1, 0, 2, "Italic"},
                                  {0, 0, 1, "Unicode platform"}}),
                            true);
    // Neither the 0x0407 record nor the platform 0 record makes a pair. Subfamilies come back
    // lower-cased, and the pairs follow the order of their records.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].family, u"Kestrel Sans");
    EXPECT_EQ(names[0].subfamily, u"bold");
    EXPECT_EQ(names[1].family, u"Kestrel Mac");
    EXPECT_EQ(names[1].subfamily, u"italic");
}

TEST(FontNames, TruncatedAndHostileFilesAreReadInsideTheirBytes) {
    const std::vector<std::uint8_t> good = Font({{3, 0x0409, 1, "A"}, {3, 0x0409, 2, "Regular"}});
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
    };
    const Case cases[] = {
        {"shorter than the header", [](auto& b) { b.resize(8); }},
        {"table records cut", [](auto& b) { b.resize(20); }},
        {"huge table count, no name table", [](auto& b) {
             // With 65535 claimed tables and no "name" tag anywhere, the reader must stop at the
             // end of the buffer rather than walk 65535 × 16 bytes of records.
             Put16(b, 4, 0xFFFF);
             std::fill(b.begin() + 12, b.end(), std::uint8_t('x'));
         }},
        {"name table offset past the end", [](auto& b) { Put32(b, 20, 0xFFFFFFF0u); }},
        {"huge name record count", [](auto& b) { Put16(b, 28 + 2, 0xFFFF); }},
        {"string offset past the end", [](auto& b) { Put16(b, 28 + 4, 0xFFFF); }},
        {"text length past the end", [](auto& b) { Put16(b, 28 + 6 + 8, 0xFFFF); }},
        {"collection with a huge count", [](auto& b) {
             b.assign({'t', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 12});
         }},
        {"collection offset past the end", [](auto& b) {
             b.assign({'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF});
         }},
    };
    // Each case spoils its own copy of the well-formed font, so one case's damage never reaches
    // the next.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.spoil(bytes);
        // Exact-size copies, so that a read past the end is caught by the sanitizer.
        std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        std::vector<FontNamePair> names;
        std::string error;
        // Every spoiled file must be refused with a non-empty message; returning true or leaving
        // the error blank both fail.
        EXPECT_FALSE(ReadFontNames(exact.data(), exact.size(), names, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(FontNames, RegistrySlotsAndReplacement) {
    // The registry is static and shared by all tests, so it is emptied before and after this test.
    LFontFileInfo::Clear();
    LFontFileInfo::Register(u"Kestrel", u"regular", "/a.ttf");
    LFontFileInfo::Register(u"Kestrel", u"bold italic", "/b.ttf");
    LFontFileInfo::Register(u"Kestrel", u"condensed", "/c.ttf");  // anything else is regular, replacing /a
    LFontFileInfo::Register(u"Other", u"italic", "/d.ttf");
    const auto& registry = LFontFileInfo::GetRegistry();
    // One entry per family: the three "Kestrel" files share an entry, and "Other" gets the second.
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry[0]->paths[LFontFileInfo::Regular], "/c.ttf");
    EXPECT_EQ(registry[0]->paths[LFontFileInfo::BoldItalic], "/b.ttf");
    EXPECT_EQ(registry[1]->id, 1);
    // PathOf takes id × 4 + slot, so family 1, slot 2 is the italic file "/d.ttf".
    EXPECT_EQ(LFontFileInfo::PathOf(1 * 4 + 2), "/d.ttf");
    // Id 9 was never registered, so the lookup yields an empty path.
    EXPECT_EQ(LFontFileInfo::PathOf(9 * 4), "");
    LFontFileInfo::Clear();
}

// Any code unit from 0x80 up becomes '?', the same mask applied to fc-scan's family bytes further
// down.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

// fc-scan styles are lower-cased because ReadFontNames returns lower-case subfamilies (see "bold"
// above).
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// fontconfig lists a font's families and styles in several languages and
// both the typographic (name ids 16, 17) and the legacy (1, 2) names; ours
// must be among them. Names outside ASCII are compared as '?'.
TEST(FontNames, ScanAgreesWithFcScanForEveryFontFile) {
    // Gathers the .ttf and .ttc files of every font folder; the test needs at least one.
    std::vector<std::string> files;
    for (const std::string& folder : Platform::ListFontFolders())
        for (const char* suffix : {".ttf", ".ttc"})
            for (const std::string& path : Platform::ListFilesWithSuffix(folder, suffix))
                files.push_back(path);
    ASSERT_FALSE(files.empty());
    // fontconfig's format string prints one line per face: the path, then the families and then
    // the styles, each list joined by commas.
    std::vector<std::string> args{"--format", "%{file}|%{family}|%{style}\\n"};
    args.insert(args.end(), files.begin(), files.end());
    test_support::SpawnedProcess scan("fc-scan", args, ::testing::TempDir() + "fc_scan", true);
    const auto result = scan.Wait(std::chrono::seconds(120));
    ASSERT_TRUE(result.has_value());
    // A multimap, because a .ttc collection yields one line per face under the same path.
    std::multimap<std::string, std::pair<std::string, std::string>> fc;  // file -> families, styles
    std::istringstream lines(result->out);
    for (std::string line; std::getline(lines, line);) {
        // The line is split at its first two '|'; a line without both is skipped.
        const std::size_t a = line.find('|');
        const std::size_t b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        // Wrapping each list in commas makes find match whole entries only: ",Arial," is found in
        // ",Arial,Arial Narrow," but ",Aria," is not.
        fc.emplace(line.substr(0, a), std::make_pair("," + line.substr(a + 1, b - a - 1) + ",",
                                                     "," + Lower(line.substr(b + 1)) + ","));
    }
    int checked = 0;
    for (const std::string& path : files) {
        std::vector<std::uint8_t> data;
        // The file is read into memory with a cap of 256 << 20 bytes, that is 256 MiB.
        ASSERT_TRUE(Platform::ReadFileBytes(path, std::size_t(256) << 20, data));
        std::vector<FontNamePair> names;
        std::string error;
        EXPECT_TRUE(ReadFontNames(data.data(), data.size(), names, error)) << path << ": " << error;
        EXPECT_FALSE(names.empty()) << path;
        // Every face fc-scan reported for this path is a candidate for each of our pairs.
        const auto range = fc.equal_range(path);
        EXPECT_NE(range.first, range.second) << "fc-scan did not report " << path;
        for (const FontNamePair& pair : names) {
            const std::string family = "," + Narrow(pair.family) + ",";
            const std::string style = "," + Narrow(pair.subfamily) + ",";
            bool found = false;
            // A pair passes when its family and its style both appear in the same fc-scan face;
            // the search stops at the first such face.
            for (auto it = range.first; it != range.second && !found; ++it) {
                std::string fcFamilies = it->second.first;
                std::string fcStyles = it->second.second;
                // Non-ASCII bytes are masked so they compare with the '?' written by Narrow.
                for (char& ch : fcFamilies)
                    if (static_cast<unsigned char>(ch) >= 0x80)
                        ch = '?';
                found = fcFamilies.find(family) != std::string::npos && fcStyles.find(style) != std::string::npos;
            }
            EXPECT_TRUE(found) << path << ": " << Narrow(pair.family) << " / " << Narrow(pair.subfamily);
            ++checked;
        }
    }
    // Keeps the test from passing when no pair was ever compared.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace Oryx
