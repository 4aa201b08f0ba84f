#pragma once
// A WAV file of 32-bit integer PCM samples (RIFF, "fmt " with format 1,
// "data"), written as frames arrive; the chunk sizes are filled in when the
// file is closed. Standard C file I/O only, so every platform has it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace asiohost {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates (or truncates) the file and writes the header. False, with
    // error saying why, when the file cannot be written or the format has
    // no WAV form.
    bool Create(const std::string& path, std::int32_t channels, std::int32_t rate, std::string& error);
    // Appends interleaved frames. False, with error, when writing fails or
    // the data would outgrow what a WAV file can say (4 GiB).
    bool Write(const std::int32_t* frames, std::size_t count, std::string& error);
    // Fills in the sizes and closes. False, with error, when that fails.
    bool Close(std::string& error);

    bool IsOpen() const noexcept { return m_file != nullptr; }
    std::uint64_t FramesWritten() const noexcept { return m_frames; }

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::uint32_t m_channels = 0;
    std::uint32_t m_rate = 0;
    std::uint32_t m_frameBytes = 0;
    std::uint64_t m_frames = 0;
};

} // namespace asiohost
