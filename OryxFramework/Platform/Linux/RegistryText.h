#pragma once
// Text encodings of registry files: the file's bytes to UTF-8 text and back,
// and the conversions the value formats need.
#include "Platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Oryx::Platform::RegistryFile {

// One code point of UTF-8 text at i; an invalid sequence gives U+FFFD and
// advances by one byte.
char32_t NextUtf8(std::string_view text, std::size_t& i) noexcept;
void AppendUtf8(std::string& out, char32_t codePoint);
// The text with each invalid sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// UTF-16LE code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(const std::uint8_t* data, std::size_t units);
std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text);

// 8-bit text (Windows-1252, as files without a byte-order mark that are not
// UTF-8 hold it) to UTF-8 and to UTF-16LE code units.
std::string AnsiToUtf8(std::string_view text);
std::vector<std::uint8_t> AnsiToUtf16Le(const std::vector<std::uint8_t>& bytes);

// A file's bytes as UTF-8 text: UTF-16LE with its byte-order mark, UTF-8
// with or without one, and 8-bit text (no mark, not UTF-8). Errors name
// fileName and the line.
RegistryResult<std::string> DecodeFile(std::string_view bytes, std::string_view fileName);

// UTF-8 text with "\n" line ends as the registry editor writes version 5
// files: UTF-16LE with a byte-order mark and "\r\n" line ends.
std::string EncodeFile(std::string_view text);

// "file:line: what" (no line when it is 0).
RegistryError MakeError(RegistryCode code, std::string_view fileName, std::size_t line, std::string_view what);

} // namespace Oryx::Platform::RegistryFile
