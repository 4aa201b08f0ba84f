#pragma once
// Where diagnostic text goes: the debugger's output channel and the
// process's console. On this platform both are the standard error stream.
#include <string_view>

namespace Oryx::Platform {

// Text for an attached debugger (UTF-8), written as one piece.
void WriteDebuggerOutput(std::string_view text) noexcept;

// Gives the process a console for its standard streams; true when it has
// one afterwards. Without a window system of consoles, standard error is
// already the console.
bool OpenConsole() noexcept;

// Text on the console's standard error stream (UTF-8), written as one piece.
void WriteStandardError(std::string_view text) noexcept;

} // namespace Oryx::Platform
