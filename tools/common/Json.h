#pragma once
// Writing JSON strings and numbers, for the tools' --json output.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace tooljson {

// A JSON string literal: quotes, escapes for quote, backslash and control
// characters; other bytes as they are.
inline std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

// A number: whole numbers without a fraction; null for what JSON cannot
// hold.
inline std::string JsonNumber(double value) {
    if (!std::isfinite(value))
        return "null";
    char text[32];
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace tooljson
