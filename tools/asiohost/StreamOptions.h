#pragma once
// The command line of `asiohost stream`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace asiohost {

struct StreamOptions {
    std::string driver; // empty: the first driver listed
    // Chosen channels; unset: every channel of the direction.
    std::optional<std::vector<std::int32_t>> inputs;
    std::optional<std::vector<std::int32_t>> outputs;
    std::optional<std::int32_t> bufferSize;
    std::optional<double> rate;
    double durationSeconds = 5.0; // 0: until SIGINT or SIGTERM
    std::optional<double> toneHz; // unset: copy inputs to outputs
    bool timeInfo = true;
    std::string wavPath;
    bool json = false;
};

// False, with error saying why, for bad usage.
bool ParseStreamOptions(const std::vector<std::string>& words, StreamOptions& options, std::string& error);

// "0,2,4-7" (ascending or not, no repeats) or "none".
bool ParseChannelList(const std::string& text, std::vector<std::int32_t>& channels, std::string& error);

extern const char* const kStreamHelp;

} // namespace asiohost
