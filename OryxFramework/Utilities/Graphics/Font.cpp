/*
 * Keeps one shared LFont per face name, size and style in a process-wide registry, and measures
 * each font's metrics lazily through a global measurement renderer. Find searches the registry
 * and, on a miss, creates a font, registers it and adds one internal reference;
 * ReleaseInternalReferences undoes both. The metric getters all go through Measure, which caches
 * the results in mutable fields. Unique IDs come from a counter that starts at 1 and rises by one
 * per constructed font.
 */
#include "Utilities/Graphics/Font.h"

#include "Renderer/MeasurementRenderer.h"

#include <vector>

namespace Oryx {

namespace {

// The registry holds back references: each entry is counted as an internal
// reference of its font, dropped when the last outside owner lets go.
std::vector<RCPtr<LFont>>& Registry() {
    // The vector is created on first use and never deleted, so it stays valid during static
    // destruction.
    static auto* registry = new std::vector<RCPtr<LFont>>();
    return *registry;
}

std::int32_t g_nextUniqueId = 1;
LMeasurementRenderer* g_measurementRenderer = nullptr;

} // namespace

LFont::LFont(const String& faceName, float size, std::int32_t style)
    : m_faceName(faceName), m_size(size), m_style(style), m_uniqueId(g_nextUniqueId++) {}

RCPtr<LFont> LFont::Find(const String& faceName, float size, std::int32_t style) {
    std::vector<RCPtr<LFont>>& registry = Registry();
    // The newest entries are searched first.
    for (auto it = registry.rbegin(); it != registry.rend(); ++it) {
        LFont* font = it->Get();
        // Sizes compare exactly, so 12.0f and 12.5f give two separate fonts.
        if ((font->m_faceName == faceName || font->m_faceName.CompareNoCase(faceName) == 0) && font->m_size == size &&
            font->m_style == style)
            return *it;
    }
    RCPtr<LFont> font(new LFont(faceName, size, style));
    registry.push_back(font);
    // This internal reference matches the registry entry one for one; ReleaseInternalReferences
    // removes both together.
    font->AddInternalReferences(1);
    return font;
}

std::int32_t LFont::GetRegisteredCount() {
    return static_cast<std::int32_t>(Registry().size());
}

void LFont::SetMeasurementRenderer(LMeasurementRenderer* renderer) noexcept {
    g_measurementRenderer = renderer;
}

LMeasurementRenderer* LFont::GetMeasurementRenderer() noexcept {
    return g_measurementRenderer;
}

ORYXRESULT LFont::ReleaseInternalReferences() {
    std::vector<RCPtr<LFont>>& registry = Registry();
    for (auto it = registry.begin(); it != registry.end(); ++it) {
        if (it->Get() == this) {
            RemoveInternalReferences(1);
            // The entry is moved out before the erase, so the registry's reference is dropped only
            // after the vector has finished shifting its elements.
            RCPtr<LFont> entry = std::move(*it);
            registry.erase(it);
            // `entry` releases the registry's reference; the caller still holds one.
            return S_OK;
        }
    }
    return E_FAIL;
}

void LFont::Measure() const {
    // A line height other than -1 marks the metrics as cached. With no renderer, the fields keep
    // -1, 0 and 0.
    if (m_lineHeight != -1 || g_measurementRenderer == nullptr)
        return;
    std::int32_t lineHeight = -1;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    // On a negative result the fields stay untouched, so the next getter call tries again.
    if (g_measurementRenderer->GetFontMetrics(*this, lineHeight, top, bottom) < 0)
        return;
    m_lineHeight = lineHeight;
    m_top = top;
    m_bottom = bottom;
}

std::int32_t LFont::GetLineHeight() const {
    Measure();
    return m_lineHeight;
}

std::int32_t LFont::GetTop() const {
    Measure();
    return m_top;
}

std::int32_t LFont::GetBottom() const {
    Measure();
    return m_bottom;
}

} // namespace Oryx
