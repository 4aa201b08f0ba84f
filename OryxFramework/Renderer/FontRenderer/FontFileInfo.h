#pragma once
// The font files of the machine by family: the scan of the font folders
// (fontconfig's list) that reads every TrueType file's and collection's
// naming table, the file registry, and the face ids handed to FreeType.
//
// Threads: the user-interface thread only; the registry and the
// font-to-file map are process-wide and unlocked.
#include "ObjectBase/RefCountedObject.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Oryx {

class LFont;

class LFontFileInfo : public virtual LRefCountedObject {
public:
    enum Slot { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

    std::u16string family;
    // Full path of the file for each slot; empty = none known.
    std::string paths[4];
    std::int32_t id = 0;

    // Empties the registry and the font-to-file map, then scans every font
    // folder: "*.ttf" files, then "*.ttc" files, in each. Unreadable or
    // malformed files are skipped with a trace line.
    static void ScanFontFolders();
    // Scans one file; false (and a trace line) when it was malformed.
    static bool ScanFile(const std::string& path);
    // Registers one (family, subfamily) pair for a file.
    static void Register(const std::u16string& family, const std::u16string& subfamily, const std::string& path);
    static void Clear();
    static const std::vector<RCPtr<LFontFileInfo>>& GetRegistry();

    // The face id of a font: entry id x 4 + style (bold 1, italic 2). A face
    // name without a file takes the family fontconfig substitutes for it,
    // else the system font's face; when that has none either, a runtime error.
    static std::int32_t GetFileID(const LFont& font);
    // The path of a face id; "" when out of range.
    static std::string PathOf(std::uintptr_t faceId);

    // The face name of the system font (fontconfig's sans-serif family
    // unless replaced).
    static void SetSystemFontSource(std::function<std::u16string()> source);
};

} // namespace Oryx
