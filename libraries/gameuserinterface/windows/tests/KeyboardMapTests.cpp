#include "keymap/KeyboardMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keymaptests
{

struct Call
{
    std::string name;
    uint64_t parameter;
    uint32_t trigger;
};

struct Recorder
{
    KeyboardMap map;
    std::vector<Call> calls;

    KeyboardMap::Handler Handler()
    {
        return [this](const std::string& name, uint64_t parameter) {
            calls.push_back(Call{name, parameter, map.GetTriggerKind()});
        };
    }
};

TEST(KeyboardMap, TriggerFlagsChooseWhichCallsFire)
{
    struct Case
    {
        uint32_t flags;
        std::vector<uint32_t> expected; // triggers seen for press, two held steps, release
    };
    const Case cases[] = {
        {KeyboardMap::kTriggerPress, {KeyboardMap::kTriggerPress}},
        {KeyboardMap::kTriggerRelease, {KeyboardMap::kTriggerRelease}},
        {KeyboardMap::kTriggerPress | KeyboardMap::kTriggerHeld,
         {KeyboardMap::kTriggerPress, KeyboardMap::kTriggerHeld, KeyboardMap::kTriggerHeld}},
        {7, {KeyboardMap::kTriggerPress, KeyboardMap::kTriggerHeld, KeyboardMap::kTriggerHeld,
             KeyboardMap::kTriggerRelease}},
    };
    for (const Case& c : cases)
    {
        Recorder r;
        r.map.RegisterCommand("horn", 0x200, r.Handler(), 2, c.flags);
        r.map.BindKey("horn", 72);
        r.map.HandleKey(0x200, {72, true, 0});
        r.map.Update(KeyboardMap::kHeldRepeatDelaySeconds);
        r.map.Update(1.0f / 30.0f);
        r.map.HandleKey(0x200, {72, false, 0});
        r.map.Update(1.0f); // nothing held any more
        std::vector<uint32_t> seen;
        for (const Call& call : r.calls)
        {
            EXPECT_EQ(call.name, "horn");
            EXPECT_EQ(call.parameter, 2u);
            seen.push_back(call.trigger);
        }
        EXPECT_EQ(seen, c.expected) << "flags " << c.flags;
        EXPECT_EQ(r.map.GetTriggerKind(), 0u);
    }
}

TEST(KeyboardMap, ContextMaskAndModifiersMustMatch)
{
    Recorder r;
    r.map.RegisterCommand("cabin_rev_forward", 0x400, r.Handler(), 9, KeyboardMap::kTriggerPress);
    r.map.RegisterCommand("dcc_up", 0x1000, r.Handler(), 1, KeyboardMap::kTriggerPress);
    r.map.BindKey("cabin_rev_forward", 87);
    r.map.BindKey("dcc_up", 87);
    r.map.BindKey("dcc_up", 65, KeyboardMap::kShift);

    EXPECT_TRUE(r.map.HandleKey(0x200 | 0x400, {87, true, 0}));
    r.map.HandleKey(0x200 | 0x400, {87, false, 0});
    EXPECT_TRUE(r.map.HandleKey(0x200 | 0x1000, {87, true, 0}));
    r.map.HandleKey(0x200 | 0x1000, {87, false, 0});
    EXPECT_FALSE(r.map.HandleKey(0x200, {87, true, 0})); // neither context active
    r.map.HandleKey(0x200, {87, false, 0});
    EXPECT_FALSE(r.map.HandleKey(0x1000, {65, true, 0})); // shift missing
    r.map.HandleKey(0x1000, {65, false, 0});
    EXPECT_TRUE(r.map.HandleKey(0x1000, {65, true, KeyboardMap::kShift}));
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[0].name, "cabin_rev_forward");
    EXPECT_EQ(r.calls[1].name, "dcc_up");
    EXPECT_EQ(r.calls[2].name, "dcc_up");
}

TEST(KeyboardMap, RegistrationKeepsLoadedKeysAndReplacesTheRest)
{
    Recorder r;
    r.map.LoadBinding(0x1E00, {{"cabin_throttle_up", 65, 0}, {"cabin_throttle_up", 38, KeyboardMap::kControl},
                               {"", 10, 0}, {"ignored", -1, 0}});
    EXPECT_EQ(r.map.GetBindings("cabin_throttle_up").size(), 2u);
    EXPECT_FALSE(r.map.HasCommand("ignored"));
    // Without a handler the loaded entry does nothing.
    EXPECT_FALSE(r.map.HandleKey(0x400, {65, true, 0}));
    r.map.HandleKey(0x400, {65, false, 0});

    r.map.RegisterCommand("cabin_throttle_up", 0x400, r.Handler(), 6, KeyboardMap::kTriggerPress);
    r.map.RegisterCommand("cabin_throttle_up", 0x800, r.Handler(), 7, KeyboardMap::kTriggerPress);
    EXPECT_EQ(r.map.GetCommandCount(), 1u);
    EXPECT_EQ(r.map.GetBindings("cabin_throttle_up").size(), 2u);
    EXPECT_FALSE(r.map.HandleKey(0x400, {65, true, 0})); // the mask was replaced
    r.map.HandleKey(0x400, {65, false, 0});
    EXPECT_TRUE(r.map.HandleKey(0x800, {38, true, KeyboardMap::kControl}));
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].parameter, 7u);
}

TEST(KeyboardMap, ReleaseReachesTheContextOfThePress)
{
    Recorder r;
    r.map.RegisterCommand("camera_left", 0x200, r.Handler(), 1, 7);
    r.map.BindKey("camera_left", 37);
    r.map.HandleKey(0x200, {37, true, 0});
    r.map.HandleKey(0x200, {37, true, 0}); // auto-repeat: no second press
    r.map.HandleKey(0x2, {37, false, 0});  // the driver context ended meanwhile
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[1].trigger, KeyboardMap::kTriggerRelease);

    r.map.HandleKey(0x200, {37, true, 0});
    r.map.ReleaseAll();
    r.map.Update(1.0f);
    EXPECT_EQ(r.calls.size(), 3u);
}

// As a keyboard's own repeat, a key fires its held command only once it has
// been down the repeat delay, then at every update: a tap fires once.
TEST(KeyboardMap, AHeldKeyWaitsTheRepeatDelayBeforeItsFirstHeldCall)
{
    struct Case
    {
        const char* what;
        std::vector<float> updates; // seconds of each update while the key is down
        size_t held;
    };
    const float frame = 1.0f / 30.0f;
    const Case cases[] = {
        {"a tap of three frames", {frame, frame, frame}, 0},
        {"just short of the delay", {0.2f, 0.2f}, 0},
        {"the delay reached", {0.2f, 0.3f}, 1},
        {"two frames past it", {0.3f, 0.2f, frame, frame}, 3},
        {"a step back in time counts as none", {-1.0f, 0.3f}, 0},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.map.RegisterCommand("throttle_up", 0x200, r.Handler(), 6,
                              KeyboardMap::kTriggerPress | KeyboardMap::kTriggerHeld);
        r.map.BindKey("throttle_up", 'A');
        r.map.HandleKey(0x200, {'A', true, 0});
        for (const float seconds : c.updates)
            r.map.Update(seconds);
        r.map.HandleKey(0x200, {'A', false, 0});
        r.map.Update(1.0f);
        ASSERT_FALSE(r.calls.empty()) << c.what;
        EXPECT_EQ(r.calls[0].trigger, KeyboardMap::kTriggerPress) << c.what;
        EXPECT_EQ(r.calls.size(), 1 + c.held) << c.what;
    }
}

} // namespace keymaptests
