// The contents of one settings file: every line as it was read (comments,
// blank and unreadable lines included), grouped into sections, with an index
// of the keys of each section. Editing changes only the lines it concerns, so
// writing the document back reproduces everything else byte for byte.
#pragma once

#include "IniEncoding.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace inivault {

class IniDocument {
public:
    // The file's bytes in any encoding of IniEncoding.h; Serialize writes
    // them back in that encoding.
    static IniDocument Parse(std::string_view bytes);
    std::string Serialize() const;

    bool IsEmpty() const;

    // Node "" is the leading section. Names compare case-insensitively.
    const std::string* Find(std::string_view node, std::string_view key) const;
    void Set(std::string_view node, std::string_view key, std::string_view value);
    // Removes every entry of the node whose case-folded key satisfies the test.
    void EraseIf(std::string_view node, const std::function<bool(std::string_view foldedKey)>& test);
    void Erase(std::string_view node, std::string_view key);

    // A named node exists when its header is present; the leading section
    // when it holds a key.
    bool HasNode(std::string_view node) const;
    // The node's distinct keys in file order.
    std::vector<const std::string*> Keys(std::string_view node) const;

    // Writes "; application=..." and "; version=..." into the comment block
    // at the top of the file (nullptr leaves that line alone). Returns true
    // when a line changed.
    bool RecordMetadata(const char* application, const char* version);

private:
    struct Line {
        enum class Kind { Blank, Comment, Entry, Unreadable };
        Kind kind = Kind::Blank;
        std::string text;            // the line as in the file, without its line end
        std::string key;             // Entry: the key as written
        std::string value;           // Entry: the decoded value
        std::size_t valueOffset = 0; // Entry: where the value starts in text
        bool primary = false;        // Entry: the first entry of its key in the section
    };

    struct Section {
        std::string name;   // empty for the leading section
        std::string header; // the header line as in the file
        std::vector<Line> lines;
        std::unordered_map<std::string, std::size_t> index; // folded key -> line of its primary entry
    };

    static Line MakeLine(std::string_view text);
    static Line MakeEntry(std::string_view key, std::string_view value);
    static void Reindex(Section& section);
    static void InsertLine(Section& section, std::size_t position, Line line);

    const Section* FindSection(std::string_view node) const;
    Section& SectionFor(std::string_view node);
    std::size_t InsertPosition(const Section& section) const;

    std::vector<Section> sections_{1}; // sections_[0] is the leading section
    bool crlf_ = false;
    FileEncoding encoding_ = FileEncoding::Utf8;
    std::string trailing_; // an odd last byte of a UTF-16 file
};

} // namespace inivault
