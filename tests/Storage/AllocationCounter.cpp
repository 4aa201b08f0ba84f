// Counts operator new calls of the storage test program, so tests can show
// which operations allocate. ThreadSanitizer brings its own operator new, so
// there is no counting under it.
#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORYX_TEST_NO_COUNTING 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORYX_TEST_NO_COUNTING 1
#endif

namespace {
std::atomic<long> g_allocations{0};
}

long AllocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}

#ifdef ORYX_TEST_NO_COUNTING
bool AllocationCounting() {
    return false;
}
#else
bool AllocationCounting() {
    return true;
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#endif
