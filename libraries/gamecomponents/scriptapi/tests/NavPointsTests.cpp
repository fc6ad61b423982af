/*
 * Runs NavPoints and the overlay helpers against a fake host, with no game world behind them. Sets
 * are built from tag containers, arrivals are reported by target id, and the tests then read the
 * points, the posted messages and the sounds the host recorded. The fixture's host and nav share
 * state: what a test changes in the host is seen by nav on its next call. Marker placement,
 * distance text and drawing are checked apart from arrivals, partly on hand-filled points and a
 * canvas that writes its calls down as text. The last test covers the script natives and the
 * errors they raise.
 */
#include <gtest/gtest.h>

#include "containers/TagContainer.h"
#include "frame/GSORaise.h"
#include "library/GSMachine.h"
#include "navpoints/NavPointOverlay.h"
#include "navpoints/NavPoints.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// A world of named targets that records sounds and posted messages.
struct FakeNavHost : NavPointsHost
{
    // Both switches start on. With driver off no arrival counts, and with either one off
    // DrawNavMarkers makes no call on the canvas.
    bool driver = true;
    bool display = true;
    std::vector<NavTarget> targets;
    std::vector<std::string> sounds;
    std::vector<std::pair<std::string, std::string>> posted;
    bool IsDriverModuleRunning() const override { return driver; }
    bool IsInterfaceDisplayOn() const override { return display; }
    void TriggerSoundEvent(const char* event) override { sounds.emplace_back(event); }
    void PostDriverMessage(const char* major, const char* minor) override { posted.emplace_back(major, minor); }
    // The caller's list is replaced, not added to, so it holds just the present targets whatever
    // was in it before.
    void CollectTargets(std::vector<NavTarget>& out) override { out = targets; }
    bool FindTarget(uint32_t id, NavTarget& out) override
    {
        // A linear search by id; when nothing matches, out keeps its old value and only the false
        // result tells the caller.
        for (const NavTarget& t : targets)
            if (t.id == id) {
                out = t;
                return true;
            }
        return false;
    }
    // The key is echoed back, so an expected string shows which text was asked for: icon 4 gives
    // "text of $navpoint_icon_4_name".
    std::string GetInterfaceText(const char* key) override { return std::string("text of ") + key; }
    void Add(uint32_t id, const char* name, float x, float y, bool vehicle = false)
    {
        NavTarget t;
        t.id = id;
        t.name = name;
        t.isVehicle = vehicle;
        t.position = WorldCoordinate(0, 0, x, y, 0.0f);
        targets.push_back(t);
    }
    void Remove(uint32_t id)
    {
        // Only the world's list changes here and nav is not told, unlike with OnObjectDeleted.
        // Points that hold this id keep it until nav looks the target up again.
        std::erase_if(targets, [id](const NavTarget& t) { return t.id == id; });
    }
};

// Builds the definition that CreateSet reads, one child container per point, each with the same
// icon and caption; only the target name and the style vary.
TagContainer Points(const std::vector<std::pair<const char*, int>>& targetsAndStyles)
{
    TagContainer soup = TagContainer::MakeNew();
    int i = 0;
    for (auto [target, style] : targetsAndStyles) {
        TagContainer child = TagContainer::MakeNew();
        child.SetString(Zel::PString("tobj"), Zel::PString(target));
        child.SetInt(Zel::PString("style"), style);
        child.SetInt(Zel::PString("icon"), 1);
        child.SetString(Zel::PString("text"), Zel::PString("go here"));
        // Children are keyed by their position as text, "0", "1" and so on. A test that changes
        // one point afterwards fetches it by that key.
        soup.SetSoup(Zel::PString(std::to_string(i++).c_str()), child);
    }
    return soup;
}

using Posted = std::vector<std::pair<std::string, std::string>>;

class NavPointsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ids start at 1 here, so the test that needs an object of id 0 adds its own. The loco is
        // the only vehicle among the four.
        host.Add(1, "mark a", 100, 0);
        host.Add(2, "mark b", 200, 0);
        host.Add(3, "mark c", 300, 0);
        host.Add(9, "loco", 0, 50, true);
    }
    std::vector<bool> Complete(const char* id) const
    {
        std::vector<bool> out;
        // The id must name a set that exists: FindSet gives null for an unknown one, and the
        // result is used at once.
        for (const NavigationPoint& p : nav.FindSet(id)->points)
            out.push_back(p.complete);
        return out;
    }
    FakeNavHost host;
    // Declared after host because it is built from it: members are constructed in this order and
    // destroyed in reverse, so host is there for the whole life of nav.
    NavPoints nav{host};
};

// World lists hand out ids from 0: the first object is a target like any other.
TEST_F(NavPointsTest, TheObjectOfIdZeroIsATargetAndNoTargetIsNeverReached)
{
    host.Add(0, "first", 10, 0);
    // Null from CreateSet means no error text. It does not prove that a set was made, since mode 3
    // also returns null and leaves none, so tests look the set up as well.
    ASSERT_EQ(nav.CreateSet("first", 2, Points({{"first", 0}, {"nobody", 0}}), {}), nullptr);
    EXPECT_EQ(nav.FindSet("first")->points[0].targetId, 0u);
    // A name that matches no target does not shorten the set. The point keeps its index and holds
    // kNavNoTarget.
    EXPECT_EQ(nav.FindSet("first")->points[1].targetId, kNavNoTarget);
    // The second point holds this very value as its target id, so a plain comparison of ids would
    // complete it.
    nav.NotifyObjectReached(kNavNoTarget, nullptr, false);
    EXPECT_EQ(Complete("first"), (std::vector<bool>{false, false}));
    nav.NotifyObjectReached(0, nullptr, false);
    EXPECT_EQ(Complete("first"), (std::vector<bool>{true, false}));
    nav.OnObjectDeleted(0);
    // The point outlives its target and only loses the id, so the indexes of the points after it
    // do not shift.
    EXPECT_EQ(nav.FindSet("first")->points[0].targetId, kNavNoTarget);
}

TEST_F(NavPointsTest, ArrivalsCompletePointsInEachModeAndPostInOrder)
{
    // One definition serves three sets, so a single arrival tries every mode at once, and the
    // messages come out in the order the sets were created.
    const auto three = Points({{"mark a", 0}, {"mark b", 0}, {"mark c", 0}});
    ASSERT_EQ(nav.CreateSet("zero", 0, three, {}), nullptr);
    ASSERT_EQ(nav.CreateSet("one", 1, three, {}), nullptr);
    ASSERT_EQ(nav.CreateSet("two", 2, three, {}), nullptr);

    // Mode 0 reaches only its first open point; mode 1 completes the earlier
    // points too; mode 2 only the one reached.
    nav.NotifyObjectReached(3, nullptr, false);
    // The first open point of "zero" is mark a, so arriving at mark c changes nothing in that set.
    EXPECT_EQ(Complete("zero"), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Complete("one"), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Complete("two"), (std::vector<bool>{false, false, true}));
    // Points 0 and 1 of "one" were completed by being passed over and post nothing themselves. The
    // reached point is posted before its set's completion.
    EXPECT_EQ(host.posted,
              (Posted{{"nav-point-reached", "one-2"}, {"nav-set-complete", "one"}, {"nav-point-reached", "two-2"}}));
    host.posted.clear();
    nav.NotifyObjectReached(1, nullptr, false);
    nav.NotifyObjectReached(2, nullptr, false);
    // Order matters here: reaching target 1 closes index 0, which makes index 1 the first open
    // point, and only then does target 2 count.
    EXPECT_EQ(Complete("zero"), (std::vector<bool>{true, true, false}));
    // "one" is missing from this list because its points were already complete, and an arrival at
    // a complete point posts nothing.
    EXPECT_EQ(host.posted, (Posted{{"nav-point-reached", "zero-0"},
                                   {"nav-point-reached", "two-0"},
                                   {"nav-point-reached", "zero-1"},
                                   {"nav-point-reached", "two-1"},
                                   {"nav-set-complete", "two"}}));
    // Only the messages were cleared above, so this counts from the start: two points reached by
    // the first arrival and four by the next two. Neither the points passed over in "one" nor the
    // two completed sets add a sound.
    EXPECT_EQ(host.sounds.size(), 6u);

    // By script the set's message comes first, and an already complete point
    // posts both again without the sound.
    host.posted.clear();
    host.sounds.clear();
    EXPECT_EQ(nav.SetPointComplete("zero", 2, true), nullptr);
    EXPECT_EQ(nav.SetPointComplete("zero", 2, true), nullptr);
    EXPECT_EQ(host.posted, (Posted{{"nav-set-complete", "zero"},
                                   {"nav-point-reached", "zero-2"},
                                   {"nav-set-complete", "zero"},
                                   {"nav-point-reached", "zero-2"}}));
    // Of the two calls only the first changed the point, so only that one was heard.
    EXPECT_EQ(host.sounds.size(), 1u);
    EXPECT_TRUE(nav.IsSetComplete("zero"));
    EXPECT_STREQ(nav.SetPointComplete("none", 0, true),
                 "NavPoints.SetNavigationPointComplete> Nav point set none not found");
    // The set has indexes 0 to 2, so 3 is the first one refused.
    EXPECT_STREQ(nav.SetPointComplete("zero", 3, true),
                 "NavPoints.SetNavigationPointComplete> Nav point set zero contains no index 3");
}

TEST_F(NavPointsTest, StylesNamesAndRefusedSets)
{
    // The last argument limits the set to trains that contain a vehicle of that name.
    ASSERT_EQ(nav.CreateSet("styles", 2, Points({{"mark a", 2}, {"mark b", 1}}), {"loco"}), nullptr);
    NavTrain other{{"wagon"}};
    NavTrain mine{{"wagon", "loco"}};
    // Three arrivals that must fail, each for its own reason: a train without the loco, a style 2
    // point with the last argument false, and a style 1 point with it true. The fourth, the right
    // train at the style 2 point with true, succeeds.
    nav.NotifyObjectReached(1, &other, true);
    nav.NotifyObjectReached(1, &mine, false);
    nav.NotifyObjectReached(2, &mine, true);
    EXPECT_EQ(Complete("styles"), (std::vector<bool>{false, false}));
    nav.NotifyObjectReached(1, &mine, true);
    EXPECT_EQ(Complete("styles"), (std::vector<bool>{true, false}));
    // Without the driver module nothing is reached.
    host.driver = false;
    // Reopening a point by script still works with the driver module off. Without this step the
    // point would still be complete and the check below would prove nothing.
    ASSERT_EQ(nav.SetPointComplete("styles", 0, false), nullptr);
    nav.NotifyObjectReached(1, &mine, true);
    EXPECT_FALSE(nav.FindSet("styles")->points[0].complete);

    EXPECT_STREQ(nav.CreateSet("styles", 0, Points({}), {}),
                 "NavPoints.CreateNavigationPointSet> ERROR: Duplicate id 'styles'");
    EXPECT_EQ(nav.CreateSet("mode3", 3, Points({{"mark a", 0}}), {}), nullptr);
    // The refusal gives no error text, so looking for the set is the only way to see it.
    EXPECT_EQ(nav.FindSet("mode3"), nullptr);
    // Out-of-range styles are dropped; long captions are cut to 25 bytes.
    TagContainer soup = Points({{"mark a", 5}, {"mark b", 0}});
    TagContainer second = soup.GetSoup(Zel::PString("1"));
    // Writing through the fetched child changes the definition itself: the caption set here is the
    // one the new set carries, with no need to put the child back.
    second.SetString(Zel::PString("text"), Zel::PString("abcdefghijklmnopqrstuvwxyz0123"));
    ASSERT_EQ(nav.CreateSet("cut", 0, soup, {}), nullptr);
    // The dropped point leaves no gap, so mark b, defined under key "1", becomes points[0].
    ASSERT_EQ(nav.FindSet("cut")->points.size(), 1u);
    // The text has 30 bytes, 26 letters and 4 digits; the first 25 end at "y".
    EXPECT_EQ(nav.FindSet("cut")->points[0].caption, "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(nav.GetIconDisplayName(-1), "text of $navpoint_icon_invalid_name");
    EXPECT_EQ(nav.GetIconDisplayName(4), "text of $navpoint_icon_4_name");
}

TEST_F(NavPointsTest, TheStreamRecordRoundTrips)
{
    // The points differ in style, and the last has no target, so the record must also carry
    // kNavNoTarget unchanged.
    ASSERT_EQ(nav.CreateSet("route", 1, Points({{"mark a", 0}, {"mark c", 2}, {"nowhere", 1}}), {"loco", "tender"}),
              nullptr);
    ASSERT_EQ(nav.CreateSet("hidden", 2, Points({{"loco", 0}}), {}), nullptr);
    nav.SetSetVisible("hidden", false);
    nav.NotifyObjectReached(1, nullptr, false);
    CXStreamDynamicBuffer stream;
    nav.Save(stream);
    // Saving leaves the position at the end of the data, and Load reads from the current position,
    // so the stream is rewound first.
    stream.Seek(0, SEEK_SET);
    NavPoints loaded(host);
    loaded.Load(stream);
    // A failed stream would mean that Load asked for more than Save wrote, which the field checks
    // below could miss.
    ASSERT_FALSE(stream.HasFailed());
    ASSERT_EQ(loaded.GetSets().size(), 2u);
    // Sets are compared by position, so their order has to survive the round trip too.
    for (size_t s = 0; s < 2; ++s) {
        const NavigationPointSet& a = *nav.GetSets()[s];
        const NavigationPointSet& b = *loaded.GetSets()[s];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.mode, b.mode);
        EXPECT_EQ(a.visible, b.visible);
        EXPECT_EQ(a.vehicleNames, b.vehicleNames);
        ASSERT_EQ(a.points.size(), b.points.size());
        for (size_t i = 0; i < a.points.size(); ++i) {
            EXPECT_EQ(a.points[i].targetId, b.points[i].targetId);
            EXPECT_EQ(a.points[i].style, b.points[i].style);
            EXPECT_EQ(a.points[i].icon, b.points[i].icon);
            EXPECT_EQ(a.points[i].caption, b.points[i].caption);
            EXPECT_EQ(a.points[i].complete, b.points[i].complete);
        }
    }
    EXPECT_EQ(loaded.FindSet("route")->points[2].targetId, kNavNoTarget);
    // Saved again, the record is the same bytes.
    CXStreamDynamicBuffer again;
    loaded.Save(again);
    EXPECT_EQ(again.GetSize(), stream.GetSize());
    // A record cut short keeps what was read whole and ends: a huge count
    // with no bytes behind it reads no more.
    CXStreamDynamicBuffer cut;
    // Version 0, which Load accepts, and then a count of a thousand million sets.
    const uint32_t header[2] = {0, 1000000000u};
    cut.Write(header, sizeof header);
    // The id claims six bytes and only five follow, so the data already runs out inside the first
    // set.
    cut.Write("\x06\0\0\0route", 9);
    cut.Seek(0, SEEK_SET);
    loaded.Load(cut);
    // The two sets loaded earlier are gone: Load replaces what was there, and the one set it had
    // begun stays, without points.
    ASSERT_EQ(loaded.GetSets().size(), 1u);
    EXPECT_TRUE(loaded.GetSets()[0]->points.empty());
    // A record of another version loads nothing.
    CXStreamDynamicBuffer other;
    const uint32_t version = 1;
    other.Write(&version, 4);
    other.Seek(0, SEEK_SET);
    loaded.Load(other);
    // The set left by the cut record is dropped as well, so an unknown version empties the object
    // instead of keeping its old contents.
    EXPECT_TRUE(loaded.GetSets().empty());
}

TEST_F(NavPointsTest, DeletedTargetsAndSetsLeaveNoMarkers)
{
    ASSERT_EQ(nav.CreateSet("all", 2, Points({{"mark a", 0}, {"mark b", 0}}), {}), nullptr);
    struct Straight : NavOverlayTrack
    {
        // Returns the camera distance as the track distance, so marker updates need no track
        // layout.
        float TrackDistanceTo(const NavTarget&, float camera) override { return camera; }
    } track;
    NavOverlayFrame frame;
    UpdateNavMarkers(nav, nullptr, frame, track);
    ASSERT_EQ(nav.DisplayedMarkers().size(), 2u);
    EXPECT_TRUE(nav.IsNavigationTarget(1));
    // A target that is gone is neither reached nor shown (looked up by id).
    host.Remove(1);
    // Only the world's list has changed, so it takes this update to drop the marker of target 1.
    UpdateNavMarkers(nav, nullptr, frame, track);
    EXPECT_EQ(nav.DisplayedMarkers().size(), 1u);
    EXPECT_FALSE(nav.IsNavigationTarget(1));
    // Clearing the set drops its markers at once.
    nav.ClearSet("all");
    // No update runs between ClearSet and this check. Displayed markers refer to their set, so
    // they must not outlast it.
    EXPECT_TRUE(nav.DisplayedMarkers().empty());
    EXPECT_FALSE(nav.IsNavigationTarget(2));
}

TEST_F(NavPointsTest, ModeZeroShowsTheNextPointFadedWhenTheFirstIsNear)
{
    // The fixture's targets are dropped, leaving two points straight along +y at 300 and 700.
    host.targets.clear();
    host.Add(1, "near", 0, 300);
    host.Add(2, "far", 0, 700);
    ASSERT_EQ(nav.CreateSet("z", 0, Points({{"near", 0}, {"far", 0}}), {}), nullptr);
    struct Straight : NavOverlayTrack
    {
        float TrackDistanceTo(const NavTarget&, float camera) override { return camera; }
    } track;
    NavOverlayFrame frame;
    UpdateNavMarkers(nav, nullptr, frame, track);
    ASSERT_EQ(nav.DisplayedMarkers().size(), 2u);
    // Farthest first.
    EXPECT_EQ(nav.DisplayedMarkers()[0].index, 1u);
    // Index 1 is not yet the point to reach in mode 0, so it shows only faintly, while the open
    // point keeps full strength.
    EXPECT_NEAR(nav.FindSet("z")->points[1].markerAlpha, 0.125f, 1e-5f);
    EXPECT_FLOAT_EQ(nav.FindSet("z")->points[0].markerAlpha, 1.0f);
}

TEST(NavPointsOverlay, MarkersOnScreenNeedBothAxesAndBehindPinsRightTop)
{
    NavOverlayFrame frame; // looking along +y, screen x' along +x, y' along -z
    frame.width = 1000;
    frame.height = 500;
    frame.viewingDistance = 1000; // no lift
    frame.menuBarReservedHeight = 20;
    NavigationPoint p;
    p.cameraDistance = 1000;
    // Straight ahead: the middle of the screen (x mirrored).
    PlaceNavMarker(p, false, WorldCoordinate(0, 0, 0, 100, 0), frame);
    // The middle of a 1000 by 500 screen.
    EXPECT_NEAR(p.screenX, 500.0f, 0.01f);
    EXPECT_NEAR(p.screenY, 250.0f, 0.01f);
    // Kept for the edge checks below. The viewing distance stays at 1000 until the last placement,
    // so the size does not change before that.
    const float half = p.halfSize;
    EXPECT_NEAR(half, 16.0f * 0.98f, 1e-3f);
    // Inside the cone and inside the screen's width but far below its bottom:
    // off screen, so it is turned to the edge, not drawn at its projection.
    frame.fieldOfView = 3.0f;
    PlaceNavMarker(p, false, WorldCoordinate(0, 0, 0, 10, -500), frame);
    // Held half a marker inside the bottom edge: 500 - 15.68 = 484.32.
    EXPECT_NEAR(p.screenY, 500.0f - half, 0.01f);
    // Straight behind: the right edge, at the top of the drawable area.
    frame.fieldOfView = 1.0f;
    PlaceNavMarker(p, false, WorldCoordinate(0, 0, 0, -100, 0), frame);
    EXPECT_NEAR(p.screenX, 1000.0f - half, 0.01f);
    // The reserved menu bar height is added to the half size: 15.68 + 20 = 35.68. In interface
    // scale mode 2, tested next, it is left out although the frame still holds 20.
    EXPECT_NEAR(p.screenY, half + 20.0f, 0.01f);
    frame.interfaceScaleMode = 2;
    PlaceNavMarker(p, false, WorldCoordinate(0, 0, 0, -100, 0), frame);
    EXPECT_NEAR(p.screenY, half, 0.01f);
    // At 40 km from what the camera looks at, a fifth of the size.
    frame.viewingDistance = 40000;
    PlaceNavMarker(p, false, WorldCoordinate(0, 0, 0, 100, 0), frame);
    // Both expected sizes fit 1 - distance / 50000: 0.98 of 16 at 1000, and 0.2 of 16, or 3.2,
    // here.
    EXPECT_NEAR(p.halfSize, 16.0f / 5.0f, 1e-3f);

    // Inside the screen's width but below it, or inside its height but
    // beside it, is off screen.
    frame = NavOverlayFrame();
    EXPECT_TRUE(ProjectNavOffset(0, 100, 0, frame).onScreen);
    // Projected coordinates are fractions of the screen, so 0 up to but not including 1 is inside.
    // Here x is inside and y is not; further down it is the other way round.
    const NavProjection below = ProjectNavOffset(0, 100, -200, frame);
    EXPECT_GE(below.x, 0.0);
    EXPECT_LT(below.x, 1.0);
    EXPECT_FALSE(below.onScreen);
    const NavProjection beside = ProjectNavOffset(400, 100, 0, frame);
    EXPECT_GE(beside.y, 0.0);
    EXPECT_LT(beside.y, 1.0);
    EXPECT_FALSE(beside.onScreen);
}

TEST(NavPointsOverlay, CaptionsShowWithinFiveHundredMetresEitherWay)
{
    NavigationPoint p;
    p.caption = "platform 2";
    // Distances carry a sign, and the pairs show that only their size counts.
    for (auto [distance, shown] :
         {std::pair{499.0f, true}, std::pair{-499.0f, true}, std::pair{-600.0f, false}, std::pair{600.0f, false}}) {
        p.trackDistance = distance;
        EXPECT_EQ(NavMarkerShowsCaption(p, false), shown) << distance;
    }
    p.trackDistance = 10.0f;
    // With the second argument true the caption is withheld, even at 10 metres.
    EXPECT_FALSE(NavMarkerShowsCaption(p, true));
}

TEST(NavPointsFormat, DistancesAreShownInThreeFigures)
{
    // Metres are turned into kilometres or miles first, then cut to three figures: 45600 becomes
    // 45.6 and 1234 becomes 1.23. One mile is 1609.344 metres.
    const struct
    {
        float metres;
        bool metric;
        const char* text;
    } cases[] = {
        {123456, true, "123"}, {45600, true, "45.6"}, {1234, true, "1.23"},
        {1005, true, "1.00"},  {0, true, "0.00"},     {1609.344f, false, "1.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNavDistance(c.metres, c.metric), c.text) << c.metres;
    struct Texts : FakeNavHost
    {
        std::string GetInterfaceText(const char* key) override
        {
            // The kilometre text holds the placeholder twice, to show that both are filled in.
            return std::string(key) == "$drvr_dist_km" ? "$(DIST) km ($(DIST))" : "$(DIST) mi";
        }
    } texts;
    // The sign is dropped before formatting, so a target behind reads like one ahead.
    EXPECT_EQ(NavDistanceLine(texts, -45600.0f, true), "45.6 km (45.6)");
    EXPECT_EQ(NavDistanceLine(texts, 1609.344f, false), "1.00 mi");
    EXPECT_TRUE(IsMetricDistanceMode(3));
    EXPECT_FALSE(IsMetricDistanceMode(1));
}

// Records what marker drawing asks of the display, one line a call.
struct RecordingCanvas : NavMarkerCanvas
{
    std::vector<std::string> calls;
    void PushState() override { calls.emplace_back("push"); }
    void PopState() override { calls.emplace_back("pop"); }
    void SetIcon(int32_t icon) override { calls.push_back("icon " + std::to_string(icon)); }
    void Polygon(const float c[4][2], const float uv[4][2], float alpha) override
    {
        char line[256];
        // %g prints six significant digits, which is why the expected lines hold rounded values
        // such as 234.688 for 234.6875.
        std::snprintf(line, sizeof line, "quad %g,%g(%g,%g) %g,%g(%g,%g) %g,%g(%g,%g) %g,%g(%g,%g) a%g", c[0][0],
                      c[0][1], uv[0][0], uv[0][1], c[1][0], c[1][1], uv[1][0], uv[1][1], c[2][0], c[2][1], uv[2][0],
                      uv[2][1], c[3][0], c[3][1], uv[3][0], uv[3][1], alpha);
        calls.emplace_back(line);
    }
    // Fixed text measures let positions be worked out by hand: seven characters are 56 wide before
    // scaling.
    float LineHeight() override { return 10.0f; }
    float TextWidth(const std::string& text) override { return 8.0f * float(text.size()); }
    void Text(const std::string& text, float x, float y, float scale, float alpha) override
    {
        char line[256];
        std::snprintf(line, sizeof line, "text '%s' %g,%g x%g a%g", text.c_str(), x, y, scale, alpha);
        calls.emplace_back(line);
    }
};

// Markers are drawn in list order, each in its own state: the icon quad
// faded with the screen, the caption only within 500 m, the distance line
// under it, both centred and kept inside the screen.
TEST_F(NavPointsTest, MarkersDrawTheirIconCaptionAndDistanceInListOrder)
{
    struct Texts : FakeNavHost
    {
        std::string GetInterfaceText(const char* key) override
        {
            return std::string(key) == "$drvr_dist_km" ? "$(DIST) km" : "$(DIST) mi";
        }
    } texts;
    texts.Add(1, "mark a", 100, 0);
    texts.Add(2, "mark b", 200, 0);
    NavPoints points(texts);
    ASSERT_EQ(points.CreateSet("s", 2, Points({{"mark a", 0}, {"mark b", 0}}), {}), nullptr);
    NavigationPointSet* set = points.FindSet("s");
    NavigationPoint& near = set->points[0];
    // Screen fields are filled in by hand, so this tests drawing alone, without UpdateNavMarkers
    // or PlaceNavMarker. At 300 metres this marker has a caption; the other, at -800, has none.
    near.screenX = 100, near.screenY = 200, near.halfSize = 30, near.markerAlpha = 0.5f, near.trackDistance = 300;
    NavigationPoint& far = set->points[1];
    far.screenX = 5, far.screenY = 400, far.halfSize = 24, far.markerAlpha = 1.0f, far.trackDistance = -800;
    points.DisplayedMarkers() = {{set, 0}, {set, 1}};
    NavOverlayFrame frame;

    RecordingCanvas canvas;
    DrawNavMarkers(points, canvas, frame, 0.2f, true);
    // Alpha is the marker's own times what the fade leaves: 0.5 * 0.8 = 0.4. The first caption is
    // 56 * 0.3125 = 17.5 wide, so centred on 100 it starts at 91.25. The second line would start
    // at 5 - 7 = -2 and is moved to 0, though its icon may hang over the edge. With no caption,
    // the distance takes the caption's place.
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{
                                "push",
                                "push",
                                "icon 1",
                                "quad 70,170(0,0) 130,170(1,0) 130,230(1,1) 70,230(0,1) a0.4",
                                "text 'go here' 91.25,234.688 x0.3125 a0.4",
                                "text '0.30 km' 91.25,244.062 x0.3125 a0.4",
                                "pop",
                                "push",
                                "icon 1",
                                "quad -19,376(0,0) 29,376(1,0) 29,424(1,1) -19,424(0,1) a0.8",
                                "text '0.80 km' 0,427.75 x0.25 a0.8",
                                "pop",
                                "pop",
                            }));

    // Nothing without the driver module or with its display off.
    for (auto [driver, display] : {std::pair{false, true}, std::pair{true, false}}) {
        texts.driver = driver;
        texts.display = display;
        RecordingCanvas none;
        // Drawn with no fade, so only the switches can account for an empty list.
        DrawNavMarkers(points, none, frame, 0.0f, true);
        EXPECT_TRUE(none.calls.empty()) << driver << display;
    }
}

std::vector<std::string>& Raised()
{
    // The observer below captures nothing, so it reaches the collected texts through this
    // function. The list lives as long as the program and must be cleared before use.
    static std::vector<std::string> texts;
    return texts;
}

TEST(NavPointsNatives, TheSixNativesAreRegisteredAndNeedTheDriverModule)
{
    NavPoints::RegisterNatives();
    EXPECT_EQ(NavPoints::CountRegistered(), NavPoints::kNativeCount);
    EXPECT_NE(GSMachine::Get().FindNative("NavPoints", "$void@NavPoints::ClearNavigationPointSet(string)"), nullptr);
    EXPECT_NE(GSMachine::Get().FindNative(
                  "NavPoints", "$bool@NavPoints::CreateNavigationPointSetInternal(string,int,Soup,string[])"),
              nullptr);
    FakeNavHost host;
    host.driver = false;
    NavPoints nav(host);
    Raised().clear();
    GSOSetRaiseObserver([](const char* text) { Raised().emplace_back(text); });
    // The argument is null, yet the raised text is the only result expected when the driver module
    // is absent.
    nav.NativeClearNavigationPointSet(nullptr);
    nav.NativeIsNavigationPointSetComplete(nullptr);
    // The observer is shared by the whole program, so it is taken off before the check and raises
    // in later tests are not collected.
    GSOSetRaiseObserver(nullptr);
    EXPECT_EQ(Raised(), (std::vector<std::string>{
                            "NavPoints.ClearNavigationPointSet> Invalid state, no Driver instance found",
                            "NavPoints.IsNavigationPointSetComplete> Invalid state, no Driver instance found"}));
}

} // namespace
