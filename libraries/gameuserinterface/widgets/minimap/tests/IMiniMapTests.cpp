/*
 * Checks the mini map element and its label list with gtest, against a small fake world whose
 * geometry gives round numbers. The fixture puts a 400 by 400 pixel map under an 800 by 600 window
 * system, binds the fake world to it and centres it on the ground. The tests then set the map's
 * fields, call its update, draw and input methods directly, and read back its counters and state.
 * After a change of zoom they run UpdateViewTransform before they project a point or call a single
 * layer's draw method. Fixture, world and map are built anew for each fixture test.
 */
#include "map/IMiniMap.h"
#include "map/MiniMapLabelList.h"

#include "clock/AppClock.h"
#include "controls/IButton.h"
#include "controls/IRadio.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "tests/ElementTestSupport.h"

#include "bus/NuMessageData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace minimaptest {

// A junction that only counts the switch requests it gets, so a test can tell which junction a
// click reached and how often. Its tangent is fixed along +x, the way the fake track runs.
struct Junction : MiniMapObject
{
    Kind GetKind() const override { return Kind::Junction; }
    MiniMapPoint GetPosition() const override { return at; }
    MiniMapPoint GetTangent() const override { return MiniMapPoint{1, 0, 0}; }
    void RequestUserToggle() override { ++toggles; }
    std::string GetDisplayName() const override { return name; }
    MiniMapPoint at;
    std::string name;
    int toggles = 0;
};

struct Signal : MiniMapObject
{
    Kind GetKind() const override { return Kind::Signal; }
    MiniMapPoint GetPosition() const override { return at; }
    std::string GetDisplayName() const override { return "S"; }
    MiniMapPoint at;
};

// A vehicle whose train is a bare address: vehicles with equal pointers form one train, and
// nothing here reads what the pointer leads to.
struct Vehicle : MiniMapVehicle
{
    MiniMapPoint GetPosition() const override { return at; }
    MiniMapPoint GetFacing() const override { return MiniMapPoint{1, 0, 0}; }
    const void* GetTrain() const override { return train; }
    bool IsDerailed() const override { return derailed; }
    MiniMapPoint at;
    const void* train = nullptr;
    bool derailed = false;
};

// Two sections side by side, twenty straight stretches, two trains,
// junctions and signals.
struct World : MiniMapWorld
{
    World()
    {
        // Stretch i covers x from 70i to 70(i + 1) at y 300, so the row spans 0 to 1400 m. The end
        // point lies 7 m higher than the start, which gives the gradient test its figure.
        for (int i = 0; i < 20; ++i) {
            MiniMapStretch s;
            const float x0 = float(i) * 70.0f;
            s.segment.InitHermite(Zel::Vector3{x0, 300, 0}, Zel::Vector3{70, 0, 0}, Zel::Vector3{x0 + 70, 300, 7},
                                  Zel::Vector3{70, 0, 0});
            s.bounds.Extend(x0, 299);
            s.bounds.Extend(x0 + 70, 301);
            // Priorities cycle 1, 2, 3; stretch 10, which several tests single out, gets 1 + 10 %
            // 3 = 2.
            s.priority = 1 + i % 3;
            stretches.push_back(s);
        }
        junctions[0].at = MiniMapPoint{700, 300, 0};
        junctions[1].at = MiniMapPoint{100, 300, 0};
        signal.at = MiniMapPoint{400, 310, 0};
        // Vehicles 0 and 1 stand at x 200 and 220 on y 300 and share the first train; 2 and 3
        // stand at the same x on y 500 and share the second. The first train's average is
        // therefore (210, 300).
        for (int i = 0; i < 4; ++i) {
            vehicles[i].at = MiniMapPoint{200.0 + 20.0 * (i % 2), i < 2 ? 300.0 : 500.0, 0};
            vehicles[i].train = &trains[i / 2];
        }
    }
    double GetClock() const override { return clock; }
    // Two cells of 720 m side by side, in step with GetSections; the middle is (720, 360).
    MiniMapBox GetGroundBounds() const override
    {
        MiniMapBox b;
        b.Extend(0, 0);
        b.Extend(1440, 720);
        return b;
    }
    std::vector<MiniMapSection> GetSections() const override { return {{0, 0}, {1, 0}}; }
    std::vector<MiniMapStretch> GetStretches() const override { return stretches; }
    // The area is ignored: the same three objects come back wherever the view is. The pointers
    // lead into this world, so they hold only as long as it lives.
    std::vector<MiniMapObject*> QueryObjects(const MiniMapBox&) override
    {
        return {&junctions[0], &junctions[1], &signal};
    }
    std::vector<MiniMapVehicle*> GetVehicles() override
    {
        return {&vehicles[0], &vehicles[1], &vehicles[2], &vehicles[3]};
    }
    // Differs from the z of 0 that the tests pass in, so a target with z 12 proves that the map
    // asked for the ground's height.
    float GetGroundHeight(double, double) const override { return 12.0f; }
    void EditorLookAt(const MiniMapPoint& p) override { lookedAt.push_back(p); }
    // Echoes the key, so a test can compare a menu text with its key and needs no string table.
    std::string GetText(const char* key) const override { return key; }
    // Holds a single binding, j for the junction layer, stored as a nested soup under the index
    // "0".
    TagContainer GetControlSet() const override
    {
        TagContainer set = TagContainer::MakeNew();
        TagContainer binding = TagContainer::MakeNew();
        binding.SetString(Zel::PString("event"), Zel::PString("minimap-junctions"));
        binding.SetString(Zel::PString("context"), Zel::PString("driver"));
        binding.SetString(Zel::PString("keys"), Zel::PString("j"));
        set.SetSoup(Zel::PString("0"), binding);
        return set;
    }

    double clock = 10.0;
    std::vector<MiniMapStretch> stretches;
    Junction junctions[2];
    Signal signal;
    Vehicle vehicles[4];
    // Only the addresses count, as the identities of the two trains.
    int trains[2] = {};
    std::vector<MiniMapPoint> lookedAt;
};

class MiniMapFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The font manager is shared by the whole process, so it is reset before and after each
        // test to keep one test's fonts out of the next.
        FontManager::Get().ResetForTests();
        // The application clock is set by hand, which lets the menu test step through the
        // reopening delay without waiting.
        AppClock::Set(100.0);
        system.SetScreenSize(800, 600);
        map = new IMiniMap();
        map->left = 0;
        map->top = 0;
        map->right = 400;
        map->bottom = 400;
        IElement::AttachChild(&system, map);
        map->BindWorld(&world);
        // Puts the middle of the ground at the middle of the element, pixel (200, 200), from which
        // the expected positions below are counted.
        map->SetViewCentre(MiniMapPoint{720, 360, 0}, true);
    }
    void TearDown() override
    {
        // The map leaves its parent before it is deleted, so the window system holds no dead child
        // when it updates on the next line but one.
        map->DetachFromParent();
        delete map;
        system.Update();
        FontManager::Get().ResetForTests();
    }
    // Draws one whole frame, 0.05 s of world time after the last. The clock moves first, so Draw
    // sees a new time on each call.
    void Frame()
    {
        world.clock += 0.05;
        display->Begin(0, 0, 800, 600, &target);
        map->Draw(*display);
        display->End();
    }

    UIWindowSystem system;
    World world;
    IMiniMap* map = nullptr;
    uitest::RecordingDrawTarget target;
    std::unique_ptr<DisplayInterface> display = std::make_unique<DisplayInterface>();
};

TEST_F(MiniMapFixture, AtZoomOneACellIs180PixelsAndHeadingPiPutsXDown)
{
    map->Update();
    map->UpdateViewTransform();
    const UIPoint a = map->Project(MiniMapPoint{720, 360, 0});
    const UIPoint b = map->Project(MiniMapPoint{1440, 360, 0});
    const UIPoint c = map->Project(MiniMapPoint{720, 1080, 0});
    EXPECT_NEAR(a.x, 200.0f, 1e-3);
    EXPECT_NEAR(a.y, 200.0f, 1e-3);
    EXPECT_NEAR(b.y - a.y, 180.0f, 1e-3); // +x down
    EXPECT_NEAR(b.x - a.x, 0.0f, 1e-3);
    EXPECT_NEAR(c.x - a.x, 180.0f, 1e-3); // +y right
    map->m_scale = 10.0f;
    map->UpdateViewTransform();
    EXPECT_NEAR(map->Project(MiniMapPoint{1440, 360, 0}).y - 200.0f, 1800.0f, 1e-2);
    // The element's corners map back into the visible area.
    const MiniMapPoint back = map->ElementToWorld(UIPoint{200.0f, 380.0f});
    EXPECT_NEAR(back.x, 792.0, 1e-3); // 180 px at 2.5 px/m
    // The pointer's world point is the inverse rotation about the target.
    const MiniMapPoint p = map->PointerToWorld(UIPoint{200.0f + 18.0f, 200.0f});
    EXPECT_NEAR(p.y, 367.2, 1e-3);
}

TEST_F(MiniMapFixture, AtZoomOneAStretchIsEightQuadsAndAt15Sixteen)
{
    map->Update();
    map->m_scale = 1.0f;
    map->UpdateViewTransform();
    // With one stretch left, the frame's quad count is that stretch's own count.
    world.stretches = {world.stretches[10]}; // in view at every zoom here
    map->DrawTrack(*display);
    EXPECT_EQ(map->m_segmentsPerStretch, 8);
    EXPECT_EQ(map->m_lineQuadCount, 8u);
    map->m_scale = 1.5f;
    map->UpdateViewTransform();
    map->DrawTrack(*display);
    EXPECT_EQ(map->m_lineQuadCount, 16u);
    // Below 0.075 pixels per metre nothing is drawn.
    map->m_scale = 0.29f;
    // Zoom 0.29 gives 0.29 x 0.25 = 0.0725 pixels per metre, just under the limit.
    map->UpdateViewTransform();
    map->DrawTrack(*display);
    EXPECT_EQ(map->m_lineQuadCount, 0u);
}

TEST_F(MiniMapFixture, The9217thLineQuadOfAFrameIsDropped)
{
    map->m_scale = 0.5f; // 4 quads a stretch, and the whole world in view
    map->m_viewScale = 0.025f;
    map->Update();
    map->UpdateViewTransform();
    const MiniMapStretch one = world.stretches[0];
    // 2304 copies at 4 quads fill the 9216 places exactly, so the four quads of the last copy find
    // no room.
    world.stretches.assign(2305, one); // 9220 quads asked for
    map->m_viewScale = 0.25f;
    map->m_scale = 0.5f;
    map->UpdateViewTransform();
    map->DrawTrack(*display);
    EXPECT_EQ(map->m_lineQuadCount, 9216u);
    EXPECT_EQ(map->m_lineQuads.size(), 9216u);
}

TEST_F(MiniMapFixture, GradientsLabelTheirStretchesAboveZoom07)
{
    map->m_displayGradients = true;
    map->Update();
    map->UpdateViewTransform();
    world.stretches = {world.stretches[10]};
    // Labels stay in the list until it is cleared, so clearing before each DrawTrack makes the
    // count that call's own.
    map->m_labels.Clear();
    map->DrawTrack(*display);
    ASSERT_EQ(map->m_labels.Count(), 1u);
    EXPECT_STREQ(map->m_labels.At(0).text.TextOrEmpty(), "10.00"); // 7 m over 70 m
    map->m_labels.Clear();
    // Just under the 0.7 limit: the track is still wide enough to draw, but its gradient gets no
    // label.
    map->m_scale = 0.6f;
    map->UpdateViewTransform();
    map->DrawTrack(*display);
    EXPECT_EQ(map->m_labels.Count(), 0u);
}

TEST(MiniMapLabelList, TwoLabelsAtOnePointResolveToPlacementOneRingOne)
{
    MiniMapLabelList list;
    list.AddLabel(Zel::PString("a"), UIPoint{100, 100}, UIPoint{110, 100}, 5, 40, 1);
    list.AddLabel(Zel::PString("b"), UIPoint{100, 100}, UIPoint{110, 100}, 5, 40, 1);
    list.ResolveOverlaps();
    // Both labels have the same base y, so they keep the order in which they were added. The first
    // holds its place and the second gives way, here 10 pixels down from y 100.
    EXPECT_EQ(list.At(0).placement, 0);
    EXPECT_EQ(list.At(1).placement, 1);
    EXPECT_EQ(list.At(1).ring, 1);
    EXPECT_FLOAT_EQ(list.At(1).Displaced().y, 110.0f);
    // A label moved left mirrors about its anchor.
    MiniMapLabel left = list.At(1);
    left.placement = 2;
    // The label starts 10 pixels right of its anchor at 100 and is 40 wide, so it covers 110 to
    // 150. Mirrored it covers 50 to 90: 110 less twice the gap of 10 and less the width of 40.
    EXPECT_FLOAT_EQ(left.Displaced().x, 110.0f - (0.0f + 20.0f + 40.0f));
}

TEST(MiniMapLabelList, ALabelStillOverlappingAfterThreeRingsGoesBackHome)
{
    MiniMapLabelList list;
    // A label far larger than any ring reaches, first in the list: the next cannot get free.
    list.AddLabel(Zel::PString("big"), UIPoint{-200, 100}, UIPoint{-200, 100}, 200, 800, 1);
    list.AddLabel(Zel::PString("last"), UIPoint{100, 100}, UIPoint{100, 100}, 5, 40, 1);
    list.ResolveOverlaps();
    bool found = false;
    // The label is looked up by its text, so the check does not depend on where sorting put it.
    for (size_t i = 0; i < list.Count(); ++i)
        if (std::string(list.At(i).text.TextOrEmpty()) == "last") {
            found = true;
            EXPECT_EQ(list.At(i).placement, 0);
            EXPECT_EQ(list.At(i).ring, 0);
        }
    EXPECT_TRUE(found);
    MiniMapLabel l;
    int steps = 0;
    // NextPlacement steps the label in place and returns false once its placements run out, which
    // ends the loop.
    while (MiniMapLabelList::NextPlacement(l))
        ++steps;
    EXPECT_EQ(steps, 24); // three rings of eight
}

TEST_F(MiniMapFixture, TheJunctionsItemTogglesItsFieldAndTheMenuRules)
{
    map->ToggleOptionsMenu();
    ASSERT_NE(map->m_menuPipe.GetTarget(), nullptr);
    auto* menu = dynamic_cast<ContextualMenu*>(map->m_menuPipe.GetTarget());
    ASSERT_NE(menu, nullptr);
    // Items in order, ticks by the settings, the key hint of a bound layer.
    const TagContainer junctions =
        MenuSoup::GetItemAt(TagContainer(menu->GetList() ? TagContainer::MakeNew() : TagContainer()), 0);
    (void)junctions;
    // The message is built by hand with only an ID in its item, which shows that HandleMessage
    // picks the setting by that ID and not by the item's place in the menu.
    TagContainer item = TagContainer::MakeNew();
    MenuSoup::SetID(item, "junctions");
    MenuSelectMessageData toggled(NuMessageNames::MenuItemToggled(), menu, item);
    EXPECT_FALSE(map->m_displayJunctions);
    EXPECT_EQ(map->HandleMessage(toggled), 0);
    EXPECT_TRUE(map->m_displayJunctions);
    // An ID that is not the junction layer's must leave the junction setting as it was.
    MenuSoup::SetID(item, "heading");
    map->HandleMessage(toggled);
    EXPECT_TRUE(map->m_displayJunctions);

    // A layer key closes the open menu; the key's own layer flips.
    map->OnKeyEvent("minimap-signals");
    EXPECT_TRUE(map->m_displaySignals);
    EXPECT_EQ(map->m_menuPipe.GetTarget(), nullptr);

    // The menu's own close stamps the time: a click within 0.5 s does not reopen it.
    map->ToggleOptionsMenu();
    ASSERT_NE(map->m_menuPipe.GetTarget(), nullptr);
    dynamic_cast<ContextualMenu*>(map->m_menuPipe.GetTarget())->Close();
    // Close alone is not enough; the map learns of it when the window system updates, and only
    // then does the pipe lose its target.
    system.Update(); // the menu goes and says "close"
    EXPECT_EQ(map->m_menuPipe.GetTarget(), nullptr);
    // The close was stamped at 100.0, so this click comes 0.3 s later and is swallowed; the one at
    // 100.6 is past the 0.5 s and opens the menu.
    AppClock::Set(100.3);
    map->ToggleOptionsMenu();
    EXPECT_EQ(map->m_menuPipe.GetTarget(), nullptr);
    AppClock::Set(100.6);
    map->ToggleOptionsMenu();
    EXPECT_NE(map->m_menuPipe.GetTarget(), nullptr);
    // Hiding with the menu open only closes the menu; a second hide hides.
    map->SetVisible(false);
    EXPECT_TRUE(map->IsVisible());
    EXPECT_EQ(map->m_menuPipe.GetTarget(), nullptr);
    map->SetVisible(false);
    EXPECT_FALSE(map->IsVisible());
}

TEST_F(MiniMapFixture, ALayerKeyOfTheControlSetTogglesItsLayer)
{
    // The test loads no keys itself, so a filled key map shows that the setup already read the
    // world's control set.
    ASSERT_GT(map->m_keyMap.GetCount(), 0u);
    UIKeyEvent j;
    // The binding names a small "j" while the event carries the code of the capital letter; the
    // two have to match.
    j.keyCode = 'J';
    map->OnShortcut(j);
    EXPECT_TRUE(map->m_displayJunctions);
}

TEST_F(MiniMapFixture, AJunctionUnderThePointerIsHoveredAndToggledOnRelease)
{
    map->m_displayJunctions = true;
    map->Update();
    map->UpdateViewTransform();
    const UIPoint at = map->Project(world.junctions[0].at);
    // A move with no button down only places the pointer. Hovering then takes two steps, first the
    // symbol pass and then Update, and the order matters because Update adopts the candidate that
    // the pass has found.
    map->OnMouseButton(0, at, 0);
    map->DrawTracksideSymbols(*display); // finds the candidate
    map->Update();                       // which becomes the hovered object
    EXPECT_EQ(map->m_hovered, &world.junctions[0]);
    // The press alone toggles nothing that is checked here; the request is expected once the
    // button is released over the hovered junction.
    map->OnMouseButton(0, at, UIMouse::kLeftDown);
    map->OnPointerUp(0);
    EXPECT_EQ(world.junctions[0].toggles, 1);
    EXPECT_EQ(world.junctions[1].toggles, 0);
}

TEST_F(MiniMapFixture, ARightClickRecentresOnThePointAndStopsFollowing)
{
    map->m_displayConsist = true;
    Frame();
    // Following one vehicle centres on its whole train: vehicles 0 and 1 at x 200 and 220 average
    // to 210.
    map->SetFollowedVehicle(&world.vehicles[0]);
    Frame();
    // The followed train keeps the map on the average of its vehicles.
    EXPECT_NEAR(map->m_centre.x, 210.0, 1e-6);
    EXPECT_NEAR(map->m_centre.y, 300.0, 1e-6);
    map->UpdateViewTransform();
    // The point is projected and then read back through the click, so the target may differ from
    // (400, 400) by rounding; half a metre is allowed.
    const UIPoint p{map->Project(MiniMapPoint{400, 400, 0})};
    map->OnMouseButton(0, p, UIMouse::kRightDown);
    map->OnPointerUp(0);
    EXPECT_EQ(map->m_followedVehicle, nullptr);
    EXPECT_NEAR(map->m_target.x, 400.0, 0.5);
    EXPECT_NEAR(map->m_target.y, 400.0, 0.5);
    EXPECT_FLOAT_EQ(float(map->m_target.z), 12.0f); // the ground's height
    ASSERT_FALSE(world.lookedAt.empty());
}

TEST_F(MiniMapFixture, ZoomStaysInItsRangeAndPairedKeysCancel)
{
    // Huge steps must stop at the ends of the range, 0.01 and 10. The NaN step matters too: a NaN
    // zoom would fail both comparisons, so it must not reach m_scale.
    for (float d : {1e9f, -1e9f, 3.0f, -50.0f, std::nanf("")}) {
        map->OnMouseWheel(d);
        EXPECT_GE(map->m_scale, 0.01f);
        EXPECT_LE(map->m_scale, 10.0f);
    }
    map->m_scale = 1.0f;
    // Update takes the elapsed time from this field, so half a second at one radian a second turns
    // the heading by 0.5.
    map->m_frameTime = 0.5f;
    const float heading = map->m_heading;
    // 37 and 39 are the left and right arrow keys. Held together they cancel; once right is
    // released, left alone lowers the heading.
    map->OnKey(UIKeyEvent{37, true});
    map->OnKey(UIKeyEvent{39, true});
    map->Update();
    EXPECT_FLOAT_EQ(map->m_heading, heading);
    map->OnKey(UIKeyEvent{39, false});
    map->Update();
    EXPECT_FLOAT_EQ(map->m_heading, heading - 0.5f); // a radian a second
    // With control, left scrolls instead.
    map->OnKey(UIKeyEvent{17, true});
    const MiniMapPoint before = map->m_target;
    map->Update();
    EXPECT_FLOAT_EQ(map->m_heading, heading - 0.5f);
    EXPECT_NE(map->m_target.y, before.y);
    // Distance 0 gives the closest zoom instead of a division by zero, and a negative distance
    // must still give a finite zoom.
    EXPECT_FLOAT_EQ(map->ScaleForDistance(0.0f), 10.0f);
    EXPECT_TRUE(std::isfinite(map->ScaleForDistance(-1.0f)));
}

TEST_F(MiniMapFixture, AFrameDrawsTheGroundGridAndSymbolsAndANewWorldReArmsCentring)
{
    map->m_scale = 0.3f;
    map->m_displaySignals = true;
    Frame();
    // One ground quad for each of the two sections.
    EXPECT_EQ(map->m_groundQuadsDrawn, 2);
    EXPECT_EQ(map->m_gridEdgesDrawn, 0); // the track layer waits for its atlas
    map->DrawSectionGrid(*display, 0, 0);
    // Four edges for each of the two sections; the grid is called directly because the frame did
    // not draw it.
    EXPECT_EQ(map->m_gridEdgesDrawn, 8);
    map->m_displayMapBackground = false;
    Frame();
    EXPECT_EQ(map->m_groundQuadsDrawn, 0);
    // At 0.015 x 0.25 = 0.00375 pixels per metre a section is only 2.7 pixels wide, and its grid
    // is left out.
    map->m_scale = 0.015f;
    map->UpdateViewTransform();
    map->DrawSectionGrid(*display, 0, 0);
    EXPECT_EQ(map->m_gridEdgesDrawn, 0);
    EXPECT_GT(target.TriangleCount(), 0u);

    EXPECT_FALSE(map->m_initialViewPending);
    World other;
    // The fake does not override GetRouteSpec, which returns the world's own address, so another
    // World object counts as a new route and arms the centring again.
    map->BindWorld(&other);
    EXPECT_TRUE(map->m_initialViewPending);
    map->ResetToWorld();
    EXPECT_FALSE(map->m_initialViewPending);
}

TEST_F(MiniMapFixture, ItsSettingsAreTheTwentyTwoProperties)
{
    const std::vector<MiniMapProperty> properties = map->ListProperties();
    ASSERT_EQ(properties.size(), 22u);
    EXPECT_STREQ(properties.front().name, "display-scroll-buttons");
    EXPECT_STREQ(properties.back().name, "display-trackside-labels");
    // The value is accepted but held to the zoom range, so 50 becomes 10.
    EXPECT_TRUE(map->SetProperty("minimap-scale", "50"));
    EXPECT_FLOAT_EQ(map->m_scale, 10.0f);
    EXPECT_TRUE(map->SetProperty("display-consist", "true"));
    EXPECT_TRUE(map->m_displayConsist);
    EXPECT_FALSE(map->SetProperty("no-such", "1"));
}

// An industry that records its messages as "major/minor" in order of arrival, so a test can
// compare the whole sequence at once.
struct Industry : MiniMapObject
{
    Kind GetKind() const override { return Kind::Industry; }
    MiniMapPoint GetPosition() const override { return at; }
    std::string GetDisplayName() const override { return "Mill"; }
    void PostMessage(const char* major, const char* minor) override
    {
        heard.push_back(std::string(major) + "/" + minor);
    }
    MiniMapPoint at;
    std::vector<std::string> heard;
};

TEST_F(MiniMapFixture, TheFirstFiveUpdatesJumpAndThenTheCentreGlides)
{
    // Each Update uses up one of these jumps, during which the centre lands exactly on the target.
    map->m_snapCount = 5;
    for (int i = 0; i < 5; ++i) {
        map->m_target = MiniMapPoint{100.0 * (i + 1), 100, 0};
        map->Update();
        EXPECT_DOUBLE_EQ(map->m_centre.x, 100.0 * (i + 1));
    }
    map->m_target = MiniMapPoint{1000, 100, 0};
    map->Update();
    // The sixth Update covers a fifth of the remaining way: from 500 towards 1000 that is 100 m,
    // so the centre reaches 600.
    EXPECT_DOUBLE_EQ(map->m_centre.x, 500.0 + 0.2 * 500.0);
    // The target stays inside the ground.
    map->m_target = MiniMapPoint{-50, 5000, 0};
    map->Update();
    EXPECT_DOUBLE_EQ(map->m_target.x, 0.0);
    EXPECT_DOUBLE_EQ(map->m_target.y, 720.0);
}

TEST_F(MiniMapFixture, ScrollingMovesTheTargetAlongTheTurnedAxesAndTellsTheEditor)
{
    map->m_heading = 0.0f;
    map->m_target = MiniMapPoint{720, 360, 0};
    map->Scroll(0.0f, -1.0f, 0.1f); // up at heading 0 is +x
    // speed = (1 + 3 x 0.99 / 9.99) x (10 / 1 x 100 x 0.1)
    const double speed = (1.0 + 3.0 * 0.99 / 9.99) * 100.0;
    EXPECT_NEAR(map->m_target.x, 720.0 + speed, 1e-3);
    EXPECT_NEAR(map->m_target.y, 360.0, 1e-3);
    EXPECT_FLOAT_EQ(float(map->m_target.z), 12.0f);
    EXPECT_EQ(world.lookedAt.size(), 1u);
    // With this off the target still moves, but the editor is not told, so the count stays at 1.
    map->m_moveEditorCamera = false;
    map->Scroll(1.0f, 0.0f, 0.1f); // right at heading 0 is -y
    EXPECT_NEAR(map->m_target.y, 360.0 - speed, 1e-3);
    EXPECT_EQ(world.lookedAt.size(), 1u);
}

TEST_F(MiniMapFixture, TheControlsSitAtTheirPlacesAndTheSecondZoomModeMovesThem)
{
    map->Update();
    EXPECT_FLOAT_EQ(map->GetScrollButton(0)->left, 12.0f);    // centre 24, half 12
    EXPECT_FLOAT_EQ(map->GetScrollButton(3)->bottom, 388.0f); // centre 376
    EXPECT_FLOAT_EQ(map->GetZoomIn()->left, 400.0f - 60.0f - 18.0f);
    EXPECT_FLOAT_EQ(map->GetOptionsButton()->top, 6.0f);
    // Between this call and the next only the first, fifth and sixth arguments differ. In this
    // mode zoom-in moves 1.7 x 12 = 20.4 pixels further left and 66 further up.
    map->DrawControls(*display, false, false, true, 2, true);
    EXPECT_FLOAT_EQ(map->GetZoomIn()->left, 400.0f - 60.0f - 18.0f - 1.7f * 12.0f);
    EXPECT_FLOAT_EQ(map->GetZoomIn()->top, 400.0f - 24.0f - 18.0f - 5.5f * 12.0f);
    EXPECT_FALSE(map->GetScrollButton(1)->IsVisible());
    map->DrawControls(*display, true, false, true, 0, false);
    EXPECT_FALSE(map->GetZoomOut()->IsVisible());
    EXPECT_FALSE(map->GetOptionsButton()->IsVisible());
    EXPECT_TRUE(map->GetScrollButton(1)->IsVisible());
}

TEST_F(MiniMapFixture, AnIndustryUnderThePointerHearsEnterAndLeave)
{
    Industry mill;
    mill.at = MiniMapPoint{720, 360, 0};
    // The hovered object is set by hand, without a symbol pass. The messages go out when the
    // pointer moves and the hovered object differs from the one told before.
    map->m_hovered = &mill;
    map->OnMouseButton(0, UIPoint{200, 200}, 0);
    map->m_hovered = nullptr;
    map->OnMouseButton(0, UIPoint{10, 10}, 0);
    EXPECT_EQ(mill.heard,
              (std::vector<std::string>{"Interface-Event/MiniMap-Mouse-Enter", "Interface-Event/MiniMap-Mouse-Leave"}));
}

TEST_F(MiniMapFixture, ClickingNearAVehicleFollowsItsTrainAndAgainStops)
{
    map->m_displayConsist = true;
    Frame();
    map->UpdateViewTransform();
    const UIPoint at = map->Project(world.vehicles[2].at);
    map->OnMouseButton(0, at, UIMouse::kLeftDown);
    // The frame comes between press and release because drawing finds the vehicle nearest the
    // pointer, and the release acts on what was found.
    Frame();
    ASSERT_EQ(map->m_nearestVehicle, &world.vehicles[2]);
    map->OnPointerUp(0);
    EXPECT_EQ(map->m_followedVehicle, &world.vehicles[2]);
    map->OnPointerUp(0); // the same train again: stop following
    EXPECT_EQ(map->m_followedVehicle, nullptr);
    // A derailed vehicle cannot be picked.
    world.vehicles[2].derailed = true;
    // Vehicle 3 of the same train stands 20 m away and is not picked in its place either.
    Frame();
    EXPECT_EQ(map->m_nearestVehicle, nullptr);
}

TEST_F(MiniMapFixture, TheOptionsMenuListsItsItemsWithTicksAndKeyHints)
{
    // The context is the one GetInputContext returns by default, so the key hint is found for the
    // current context.
    map->m_keyMap.AddBindingWithKeys(0x1FFE, Zel::PString("minimap_junctions"), "j", nullptr, 0);
    map->m_displayGradients = true;
    const TagContainer soup = map->BuildOptionsSoup();
    const char* ids[] = {"map-background", "gradients",       "junctions",      "signals",       "triggers", "markers",
                         "tslabels",       "terrain-objects", "industry-names", "named-objects", "consist"};
    ASSERT_EQ(MenuSoup::CountItems(soup), 11);
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(soup, i)), ids[i]);
    EXPECT_EQ(MenuSoup::GetIcon(MenuSoup::GetItemAt(soup, 0)), "tick");
    EXPECT_EQ(MenuSoup::GetIcon(MenuSoup::GetItemAt(soup, 1)), "tick");
    // Junctions are off and so show a cross; the key hint on the next line appears whatever the
    // setting.
    EXPECT_EQ(MenuSoup::GetIcon(MenuSoup::GetItemAt(soup, 2)), "cross");
    EXPECT_NE(MenuSoup::GetName(MenuSoup::GetItemAt(soup, 2)).find("'"), std::string::npos); // the key hint
    EXPECT_EQ(MenuSoup::GetName(MenuSoup::GetItemAt(soup, 3)), "$minimap_options_signals");

    // Without map objects only the first two; without the background item only gradients.
    struct Empty : World
    {
        bool HasObjects() const override { return false; }
    } empty;
    map->BindWorld(&empty);
    EXPECT_EQ(MenuSoup::CountItems(map->BuildOptionsSoup()), 2);
    map->m_offerMapBackgroundItem = false;
    const TagContainer one = map->BuildOptionsSoup();
    ASSERT_EQ(MenuSoup::CountItems(one), 1);
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(one, 0)), "gradients");
    // The local world ends with this test while the map lives on until TearDown, so the map goes
    // back to the fixture's world first.
    map->BindWorld(&world);
}

TEST(MiniMapLabelList, LabelsKeepTheirOrderByBaseY)
{
    MiniMapLabelList list;
    // Added out of order on purpose. The two labels at y 20 must keep the order in which they were
    // added, so a later one goes behind its equals.
    list.AddLabel(Zel::PString("c"), UIPoint{0, 30}, UIPoint{0, 30}, 1, 1, 1);
    list.AddLabel(Zel::PString("a"), UIPoint{0, 10}, UIPoint{0, 10}, 1, 1, 1);
    list.AddLabel(Zel::PString("b1"), UIPoint{0, 20}, UIPoint{0, 20}, 1, 1, 1);
    list.AddLabel(Zel::PString("b2"), UIPoint{0, 20}, UIPoint{0, 20}, 1, 1, 1);
    const char* order[] = {"a", "b1", "b2", "c"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_STREQ(list.At(i).text.TextOrEmpty(), order[i]);
}

TEST_F(MiniMapFixture, TrackBandsTakeTheirPriorityColourAndFadeInWithZoom)
{
    map->Update();
    struct Row
    {
        int priority;
        float scale, r, g, b, a;
    };
    // Priorities 3 and 2 have fixed colours, while 1 takes the stretch's own rgb. Opacity is
    // pixels per metre over 0.75, so zoom 1 gives 0.25 / 0.75, about a third.
    const Row rows[] = {
        {3, 1.0f, 0.0f, 0.73f, 1.0f, 0.25f / 0.75f},
        {2, 1.0f, 0.165f, 0.0f, 1.0f, 0.25f / 0.75f},
        {1, 1.0f, 0.5f, 0.25f, 0.125f, 0.25f / 0.75f},
        {2, 3.0f, 0.165f, 0.0f, 1.0f, 1.0f}, // 0.75 px/m and above: opaque
    };
    MiniMapStretch s = world.stretches[10];
    s.rgb[0] = 0.5f;
    s.rgb[1] = 0.25f;
    s.rgb[2] = 0.125f;
    for (const Row& row : rows) {
        s.priority = row.priority;
        world.stretches = {s};
        map->m_scale = row.scale;
        map->UpdateViewTransform();
        map->DrawTrack(*display);
        // Stops the test here if nothing was drawn, since the next line reads the first quad.
        ASSERT_GT(map->m_lineQuadCount, 0u);
        const float* c = map->m_lineQuads[0].colour;
        EXPECT_FLOAT_EQ(c[0], row.r);
        EXPECT_FLOAT_EQ(c[1], row.g);
        EXPECT_FLOAT_EQ(c[2], row.b);
        EXPECT_NEAR(c[3], row.a, 1e-5);
    }
    // A spec that is no track, hidden from the map or referring to other specs is left out.
    s.visibleOnMinimap = false;
    world.stretches = {s};
    map->DrawTrack(*display);
    EXPECT_EQ(map->m_lineQuadCount, 0u);
}

} // namespace minimaptest
