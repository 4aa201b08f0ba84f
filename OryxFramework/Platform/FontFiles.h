#pragma once
// Font files for the FreeType font renderer: the folders fontconfig reads
// fonts from, the files in them, and FreeType with its cache manager
// (faces opened on demand through a requester, at most 8 faces, 16 sizes
// and 0x400000 bytes).
//
// Threads: one thread (the user-interface thread) per FontEngine.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Oryx::Platform {

// The font folders of fontconfig's configuration, in its order.
std::vector<std::string> ListFontFolders();
// The regular files directly in `folder` whose names end with `suffix`
// (ASCII case-insensitive), sorted by name.
std::vector<std::string> ListFilesWithSuffix(const std::string& folder, const std::string& suffix);
// Reads at most `maxBytes` of a file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& data);
// The family fontconfig picks for a family name ("Arial" -> "Liberation
// Sans", "sans-serif" -> the default sans-serif family).
std::string MatchFamily(const std::string& family);

class FontEngine {
public:
    // Maps a face id to a font file path; "" when there is none.
    using FaceRequester = std::function<std::string(std::uintptr_t faceId)>;

    struct SizeMetrics {
        // 26.6 fixed point.
        long ascender = 0;
        long descender = 0;
        long height = 0;
        bool hasKerning = false;
    };
    struct Glyph {
        // Advance in 26.6; box in whole pixels, y upwards.
        long advanceX = 0;
        long advanceY = 0;
        int xMin = 0;
        int yMin = 0;
        int xMax = 0;
        int yMax = 0;
    };

    // Null when FreeType or its cache manager cannot be started.
    static std::unique_ptr<FontEngine> Create(FaceRequester requester);
    virtual ~FontEngine() = default;

    // Selects the face at a character height (26.6 points) at 96 x 96 dots
    // per inch; false when the face cannot be opened or sized.
    virtual bool SelectSize(std::uintptr_t faceId, long charHeight, SizeMetrics& metrics) = 0;
    // On the selected face:
    virtual std::uint32_t GetCharIndex(std::uint32_t code) = 0;
    // Loads the glyph (default flags) and measures it.
    virtual bool LoadGlyph(std::uint32_t index, Glyph& glyph) = 0;
    // Renders the loaded glyph to one byte per pixel (mono bits expanded to
    // 0 / 255); falls back to the other mode when the first fails.
    virtual bool RenderGlyph(bool mono, std::vector<std::uint8_t>& coverage, int& width, int& height) = 0;
    // Horizontal kerning between two glyphs, 26.6.
    virtual long GetKerningX(std::uint32_t left, std::uint32_t right) = 0;

protected:
    FontEngine() = default;
};

} // namespace Oryx::Platform
