#include "keymap/KeyboardMap.h"

#include "containers/TagContainer.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keymapcontrolsettests {

constexpr uint32_t kDriver = 0x200, kPlanner = 0x2, kCab = 0x400;

struct Control
{
    const char* name;
    const char* context;
    const char* event;
    const char* keys;
    int up, down, held; // -1: not given
};

// The controls in the form a control set's spec hands them out.
TagContainer Controls(const std::vector<Control>& controls)
{
    TagContainer out = TagContainer::MakeNew();
    for (const Control& c : controls) {
        TagContainer entry = TagContainer::MakeNew();
        const auto tag = [](const char* n) { return TagContainer::MakeTagName(n); };
        entry.SetString(tag("context"), Zel::PString(c.context));
        entry.SetString(tag("event"), Zel::PString(c.event));
        entry.SetString(tag("keys"), Zel::PString(c.keys));
        if (c.up >= 0)
            entry.SetInt(tag("trigger-on-up"), c.up);
        if (c.down >= 0)
            entry.SetInt(tag("trigger-on-down"), c.down);
        if (c.held >= 0)
            entry.SetInt(tag("trigger-on-held"), c.held);
        out.SetSoup(tag(c.name), entry);
    }
    return out;
}

struct Fired
{
    std::string event;
    void* owner;
    bool up;
    bool operator==(const Fired&) const = default;
};

struct Recorder
{
    KeyboardMap map;
    std::vector<Fired> fired;
    void Load(uint32_t mask, const std::vector<Control>& controls, void* owner)
    {
        map.LoadControlSet(mask, Controls(controls), [this](const std::string& event, void* who) {
            fired.push_back(Fired{event, who, map.IsFiringOnKeyUp()});
        }, owner);
    }
    bool Key(uint32_t mask, int32_t key, bool pressed, uint32_t modifiers = 0, bool held = false)
    {
        return map.HandleKeyEvent(mask, KeyboardMap::KeyEvent{key, pressed, modifiers, held});
    }
};

int g_owner = 0;

// Each phase fires only the bindings whose trigger flag wants it; the
// defaults are down and held without up.
TEST(KeyboardMapControlSet, TriggerFlagsChooseThePhasesThatFire)
{
    struct Case
    {
        int up, down, held;
        std::vector<Fired> expected; // press, one repeat, release
    };
    void* o = &g_owner;
    const Case cases[] = {
        {-1, -1, -1, {{"horn", o, false}, {"horn", o, false}}},
        {1, -1, -1, {{"horn", o, false}, {"horn", o, false}, {"horn", o, true}}},
        {1, 0, 0, {{"horn", o, true}}},
        {0, 1, 0, {{"horn", o, false}}},
        {0, 0, 1, {{"horn", o, false}}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.Load(0xFFFFFFFFu, {{"c0", "driver", "horn", "h", c.up, c.down, c.held}}, o);
        r.Key(kDriver, 'H', true);
        r.Key(kDriver, 'H', true, 0, true);
        r.Key(kDriver, 'H', false);
        EXPECT_EQ(r.fired, c.expected) << c.up << c.down << c.held;
    }
}

// A binding fires only in the contexts it names, with its own modifiers;
// the load's mask limits what is kept; a zero mask or no key fires nothing.
TEST(KeyboardMapControlSet, ContextsKeysAndModifiersMustMeet)
{
    Recorder r;
    r.Load(0xFFFFFFFFu,
           {{"a", "driver;driver-cab", "horn", "h, ctrl b", -1, -1, -1},
            {"b", "planner", "plan", "p", -1, -1, -1},
            {"c", "railyard", "", "y", -1, -1, -1},       // no event
            {"d", "driver", "nothing", "bogus", -1, -1, -1}}, // no key
           nullptr);
    EXPECT_EQ(r.map.GetControlSetBindingCount(), 2u);
    EXPECT_FALSE(r.Key(kPlanner, 'H', true));
    EXPECT_TRUE(r.Key(kCab, 'H', true));
    r.Key(kCab, 'H', false);
    EXPECT_FALSE(r.Key(kDriver, 'B', true));
    r.Key(kDriver, 'B', false);
    EXPECT_TRUE(r.Key(kDriver, 'B', true, KeyboardMap::kControl));
    r.Key(kDriver, 'B', false, KeyboardMap::kControl);
    EXPECT_FALSE(r.Key(0, 'P', true));
    EXPECT_FALSE(r.Key(kPlanner, -1, true));
    EXPECT_TRUE(r.Key(kPlanner, 'P', true));
    EXPECT_EQ(r.fired, (std::vector<Fired>{{"horn", nullptr, false}, {"horn", nullptr, false}, {"plan", nullptr, false}}));

    Recorder limited;
    limited.Load(kPlanner, {{"a", "driver", "horn", "h", -1, -1, -1}, {"b", "driver;planner", "both", "h", -1, -1, -1}},
                 nullptr);
    limited.Key(kDriver | kPlanner, 'H', true);
    EXPECT_EQ(limited.fired, (std::vector<Fired>{{"both", nullptr, false}}));
    limited.map.LoadControlSet(0, Controls({{"x", "planner", "x", "x", -1, -1, -1}}), nullptr, nullptr);
    limited.map.LoadControlSet(kPlanner, TagContainer(), nullptr, nullptr);
    EXPECT_EQ(limited.map.GetControlSetBindingCount(), 1u);
}

// A release takes the modifiers of its press: letting go of ctrl first
// still ends the ctrl binding.
TEST(KeyboardMapControlSet, AReleaseMatchesTheModifiersOfItsPress)
{
    Recorder r;
    r.Load(kDriver, {{"a", "driver", "sand", "ctrl s", 1, 1, 0}}, nullptr);
    r.Key(kDriver, 'S', true, KeyboardMap::kControl);
    r.Key(kDriver, 'S', false, 0);
    EXPECT_EQ(r.fired, (std::vector<Fired>{{"sand", nullptr, false}, {"sand", nullptr, true}}));
}

// A held binding without a repeat for half a second is released by the
// update; the key's real release then fires it no more.
TEST(KeyboardMapControlSet, AHeldBindingWithoutRepeatsIsReleasedByTheUpdate)
{
    CXTestClock clock;
    clock.Install();
    Recorder r;
    r.Load(kDriver, {{"a", "driver", "whistle", "w", 1, 1, 1}}, nullptr);
    r.Key(kDriver, 'W', true);
    r.Key(kDriver, 'W', true, 0, true);
    clock.AdvanceMillis(499);
    r.map.UpdateHeldBindings();
    EXPECT_EQ(r.fired.size(), 2u) << "not yet";
    clock.AdvanceMillis(1);
    r.map.UpdateHeldBindings();
    r.map.UpdateHeldBindings();
    ASSERT_EQ(r.fired.size(), 3u);
    EXPECT_EQ(r.fired.back(), (Fired{"whistle", nullptr, true}));
    r.Key(kDriver, 'W', false);
    EXPECT_EQ(r.fired.size(), 3u) << "released once";
    EXPECT_FALSE(r.map.IsFiringOnKeyUp());

    // A binding only pressed (never held) waits for its key.
    r.Key(kDriver, 'W', true);
    clock.AdvanceMillis(2000);
    r.map.UpdateHeldBindings();
    EXPECT_EQ(r.fired.size(), 4u);
    r.Key(kDriver, 'W', false);
    EXPECT_EQ(r.fired.back(), (Fired{"whistle", nullptr, true}));
    clock.Uninstall();
}

} // namespace keymapcontrolsettests
