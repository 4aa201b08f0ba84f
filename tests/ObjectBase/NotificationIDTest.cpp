// Identifiers, notifications with their pool, parameters and the reuse allocator.
#include "NotificationTestSupport.h"

#include "ObjectBase/NotificationID.h"
#include "ObjectBase/NotificationParams.h"
#include "ObjectBase/ReuseAllocator.h"
#include "Utilities/Storage/String.h"

#include <cstdint>

namespace NotificationTest {
namespace {

// Counts its live instances in `live`, so a test can see the exact moment a notification lets go
// of the parameter it held.
class Counted : public virtual LRefCountedObject {
public:
    Counted() { ++live; }
    ~Counted() override { --live; }
    // Shared by every Counted in this file. It starts at zero, and the pool test reads it right
    // after each release.
    static inline int live = 0;
};

// Registering returns a pointer that serves as the identifier: equal text gives back the same
// pointer, so identifiers are compared with == rather than by text.
TEST(NotificationIDTest, NamesAreInternedByIdentity) {
    const char16_t* idle = RegisterNotificationID(u"NID_IDLE");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(RegisterNotificationID(u"NID_IDLE"), idle);
    // An interned pointer comes back unchanged.
    EXPECT_EQ(RegisterNotificationID(idle), idle);
    // Case matters.
    const char16_t* lower = RegisterNotificationID(u"nid_idle");
    EXPECT_NE(lower, idle);
    EXPECT_TRUE(GetNotificationName(lower) == u"nid_idle");

    // A copy of the text elsewhere interns to the same identifier but is
    // not itself an identifier.
    const char16_t copy[] = u"NID_IDLE";
    // Registration matches by text, so the stack array maps to the interned pointer.
    // GetNotificationName looks up by address, so the array's own address gives an empty name.
    EXPECT_EQ(RegisterNotificationID(copy), idle);
    EXPECT_TRUE(GetNotificationName(idle) == u"NID_IDLE");
    EXPECT_TRUE(GetNotificationName(copy).IsEmpty());
}

// Null and empty names are refused rather than interned, and creating a notification from them
// yields a null pointer instead of a notification with no identifier.
TEST(NotificationIDTest, EmptyNamesGiveNoIdentifier) {
    EXPECT_EQ(RegisterNotificationID(nullptr), nullptr);
    EXPECT_EQ(RegisterNotificationID(u""), nullptr);
    EXPECT_TRUE(GetNotificationName(nullptr).IsEmpty());
    EXPECT_FALSE(CreateNotification(nullptr));
    EXPECT_FALSE(CreateNotification(u""));
}

// Through the shared fixture each test starts with the pool off and must leave the live
// notification count where it found it.
class NotificationPoolTest : public NotificationFixture {};

// GetParamAs returns the parameter as the requested type, or null when the parameter is of another
// type, as with LValueParam here. A new notification is not queued.
TEST_F(NotificationPoolTest, CreatedNotificationCarriesInternedIdAndParameter) {
    const RCPtr<Counted> param(new Counted);
    const RCPtr<LNotification> n = CreateNotification(u"NID_VALUE_CHANGE", param);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->GetID(), RegisterNotificationID(u"NID_VALUE_CHANGE"));
    EXPECT_EQ(n->GetParam().Get(), param.Get());
    EXPECT_EQ(n->GetParamAs<Counted>(), param.Get());
    EXPECT_EQ(n->GetParamAs<LValueParam>(), nullptr);
    EXPECT_FALSE(n->IsQueued());
}

// With the pool off, releasing the last reference destroys the notification at once, so the live
// count drops back and nothing is pooled.
TEST_F(NotificationPoolTest, PoolOffDestroysReleasedNotifications) {
    const int before = LNotification::GetLiveCount();
    {
        const RCPtr<LNotification> n = CreateNotification(u"NID_IDLE");
        EXPECT_EQ(LNotification::GetLiveCount(), before + 1);
    }
    EXPECT_EQ(LNotification::GetLiveCount(), before);
    EXPECT_EQ(GetNotificationPoolCount(), 0);
}

// With the pool on, a released notification stays alive in the pool: two releases leave the pool
// at 2 and the live count at before + 2. The pool acts as a stack, so the next creation returns
// `second`, the last one returned.
TEST_F(NotificationPoolTest, PoolRecyclesTheLastReturnedNotificationAndDropsItsParameter) {
    EnableNotificationPool(true);
    const int before = LNotification::GetLiveCount();
    LNotification* first = nullptr;
    LNotification* second = nullptr;
    {
        RCPtr<LNotification> a = CreateNotification(u"NID_MOUSE_DOWN", RCPtr<Counted>(new Counted));
        RCPtr<LNotification> b = CreateNotification(u"NID_MOUSE_UP");
        first = a.Get();
        second = b.Get();
        EXPECT_EQ(Counted::live, 1);
        // Dropping the last reference to `a` puts it in the pool and releases its Counted, taking
        // live from 1 to 0.
        a = nullptr;
        // Back in the pool without its parameter.
        EXPECT_EQ(Counted::live, 0);
        EXPECT_EQ(GetNotificationPoolCount(), 1);
        b = nullptr;
    }
    EXPECT_EQ(GetNotificationPoolCount(), 2);
    EXPECT_EQ(LNotification::GetLiveCount(), before + 2);

    // Last returned, first reused, with the new identifier and parameter.
    const RCPtr<Counted> param(new Counted);
    const RCPtr<LNotification> reused = CreateNotification(u"NID_LEFT_CLICK", param);
    EXPECT_EQ(reused.Get(), second);
    EXPECT_EQ(reused->GetID(), RegisterNotificationID(u"NID_LEFT_CLICK"));
    EXPECT_EQ(reused->GetParam().Get(), param.Get());
    // A reused notification starts over with a single reference, the one held by `reused`.
    EXPECT_EQ(reused->GetRefCount(), 1);
    // The temporary is released at the end of this statement, so `first` goes back to the pool and
    // is the one pooled notification the switch-off below destroys.
    EXPECT_EQ(CreateNotification(u"NID_IDLE").Get(), first);

    // Switching the pool off empties it.
    EnableNotificationPool(false);
    EXPECT_EQ(GetNotificationPoolCount(), 0);
    EXPECT_EQ(LNotification::GetLiveCount(), before + 1); // `reused`
}

// Each creation function takes its arguments in the order of the fields checked below; the mouse
// button one, for example, takes x, y, modifiers, button, state, buttons.
TEST(NotificationParamsTest, CreationFunctionsFillTheFieldsInOrder) {
    const RCPtr<LMouseButtonParam> button = CreateMouseButtonParam(-3, 4, 8, 2, 1, 6);
    EXPECT_EQ(button->x, -3);
    EXPECT_EQ(button->y, 4);
    EXPECT_EQ(button->modifiers, 8u);
    EXPECT_EQ(button->button, 2u);
    EXPECT_EQ(button->state, 1);
    EXPECT_EQ(button->buttons, 6u);
    const RCPtr<LMouseWheelParam> wheel = CreateMouseWheelParam(1, 2, 64, -120);
    EXPECT_EQ(wheel->modifiers, 64u);
    EXPECT_EQ(wheel->delta, -120);
    const RCPtr<LPointWithModifiersParam> point = CreatePointWithModifiersParam(5, 6, 1);
    EXPECT_EQ(point->x, 5);
    EXPECT_EQ(point->y, 6);
    const RCPtr<LValueParam> value = CreateValueParam(0.25, 40.0);
    EXPECT_EQ(value->normalized, 0.25);
    EXPECT_EQ(value->scaled, 40.0);
    const RCPtr<Counted> item(new Counted);
    const RCPtr<LItemConditionsParam> conditions = CreateItemConditionsParam(0x1004, 0x4, 1.5, 2.5, item);
    EXPECT_EQ(conditions->conditions, 0x1004u);
    EXPECT_EQ(conditions->changed, 0x4u);
    EXPECT_EQ(conditions->x, 1.5);
    EXPECT_EQ(conditions->y, 2.5);
    EXPECT_EQ(conditions->item.Get(), item.Get());
    const RCPtr<LKeyParam> key = CreateKeyParam(0x20740000u, 4, 0, 1);
    EXPECT_EQ(key->keyCode, 0x20740000u);
    EXPECT_EQ(key->sides, 4u);
    EXPECT_EQ(key->fromWindow, 1);
    EXPECT_EQ(key->controls.GetCount(), 0);
    const RCPtr<LMenuActivationParam> menu = CreateMenuActivationParam(2, String(u"EDIT_COPY"));
    EXPECT_EQ(menu->index, 2);
    EXPECT_TRUE(menu->command == u"EDIT_COPY");
}

TEST(ReuseAllocatorTest, FreedBlocksAreReusedAndAligned) {
    auto& allocator = ReuseAllocator<LValueParam, 4>::Instance();
    // The temporary parameter dies at the end of this statement, so `first` is only an address
    // kept for comparison, and the allocator now holds at least one free block.
    const LValueParam* first = CreateValueParam(0, 0).Get(); // released at once
    const std::int32_t blocks = allocator.GetBlockCount();
    const std::int32_t free = allocator.GetFreeCount();
    ASSERT_GE(free, 1);
    {
        const RCPtr<LValueParam> again = CreateValueParam(1, 1);
        // The most recently freed block is handed out next, and it keeps the alignment LValueParam
        // needs.
        EXPECT_EQ(again.Get(), first);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(again.Get()) % alignof(LValueParam), 0u);
        EXPECT_EQ(allocator.GetFreeCount(), free - 1);
        // `first` is in use, so this takes another free block or creates new ones, which may raise
        // the block count.
        const RCPtr<LValueParam> other = CreateValueParam(1, 1);
        EXPECT_NE(other.Get(), first);
    }
    EXPECT_GE(allocator.GetBlockCount(), blocks);
    // Both blocks are freed on leaving the scope, so the free count exceeds its old value by
    // exactly the blocks created meanwhile: starting from free 1, with 3 new blocks it ends at 4.
    EXPECT_EQ(allocator.GetFreeCount(), free + (allocator.GetBlockCount() - blocks));
}

TEST(ReuseAllocatorTest, ForeignSizesUseTheHeapAndAreNeverReused) {
    auto& allocator = ReuseAllocator<LConditionsParam, 4>::Instance();
    // The temporary is released at once, leaving at least one block in the pool for the counts
    // taken below.
    CreateConditionsParam(0, 0, 0, 0); // warm: at least one block exists
    const std::int32_t blocks = allocator.GetBlockCount();
    const std::int32_t free = allocator.GetFreeCount();

    // A derived class without an allocator of its own goes to the heap when
    // its size differs (where its member fits the base's tail padding, as in
    // 32-bit builds, it is a block of the pool like the base).
    if constexpr (sizeof(LItemConditionsParam) != sizeof(LConditionsParam)) {
        {
            // Here the derived object does not fit a block, so it comes from the heap: neither
            // count moves while it lives or after it is freed.
            const RCPtr<LItemConditionsParam> derived = CreateItemConditionsParam(1, 1, 0, 0, nullptr);
            EXPECT_EQ(allocator.GetBlockCount(), blocks);
            EXPECT_EQ(allocator.GetFreeCount(), free);
        }
        EXPECT_EQ(allocator.GetFreeCount(), free);
    }

    // A request larger than a block bypasses the pool. Free is given the same size, so the memory
    // goes back the same way and both counts stay as they were.
    void* foreign = allocator.Allocate(sizeof(LConditionsParam) + 8);
    ASSERT_NE(foreign, nullptr);
    allocator.Free(foreign, sizeof(LConditionsParam) + 8);
    EXPECT_EQ(allocator.GetBlockCount(), blocks);
    EXPECT_EQ(allocator.GetFreeCount(), free);
}

} // namespace
} // namespace NotificationTest
