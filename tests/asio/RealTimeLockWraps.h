#pragma once
// Windows test builds wrap the winpthreads lock functions at link time
// (-Wl,--wrap=pthread_mutex_lock,...; the list is in tests/CMakeLists.txt):
// the wrappers (RealTimeLockWraps.cpp) call RealTimeLockCalled and then the
// real function. Each module that links them defines RealTimeLockCalled:
// the test program counts the call, the counted DLLs report it to the
// program. It must not allocate or lock.
extern "C" void RealTimeLockCalled() noexcept;
