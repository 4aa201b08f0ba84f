/*
 * Result codes are signed 32-bit values. The failure constants are unsigned patterns with the top
 * bit set, so each one is negative and Failed reports it, while S_FALSE (1) still counts as
 * success.
 */
#pragma once
// Result codes: signed 32-bit values, negative on failure.
#include <cstdint>

namespace Oryx {

using ORYXRESULT = std::int32_t;

inline constexpr ORYXRESULT S_OK = 0;
inline constexpr ORYXRESULT S_FALSE = 1;
inline constexpr ORYXRESULT E_NOTIMPL = static_cast<ORYXRESULT>(0x80004001u);
inline constexpr ORYXRESULT E_FAIL = static_cast<ORYXRESULT>(0x80004005u);
inline constexpr ORYXRESULT E_OUTOFMEMORY = static_cast<ORYXRESULT>(0x8007000Eu);
inline constexpr ORYXRESULT E_INVALIDARG = static_cast<ORYXRESULT>(0x80070057u);

constexpr bool Succeeded(ORYXRESULT r) { return r >= 0; }
constexpr bool Failed(ORYXRESULT r) { return r < 0; }

} // namespace Oryx
