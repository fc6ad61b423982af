/*
 * Checks how key bindings are stored, matched against key events and fired through their handlers.
 * Tests fill a table from key texts, from a control set or through SetBinding, then pass key
 * records to HandleKey under a context mask. A binding fires when context, key with modifiers and
 * trigger kind agree, and Recorder's handler logs the event, its user value and the kind. Where a
 * lost release matters, the test sets AppClock by hand and calls Poll.
 */
#include "keys/KeyBinding.h"
#include "keys/KeyBindingTable.h"

#include "clock/AppClock.h"
#include "containers/TagContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keybindingtest {

// Contexts are bits in a mask, so one binding can serve several; 0xFFFFFFFF below covers them all.
constexpr uint32_t kDriver = 0x200;
constexpr uint32_t kPlanner = 0x2;
// 33 is 0x21, the Windows virtual key code of Page Up.
constexpr int32_t kPageUp = 33;

struct Fired
{
    std::string event;
    uint64_t value;
    uint32_t kind;
};

struct Recorder
{
    KeyBindingTable table;
    std::vector<Fired> fired;
    KeyBindingHandler Handler()
    {
        // The handler captures the Recorder's address, so the Recorder must outlive its use and
        // stay where it is. The trigger kind is read from the table during the call, as it is not
        // passed to the handler.
        return [this](const Zel::PString& event, uint64_t value) {
            fired.push_back(Fired{event.TextOrEmpty(), value, table.GetTriggerKind()});
        };
    }
};

TagContainer Binding(TagContainer& set, const char* tag, const char* event, const char* context, const char* keys)
{
    TagContainer binding = TagContainer::MakeNew();
    binding.SetString(Zel::PString("event"), Zel::PString(event));
    binding.SetString(Zel::PString("context"), Zel::PString(context));
    binding.SetString(Zel::PString("keys"), Zel::PString(keys));
    set.SetSoup(Zel::PString(tag), binding);
    // Returns the entry as stored in the set. Trigger flags written through it afterwards are seen
    // when the set is loaded.
    return set.GetSoup(Zel::PString(tag));
}

KeyEventRecord Key(int32_t code, bool ctrl = false, bool down = true, bool held = false)
{
    KeyEventRecord key;
    key.key = code;
    key.down = down;
    key.held = held;
    key.ctrl = ctrl;
    return key;
}

TEST(KeyBinding, ConstructedAndCopiedRecordsShareTheirKeys)
{
    const KeyBinding fresh(Zel::PString("horn"), KeyBindingHandler(), 9, 0x40);
    // The triggers are bits: 6 is 4 + 2, press and held, without the 1 for release.
    EXPECT_EQ(fresh.m_triggers, 6u);
    // -1 stands for no press waiting for its release; Poll puts it back to this value.
    EXPECT_EQ(fresh.m_pressTime, -1.0);
    EXPECT_EQ(fresh.m_keys, nullptr);
    EXPECT_EQ(fresh.m_keyCount, 0u);
    EXPECT_EQ(fresh.m_contexts, 0x40u);
    EXPECT_EQ(fresh.m_userValue, 9u);
    EXPECT_FALSE(fresh.m_handler);

    KeyBindingTable table;
    KeyBinding& stored = table.AddBindingWithKeys(kDriver, Zel::PString("horn"), "h, ctrl page up, shift f5", {}, 0);
    ASSERT_EQ(stored.m_keyCount, 3u);
    {
        const std::vector<KeyBinding> copies = table.FindBindings(Zel::PString("horn"));
        ASSERT_EQ(copies.size(), 1u);
        // A copied record points to the same key array and does not duplicate it, so destroying a
        // copy must leave the array alive for the stored record.
        EXPECT_EQ(copies[0].m_keys, stored.m_keys);
        EXPECT_EQ(copies[0].m_keyCount, 3u);
        EXPECT_FALSE(copies[0].m_handler);
    }
    // The copies are gone; the stored keys stay, in the order they came.
    ASSERT_EQ(stored.m_keyCount, 3u);
    EXPECT_EQ(stored.m_keys[0], KeyBindingTable::ParseKey("h"));
    EXPECT_EQ(stored.m_keys[1], Key(kPageUp, true));
    EXPECT_TRUE(stored.m_keys[2].shift);

    // Texts that name no key add nothing.
    for (const char* none : {"none", "null", "wibble", "", "ctrl"})
        KeyBindingTable::AddKey(stored, KeyBindingTable::ParseKey(none));
    EXPECT_EQ(stored.m_keyCount, 3u);
    // One key is shown although the record has three, and a name that is not in the table gives an
    // empty text.
    EXPECT_EQ(table.GetBindingText(Zel::PString("horn")), " 'H'");
    EXPECT_EQ(table.GetBindingText(Zel::PString("bell")), "");
}

TEST(KeyBindingTable, AControlSetBindsCtrlPageUpAndItsHandlerFires)
{
    TagContainer set = TagContainer::MakeNew();
    // Context names match whatever their case, and "menu" adds no bit: the loaded mask is exactly
    // kDriver.
    Binding(set, "b0", "horn", "Driver;menu", "ctrl page up, h");
    TagContainer upOnly = Binding(set, "b1", "release", "driver", "x");
    upOnly.SetBool(Zel::PString("trigger-on-up"), true);
    upOnly.SetBool(Zel::PString("trigger-on-down"), false);
    upOnly.SetBool(Zel::PString("trigger-on-held"), false);
    Binding(set, "b2", "plan", "planner", "p");

    Recorder r;
    // Two of the three entries are loaded; "plan" belongs to the planner context, which the mask
    // leaves out.
    EXPECT_EQ(r.table.LoadBinding(kDriver, set, r.Handler(), 7), 2u);
    ASSERT_EQ(r.table.GetCount(), 2u);
    EXPECT_EQ(r.table.At(0).m_triggers, 6u);
    EXPECT_EQ(r.table.At(0).m_contexts, kDriver);
    // With press and held switched off, the release bit 1 remains.
    EXPECT_EQ(r.table.At(1).m_triggers, 1u);

    KeyEventRecord plain = Key(kPageUp);
    r.table.HandleKey(kDriver, plain);
    EXPECT_TRUE(r.fired.empty()); // Ctrl is part of the key
    KeyEventRecord withCtrl = Key(kPageUp, true);
    r.table.HandleKey(kPlanner, withCtrl);
    EXPECT_TRUE(r.fired.empty()); // another context
    r.table.HandleKey(kDriver, withCtrl);
    ASSERT_EQ(r.fired.size(), 1u);
    EXPECT_EQ(r.fired[0].event, "horn");
    EXPECT_EQ(r.fired[0].value, 7u);
    EXPECT_EQ(r.fired[0].kind, KeyBindingTable::kPress);
    // A held repeat fires it too (held is among its triggers), a release does not.
    KeyEventRecord held = Key(kPageUp, true, true, true);
    r.table.HandleKey(kDriver, held);
    // HandleKey changes the caller's record, so a record that has been handled no longer says that
    // it was a repeat. The kind seen by the handler still does.
    EXPECT_TRUE(held.down && !held.held); // normalised in place
    KeyEventRecord up = Key(kPageUp, true, false);
    r.table.HandleKey(kDriver, up);
    ASSERT_EQ(r.fired.size(), 2u);
    EXPECT_EQ(r.fired[1].kind, KeyBindingTable::kHeld);

    // The release-only binding ignores the press and fires on the release.
    KeyEventRecord x = Key('X');
    r.table.HandleKey(kDriver, x);
    EXPECT_EQ(r.fired.size(), 2u);
    KeyEventRecord xUp = Key('X', false, false);
    r.table.HandleKey(kDriver, xUp);
    ASSERT_EQ(r.fired.size(), 3u);
    EXPECT_EQ(r.fired[2].event, "release");
    EXPECT_EQ(r.fired[2].kind, KeyBindingTable::kRelease);
}

TEST(KeyBindingTable, AMissedReleaseIsFiredByPollAfterHalfASecond)
{
    Recorder r;
    AppClock::Set(10.0);
    // Triggers 7 is 4 + 2 + 1, so this binding fires on press, on repeat and on release.
    KeyBinding& brake = r.table.SetBinding(Zel::PString("brake"), kDriver, r.Handler(), 3, 7);
    KeyBindingTable::AddKey(brake, KeyBindingTable::ParseKey("b"));
    KeyEventRecord press = Key('B');
    r.table.HandleKey(kDriver, press);
    EXPECT_EQ(brake.m_pressTime, 10.0);
    AppClock::Set(10.4);
    r.table.Poll();
    // The one entry is the press itself: 10.4 - 10.0 = 0.4 s is still under the half second.
    EXPECT_EQ(r.fired.size(), 1u);
    AppClock::Set(10.6);
    r.table.Poll();
    // At 10.6 the press is 0.6 s old and no release has come, so Poll fires the release itself.
    ASSERT_EQ(r.fired.size(), 2u);
    EXPECT_EQ(r.fired[1].kind, KeyBindingTable::kRelease);
    EXPECT_EQ(brake.m_pressTime, -1.0);
    r.table.Poll();
    // The press time was reset, so a further Poll has nothing left to release.
    EXPECT_EQ(r.fired.size(), 2u);

    // Setting it again rewrites the record in place and keeps its keys.
    KeyBinding& again = r.table.SetBinding(Zel::PString("brake"), kPlanner, r.Handler(), 4, 2);
    // SetBinding looks the name up first, so the address and the count stay the same while
    // contexts, handler, value and triggers are replaced.
    EXPECT_EQ(&again, &brake);
    EXPECT_EQ(again.m_keyCount, 1u);
    EXPECT_EQ(again.m_contexts, kPlanner);
    EXPECT_EQ(again.m_triggers, 2u);
    EXPECT_EQ(r.table.GetCount(), 1u);
}

TEST(KeyBindingTable, EventsAreCollectedWithoutHandlersAndControlSetChangesRebind)
{
    Recorder r;
    r.table.AddBindingWithKeys(0xFFFFFFFFu, Zel::PString("std_ok"), "enter, space", {}, 0);
    r.table.AddBindingWithKeys(kDriver, Zel::PString("horn"), "h", r.Handler(), 0);
    // Unlike SetBinding, this call adds a second record under a name that is already there.
    r.table.AddBindingWithKeys(kDriver, Zel::PString("horn"), "h", r.Handler(), 1);
    std::vector<Zel::PString> events;
    // Collecting reports the name of a matching binding even if it has no handler; HandleKey below
    // has nothing to call for the same key.
    r.table.CollectEvents(kDriver, Key(13), events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], Zel::PString("std_ok"));
    KeyEventRecord enter = Key(13);
    r.table.HandleKey(kDriver, enter);
    EXPECT_TRUE(r.fired.empty()); // no handler to call
    // Both records of one name are kept and found in order.
    const std::vector<KeyBinding> horns = r.table.FindBindings(Zel::PString("horn"));
    ASSERT_EQ(horns.size(), 2u);
    EXPECT_EQ(horns[0].m_userValue, 0u);
    EXPECT_EQ(horns[1].m_userValue, 1u);

    TagContainer changed = TagContainer::MakeNew();
    Binding(changed, "horn", "horn", "driver", "f5, g");
    r.table.OnControlSetChanged(changed);
    // Both "horn" records get the new keys. Their old "h" is replaced, not added to, so the count
    // is 2 and not 3.
    for (size_t i = 1; i < 3; ++i) {
        ASSERT_EQ(r.table.At(i).m_keyCount, 2u);
        EXPECT_EQ(r.table.At(i).m_keys[1], KeyBindingTable::ParseKey("g"));
    }
    EXPECT_EQ(r.table.At(0).m_keyCount, 2u); // not named by the set: untouched
}

} // namespace keybindingtest
