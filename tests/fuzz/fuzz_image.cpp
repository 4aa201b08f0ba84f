// Arbitrary bytes as a skin image and a colorizer: the image is decoded from
// an exact-size heap copy (so the sanitizers see any read past it), cut out,
// colorized (with itself as the mask on odd inputs), read pixel by pixel and
// drawn stretched, tiled and centred with the raster renderer. Bad images
// must be refused with a framework error; nothing else may escape.
//
// Layout of an input: 12 bytes of parameters (colour, colorizer type and
// strength, cut-out x/y/width/height, destination size), then the PNG.
#include "ControlBase/Colorizer.h"
#include "Renderer/Gdi/GDIRenderer.h"
#include "Utilities/Graphics/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace Oryx;

constexpr std::size_t kParams = 12;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

volatile std::uint32_t g_sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kParams)
        return 0;
    const std::size_t imageSize = size - kParams;
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[imageSize == 0 ? 1 : imageSize]);
    if (imageSize != 0)
        std::memcpy(image.get(), data + kParams, imageSize);

    RCPtr<LBitmap> bitmap;
    try {
        bitmap = LBitmap::LoadFromMemory(image.get(), imageSize, u"fuzz.png");
    } catch (const RuntimeError&) {
        return 0;
    }
    Check(bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0);
    Check(static_cast<std::size_t>(bitmap->GetWidth()) * bitmap->GetHeight() <= LBitmap::kMaxPixels);

    RCPtr<LColorizer> colorizer(new LColorizer());
    colorizer->color = ColorT::Unpack(static_cast<std::uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3]);
    colorizer->type = data[4] % 3;
    colorizer->endColor = (data[4] & 0x80) != 0 ? colorizer->color : ColorT{};
    const float strength = static_cast<float>(data[5]) / 128.0f;
    const RectT<std::int32_t> cut{data[6] - 8, data[7] - 8, data[8] + 1, data[9] + 1};
    const float destWidth = static_cast<float>(data[10] % 64 + 1);
    const float destHeight = static_cast<float>(data[11] % 64 + 1);

    RCPtr<LBitmap> part;
    try {
        RCPtr<LBitmap> cutOut = bitmap->CutOut(cut);
        const RectT<std::int32_t>& source = cutOut->GetSourceRect();
        Check(source.x >= 0 && source.y >= 0 && source.x + source.width <= bitmap->GetWidth() &&
              source.y + source.height <= bitmap->GetHeight());
        part = LBitmap::BuildPartBitmap(cutOut.Get(), colorizer.Get(), strength, source.width, source.height,
                                        (data[4] & 1) != 0 ? bitmap.Get() : nullptr);
    } catch (const RuntimeError&) {
        return 0;  // an empty cut-out
    } catch (const DomainError&) {
        return 0;  // a gradient
    }
    std::uint32_t sum = 0;
    for (std::int32_t y = 0; y < part->GetHeight(); ++y)
        for (std::int32_t x = 0; x < part->GetWidth(); ++x)
            sum += part->GetPixel(x, y);
    g_sink = sum;

    static RCPtr<LGDIRenderer> renderer(new LGDIRenderer());
    RCPtr<LGDIRenderContextInfo> context = LGDIRenderContextInfo::CreateOffscreen(64, 64);
    renderer->BeginFrame(context);
    for (std::int32_t type = LRenderer::Stretch; type <= LRenderer::Center; ++type)
        renderer->DrawBitmap(*part, {1, 2, destWidth, destHeight}, type);
    renderer->EndFrame();
    g_sink = context->ReadPixel(data[10] % 64, data[11] % 64);
    return 0;
}
