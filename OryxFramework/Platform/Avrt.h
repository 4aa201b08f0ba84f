#pragma once
// The multimedia thread class library ("avrt"): a task name gives a thread
// a scheduling class for media work, and a priority within it. The library
// is loaded at run time by the code that needs it; these are the names and
// types of its three functions.
#include <cstdint>
#include <string>

namespace Oryx::Platform {

// The library's calling convention: Windows' system calls are __stdcall on
// 32-bit x86 (the callee pops its arguments); elsewhere there is one.
#if defined(_WIN32) && defined(__i386__)
#define ORYX_AVRT_CALL __stdcall
#else
#define ORYX_AVRT_CALL
#endif

// Joins the calling thread to the task ("Pro Audio", "Audio"). taskIndex is
// in/out: 0 asks for a new index. Returns a handle, or null for an unknown
// task or when the thread could not be changed.
using AvSetMmThreadCharacteristicsAFunction = void*(ORYX_AVRT_CALL*)(const char* taskName, std::uint32_t* taskIndex);
// Returns the thread of the handle to its normal scheduling; non-zero on success.
using AvRevertMmThreadCharacteristicsFunction = std::int32_t(ORYX_AVRT_CALL*)(void* handle);
// Sets the priority within the task, from kAvrtPriorityVeryLow to
// kAvrtPriorityCritical; non-zero on success.
using AvSetMmThreadPriorityFunction = std::int32_t(ORYX_AVRT_CALL*)(void* handle, std::int32_t priority);

inline constexpr const char* kAvSetMmThreadCharacteristicsAName = "AvSetMmThreadCharacteristicsA";
inline constexpr const char* kAvRevertMmThreadCharacteristicsName = "AvRevertMmThreadCharacteristics";
inline constexpr const char* kAvSetMmThreadPriorityName = "AvSetMmThreadPriority";

inline constexpr std::int32_t kAvrtPriorityVeryLow = -2;
inline constexpr std::int32_t kAvrtPriorityLow = -1;
inline constexpr std::int32_t kAvrtPriorityNormal = 0;
inline constexpr std::int32_t kAvrtPriorityHigh = 1;
inline constexpr std::int32_t kAvrtPriorityCritical = 2;

// Where a system library of the given base name ("avrt") lives. Linux: the
// stand-in beside the (real path of the) library or program that contains
// the caller's copy of the platform layer. Windows: the file in the system
// folder. Empty when that folder cannot be found.
std::string SystemLibraryPath(const char* baseName);

} // namespace Oryx::Platform
