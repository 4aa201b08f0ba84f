// Posting from several threads while the GUI thread processes the queue.
#include "NotificationTestSupport.h"

#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"

#include <atomic>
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

} // namespace
} // namespace NotificationTest
