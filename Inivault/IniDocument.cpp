/*
 * Parses a settings file into sections of lines and edits it so that only the lines an edit
 * touches change. Parse decodes the bytes, splits them at "\n" and takes the line ending from the
 * first line end. It puts lines before any header into the leading section and the rest into named
 * sections. Each section's index maps a case-folded key to the line of its first entry. Reindex
 * rebuilds the index after removals, and InsertLine patches it after an insertion.
 */
#include "IniDocument.h"

#include "IniEncoding.h"
#include "IniSyntax.h"

#include <algorithm>
#include <array>
#include <utility>

namespace inivault {
namespace {

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t';
}

// Reads "; name=value" (or "#"); false when the comment line is not that.
bool MetadataValue(std::string_view text, std::string_view name, std::string_view& value) {
    // Example: for name "version", the line "  ;  Version = 2 " yields "2". The line ";
    // versions=2" fails because the text after the name does not begin with "=".
    std::string_view rest = TrimBlanks(text);
    if (rest.empty() || (rest.front() != ';' && rest.front() != '#'))
        return false;
    rest = TrimBlanks(rest.substr(1));
    if (rest.size() < name.size() || !EqualFolded(rest.substr(0, name.size()), name))
        return false;
    rest = TrimBlanks(rest.substr(name.size()));
    if (rest.empty() || rest.front() != '=')
        return false;
    value = TrimBlanks(rest.substr(1));
    return true;
}

} // namespace

IniDocument::Line IniDocument::MakeLine(std::string_view text) {
    Line line;
    line.text.assign(text);
    // A NUL byte makes the line Unreadable before any other test, so the line is kept verbatim and
    // never becomes a key.
    if (text.find('\0') != std::string_view::npos) {
        line.kind = Line::Kind::Unreadable;
        return line;
    }
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) {
        line.kind = Line::Kind::Blank;
        return line;
    }
    if (trimmed.front() == ';' || trimmed.front() == '#') {
        line.kind = Line::Kind::Comment;
        return line;
    }
    // The first "=" splits key from value, so a key never contains "=". A line with no "=" gets an
    // empty key and is Unreadable.
    const std::size_t equals = text.find('=');
    const std::string_view key =
        equals == std::string_view::npos ? std::string_view() : TrimBlanks(text.substr(0, equals));
    // A "[" that did not make a section header, or a line without a key.
    if (trimmed.front() == '[' || key.empty()) {
        line.kind = Line::Kind::Unreadable;
        return line;
    }
    // valueOffset skips the blanks after "=" so that Set can keep the key and its spacing.
    // Example: "  Name = x" has "=" at 7 and a blank at 8, giving offset 9.
    std::size_t offset = equals + 1;
    while (offset < text.size() && IsBlankChar(text[offset]))
        ++offset;
    line.kind = Line::Kind::Entry;
    line.key.assign(key);
    line.value = DecodeValue(TrimBlanks(text.substr(equals + 1)));
    line.valueOffset = offset;
    return line;
}

IniDocument::Line IniDocument::MakeEntry(std::string_view key, std::string_view value) {
    Line line;
    line.kind = Line::Kind::Entry;
    line.key.assign(key);
    line.value.assign(value);
    line.text.reserve(key.size() + 1 + value.size());
    line.text.append(key).append("=").append(EncodeValue(value));
    line.valueOffset = key.size() + 1;
    return line;
}

IniDocument IniDocument::Parse(std::string_view fileBytes) {
    IniDocument document;
    DecodedFile file = DecodeFile(fileBytes);
    document.encoding_ = file.encoding;
    document.trailing_ = std::move(file.trailing);
    const std::string_view bytes = file.text;
    // Only the first line that ends in "\n" sets crlf_. A file with no "\n" keeps the "\n"
    // default.
    bool firstLineEnd = true;
    std::size_t position = 0;
    while (position < bytes.size()) {
        const std::size_t newline = bytes.find('\n', position);
        std::string_view text = bytes.substr(
            position, newline == std::string_view::npos ? std::string_view::npos : newline - position);
        position = newline == std::string_view::npos ? bytes.size() : newline + 1;
        const bool crlf = !text.empty() && text.back() == '\r';
        // Carriage returns at the end of a line belong to its line end (also
        // on a last line without "\n"), so that a line reads back the same.
        while (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (newline != std::string_view::npos) {
            if (firstLineEnd)
                document.crlf_ = crlf;
            firstLineEnd = false;
        }
        const std::string_view trimmed = TrimBlanks(text);
        // A header needs brackets at both ends of the trimmed line, no NUL and a non-blank name.
        // "[ ]" falls through to MakeLine and becomes Unreadable. A repeated header starts another
        // section with the same name.
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']' &&
            text.find('\0') == std::string_view::npos) {
            const std::string_view name = TrimBlanks(trimmed.substr(1, trimmed.size() - 2));
            if (!name.empty()) {
                Section section;
                section.name.assign(name);
                section.header.assign(text);
                document.sections_.push_back(std::move(section));
                continue;
            }
        }
        // Lines before the first header go to the leading section, which exists from construction.
        document.sections_.back().lines.push_back(MakeLine(text));
    }
    for (Section& section : document.sections_)
        Reindex(section);
    return document;
}

std::string IniDocument::Serialize() const {
    // Every line, the last included, is followed by this line end.
    const std::string_view lineEnd = crlf_ ? "\r\n" : "\n";
    std::size_t size = 0;
    for (const Section& section : sections_) {
        size += section.header.size() + lineEnd.size();
        for (const Line& line : section.lines)
            size += line.text.size() + lineEnd.size();
    }
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0)
            text.append(sections_[i].header).append(lineEnd);
        for (const Line& line : sections_[i].lines)
            text.append(line.text).append(lineEnd);
    }
    return EncodeFile(encoding_, text, trailing_);
}

bool IniDocument::IsEmpty() const {
    return sections_.size() == 1 && sections_.front().lines.empty();
}

void IniDocument::Reindex(Section& section) {
    section.index.clear();
    for (std::size_t i = 0; i < section.lines.size(); ++i) {
        Line& line = section.lines[i];
        if (line.kind == Line::Kind::Entry)
            line.primary = section.index.emplace(FoldCase(line.key), i).second;
    }
}

void IniDocument::InsertLine(Section& section, std::size_t position, Line line) {
    if (line.kind == Line::Kind::Entry)
        line.primary = section.index.emplace(FoldCase(line.key), position).second;
    section.lines.insert(section.lines.begin() + static_cast<std::ptrdiff_t>(position), std::move(line));
    // Only the lines after the new one moved.
    for (std::size_t i = position + 1; i < section.lines.size(); ++i) {
        const Line& moved = section.lines[i];
        // Only primary entries appear in the index, so only their stored positions move up by one.
        if (moved.kind == Line::Kind::Entry && moved.primary)
            section.index[FoldCase(moved.key)] = i;
    }
}

const IniDocument::Section* IniDocument::FindSection(std::string_view node) const {
    // The first named section that matches wins, so the later section of a repeated header is
    // never found.
    if (node.empty())
        return &sections_.front();
    for (std::size_t i = 1; i < sections_.size(); ++i)
        if (EqualFolded(sections_[i].name, node))
            return &sections_[i];
    return nullptr;
}

IniDocument::Section& IniDocument::SectionFor(std::string_view node) {
    if (const Section* found = FindSection(node))
        return sections_[static_cast<std::size_t>(found - sections_.data())];
    // A blank line separates the new section from the one before it.
    Section& last = sections_.back();
    const bool lastIsLeading = sections_.size() == 1;
    // An empty named section still gets a blank line before the new header. An empty leading
    // section does not, so a new document does not start with a blank line.
    if (last.lines.empty() ? !lastIsLeading : last.lines.back().kind != Line::Kind::Blank)
        last.lines.push_back(MakeLine(""));
    Section section;
    section.name.assign(node);
    section.header.append("[").append(node).append("]");
    sections_.push_back(std::move(section));
    return sections_.back();
}

std::size_t IniDocument::InsertPosition(const Section& section) const {
    // After the section's last entry, so that comments and blank lines that
    // end the section stay in front of the next header.
    for (std::size_t i = section.lines.size(); i-- > 0;)
        if (section.lines[i].kind == Line::Kind::Entry)
            return i + 1;
    // A named section without entries gets its first key right below its header.
    if (&section != &sections_.front())
        return 0;
    // The first key of the leading section goes below the comment block at
    // the top of the file and the blank lines after it.
    std::size_t position = 0;
    while (position < section.lines.size() && section.lines[position].kind == Line::Kind::Comment)
        ++position;
    while (position < section.lines.size() && section.lines[position].kind == Line::Kind::Blank)
        ++position;
    // Example: lines Comment, Comment, Blank, Comment give position 3, so the key goes before the
    // second comment.
    return position;
}

const std::string* IniDocument::Find(std::string_view node, std::string_view key) const {
    const Section* section = FindSection(node);
    if (section == nullptr)
        return nullptr;
    const auto found = section->index.find(FoldCase(key));
    // The pointer refers into the section's line vector and stays valid only until the document
    // next changes.
    return found == section->index.end() ? nullptr : &section->lines[found->second].value;
}

void IniDocument::Set(std::string_view node, std::string_view key, std::string_view value) {
    Section& section = SectionFor(node);
    const auto found = section.index.find(FoldCase(key));
    if (found != section.index.end()) {
        Line& line = section.lines[found->second];
        // An existing key keeps its own spelling and the spacing before its value. Everything
        // after "=" and its blanks is replaced.
        line.text.resize(line.valueOffset);
        line.text.append(EncodeValue(value));
        line.value.assign(value);
        return;
    }
    const std::size_t position = InsertPosition(section);
    const bool atEnd = position == section.lines.size();
    InsertLine(section, position, MakeEntry(key, value));
    // Example: "[a]", "x=1", "[b]" with y set under a gives "x=1", "y=..." and a blank line before
    // "[b]". A new section is always last, so it gets no such line.
    if (atEnd && &section != &sections_.back())
        InsertLine(section, position + 1, MakeLine(""));
}

void IniDocument::EraseIf(std::string_view node, const std::function<bool(std::string_view)>& test) {
    const Section* found = FindSection(node);
    if (found == nullptr)
        return;
    Section& section = sections_[static_cast<std::size_t>(found - sections_.data())];
    std::erase_if(section.lines, [&](const Line& line) {
        return line.kind == Line::Kind::Entry && test(FoldCase(line.key));
    });
    // Every entry of a matching key is removed, duplicates included, and the header stays. Removal
    // shifts later lines, so the whole index is rebuilt.
    Reindex(section);
}

void IniDocument::Erase(std::string_view node, std::string_view key) {
    const std::string folded = FoldCase(key);
    EraseIf(node, [&](std::string_view candidate) { return candidate == folded; });
}

bool IniDocument::HasNode(std::string_view node) const {
    if (node.empty())
        return !sections_.front().index.empty();
    return FindSection(node) != nullptr;
}

std::vector<const std::string*> IniDocument::Keys(std::string_view node) const {
    std::vector<const std::string*> keys;
    const Section* section = FindSection(node);
    if (section == nullptr)
        return keys;
    keys.reserve(section->index.size());
    for (const Line& line : section->lines)
        if (line.kind == Line::Kind::Entry && line.primary)
            keys.push_back(&line.key);
    return keys;
}

bool IniDocument::RecordMetadata(const char* application, const char* version) {
    Section& leading = sections_.front();
    std::size_t blockEnd = 0;
    // blockEnd counts the comment lines at the very top. Only those lines are searched, and new
    // metadata lines go right after them.
    while (blockEnd < leading.lines.size() && leading.lines[blockEnd].kind == Line::Kind::Comment)
        ++blockEnd;
    const std::array<std::pair<std::string_view, const char*>, 2> items{{
        {"application", application},
        {"version", version},
    }};
    bool changed = false;
    bool inserted = false;
    for (const auto& [name, wanted] : items) {
        if (wanted == nullptr)
            continue;
        std::string text = "; ";
        text.append(name).append("=").append(wanted);
        bool present = false;
        // Only the first matching comment is checked, and it is rewritten only when its trimmed
        // value differs. For wanted "1", "; version = 1 " is left as written.
        for (std::size_t i = 0; i < blockEnd && !present; ++i) {
            std::string_view recorded;
            if (!MetadataValue(leading.lines[i].text, name, recorded))
                continue;
            present = true;
            if (recorded != wanted) {
                leading.lines[i] = MakeLine(text);
                changed = true;
            }
        }
        if (!present) {
            leading.lines.insert(leading.lines.begin() + static_cast<std::ptrdiff_t>(blockEnd),
                                 MakeLine(text));
            ++blockEnd;
            changed = inserted = true;
        }
    }
    // Example: an empty document with both items gets "; application=X", "; version=1" and then a
    // blank line that separates the block from the keys.
    if (inserted && (blockEnd == leading.lines.size() || leading.lines[blockEnd].kind != Line::Kind::Blank))
        leading.lines.insert(leading.lines.begin() + static_cast<std::ptrdiff_t>(blockEnd), MakeLine(""));
    // Inserted lines shift entries down, so positions are rebuilt. A rewrite replaces one comment
    // with another and moves nothing.
    if (inserted)
        Reindex(leading);
    return changed;
}

} // namespace inivault
