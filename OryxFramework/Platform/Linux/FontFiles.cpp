// Font folders from fontconfig; glyphs from FreeType's cache manager.
#include "Platform/FontFiles.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_CACHE_H

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>

namespace Oryx::Platform {

// Loads a fresh fontconfig configuration on each call and returns its font directories in
// fontconfig's order. The list is empty when the configuration cannot be loaded.
std::vector<std::string> ListFontFolders() {
    std::vector<std::string> folders;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr)
        return folders;
    if (FcStrList* list = FcConfigGetFontDirs(config)) {
        while (FcChar8* dir = FcStrListNext(list))
            folders.emplace_back(reinterpret_cast<const char*>(dir));
        FcStrListDone(list);
    }
    FcConfigDestroy(config);
    return folders;
}

// Returns the regular files in folder whose names end in suffix, compared case-insensitively for
// ASCII letters, so "Font.TTF" matches ".ttf". Results are full paths sorted bytewise. stat
// follows symlinks, so a link to a regular file is listed.
std::vector<std::string> ListFilesWithSuffix(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return files;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < suffix.size())
            continue;
        bool match = true;
        for (std::size_t i = 0; i < suffix.size(); ++i)
            match = match && lower(name[name.size() - suffix.size() + i]) == lower(suffix[i]);
        if (!match)
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files.push_back(path);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

// Reads at most maxBytes from the start of the file into data. Opening at the end gives the size
// in one step. data is then trimmed to what was actually read, so a 10-byte file with maxBytes 4
// yields 4 bytes. A short read still returns true; only a failed open, an unknown size or a stream
// error return false.
bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& data) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0);
    data.resize(std::min<std::size_t>(maxBytes, static_cast<std::size_t>(size)));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

// Returns the family that fontconfig would actually use for wanted, which may be a substitute. The
// result is empty when pattern creation or matching fails.
std::string MatchFamily(const std::string& wanted) {
    std::string family;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return family;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
            family = reinterpret_cast<const char*>(name);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

namespace {

// FontEngine built on FreeType's cache manager. Faces are opened on demand through m_requester,
// and SelectSize picks the current face and size. LoadGlyph holds one glyph copy, and RenderGlyph
// draws the glyph last loaded into the face's slot. Each call that changes the face or the glyph
// first releases the held glyph.
class FreeTypeEngine final : public FontEngine {
public:
    explicit FreeTypeEngine(FaceRequester requester) : m_requester(std::move(requester)) {}

    bool Start() {
        if (FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            return false;
        }
        // The manager caches at most 8 faces, 16 sizes and 0x400000 bytes, and calls Request with
        // this engine when it needs a face it does not hold.
        return FTC_Manager_New(m_library, 8, 16, 0x400000, &Request, this, &m_manager) == 0;
    }

    // Releases the glyph, then the manager, then the library; each step is skipped for parts that
    // Start never created.
    ~FreeTypeEngine() override {
        DoneGlyph();
        if (m_manager != nullptr)
            FTC_Manager_Done(m_manager);
        if (m_library != nullptr)
            FT_Done_FreeType(m_library);
    }

    bool SelectSize(std::uintptr_t faceId, long charHeight, SizeMetrics& metrics) override {
        DoneGlyph();
        m_face = nullptr;
        FTC_ScalerRec scaler{};
        // The face id is the caller's integer, handed back to Request unchanged.
        scaler.face_id = reinterpret_cast<FTC_FaceID>(faceId);
        scaler.width = 0;
        // With pixel 0 and width 0, height is in 26.6 points at 96 dpi: a charHeight of 768 is 12
        // points, which is 16 pixels.
        scaler.height = static_cast<FT_UInt>(charHeight);
        scaler.pixel = 0;
        scaler.x_res = 96;
        scaler.y_res = 96;
        FT_Size size = nullptr;
        if (charHeight <= 0 || FTC_Manager_LookupSize(m_manager, &scaler, &size) != 0 || size == nullptr)
            return false;
        // The face belongs to the cache manager; the metrics are 26.6 pixel values for this size.
        m_face = size->face;
        metrics.ascender = size->metrics.ascender;
        metrics.descender = size->metrics.descender;
        metrics.height = size->metrics.height;
        metrics.hasKerning = FT_HAS_KERNING(m_face);
        return true;
    }

    std::uint32_t GetCharIndex(std::uint32_t code) override {
        // Returns 0, the missing-glyph index, when no size is selected or the face has no glyph
        // for the code.
        return m_face != nullptr ? FT_Get_Char_Index(m_face, code) : 0;
    }

    bool LoadGlyph(std::uint32_t index, Glyph& glyph) override {
        DoneGlyph();
        if (m_face == nullptr || FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) != 0)
            return false;
        // FT_Get_Glyph copies the slot into m_glyph, which DoneGlyph releases at the next load, at
        // a size change or at destruction.
        if (FT_Get_Glyph(m_face->glyph, &m_glyph) != 0) {
            m_glyph = nullptr;
            return false;
        }
        // Advances are in 26.6 pixels; the box is grid-fitted to whole pixels.
        glyph.advanceX = m_face->glyph->advance.x;
        glyph.advanceY = m_face->glyph->advance.y;
        FT_BBox box{};
        FT_Glyph_Get_CBox(m_glyph, FT_GLYPH_BBOX_PIXELS, &box);
        glyph.xMin = static_cast<int>(box.xMin);
        glyph.yMin = static_cast<int>(box.yMin);
        glyph.xMax = static_cast<int>(box.xMax);
        glyph.yMax = static_cast<int>(box.yMax);
        return true;
    }

    bool RenderGlyph(bool mono, std::vector<std::uint8_t>& coverage, int& width, int& height) override {
        if (m_face == nullptr || m_glyph == nullptr)
            return false;
        FT_GlyphSlot slot = m_face->glyph;
        // Renders the face's slot, so LoadGlyph must be the last load into this face. If the
        // requested mode fails the other mode is tried, so the result may not be the mode asked
        // for.
        if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0 &&
            FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
            return false;
        const FT_Bitmap& bitmap = slot->bitmap;
        width = static_cast<int>(bitmap.width);
        height = static_cast<int>(bitmap.rows);
        coverage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            // The pitch can exceed the row width in bytes, so source rows are addressed by pitch
            // and packed to width in coverage.
            const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
            std::uint8_t* out = coverage.data() + static_cast<std::size_t>(y) * width;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                // Monochrome bits are read most significant first: x = 10 is byte 1 with mask 0x80
                // >> 2 = 0x20, and each bit becomes 0 or 255.
                for (int x = 0; x < width; ++x)
                    out[x] = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                std::copy(row, row + width, out);
            } else {
                return false;
            }
        }
        return true;
    }

    long GetKerningX(std::uint32_t left, std::uint32_t right) override {
        FT_Vector kerning{};
        if (m_face == nullptr || FT_Get_Kerning(m_face, left, right, FT_KERNING_DEFAULT, &kerning) != 0)
            return 0;
        // Kerning is in 26.6 pixels for the selected size; a missing face or a failed lookup gives
        // 0.
        return kerning.x;
    }

private:
    // The cache manager calls this with the engine as data. An empty path from m_requester fails
    // with FT_Err_Cannot_Open_Resource, and face index 0 of the file is always opened.
    static FT_Error Request(FTC_FaceID faceId, FT_Library library, FT_Pointer data, FT_Face* face) {
        auto* self = static_cast<FreeTypeEngine*>(data);
        const std::string path = self->m_requester(reinterpret_cast<std::uintptr_t>(faceId));
        if (path.empty())
            return FT_Err_Cannot_Open_Resource;
        return FT_New_Face(library, path.c_str(), 0, face);
    }

    void DoneGlyph() {
        if (m_glyph != nullptr)
            FT_Done_Glyph(m_glyph);
        m_glyph = nullptr;
    }

    FaceRequester m_requester;
    FT_Library m_library = nullptr;
    FTC_Manager m_manager = nullptr;
    FT_Face m_face = nullptr;
    FT_Glyph m_glyph = nullptr;
};

} // namespace

// Returns null when FreeType or its cache manager fails to start. The engine is then destroyed,
// freeing whatever Start created.
std::unique_ptr<FontEngine> FontEngine::Create(FaceRequester requester) {
    auto engine = std::make_unique<FreeTypeEngine>(std::move(requester));
    if (!engine->Start())
        return nullptr;
    return engine;
}

} // namespace Oryx::Platform
