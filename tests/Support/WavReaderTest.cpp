// The test WAV reader: the capture's layout, skipped chunks, and the files
// it refuses.
#include "Support/WavReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using test_support::ParseWav;
using Bytes = std::vector<std::uint8_t>;

// Appends the low `bytes` bytes of value, least significant first, as RIFF stores numbers;
// Put(out, 0x1234, 2) adds 0x34 then 0x12, and any higher bytes are dropped.
void Put(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Copies exactly four characters with no terminator, so the tag must have at least four.
void Tag(Bytes& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}
void Append(Bytes& out, const Bytes& more) {
    for (const std::uint8_t b : more)
        out.push_back(b);
}
// A chunk with its size and pad byte.
void Chunk(Bytes& out, const char* tag, const Bytes& body) {
    Tag(out, tag);
    Put(out, static_cast<std::uint32_t>(body.size()), 4);
    Append(out, body);
    // The size field keeps the unpadded length and the reader steps over size plus (size & 1), so
    // a 3-byte body takes 4 bytes in the file.
    if (body.size() % 2 != 0)
        out.push_back(0);
}
// Builds the 16-byte format body; the byte rate always follows whatever blockAlign ends up being,
// so only the block size can be made inconsistent.
Bytes Format(std::uint32_t format, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
             std::uint32_t blockAlign = 0) {
    // Two channels of 32 bits give 8; zero channels give 0 here, which the reader refuses as no
    // channels before it looks at the block size.
    if (blockAlign == 0)
        blockAlign = channels * bits / 8;
    Bytes f;
    Put(f, format, 2);
    Put(f, channels, 2);
    Put(f, rate, 4);
    Put(f, rate * blockAlign, 4);
    Put(f, blockAlign, 2);
    Put(f, bits, 2);
    return f;
}
Bytes Samples(const std::vector<std::int32_t>& samples) {
    Bytes d;
    for (const std::int32_t s : samples)
        Put(d, static_cast<std::uint32_t>(s), 4);
    return d;
}
// RIFF WAVE around the chunks; `extra` is added to the RIFF size.
Bytes Riff(const Bytes& chunks, std::uint32_t extra = 0) {
    Bytes out;
    Tag(out, "RIFF");
    // Counts "WAVE" and the chunks, so the reader's end (8 plus this) is exactly the file length
    // unless `extra` pushes it beyond.
    Put(out, static_cast<std::uint32_t>(4 + chunks.size()) + extra, 4);
    Tag(out, "WAVE");
    Append(out, chunks);
    return out;
}

TEST(WavReader, ReadsThirtyTwoBitPcmAndSkipsOtherChunks) {
    Bytes chunks;
    // The pad byte puts the format chunk at offset 24 (12 + 8 + 4), so the reader must honour
    // padding to find it.
    Chunk(chunks, "LIST", Bytes{'a', 'b', 'c'}); // odd size: a pad byte follows
    Chunk(chunks, "fmt ", Format(1, 2, 48000, 32));
    Chunk(chunks, "data", Samples({1, -1, 536870912, INT32_MIN}));
    std::string error;
    const auto wav = ParseWav(Riff(chunks), error);
    ASSERT_TRUE(wav) << error;
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->rate, 48000u);
    EXPECT_EQ(wav->bitsPerSample, 32);
    // Four samples over two channels make two frames; negative values survive the cast to unsigned
    // and back.
    EXPECT_EQ(wav->Frames(), 2u);
    EXPECT_EQ(wav->samples, (std::vector<std::int32_t>{1, -1, 536870912, INT32_MIN}));

    // An empty recording (the header of a capture that was cut short).
    Bytes empty;
    Chunk(empty, "fmt ", Format(1, 1, 44100, 32));
    // A zero-size data chunk is a whole number of frames (0 % 8 == 0), so it parses with no
    // samples.
    Chunk(empty, "data", {});
    const auto none = ParseWav(Riff(empty), error);
    ASSERT_TRUE(none) << error;
    EXPECT_EQ(none->Frames(), 0u);
}

TEST(WavReader, RefusesOtherFormatsAndDamagedFiles) {
    const Bytes format = Format(1, 2, 48000, 32);
    const Bytes data = Samples({1, 2, 3, 4});
    // Lays the chunks out in the listed order, each with its pad byte; `with` wraps them in a RIFF
    // header.
    const auto chunks = [](std::initializer_list<std::pair<const char*, Bytes>> list) {
        Bytes out;
        for (const auto& [tag, body] : list)
            Chunk(out, tag, body);
        return out;
    };
    const auto with = [&](std::initializer_list<std::pair<const char*, Bytes>> list) {
        return Riff(chunks(list));
    };
    // Dropping the last byte leaves the RIFF size one byte past the file, so the whole-file check
    // fires before any chunk is read.
    Bytes truncated = with({{"fmt ", format}, {"data", data}});
    truncated.pop_back();
    Bytes notWave = Riff({});
    // Byte 8 is the first letter of "WAVE".
    notWave[8] = 'A';

    const struct {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        {"too short", Bytes{'R', 'I', 'F', 'F'}, "not a RIFF WAVE file"},
        {"not WAVE", notWave, "not a RIFF WAVE file"},
        {"RIFF size", Riff(chunks({{"fmt ", format}, {"data", data}}), 8),
         "the RIFF chunk runs past the end of the file"},
        {"cut data", truncated, "the RIFF chunk runs past the end of the file"},
        {"float", with({{"fmt ", Format(3, 2, 48000, 32)}, {"data", data}}), "not integer PCM (format 3)"},
        {"16-bit", with({{"fmt ", Format(1, 2, 48000, 16)}, {"data", data}}),
         "16-bit samples (only 32-bit are read)"},
        {"alignment", with({{"fmt ", Format(1, 2, 48000, 32, 4)}, {"data", data}}),
         "block size or byte rate does not match the format"},
        {"no channels", with({{"fmt ", Format(1, 0, 48000, 32)}, {"data", data}}), "no channels or no rate"},
        {"short format", with({{"fmt ", Bytes(14, 0)}, {"data", data}}), "format chunk too short"},
        {"data first", with({{"data", data}, {"fmt ", format}}), "data before the format chunk"},
        {"half frame", with({{"fmt ", format}, {"data", Samples({1, 2, 3})}}),
         "data is not a whole number of frames"},
        {"no data", with({{"fmt ", format}}), "no data chunk"},
        {"no format", with({{"LIST", Bytes(4, 0)}}), "no format chunk"},
    };
    // Each case must both fail and give exactly its message; `what` names the case in a failure
    // report.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseWav(c.file, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }

    // A chunk whose size runs past the RIFF chunk's end.
    Bytes oversized = chunks({{"fmt ", format}});
    Tag(oversized, "data");
    // Only the data header is written, so the RIFF size ends right after it and this size puts the
    // body far past that end; offsets are 64-bit, so the sum cannot wrap.
    Put(oversized, 0xFFFFFFF0u, 4);
    std::string error;
    EXPECT_FALSE(ParseWav(Riff(oversized), error));
    EXPECT_EQ(error, "chunk \"data\" runs past the end of the file");
    // The message carries the path exactly as given.
    EXPECT_FALSE(test_support::ReadWav("no-such-file.wav", error));
    EXPECT_EQ(error, "cannot open no-such-file.wav");
}

} // namespace
