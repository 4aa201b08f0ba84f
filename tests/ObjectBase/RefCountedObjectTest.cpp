#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/String.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Oryx {
namespace {

int g_live = 0;

class Counted : public virtual LRefCountedObject {
public:
    explicit Counted(int v = 0) : value(v) { ++g_live; }
    Counted(const Counted& other) : LRefCountedObject(other), value(other.value) { ++g_live; }
    ~Counted() override { --g_live; }
    int value;
};

// Copyable on demand, like the buffers behind strings.
class Copyable : public Counted {
public:
    using Counted::Counted;
    ConstRCPtr<LRefCountedObject> CreateCopy() const override { return ConstRCPtr<LRefCountedObject>(new Copyable(value + 100)); }
};

class Other : public virtual LRefCountedObject {};

// Copy that yields an object of an unrelated class.
class BadCopy : public Counted {
public:
    ConstRCPtr<LRefCountedObject> CreateCopy() const override { return ConstRCPtr<LRefCountedObject>(new Other); }
};

// Holds owning references to objects that registered with it.
class Registry {
public:
    std::vector<RCPtr<LRefCountedObject>> held;
};

// Registers itself with registries, which then reference it back.
class Client : public Counted {
public:
    void Register(Registry& r) {
        r.held.emplace_back(this);
        AddInternalReferences(1);
        m_registries.push_back(&r);
    }
    ORYXRESULT ReleaseInternalReferences() override {
        ++releaseHookCalls;
        std::vector<Registry*> registries;
        registries.swap(m_registries);
        for (Registry* r : registries) {
            for (auto it = r->held.begin(); it != r->held.end(); ++it) {
                if (it->Get() == static_cast<LRefCountedObject*>(this)) {
                    RemoveInternalReferences(1);
                    r->held.erase(it);
                    break;
                }
            }
        }
        return LRefCountedObject::ReleaseInternalReferences();
    }
    int releaseHookCalls = 0;

private:
    std::vector<Registry*> m_registries;
};

class RefCountedTest : public ::testing::Test {
protected:
    void SetUp() override { g_live = 0; }
    void TearDown() override { EXPECT_EQ(g_live, 0) << "objects leaked"; }
};

TEST_F(RefCountedTest, SmartPointersOwnOneReferenceEach) {
    RCPtr<Counted> a(new Counted(7));
    EXPECT_EQ(a->GetRefCount(), 1);
    {
        ConstRCPtr<Counted> b(a);
        RCPtr<Counted> c;
        c = a;
        EXPECT_EQ(a->GetRefCount(), 3);
        EXPECT_TRUE(b == a);
        RCPtr<Counted>& alias = c;
        c = alias; // self-assignment changes nothing
        EXPECT_EQ(a->GetRefCount(), 3);
        RCPtr<Counted> moved(std::move(c));
        EXPECT_TRUE(c.IsNull());
        EXPECT_EQ(a->GetRefCount(), 3);
    }
    EXPECT_EQ(a->GetRefCount(), 1);
    a = nullptr;
    EXPECT_EQ(g_live, 0);
}

TEST_F(RefCountedTest, ConversionAndCheckedDowncast) {
    RCPtr<Counted> derived(new Counted(1));
    ConstRCPtr<LRefCountedObject> base(derived);
    EXPECT_TRUE(base == derived);

    RCPtr<Counted> back(base);
    EXPECT_EQ(back.Get(), derived.Get());
    ConstRCPtr<Other> wrong(base);
    EXPECT_TRUE(wrong.IsNull()); // another class: empty, not an error
    EXPECT_EQ(derived->GetRefCount(), 3);
}

TEST_F(RefCountedTest, AttachingToAnUnshareableObjectGivesAFreshCopy) {
    RCPtr<Copyable> first(new Copyable(1));
    first->SetUnshareable(true); // one owner: allowed
    RCPtr<Copyable> second(first);
    ASSERT_FALSE(second.IsNull());
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(second->value, 101);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_FALSE(first->IsShareable());
    EXPECT_TRUE(second->IsShareable());
}

TEST_F(RefCountedTest, FirstOwnerOfANewUnshareableObjectMakesNoCopy) {
    auto* raw = new Copyable(5);
    raw->SetUnshareable(true);
    RCPtr<Copyable> p(raw);
    EXPECT_EQ(p.Get(), raw);
    EXPECT_EQ(p->GetRefCount(), 1);
}

TEST_F(RefCountedTest, UnshareCopiesOnlyWhenShared) {
    RCPtr<Copyable> a(new Copyable(1));
    a.Unshare();
    EXPECT_EQ(a->value, 1);
    RCPtr<Copyable> b(a);
    b.Unshare();
    EXPECT_EQ(b->value, 101);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
}

TEST_F(RefCountedTest, UnshareWithoutAUsableCopyRaises) {
    RCPtr<Counted> plain(new Counted);
    RCPtr<Counted> plainOther(plain);
    RCPtr<BadCopy> bad(new BadCopy);
    RCPtr<BadCopy> badOther(bad);

    try {
        plain.Unshare();
        FAIL() << "no error";
    } catch (const LogicError& e) {
        // The default CreateCopy refuses.
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Logic Error : CreateCopy() not implemented for RefCountedObject : Oryx::LRefCountedObject::CreateCopy : "
            "ObjectBase/RefCountedObject : Line "))
            << e.what();
    }
    try {
        bad.Unshare();
        FAIL() << "no error";
    } catch (const LogicError& e) {
        const std::string expected = "Logic Error : class Oryx::(anonymous namespace)::BadCopy : "
                                     "Oryx::ConstRCPtr<class Oryx::(anonymous namespace)::BadCopy>::Unshare : "
                                     "ObjectBase/RefCountedObject : Line ";
        EXPECT_TRUE(std::string(e.what()).starts_with(expected)) << e.what();
    }
    EXPECT_TRUE(bad.IsNull());
    EXPECT_EQ(badOther->GetRefCount(), 1);
    EXPECT_EQ(plainOther->GetRefCount(), 2);
}

TEST_F(RefCountedTest, SetUnshareableOnASharedObjectRaisesAndKeepsTheFlag) {
    RCPtr<Counted> a(new Counted);
    RCPtr<Counted> b(a);
    try {
        a->SetUnshareable(true);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Runtime Error : Oryx::LRefCountedObject::SetUnshareable : ObjectBase/RefCountedObject : Line "))
            << e.what();
    }
    EXPECT_TRUE(a->IsShareable());
    a->SetUnshareable(false);
    EXPECT_TRUE(a->IsShareable());
    EXPECT_EQ(a->GetRefCount(), 2);
}

TEST_F(RefCountedTest, DefaultVirtualsAndToString) {
    RCPtr<Counted> a(new Counted);
    EXPECT_THROW(a->Undo(), LogicError);
    EXPECT_EQ(a->ToString().ToStd(), u"class Oryx::(anonymous namespace)::Counted");
    EXPECT_EQ(a->ReleaseInternalReferences(), S_OK);
    RCPtr<Counted> b(a);
    EXPECT_EQ(a->ReleaseInternalReferences(), E_FAIL);
}

TEST_F(RefCountedTest, LastOutsideReleaseBreaksBackReferenceCycles) {
    Registry r1, r2;
    RCPtr<Client> outside(new Client);
    Client* raw = outside.Get();
    raw->Register(r1);
    raw->Register(r2);
    EXPECT_EQ(raw->GetRefCount(), 3);
    EXPECT_EQ(raw->GetInternalRefCount(), 2);

    RCPtr<Client> second(outside);
    second = nullptr; // another outside owner remains: no hook
    EXPECT_EQ(raw->releaseHookCalls, 0);

    outside = nullptr; // the last outside owner: unregister and die
    EXPECT_TRUE(r1.held.empty());
    EXPECT_TRUE(r2.held.empty());
    EXPECT_EQ(g_live, 0);
}

TEST_F(RefCountedTest, ObjectHeldOnlyByBackReferencesIsKeptWhileRegistered) {
    Registry r;
    {
        RCPtr<Client> outside(new Client);
        outside->Register(r);
        // A registry releasing its reference is a back reference going away.
        outside->RemoveInternalReferences(1);
        r.held.clear();
        EXPECT_EQ(outside->GetRefCount(), 1);
        EXPECT_EQ(g_live, 1);
    }
    EXPECT_EQ(g_live, 0);
}

// Counts the runs of the last-outside-owner hook, from any thread.
class Hooked : public Counted {
public:
    ORYXRESULT ReleaseInternalReferences() override {
        hookCalls.fetch_add(1, std::memory_order_relaxed);
        return LRefCountedObject::ReleaseInternalReferences();
    }
    std::atomic<int> hookCalls{0};
};

// One thread takes and drops references (as a poster finding an object by
// name does) while another registers and unregisters (a reference taken,
// then counted as internal; the count lowered, then the reference dropped).
// An outside owner is held throughout, so no release is ever the last
// outside one. Bounded in time and iterations.
TEST_F(RefCountedTest, AReleaseRacingRegistrationsNeverTakesItselfForTheLastOutsideOwner) {
    const RCPtr<Hooked> owner(new Hooked);
    Hooked* raw = owner.Get();
    raw->AddRef(); // a standing registration
    raw->AddInternalReferences(1);

    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop.load(std::memory_order_relaxed) && raw->hookCalls.load(std::memory_order_relaxed) == 0) {
            const RCPtr<Hooked> transient(raw);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    for (int i = 0; i < 40'000'000 && raw->hookCalls.load(std::memory_order_relaxed) == 0; ++i) {
        raw->AddRef();
        raw->AddInternalReferences(1);
        raw->RemoveInternalReferences(1);
        raw->Release();
        if (i % 1024 == 0 && std::chrono::steady_clock::now() > deadline)
            break;
    }
    stop = true;
    poster.join();
    EXPECT_EQ(raw->hookCalls.load(), 0) << "a release took itself for the last outside owner";

    raw->RemoveInternalReferences(1);
    raw->Release();
    EXPECT_EQ(raw->GetRefCount(), 1);
    EXPECT_EQ(raw->GetInternalRefCount(), 0);
}

// Two owners letting go at once: exactly one of them is the last outside
// owner and runs the hook. One helper thread serves every round (starting a
// thread per round costs far more than the race under Wine).
TEST_F(RefCountedTest, OfTwoOwnersReleasingAtOnceExactlyOneRunsTheHook) {
    constexpr int kRounds = 500;
    RCPtr<Hooked> b;
    std::atomic<int> go{-1};   // the round whose `b` the helper releases
    std::atomic<int> done{-1}; // the last round it released
    std::atomic<bool> stop{false};
    std::thread other([&] {
        for (int round = 0; round < kRounds; ++round) {
            while (go.load() != round) {
                if (stop.load())
                    return;
                std::this_thread::yield();
            }
            b = nullptr;
            done.store(round);
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        Hooked* raw = new Hooked;
        RCPtr<Hooked> a(raw);
        b = RCPtr<Hooked>(raw);
        raw->AddRef();
        raw->AddInternalReferences(1);
        go.store(round);
        a = nullptr;
        while (done.load() != round)
            std::this_thread::yield();
        const int calls = raw->hookCalls.load();
        // The hook of the base class leaves the back reference: let it go.
        raw->RemoveInternalReferences(1);
        raw->Release();
        if (calls != 1) {
            ADD_FAILURE() << "round " << round << ": the hook ran " << calls << " times";
            break;
        }
    }
    stop.store(true);
    other.join();
}

} // namespace
} // namespace Oryx
