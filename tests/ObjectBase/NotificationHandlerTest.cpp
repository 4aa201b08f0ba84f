// Routing by sender and identifier, and suspending one registration.
#include "NotificationTestSupport.h"

#include "ObjectBase/AutoNotificationDisabler.h"
#include "ObjectBase/NotificationHandler.h"
#include "ObjectBase/NotificationID.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace NotificationTest {
namespace {

// Owner holds its handler through an RCPtr and hands it this, so the handler can call Owner's
// member methods; live counts the Owners alive.
class Owner : public virtual LRefCountedObject {
public:
    Owner() : handler(new LNotificationHandler<Owner>(this)) { ++live; }
    ~Owner() override {
        // Detaches the handler, which was built with this, before the Owner is gone.
        handler->DetachOwner();
        --live;
    }

    ORYXRESULT OnValue(LNotificationDistributor*, LNotification*) { return Log("value"); }
    ORYXRESULT OnOther(LNotificationDistributor*, LNotification*) { return Log("other"); }
    ORYXRESULT OnClick(LNotificationDistributor*, LNotification*) { return Log("click"); }

    RCPtr<LNotificationHandler<Owner>> handler;
    std::vector<std::string> calls;
    static inline int live = 0;

private:
    // Each handler method logs its name and returns S_FALSE.
    ORYXRESULT Log(const char* what) {
        calls.emplace_back(what);
        return S_FALSE;
    }
};

class HandlerTest : public NotificationFixture {
protected:
    // The sender defaults to d; passing another makes the handler route by that sender.
    static ORYXRESULT Send(LNotificationDistributor* d, const char16_t* name, LNotificationDistributor* sender = nullptr) {
        const RCPtr<LNotification> n = CreateNotification(name);
        return d->Distribute(sender != nullptr ? sender : d, n.Get());
    }
};

TEST_F(HandlerTest, RoutesBySenderAndIdentifier) {
    const RCPtr<TestDistributor> d1(new TestDistributor);
    const RCPtr<TestDistributor> d2(new TestDistributor);
    const RCPtr<Owner> owner(new Owner);
    auto& handler = *owner->handler;
    // A new registration gives S_OK; replacing one gives S_FALSE.
    EXPECT_EQ(handler.Register(d1.Get(), u"NID_VALUE_CHANGE", &Owner::OnValue), S_OK);
    EXPECT_EQ(handler.Register(d2.Get(), u"NID_VALUE_CHANGE", &Owner::OnOther), S_OK);
    EXPECT_EQ(handler.Register(d1.Get(), u"NID_LEFT_CLICK", &Owner::OnClick), S_OK);
    // A null distributor, an empty identifier or a null method each give E_INVALIDARG.
    EXPECT_EQ(handler.Register(nullptr, u"NID_LEFT_CLICK", &Owner::OnClick), E_INVALIDARG);
    EXPECT_EQ(handler.Register(d1.Get(), u"", &Owner::OnClick), E_INVALIDARG);
    EXPECT_EQ(handler.Register(d1.Get(), u"NID_LEFT_CLICK", nullptr), E_INVALIDARG);

    const auto& entries = handler.GetEntries();
    EXPECT_EQ(entries.GetCount(), 3);
    // Entries are kept sorted by distributor, then identifier pointer; std::less gives a total
    // order even for unrelated pointers.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.distributor != b.distributor)
            return std::less<const void*>()(a.distributor, b.distributor);
        return std::less<const void*>()(a.id, b.id);
    }));

    Send(d1.Get(), u"NID_VALUE_CHANGE");
    Send(d2.Get(), u"NID_VALUE_CHANGE");
    Send(d1.Get(), u"NID_LEFT_CLICK");
    Send(d1.Get(), u"NID_VALUE_CHANGE", d2.Get()); // routed by the sender named
    // The fourth send went through d1 but named d2 as sender, so d2's method, OnOther, was called.
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"value", "other", "click", "other"}));

    // Registering again replaces the method and keeps one registration.
    EXPECT_EQ(handler.Register(d1.Get(), u"NID_LEFT_CLICK", &Owner::OnValue), S_FALSE);
    EXPECT_EQ(entries.GetCount(), 3);
    owner->calls.clear();
    Send(d1.Get(), u"NID_LEFT_CLICK");
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"value"}));
}

TEST_F(HandlerTest, EndedRegistrationsLeaveTheTable) {
    RCPtr<TestDistributor> d1(new TestDistributor);
    const RCPtr<TestDistributor> d2(new TestDistributor);
    const RCPtr<Owner> owner(new Owner);
    auto& handler = *owner->handler;
    handler.Register(d1.Get(), u"NID_VALUE_CHANGE", &Owner::OnValue);
    handler.Register(d1.Get(), u"NID_LEFT_CLICK", &Owner::OnClick);
    handler.Register(d2.Get(), u"NID_VALUE_CHANGE", &Owner::OnOther);
    EXPECT_EQ(handler.Unregister(d2.Get(), u"NID_VALUE_CHANGE"), S_OK);
    // The ended registration's entry is gone from the table.
    EXPECT_EQ(handler.FindEntry(d2.Get(), u"NID_VALUE_CHANGE"), nullptr);
    // A distributor that goes ends its registrations, and their entries.
    d1 = nullptr;
    EXPECT_EQ(handler.GetEntries().GetCount(), 0);
    EXPECT_EQ(handler.GetRegistrationCount(), 0);
}

TEST_F(HandlerTest, OwnerAndHandlerGoTogether) {
    const RCPtr<TestDistributor> d(new TestDistributor);
    RCPtr<Owner> owner(new Owner);
    owner->handler->Register(d.Get(), u"NID_VALUE_CHANGE", &Owner::OnValue);
    owner = nullptr;
    // The Owner's destructor detached the handler, and its registration with d ended as well.
    EXPECT_EQ(Owner::live, 0);
    EXPECT_EQ(d->GetRegistrationCount(), 0);
    // The pool is left empty, so nothing is delivered.
    EXPECT_EQ(Send(d.Get(), u"NID_VALUE_CHANGE"), S_FALSE);
}

TEST_F(HandlerTest, DisablerSuspendsAndRestoresOneRegistration) {
    const RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<Owner> owner(new Owner);
    auto& handler = *owner->handler;
    handler.Register(d.Get(), u"NID_VALUE_CHANGE", &Owner::OnValue, 0x4);
    handler.Register(d.Get(), u"NID_LEFT_CLICK", &Owner::OnClick);
    {
        // While the disabler is in scope only the NID_VALUE_CHANGE registration is suspended;
        // NID_LEFT_CLICK still reaches the owner.
        const CAutoNotificationDisabler<Owner> disabler(owner->handler.Get(), d.Get(), u"NID_VALUE_CHANGE");
        EXPECT_FALSE(d->IsClientRegistered(owner->handler.Get(), u"NID_VALUE_CHANGE"));
        Send(d.Get(), u"NID_VALUE_CHANGE");
        Send(d.Get(), u"NID_LEFT_CLICK");
        EXPECT_EQ(owner->calls, (std::vector<std::string>{"click"}));
    }
    // Past the disabler's scope the registration is back and OnValue is called again.
    Send(d.Get(), u"NID_VALUE_CHANGE");
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"click", "value"}));
    const auto* entry = handler.FindEntry(d.Get(), u"NID_VALUE_CHANGE");
    ASSERT_NE(entry, nullptr);
    // The registration comes back with its 0x4 flags, in the entry and in the pool.
    EXPECT_EQ(entry->flags, 0x4u);
    EXPECT_EQ(d->GetPool(u"NID_VALUE_CHANGE")->GetFlags(), 0x4u);
    EXPECT_EQ(handler.GetRegistrationCount(), 2);
}

TEST_F(HandlerTest, DisablerRaisesWhenTheEntryIsMissing) {
    const RCPtr<TestDistributor> d(new TestDistributor);
    const RCPtr<Owner> owner(new Owner);
    try {
        // Constructing a disabler for a registration with no entry throws FailedResultError.
        const CAutoNotificationDisabler<Owner> disabler(owner->handler.Get(), d.Get(), u"NID_VALUE_CHANGE");
        // Reached only if the constructor returns.
        FAIL() << "no error for a missing entry";
    } catch (const FailedResultError& e) {
        const std::string text = e.what();
        // Cut at the last " : Line " so the line number is not compared; the description is the
        // class name, then the source name.
        EXPECT_EQ(text.substr(0, text.rfind(" : Line ")),
                  "Failed Result : ORYXRESULT = 80004005 : CAutoNotificationDisabler : ObjectBase/AutoNotificationDisabler");
    }
}

} // namespace
} // namespace NotificationTest
