/*
 * Writes a 44-byte WAV header first with zero sizes, then appends raw interleaved 32-bit frames as
 * they come, and on Close seeks back to rewrite the header with the real sizes. Create must
 * succeed before Write is used. A repeated Close returns true at once, and the destructor calls
 * Close, discarding its error. The running frame count sets both the 4 GiB limit and the sizes
 * written at the end.
 */
#include "WavWriter.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace asiohost {

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::uint32_t kBytesPerSample = 4;
// The RIFF size field counts everything after itself.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - (kHeaderBytes - 8);

// Stores bytes least significant first, as RIFF requires, whatever the host's byte order; bits
// above 16 are dropped.
void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, value & 0xFFFF);
    Put16(at + 2, value >> 16);
}

// The RIFF size sits at 4, the 16-byte fmt chunk body at 20..35 and the data size at 40. With 2
// channels at 48000 Hz, the byte rate is 48000·2·4 = 384000 and the block align is 8.
std::array<std::uint8_t, kHeaderBytes> Header(std::uint32_t channels, std::uint32_t rate,
                                              std::uint32_t dataBytes) {
    std::array<std::uint8_t, kHeaderBytes> header{};
    std::uint8_t* h = header.data();
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, static_cast<std::uint32_t>(kHeaderBytes - 8 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1); // integer PCM
    Put16(h + 22, channels);
    Put32(h + 24, rate);
    Put32(h + 28, rate * channels * kBytesPerSample);
    Put16(h + 32, channels * kBytesPerSample);
    Put16(h + 34, kBytesPerSample * 8);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
    return header;
}

// Gives the strerror text, or a generic message when errno was left at zero.
std::string SystemError(int error) {
    return error != 0 ? std::strerror(error) : "write failed";
}

// Frames go to the file straight from memory, so their bytes are in WAV order only when the host
// stores int32 least significant byte first.
bool IsLittleEndian() {
    const std::uint16_t probe = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

} // namespace

WavWriter::~WavWriter() {
    std::string ignored;
    Close(ignored);
}

bool WavWriter::Create(const std::string& path, std::int32_t channels, std::int32_t rate,
                       std::string& error) {
    if (m_file != nullptr) {
        error = "capture already open";
        return false;
    }
    // The format's block size is 16 bits wide.
    if (channels <= 0 || rate <= 0 || static_cast<std::uint32_t>(channels) * kBytesPerSample > 0xFFFF) {
        error = "nothing to capture";
        return false;
    }
    if (!IsLittleEndian()) {
        error = "WAV capture needs a little-endian machine";
        return false;
    }
    // errno is cleared so that a failure which sets no errno yields the generic message.
    errno = 0;
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) {
        error = "cannot write " + path + ": " + SystemError(errno);
        return false;
    }
    m_path = path;
    m_frameBytes = static_cast<std::uint32_t>(channels) * kBytesPerSample;
    m_frames = 0;
    // The sizes stay zero until Close; a reader of a file cut short sees an
    // empty recording rather than a wrong length.
    const auto header = Header(static_cast<std::uint32_t>(channels), static_cast<std::uint32_t>(rate), 0);
    if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size()) {
        error = "cannot write " + path + ": " + SystemError(errno);
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    // Channels and rate are kept only once the header is written; Close uses them to rebuild it.
    m_channels = static_cast<std::uint32_t>(channels);
    m_rate = static_cast<std::uint32_t>(rate);
    return true;
}

bool WavWriter::Write(const std::int32_t* frames, std::size_t count, std::string& error) {
    if (m_file == nullptr) {
        error = "capture not open";
        return false;
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * m_frameBytes;
    // Checks the total data size, not just this call. With 2 channels (8 bytes a frame), at most
    // (4294967295 − 36) / 8 = 536870907 frames fit.
    if ((m_frames * m_frameBytes) + bytes > kMaxDataBytes) {
        error = "the WAV file would grow beyond 4 GiB";
        return false;
    }
    errno = 0;
    // fwrite counts whole frames here, so a short write returns less than count.
    if (std::fwrite(frames, m_frameBytes, count, m_file) != count) {
        error = SystemError(errno);
        return false;
    }
    m_frames += count;
    return true;
}

bool WavWriter::Close(std::string& error) {
    if (m_file == nullptr)
        return true;
    // The product fits in 32 bits because Write refused any growth beyond kMaxDataBytes.
    const auto header = Header(m_channels, m_rate, static_cast<std::uint32_t>(m_frames * m_frameBytes));
    errno = 0;
    bool ok = std::fseek(m_file, 0, SEEK_SET) == 0 &&
              std::fwrite(header.data(), 1, header.size(), m_file) == header.size();
    if (!ok)
        error = "cannot finish " + m_path + ": " + SystemError(errno);
    // fclose runs even when rewriting the header failed. Its error replaces the message only when
    // nothing failed before it.
    if (std::fclose(m_file) != 0 && ok) {
        error = "cannot finish " + m_path + ": " + SystemError(errno);
        ok = false;
    }
    // The handle is cleared in every case, so a later Close returns true at once.
    m_file = nullptr;
    return ok;
}

} // namespace asiohost
