#pragma once
// What the systems' hooks (RealTimeCountingLinux.cpp, ...Windows.cpp) feed:
// the counters of RealTimeCounting.cpp, which count only while a window is
// open and only on the real-time threads. Callable from any thread, inside
// allocation and lock functions: nothing here allocates or locks.
namespace auralis_test::realtime {

// Per system: whether the calling thread is "Auralis stream" or "Kestrel
// clock".
bool OnRealTimeThread() noexcept;

// A window is open and the calling thread is a real-time thread.
bool CountsHere() noexcept;
// One allocation or lock call, when it counts here.
void CountAllocation() noexcept;
void CountLock() noexcept;

} // namespace auralis_test::realtime
