/*
 * Asks fontconfig which font it would pick for the generic sans-serif family after the user's
 * configuration and the defaults are applied. It returns that font's family name, the requested
 * point size and a style bit mask. A failed parse, a failed match or a match without a family name
 * gives no font.
 */
#include "Platform/SystemFont.h"

#include <fontconfig/fontconfig.h>

namespace Oryx::Platform {

std::optional<SystemFont> GetSystemUiFont() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (pattern == nullptr)
        return std::nullopt;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* matched = FcFontMatch(nullptr, pattern, &result);
    // The requested size (after the user's configuration) is the UI size.
    double size = 0.0;
    // The size is read from the substituted request, not from the match. It becomes 10 points when
    // the configuration sets none.
    if (FcPatternGetDouble(pattern, FC_SIZE, 0, &size) != FcResultMatch)
        size = 10.0;
    FcPatternDestroy(pattern);
    if (matched == nullptr)
        return std::nullopt;
    SystemFont font;
    FcChar8* family = nullptr;
    if (FcPatternGetString(matched, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr)
        font.family = reinterpret_cast<const char*>(family);
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(matched, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(matched, FC_SLANT, 0, &slant);
    FcPatternDestroy(matched);
    if (font.family.empty())
        return std::nullopt;
    font.points = static_cast<float>(size);
    // Bit 1 marks bold (weight at or above FC_WEIGHT_BOLD) and bit 2 any non-roman slant, so a
    // bold italic match gives 3.
    font.style = (weight >= FC_WEIGHT_BOLD ? 1 : 0) | (slant != FC_SLANT_ROMAN ? 2 : 0);
    return font;
}

} // namespace Oryx::Platform
