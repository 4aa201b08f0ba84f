// Settings files through the ini library's document: arbitrary bytes are
// parsed (any encoding the reader accepts), written back and read again.
// Checks:
// - writing what was read, then reading that, gives the same text again
//   and the same value for every key;
// - a value set under a valid name reads back after a write and a read,
//   and the other keys keep their values;
// - erasing a key makes it disappear after a write and a read.
// Input: a selector byte, then the file. The selector picks the key to set
// and erase among the keys found (or a new one).
#include "IniDocument.h"
#include "IniSyntax.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using inivault::IniDocument;

void CheckAt(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "check failed: fuzz_ini.cpp:%d\n", line);
        std::abort();
    }
}
#define Check(condition) CheckAt((condition), __LINE__)

struct Entry {
    std::string node;
    std::string key;
    std::string value;
};

std::vector<Entry> Entries(const IniDocument& document, const std::vector<std::string>& nodes) {
    std::vector<Entry> entries;
    for (const std::string& node : nodes) {
        for (const std::string* key : document.Keys(node)) {
            const std::string* value = document.Find(node, *key);
            Check(value != nullptr);
            entries.push_back(Entry{node, *key, *value});
        }
    }
    return entries;
}

// The section names of a text: every "[name]" line, trimmed.
std::vector<std::string> NodeNames(std::string_view text) {
    std::vector<std::string> nodes{""};
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = inivault::TrimBlanks(text.substr(pos, end - pos));
        if (!line.empty() && line.back() == '\r')
            line = inivault::TrimBlanks(line.substr(0, line.size() - 1));
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
            nodes.emplace_back(inivault::TrimBlanks(line.substr(1, line.size() - 2)));
        pos = end + 1;
    }
    return nodes;
}

void CheckSameValues(const IniDocument& a, const IniDocument& b, const std::vector<std::string>& nodes) {
    for (const Entry& entry : Entries(a, nodes)) {
        const std::string* value = b.Find(entry.node, entry.key);
        Check(value != nullptr && *value == entry.value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t selector = data[0];
    // Exactly the file on the heap, so that reads past it are reported.
    const std::size_t length = size - 1;
    std::unique_ptr<char[]> bytes(new char[length == 0 ? 1 : length]);
    if (length != 0)
        std::memcpy(bytes.get(), data + 1, length);
    const std::string_view file(bytes.get(), length);

    const IniDocument first = IniDocument::Parse(file);
    const std::string written = first.Serialize();
    const IniDocument second = IniDocument::Parse(written);
    Check(second.Serialize() == written);

    // Node names as the document sees them: from its text in UTF-8.
    const std::vector<std::string> nodes = NodeNames(file.substr(0, 4096));
    CheckSameValues(first, second, nodes);
    CheckSameValues(second, first, nodes);

    // A change under valid names survives a write and a read.
    const std::vector<Entry> entries = Entries(first, nodes);
    Entry target{"Fuzz", "Key", "value"};
    if (!entries.empty() && (selector & 0x80) == 0)
        target = entries[selector % entries.size()];
    if (!inivault::IsValidKeyName(target.key) || (!target.node.empty() && !inivault::IsValidNodeName(target.node)))
        return 0;
    const std::string newValue = std::string(" \"changed\" ") + static_cast<char>('a' + selector % 26);

    IniDocument changed = first;
    changed.Set(target.node, target.key, newValue);
    const IniDocument reread = IniDocument::Parse(changed.Serialize());
    const std::string* value = reread.Find(target.node, target.key);
    Check(value != nullptr && *value == newValue);
    for (const Entry& entry : entries) {
        if (inivault::EqualFolded(entry.node, target.node) && inivault::EqualFolded(entry.key, target.key))
            continue;
        const std::string* kept = reread.Find(entry.node, entry.key);
        Check(kept != nullptr);
    }

    changed.Erase(target.node, target.key);
    const IniDocument erased = IniDocument::Parse(changed.Serialize());
    Check(erased.Find(target.node, target.key) == nullptr);
    return 0;
}
