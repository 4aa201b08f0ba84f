#pragma once
// A shared, ordered map of texts: the string tables (string ID -> text) and
// the create parameters of skin controls (parameter name -> value). Keys
// compare code unit by code unit, case-sensitively.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/String.h"

#include <cstdint>
#include <map>
#include <utility>

namespace Oryx {

class LStringMap : public virtual LRefCountedObject {
public:
    using Map = std::map<String, String>;

    // True and the text when `id` is present; false and `text` unchanged
    // otherwise.
    bool GetString(const String& id, String& text) const {
        const auto found = m_entries.find(id);
        if (found == m_entries.end())
            return false;
        text = found->second;
        return true;
    }
    // The text of `id`, or null.
    const String* Find(const String& id) const {
        const auto found = m_entries.find(id);
        return found == m_entries.end() ? nullptr : &found->second;
    }
    bool Contains(const String& id) const { return m_entries.find(id) != m_entries.end(); }

    // Adds the entry unless `id` is present; true when it was added.
    bool Add(const String& id, const String& text) { return m_entries.emplace(id, text).second; }
    // Adds or replaces the entry.
    void Set(const String& id, const String& text) { m_entries.insert_or_assign(id, text); }
    // The value slot of `id`, created empty when missing.
    String& operator[](const String& id) { return m_entries[id]; }

    std::int32_t GetCount() const noexcept { return static_cast<std::int32_t>(m_entries.size()); }
    bool IsEmpty() const noexcept { return m_entries.empty(); }
    // The entries in key order.
    const Map& GetEntries() const noexcept { return m_entries; }
    Map::const_iterator begin() const noexcept { return m_entries.begin(); }
    Map::const_iterator end() const noexcept { return m_entries.end(); }

private:
    Map m_entries;
};

// One loaded string table: string ID -> text in the loaded language.
using LStringTable = LStringMap;

} // namespace Oryx
