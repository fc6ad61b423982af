/*
 * Drives the world dialog without a window: a test sets a control's value on the dialog, sends the
 * control's id and an event code through OnChildEvent, then reads what reached the services. The
 * services are a small world held in plain fields, with counters for route and session changes and
 * lists of tools, warnings and camera jumps. Setting a value on the dialog is thus half of an
 * edit, and the event that follows carries it to the world. The cases cover panels, locked routes,
 * values the world refuses and the release of colour tools.
 */
#include "world/DlgEditWorld.h"

#include <gtest/gtest.h>

namespace editworldtests
{

// Holds the world's state in fields that the tests read and change directly. Setters overwrite a
// field, while marks, resets and origin requests are counted, so a test can tell one call from
// two.
struct Services : EditWorldServices
{
    KUID environment = KUID(1, 100, 0), water = KUID(1, 200, 0);
    bool locked = false, traffic = true;
    float snow = 5.0f, rate = 0.0f;
    int32_t tab = 0, routeModified = 0, sessionModified = 0, resets = 0, origins = 0;
    std::vector<std::pair<int32_t, int32_t>> tools;
    std::vector<std::string> warnings;
    std::function<void(bool)> answer;
    std::vector<WorldCoordinate> jumps;
    bool hasOrigin = true, section = true;
    std::tuple<int32_t, int32_t, int32_t> date{0, 0, 0};

    std::string Localise(const std::string& key) const override
    {
        // The title keeps its $(PANEL) placeholder, so the tests can see which panel's key the
        // dialog puts there. Other keys come back unchanged.
        if (key == "$ewrl_title_lbl")
            return "World: $(PANEL)";
        return key;
    }
    KUID GetEnvironmentAsset() const override { return environment; }
    void SetEnvironmentAsset(const KUID& k) override { environment = k; }
    void SetDateAtLocalMidnight(int32_t y, int32_t m, int32_t d) override { date = {y, m, d}; }
    void SetSnowLine(float m) override { snow = m; }
    float GetDayCycleRate() const override { return rate; }
    void SetDayCycleRate(float r) override { rate = r; }
    void ResetEnvironmentDefaults() override { ++resets; }
    KUID GetWaterAsset() const override { return water; }
    // A water the ground cannot show leaves it with its default.
    KUID unusable = KUID(1, 299, 0), fallback = KUID(1, 200, 0);
    // Asking for the unusable water stores the fallback, so the asset read back can differ from
    // the one that was set.
    void SetWaterAsset(const KUID& k) override { water = k == unusable ? fallback : k; }
    bool IsRouteLocked() const override { return locked; }
    void MarkRouteModified() override { ++routeModified; }
    void MarkSessionModified() override { ++sessionModified; }
    bool GetTraffic() const override { return traffic; }
    void SetTraffic(bool on) override { traffic = on; }
    int32_t GetActiveToolTab() const override { return tab; }
    void LeaveToolTab() override { tab = 0; }
    void SelectTool(int32_t t, int32_t tool) override
    {
        tab = t;
        tools.emplace_back(t, tool);
        // A tool counts as a colour tool on kToolTab alone; selecting one on another tab sets this
        // back to 0.
        colourTool = t == DlgEditWorld::kToolTab ? tool : 0;
    }
    int32_t colourTool = 0;
    int32_t GetColourTool() const override { return colourTool; }
    void OpenOriginDialog() override { ++origins; }
    bool GetWorldOrigin(WorldCoordinate& at) const override
    {
        at = WorldCoordinate{1, 2, 100.0f, 50.0f, 3.0f, true};
        return hasOrigin;
    }
    bool HasGroundSectionAt(const WorldCoordinate&) const override { return section; }
    void CameraJumpTo(const WorldCoordinate& at, float, float, float) override { jumps.push_back(at); }
    void Warn(const std::string& text, std::function<void(bool)> a) override
    {
        warnings.push_back(text);
        // The answer is kept and not called, so the warning stays open until a test answers it.
        answer = std::move(a);
    }
    void CloseWindow() override {}
};

TEST(DlgEditWorld, PanelsAndColourControls)
{
    Services s;
    DlgEditWorld d(s);
    // The title starts on the time panel, whose key has replaced the placeholder.
    EXPECT_EQ(d.GetTitle(), "World: $editworld_time");
    EXPECT_FALSE(d.AreColourControlsEnabled()) << "no keyframe selected";
    EXPECT_FLOAT_EQ(d.GetFogLabelOpacity(), 0.4f);
    d.SetSelectedKeyframe(3);
    d.OnChildEvent("TIME", 108);
    EXPECT_TRUE(d.AreColourControlsEnabled());
    EXPECT_FLOAT_EQ(d.GetFogLabelOpacity(), 1.0f);
    // Keyframe 3 is still selected here, so the lock alone turns the colour controls off, and the
    // reset with them.
    s.locked = true;
    d.OnChildEvent("TIME", 108);
    EXPECT_FALSE(d.AreColourControlsEnabled());
    EXPECT_FALSE(d.IsResetEnabled());

    // The two tabs differ in what they do with an active tool: TABL leaves the tool tab at
    // kToolTab, while TABE leaves it and the tab goes to 0.
    s.tab = DlgEditWorld::kToolTab;
    d.OnChildEvent("TABL", 1);
    EXPECT_EQ(s.tab, DlgEditWorld::kToolTab) << "the location tab keeps the tools";
    EXPECT_EQ(d.GetTitle(), "World: $editworld_location");
    d.OnChildEvent("TABE", 1);
    EXPECT_EQ(s.tab, 0);
    EXPECT_EQ(d.GetPanel(), DlgEditWorld::kEnvironment);
}

TEST(DlgEditWorld, ValuesAndWhatTheyMark)
{
    Services s;
    DlgEditWorld d(s);
    d.SetSnowLineText("");
    d.OnChildEvent("SLHT", 108);
    EXPECT_FLOAT_EQ(s.snow, 0.0f) << "an empty box is 0";
    d.SetSnowLineText("125.5");
    d.OnChildEvent("SLHT", 108);
    EXPECT_FLOAT_EQ(s.snow, 125.5f);
    d.SetDate(2026, 12, 28);
    d.OnChildEvent("DATE", 109);
    EXPECT_EQ(s.date, std::make_tuple(2026, 12, 28));
    d.OnChildEvent("WIND", 108);
    // Four events have marked the session by now: two for the snow line, one for the date and one
    // for WIND. None of them touches the route.
    EXPECT_EQ(s.sessionModified, 4);
    EXPECT_EQ(s.routeModified, 0);

    d.ChooseWater(s.water);
    d.OnChildEvent("WTER", 108);
    EXPECT_EQ(s.routeModified, 0) << "the same water again changes nothing";
    d.ChooseWater(KUID(1, 201, 0));
    d.OnChildEvent("WTER", 108);
    EXPECT_EQ(s.water, KUID(1, 201, 0));
    EXPECT_EQ(s.routeModified, 1);
    // With the route locked, the water stays at 201 although 202 was chosen. The dialog's own
    // choice must go back too, or it would show a water that the ground doesn't have.
    s.locked = true;
    d.ChooseWater(KUID(1, 202, 0));
    d.OnChildEvent("WTER", 108);
    EXPECT_EQ(s.water, KUID(1, 201, 0));
    EXPECT_EQ(d.GetWaterChoice(), KUID(1, 201, 0)) << "reverts on a locked route";

    // A null choice is ignored and the environment keeps its asset; the next choice, a real one,
    // goes through.
    d.ChooseEnvironment(KUID::Null());
    d.OnChildEvent("ENVI", 108);
    EXPECT_EQ(s.environment, KUID(1, 100, 0));
    d.ChooseEnvironment(KUID(1, 101, 0));
    d.OnChildEvent("ENVI", 108);
    EXPECT_EQ(s.environment, KUID(1, 101, 0));
}

// The route is marked by what the ground ends up with, not by what was asked for. Choosing 299
// gives 200 in both cases: from 200 nothing has changed and there is no mark, from 201 the water
// did change and there is one. The dialog's choice then follows the ground and no longer shows
// 299.
TEST(DlgEditWorld, AWaterTheGroundCannotShowLeavesTheChoiceAtWhatTheGroundTook)
{
    struct Case
    {
        const char* what;
        KUID current;
        int32_t marks;
    };
    const Case cases[] = {
        {"the ground keeps its default water", KUID(1, 200, 0), 0},
        {"the ground goes back to its default", KUID(1, 201, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Services s;
        s.water = c.current;
        DlgEditWorld d(s);
        d.ChooseWater(s.unusable);
        d.OnChildEvent("WTER", 108);
        EXPECT_EQ(s.water, s.fallback);
        EXPECT_EQ(d.GetWaterChoice(), s.fallback);
        EXPECT_EQ(s.routeModified, c.marks);
    }
}

TEST(DlgEditWorld, TogglesAndTools)
{
    Services s;
    DlgEditWorld d(s);
    EXPECT_EQ(d.GetTrafficLabel(), "$grps_world_traffic_enabled");
    d.SetToggle("CART", false);
    d.OnChildEvent("CART", 110);
    EXPECT_FALSE(s.traffic);
    EXPECT_EQ(d.GetTrafficLabel(), "$grps_world_traffic_disabled");
    d.OnChildEvent("DIUR", 110);
    // Each DIUR event flips the rate between 0 and 0.03; no toggle value is set first, unlike for
    // CART.
    EXPECT_FLOAT_EQ(s.rate, 0.03f);
    d.OnChildEvent("DIUR", 110);
    EXPECT_FLOAT_EQ(s.rate, 0.0f);
    d.SetToggle("CL_M", true);
    d.OnChildEvent("CL_M", 110);
    d.SetToggle("CL_M", false);
    d.OnChildEvent("CL_M", 110);
    d.OnChildEvent("WOAD", 110);
    // Each pair is a tab and a tool: CL_M switched on selects 88, switched off 86, and WOAD
    // selects 90, all on tab 9.
    EXPECT_EQ(s.tools, (std::vector<std::pair<int32_t, int32_t>>{{9, 88}, {9, 86}, {9, 90}}));

    d.OnChildEvent("RDIU", 110);
    d.OnChildEvent("RDIU", 110);
    EXPECT_EQ(s.warnings, std::vector<std::string>{"$plnr_warn_reset_colors"}) << "one warning at a time";
    // Nothing is reset until the kept answer is called with true, however often the button was
    // pressed.
    s.answer(true);
    EXPECT_EQ(s.resets, 1);

    d.OnChildEvent("WOFD", 110);
    ASSERT_EQ(s.jumps.size(), 1u);
    // The origin lies at x 100. With a ground section there the camera jumps to 90, ten short of
    // it; without one, as below, it goes to 100 itself.
    EXPECT_FLOAT_EQ(s.jumps[0].x, 90.0f);
    s.section = false;
    d.OnChildEvent("WOFD", 110);
    EXPECT_FLOAT_EQ(s.jumps[1].x, 100.0f);

    // Closing the dialog leaves the tool tab, so its tools don't stay active afterwards.
    s.tab = DlgEditWorld::kToolTab;
    d.Close();
    EXPECT_EQ(s.tab, 0);
}

// The colour tools work on a picked keyframe: once none is picked (or the
// route locks) a chosen one lets go, the others stay.
TEST(DlgEditWorld, AColourToolLetsGoOnceNoKeyframeIsPicked)
{
    // The last field is the full list of SelectTool calls expected from one event: empty when the
    // active tool stays, one pair when it lets go.
    struct Case
    {
        int32_t tool;
        int32_t keyframe;
        bool locked;
        std::vector<std::pair<int32_t, int32_t>> selected;
    };
    const std::vector<std::pair<int32_t, int32_t>> none, letGo{{DlgEditWorld::kToolTab, DlgEditWorld::kNoColourTool}};
    // A keyframe of -1 means none is picked. The rows with kNoColourTool, 90 and 0 expect no call
    // even so: the first has already let go, and the other two aren't colour tools. Deleting with
    // keyframe 2 stays active until the route locks.
    for (const Case& c : std::vector<Case>{{DlgEditWorld::kAddKeyframe, -1, false, letGo},
                                           {DlgEditWorld::kMoveKeyframe, -1, false, letGo},
                                           {DlgEditWorld::kDeleteKeyframe, -1, false, letGo},
                                           {DlgEditWorld::kDeleteKeyframe, 2, true, letGo},
                                           {DlgEditWorld::kDeleteKeyframe, 2, false, none},
                                           {DlgEditWorld::kNoColourTool, -1, false, none},
                                           {90, -1, false, none},
                                           {0, -1, false, none}}) {
        SCOPED_TRACE(c.tool);
        SCOPED_TRACE(c.keyframe);
        Services s;
        DlgEditWorld d(s);
        // Written straight to the field, since going through SelectTool would add an entry to the
        // list that is compared below.
        s.colourTool = c.tool;
        s.locked = c.locked;
        d.SetSelectedKeyframe(c.keyframe);
        d.OnChildEvent("TIME", 108);
        EXPECT_EQ(s.tools, c.selected);
    }
}

} // namespace editworldtests
