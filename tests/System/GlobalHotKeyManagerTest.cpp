/*
 * Checks how hot key descriptions parse into key codes, how a hot key matches a pressed key, and
 * how LGlobalHotKeyManager keeps and fires its table. The fixture wires the manager to post
 * through a notification queue whose distributor delivers to a Recorder, so a matched hot key
 * appears in Recorder::ids only after the queue is processed. Key builds a key-down record and
 * Char a character record, both with the other two fields zero.
 */
#include "System/GlobalHotKeyManager.h"

#include "ObjectBase/NotificationClient.h"
#include "ObjectBase/NotificationDistributor.h"
#include "System/KeyCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Oryx;

namespace {

LKeyRecord Key(std::uint32_t virtualKey, std::uint32_t modifiers) {
    return LKeyRecord{Keys::MakeKeyCode(virtualKey, modifiers, true), 0, 0};
}

LKeyRecord Char(char16_t c, std::uint32_t modifiers = 0) {
    return LKeyRecord{Keys::MakeCharacterCode(c, modifiers), 0, 0};
}

TEST(HotKeyDescription, Parsing) {
    using namespace Keys;
    // A virtual key lands above bit 16 with the key-down bit and its modifier bits; a character
    // keeps Alt but not Ctrl or Shift; the bracketed number keeps no modifier at all.
    const struct {
        const char16_t* text;
        std::uint32_t code;
    } cases[] = {
        {u"ctrl+shift+vkey_f5", (0x74u << 16) | kKeyDownBit | kCtrlBit | kShiftBit},
        {u"Alt+VKEY_RETURN", (0x0Du << 16) | kKeyDownBit | kAltBit},
        {u"VKEY_UNKNOWN", kKeyDownBit},
        {u"alt+x", u'x' | kAltBit},
        {u"[65]", 65},
        {u"ctrl+shift+[65]", 65},
        {u"Ctrl+Q", u'Q'},
        {u"a]x[", u'['},
        {u"", 0},
    };
    for (const auto& c : cases) {
        const LKeyRecord record = ParseHotKeyDescription(String(c.text));
        EXPECT_EQ(record.keyCode, c.code) << String(c.text).ToUTF8().GetString();
        EXPECT_EQ(record.sides, 0u);
    }
}

TEST(HotKeyDescription, Matching) {
    using namespace Keys;
    // A character hot key fires with and without Ctrl or Shift, not with another Alt state.
    const LKeyRecord alt = ParseHotKeyDescription(String(u"alt+x"));
    EXPECT_TRUE(HotKeyMatches(alt, Char(u'x', kModAlt)));
    EXPECT_TRUE(HotKeyMatches(alt, Char(u'x', kModAlt | kModCtrl | kModShift)));
    EXPECT_FALSE(HotKeyMatches(alt, Char(u'x')));
    EXPECT_FALSE(HotKeyMatches(alt, Char(u'y', kModAlt)));
    // A key hot key fires only with exactly its modifiers.
    const LKeyRecord f5 = ParseHotKeyDescription(String(u"ctrl+shift+vkey_f5"));
    EXPECT_TRUE(HotKeyMatches(f5, Key(VK_F5, kModCtrl | kModShift)));
    EXPECT_FALSE(HotKeyMatches(f5, Key(VK_F5, kModCtrl)));
    EXPECT_FALSE(HotKeyMatches(f5, Key(VK_F5, kModCtrl | kModShift | kModAlt)));
    // The same key and modifiers on key-up (last argument false) do not match.
    EXPECT_FALSE(HotKeyMatches(f5, LKeyRecord{Keys::MakeKeyCode(VK_F5, kModCtrl | kModShift, false), 0, 0}));
}

// A client that records the notifications it receives.
class Recorder : public LNotificationClient {
public:
    ORYXRESULT ReceiveNotification(LNotificationDistributor*, LNotification* notification) override {
        // Kept in delivery order, which the last test compares against.
        ids.emplace_back(notification->GetID());
        return S_OK;
    }
    std::vector<std::u16string> ids;
};

class HotKeyTable : public ::testing::Test {
protected:
    void SetUp() override {
        queue = new LNotificationQueue();
        distributor = new LNotificationDistributor();
        recorder = new Recorder();
        // Only these three names reach the recorder; HK_QUIT, HK_OTHER and HK_NOT have no
        // listener.
        for (const char16_t* id : {u"HK_REFRESH", u"HK_ABOUT", u"HK_CHAR"})
            recorder->Register(distributor.Get(), id);
        queue->SetDistributor(distributor.Get());
        // The manager posts to the queue rather than to the distributor, which is why delivery
        // waits for ProcessQueue.
        table = new LGlobalHotKeyManager(queue->GetPostingReceiver());
    }
    void TearDown() override {
        // Undoes SetUp: the manager is released first, then the recorder and the distributor are
        // detached.
        table = nullptr;
        recorder->UnregisterAll();
        queue->SetDistributor(nullptr);
    }
    RCPtr<LNotificationQueue> queue;
    RCPtr<LNotificationDistributor> distributor;
    RCPtr<Recorder> recorder;
    RCPtr<LGlobalHotKeyManager> table;
};

TEST_F(HotKeyTable, AddRefusesDuplicatesAndConflicts) {
    using namespace Keys;
    EXPECT_EQ(table->AddHotKey(Key(VK_F5, kModCtrl), String(u"HK_REFRESH")), S_OK);
    // The same key with the same name again is reported as 1, not as an error.
    EXPECT_EQ(table->AddHotKey(Key(VK_F5, kModCtrl), String(u"HK_REFRESH")), 1);
    EXPECT_EQ(table->AddHotKey(Key(VK_F5, kModCtrl), String(u"HK_OTHER")), E_INVALIDARG);
    // An empty name is refused whatever the key.
    EXPECT_EQ(table->AddHotKey(Key(VK_F1, 0), String()), E_INVALIDARG);
    // A character that matches a listed one apart from Ctrl/Shift fires that name already.
    EXPECT_EQ(table->AddHotKey(Char(u'q'), String(u"HK_QUIT")), S_OK);
    EXPECT_EQ(table->AddHotKey(Char(u'q', kModCtrl), String(u"HK_OTHER")), E_INVALIDARG);
    EXPECT_EQ(table->AddHotKey(Key(VK_F1, 0), String(u"HK_REFRESH")), S_OK);
    // Three adds were accepted, yet two entries remain: the test expects HK_REFRESH on F1 to take
    // the place of its Ctrl+F5 entry.
    EXPECT_EQ(table->GetCount(), 2);
    EXPECT_EQ(std::u16string(table->FindHotKey(Key(VK_F1, 0)).ToView()), u"HK_REFRESH");
    EXPECT_TRUE(table->FindHotKey(Key(0x71, 0)).IsEmpty());
}

TEST_F(HotKeyTable, FillsFromStringTableAndPostsOnMatch) {
    RCPtr<LStringTable> strings(new LStringTable());
    strings->Add(String(u"GHK.HK_REFRESH"), String(u"ctrl+shift+vkey_f5"));
    strings->Add(String(u"GHK.Sub.HK_ABOUT"), String(u"alt+x"));
    strings->Add(String(u"GHKX.HK_NOT"), String(u"vkey_f6"));
    strings->Add(String(u"OTHER.HK_NOT"), String(u"vkey_f7"));
    strings->Add(String(u"GHK.HK_CHAR"), String(u"[65]"));
    // Only keys under the "GHK." prefix, at any depth, are taken, and "GHKX." does not count as
    // that prefix; the test expects the name after the last dot, as HK_ABOUT shows.
    ASSERT_EQ(table->AddHotKeys(strings, String(u"GHK")), S_OK);
    EXPECT_EQ(table->GetCount(), 3);
    // A null string table is refused.
    EXPECT_EQ(table->AddHotKeys(RCPtr<LStringTable>(), String(u"GHK")), E_INVALIDARG);

    using namespace Keys;
    EXPECT_EQ(table->HandleHotKey(Key(VK_F5, kModCtrl | kModShift)), S_OK);
    // The extra Shift is ignored for the character hot key alt+x.
    EXPECT_EQ(table->HandleHotKey(Char(u'x', kModAlt | kModShift)), S_OK);
    // "[65]" parsed to code 65, which the character record for 'A' with Ctrl matches.
    EXPECT_EQ(table->HandleHotKey(Char(u'A', kModCtrl)), S_OK);
    // Unmatched keys return 1: key 0x75 has no entry here, and Ctrl alone lacks the Shift that the
    // F5 hot key needs.
    EXPECT_EQ(table->HandleHotKey(Key(0x75, 0)), 1);
    EXPECT_EQ(table->HandleHotKey(Key(VK_F5, kModCtrl)), 1);
    // Posted, delivered at the next pass of the queue.
    EXPECT_TRUE(recorder->ids.empty());
    // Delivers the three posts in the order they were made.
    queue->ProcessQueue(false);
    EXPECT_EQ(recorder->ids, (std::vector<std::u16string>{u"HK_REFRESH", u"HK_ABOUT", u"HK_CHAR"}));
}

} // namespace
