// The fifteen C exports. Each checks its arguments, finds the handle's file
// and reads or changes it; no exception leaves the library.
#include "Inivault.h"

#include "HandleTable.h"
#include "IniSyntax.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {

using inivault::HandleTable;
using inivault::IniDocument;
using inivault::KeyPath;

// Runs an export's body and turns a thrown bad_alloc into INIVAULT_E_OUTOFMEMORY and any other
// exception into INIVAULT_E_UNEXPECTED, so each export returns a code. The body must return
// int32_t on every path.
template <class Body> int32_t Guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return INIVAULT_E_OUTOFMEMORY;
    } catch (...) {
        return INIVAULT_E_UNEXPECTED;
    }
}

bool ValidBuffer(const char* buffer, int32_t bufferSize) {
    // A null buffer is accepted only with size 0, the form a caller uses to learn the required
    // size through needed.
    return bufferSize >= 0 && (buffer != nullptr || bufferSize == 0);
}

// Copies text and its NUL, or reports the size needed.
int32_t CopyText(std::string_view text, char* buffer, int32_t bufferSize, int32_t* needed, int32_t success) {
    // Sizes of INT32_MAX or more are refused, so size plus the NUL always fits in int32_t.
    if (text.size() >= static_cast<std::size_t>(INT32_MAX))
        return INIVAULT_E_TOOBIG;
    const auto required = static_cast<int32_t>(text.size() + 1);
    if (needed != nullptr)
        *needed = required;
    // Example: "abc" needs 4; with bufferSize 3, needed becomes 4, buffer becomes an empty string
    // and INIVAULT_E_MOREDATA is returned; with bufferSize 0 nothing is written.
    if (bufferSize < required) {
        if (bufferSize > 0)
            buffer[0] = '\0';
        return INIVAULT_E_MOREDATA;
    }
    if (!text.empty())
        std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return success;
}

// Application name and version text are recorded in a comment line.
int32_t CheckMetadata(const char* text) {
    // A null text counts as absent and is accepted.
    if (text == nullptr)
        return INIVAULT_OK;
    // strnlen stops one byte past the limit, which is enough to detect a too-long text without
    // scanning all of it.
    const std::size_t length = strnlen(text, INIVAULT_MAX_NAME + 1);
    if (length > INIVAULT_MAX_NAME)
        return INIVAULT_E_TOOBIG;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Control characters, line breaks included, and DEL are refused, so the text stays on its
        // single comment line.
        if (c < 0x20 || c == 0x7f)
            return INIVAULT_E_INVALIDARG;
    }
    return INIVAULT_OK;
}

// An array "Node\name": "name.count" and "name.0", "name.1", ... in the node.
struct ArrayPath {
    std::string node;
    std::string name;

    // Example: name "Gain" gives "Gain.count" and, for index 2, "Gain.2", a decimal index with no
    // leading zeros.
    std::string CountKey() const { return name + ".count"; }
    std::string ItemKey(int32_t index) const { return name + "." + std::to_string(index); }
};

int32_t ParseArrayPath(const char* text, ArrayPath& out) {
    KeyPath path;
    const int32_t result = inivault::ParseKeyPath(text, path);
    if (result < 0)
        return result;
    // Room for the longest suffix, ".count" or ".65535".
    if (path.key.size() + 6 > INIVAULT_MAX_NAME)
        return INIVAULT_E_TOOBIG;
    out.node = std::move(path.node);
    out.name = std::move(path.key);
    return INIVAULT_OK;
}

int32_t ReadCount(const IniDocument& document, const ArrayPath& array, int32_t& count) {
    // count is zeroed first, so it is 0 on every return that does not carry a valid stored count.
    count = 0;
    const std::string* stored = document.Find(array.node, array.CountKey());
    // A missing count key means an empty array, not an error.
    if (stored == nullptr)
        return INIVAULT_OK;
    const auto parsed = inivault::ParseInt32(*stored);
    // A count that is not a number, is negative or is above INIVAULT_MAX_ARRAY makes the whole
    // array unreadable with INIVAULT_E_FORMAT.
    if (!parsed || *parsed < 0 || *parsed > INIVAULT_MAX_ARRAY)
        return INIVAULT_E_FORMAT;
    count = *parsed;
    return INIVAULT_OK;
}

// True for the (case-folded) key of an item of the array at index first or later.
bool IsItemFrom(std::string_view foldedKey, std::string_view foldedPrefix, int32_t first) {
    if (!foldedKey.starts_with(foldedPrefix))
        return false;
    const std::string_view digits = foldedKey.substr(foldedPrefix.size());
    // Keys with nothing after the prefix, or with a leading zero such as "gain.07", are not items;
    // ItemKey never writes such keys.
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0'))
        return false;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return false;
    // Ten or more digits with no leading zero make at least 1,000,000,000 and count as at or
    // beyond first without parsing; nine or fewer digits always fit in int32_t.
    if (digits.size() > 9)
        return true;
    // Example: prefix "gain." with first 2 matches "gain.2" and "gain.10" but not "gain.1".
    return *inivault::ParseInt32(digits) >= first;
}

std::shared_ptr<inivault::IniFile> FileOf(int32_t handle) {
    // Returns a shared reference, so the file stays alive for the whole call even if the handle is
    // released meanwhile; null for an unknown handle.
    return HandleTable::Instance().Find(handle);
}

} // namespace

extern "C" {

INIVAULT_API int32_t INIVAULT_CALL OpenIniFile(const char* path, const char* version, const char* application,
                                               int32_t* handle) {
    return Guarded([&] {
        if (handle == nullptr)
            return INIVAULT_E_INVALIDARG;
        *handle = 0;
        // *handle is already 0 at this point, so it stays 0 after every failure before Open. Both
        // texts are checked, the version first, before any file is touched.
        int32_t result = CheckMetadata(version);
        if (result >= 0)
            result = CheckMetadata(application);
        if (result < 0)
            return result;
        return HandleTable::Instance().Open(path, version, application, *handle);
    });
}

INIVAULT_API int32_t INIVAULT_CALL WriteIniFile(int32_t handle) {
    return Guarded([&] {
        const auto file = FileOf(handle);
        // An unknown handle gives INIVAULT_E_INVALIDARG; otherwise the file's Write decides the
        // result.
        return file ? file->Write() : INIVAULT_E_INVALIDARG;
    });
}

INIVAULT_API int32_t INIVAULT_CALL DoesNodeExist(int32_t handle, const char* node) {
    const int32_t result = Guarded([&] {
        std::string name;
        if (inivault::ParseNodeName(node, name) < 0)
            return 0;
        const auto file = FileOf(handle);
        if (!file)
            return 0;
        return file->Read([&](const IniDocument& document) { return document.HasNode(name) ? 1 : 0; });
    });
    // Every failure, a caught exception included, collapses to 0, so an invalid handle or node
    // name looks the same as an absent node.
    return result > 0 ? 1 : 0;
}

INIVAULT_API int32_t INIVAULT_CALL CloseIniFile(int32_t handle, int32_t flags) {
    return Guarded([&] {
        // The handle leaves the table before any write, so it is closed even when the requested
        // write fails.
        const auto file = HandleTable::Instance().Release(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        // Only the INIVAULT_CLOSE_WRITE bit is tested; other flag bits have no effect.
        return (flags & INIVAULT_CLOSE_WRITE) != 0 ? file->Write() : INIVAULT_OK;
    });
}

INIVAULT_API int32_t INIVAULT_CALL GetIniValueInt(int32_t handle, const char* key, int32_t defaultValue,
                                                  int32_t* value) {
    return Guarded([&] {
        if (value == nullptr)
            return INIVAULT_E_INVALIDARG;
        *value = defaultValue;
        // *value already holds defaultValue, so the default remains on every later failure and on
        // INIVAULT_S_DEFAULT when the key is absent.
        KeyPath path;
        const int32_t parsed = inivault::ParseKeyPath(key, path);
        if (parsed < 0)
            return parsed;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        return file->Read([&](const IniDocument& document) {
            const std::string* stored = document.Find(path.node, path.key);
            if (stored == nullptr)
                return INIVAULT_S_DEFAULT;
            const auto number = inivault::ParseInt32(*stored);
            // Text that is not an int32 gives INIVAULT_E_FORMAT and leaves the default in place.
            if (!number)
                return INIVAULT_E_FORMAT;
            *value = *number;
            return INIVAULT_OK;
        });
    });
}

INIVAULT_API int32_t INIVAULT_CALL SetIniValueInt(int32_t handle, const char* key, int32_t value) {
    return Guarded([&] {
        KeyPath path;
        const int32_t parsed = inivault::ParseKeyPath(key, path);
        if (parsed < 0)
            return parsed;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        // Stored as decimal text, the form GetIniValueInt reads back with ParseInt32.
        const std::string text = std::to_string(value);
        return file->Change([&](IniDocument& document) {
            document.Set(path.node, path.key, text);
            return INIVAULT_OK;
        });
    });
}

INIVAULT_API int32_t INIVAULT_CALL GetIniValueStr(int32_t handle, const char* key, const char* defaultText,
                                                  char* buffer, int32_t bufferSize, int32_t* needed) {
    return Guarded([&] {
        if (!ValidBuffer(buffer, bufferSize))
            return INIVAULT_E_INVALIDARG;
        std::string_view fallback;
        // With no defaultText the fallback is empty; a given default must pass the same check as a
        // stored value.
        if (defaultText != nullptr) {
            const int32_t checked = inivault::CheckValue(defaultText, fallback);
            if (checked < 0)
                return checked;
        }
        // On failure the fallback is written only when it fits with its NUL, and needed is left as
        // it is. With a null buffer and size 0 the size test fails, so nothing is written.
        const auto fail = [&](int32_t error) {
            if (fallback.size() < static_cast<std::size_t>(bufferSize))
                CopyText(fallback, buffer, bufferSize, nullptr, INIVAULT_OK);
            return error;
        };
        KeyPath path;
        const int32_t parsed = inivault::ParseKeyPath(key, path);
        if (parsed < 0)
            return fail(parsed);
        const auto file = FileOf(handle);
        if (!file)
            return fail(INIVAULT_E_INVALIDARG);
        const int32_t result = file->Read([&](const IniDocument& document) {
            const std::string* stored = document.Find(path.node, path.key);
            if (stored == nullptr)
                return CopyText(fallback, buffer, bufferSize, needed, INIVAULT_S_DEFAULT);
            return CopyText(*stored, buffer, bufferSize, needed, INIVAULT_OK);
        });
        // INIVAULT_E_MOREDATA passes through without fail, so the buffer keeps the empty string
        // and needed keeps the size that CopyText set.
        return result < 0 && result != INIVAULT_E_MOREDATA ? fail(result) : result;
    });
}

INIVAULT_API int32_t INIVAULT_CALL SetIniValueStr(int32_t handle, const char* key, const char* text) {
    return Guarded([&] {
        KeyPath path;
        int32_t result = inivault::ParseKeyPath(key, path);
        std::string_view value;
        // The text is checked only when the key parsed, so a bad key is the error reported first.
        if (result >= 0)
            result = inivault::CheckValue(text, value);
        if (result < 0)
            return result;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        return file->Change([&](IniDocument& document) {
            document.Set(path.node, path.key, value);
            return INIVAULT_OK;
        });
    });
}

INIVAULT_API int32_t INIVAULT_CALL GetKeyCount(int32_t handle, const char* node, int32_t* count) {
    return Guarded([&] {
        if (count == nullptr)
            return INIVAULT_E_INVALIDARG;
        *count = 0;
        std::string name;
        const int32_t parsed = inivault::ParseNodeName(node, name);
        if (parsed < 0)
            return parsed;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        // The count is the number of entries Keys returns for the node, cast to int32_t.
        return file->Read([&](const IniDocument& document) {
            *count = static_cast<int32_t>(document.Keys(name).size());
            return INIVAULT_OK;
        });
    });
}

INIVAULT_API int32_t INIVAULT_CALL GetKeyNameAt(int32_t handle, const char* node, int32_t index, char* buffer,
                                                int32_t bufferSize, int32_t* needed) {
    return Guarded([&] {
        if (!ValidBuffer(buffer, bufferSize))
            return INIVAULT_E_INVALIDARG;
        std::string name;
        const int32_t parsed = inivault::ParseNodeName(node, name);
        if (parsed < 0)
            return parsed;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        return file->Read([&](const IniDocument& document) {
            const auto keys = document.Keys(name);
            // The index follows the order Keys gives; an index out of range is
            // INIVAULT_E_NOTFOUND, not an argument error.
            if (index < 0 || static_cast<std::size_t>(index) >= keys.size())
                return INIVAULT_E_NOTFOUND;
            return CopyText(*keys[static_cast<std::size_t>(index)], buffer, bufferSize, needed, INIVAULT_OK);
        });
    });
}

INIVAULT_API int32_t INIVAULT_CALL GetArrayCount(int32_t handle, const char* key, int32_t* count) {
    return Guarded([&] {
        if (count == nullptr)
            return INIVAULT_E_INVALIDARG;
        *count = 0;
        ArrayPath array;
        const int32_t parsed = ParseArrayPath(key, array);
        if (parsed < 0)
            return parsed;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        // A missing count reads as 0 with INIVAULT_OK; a malformed one reads as 0 with
        // INIVAULT_E_FORMAT.
        return file->Read([&](const IniDocument& document) { return ReadCount(document, array, *count); });
    });
}

INIVAULT_API int32_t INIVAULT_CALL SetArrayCount(int32_t handle, const char* key, int32_t count) {
    return Guarded([&] {
        ArrayPath array;
        const int32_t parsed = ParseArrayPath(key, array);
        if (parsed < 0)
            return parsed;
        // The key is checked before the count; a negative count is an argument error, while one
        // above INIVAULT_MAX_ARRAY is too big.
        if (count < 0)
            return INIVAULT_E_INVALIDARG;
        if (count > INIVAULT_MAX_ARRAY)
            return INIVAULT_E_TOOBIG;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        return file->Change([&](IniDocument& document) {
            // Example: going from 5 items to 2 erases "name.2" to "name.4"; going from 2 to 4 adds
            // "name.2" and "name.3" as empty text.
            document.Set(array.node, array.CountKey(), std::to_string(count));
            // IsItemFrom compares case-folded keys, so the prefix is folded too, and items stored
            // in any case are matched.
            const std::string prefix = inivault::FoldCase(array.name) + ".";
            // Every key with a valid index at or after count is erased, which also removes stray
            // items beyond the old count.
            document.EraseIf(array.node, [&](std::string_view k) { return IsItemFrom(k, prefix, count); });
            // New items are empty; items that are already there keep their text.
            for (int32_t i = 0; i < count; ++i) {
                const std::string item = array.ItemKey(i);
                if (document.Find(array.node, item) == nullptr)
                    document.Set(array.node, item, "");
            }
            return INIVAULT_OK;
        });
    });
}

INIVAULT_API int32_t INIVAULT_CALL GetArrayItemAt(int32_t handle, const char* key, int32_t index,
                                                  char* buffer, int32_t bufferSize, int32_t* needed) {
    return Guarded([&] {
        if (!ValidBuffer(buffer, bufferSize))
            return INIVAULT_E_INVALIDARG;
        ArrayPath array;
        const int32_t parsed = ParseArrayPath(key, array);
        if (parsed < 0)
            return parsed;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        return file->Read([&](const IniDocument& document) {
            int32_t count = 0;
            const int32_t counted = ReadCount(document, array, count);
            if (counted < 0)
                return counted;
            // An index within the count whose item is missing reads as empty text with
            // INIVAULT_S_DEFAULT.
            if (index < 0 || index >= count)
                return INIVAULT_E_NOTFOUND;
            const std::string* stored = document.Find(array.node, array.ItemKey(index));
            if (stored == nullptr)
                return CopyText("", buffer, bufferSize, needed, INIVAULT_S_DEFAULT);
            return CopyText(*stored, buffer, bufferSize, needed, INIVAULT_OK);
        });
    });
}

INIVAULT_API int32_t INIVAULT_CALL SetArrayItemAt(int32_t handle, const char* key, int32_t index,
                                                  const char* text) {
    return Guarded([&] {
        ArrayPath array;
        int32_t result = ParseArrayPath(key, array);
        std::string_view value;
        if (result >= 0)
            result = inivault::CheckValue(text, value);
        if (result < 0)
            return result;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        return file->Change([&](IniDocument& document) {
            int32_t count = 0;
            const int32_t counted = ReadCount(document, array, count);
            if (counted < 0)
                return counted;
            // index may equal count, which appends; anything beyond that is INIVAULT_E_NOTFOUND,
            // so no gap can be made.
            if (index < 0 || index > count)
                return INIVAULT_E_NOTFOUND;
            // Example: with count 3, index 3 writes "name.3" and raises the count to 4; once the
            // count is INIVAULT_MAX_ARRAY the append is refused.
            if (index == count) {
                if (count == INIVAULT_MAX_ARRAY)
                    return INIVAULT_E_TOOBIG;
                document.Set(array.node, array.CountKey(), std::to_string(count + 1));
            }
            document.Set(array.node, array.ItemKey(index), value);
            return INIVAULT_OK;
        });
    });
}

INIVAULT_API int32_t INIVAULT_CALL RemoveArrayItemAt(int32_t handle, const char* key, int32_t index) {
    return Guarded([&] {
        ArrayPath array;
        const int32_t parsed = ParseArrayPath(key, array);
        if (parsed < 0)
            return parsed;
        const auto file = FileOf(handle);
        if (!file)
            return INIVAULT_E_INVALIDARG;
        return file->Change([&](IniDocument& document) {
            int32_t count = 0;
            const int32_t counted = ReadCount(document, array, count);
            if (counted < 0)
                return counted;
            if (index < 0 || index >= count)
                return INIVAULT_E_NOTFOUND;
            // Each later item moves down one place, and a missing one moves as empty text.
            // Example: count 4, index 1: "name.1" takes "name.2", "name.2" takes "name.3",
            // "name.3" is erased and the count becomes 3.
            for (int32_t i = index; i + 1 < count; ++i) {
                const std::string* next = document.Find(array.node, array.ItemKey(i + 1));
                const std::string moved = next != nullptr ? *next : std::string();
                document.Set(array.node, array.ItemKey(i), moved);
            }
            document.Erase(array.node, array.ItemKey(count - 1));
            document.Set(array.node, array.CountKey(), std::to_string(count - 1));
            return INIVAULT_OK;
        });
    });
}

} // extern "C"
