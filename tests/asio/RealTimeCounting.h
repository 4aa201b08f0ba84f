#pragma once
// Counting of heap allocations and lock calls made by the real-time threads
// ("Auralis stream" and "Kestrel clock") while a window is open. Each system
// has its own way in (RealTimeCountingLinux.cpp, RealTimeCountingWindows.cpp):
// Linux interposes the C library's allocator and the pthread lock functions
// in the program; Windows patches the import tables of the loaded driver and
// simulated kernel driver and counts the winpthreads locks of test builds of
// those two libraries (same sources and options, lock calls wrapped at link
// time).
// Sanitizer builds bring their own allocator and interceptors: no counting.
//
// Thread rules: Attach, OpenWindow, CloseWindow and the Take functions
// are called from the test's thread; NoteStreamThread from the stream thread
// (the host's callback). The counters are atomics.
#include <optional>
#include <string>

namespace auralis_test::realtime {

// False where the hooks cannot be installed (sanitizer builds); the reason.
bool Counting();
const char* NotCountingReason();

// Reaches the driver and the simulated kernel driver once both are loaded
// (after the driver object is initialised, before streaming starts). Empty
// on success, else what failed.
std::string Attach();

// Counting happens only between these, on the real-time threads only.
void OpenWindow();
void CloseWindow();
long TakeAllocations();
long TakeLocks();

// Called on the stream thread in the host's callback: notes its scheduling.
void NoteStreamThread();
// The real-time class the stream thread asked for or runs in, as seen by
// NoteStreamThread and Attach's hooks, and what it must be; std::nullopt
// when this system and process cannot show it (then the text of why).
std::optional<std::string> StreamClass();
std::string ExpectedStreamClass();
std::string StreamClassUnseenReason();

} // namespace auralis_test::realtime
