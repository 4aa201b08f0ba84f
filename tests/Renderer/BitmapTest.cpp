// Bitmaps: loading from resources, files and memory (with bad images
// refused), cut-outs, handles, colorizers, filled bitmaps and masks.
#include "ControlBase/Colorizer.h"
#include "Platform/Resources.h"
#include "RendererTestSupport.h"
#include "TestImages.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace Oryx {
namespace {

using render_test::ErrorOf;
using render_test::MakeBitmap;
using render_test::WithoutSite;

// Builds a solid colorizer of the given colour, leaving every other field of the colorizer at its
// default.
RCPtr<LColorizer> Solid(ColorT color) {
    RCPtr<LColorizer> colorizer(new LColorizer());
    colorizer->color = color;
    return colorizer;
}

TEST(BitmapLoad, DecodesPixelsUnpremultiplied) {
    RCPtr<LBitmap> bitmap = LBitmap::LoadFromMemory(render_test::kPng2x2, sizeof render_test::kPng2x2, u"test.png");
    ASSERT_EQ(bitmap->GetWidth(), 2);
    EXPECT_EQ(bitmap->GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(bitmap->GetPixel(1, 0), 0xFF00FF00u);
    EXPECT_EQ(bitmap->GetPixel(0, 1), 0xFF0000FFu);
    // Half-transparent white keeps full colour channels: the pixels are not premultiplied by
    // alpha.
    EXPECT_EQ(bitmap->GetPixel(1, 1), 0x80FFFFFFu);
    // Reading outside the image returns 0 instead of throwing.
    EXPECT_EQ(bitmap->GetPixel(2, 0), 0u);
}

TEST(BitmapLoad, ShippedSkinImageFromResources) {
    // A name that starts with "::" is looked up among the built-in resources.
    RCPtr<LBitmap> bitmap = LBitmap::Load(u"::Kestrel.png");
    EXPECT_GT(bitmap->GetWidth(), 100);
    EXPECT_GT(bitmap->GetHeight(), 100);
    // A missing resource raises a RuntimeError that names both the resource and LBitmap::Load.
    EXPECT_EQ(WithoutSite(ErrorOf<RuntimeError>([] { LBitmap::Load(u"::Missing.png"); })),
              "Runtime Error : Missing image resource ::Missing.png : Oryx::LBitmap::Load");
}

TEST(BitmapLoad, BadImagesAreRefused) {
    const unsigned char* good = render_test::kPng2x2;
    const std::size_t size = sizeof render_test::kPng2x2;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    std::vector<unsigned char> corrupt(good, good + size);
    corrupt[40] ^= 0x55;  // inside the compressed pixels: the CRC no longer matches
    // A chunk claiming 1.4 GB in a file of a hundred bytes (found by fuzzing:
    // the decoder spent seconds on it).
    std::vector<unsigned char> hugeChunk(good, good + size);
    hugeChunk[33] = 0x53;  // the length of the chunk after IHDR
    const std::vector<Case> cases = {
        {"empty", {}, "not a PNG image"},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "not a PNG image"},
        {"truncated", std::vector<unsigned char>(good, good + size - 30), "truncated PNG data"},
        {"huge chunk", hugeChunk, "truncated PNG data"},
        {"corrupt", corrupt, nullptr},
        {"bomb", std::vector<unsigned char>(render_test::kPngBomb,
                                            render_test::kPngBomb + sizeof render_test::kPngBomb),
         "image too large"},
    };
    // Every case must fail with the common prefix and the name of Load; the reason is checked only
    // where one is given, so the corrupt case only has to fail.
    for (const Case& c : cases) {
        const std::string text = WithoutSite(
            ErrorOf<RuntimeError>([&] { LBitmap::LoadFromMemory(c.bytes.data(), c.bytes.size(), u"x.png"); }));
        // Calling rfind at position 0 tests whether the text starts with the prefix.
        EXPECT_EQ(text.rfind("Runtime Error : Cannot decode image x.png: ", 0), 0u) << c.what << ": " << text;
        EXPECT_NE(text.find(" : Oryx::LBitmap::Load"), std::string::npos) << c.what;
        if (c.reason != nullptr) {
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
        }
    }
}

TEST(BitmapLoad, FromFileAndMissingFile) {
    // A random suffix keeps concurrent runs from writing to the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bitmap_test_" + std::to_string(std::random_device{}()) + ".png")).string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(render_test::kPng2x2), sizeof render_test::kPng2x2);
    }
    // A path without the "::" prefix is loaded from disk.
    RCPtr<LBitmap> bitmap = LBitmap::Load(String(path.c_str()));
    EXPECT_EQ(bitmap->GetPixel(0, 1), 0xFF0000FFu);
    std::filesystem::remove(path);
    // After removal the same path fails with "Cannot open image" instead of a decode error.
    EXPECT_NE(ErrorOf<RuntimeError>([&] { LBitmap::Load(String(path.c_str())); }).find("Cannot open image"),
              std::string::npos);
}

TEST(Bitmap, CutOutsShareOneImageAndHandlesAreUnique) {
    // Each pixel encodes its position, green = y and blue = x, so (2, 3) holds 0xFF000302.
    RCPtr<LBitmap> image = MakeBitmap(8, 8, [](int x, int y) { return 0xFF000000u | (y << 8) | x; });
    RCPtr<LBitmap> a = image->CutOut({2, 3, 4, 4});
    // The rectangle {6, 6, 10, 10} is clipped to the 8 x 8 image, which leaves 2 x 2.
    RCPtr<LBitmap> b = image->CutOut({6, 6, 10, 10});  // clipped to the image
    // Cut-outs share the image's pixel storage, shown here by comparing addresses.
    EXPECT_EQ(&a->GetImage(), &image->GetImage());
    EXPECT_EQ(a->GetPixel(0, 0), 0xFF000302u);
    EXPECT_EQ(b->GetSourceRect(), (RectT<std::int32_t>{6, 6, 2, 2}));
    // All four handles, including the clone's, are distinct.
    std::set<std::uint64_t> handles{image->GetHandle(), a->GetHandle(), b->GetHandle(), image->Clone()->GetHandle()};
    EXPECT_EQ(handles.size(), 4u);
    // A cut-out starting at x = 8 lies entirely outside the image, so it throws.
    EXPECT_THROW(image->CutOut({8, 0, 4, 4}), RuntimeError);
    // Tinting one cut-out leaves the image and the other cut-outs alone.
    LBitmap::ApplyColorizer(a.Get(), Solid({1, 1, 1, 1}).Get(), 1.0f);
    // White at full strength turns the cut-out's pixel 0xFFFFFFFF, while the same pixel seen
    // through the image keeps 0xFF000302.
    EXPECT_EQ(a->GetPixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image->GetPixel(2, 3), 0xFF000302u);
}

TEST(Colorizer, StrengthZeroAndOne) {
    const auto pattern = [](int x, int y) {
        // Alpha runs from 10 to 130 with x, red grows with y, green with x, and blue is always 7.
        return (static_cast<std::uint32_t>(40 * x + 10) << 24) | (y * 50u << 16) | (x * 60u << 8) | 7u;
    };
    RCPtr<LBitmap> bitmap = MakeBitmap(4, 4, pattern);
    // The shipped "Transparent" part's factor 0.
    LBitmap::ApplyColorizer(bitmap.Get(), Solid({0.2f, 0.4f, 0.6f, 1}).Get(), 0.0f);
    // At strength 0 every pixel stays exactly as it was.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(bitmap->GetPixel(x, y), pattern(x, y));
    LBitmap::ApplyColorizer(bitmap.Get(), Solid({0.2f, 0.4f, 0.6f, 1}).Get(), 1.0f);
    // At strength 1 the colour becomes 0.2, 0.4, 0.6 × 255 = 0x33, 0x66, 0x99, while each pixel
    // keeps its own alpha.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(bitmap->GetPixel(x, y), (pattern(x, y) & 0xFF000000u) | 0x336699u);
    // Half strength: round((v / 255 * 0.5 + c * 0.5) * 255).
    RCPtr<LBitmap> grey = MakeBitmap(1, 1, [](int, int) { return 0xFF000000u; });
    LBitmap::ApplyColorizer(grey.Get(), Solid({1, 1, 1, 0.5f}).Get(), 1.0f);
    // Black with white at colorizer alpha 0.5: (0 × 0.5 + 1 × 0.5) × 255 = 127.5, which rounds to
    // 0x80.
    EXPECT_EQ(grey->GetPixel(0, 0), 0xFF808080u);
}

TEST(Colorizer, MaskAlphaRestrictsTheTint) {
    RCPtr<LBitmap> bitmap = MakeBitmap(3, 1, [](int, int) { return 0xFF000000u; });
    // The 2 x 1 mask is opaque at x = 0 and transparent at x = 1.
    RCPtr<LBitmap> mask = MakeBitmap(2, 1, [](int x, int) { return x == 0 ? 0xFF000000u : 0x00FFFFFFu; });
    // The part is 3 x 1; pixels beyond the mask's width are left untinted.
    RCPtr<LBitmap> part = LBitmap::BuildPartBitmap(bitmap.Get(), Solid({1, 1, 1, 1}).Get(), 1.0f, 3, 1, mask.Get());
    EXPECT_EQ(part->GetPixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(part->GetPixel(1, 0), 0xFF000000u);
    EXPECT_EQ(part->GetPixel(2, 0), 0xFF000000u);  // outside the mask
    EXPECT_EQ(bitmap->GetPixel(0, 0), 0xFF000000u); // the source stays
}

TEST(Colorizer, FilledColorizedAndRefused) {
    RCPtr<LBitmap> filled = LBitmap::CreateFilledBitmap(64, 64, ColorT::Unpack(0xFFB4B4B4u));
    std::size_t matching = 0;
    for (std::uint32_t pixel : filled->GetImage().pixels)
        matching += pixel == 0xFFB4B4B4u;
    // 64 × 64 = 4096, so every pixel must match.
    EXPECT_EQ(matching, 4096u);
    EXPECT_EQ(filled->GetSourceRect(), (RectT<std::int32_t>{0, 0, 64, 64}));

    RCPtr<LBitmap> colorized = LBitmap::CreateColorizedBitmap(Solid({1, 0, 0, 1}).Get(), 0.5f, 2, 3);
    // Strength 0.5 shows up as alpha 0x80 while red stays full; (1, 2) is the last pixel of the 2
    // x 3 bitmap.
    EXPECT_EQ(colorized->GetPixel(1, 2), 0x80FF0000u);

    RCPtr<LColorizer> gradient = Solid({1, 0, 0, 1});
    gradient->type = LColorizer::LinearGradient;
    gradient->endColor = ColorT{0, 0, 1, 1};
    const std::string gradientError = "Domain Error : Oryx::LBitmap::CreateGradientFilledBitmap";
    // A gradient colorizer raises a DomainError naming CreateGradientFilledBitmap, both when
    // creating a bitmap and when applying to one.
    EXPECT_EQ(WithoutSite(ErrorOf<DomainError>([&] { LBitmap::CreateColorizedBitmap(gradient.Get(), 1, 4, 4); })),
              gradientError);
    EXPECT_EQ(WithoutSite(ErrorOf<DomainError>([&] { LBitmap::ApplyColorizer(filled.Get(), gradient.Get(), 1); })),
              gradientError);
    // A gradient whose two colours are equal is solid.
    gradient->endColor = gradient->color;
    // With equal start and end colours the gradient is drawn as a solid fill and raises nothing.
    EXPECT_EQ(LBitmap::CreateColorizedBitmap(gradient.Get(), 1, 1, 1)->GetPixel(0, 0), 0xFFFF0000u);

    // A width of zero is refused.
    EXPECT_EQ(WithoutSite(ErrorOf<RuntimeError>([] { LBitmap::CreateColorizedBitmap(Solid({}).Get(), 1, 0, 10); })),
              "Runtime Error : Oryx::LBitmap::CreateColorizedBitmap");
    EXPECT_EQ(WithoutSite(ErrorOf<RuntimeError>([] { LBitmap::CreateFilledBitmap(10, -1, {}); })),
              "Runtime Error : Oryx::LBitmap::CreateFilledBitmap");
    // Bounded before allocation.
    EXPECT_EQ(WithoutSite(ErrorOf<RuntimeError>([] { LBitmap::CreateFilledBitmap(100000, 100000, {}); })),
              "Runtime Error : Oryx::LBitmap::CreateFilledBitmap");
    // A null bitmap raises a RuntimeError rather than the gradient's DomainError, so the null
    // check comes before the colorizer's type is looked at.
    EXPECT_EQ(WithoutSite(ErrorOf<RuntimeError>([&] { LBitmap::ApplyColorizer(nullptr, gradient.Get(), 1); })),
              "Runtime Error : Oryx::LBitmap::ApplyColorizer");
    // A null colorizer is refused the same way.
    EXPECT_EQ(WithoutSite(ErrorOf<RuntimeError>([&] { LBitmap::ApplyColorizer(filled.Get(), nullptr, 1); })),
              "Runtime Error : Oryx::LBitmap::ApplyColorizer");
}

} // namespace
} // namespace Oryx
