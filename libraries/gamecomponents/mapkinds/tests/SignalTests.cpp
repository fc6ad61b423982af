#include "MapKindsTestSupport.h"

#include "geometry/ZelGeometry.h"
#include "items/WorldList.h"

#include "context/GSContext.h"
#include "graph/TrackSearch.h"
#include "router/GSRouter.h"
#include "signals/MOSignal.h"
#include "signals/MOSignalAssetSpec.h"
#include "signals/MOSignalBlockLogic.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace kindstest;

namespace {

// A world whose script layer is the test's: the logic method of every
// signal runs the test's function, by the method's signature text.
class SignalWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    // Records the signature before any filtering, so calls also holds requests that are then
    // refused. Without a test function, or for another signature, the answer is false, which a
    // signal treats as a failed logic call. The cast relies on the logic signature being called on
    // signals only.
    bool CallScriptSoup(MapKindBase& object, const char* signature, TagContainer& result) override
    {
        calls.push_back(signature);
        if (std::string(signature) != MOSignal::kLogicSignature || !logic)
            return false;
        return logic(static_cast<MOSignal&>(object), result);
    }
    double GetGlobalTime() const override { return now; }
    bool HasAuthority() const override { return authority; }
    void MarkReplicationDirty(MapKindBase&) override { ++dirty; }
    // An id that is not in the map gives null, which is how the click test makes a hint object
    // disappear without deleting it.
    MapKindBase* FindObject(int32_t id) const override
    {
        const auto found = objects.find(id);
        return found == objects.end() ? nullptr : found->second;
    }
    // The target is recorded only while driving is true, so a refused request leaves focused
    // unchanged and the click tests can count successes by its size.
    bool FocusDriverCamera(MapKindBase& target) override
    {
        if (driving)
            focused.push_back(&target);
        return driving;
    }
    std::map<int32_t, MapKindBase*> objects;
    std::vector<MapKindBase*> focused;
    bool driving = true;
    std::function<bool(MOSignal&, TagContainer&)> logic;
    std::vector<std::string> calls;
    // Seconds on the world's clock. Frames does not advance it: the step passed to UpdateSignals
    // and this value are independent, and a test on flashing lights must set it by hand.
    double now = 0.0;
    bool authority = true;
    // Counts calls rather than objects, so a test takes a copy first and compares it later to show
    // that nothing more was marked.
    int dirty = 0;
};

// Builds the answer a logic function hands back: the extended state as an integer under "state"
// and the text under "reason". No range check is made here, so a test can pass a value such as 45
// that lies outside the table.
TagContainer StateSoup(int32_t state, const char* reason = "")
{
    TagContainer soup = TagContainer::MakeNew();
    soup.SetInt(TagContainer::MakeTagName("state"), state);
    soup.SetString(TagContainer::MakeTagName("reason"), TagContainer::MakeTagName(reason));
    return soup;
}

// There is no signals block here, so the signal gets the fixed red, orange and green lights
// instead of a light table.
const char* kThreeLights = "kind \"mosignal\"\ntrackside 2\n";
// Lights 0 and 1; extended states 1 (light 0) and 8 (light 1) only.
const char* kOneAndEight = "kind \"mosignal\"\n"
                           "signals { 1 { light 0 } 8 { light 1 } }\n"
                           "lights { 0 { corona \"r.tga\" } 1 { corona \"g.tga\" } }\n";

class SignalTest : public ::testing::Test
{
protected:
    TwoStretchTrack track;
    SignalWorld world{&track.cel};
    SpecMaker specs;
    GSRuntime::GSContext context;
    // Owns what Make creates. The raw pointers handed to the tests stay valid until TearDown, so a
    // test must not delete them.
    std::vector<std::unique_ptr<MOSignal>> signals;

    // Creates a signal from config text on the first stretch, at the given distance and in
    // direction 1. Ownership goes to signals straight away, so a failed expectation further down
    // leaks nothing. The position is set before AddNode, so the router receives a signal that
    // already stands on the track. Pass attach as false when only the spec matters.
    MOSignal* Make(const char* config, float at = 50.0f, bool attach = true)
    {
        SpecReference spec = specs.Make(config);
        auto* made = static_cast<MOSignal*>(MapKindSpec::Of(spec)->CreateObject(&world));
        signals.emplace_back(made);
        made->SetTrackpos(Trackpos(&track.cel, track.first, at, 1));
        if (attach) {
            EXPECT_TRUE(context.router->AddNode(made));
        }
        return made;
    }
    // The spec is reached through a signal that is never added to the router. That signal stays in
    // signals, so it is still alive while the test uses the returned reference.
    const MOSignalAssetSpec& Spec(const char* config)
    {
        return *static_cast<const MOSignalAssetSpec*>(Make(config, 50.0f, false)->GetSignalSpec());
    }
    // Steps the signals n times by step seconds each; 5 frames of 0.125 s give 0.625 s, just past
    // the half second a new signal waits. A step of 0 still updates the signals but moves no
    // timer.
    void Frames(int n, float step)
    {
        for (int i = 0; i < n; ++i)
            world.UpdateSignals(step);
    }
    // Counts posted messages that contain the text, one per message however often it occurs in it.
    // The total covers everything since the test began, unless the test clears posted first.
    size_t Posted(const char* what) const
    {
        size_t n = 0;
        for (const std::string& p : world.router.posted)
            n += p.find(what) != std::string::npos;
        return n;
    }
    // Destroys the signals while the world, the router's context and the track still exist.
    void TearDown() override { signals.clear(); }
};

} // namespace

TEST_F(SignalTest, TheSpecReadsItsLightTable)
{
    const MOSignalAssetSpec& a = Spec("kind \"mosignal\"\n"
                                      "signals { 0 { light 0.9,2.7 } 3 { light 1 } 07 {\nlight 0,1,2\nflash 2\n} }\n"
                                      "lights { 0 { corona \"a.tga\" } 1 { } 2 { corona \"c.tga\" } }\n");
    ASSERT_TRUE(a.HasLightTable());
    EXPECT_EQ(a.GetLightSet(0).lights, (std::vector<int32_t>{0, 2})) << "numbers truncate toward zero";
    EXPECT_EQ(a.GetLightSet(3).lights, (std::vector<int32_t>{1}));
    const SignalLightSet& seven = a.GetLightSet(7);
    EXPECT_EQ(seven.lights, (std::vector<int32_t>{0, 1, 2})) << "the child named 07 is entry 7";
    // The single flash number belongs to the first light. Missing entries are filled, with 0 for
    // flash and offset and 0.5 for the duty cycle, so each list is as long as the list of lights
    // and can share its index.
    EXPECT_EQ(seven.flash, (std::vector<float>{2, 0, 0}));
    EXPECT_EQ(seven.flashOffset, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(seven.flashDutyCycle, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_FALSE(a.GetLightSet(1).IsDefined());
    // Light 1 names no corona but keeps an empty place, so the position in this list remains the
    // light's number.
    EXPECT_EQ(a.GetLightCoronas(), (std::vector<std::string>{"a.tga", "", "c.tga"}));

    const MOSignalAssetSpec& b = Spec("kind \"mosignal\"\n"
                                      "signals { 40 { light 1 } -1 { light 2 } abc {\nlight 3\nflash-offset 1.5\n"
                                      "flash-duty-cycle -0.2\n} }\n");
    ASSERT_TRUE(b.HasLightTable());
    EXPECT_EQ(b.GetLightSet(0).lights, (std::vector<int32_t>{3})) << "a name without digits is entry 0";
    // Offset and duty cycle are held to the range 0 to 1: the 1.5 in the config becomes 1 and the
    // -0.2 becomes 0.
    EXPECT_EQ(b.GetLightSet(0).flashOffset, (std::vector<float>{1.0f}));
    EXPECT_EQ(b.GetLightSet(0).flashDutyCycle, (std::vector<float>{0.0f}));
    for (int i = 1; i < 40; ++i)
        EXPECT_FALSE(b.GetLightSet(i).IsDefined()) << "40 and -1 are skipped: " << i;

    const MOSignalAssetSpec& c = Spec("kind \"mosignal\"\nlights { 0 { corona \"a.tga\" } }\ndistant 2\nhome 1\n");
    EXPECT_FALSE(c.HasLightTable()) << "lights without signals give a three-light signal";
    EXPECT_TRUE(c.GetLightCoronas().empty());
    EXPECT_FALSE(c.IsDistant()) << "only 1 is yes";
    EXPECT_TRUE(c.IsHome());
    EXPECT_FALSE(c.IsRepeater());
    EXPECT_TRUE((c.GetParams().flags >> 12) & 1) << "a signal";
    EXPECT_TRUE((c.GetParams().flags >> 11) & 1) << "takes clicks";
    // The flags must be wider than 32 bits for this shift to be valid.
    EXPECT_TRUE((c.GetParams().flags >> 35) & 1) << "a camera target";

    // Builds children 0 to 40, which is 41 of them. The whole table is dropped, not just the
    // surplus child, so the signal falls back to having no light table.
    std::string many = "kind \"mosignal\"\nsignals {";
    for (int i = 0; i < 41; ++i)
        many += " " + std::to_string(i) + " { light 0 }";
    EXPECT_FALSE(Spec((many + " }\n").c_str()).HasLightTable()) << "more than 40 children are ignored";
}

TEST_F(SignalTest, CoronaTexturesAreFilesOfTheAsset)
{
    const MOSignalAssetSpec& a =
        Spec("kind \"mosignal\"\nsignals { 0 { light 0 } }\n"
             "lights { 0 { corona \"Lamps/Red.TGA\" } 1 { corona \"/white.tga\" } 2 { corona \"../x/a.tga\" } "
             "3 { corona \"lamps/../../a.tga\" } 4 { corona \"//srv/a.tga\" } 5 { corona \"c:a.tga\" } 6 { } }\n");
    // Usable names come out in lower case and without a single leading slash. Paths that climb out
    // of the asset, start with two slashes or name a drive give no file, and neither does light 6,
    // which names none. The eighth entry asks for index 7, one past the last light, which must
    // give an empty name too.
    const char* expected[] = {"lamps/red.tga", "white.tga", "", "", "", "", "", ""};
    ASSERT_EQ(a.GetLightCoronas().size(), 7u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(std::string(a.GetLightCoronaFile(i).View()), expected[i]) << i;
}

// Where each light's corona hangs and what it shows: a three-light signal's
// red, orange and green at their named points with the built-in corona
// asset's entries 5, 4 and 3; a light-table signal's light i at "a.light%d"
// with its own file (none named: no file); nothing past the last light.
TEST_F(SignalTest, EachLightsCoronaHangsFromItsPointWithItsTexture)
{
    // An entry of -1 marks a light of a light table, even when it names no file. A light of a
    // three-light signal has a real entry and an empty file, so the two sources never mix.
    struct Expected
    {
        const char* point;
        int32_t entry;
        const char* file;
    };
    const struct
    {
        const char* config;
        std::vector<Expected> lights;
    } cases[] = {
        {kThreeLights, {{"a.red", 5, ""}, {"a.orange", 4, ""}, {"a.green", 3, ""}}},
        {"kind \"mosignal\"\nsignals { 0 { light 0 } }\nlights { 0 { corona \"Lamps/Red.TGA\" } 1 { } 2 { corona "
         "\"w.tga\" } }\n",
         {{"a.light0", -1, "lamps/red.tga"}, {"a.light1", -1, ""}, {"a.light2", -1, "w.tga"}}},
    };
    EXPECT_EQ(MOSignal::kCoronaAsset, (KUID{570470, 100004, 0}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        MOSignal* s = Make(c.config);
        ASSERT_EQ(s->CountLights(), c.lights.size());
        for (size_t i = 0; i < c.lights.size(); ++i) {
            const MOSignal::LightCorona corona = s->GetLightCorona(i);
            EXPECT_EQ(corona.point, c.lights[i].point) << i;
            EXPECT_EQ(corona.groupEntry, c.lights[i].entry) << i;
            EXPECT_EQ(corona.file, c.lights[i].file) << i;
        }
        EXPECT_TRUE(s->GetLightCorona(c.lights.size()).point.empty()) << "past the last light";
    }
}

TEST_F(SignalTest, StateIndicesReadAsLeadingDecimalNumbers)
{
    // Leading spaces and a sign are accepted, and reading stops at the first character that is not
    // a digit, so "5x" is 5. A number too large for the type reads as 40, one past the last valid
    // index, so it is skipped as out of range instead of wrapping round to a valid entry.
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {{"0", 0}, {"07", 7}, {" 12", 12}, {"+3", 3}, {"-1", -1}, {"abc", 0}, {"", 0}, {"5x", 5},
                 {"99999999999", 40}};
    for (const auto& c : cases)
        EXPECT_EQ(MOSignalAssetSpec::StateIndexOf(c.name), c.index) << '"' << c.name << '"';
}

TEST_F(SignalTest, TheLogicRunsHalfASecondAfterCreationAndThenOnlyAfterWhatItWatchedChanged)
{
    MOSignal* ahead = Make(kThreeLights, 80.0f);
    MOSignal* signal = Make(kThreeLights, 50.0f);
    int runs = 0;
    // The logic looks down the track as a script's search would.
    world.logic = [&](MOSignal& s, TagContainer& result) {
        // The logic fails for the signal ahead, which leaves its state alone, so runs counts only
        // the signal that does the watching.
        if (&s != signal)
            return false;
        ++runs;
        TrackSearch search;
        search.Init(&s, s.GetTrackpos(), 1, 500.0f);
        // The body is empty because stepping is the purpose: each object the search passes is
        // registered with the signal whose logic is running. The 500 m range easily reaches the
        // signal 30 m ahead.
        while (search.SearchNext()) {
        }
        result = StateSoup(8, "clear");
        return true;
    };
    // Four steps of 0.125 add up to exactly 0.5, as both are exact in binary, and the timer has to
    // go past that. The fifth step, at 0.625 s, triggers the run.
    Frames(4, 0.125f);
    EXPECT_EQ(runs, 0) << "0.5 s is not yet past";
    Frames(1, 0.125f);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(signal->GetSignalStateEx(), 8u);
    EXPECT_EQ(signal->GetSignalState(), 2);
    EXPECT_EQ(signal->GetReason(), "clear");
    EXPECT_TRUE(signal->IsObserving(ahead)) << "the search registered what it passed";
    EXPECT_EQ(Posted("Signal StateChanged"), 1u);

    Frames(40, 0.125f);
    EXPECT_EQ(runs, 1) << "nothing it watched changed";

    // Nothing calls the watching signal directly. The change reaches it through the registration
    // its own search made, so a logic that did not search the track would not run again here.
    ahead->SetSignalState(0, "stop");
    Frames(5, 0.125f);
    EXPECT_EQ(runs, 2) << "the signal ahead changed";
    Frames(40, 0.125f);
    EXPECT_EQ(runs, 2);

    // A forced update does not wait the half second: a single frame is enough.
    signal->ForceUpdate();
    Frames(1, 0.125f);
    EXPECT_EQ(runs, 3);
    // An observer left current would go on collecting whatever later, unrelated searches pass.
    EXPECT_EQ(TrackGraphObserver::GetCurrent(), nullptr) << "no observer stays current after a run";
}

TEST_F(SignalTest, FixedStatesTheirLightsAndTheirMessages)
{
    MOSignal* three = Make(kThreeLights);
    // Drops whatever creation and AddNode may have posted, so the counts below start at zero.
    world.router.posted.clear();
    three->SetSignalState(2, "");
    EXPECT_EQ(three->GetSignalState(), 2);
    ASSERT_EQ(three->CountLights(), 3u);
    EXPECT_EQ(three->GetLightBrightness(MOSignal::kGreen), 1.0f);
    EXPECT_EQ(three->GetLightBrightness(MOSignal::kRed), 0.0f);
    EXPECT_EQ(Posted("Signal StateChanged"), 1u);
    three->SetSignalState(2, "");
    EXPECT_EQ(Posted("Signal StateChanged"), 1u) << "the same state again does nothing";

    // The Refuse functions return the error text, or null when the value is acceptable. The two
    // differ on -1: as a plain state it hands the signal back to its logic, while as an extended
    // state it is refused.
    EXPECT_STREQ(MOSignal::RefuseSignalState(3), "Signal.SetSignalState> invalid signal state specified");
    EXPECT_STREQ(MOSignal::RefuseSignalStateEx(40), "Signal.SetSignalStateEx> invalid extended signal state specified");
    EXPECT_EQ(MOSignal::RefuseSignalState(-1), nullptr);
    EXPECT_EQ(MOSignal::RefuseSignalStateEx(-1) != nullptr, true);
    three->SetSignalState(3, "");
    three->SetSignalStateEx(40, "");
    EXPECT_EQ(three->GetSignalState(), 2) << "refused states leave the signal as it was";

    // State 31 implies orange, yet the signal still reads green until the next update derives the
    // plain state. Code that sets an extended state and reads the plain one at once sees the old
    // value.
    three->SetSignalStateEx(31, "");
    EXPECT_EQ(three->GetSignalStateEx(), 31u) << "at once";
    EXPECT_EQ(three->GetSignalState(), 2) << "the state follows at the next update";
    Frames(1, 0.01f);
    EXPECT_EQ(three->GetSignalState(), 1);

    three->LightSignal(false);
    EXPECT_FALSE(three->IsLit());
    EXPECT_EQ(three->GetLightBrightness(MOSignal::kOrange), 0.0f) << "dark, the state kept";
    EXPECT_EQ(three->GetSignalState(), 1);
    three->LightSignal(true);
    EXPECT_EQ(three->GetLightBrightness(MOSignal::kOrange), 1.0f);

    // Back to the logic: the timer was held at 1, so it runs on the next update.
    int runs = 0;
    world.logic = [&](MOSignal&, TagContainer& result) {
        ++runs;
        result = StateSoup(0);
        return true;
    };
    three->SetSignalState(-1, "");
    Frames(1, 0.01f);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(three->GetSignalState(), 0);
}

TEST_F(SignalTest, AFixedStateOnALightTableShowsOnlyExtendedStatesThatMeanIt)
{
    // A plain state is turned into an extended one by finding a table entry that implies it. With
    // entries 0 and 4, state 1 picks 4, because 4 implies orange, and so lights light 0. No table
    // here has two entries for the same state, so these cases do not settle which of several would
    // win.
    const struct
    {
        const char* config;
        int32_t state;
        uint32_t extended;
        std::vector<float> lights;
    } cases[] = {
        // Neither 1 (orange) nor 8 (green) means red: red is state 0, dark.
        {kOneAndEight, 0, 0, {0, 0}},
        {kOneAndEight, 1, 1, {1, 0}},
        {kOneAndEight, 2, 8, {0, 1}},
        {"kind \"mosignal\"\nsignals { 0 { light 1 } 4 { light 0 } }\nlights { 0 { } 1 { } }\n", 0, 0, {0, 1}},
        {"kind \"mosignal\"\nsignals { 0 { light 1 } 4 { light 0 } }\nlights { 0 { } 1 { } }\n", 1, 4, {1, 0}},
        {"kind \"mosignal\"\nsignals { 21 { light 0 } }\nlights { 0 { } }\n", 2, 21, {1}},
    };
    for (const auto& c : cases) {
        MOSignal* s = Make(c.config);
        s->SetSignalState(c.state, "");
        EXPECT_EQ(s->GetSignalState(), c.state) << c.config;
        EXPECT_EQ(s->GetSignalStateEx(), c.extended) << c.config << " state " << c.state;
        // Holds in the dark case too: extended state 0 implies red even though the table has no
        // entry 0.
        EXPECT_EQ(MOSignal::DerivedState(int32_t(s->GetSignalStateEx())), c.state);
        ASSERT_EQ(s->CountLights(), c.lights.size());
        for (size_t i = 0; i < c.lights.size(); ++i)
            EXPECT_EQ(s->GetLightBrightness(i), c.lights[i]) << c.config << " light " << i;
    }
}

TEST_F(SignalTest, ExtendedStatesImplyTheirStates)
{
    // The lists cover the boundaries rather than each index; 12, for example, is not checked.
    // Values below 0 or above 39 all imply red, which the test with a logic result of 45 depends
    // on.
    const int32_t orange[] = {1, 2, 3, 4, 7, 11, 15, 20, 31, 32, 33};
    const int32_t green[] = {5, 6, 8, 9, 10, 21, 25, 30, 34, 39};
    const int32_t red[] = {0, -1, 40, 45, -100};
    for (int32_t e : orange)
        EXPECT_EQ(MOSignal::DerivedState(e), 1) << e;
    for (int32_t e : green)
        EXPECT_EQ(MOSignal::DerivedState(e), 2) << e;
    for (int32_t e : red)
        EXPECT_EQ(MOSignal::DerivedState(e), 0) << e;
}

TEST_F(SignalTest, ALogicResultOutsideTheTableDarkensALightTableSignal)
{
    MOSignal* s = Make(kOneAndEight);
    // Light 1 is lit first, so that the darkness checked later is a change and not just the
    // initial condition.
    world.logic = [&](MOSignal&, TagContainer& result) {
        result = StateSoup(8);
        return true;
    };
    Frames(5, 0.125f);
    EXPECT_EQ(s->GetLightBrightness(1), 1.0f);
    world.logic = [&](MOSignal&, TagContainer& result) {
        // SetSignalStateEx refuses 40, but a 45 from the logic is stored as it is. With no table
        // entry to show, the lights go dark and the plain state becomes red.
        result = StateSoup(45, "odd");
        return true;
    };
    s->ForceUpdate();
    Frames(10, 0.125f);
    EXPECT_EQ(s->GetSignalStateEx(), 45u);
    EXPECT_EQ(s->GetSignalState(), 0);
    EXPECT_EQ(s->GetLightBrightness(0), 0.0f);
    EXPECT_EQ(s->GetLightBrightness(1), 0.0f);
    EXPECT_EQ(s->GetHintText(false), "odd");
    // The true form puts the extended state number in front of the reason.
    EXPECT_EQ(s->GetHintText(true), "45 - odd");

    // A failing call keeps the state, with hints and reason cleared.
    world.logic = [&](MOSignal&, TagContainer&) { return false; };
    s->ForceUpdate();
    Frames(10, 0.125f);
    EXPECT_EQ(s->GetSignalStateEx(), 45u);
    EXPECT_EQ(s->GetReason(), "");
    EXPECT_EQ(s->GetAutopilotHintObjectId(), -1);
}

TEST_F(SignalTest, FlashingLightsFollowTheClockEveryFrame)
{
    // With flash 1 and a duty cycle of 0.5, the light is on in the first half of each second and
    // off in the second half. An offset of 0.5 moves this by half a cycle, so the time 0.25 looks
    // as 0.75 did without it. Time 0.0 falls on the switching edge and gives half brightness.
    const struct
    {
        const char* offset;
        double at;
        float brightness;
    } cases[] = {{"0", 0.25, 1.0f}, {"0", 0.75, 0.0f}, {"0", 0.0, 0.5f}, {"0.5", 0.25, 0.0f}, {"0.5", 0.75, 1.0f}};
    for (const auto& c : cases) {
        const std::string config = std::string("kind \"mosignal\"\nsignals { 5 {\nlight 0\nflash 1\nflash-offset ") +
                                   c.offset + "\nflash-duty-cycle 0.5\n} }\nlights { 0 { } }\n";
        MOSignal* s = Make(config.c_str());
        world.now = 0.0;
        s->SetSignalStateEx(5, "");
        // No event after this: only the frames move the light.
        world.now = c.at;
        // A step of 0 moves no timer, so any change in brightness must come from the world clock
        // rather than from summed frame times.
        Frames(1, 0.0f);
        EXPECT_NEAR(s->GetLightBrightness(0), c.brightness, 1e-3) << "offset " << c.offset << " at " << c.at;
    }
}

TEST_F(SignalTest, WithoutAuthorityTheSignalOnlyFollowsItsReplicatedState)
{
    MOSignal* host = Make(kOneAndEight);
    host->SetSignalStateEx(8, "clear");
    // The plain state follows an extended one only at an update, so this frame must come before
    // the record is written.
    Frames(1, 0.0f);
    ASSERT_EQ(host->GetSignalState(), 2);
    // Taken while the world still has authority. The client's creation, its ignored setters and
    // the record it receives must all leave this count as it is.
    const int dirty = world.dirty;

    CXStreamDynamicBuffer out;
    EXPECT_FALSE(host->WriteReplicationData(0x310, 1, out, nullptr)) << "not a source that writes";
    ASSERT_TRUE(host->WriteReplicationData(MOSignal::kSourceServer, 1, out, nullptr));
    // The refused write used the same buffer, so an exact match also shows that it left no bytes
    // behind.
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{2, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0}));

    // Authority belongs to the world, so the host signal loses it as well, and the run count of 0
    // below covers both signals.
    world.authority = false;
    int runs = 0;
    world.logic = [&](MOSignal&, TagContainer& result) {
        ++runs;
        result = StateSoup(1);
        return true;
    };
    MOSignal* client = Make(kOneAndEight);
    Frames(20, 0.125f);
    EXPECT_EQ(runs, 0) << "no logic on a client";
    client->SetSignalState(2, "");
    client->SetAutopilotHintObject(host);
    EXPECT_EQ(client->GetSignalState(), 0) << "natives that set state do nothing";
    EXPECT_EQ(client->GetAutopilotHintObjectId(), -1);

    // Has to exist before the refused call in order to catch the line it logs.
    CapturedLog log;
    ReadStream refused(Bytes(out));
    // 784 is 0x310, the same source that was refused for writing above.
    EXPECT_FALSE(client->SetReplicationData(784, 1, refused.stream, nullptr));
    EXPECT_TRUE(log.Has("2 MOSignal::SetReplicationData> Source not authorised"));
    // Every attempt reads from its own stream, so bytes consumed by one cannot shift the start of
    // the next. This one has an accepted source and fails on the type, 2 instead of 1.
    ReadStream wrongType(Bytes(out));
    EXPECT_FALSE(client->SetReplicationData(MOSignal::kSourceHost, 2, wrongType.stream, nullptr));

    ReadStream in(Bytes(out));
    // The record is applied at once: state and lights are checked below with no frame in between.
    ASSERT_TRUE(client->SetReplicationData(MOSignal::kSourceHost, 1, in.stream, nullptr));
    EXPECT_EQ(client->GetSignalState(), 2);
    EXPECT_EQ(client->GetSignalStateEx(), 8u);
    EXPECT_EQ(client->GetLightBrightness(1), 1.0f);
    EXPECT_EQ(world.dirty, dirty) << "a client marks nothing dirty";

    // One byte is too short for a record, and the call has to report that instead of succeeding on
    // partial data.
    ReadStream shortRecord(std::vector<uint8_t>{1});
    EXPECT_FALSE(client->SetReplicationData(MOSignal::kSourceHost, 1, shortRecord.stream, nullptr));
}

namespace {

// A vehicle as the track sees it: an object on a stretch that searches
// report as a vehicle.
class StandingVehicle final : public MOTrackside
{
public:
    using MOTrackside::MOTrackside;
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported | kTrackObjectVehicle; }
};

} // namespace

// The block logic reads the track ahead: a vehicle before the next signal
// that faces the same way is red, the next signal at red is orange, a clear
// line to it is green, and a line that ends short (here the track's end) is
// red. Run as the signals' logic, each signal follows what enters its block.
TEST_F(SignalTest, TheBlockLogicReadsTheTrackAheadAndFollowsWhatEntersIt)
{
    MOSignal* home = Make(kThreeLights, 50.0f);   // on the first stretch, facing towards 250 m
    MOSignal* next = Make(kThreeLights, 150.0f);  // on the second stretch (50 m into it), same way
    MOSignal* other = Make(kThreeLights, 120.0f); // between them, facing back
    // Make places signals on the first stretch in direction 1 only, so these two are moved
    // afterwards. Direction 0 turns this one to face back.
    other->SetTrackpos(Trackpos(&track.cel, track.second, 20.0f, 0));
    next->SetTrackpos(Trackpos(&track.cel, track.second, 50.0f, 1));

    // The next signal's line ends at the track's end: red; so the home signal is orange.
    EXPECT_EQ(MOSignalBlockLogic::Read(*next).extended, MOSignalBlockLogic::kRed);
    EXPECT_EQ(MOSignalBlockLogic::Read(*next).reason, "the way ahead is not set");
    // Fixing the next signal's state by hand lets the home signal's reading be checked against a
    // known green and then a known red, with no logic running yet.
    next->SetSignalState(2, "");
    EXPECT_EQ(MOSignalBlockLogic::Read(*home).extended, MOSignalBlockLogic::kGreen)
        << "the signal facing back guards the other line";
    next->SetSignalState(0, "");
    EXPECT_EQ(MOSignalBlockLogic::Read(*home).extended, MOSignalBlockLogic::kOrange);
    EXPECT_EQ(MOSignalBlockLogic::Read(*home).reason, "the next signal is at danger");
    // Hands the next signal back to its logic; with a fixed state it would not follow the track in
    // the steps below.
    next->SetSignalState(-1, "");

    // Run as every signal's logic.
    world.logic = [](MOSignal& s, TagContainer& result) {
        MOSignalBlockLogic::Answer(s, result);
        return true;
    };
    Frames(5, 0.125f);
    EXPECT_EQ(next->GetSignalState(), MOSignal::kRed);
    EXPECT_EQ(home->GetSignalState(), MOSignal::kOrange);
    EXPECT_EQ(home->GetSignalStateEx(), uint32_t(MOSignalBlockLogic::kOrange));
    EXPECT_EQ(home->GetReason(), "the next signal is at danger");

    // A vehicle enters the home signal's block: red at its next run.
    StandingVehicle vehicle(&world, SpecReference());
    // At 80 m it stands between the home signal at 50 m and the next one on the second stretch. No
    // update is forced: its arrival on line the home signal's last search covered is what causes
    // the new run.
    vehicle.SetTrackpos(Trackpos(&track.cel, track.first, 80.0f, 1));
    Frames(5, 0.125f);
    EXPECT_EQ(home->GetSignalState(), MOSignal::kRed);
    EXPECT_EQ(home->GetReason(), "the line ahead is occupied");
    // It moves on past the next signal: the home signal's block is clear
    // again, and the next signal guards it now.
    vehicle.SetTrackpos(Trackpos(&track.cel, track.second, 120.0f, 1));
    Frames(5, 0.125f);
    EXPECT_EQ(home->GetSignalState(), MOSignal::kOrange);
    EXPECT_EQ(next->GetSignalState(), MOSignal::kRed);
    EXPECT_EQ(next->GetReason(), "the line ahead is occupied");
}

TEST_F(SignalTest, AClickOnTheSignalTakesTheDriversCameraToItsHintObject)
{
    MOSignal* signal = Make(kThreeLights);
    MOSignal* ahead = Make(kThreeLights, 90.0f);
    WorldList list(nullptr, 9, 3);
    // The list gives the object its id, and the signal keeps that id as its hint. The map entry
    // below must use the same 7, or the click could not find the object.
    ASSERT_TRUE(list.AddWithId(ahead, 7));
    world.objects[7] = ahead;
    const Zel::Ray ray(Zel::Vector3{0.0f, 0.0f, -1.0f}, Zel::Vector3{50.0f, 0.0f, 20.0f});
    MapKindBase* clicked = signal;
    EXPECT_FALSE(clicked->OnUserClick(ray)) << "no hint object";
    signal->SetAutopilotHintObject(ahead);
    ASSERT_EQ(signal->GetAutopilotHintObjectId(), 7);
    world.driving = false;
    EXPECT_FALSE(clicked->OnUserClick(ray)) << "no driver interface";
    world.driving = true;
    EXPECT_TRUE(clicked->OnUserClick(ray));
    EXPECT_EQ(world.focused, (std::vector<MapKindBase*>{ahead}));
    // The object still exists, but its id no longer resolves. The signal looks the id up at each
    // click, so the click is refused and no stale target reaches the camera.
    world.objects.clear();
    EXPECT_FALSE(clicked->OnUserClick(ray)) << "the hint object is gone";
    EXPECT_EQ(world.focused.size(), 1u);
    list.Remove(ahead); // the fixture deletes it
}
