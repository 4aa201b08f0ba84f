#include "StreamCapture.h"

#include <algorithm>
#include <chrono>

#if ASIOHOST_WAV_CAPTURE
#include <sndfile.h>
#endif

namespace asiohost {

namespace {

// How long the writer sleeps when the ring is empty.
constexpr auto kWriterIdle = std::chrono::milliseconds(10);

} // namespace

bool StreamCapture::Available() noexcept {
    return ASIOHOST_WAV_CAPTURE != 0;
}

StreamCapture::~StreamCapture() {
    std::string ignored;
    Close(ignored);
}

bool StreamCapture::Open(const std::string& path, std::int32_t channels, std::int32_t rate,
                         std::size_t ringFrames, std::string& error) {
#if ASIOHOST_WAV_CAPTURE
    if (m_file != nullptr) {
        error = "capture already open";
        return false;
    }
    if (channels <= 0 || rate <= 0) {
        error = "nothing to capture";
        return false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    m_capacity = 1;
    while (m_capacity < ringFrames)
        m_capacity *= 2;
    m_ring = std::make_unique<std::int32_t[]>(m_capacity * static_cast<std::size_t>(channels));
    m_file = file;
    m_channels = channels;
    m_rate = rate;
    m_stop.store(false);
    m_writer = std::thread([this] { WriterLoop(); });
    return true;
#else
    (void)path;
    (void)channels;
    (void)rate;
    (void)ringFrames;
    error = "this asiohost was built without WAV capture (no libsndfile for its architecture)";
    return false;
#endif
}

void StreamCapture::Push(const std::int32_t* const* channels, std::size_t frames) noexcept {
    if (m_ring == nullptr)
        return;
    const std::size_t write = m_writeCount.load(std::memory_order_relaxed);
    const std::size_t read = m_readCount.load(std::memory_order_acquire);
    if (frames > m_capacity - (write - read)) {
        m_dropped.store(m_dropped.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
        return;
    }
    const auto count = static_cast<std::size_t>(m_channels);
    for (std::size_t i = 0; i < frames; ++i) {
        std::int32_t* frame = &m_ring[((write + i) & (m_capacity - 1)) * count];
        for (std::size_t c = 0; c < count; ++c)
            frame[c] = channels[c] != nullptr ? channels[c][i] : 0;
    }
    m_writeCount.store(write + frames, std::memory_order_release);
}

void StreamCapture::WriterLoop() noexcept {
#if ASIOHOST_WAV_CAPTURE
    auto* file = static_cast<SNDFILE*>(m_file);
    std::size_t read = m_readCount.load(std::memory_order_relaxed);
    for (;;) {
        const std::size_t write = m_writeCount.load(std::memory_order_acquire);
        if (write == read) {
            // Stop only once everything pushed before the stop is written.
            if (m_stop.load(std::memory_order_acquire)) {
                if (m_writeCount.load(std::memory_order_acquire) == read)
                    return;
                continue;
            }
            std::this_thread::sleep_for(kWriterIdle);
            continue;
        }
        const std::size_t start = read & (m_capacity - 1);
        const std::size_t run = std::min(write - read, m_capacity - start);
        if (!m_failed.load(std::memory_order_relaxed)) {
            const sf_count_t done = sf_writef_int(file, &m_ring[start * static_cast<std::size_t>(m_channels)],
                                                  static_cast<sf_count_t>(run));
            if (done != static_cast<sf_count_t>(run)) {
                m_error = sf_strerror(file);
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
#endif
}

bool StreamCapture::Close(std::string& error) {
    if (m_file == nullptr)
        return true;
    m_stop.store(true, std::memory_order_release);
    if (m_writer.joinable())
        m_writer.join();
    bool ok = true;
    if (m_failed.load(std::memory_order_acquire)) {
        error = "writing the WAV file failed: " + m_error;
        ok = false;
    }
#if ASIOHOST_WAV_CAPTURE
    if (sf_close(static_cast<SNDFILE*>(m_file)) != 0 && ok) {
        error = "closing the WAV file failed";
        ok = false;
    }
#endif
    m_file = nullptr;
    return ok;
}

} // namespace asiohost
