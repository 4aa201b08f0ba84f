#pragma once
// Colours: four floats red, green, blue, alpha in 0..1, and their packed
// 32-bit form 0xAARRGGBB.
#include <cstdint>

namespace Oryx {

struct ColorT {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;

    // Each channel times 255, rounded.
    constexpr std::uint32_t Pack() const noexcept {
        return (Channel(alpha) << 24) | (Channel(red) << 16) | (Channel(green) << 8) | Channel(blue);
    }
    // Each byte divided by 255.
    static constexpr ColorT Unpack(std::uint32_t argb) noexcept {
        return ColorT{Byte(argb >> 16), Byte(argb >> 8), Byte(argb), Byte(argb >> 24)};
    }

    friend constexpr bool operator==(const ColorT&, const ColorT&) = default;

private:
    static constexpr std::uint32_t Channel(float value) noexcept {
        const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        return static_cast<std::uint32_t>(clamped * 255.0f + 0.5f);
    }
    static constexpr float Byte(std::uint32_t value) noexcept {
        return static_cast<float>(value & 0xFFu) / 255.0f;
    }
};

} // namespace Oryx
