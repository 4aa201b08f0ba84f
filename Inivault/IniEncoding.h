// The encodings a settings file may have on disk: UTF-8 with or without a
// byte-order mark, and UTF-16LE with one (as the system's profile functions
// write a Unicode file). Documents work on UTF-8 text; a file is written
// back in the encoding it was read in.
#pragma once

#include <string>
#include <string_view>

namespace inivault {

enum class FileEncoding { Utf8, Utf8Bom, Utf16Le };

struct DecodedFile {
    FileEncoding encoding = FileEncoding::Utf8;
    std::string text;     // UTF-8 (unpaired surrogates of a UTF-16 file kept as 3-byte forms)
    std::string trailing; // UTF-16: an odd last byte, kept as it was
};

// The file's text. Nothing is lost: encoding it again gives the same bytes.
DecodedFile DecodeFile(std::string_view bytes);

// The bytes of text in the encoding; trailing follows them. In UTF-16, bytes
// of text that are not UTF-8 become U+FFFD.
std::string EncodeFile(FileEncoding encoding, std::string_view text, std::string_view trailing);

} // namespace inivault
