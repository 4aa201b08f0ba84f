/*
 * Passes captured frames from one producer, Push on the callback thread, to one consumer,
 * WriterLoop on the writer thread. Open creates the WAV file, sizes the ring and starts the
 * writer. Close sets m_stop, joins the writer, then reports a write failure before a close
 * failure. The two counters only grow. Push alone advances m_writeCount and m_dropped; the writer
 * alone advances m_readCount and m_written and sets m_failed and m_error.
 */
#include "StreamCapture.h"

#include <algorithm>
#include <chrono>

namespace asiohost {

namespace {

// How long the writer sleeps when the ring is empty.
constexpr auto kWriterIdle = std::chrono::milliseconds(10);

} // namespace

StreamCapture::~StreamCapture() {
    std::string ignored;
    Close(ignored);
}

bool StreamCapture::Open(const std::string& path, std::int32_t channels, std::int32_t rate,
                         std::size_t ringFrames, std::string& error) {
    if (m_file.IsOpen()) {
        error = "capture already open";
        return false;
    }
    if (!m_file.Create(path, channels, rate, error))
        return false;
    // Rounds up to a power of two so that positions wrap with a mask. For example, ringFrames 3000
    // gives 4096, and 0 gives 1.
    m_capacity = 1;
    while (m_capacity < ringFrames)
        m_capacity *= 2;
    m_ring = std::make_unique<std::int32_t[]>(m_capacity * static_cast<std::size_t>(channels));
    m_channels = channels;
    m_rate = rate;
    m_stop.store(false);
    // Started last, after the ring and m_channels are set, so the new thread sees them.
    m_writer = std::thread([this] { WriterLoop(); });
    return true;
}

void StreamCapture::Push(const std::int32_t* const* channels, std::size_t frames) noexcept {
    // Before Open there is no ring, so pushed frames are neither stored nor counted as dropped.
    if (m_ring == nullptr)
        return;
    const std::size_t write = m_writeCount.load(std::memory_order_relaxed);
    const std::size_t read = m_readCount.load(std::memory_order_acquire);
    // Free room is the capacity minus the fill level, which stays correct across unsigned
    // wrap-around. A block is kept or dropped whole: 512 frames with 300 free are all dropped.
    if (frames > m_capacity - (write - read)) {
        // Only Push writes this counter, so a separate load and store give the right total.
        m_dropped.store(m_dropped.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
        return;
    }
    const auto count = static_cast<std::size_t>(m_channels);
    for (std::size_t i = 0; i < frames; ++i) {
        // Frames are interleaved at position (write + i) masked by the capacity. With capacity
        // 4096, write 4095 and i 1, the frame lands in slot 0.
        std::int32_t* frame = &m_ring[((write + i) & (m_capacity - 1)) * count];
        for (std::size_t c = 0; c < count; ++c)
            frame[c] = channels[c] != nullptr ? channels[c][i] : 0;
    }
    // The release store makes the samples visible before the writer can see the new count.
    m_writeCount.store(write + frames, std::memory_order_release);
}

void StreamCapture::WriterLoop() noexcept {
    std::size_t read = m_readCount.load(std::memory_order_relaxed);
    for (;;) {
        const std::size_t write = m_writeCount.load(std::memory_order_acquire);
        if (write == read) {
            // Stop only once everything pushed before the stop is written.
            if (m_stop.load(std::memory_order_acquire)) {
                // Checks the count again after seeing the stop, so frames pushed just before the
                // stop are still written.
                if (m_writeCount.load(std::memory_order_acquire) == read)
                    return;
                continue;
            }
            std::this_thread::sleep_for(kWriterIdle);
            continue;
        }
        const std::size_t start = read & (m_capacity - 1);
        // A run stops at the ring's end, so wrapped data takes two passes. With capacity 4096,
        // read 4000 and write 4200, the first run is 96 frames and the second 104.
        const std::size_t run = std::min(write - read, m_capacity - start);
        if (!m_failed.load(std::memory_order_relaxed)) {
            if (!m_file.Write(&m_ring[start * static_cast<std::size_t>(m_channels)], run, m_error)) {
                m_failed.store(true, std::memory_order_release);
            } else {
                m_written.store(m_written.load(std::memory_order_relaxed) + run, std::memory_order_relaxed);
            }
        }
        // After a failure the ring is still drained, so that the callback
        // keeps finding room.
        read += run;
        m_readCount.store(read, std::memory_order_release);
    }
}

// Returns true when nothing is open. The file is still closed after a write failure, but the write
// error is the one reported.
bool StreamCapture::Close(std::string& error) {
    if (!m_file.IsOpen())
        return true;
    m_stop.store(true, std::memory_order_release);
    if (m_writer.joinable())
        m_writer.join();
    bool ok = true;
    if (m_failed.load(std::memory_order_acquire)) {
        error = "writing the WAV file failed: " + m_error;
        ok = false;
    }
    std::string closeError;
    if (!m_file.Close(closeError) && ok) {
        error = closeError;
        ok = false;
    }
    return ok;
}

} // namespace asiohost
