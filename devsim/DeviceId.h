#pragma once
// The 32 bytes that name one simulated Kestrel, as the device interface
// library hands them out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devsim {

struct DeviceId {
    static constexpr std::size_t kSize = 32;
    std::array<std::uint8_t, kSize> bytes{};

    // Identifier of a generated device: the model name in the first half,
    // "SN" and the decimal serial number in the second.
    static DeviceId FromSerial(std::uint64_t serial);
    static DeviceId FromBytes(const void* data) noexcept;

    // All 64 hexadecimal digits, upper case, byte by byte in stored order.
    std::string ToHex() const;
    // The two halves of 16 bytes each as 32 hexadecimal digits, the form the
    // per-device configuration keys use.
    std::string FirstHalfHex() const;
    std::string SecondHalfHex() const;
    // Reads 64 hexadecimal digits (either case).
    static std::optional<DeviceId> FromHex(std::string_view hex);

    friend bool operator==(const DeviceId&, const DeviceId&) = default;
};

// The first half of every generated identifier: the model.
inline constexpr std::string_view kModelIdPrefix = "Tarnwell Kestrel";
static_assert(kModelIdPrefix.size() == 16);

} // namespace devsim
