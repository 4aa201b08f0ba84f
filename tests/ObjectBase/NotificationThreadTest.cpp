// Posting from several threads while the GUI thread processes the queue.
#include "NotificationTestSupport.h"

#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace NotificationTest {
namespace {

class Sequence : public virtual LRefCountedObject {
public:
    Sequence(int thread_, int index_) : thread(thread_), index(index_) {}
    int thread;
    int index;
};

class NotificationThreadTest : public NotificationFixture {};

TEST_F(NotificationThreadTest, PostsFromManyThreadsArriveOnceAndInOrderPerThread) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 3000;
    EnableNotificationPool(true);
    const RCPtr<LNotificationCenterManager> manager = GetNotificationCenterManager();
    const RCPtr<LNotificationCenter> center = manager->GetCenter(u"application");

    std::vector<int> next(kThreads, 0);
    int total = 0;
    bool ordered = true;
    const RCPtr<TestClient> client(new TestClient);
    client->onReceive = [&](LNotificationDistributor*, LNotification* n) {
        const Sequence* s = n->GetParamAs<Sequence>();
        if (s == nullptr || s->index != next[static_cast<std::size_t>(s->thread)]++)
            ordered = false;
        ++total;
    };
    client->Register(center.Get(), u"NID_PARAM_MODULE_STATE_CHANGE");
    // Registrations change on the GUI thread while posts arrive.
    const RCPtr<TestClient> toggled(new TestClient);

    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread finds the center by name, as the engine's callback does.
            const RCPtr<LNotificationCenter> target = GetNotificationCenterManager()->GetCenter(u"application");
            for (int i = 0; i < kPerThread; ++i) {
                RCPtr<LNotification> n = CreateNotification(u"NID_PARAM_MODULE_STATE_CHANGE",
                                                             RCPtr<Sequence>(new Sequence(t, i)));
                EXPECT_EQ(target->Post(n), S_OK);
                if (i % 2 == 0)
                    n = nullptr; // sometimes the queue holds the last reference
                if (i % 500 == 0)
                    std::this_thread::yield();
            }
            running.fetch_sub(1);
        });
    }
    int passes = 0;
    while (running.load() > 0 || center->GetQueuedCount() > 0) {
        if (passes % 3 == 0)
            toggled->Register(center.Get(), u"NID_PARAM_MODULE_STATE_CHANGE", LNotificationDistributor::kPostedOnly);
        else if (passes % 3 == 1)
            toggled->UnregisterAll();
        manager->ProcessAllCenters(passes % 2 == 0);
        ++passes;
    }
    for (std::thread& thread : threads)
        thread.join();
    manager->ProcessAllCenters(false);
    toggled->UnregisterAll();

    EXPECT_TRUE(ordered);
    EXPECT_EQ(total, kThreads * kPerThread);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[static_cast<std::size_t>(t)], kPerThread);
}

// The engine's value callback: on the device library's thread, for every
// report, the center is found through the manager and posted to, a reference
// taken and dropped each time. Meanwhile the GUI thread registers and
// unregisters a client. No post may fail and the center must keep its
// registrations. Bounded in time and iterations.
TEST_F(NotificationThreadTest, PostingAsTheEngineDoesWhileRegistrationsChangeKeepsTheCenterUp) {
    const RCPtr<LNotificationCenterManager> manager = GetNotificationCenterManager();
    const RCPtr<LNotificationCenter> center = manager->GetCenter(u"application");
    const RCPtr<TestClient> listener(new TestClient);
    ASSERT_NE(listener->Register(center.Get(), u"NID_PARAM_MODULE_STATE_CHANGE"), nullptr);
    const RCPtr<TestClient> toggled(new TestClient);

    std::atomic<bool> stop{false};
    std::atomic<int> posts{0};
    std::atomic<int> failedPosts{0};
    std::thread library([&] {
        while (!stop.load(std::memory_order_relaxed) && failedPosts.load(std::memory_order_relaxed) == 0) {
            // At most a few thousand queued at a time: the GUI thread drains them.
            if (center->GetQueuedCount() > 4096) {
                std::this_thread::yield();
                continue;
            }
            const ORYXRESULT result = GetNotificationCenterManager()
                                          ->GetCenter(u"application")
                                          ->Post(CreateNotification(u"NID_PARAM_MODULE_STATE_CHANGE"));
            posts.fetch_add(1, std::memory_order_relaxed);
            if (result != S_OK)
                failedPosts.fetch_add(1, std::memory_order_relaxed);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    int registrations = 0;
    while (registrations < 2'000'000 && failedPosts.load(std::memory_order_relaxed) == 0 &&
           center->GetRegistrationCount() >= 1) {
        toggled->Register(center.Get(), u"NID_PARAM_MODULE_STATE_CHANGE");
        toggled->Unregister(center.Get(), u"NID_PARAM_MODULE_STATE_CHANGE");
        ++registrations;
        if (registrations % 256 == 0) {
            manager->ProcessAllCenters(false);
            if (std::chrono::steady_clock::now() > deadline)
                break;
        }
    }
    stop = true;
    library.join();
    manager->ProcessAllCenters(false);

    EXPECT_EQ(failedPosts.load(), 0) << "after " << registrations << " registrations and " << posts.load() << " posts";
    EXPECT_TRUE(center->IsClientRegistered(listener.Get(), u"NID_PARAM_MODULE_STATE_CHANGE"));
    EXPECT_EQ(listener->received, posts.load());
    EXPECT_EQ(center->GetDistributor().Get(), static_cast<LNotificationDistributor*>(center.Get()));
    listener->UnregisterAll();
    toggled->UnregisterAll();
}

} // namespace
} // namespace NotificationTest
