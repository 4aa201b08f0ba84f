#pragma once
// The raster renderer (type 1): draws through the platform's 2-D graphics
// into a window's pixel memory or an off-screen image. Bitmaps are resized
// once per destination size into a cache of 256 entries; polylines are built
// once into paths. Entries not used for five minutes are purged at the end of
// a frame.
//
// Threads: the user-interface thread only.
#include "Renderer/Gdi/CachedBitmap.h"
#include "Renderer/Gdi/GDIRenderContextInfo.h"
#include "Renderer/PurgableObjectCache.h"
#include "Renderer/Renderer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Oryx {

class LGDIRenderer : public LRenderer {
public:
    static constexpr std::size_t kCacheCapacity = 256;
    static constexpr std::uint32_t kPurgeIntervalMs = 300000;

    using BitmapCache = PurgableObjectCache<CashableBitmapDescriptor, LCachedBitmap, kCacheCapacity,
                                            CashableBitmapDescriptorHash>;
    using PathCache = PurgableObjectCache<std::uint64_t, LGraphicsPath, kCacheCapacity>;

    LGDIRenderer();
    ~LGDIRenderer() override;

    ORYXRESULT GetFontMetrics(const LFont& font, std::int32_t& lineHeight, std::int32_t& top,
                              std::int32_t& bottom) override;
    RectT<float> MeasureText(const LFont& font, const String& text) override;
    ORYXRESULT CreateRenderContext(const LWindowSurface& window, RCPtr<LRenderContextInfo>& result) override;
    std::int32_t GetType() const override { return Gdi; }
    void BeginFrame(const RCPtr<LRenderContextInfo>& context) override;
    void EndFrame() override;
    void DrawText(const String& text, const LFont& font, const PointT<float>& position, const ColorT& color) override;
    void DrawRect(const RectT<float>& rect, const ColorT& color, float lineWidth) override;
    void FillRect(const RectT<float>& rect, const ColorT& color) override;
    void FillAndFrameRect(const RectT<float>& rect, const ColorT& fill, const ColorT& frame,
                          float lineWidth) override;
    void DrawColorRects(const ColorRectListT<float>& list, const PointT<float>& offset) override;
    void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorT& color, float width) override;
    void DrawPolyline(const PolylineT<float>& polyline, const ColorT& color, float width) override;
    void DrawLines(const PolylineT<float>& polyline, const ColorT& color, float width) override;
    void DrawPolygon(const PolylineT<float>& polyline, const ColorT& color, float width) override;
    void FillPolygon(const PolylineT<float>& polyline, const ColorT& color) override;
    void DrawBitmap(const LBitmap& bitmap, const RectT<float>& destination, std::int32_t resizeType) override;
    void SetClipRect(const RectT<double>& clip) override;
    void Translate(const PointT<double>& offset) override;

    // 96 divided by the frame surface's horizontal resolution.
    float GetFontScale() const noexcept { return m_fontScale; }
    // The screen's resolution in pixels per inch, used by MeasureText (96 until set).
    void SetScreenResolution(float dpi) noexcept { m_screenDpi = dpi; }
    const BitmapCache& GetBitmapCache() const noexcept { return m_bitmapCache; }
    const PathCache& GetPathCache() const noexcept { return m_pathCache; }
    // How many bitmaps were rendered into the cache so far.
    std::uint64_t GetBitmapRenderCount() const noexcept { return m_bitmapRenders; }
    // The millisecond clock of the purge (the platform's tick count unless replaced).
    // The purge interval starts again at the new clock's time.
    void SetClock(std::function<std::uint32_t()> clock) {
        m_clock = std::move(clock);
        m_lastPurgeMs = m_clock();
    }

private:
    Platform::Canvas* Graphics() const;
    std::uint32_t Pack(const ColorT& color) const noexcept;
    const LGraphicsPath& PathOf(const PolylineT<float>& polyline, int kind);
    void ApplyClip();

    RCPtr<LGDIRenderContextInfo> m_context;
    float m_fontScale = 1.0f;
    float m_screenDpi = 96.0f;
    BitmapCache m_bitmapCache;
    PathCache m_pathCache;
    std::uint64_t m_bitmapRenders = 0;
    std::function<std::uint32_t()> m_clock;
    std::uint32_t m_lastPurgeMs = 0;
    std::uint64_t m_lastPurgeStamp = 0;
};

} // namespace Oryx
