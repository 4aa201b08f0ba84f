// Posting, queue processing, the ring, posted-only registrations and centers.
#include "NotificationTestSupport.h"

#include "ObjectBase/NotificationCenter.h"
#include "ObjectBase/NotificationCenterManager.h"
#include "ObjectBase/NotificationID.h"
#include "ObjectBase/NotificationQueue.h"
#include "Utilities/Storage/RCPtrQueue.h"

#include <atomic>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace NotificationTest {
namespace {

// Live-counted parameter carrying an int, so handlers can tell deliveries apart and tests can
// check that each parameter is released after delivery.
class Counted : public virtual LRefCountedObject {
public:
    explicit Counted(int v = 0) : value(v) { ++live; }
    ~Counted() override { --live; }
    int value;
    static inline int live = 0;
};

// Cuts the message at the last " : Line " so the comparison does not depend on where the error was
// raised. When the marker is absent, rfind gives npos and the whole text is kept.
std::string WithoutLine(const std::string& text) { return text.substr(0, text.rfind(" : Line ")); }

class QueueTest : public NotificationFixture {
protected:
    // Each call makes a new Counted owned only by the notification, so Counted::live follows the
    // notification's parameter.
    RCPtr<LNotification> Make(const char16_t* name, int value = 0) {
        return CreateNotification(name, RCPtr<Counted>(new Counted(value)));
    }
};

// Post refuses a null notification, a queue without a distributor and a notification already
// queued. A refused post leaves the notification unqueued.
TEST_F(QueueTest, PostChecksItsArguments) {
    const RCPtr<LNotificationQueue> queue(new LNotificationQueue);
    const RCPtr<LNotification> n = CreateNotification(u"NID_TEST");
    EXPECT_EQ(queue->Post(nullptr), E_INVALIDARG);
    EXPECT_EQ(queue->Post(n), E_FAIL); // no distributor
    EXPECT_FALSE(n->IsQueued());

    const RCPtr<TestDistributor> d(new TestDistributor);
    queue->SetDistributor(d.Get());
    EXPECT_EQ(queue->Post(n), S_OK);
    EXPECT_TRUE(n->IsQueued());
    EXPECT_EQ(queue->Post(n), E_INVALIDARG); // already queued
    EXPECT_EQ(queue->GetQueuedCount(), 1);
    // The pass returns false since nothing was posted during it. Delivery clears the queued flag,
    // so the same notification can be posted again.
    EXPECT_FALSE(queue->ProcessQueue(false));
    EXPECT_FALSE(n->IsQueued());
    EXPECT_EQ(queue->Post(n), S_OK); // may go again once delivered
    queue->SetDistributor(nullptr);
    // With the distributor gone, the pass still empties the queue and drops the notification
    // undelivered.
    EXPECT_FALSE(queue->ProcessQueue(false)); // nothing can deliver it: dropped
    EXPECT_FALSE(n->IsQueued());
}

// The posted hook wakes whoever processes the queues: it runs once per
// successful post, from the posting thread, and never for a refused one.
std::atomic<int> g_hookCalls{0};
// Atomic because the hook writes it from the posting thread and the test thread reads it after the
// join.
std::atomic<std::thread::id> g_hookThread;
void CountHook() {
    g_hookThread.store(std::this_thread::get_id());
    ++g_hookCalls;
}

// A refused post must leave the hook count at 0, a post from another thread must call the hook
// once on that thread, and clearing the hook must stop the calls.
TEST_F(QueueTest, EverySuccessfulPostCallsThePostedHookOnThePostingThread) {
    const RCPtr<LNotificationQueue> queue(new LNotificationQueue);
    g_hookCalls = 0;
    SetNotificationPostedHook(&CountHook);
    EXPECT_EQ(queue->Post(CreateNotification(u"NID_TEST")), E_FAIL); // no distributor
    EXPECT_EQ(g_hookCalls.load(), 0);
    const RCPtr<TestDistributor> d(new TestDistributor);
    queue->SetDistributor(d.Get());
    std::thread poster([&] { EXPECT_EQ(queue->Post(CreateNotification(u"NID_TEST")), S_OK); });
    const std::thread::id posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(g_hookCalls.load(), 1);
    EXPECT_EQ(g_hookThread.load(), posterId);
    SetNotificationPostedHook(nullptr);
    EXPECT_EQ(queue->Post(CreateNotification(u"NID_TEST")), S_OK);
    EXPECT_EQ(g_hookCalls.load(), 1);
    // Delivers the last accepted post so the fixture finds no notification left alive.
    queue->ProcessQueue(false);
}

// A pass delivers only what was queued when it began. The 99 posted from the first delivery waits
// for the next pass, and ProcessQueue returns true to report it.
TEST_F(QueueTest, ProcessingDeliversInOrderAndLeavesNewPostsForTheNextPass) {
    const RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<LNotificationQueue> queue(new LNotificationQueue);
    queue->SetDistributor(d.Get());
    const RCPtr<TestClient> client(new TestClient);
    client->Register(d.Get(), u"NID_TEST");
    std::vector<int> values;
    client->onReceive = [&](LNotificationDistributor* sender, LNotification* n) {
        EXPECT_EQ(sender, d.Get());
        const Counted* param = n->GetParamAs<Counted>();
        values.push_back(param != nullptr ? param->value : -1);
        if (values.size() == 1) {
            EXPECT_EQ(queue->Post(Make(u"NID_TEST", 99)), S_OK);
        }
    };
    for (int i = 1; i <= 3; ++i)
        queue->Post(Make(u"NID_TEST", i));
    EXPECT_TRUE(queue->ProcessQueue(false));
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(queue->ProcessQueue(false));
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 99}));
    // The pool is off, so delivered notifications are destroyed along with their parameters,
    // bringing live back to 0.
    EXPECT_EQ(Counted::live, 0);
}

// An idle pass (true) delivers the queued NID_TEST first and then NID_IDLE. The later normal pass
// adds nothing, so the log holds just two entries.
TEST_F(QueueTest, IdlePassDistributesIdleAfterTheQueuedNotifications) {
    const RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<LNotificationQueue> queue(new LNotificationQueue);
    queue->SetDistributor(d.Get());
    std::vector<std::string> log;
    const RCPtr<TestClient> idle(new TestClient("idle", &log));
    const RCPtr<TestClient> test(new TestClient("test", &log));
    idle->Register(d.Get(), u"NID_IDLE");
    test->Register(d.Get(), u"NID_TEST");
    queue->Post(CreateNotification(u"NID_TEST"));
    queue->ProcessQueue(true);
    queue->ProcessQueue(false);
    EXPECT_EQ(log, (std::vector<std::string>{"test", "idle"}));
    EXPECT_EQ(idle->lastNotification->GetID(), RegisterNotificationID(u"NID_IDLE"));
}

TEST_F(QueueTest, NotificationReleasedWhileQueuedKeepsItsParameterUntilDelivered) {
    EnableNotificationPool(true);
    const RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<LNotificationQueue> queue(new LNotificationQueue);
    queue->SetDistributor(d.Get());
    const RCPtr<TestClient> client(new TestClient);
    client->Register(d.Get(), u"NID_TEST");
    int seen = -1;
    client->onReceive = [&](LNotificationDistributor*, LNotification* n) {
        const Counted* param = n->GetParamAs<Counted>();
        seen = param != nullptr ? param->value : -1;
    };

    // The temporary from Make is released after Post, so only the queue keeps the notification,
    // and through it the parameter, alive.
    queue->Post(Make(u"NID_TEST", 7)); // the queue holds the only reference
    EXPECT_EQ(Counted::live, 1);
    queue->ProcessQueue(false);
    EXPECT_EQ(seen, 7);
    // Delivered: back in the pool without its parameter.
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(GetNotificationPoolCount(), 1);
}

// Registrations made with kPostedOnly are served only when a pass delivers queued notifications;
// Distribute reaches just the ordinary registrations.
TEST_F(QueueTest, PostedOnlyRegistrationsReceiveEachPostOnceAndNothingDirect) {
    const RCPtr<LNotificationCenter> center = GetNotificationCenterManager()->GetCenter(u"application");
    const RCPtr<TestClient> posted(new TestClient);
    const RCPtr<TestClient> normal(new TestClient);
    posted->Register(center.Get(), u"NID_TEST", LNotificationDistributor::kPostedOnly);
    normal->Register(center.Get(), u"NID_TEST");

    const RCPtr<LNotification> direct = CreateNotification(u"NID_TEST");
    center->Distribute(center.Get(), direct.Get());
    EXPECT_EQ(posted->received, 0);
    EXPECT_EQ(normal->received, 1);

    // Two posts before one pass: each reaches the posted-only client once.
    const RCPtr<LNotification> first = CreateNotification(u"NID_TEST");
    const RCPtr<LNotification> second = CreateNotification(u"NID_TEST");
    center->Post(first);
    center->Post(second);
    // Distributing a queued notification directly does not serve it either.
    center->Distribute(center.Get(), first.Get());
    EXPECT_EQ(posted->received, 0);
    center->ProcessQueue(false);
    EXPECT_EQ(posted->received, 2);
    // The normal client counts 4: the first direct Distribute, the direct Distribute of queued
    // `first`, and the two posts delivered by the pass.
    EXPECT_EQ(normal->received, 4);
    // An idle pass sends NID_IDLE, for which neither client is registered, so the posted-only
    // count stays 2.
    center->ProcessQueue(true);
    EXPECT_EQ(posted->received, 2);

    // A posted-only registration made after a post does not get that post.
    const RCPtr<TestClient> late(new TestClient);
    center->Post(first);
    // `late` registers after `first` was posted, so this pass serves `posted` (now 3) but not
    // `late`. Only the next post reaches it.
    late->Register(center.Get(), u"NID_TEST", LNotificationDistributor::kPostedOnly);
    center->ProcessQueue(false);
    EXPECT_EQ(late->received, 0);
    EXPECT_EQ(posted->received, 3);
    center->Post(second);
    center->ProcessQueue(false);
    EXPECT_EQ(late->received, 1);
}

// The ring keeps count below capacity and never shrinks on dequeue; the random steps make it both
// grow and wrap around.
TEST(RCPtrQueueTest, FullRingGrowsByOneSlotAndStaysFirstInFirstOut) {
    RCPtrQueue<LNotification, 256> ring;
    std::deque<LNotification*> model;
    // Keeps every notification made alive, so no address is reused while the model still compares
    // by pointer.
    std::vector<RCPtr<LNotification>> made;
    // The fixed seed gives the same sequence of steps on every run.
    std::mt19937 random(1234);
    std::int32_t capacity = 0;
    for (int step = 0; step < 3000; ++step) {
        // Mostly enqueue early, mostly dequeue later, so that the ring both
        // grows and wraps.
        const bool enqueue = model.empty() || static_cast<int>(random() % 100) < (step < 1500 ? 60 : 40);
        if (enqueue) {
            made.push_back(CreateNotification(u"NID_TEST"));
            const std::int32_t count = ring.GetCount();
            ring.Enqueue(made.back());
            model.push_back(made.back().Get());
            // Expected capacity comes from the count before the enqueue: an empty ring of capacity
            // 0 becomes 2, and at capacity 2 with one queued an enqueue adds a slot, giving 3 with
            // count 2. Otherwise the capacity is unchanged.
            const std::int32_t expected = capacity == 0 ? 2 : (count + 1 == capacity ? capacity + 1 : capacity);
            ASSERT_EQ(ring.GetCapacity(), expected) << "step " << step;
            capacity = expected;
        } else {
            ASSERT_EQ(ring.Dequeue().Get(), model.front()) << "step " << step;
            model.pop_front();
            ASSERT_EQ(ring.GetCapacity(), capacity);
        }
        ASSERT_EQ(ring.GetCount(), static_cast<std::int32_t>(model.size()));
    }
    while (!model.empty()) {
        ASSERT_EQ(ring.Dequeue().Get(), model.front());
        model.pop_front();
    }
    // Dequeue on an empty ring throws RuntimeError; only the message before its line part is
    // compared.
    try {
        ring.Dequeue();
        FAIL() << "no error from an empty ring";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(WithoutLine(e.what()),
                  "Runtime Error : Oryx::RCPtrQueue<class Oryx::LNotification,256>::Dequeue : "
                  "Utilities/Storage/RCPtrQueue");
    }
}

// The posting receiver posts a copy of what it receives rather than the notification itself, so
// the original stays unqueued and the client sees a different object.
TEST_F(QueueTest, PostingReceiverPostsAFreshCopy) {
    const RCPtr<TestDistributor> d(new TestDistributor);
    RCPtr<LNotificationQueue> queue(new LNotificationQueue);
    queue->SetDistributor(d.Get());
    const RCPtr<TestClient> client(new TestClient);
    client->Register(d.Get(), u"NID_HOTKEY");
    const RCPtr<LNotificationQueue::LPostingReceiver> receiver = queue->GetPostingReceiver();

    const RCPtr<Counted> param(new Counted(5));
    const RCPtr<LNotification> original = CreateNotification(u"NID_HOTKEY", param);
    EXPECT_EQ(receiver->ReceiveNotification(nullptr, original.Get()), S_OK);
    EXPECT_FALSE(original->IsQueued());
    queue->ProcessQueue(false);
    ASSERT_EQ(client->received, 1);
    EXPECT_NE(client->lastNotification, original.Get());
    EXPECT_EQ(receiver->OnDistributorRelease(d.Get(), original->GetID()), E_FAIL);

    // The test's pointer keeps the receiver alive after the queue is gone, and it then answers
    // E_FAIL instead of posting.
    queue = nullptr; // the receiver outlives its queue
    EXPECT_EQ(receiver->ReceiveNotification(nullptr, original.Get()), E_FAIL);
}

class CenterTest : public NotificationFixture {};

// GetCenter creates a center for an unknown name and returns the existing one for a known name,
// matched exactly. "Application" therefore makes a second center, hence the count of 2, while
// empty and null names give no center.
TEST_F(CenterTest, CentersAreFoundByExactName) {
    const RCPtr<LNotificationCenterManager> manager = GetNotificationCenterManager();
    const RCPtr<LNotificationCenter> application = manager->GetCenter(u"application");
    ASSERT_TRUE(application);
    EXPECT_TRUE(application->GetName() == u"application");
    EXPECT_EQ(manager->GetCenter(String(u"application")).Get(), application.Get());
    EXPECT_NE(manager->GetCenter(u"Application").Get(), application.Get());
    EXPECT_FALSE(manager->GetCenter(u""));
    EXPECT_FALSE(manager->GetCenter(nullptr));
    EXPECT_EQ(manager->GetCenterCount(), 2);
    EXPECT_EQ(GetNotificationCenterManager().Get(), manager.Get());
}

// The manager serves the center created last first. The post `b` makes during the pass waits, so
// the first call returns true; the second call delivers it as the fourth log entry and returns
// false.
TEST_F(CenterTest, ProcessAllCentersServesTheLastCenterFirst) {
    const RCPtr<LNotificationCenterManager> manager = GetNotificationCenterManager();
    std::vector<std::string> log;
    const RCPtr<LNotificationCenter> first = manager->GetCenter(u"first");
    const RCPtr<LNotificationCenter> second = manager->GetCenter(u"second");
    const RCPtr<TestClient> a(new TestClient("first", &log));
    const RCPtr<TestClient> b(new TestClient("second", &log));
    const RCPtr<TestClient> idle(new TestClient("idle", &log));
    a->Register(first.Get(), u"NID_TEST");
    b->Register(second.Get(), u"NID_TEST");
    idle->Register(first.Get(), u"NID_IDLE");
    // A post made during the pass is left for the next one.
    b->onReceive = [&](LNotificationDistributor*, LNotification*) {
        // Only on the first delivery, when the log holds just "second".
        if (log.size() == 1)
            second->Post(CreateNotification(u"NID_TEST"));
    };
    first->Post(CreateNotification(u"NID_TEST"));
    second->Post(CreateNotification(u"NID_TEST"));
    EXPECT_TRUE(manager->ProcessAllCenters(true));
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "idle"}));
    EXPECT_FALSE(manager->ProcessAllCenters(false));
    EXPECT_EQ(log.size(), 4u);
}

// Dropping the local pointer leaves the manager's reference, so the center lives until the manager
// is released. Releasing it discards both queued notifications undelivered, frees their parameters
// and removes every registration from both clients.
TEST_F(CenterTest, ReleasedCenterFreesItsQueueAndRegistrations) {
    EnableNotificationPool(true);
    const int notificationsBefore = LNotification::GetLiveCount();
    const RCPtr<TestClient> a(new TestClient);
    const RCPtr<TestClient> b(new TestClient);
    {
        const RCPtr<LNotificationCenter> center = GetNotificationCenterManager()->GetCenter(u"application");
        a->Register(center.Get(), u"NID_TEST");
        a->Register(center.Get(), u"NID_IDLE", LNotificationDistributor::kPostedOnly);
        b->Register(center.Get(), u"NID_TEST");
        center->Post(CreateNotification(u"NID_TEST", RCPtr<Counted>(new Counted)));
        center->Post(CreateNotification(u"NID_TEST", RCPtr<Counted>(new Counted)));
        EXPECT_EQ(Counted::live, 2);
    }
    EXPECT_EQ(LNotificationCenter::GetLiveCount(), 1);
    ReleaseNotificationCenterManager();
    EXPECT_EQ(LNotificationCenter::GetLiveCount(), 0);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(a->received, 0);
    for (const TestClient* client : {a.Get(), b.Get()}) {
        EXPECT_EQ(client->GetRegistrationCount(), 0);
        EXPECT_EQ(client->GetDistributors().GetCount(), 0);
        EXPECT_EQ(client->GetInternalRefCount(), 0);
    }
    // The queued notifications went to the pool without their parameters.
    EnableNotificationPool(false);
    // Switching the pool off destroys the pooled notifications, so the live count is back to its
    // starting value.
    EXPECT_EQ(LNotification::GetLiveCount(), notificationsBefore);
}

// The center's internal references do not keep it alive: clearing the only outside pointer
// destroys it and removes the client's registration.
TEST_F(CenterTest, CenterHeldOutsideTheManagerDiesWithItsLastPointer) {
    RCPtr<LNotificationCenter> center(new LNotificationCenter(String(u"window")));
    RCPtr<TestClient> client(new TestClient);
    client->Register(center.Get(), u"NID_TEST");
    center->Post(CreateNotification(u"NID_TEST"));
    EXPECT_EQ(center->GetInternalRefCount(), 4); // self, registration, client list, process list
    center = nullptr;
    EXPECT_EQ(LNotificationCenter::GetLiveCount(), 0);
    EXPECT_EQ(client->GetRegistrationCount(), 0);
    client = nullptr;
}

} // namespace
} // namespace NotificationTest
