/*
 * Reads the family and subfamily names from the naming tables of TrueType/OpenType data.
 * ReadFontNames tells a single font from a collection, and ReadFont walks one font's table
 * directory to its naming table and reads the name records. Every read goes through a Bytes view,
 * and its Has check runs before the offsets it guards are read. A failure in one font of a
 * collection does not stop the others. The error text then holds the reason of the last font that
 * failed.
 */
#include "Renderer/FontRenderer/FontNameTable.h"

namespace Oryx {

namespace {

// Big-endian reads within [0, size).
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Written as a subtraction so that offset + length cannot wrap: with size 100, offset 90 and
    // length 20, the test is 20 <= 10, which is false.
    bool Has(std::size_t offset, std::size_t length) const {
        return offset <= m_size && length <= m_size - offset;
    }
    std::uint16_t U16(std::size_t offset) const {
        return static_cast<std::uint16_t>((m_data[offset] << 8) | m_data[offset + 1]);
    }
    std::uint32_t U32(std::size_t offset) const {
        return (std::uint32_t(m_data[offset]) << 24) | (std::uint32_t(m_data[offset + 1]) << 16) |
               (std::uint32_t(m_data[offset + 2]) << 8) | std::uint32_t(m_data[offset + 3]);
    }
    std::uint8_t U8(std::size_t offset) const { return m_data[offset]; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

char16_t Lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// One font's naming table at `fontOffset`.
bool ReadFont(const Bytes& bytes, std::size_t fontOffset, std::vector<FontNamePair>& names, std::string& error) {
    if (!bytes.Has(fontOffset, 12)) {
        error = "offset table past the end";
        return false;
    }
    // The offset table is 12 bytes, with its table count at +4. It is followed by 16-byte records:
    // tag, checksum, offset at +8, length.
    const std::uint16_t tableCount = bytes.U16(fontOffset + 4);
    std::size_t nameOffset = 0;
    bool found = false;
    for (std::uint32_t i = 0; i < tableCount; ++i) {
        const std::size_t record = fontOffset + 12 + std::size_t(i) * 16;
        if (!bytes.Has(record, 16)) {
            error = "table records past the end";
            return false;
        }
        // A record whose tag starts with a zero byte ends the search, as if the directory ended
        // there.
        if (bytes.U8(record) == 0)
            break;
        char tag[4];
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t c = bytes.U8(record + k);
            // The tag is lower-cased, so "NAME" matches as well as "name".
            tag[k] = static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
        }
        if (tag[0] == 'n' && tag[1] == 'a' && tag[2] == 'm' && tag[3] == 'e') {
            nameOffset = bytes.U32(record + 8);
            found = true;
            break;
        }
    }
    if (!found)
        return true; // no naming table: the font is skipped
    if (!bytes.Has(nameOffset, 6)) {
        error = "naming table past the end";
        return false;
    }
    // Naming table header: format, record count at +2, and string storage offset at +4 from the
    // table's start. The 12-byte records follow at +6.
    const std::uint16_t count = bytes.U16(nameOffset + 2);
    const std::size_t storage = nameOffset + bytes.U16(nameOffset + 4);
    std::u16string family;
    std::u16string subfamily;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t record = nameOffset + 6 + std::size_t(i) * 12;
        if (!bytes.Has(record, 12)) {
            error = "name records past the end";
            return false;
        }
        const std::uint16_t platform = bytes.U16(record);
        const std::uint16_t language = bytes.U16(record + 4);
        const std::uint16_t nameId = bytes.U16(record + 6);
        const std::uint16_t length = bytes.U16(record + 8);
        const std::size_t text = storage + bytes.U16(record + 10);
        // Only name id 1 (family) and name id 2 (subfamily) are read.
        if (nameId != 1 && nameId != 2)
            continue;
        // Macintosh English (platform 1, language 0) and Windows US English (platform 3, language
        // 0x0409); every other record is ignored.
        const bool mac = platform == 1 && language == 0;
        const bool windows = platform == 3 && language == 0x0409;
        if (!mac && !windows)
            continue;
        if (!bytes.Has(text, length)) {
            error = "name text past the end";
            // The bad record is skipped and later records are still read, but the error left set
            // makes the font's result false.
            continue; // this record only
        }
        std::u16string value;
        if (mac) {
            // Single bytes, taken as Latin-1.
            for (std::size_t k = 0; k < length; ++k)
                value.push_back(static_cast<char16_t>(bytes.U8(text + k)));
        } else {
            // Windows text is big-endian UTF-16; an odd trailing byte is dropped, so a length of 7
            // gives 3 code units.
            for (std::size_t k = 0; k + 1 < length; k += 2)
                value.push_back(static_cast<char16_t>(bytes.U16(text + k)));
        }
        if (value.empty())
            continue;
        // Each id is filled only while its slot is empty. Once both are set, the pair is appended
        // and both slots are reset, so records in the order family, subfamily, family, subfamily
        // yield two pairs.
        if (nameId == 1 && family.empty()) {
            family = std::move(value);
        } else if (nameId == 2 && subfamily.empty()) {
            for (char16_t& c : value)
                c = Lower(c);
            subfamily = std::move(value);
        }
        if (!family.empty() && !subfamily.empty()) {
            names.push_back(FontNamePair{std::move(family), std::move(subfamily)});
            family.clear();
            subfamily.clear();
        }
    }
    // Also false when a record's text was out of range, even though later pairs were still
    // appended.
    return error.empty();
}

} // namespace

bool ReadFontNames(const std::uint8_t* data, std::size_t size, std::vector<FontNamePair>& names, std::string& error) {
    error.clear();
    const Bytes bytes(data, size);
    if (data == nullptr || !bytes.Has(0, 12)) {
        error = "file shorter than its header";
        return false;
    }
    if (bytes.U32(0) != 0x74746366u) // "ttcf"
        return ReadFont(bytes, 0, names, error);
    // Collection header: tag, version, font count at +8, then one 4-byte offset per font from +12,
    // each measured from the start of the data.
    const std::uint32_t count = bytes.U32(8);
    bool ok = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 12 + std::size_t(i) * 4;
        if (!bytes.Has(entry, 4)) {
            error = "collection offsets past the end";
            return false;
        }
        std::string fontError;
        // Each font gets its own error text, so an earlier font's error does not make a later one
        // fail. A failure is copied out and reading goes on.
        if (!ReadFont(bytes, bytes.U32(entry), names, fontError)) {
            error = fontError;
            ok = false;
        }
    }
    return ok;
}

} // namespace Oryx
