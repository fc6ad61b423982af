/*
 * Tests two planner dialogs without windows: the route chooser used for merging and the mini map.
 * Each gets a services object that holds its surroundings in fields and records what the dialog
 * asks for. The chooser sorts the routes, preselects the loaded one and calls back once on accept,
 * after which the chosen route is read from it. The mini map works out its place when it is made,
 * then passes on keys and its view size.
 */
#include "merge/DlgMap.h"
#include "minimap/DlgPlannerMiniMap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace maptests
{

struct Services : RouteChooserServices
{
    // Two routes share the name Valley, and the one found first has the higher KUID, so the tests
    // can tell found order from KUID order.
    std::vector<Route> routes = {{"Valley", KUID(1, 3, 0)}, {"Coast", KUID(1, 1, 0)}, {"Valley", KUID(1, 2, 0)}};
    std::string loaded = "Valley";
    std::vector<KUID> noSpec;
    int32_t closes = 0;
    std::vector<Route> FindRoutes() override { return routes; }
    std::string GetLoadedRouteName() override { return loaded; }
    // Routes have a spec unless a test lists them in noSpec.
    bool HasRouteSpec(const KUID& k) override
    {
        for (const KUID& n : noSpec)
            if (n == k)
                return false;
        return true;
    }
    std::string Localise(const std::string& key) const override { return "L" + key; }
    void CloseWindow() override { ++closes; }
};

TEST(DlgMap, RoutesBySortedNameWithTheLoadedOnePreselected)
{
    Services s;
    int32_t calls = 0;
    DlgMap d(s, [&] { ++calls; });
    EXPECT_EQ(d.GetTitle(), "L$plnr_merge_title");
    ASSERT_EQ(d.GetRoutes().size(), 3u);
    EXPECT_EQ(d.GetRoutes()[0].name, "Coast");
    EXPECT_EQ(d.GetSelected(), 1) << "the first of two like-named routes in sort order";
    EXPECT_EQ(d.GetLeftOverlay(), 5);
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(calls, 1);
    // Both Valleys sort after Coast and keep the order they were found in, so row 1 is 3 and not
    // 2.
    EXPECT_EQ(d.GetChosenRoute(), KUID(1, 3, 0));
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(calls, 1) << "closed on the first accept";
    EXPECT_EQ(s.closes, 1);
}

TEST(DlgMap, WithoutRoutesOnlyCancelWorksAndAMissingSpecGivesNoRoute)
{
    Services s;
    s.routes.clear();
    int32_t calls = 0;
    DlgMap d(s, [&] { ++calls; });
    // The left overlay is 6 with no route to accept, against 5 when one is selected.
    EXPECT_EQ(d.GetLeftOverlay(), 6);
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(calls, 0);
    d.OnChildEvent("VW_R", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_EQ(calls, 0);

    Services t;
    t.noSpec = {KUID(1, 1, 0)};
    DlgMap e(t, [&] { ++calls; });
    // Row 0 is Coast, the route whose spec is missing. Accept still runs the callback, so the
    // receiver has to test the chosen route for null.
    e.Select(0);
    e.RenderFrame();
    e.OnChildEvent("VW_L", 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(e.GetChosenRoute().IsNull());
}

struct MiniMapServices : PlannerMiniMapServices
{
    std::map<uint32_t, Rect> places;
    std::vector<int32_t> editorKeys;
    int32_t focus = 0, width = 0, height = 0;
    // Gives false and leaves the rectangle untouched when no place was stored, which is how a
    // first opening is told from a later one.
    bool GetRememberedPlace(uint32_t id, Rect& r) const override
    {
        auto it = places.find(id);
        if (it == places.end())
            return false;
        r = it->second;
        return true;
    }
    void SetRememberedPlace(uint32_t id, const Rect& r) override { places[id] = r; }
    int32_t GetScreenHeight() const override { return 1080; }
    bool OnEditorKey(int32_t key) override
    {
        editorKeys.push_back(key);
        return true;
    }
    void FocusMiniMap() override { ++focus; }
    void SetMiniMapSize(int32_t w, int32_t h) override
    {
        width = w;
        height = h;
    }
    std::string Localise(const std::string& key) const override { return "L" + key; }
};

TEST(DlgPlannerMiniMap, AFirstOpeningSitsBottomLeftAndAMovedPlaceStays)
{
    MiniMapServices s;
    DlgPlannerMiniMap first(s, 300, 200);
    EXPECT_EQ(DlgPlannerMiniMap::kDialogId, 1296908624u);
    // at() throws when the id is absent, so this line also checks that the first opening stored
    // its place.
    const PlannerMiniMapServices::Rect& r = s.places.at(DlgPlannerMiniMap::kDialogId);
    EXPECT_EQ(r.left, 20);
    // The map is 300 by 200 with a margin of 20: the top is 1080 - 200 - 20 = 860, the bottom 860
    // + 200 = 1060 and the right edge 20 + 300 = 320.
    EXPECT_EQ(r.top, 1080 - 200 - 20);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 1060);
    EXPECT_EQ(s.focus, 1);
    EXPECT_EQ(first.GetTitle(), "L$grps_menu_mini_map");
    // Acts as if the user had moved the window; the second opening must keep left at 500 and not
    // return to 20.
    s.places[DlgPlannerMiniMap::kDialogId] = {500, 100, 800, 300};
    DlgPlannerMiniMap second(s, 300, 200);
    EXPECT_EQ(s.places.at(DlgPlannerMiniMap::kDialogId).left, 500);
}

TEST(DlgPlannerMiniMap, KeysTheWindowLeavesReachTheEditorAndTheMapFillsTheView)
{
    MiniMapServices s;
    // The function is the window's own key handling and takes 27 alone. That key stops there,
    // while 'M' goes on to the editor, and OnKey gives true for both.
    DlgPlannerMiniMap d(s, 300, 200, [](int32_t key) { return key == 27; });
    EXPECT_TRUE(d.OnKey(27));
    EXPECT_TRUE(d.OnKey('M'));
    ASSERT_EQ(s.editorKeys.size(), 1u);
    EXPECT_EQ(s.editorKeys[0], 'M');
    // The map takes the size of the frame, 310 by 190, not the 300 by 200 it was made with.
    d.RenderFrame(310, 190);
    EXPECT_EQ(s.width, 310);
    EXPECT_EQ(s.height, 190);
}

} // namespace maptests
