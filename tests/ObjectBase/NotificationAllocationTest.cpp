// Posting and delivering with the pool on allocates nothing once warm. This
// program counts operator new calls and, in builds without a sanitizer, the
// C heap calls as well (the framework's buffers use the C heap).
#include "NotificationTestSupport.h"

#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "ObjectBase/NotificationID.h"
#include "ObjectBase/NotificationParams.h"
#include "Utilities/Storage/Buffer.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ORYX_TEST_SANITIZED 1
#endif
#if __has_feature(thread_sanitizer)
#define ORYX_TEST_NO_COUNTING 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORYX_TEST_NO_COUNTING 1
#define ORYX_TEST_SANITIZED 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORYX_TEST_SANITIZED 1
#endif
// The C heap is counted by replacing malloc and friends, forwarding to the C
// library's own entry points. A Windows program's C heap is the system
// runtime's, which it cannot replace: there only operator new is counted.
#if !defined(ORYX_TEST_SANITIZED) && !defined(_WIN32)
#define ORYX_TEST_COUNTS_C_HEAP 1
#endif

namespace {
std::atomic<long> g_allocations{0};
}

#ifndef ORYX_TEST_NO_COUNTING
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

#ifdef ORYX_TEST_COUNTS_C_HEAP
// The C library's own entry points, which the replacements below forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
}
#endif

namespace NotificationTest {
namespace {

// Counts deliveries without allocating.
class CountingClient : public LNotificationClient {
public:
    ORYXRESULT ReceiveNotification(LNotificationDistributor*, LNotification* notification) override {
        if (const LValueParam* value = notification->GetParamAs<LValueParam>())
            sum += value->normalized;
        ++received;
        return S_OK;
    }
    long received = 0;
    double sum = 0;
};

class NotificationAllocationTest : public NotificationFixture {};

TEST_F(NotificationAllocationTest, SteadyStatePostAndDeliveryAllocateNothing) {
#ifdef ORYX_TEST_NO_COUNTING
    GTEST_SKIP() << "this build cannot count allocations";
#endif
    EnableNotificationPool(true);
    const RCPtr<LNotificationCenterManager> manager = GetNotificationCenterManager();
    const RCPtr<LNotificationCenter> center = manager->GetCenter(u"application");
    const RCPtr<CountingClient> client(new CountingClient);
    const RCPtr<CountingClient> postedOnly(new CountingClient);
    const char16_t* id = client->Register(center.Get(), u"NID_VALUE_CHANGE");
    postedOnly->Register(center.Get(), id, LNotificationDistributor::kPostedOnly);
    client->Register(center.Get(), u"NID_IDLE");

    auto round = [&] {
        for (int i = 0; i < 4; ++i) {
            const RCPtr<LNotification> n = CreateNotification(id, CreateValueParam(0.5, 50.0));
            center->Post(n);
        }
        center->Distribute(center.Get(), CreateNotification(u"NID_VALUE_CHANGE", CreateValueParam(0.5, 50.0)).Get());
        manager->ProcessAllCenters(true);
    };
    // The counter sees the first round, which creates the notifications,
    // parameters and the ring.
    const long cold = g_allocations.load();
    round();
    EXPECT_GT(g_allocations.load(), cold);
#ifdef ORYX_TEST_COUNTS_C_HEAP
    {
        const long heap = g_allocations.load();
        ByteBuffer buffer;
        buffer.Allocate(100); // the C heap
        EXPECT_EQ(g_allocations.load() - heap, 1);
    }
#endif
    for (int i = 0; i < 2; ++i)
        round();

    const long before = g_allocations.load();
    for (int i = 0; i < 1000; ++i)
        round();
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(postedOnly->received, 4 * 1003);
    EXPECT_EQ(client->received, 5 * 1003 + 1003);
}

} // namespace
} // namespace NotificationTest
