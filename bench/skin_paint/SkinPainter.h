#pragma once
// Paints the control tree of a skin's top-level control with the raster
// renderer, without the control classes: each control's rectangle comes from
// a plain reading of its layout (positions and sizes against the parent or a
// named sibling), each control paints the first look of its look list (its
// normal state) and, where the look has text properties, a sample text laid
// out by LFontText in the look's text box. Part bitmaps are built once.
#include "ControlBase/ControlFactory.h"
#include "Renderer/Renderer.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Graphics/FontText.h"

#include <map>
#include <string>
#include <vector>

namespace Oryx::bench {

class SkinPainter {
public:
    // The tree under `root`; a window of the root's own size.
    SkinPainter(const RCPtr<LControlFactory>& factory, const RCPtr<LControlDescriptor>& root);

    std::int32_t GetWidth() const noexcept { return m_width; }
    std::int32_t GetHeight() const noexcept { return m_height; }
    std::size_t GetControlCount() const noexcept { return m_controls.size(); }
    std::size_t GetTextCount() const noexcept { return m_textCount; }

    // Calls f(text, font) for every control text of the tree.
    template <class F> void ForEachText(F&& f) const {
        for (const Control& control : m_controls)
            if (!control.text.IsNull())
                f(control.text->GetText(), *control.text->GetFont());
    }

    // One full repaint between BeginFrame and EndFrame of the caller.
    void Paint(LRenderer& renderer);
    // Every look of every look list used by the tree (each once), side by
    // side at `cellWidth` x `cellHeight`, in rows of `sheetWidth`, each with a
    // sample text where it has text properties. Returns the height used.
    std::int32_t PaintLookSheet(LRenderer& renderer, std::int32_t sheetWidth, std::int32_t cellWidth,
                                std::int32_t cellHeight);

private:
    struct Control {
        RCPtr<LControlDescriptor> descriptor;
        RectT<double> rect;  // in window coordinates
        RCPtr<LFont> font;
        RCPtr<LFontText> text;
    };

    void LayOut(const RCPtr<LControlDescriptor>& descriptor, const RectT<double>& parent, const RCPtr<LFont>& font);
    void PaintLook(LRenderer& renderer, const LLookDescriptor& look, const RectT<float>& rect, LFontText* text);
    const LBitmap* PartBitmap(const LVisualPartDescriptor& part);

    RCPtr<LControlFactory> m_factory;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<Control> m_controls;
    std::map<const LVisualPartDescriptor*, RCPtr<LBitmap>> m_partBitmaps;
    std::map<std::u16string, RCPtr<LBitmap>> m_images;
    std::size_t m_textCount = 0;
};

} // namespace Oryx::bench
