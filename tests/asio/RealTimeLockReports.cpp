// Linked into the test builds of the driver and the simulated kernel driver
// (Windows) with the lock wrappers (RealTimeLockWraps.cpp): each winpthreads
// lock call is reported to the test program's exported RealTimeCountingLock,
// when the program has one, and then made as usual.
#include "RealTimeLockWraps.h"

#include <atomic>
#include <windows.h>

namespace {

using ReportFunction = void (*)();

// Looked up once; a program without the export gets no reports.
ReportFunction Report() noexcept {
    static std::atomic<ReportFunction> report{nullptr};
    static std::atomic<bool> looked{false};
    if (!looked.load(std::memory_order_acquire)) {
        report.store(reinterpret_cast<ReportFunction>(reinterpret_cast<void*>(
                         GetProcAddress(GetModuleHandleW(nullptr), "RealTimeCountingLock"))),
                     std::memory_order_relaxed);
        looked.store(true, std::memory_order_release);
    }
    return report.load(std::memory_order_relaxed);
}

} // namespace

extern "C" void RealTimeLockCalled() noexcept {
    if (const ReportFunction report = Report())
        report();
}
