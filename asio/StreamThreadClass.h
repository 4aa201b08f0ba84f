#pragma once
// The scheduling of stream threads, shared by every driver object of the
// process: the multimedia class library is loaded by the first stream
// thread and unloaded by the last one, and the fine timer period is in force
// while any stream thread runs.
class StreamThreadClass {
public:
    // Called by a stream thread when it starts: counts it and raises it to
    // the "Pro Audio" class at critical priority (or the best priority the
    // platform allows when the library is missing).
    static void Enter() noexcept;
    // Called by a stream thread when it ends. The thread's own class is
    // left as it is.
    static void Leave() noexcept;
};
