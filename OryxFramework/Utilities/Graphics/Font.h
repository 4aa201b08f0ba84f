#pragma once
// Fonts: one shared LFont per face name, size (points) and style, found
// through a process-wide registry that holds each font as a back reference,
// so a font dies with its last outside owner. Metrics are measured on first
// use by the measurement renderer the application installs.
//
// Threads: the user-interface thread only; the registry takes no lock.
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/Result.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace Oryx {

class LMeasurementRenderer;

class LFont : public virtual LRefCountedObject {
public:
    // Style bits.
    enum Style : std::int32_t { Bold = 1, Italic = 2, Underline = 4, Strikeout = 8 };

    // The shared font for these values (face names compare without regard to
    // case, sizes exactly), created and registered when there is none.
    static RCPtr<LFont> Find(const String& faceName, float size, std::int32_t style);
    // Fonts currently registered.
    static std::int32_t GetRegisteredCount();

    // The renderer that measures fonts (the application's renderer). Not
    // owned: the application sets it while its renderer lives and clears it
    // (null) before releasing it.
    static void SetMeasurementRenderer(LMeasurementRenderer* renderer) noexcept;
    static LMeasurementRenderer* GetMeasurementRenderer() noexcept;

    const String& GetFaceName() const noexcept { return m_faceName; }
    // Size in points; text is rendered at 96 dots per inch (one point is 4/3 pixel).
    float GetSize() const noexcept { return m_size; }
    std::int32_t GetStyle() const noexcept { return m_style; }
    // Metrics in whole pixels, measured on first use; -1 (line height) while
    // no renderer could measure the font.
    std::int32_t GetLineHeight() const;
    std::int32_t GetTop() const;
    std::int32_t GetBottom() const;
    std::int32_t GetUniqueID() const noexcept { return m_uniqueId; }

    // Leaves the registry; E_FAIL when the font is not in it.
    ORYXRESULT ReleaseInternalReferences() override;

private:
    LFont(const String& faceName, float size, std::int32_t style);
    void Measure() const;

    String m_faceName;
    float m_size;
    std::int32_t m_style;
    mutable std::int32_t m_lineHeight = -1;
    mutable std::int32_t m_top = 0;
    mutable std::int32_t m_bottom = 0;
    std::int32_t m_uniqueId;
};

} // namespace Oryx
