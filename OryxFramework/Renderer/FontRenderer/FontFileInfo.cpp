/*
 * Keeps a process-wide registry of font families found in font files, each entry holding up to
 * four file paths by style slot. ScanFontFolders rebuilds it from the .ttf and .ttc files of the
 * platform's font folders, registering every family and subfamily pair read from each file's name
 * table. GetFileID resolves an LFont to an entry and caches that choice by the font's unique id.
 * It then encodes the entry and the style as one number, which PathOf turns back into a file path.
 */
#include "Renderer/FontRenderer/FontFileInfo.h"

#include "Platform/FontFiles.h"
#include "Renderer/FontRenderer/FontNameTable.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Storage/DebugTracer.h"
#include "Utilities/Storage/Exception.h"

#include <map>

namespace Oryx {

namespace {

// Font files above this size are not read (no font file of a desktop is near it).
constexpr std::size_t kMaxFontFileBytes = std::size_t(256) << 20;

// An entry's id always equals its index here, because Register takes the id from the size before
// push_back and entries are only appended or all cleared at once.
std::vector<RCPtr<LFontFileInfo>>& Registry() {
    static std::vector<RCPtr<LFontFileInfo>> registry;
    return registry;
}

// Font unique id -> registry index.
std::map<std::int32_t, std::size_t>& FontMap() {
    // Maps each font's unique id to a registry index. Clear empties it together with the registry,
    // so no index outlives the entry it points to.
    static std::map<std::int32_t, std::size_t> map;
    return map;
}

std::function<std::u16string()>& SystemFontSource() {
    static std::function<std::u16string()> source;
    return source;
}

// Converts through String and copies its code units, GGetLength of them, into a u16string for
// comparison with registered family names.
std::u16string Utf16(const std::string& utf8) {
    const String text(utf8.c_str());
    return std::u16string(text.GetString(), static_cast<std::size_t>(text.GetLength()));
}

// Exact, case-sensitive match. Register calls this before adding, so each family has a single
// entry.
LFontFileInfo* FindFamily(const std::u16string& family) {
    std::vector<RCPtr<LFontFileInfo>>& registry = Registry();
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if ((*it)->family == family)
            return it->Get();
    return nullptr;
}

} // namespace

const std::vector<RCPtr<LFontFileInfo>>& LFontFileInfo::GetRegistry() {
    return Registry();
}

void LFontFileInfo::Clear() {
    Registry().clear();
    FontMap().clear();
}

void LFontFileInfo::SetSystemFontSource(std::function<std::u16string()> source) {
    SystemFontSource() = std::move(source);
}

// Only the exact lowercase subfamilies "bold", "italic" and "bold italic" pick their slots; any
// other text, "Bold" included, lands in Regular. A later file for the same family and slot
// replaces the earlier path.
void LFontFileInfo::Register(const std::u16string& family, const std::u16string& subfamily, const std::string& path) {
    LFontFileInfo* entry = FindFamily(family);
    if (entry == nullptr) {
        RCPtr<LFontFileInfo> created(new LFontFileInfo());
        created->family = family;
        created->id = static_cast<std::int32_t>(Registry().size());
        Registry().push_back(created);
        entry = created.Get();
    }
    const Slot slot = subfamily == u"bold"          ? Bold
                      : subfamily == u"italic"      ? Italic
                      : subfamily == u"bold italic" ? BoldItalic
                                                    : Regular;
    entry->paths[slot] = path;
}

// Returns false for an unreadable or malformed file, but names parsed before the error are still
// registered. Reads are capped at 256 MiB.
bool LFontFileInfo::ScanFile(const std::string& path) {
    std::vector<std::uint8_t> data;
    if (!Platform::ReadFileBytes(path, kMaxFontFileBytes, data)) {
        DebugTracer::GetInstance().TraceLine(1, "Font file not readable, skipped: %s", path.c_str());
        return false;
    }
    std::vector<FontNamePair> names;
    std::string error;
    const bool ok = ReadFontNames(data.data(), data.size(), names, error);
    if (!ok)
        DebugTracer::GetInstance().TraceLine(1, "Font file malformed (%s), partly skipped: %s", error.c_str(),
                                             path.c_str());
    for (const FontNamePair& pair : names)
        Register(pair.family, pair.subfamily, path);
    return ok;
}

// Each folder's .ttf files are scanned before its .ttc files, so a .ttc naming the same family and
// slot overrides the .ttf path.
void LFontFileInfo::ScanFontFolders() {
    Clear();
    for (const std::string& folder : Platform::ListFontFolders()) {
        for (const char* suffix : {".ttf", ".ttc"})
            for (const std::string& path : Platform::ListFilesWithSuffix(folder, suffix))
                ScanFile(path);
    }
}

std::int32_t LFontFileInfo::GetFileID(const LFont& font) {
    LFontFileInfo* entry = nullptr;
    const auto known = FontMap().find(font.GetUniqueID());
    // The cached index is checked against the current size before it is used.
    if (known != FontMap().end() && known->second < Registry().size()) {
        entry = Registry()[known->second].Get();
    } else {
        const String& face = font.GetFaceName();
        entry = FindFamily(std::u16string(face.GetString(), static_cast<std::size_t>(face.GetLength())));
        if (entry == nullptr) {
            // The family fontconfig substitutes for it ("Arial" -> "Liberation
            // Sans"), as the raster renderer draws it.
            entry = FindFamily(Utf16(Platform::MatchFamily(face.ToUTF8().GetString())));
        }
        if (entry == nullptr) {
            const std::u16string system =
                SystemFontSource() ? SystemFontSource()() : Utf16(Platform::MatchFamily("sans-serif"));
            entry = FindFamily(system);
        }
        // Raises only when even the default family is missing, and then caches nothing for this
        // font.
        if (entry == nullptr)
            ORYX_RAISE(RuntimeError, "", "Oryx::LFontFileInfo::GetFileID");
        FontMap()[font.GetUniqueID()] = static_cast<std::size_t>(entry->id);
    }
    // The wanted slot first, then the nearest styles.
    static constexpr int kOrder[4][4] = {
        {Regular, Bold, Italic, BoldItalic},
        {Bold, BoldItalic, Regular, Italic},
        {Italic, BoldItalic, Regular, Bold},
        {BoldItalic, Bold, Italic, Regular},
    };
    // Only the low two bits of the style are used, giving a row of kOrder from 0 to 3.
    const int style = font.GetStyle() & 3;
    // When the wanted slot is empty, the first filled slot in that row's order is copied into it,
    // so later lookups of the same style find the path directly.
    for (int slot : kOrder[style]) {
        if (!entry->paths[slot].empty()) {
            if (entry->paths[style].empty())
                entry->paths[style] = entry->paths[slot];
            break;
        }
    }
    // Example: entry id 3 with style 2 gives 3*4+2 = 14; PathOf(14) then reads entry 14/4 = 3,
    // slot 14%4 = 2.
    return entry->id * 4 + style;
}

// An index past the registry, for example after Clear, gives an empty path instead of failing.
std::string LFontFileInfo::PathOf(std::uintptr_t faceId) {
    const std::size_t index = faceId / 4;
    if (index >= Registry().size())
        return std::string();
    return Registry()[index]->paths[faceId % 4];
}

} // namespace Oryx
