#pragma once
// The run-time form of a look: for the control's current size, where each
// non-client part goes, where the client area and the label's text box are.
// Paints through the renderer and reports the colour at a point.
//
// Thread rule: user-interface thread only.
#include "ControlBase/LookDescriptor.h"
#include "ControlBase/VisualPart.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/FontText.h"
#include "Utilities/Graphics/Rect.h"

#include <cstdint>
#include <vector>

namespace Oryx {

class LRenderer;
class LFont;

class LLook : public virtual LRefCountedObject {
public:
    explicit LLook(const RCPtr<LLookDescriptor>& descriptor);

    const RCPtr<LLookDescriptor>& GetDescriptor() const noexcept { return m_descriptor; }
    // Recomputes the rectangles for a control of this size; false when the
    // size is the one they were computed for.
    bool SetSize(std::int32_t width, std::int32_t height);
    std::int32_t GetWidth() const noexcept { return m_width; }
    std::int32_t GetHeight() const noexcept { return m_height; }
    // Client rectangle (the whole control for a look without client part).
    const RectT<long>& GetClientRect() const noexcept { return m_clientRect; }
    std::int32_t GetPartCount() const noexcept { return static_cast<std::int32_t>(m_parts.size()); }
    const RectT<long>& GetPartRect(std::int32_t index) const { return m_partRects.at(static_cast<std::size_t>(index)); }
    const RCPtr<LVisualPart>& GetPart(std::int32_t index) const { return m_parts.at(static_cast<std::size_t>(index)); }
    const RCPtr<LVisualPart>& GetClientPart() const noexcept { return m_clientPart; }
    const RCPtr<LVisualPart>& GetTextForegroundPart() const noexcept { return m_textPart; }
    // Text box: origin truncated, size rounded; empty without text properties.
    const RectT<long>& GetTextBox() const noexcept { return m_textBox; }
    bool HasText() const noexcept { return m_descriptor && m_descriptor->hasTextProperties; }

    // Non-client parts that meet `dirty` (control coordinates).
    virtual void Draw(LRenderer& renderer, const RectT<long>& dirty) const;
    // The client part in the client rectangle.
    virtual void DrawClient(LRenderer& renderer, const RectT<long>& dirty) const;
    // The label in the text box with the text foreground part's colour,
    // placed by the alignment fractions; nothing without a font. `wrap`
    // breaks it into lines at the box width (the look's LFontText lays them
    // out); otherwise it is drawn as one line.
    virtual void DrawLabelText(LRenderer& renderer, const RectT<long>& dirty, const String& text,
                               const LFont* font, bool wrap) const;

    // Packed colour of the first part (client part, then non-client parts in
    // order) whose colour at the point is not fully transparent.
    std::uint32_t GetColorAtPoint(double x, double y) const;

    // The rectangle of a docked part in a control of W x H.
    static RectT<long> PlacePart(const LDockedPart& docked, std::int32_t naturalWidth, std::int32_t naturalHeight,
                                 std::int32_t width, std::int32_t height);
    // The client rectangle from the client part's offsets.
    static RectT<long> PlaceClient(const LDockedPart* client, std::int32_t width, std::int32_t height);

private:
    static void DrawPartIn(LRenderer& renderer, const LVisualPart& part, const RectT<long>& rect,
                           const RectT<long>& dirty);

    RCPtr<LLookDescriptor> m_descriptor;
    RCPtr<LVisualPart> m_clientPart;
    RCPtr<LVisualPart> m_textPart;
    std::vector<RCPtr<LVisualPart>> m_parts;
    std::vector<RectT<long>> m_partRects;
    RectT<long> m_clientRect;
    RectT<long> m_textBox;
    // The label laid out in the text box; a cache of the last drawn text.
    mutable RCPtr<LFontText> m_text;
    std::int32_t m_width = -1;
    std::int32_t m_height = -1;
};

} // namespace Oryx
