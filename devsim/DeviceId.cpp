/*
 * Builds, copies and converts the 32-byte device identifiers: generated ones carry the model
 * prefix in the first half and a serial number in the second, and any identifier converts to and
 * from hexadecimal digits, whole or by halves.
 */
#include "devsim/DeviceId.h"

#include <cstring>

namespace devsim {

namespace {

std::string Hex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte becomes two digits, high nibble first: 0x3A gives "3A".
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0x0F]);
    }
    return text;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // -1 marks a character that is not a hexadecimal digit, which makes FromHex refuse the text.
    return -1;
}

} // namespace

DeviceId DeviceId::FromSerial(std::uint64_t serial) {
    DeviceId id;
    std::memcpy(id.bytes.data(), kModelIdPrefix.data(), kModelIdPrefix.size());
    // "SN" then 14 decimal digits, most significant first.
    id.bytes[16] = 'S';
    id.bytes[17] = 'N';
    // Bytes are filled from 31 down to 18, so the lowest digit lands last: serial 42 gives twelve
    // zeros then "42", and digits beyond the fourteenth are dropped.
    for (std::size_t i = kSize; i-- > 18;) {
        id.bytes[i] = static_cast<std::uint8_t>('0' + serial % 10);
        serial /= 10;
    }
    return id;
}

DeviceId DeviceId::FromBytes(const void* data) noexcept {
    DeviceId id;
    std::memcpy(id.bytes.data(), data, kSize);
    return id;
}

std::string DeviceId::ToHex() const {
    return Hex(bytes.data(), kSize);
}
std::string DeviceId::FirstHalfHex() const {
    return Hex(bytes.data(), kSize / 2);
}
std::string DeviceId::SecondHalfHex() const {
    return Hex(bytes.data() + kSize / 2, kSize / 2);
}

std::optional<DeviceId> DeviceId::FromHex(std::string_view hex) {
    // Any length other than 64 characters is refused before parsing.
    if (hex.size() != kSize * 2)
        return std::nullopt;
    DeviceId id;
    for (std::size_t i = 0; i < kSize; ++i) {
        const int high = DigitValue(hex[2 * i]);
        const int low = DigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        id.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return id;
}

} // namespace devsim
