#pragma once
// The handed-over command line, the same on every system
// (Common/SingleInstance.cpp): what a sender sends and what a receiver
// accepts.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Oryx::Platform {

// The message data of a command line: its UTF-8 text and a terminating NUL.
// Nothing when the text is empty, holds a NUL, is not strict UTF-8 or does
// not fit one message.
std::optional<std::vector<std::uint8_t>> CommandLineData(std::string_view utf8);

// Whether received data is a command line: NUL-terminated strict UTF-8
// without other NULs.
bool IsCommandLine(std::span<const std::uint8_t> data) noexcept;

} // namespace Oryx::Platform
