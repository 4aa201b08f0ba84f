// Font faces found with fontconfig and drawn through Cairo's FreeType
// backend; design metrics read from the face's tables with FreeType.
#include "Platform/Graphics.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cctype>
#include <map>
#include <mutex>
#include <utility>

namespace Oryx::Platform {

// Font options for each scaled font that MeasureAdvance creates; the pointer is untyped here and
// cast to cairo_font_options_t at the call.
const void* TextFontOptions();

namespace {

// Guards both caches, plus the fontconfig and FreeType work done by Find and MeasureAdvance.
std::mutex g_fontMutex;

struct FaceCache {
    std::map<std::string, std::shared_ptr<FontFace>> faces;
    // Scaled fonts keyed by the face's native pointer and the pixel size; nothing in this file
    // removes entries.
    std::map<std::pair<const void*, double>, cairo_scaled_font_t*> scaled;
};

// Lives for the rest of the process: faces are few and shared.
FaceCache& Cache() {
    static auto* cache = new FaceCache();
    return *cache;
}

// Returns fontconfig's best match for the family, weight and slant, after config and default
// substitution. The caller owns the result and must destroy it.
FcPattern* Match(const std::string& family, bool bold, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* matched = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return matched;
}

// Reads design metrics in font units from the matched file; any failure leaves the default
// metrics. FreeType's descender is negative, so it is negated into cellDescent: ascender 1901 and
// descender -483 give 1901 and 483.
FontFace::DesignMetrics ReadMetrics(FcPattern* matched) {
    FontFace::DesignMetrics metrics;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(matched, FC_FILE, 0, &file) != FcResultMatch)
        return metrics;
    FcPatternGetInteger(matched, FC_INDEX, 0, &index);
    // One FreeType library is created on first use and kept; Find reaches this code under
    // g_fontMutex.
    static FT_Library library = [] {
        FT_Library created = nullptr;
        FT_Init_FreeType(&created);
        return created;
    }();
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0)
        return metrics;
    if (face->units_per_EM > 0) {
        metrics.emHeight = face->units_per_EM;
        metrics.cellAscent = face->ascender;
        metrics.cellDescent = -face->descender;
        metrics.lineSpacing = face->height;
        // The cell of the Windows metrics, where the face has them.
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
            metrics.cellAscent = os2->usWinAscent;
            metrics.cellDescent = os2->usWinDescent;
        }
    }
    FT_Done_Face(face);
    return metrics;
}

} // namespace

std::shared_ptr<FontFace> FontFace::Find(std::string_view familyUtf8, bool bold, bool italic) {
    // The cache key is the lowercased family plus the bold and italic flags: "Arial", bold,
    // upright becomes "arial|b-". An empty family keys as "|--" and is matched as sans-serif.
    std::string key(familyUtf8);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    key += bold ? "|b" : "|-";
    key += italic ? "i" : "-";
    std::lock_guard lock(g_fontMutex);
    FaceCache& cache = Cache();
    if (auto found = cache.faces.find(key); found != cache.faces.end())
        return found->second;
    FcPattern* matched = Match(familyUtf8.empty() ? std::string("sans-serif") : std::string(familyUtf8), bold, italic);
    // A family that fontconfig cannot match falls back to sans-serif in the same style.
    if (matched == nullptr)
        matched = Match("sans-serif", bold, italic);
    if (matched == nullptr)
        return nullptr;
    std::shared_ptr<FontFace> face(new FontFace());
    face->m_native = cairo_ft_font_face_create_for_pattern(matched);
    face->m_metrics = ReadMetrics(matched);
    FcChar8* family = nullptr;
    // The resolved family name is copied into m_family before the pattern is destroyed.
    if (FcPatternGetString(matched, FC_FAMILY, 0, &family) == FcResultMatch)
        face->m_family = reinterpret_cast<const char*>(family);
    FcPatternDestroy(matched);
    cache.faces.emplace(std::move(key), face);
    return face;
}

FontFace::~FontFace() {
    cairo_font_face_destroy(static_cast<cairo_font_face_t*>(m_native));
}

double FontFace::MeasureAdvance(std::string_view utf8, double pixelSize) const {
    if (utf8.empty() || pixelSize <= 0)
        return 0.0;
    std::lock_guard lock(g_fontMutex);
    // The first measure at a given face and size creates a scaled font scaled by pixelSize on both
    // axes, with an identity device matrix; later calls reuse it.
    cairo_scaled_font_t*& scaled = Cache().scaled[{m_native, pixelSize}];
    if (scaled == nullptr) {
        cairo_matrix_t fontMatrix;
        cairo_matrix_t identity;
        cairo_matrix_init_scale(&fontMatrix, pixelSize, pixelSize);
        cairo_matrix_init_identity(&identity);
        scaled = cairo_scaled_font_create(static_cast<cairo_font_face_t*>(m_native), &fontMatrix, &identity,
                                          static_cast<const cairo_font_options_t*>(TextFontOptions()));
    }
    // The copy gives Cairo the terminating zero that a string_view may lack.
    const std::string text(utf8);
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(scaled, text.c_str(), &extents);
    // Returns the horizontal pen advance in the same pixel units as pixelSize, which can differ
    // from the width of the drawn ink.
    return extents.x_advance;
}

} // namespace Oryx::Platform
