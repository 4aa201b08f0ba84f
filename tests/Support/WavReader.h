#pragma once
// Reads a RIFF WAVE file of integer PCM (format 1) with 32-bit samples, as
// asiohost's capture writes it: the format, and the samples interleaved by
// frame. Chunks other than "fmt " and "data" are skipped (with their pad
// byte). Refused, with a reason: files that are not RIFF WAVE, chunks that
// run past the end of the file, other formats or sample sizes, a block size
// that does not match, and data that is not whole frames.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct WavFile {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::int32_t> samples; // frame by frame, channel by channel
    std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

namespace wav_detail {

inline std::uint32_t Read16(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8);
}
inline std::uint32_t Read32(const std::uint8_t* at) {
    return Read16(at) | (Read16(at + 2) << 16);
}

} // namespace wav_detail

// The file's contents from its bytes, or nullopt with `error` set.
inline std::optional<WavFile> ParseWav(const std::vector<std::uint8_t>& bytes, std::string& error) {
    using wav_detail::Read16;
    using wav_detail::Read32;
    const auto fail = [&](const std::string& why) -> std::optional<WavFile> {
        error = why;
        return std::nullopt;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    // The RIFF size counts everything after its own field.
    const std::uint64_t riffEnd = 8 + static_cast<std::uint64_t>(Read32(bytes.data() + 4));
    if (riffEnd > bytes.size())
        return fail("the RIFF chunk runs past the end of the file");

    WavFile wav;
    bool haveFormat = false;
    std::uint64_t at = 12;
    while (at + 8 <= riffEnd) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::uint64_t size = Read32(chunk + 4);
        const std::uint64_t body = at + 8;
        if (body + size > riffEnd)
            return fail("chunk \"" + std::string(reinterpret_cast<const char*>(chunk), 4) +
                        "\" runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16)
                return fail("format chunk too short");
            const std::uint8_t* f = bytes.data() + body;
            if (Read16(f) != 1)
                return fail("not integer PCM (format " + std::to_string(Read16(f)) + ")");
            wav.channels = static_cast<std::uint16_t>(Read16(f + 2));
            wav.rate = Read32(f + 4);
            wav.bitsPerSample = static_cast<std::uint16_t>(Read16(f + 14));
            if (wav.channels == 0 || wav.rate == 0)
                return fail("no channels or no rate");
            if (wav.bitsPerSample != 32)
                return fail(std::to_string(wav.bitsPerSample) + "-bit samples (only 32-bit are read)");
            const std::uint32_t blockAlign = Read16(f + 12);
            if (blockAlign != wav.channels * 4u || Read32(f + 8) != wav.rate * blockAlign)
                return fail("block size or byte rate does not match the format");
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return fail("data before the format chunk");
            if (size % (wav.channels * 4u) != 0)
                return fail("data is not a whole number of frames");
            wav.samples.resize(size / 4);
            for (std::size_t i = 0; i < wav.samples.size(); ++i)
                wav.samples[i] = static_cast<std::int32_t>(Read32(bytes.data() + body + 4 * i));
            return wav;
        }
        at = body + size + (size & 1);
    }
    return fail(haveFormat ? "no data chunk" : "no format chunk");
}

inline std::optional<WavFile> ReadWav(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    return ParseWav(bytes, error);
}

} // namespace test_support
