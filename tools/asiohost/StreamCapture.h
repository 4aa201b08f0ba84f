#pragma once
// Capture of the created inputs to a WAV file (32-bit integer PCM): the
// buffer-switch callback puts whole frames into a lock-free ring, a writer
// thread drains the ring into the file. The callback never waits: frames
// that find the ring full are dropped and counted.
#include "WavWriter.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace asiohost {

class StreamCapture {
public:
    StreamCapture() = default;
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Creates the file for channels at rate, with room for at least
    // ringFrames frames in the ring, and starts the writer. False, with
    // error saying why, when the file cannot be created.
    bool Open(const std::string& path, std::int32_t channels, std::int32_t rate, std::size_t ringFrames,
              std::string& error);
    // Real-time side: appends frames frames, one pointer per channel.
    void Push(const std::int32_t* const* channels, std::size_t frames) noexcept;
    // Drains the ring, ends the writer and closes the file. False, with
    // error saying why, when writing failed.
    bool Close(std::string& error);

    std::int32_t Channels() const noexcept { return m_channels; }
    std::int32_t Rate() const noexcept { return m_rate; }
    std::uint64_t FramesWritten() const noexcept { return m_written.load(std::memory_order_relaxed); }
    std::uint64_t FramesDropped() const noexcept { return m_dropped.load(std::memory_order_relaxed); }

private:
    void WriterLoop() noexcept;

    WavWriter m_file;
    std::int32_t m_channels = 0;
    std::int32_t m_rate = 0;
    std::unique_ptr<std::int32_t[]> m_ring; // m_capacity frames of m_channels samples
    std::size_t m_capacity = 0;             // frames, a power of two
    // Frames ever written and read; their difference is the fill level.
    std::atomic<std::size_t> m_writeCount{0};
    std::atomic<std::size_t> m_readCount{0};
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::string m_error; // set by the writer before m_failed
    std::thread m_writer;
};

} // namespace asiohost
