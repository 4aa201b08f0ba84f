// Registration, synchronous distribution and the reference cycles of registrations.
#include "NotificationTestSupport.h"

#include "ObjectBase/NotificationID.h"

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace NotificationTest {
namespace {

using Log = std::vector<std::string>;

// Fixture whose Send makes the distributor its own sender.
class DistributorTest : public NotificationFixture {
protected:
    // Distributes one "NID_TEST" from the distributor itself.
    ORYXRESULT Send(LNotificationDistributor* distributor) {
        // The notification is held by this RCPtr for the whole of Distribute.
        const RCPtr<LNotification> n = CreateNotification(u"NID_TEST");
        return distributor->Distribute(distributor, n.Get());
    }
};

// Registered A, B, C; the log must read C, B, A.
TEST_F(DistributorTest, MostRecentRegistrationIsServedFirst) {
    Log log;
    const RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<TestClient> a(new TestClient("A", &log));
    const RCPtr<TestClient> b(new TestClient("B", &log));
    const RCPtr<TestClient> c(new TestClient("C", &log));
    EXPECT_EQ(Send(d.Get()), S_FALSE); // no pool yet
    for (TestClient* client : {a.Get(), b.Get(), c.Get()})
        EXPECT_EQ(client->Register(d.Get(), u"NID_TEST"), RegisterNotificationID(u"NID_TEST"));
    EXPECT_EQ(Send(d.Get()), S_OK);
    EXPECT_EQ(log, (Log{"C", "B", "A"}));
    // The sender passed to Distribute reaches each client unchanged.
    EXPECT_EQ(a->lastSender, d.Get());
    // A null notification is rejected with E_INVALIDARG.
    EXPECT_EQ(d->Distribute(d.Get(), nullptr), E_INVALIDARG);

    for (TestClient* client : {a.Get(), b.Get(), c.Get()})
        EXPECT_EQ(client->Unregister(d.Get(), u"NID_TEST"), S_OK);
    // The pool for NID_TEST is left empty once all three clients leave, and Distribute again
    // returns S_FALSE.
    EXPECT_EQ(Send(d.Get()), S_FALSE); // an empty pool
}

// Clients A, B, C, D registered in this order are served D, C, B, A. While
// it is served, the actor unregisters the victims (or registers E).
struct ChangeDuringDelivery {
    // Label that PrintTo shows as the test's parameter.
    const char* what;
    // Client whose callback makes the change during the first pass.
    std::string actor;
    // Clients the actor unregisters, which may include itself.
    std::vector<std::string> victims;
    // When true, the actor also registers E.
    bool registerNew;
    // Log of the pass in which the change happens.
    Log expected;
    // Log of the following pass, with no further change.
    Log expectedNextPass;
};

// Without this, gtest prints the parameter as raw bytes.
void PrintTo(const ChangeDuringDelivery& change, std::ostream* out) { *out << change.what; }

class DistributorChangeTest : public DistributorTest, public ::testing::WithParamInterface<ChangeDuringDelivery> {};

TEST_P(DistributorChangeTest, PassSkipsAndRepeatsNobody) {
    const ChangeDuringDelivery& change = GetParam();
    Log log;
    const RCPtr<TestDistributor> d(new TestDistributor);
    std::vector<RCPtr<TestClient>> clients;
    for (const char* name : {"A", "B", "C", "D"}) {
        clients.emplace_back(new TestClient(name, &log));
        clients.back()->Register(d.Get(), u"NID_TEST");
    }
    const RCPtr<TestClient> e(new TestClient("E", &log));
    // Maps "A" to "D" onto indexes 0 to 3 by first letter; E is never looked up here.
    auto byName = [&](const std::string& name) { return clients[static_cast<std::size_t>(name[0] - 'A')]; };
    bool done = false;
    // The done flag makes the change happen once, in the first pass; the second pass only logs.
    byName(change.actor)->onReceive = [&](LNotificationDistributor*, LNotification*) {
        if (done)
            return;
        done = true;
        for (const std::string& victim : change.victims)
            EXPECT_EQ(byName(victim)->Unregister(d.Get(), u"NID_TEST"), S_OK);
        if (change.registerNew)
            e->Register(d.Get(), u"NID_TEST");
    };
    Send(d.Get());
    EXPECT_EQ(log, change.expected) << change.what;
    log.clear();
    Send(d.Get());
    EXPECT_EQ(log, change.expectedNextPass) << change.what;
    // Ends E's registration, if it holds one, before the objects go out of scope.
    e->UnregisterAll();
}

// Each client logs its name before its callback runs. In "served and lower removed", C, while
// served, removes itself and B, so the pass goes D, C, A and the next D, A. In "higher client
// removed", D is already served, so the first pass is whole. E, registered mid-pass, is first in
// the next pass, being newest.
INSTANTIATE_TEST_SUITE_P(
    Cases, DistributorChangeTest,
    ::testing::Values(
        ChangeDuringDelivery{"served client leaves", "D", {"D"}, false, {"D", "C", "B", "A"}, {"C", "B", "A"}},
        ChangeDuringDelivery{"lower client removed", "C", {"A"}, false, {"D", "C", "B"}, {"D", "C", "B"}},
        ChangeDuringDelivery{"served and lower removed", "C", {"C", "B"}, false, {"D", "C", "A"}, {"D", "A"}},
        ChangeDuringDelivery{"higher client removed", "B", {"D"}, false, {"D", "C", "B", "A"}, {"C", "B", "A"}},
        ChangeDuringDelivery{"first served removes all", "D", {"A", "B", "C", "D"}, false, {"D"}, {}},
        ChangeDuringDelivery{"new registration waits", "C", {}, true, {"D", "C", "B", "A"},
                             {"E", "D", "C", "B", "A"}}));

TEST_F(DistributorTest, NestedPassOfTheSameIdentifierLeavesTheOuterPassIntact) {
    Log log;
    const RCPtr<TestDistributor> d(new TestDistributor);
    std::vector<RCPtr<TestClient>> clients;
    for (const char* name : {"A", "B", "C", "D"}) {
        clients.emplace_back(new TestClient(name, &log));
        clients.back()->Register(d.Get(), u"NID_TEST");
    }
    int depth = 0;
    // C sends again while it is served; in that inner pass B leaves, which
    // moves the outer pass's position as well.
    clients[2]->onReceive = [&](LNotificationDistributor*, LNotification*) {
        // Only the first call sends again; without the depth check each inner pass would start
        // another.
        if (depth++ == 0)
            Send(d.Get());
    };
    // B removes itself each time it is served.
    clients[1]->onReceive = [&](LNotificationDistributor*, LNotification*) {
        clients[1]->Unregister(d.Get(), u"NID_TEST");
    };
    Send(d.Get());
    // The outer pass gives D, C; C's inner pass gives D, C (no resend), B (which leaves), A; the
    // outer pass then resumes after C, skips the departed B and serves A.
    EXPECT_EQ(log, (Log{"D", "C", "D", "C", "B", "A", "A"}));
}

TEST_F(DistributorTest, ClientExceptionPropagatesAndLeavesThePoolUsable) {
    const RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<TestClient> a(new TestClient);
    const RCPtr<TestClient> b(new TestClient);
    a->Register(d.Get(), u"NID_TEST");
    b->Register(d.Get(), u"NID_TEST");
    b->onReceive = [](LNotificationDistributor*, LNotification*) { throw std::runtime_error("client"); };
    // B, as newest, is served first and throws, so A is never reached in that pass.
    EXPECT_THROW(Send(d.Get()), std::runtime_error);
    EXPECT_EQ(a->received, 0);
    // Cleared so that the next pass does not throw again.
    b->onReceive = nullptr;
    // The abandoned pass is no longer tracked: removals do not disturb the next one.
    b->Unregister(d.Get(), u"NID_TEST");
    EXPECT_EQ(Send(d.Get()), S_OK);
    EXPECT_EQ(a->received, 1);
}

TEST_F(DistributorTest, RegistrationResultsAndFlags) {
    const RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<TestClient> a(new TestClient);
    const RCPtr<TestClient> b(new TestClient);

    EXPECT_EQ(d->AddClient(nullptr, u"NID_TEST", 0), E_INVALIDARG);
    EXPECT_EQ(d->AddClient(a.Get(), u"", 0), E_INVALIDARG);
    // Register reports bad input with nullptr where it otherwise returns the identifier.
    EXPECT_EQ(a->Register(nullptr, u"NID_TEST"), nullptr);
    EXPECT_EQ(a->Register(d.Get(), u""), nullptr);
    // S_FALSE, not an error, for a registration that does not exist.
    EXPECT_EQ(a->Unregister(d.Get(), u"NID_TEST"), S_FALSE); // holds nothing
    EXPECT_EQ(a->Unregister(nullptr, u"NID_TEST"), E_INVALIDARG);
    EXPECT_EQ(a->Unregister(d.Get(), nullptr), E_INVALIDARG);

    a->Register(d.Get(), u"NID_TEST", 0x4);
    b->Register(d.Get(), u"NID_TEST", 0x2);
    // The pool's flags are the OR of its clients' flags: 0x4 | 0x2 = 0x6.
    EXPECT_EQ(d->GetPool(u"NID_TEST")->GetFlags(), 0x6u);
    // Again with other flags: one registration, new flags, result 1.
    EXPECT_EQ(d->AddClient(a.Get(), u"NID_TEST", 0x8), S_FALSE);
    EXPECT_EQ(d->AddClient(a.Get(), u"NID_TEST", 0x8), S_FALSE);
    EXPECT_EQ(d->GetPool(u"NID_TEST")->GetClients().GetCount(), 2);
    // A's 0x4 is replaced by 0x8, so the pool holds 0x8 | 0x2 = 0xA.
    EXPECT_EQ(d->GetPool(u"NID_TEST")->GetFlags(), 0xAu);
    EXPECT_EQ(d->GetRegistrationCount(), 2);
    EXPECT_EQ(a->GetRegistrationCount(), 1);
    // One internal reference per registration, matching a's count of one.
    EXPECT_EQ(a->GetInternalRefCount(), 1);

    EXPECT_EQ(d->RemoveClient(nullptr, u"NID_TEST"), E_INVALIDARG);
    EXPECT_EQ(d->RemoveClient(a.Get(), u""), E_INVALIDARG);
    // An identifier a never registered gives S_FALSE.
    EXPECT_EQ(d->RemoveClient(a.Get(), u"NID_OTHER"), S_FALSE);
    EXPECT_EQ(b->Unregister(d.Get(), u"NID_TEST"), S_OK);
    // Recomputed from the remaining client: only a's 0x8 is left.
    EXPECT_EQ(d->GetPool(u"NID_TEST")->GetFlags(), 0x8u);
    EXPECT_EQ(b->Unregister(d.Get(), u"NID_TEST"), S_FALSE);
    EXPECT_FALSE(d->IsClientRegistered(b.Get()));
    EXPECT_TRUE(d->IsClientRegistered(a.Get()));
    EXPECT_TRUE(d->IsClientRegistered(a.Get(), u"NID_TEST"));
    EXPECT_FALSE(d->IsClientRegistered(a.Get(), u"NID_OTHER"));
    a->UnregisterAll();
}

TEST_F(DistributorTest, UnregisterAllAndRemoveAllCountTheRegistrations) {
    const RCPtr<TestDistributor> d1(new TestDistributor);
    const RCPtr<TestDistributor> d2(new TestDistributor);
    const RCPtr<TestClient> a(new TestClient);
    a->Register(d1.Get(), u"NID_ONE");
    a->Register(d1.Get(), u"NID_TWO");
    a->Register(d2.Get(), u"NID_ONE");
    EXPECT_EQ(a->GetDistributors().GetCount(), 2);
    EXPECT_EQ(a->GetRegistrationCount(), 3);
    // Counts distributors across all instances that hold any registration: here d1 and d2.
    EXPECT_EQ(LNotificationDistributor::GetDistributorsWithRegistrationsCount(), 2);
    // Removing one of two registrations with d1 keeps d1 in the client's list.
    EXPECT_EQ(a->Unregister(d1.Get(), u"NID_TWO"), S_OK);
    EXPECT_EQ(a->GetDistributors().GetCount(), 2);
    // Returns the number removed: a's one registration with d2.
    EXPECT_EQ(d2->RemoveAllRegistrationsOf(a.Get()), 1);
    // Returns 1, the NID_ONE registration left with d1.
    EXPECT_EQ(a->UnregisterAll(), 1);
    EXPECT_EQ(a->GetRegistrationCount(), 0);
    EXPECT_EQ(a->GetDistributors().GetCount(), 0);
    for (const LRefCountedObject* object : {static_cast<const LRefCountedObject*>(a.Get()),
                                            static_cast<const LRefCountedObject*>(d1.Get()),
                                            static_cast<const LRefCountedObject*>(d2.Get())}) {
        // With no registrations left, each object is held only by its own RCPtr here.
        EXPECT_EQ(object->GetRefCount(), 1);
        EXPECT_EQ(object->GetInternalRefCount(), 0);
    }
}

TEST_F(DistributorTest, ClientHeldByTwoDistributorsDiesWithItsLastOutsidePointer) {
    const RCPtr<TestDistributor> d1(new TestDistributor);
    const RCPtr<TestDistributor> d2(new TestDistributor);
    RCPtr<TestClient> client(new TestClient);
    client->Register(d1.Get(), u"NID_ONE");
    client->Register(d1.Get(), u"NID_TWO");
    client->Register(d2.Get(), u"NID_ONE");
    // One outside pointer plus one reference for each of the three registrations.
    EXPECT_EQ(client->GetRefCount(), 4);
    EXPECT_EQ(client->GetInternalRefCount(), 3);

    // Dropping the only outside pointer frees the client although both distributors still hold
    // internal references to it.
    client = nullptr;
    EXPECT_EQ(g_liveClients, 0);
    for (const TestDistributor* d : {d1.Get(), d2.Get()}) {
        EXPECT_EQ(d->GetRegistrationCount(), 0);
        EXPECT_EQ(d->GetRefCount(), 1);
        EXPECT_EQ(d->GetInternalRefCount(), 0);
    }
    // Neither distributor is left holding registrations.
    EXPECT_EQ(LNotificationDistributor::GetDistributorsWithRegistrationsCount(), 0);
}

TEST_F(DistributorTest, DistributorDiesWithItsLastOutsidePointerAndClientsLetGo) {
    RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<TestClient> a(new TestClient);
    const RCPtr<TestClient> b(new TestClient);
    a->Register(d.Get(), u"NID_ONE");
    a->Register(d.Get(), u"NID_TWO");
    b->Register(d.Get(), u"NID_ONE");
    // Only this pointer held d from outside, so d goes, and both clients lose every registration
    // with it.
    d = nullptr;
    EXPECT_EQ(g_liveDistributors, 0);
    for (const TestClient* c : {a.Get(), b.Get()}) {
        EXPECT_EQ(c->GetRegistrationCount(), 0);
        EXPECT_EQ(c->GetDistributors().GetCount(), 0);
        EXPECT_EQ(c->GetRefCount(), 1);
        EXPECT_EQ(c->GetInternalRefCount(), 0);
    }
}

TEST_F(DistributorTest, ObjectsThatOnlyHoldEachOtherAreFreedInEitherOrder) {
    // Runs once releasing the client first and once releasing the distributor first.
    for (bool clientFirst : {true, false}) {
        RCPtr<TestDistributor> d(new TestDistributor);
        RCPtr<TestClient> c(new TestClient);
        c->Register(d.Get(), u"NID_ONE");
        if (clientFirst) {
            c = nullptr;
            d = nullptr;
        } else {
            d = nullptr;
            c = nullptr;
        }
        EXPECT_EQ(g_liveClients, 0);
        EXPECT_EQ(g_liveDistributors, 0);
    }
}

// Logs the shut-down requests it receives and lets go as a client does.
class ReleaseLoggingClient : public TestClient {
public:
    using TestClient::TestClient;
    ORYXRESULT OnDistributorRelease(LNotificationDistributor* distributor, const char16_t* id) override {
        // Records the identifier's name as UTF-8 before the base class lets the registration go.
        releases.push_back(GetNotificationName(id).ToUTF8().GetString());
        // Delegating to TestClient ends the registration, which ShutDownRegistrations then finds
        // gone.
        return TestClient::OnDistributorRelease(distributor, id);
    }
    std::vector<std::string> releases;
};

TEST_F(DistributorTest, ShutDownAsksEveryClientLastToFirst) {
    const RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<ReleaseLoggingClient> a(new ReleaseLoggingClient);
    const RCPtr<ReleaseLoggingClient> b(new ReleaseLoggingClient);
    a->Register(d.Get(), u"NID_ONE");
    b->Register(d.Get(), u"NID_ONE");
    b->Register(d.Get(), u"NID_TWO");
    d->ShutDownRegistrations();
    EXPECT_EQ(d->GetRegistrationCount(), 0);
    EXPECT_EQ(a->releases, (std::vector<std::string>{"NID_ONE"}));
    // B registered NID_ONE before NID_TWO; released last to first, NID_TWO comes first.
    EXPECT_EQ(b->releases, (std::vector<std::string>{"NID_TWO", "NID_ONE"}));
    EXPECT_EQ(a->GetDistributors().GetCount(), 0);
    // No registration still holds d internally.
    EXPECT_EQ(d->GetInternalRefCount(), 0);
}

} // namespace
} // namespace NotificationTest
