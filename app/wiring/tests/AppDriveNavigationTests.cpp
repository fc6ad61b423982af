// The drive's world's navigation points, as the program's drive tells them:
// its world is driven (its interface module has the driver's role), and the
// drive hands out the points' sets with the objects they aim at, each with
// its distance along the track from the train in the way it travels.

#include "AppMapObjects.h"
#include "AppNavigation.h"

#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "MapKindsTestSupport.h"
#include "Objects.h"
#include "navpoints/NavPoints.h"
#include "objects/MapKindWorld.h"
#include "graph/TrackWorldMembers.h"
#include "objects/MapKindSpec.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "trackside/MOTrackside.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace appdrivenavigation {

// A soup of points, each aimed at a target by name, style "by script".
TagContainer PointsAt(const std::vector<std::string>& targets)
{
    TagContainer points = TagContainer::MakeNew();
    for (size_t i = 0; i < targets.size(); ++i) {
        TagContainer point = TagContainer::MakeNew();
        point.SetString(TagContainer::MakeTagName("tobj"), Zel::PString(targets[i].c_str()));
        point.SetInt(TagContainer::MakeTagName("style"), 1);
        points.SetSoup(TagContainer::MakeTagName(std::to_string(i).c_str()), point);
    }
    return points;
}

const drive::DriveNavTargetView* Named(const drive::DriveNavView& view, const std::string& name)
{
    for (const drive::DriveNavTargetView& target : view.targets)
        if (target.name == name)
            return &target;
    return nullptr;
}

class AppDriveNavigation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
        InstallMapObjectServices();
        InstallNavigationServices();
        std::string error;
        ASSERT_TRUE(m_drive.Load(drive::DriveRequest(), error)) << error;
        // The sample's spec manager makes the mark's spec.
        m_specs = std::make_unique<kindstest::SpecMaker>();
        m_markSpec = m_specs->Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");
        // A track mark as the sample's is: a trigger too, so trains report it.
        m_triggerMarkSpec = m_specs->Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\ntrigger 1\n");
    }
    void TearDown() override
    {
        m_markSpec = SpecReference();
        m_triggerMarkSpec = SpecReference();
        m_specs.reset();
    }

    // Places a track mark of the name on the track, metres from the train's
    // front (back for negative), and answers its id.
    uint32_t PlaceMark(const std::string& name, float fromFront) { return Place(m_markSpec, name, fromFront); }
    // An object of the spec placed so, made with the world's kinds as a
    // placement at run time makes it.
    uint32_t Place(const SpecReference& spec, const std::string& name, float fromFront)
    {
        uint32_t stretch = 0;
        float distance = 0.0f;
        EXPECT_TRUE(m_drive.FrontPosition(stretch, distance));
        uint32_t id = kWorldNoId;
        EXPECT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
            Objects* objects = Objects::Find(&world);
            ASSERT_NE(objects, nullptr);
            Trackpos at(TrackWorldMembers::GetWorldCel(world), stretch, distance, 1);
            ASSERT_TRUE(at.Advance(fromFront));
            auto* mark = static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(MapKindWorld::Find(&world)));
            ASSERT_NE(mark, nullptr);
            mark->SetName(name);
            id = objects->AddObject(mark);
            mark->SetTrackpos(at);
        }));
        return id;
    }

    drive::DriveSession m_drive;
    std::unique_ptr<kindstest::SpecMaker> m_specs;
    SpecReference m_markSpec;
    SpecReference m_triggerMarkSpec;
};

// The drive's world has its navigation points and a driving module; a set
// aimed at a mark ahead of the train and one just behind it is told with
// both marks, the one ahead at a positive distance, the one behind at a
// negative one, 180 m apart along the track; driving on brings the mark
// ahead nearer by the distance the train went along the track, and the
// marks left behind come round the loop ahead.
TEST_F(AppDriveNavigation, TheDriveTellsItsPointsTargetsByTheirDistanceAlongTheTrackFromTheTrain)
{
    const uint32_t ahead = PlaceMark("ahead", 150.0f);
    const uint32_t behind = PlaceMark("behind", -30.0f);
    const uint32_t round = PlaceMark("round", -60.0f);
    ASSERT_NE(ahead, kWorldNoId);
    ASSERT_NE(behind, kWorldNoId);
    ASSERT_NE(round, kWorldNoId);
    ASSERT_TRUE(m_drive.WithWorld([](W2WorldState& world, WorldList*) {
        EXPECT_NE(world.GetDriverModule(), nullptr) << "the drive's world is driven";
        NavPoints* nav = NavPoints::Find(&world);
        ASSERT_NE(nav, nullptr);
        ASSERT_EQ(nav->CreateSet("marks", 2, PointsAt({"ahead", "behind", "nowhere", "round"}), {}), nullptr);
    }));
    // The view is taken at each step.
    EXPECT_TRUE(m_drive.NavigationPoints().targets.empty());
    m_drive.Step(0.0f);
    const drive::DriveNavView view = m_drive.NavigationPoints();
    ASSERT_TRUE(view.present);
    ASSERT_EQ(view.targets.size(), 3u) << "only the objects a point aims at";
    const drive::DriveNavTargetView* onward = Named(view, "ahead");
    const drive::DriveNavTargetView* back = Named(view, "behind");
    ASSERT_NE(onward, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(onward->id, ahead);
    EXPECT_FALSE(onward->isVehicle);
    ASSERT_TRUE(onward->hasDistance && onward->alongTrack);
    ASSERT_TRUE(back->hasDistance && back->alongTrack);
    // The front vehicle stands at most its length behind the train's front.
    EXPECT_GE(onward->trackDistance, 150.0f - 0.05f);
    EXPECT_LT(onward->trackDistance, 180.0f);
    EXPECT_LT(back->trackDistance, 0.0f) << "behind the train";
    EXPECT_NEAR(onward->trackDistance - back->trackDistance, 180.0f, 0.05f);
    // The way the train goes is searched first: a mark farther behind is
    // found ahead, round the sample's loop of about 2 km.
    const drive::DriveNavTargetView* loop = Named(view, "round");
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->alongTrack);
    EXPECT_GT(loop->trackDistance, 1900.0f);
    EXPECT_LT(loop->trackDistance, drive::kDriveNavSearch);

    // The record is the world's own: read into other points over the told
    // targets, it gives the same set aimed at the same objects.
    CXStreamDynamicBuffer stream;
    stream.Write(view.record.data(), view.record.size());
    stream.Seek(0, 0);
    class Told final : public NavPointsHost
    {
    public:
        explicit Told(const drive::DriveNavView& v) : m_view(v) {}
        bool IsDriverModuleRunning() const override { return true; }
        bool IsInterfaceDisplayOn() const override { return true; }
        void TriggerSoundEvent(const char*) override {}
        void PostDriverMessage(const char*, const char*) override {}
        void CollectTargets(std::vector<NavTarget>& out) override
        {
            for (const drive::DriveNavTargetView& t : m_view.targets) {
                NavTarget target;
                FindTarget(t.id, target);
                out.push_back(target);
            }
        }
        bool FindTarget(uint32_t id, NavTarget& out) override
        {
            for (const drive::DriveNavTargetView& t : m_view.targets)
                if (t.id == id) {
                    out.id = id;
                    out.name = t.name;
                    return true;
                }
            return false;
        }
        std::string GetInterfaceText(const char* key) override { return key; }

    private:
        const drive::DriveNavView& m_view;
    } told(view);
    NavPoints copy(told);
    copy.Load(stream);
    const NavigationPointSet* set = copy.FindSet("marks");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->points.size(), 4u);
    EXPECT_EQ(set->mode, 2);
    EXPECT_EQ(set->points[0].targetId, ahead);
    EXPECT_EQ(set->points[1].targetId, behind);
    EXPECT_EQ(set->points[2].targetId, kNavNoTarget);
    EXPECT_EQ(set->points[3].targetId, round);

    // Driven on, the mark ahead comes nearer by the distance gone along the track.
    const double start = m_drive.TrackDistance();
    m_drive.SetThrottle(1.0f);
    for (int i = 0; i < 600 && m_drive.TrackDistance() - start < 25.0; ++i)
        m_drive.Step(0.1f);
    const double gone = m_drive.TrackDistance() - start;
    ASSERT_GE(gone, 25.0) << "the train did not move";
    const drive::DriveNavView later = m_drive.NavigationPoints();
    ASSERT_NE(Named(later, "ahead"), nullptr);
    ASSERT_NE(Named(later, "behind"), nullptr);
    EXPECT_NEAR(Named(later, "ahead")->trackDistance, onward->trackDistance - float(gone), 0.1f);
    ASSERT_NE(Named(later, "round"), nullptr);
    EXPECT_NEAR(Named(later, "round")->trackDistance, loop->trackDistance - float(gone), 0.1f);
    // Left farther behind than the way on round the loop is long, the mark
    // just behind is found ahead too, 30 m on from the one farther behind.
    EXPECT_NEAR(Named(later, "behind")->trackDistance, Named(later, "round")->trackDistance + 30.0f, 0.1f);
}

// One point aimed at the target, of the style (0 on arrival, 1 by script, 2 on arrival stopped).
TagContainer PointAt(const std::string& target, int32_t style)
{
    TagContainer points = PointsAt({target});
    TagContainer point = points.GetSoup(TagContainer::MakeTagName("0"));
    point.SetInt(TagContainer::MakeTagName("style"), style);
    points.SetSoup(TagContainer::MakeTagName("0"), point);
    return points;
}

// A train passing track marks placed while the drive runs (made with the
// world's kinds, as a placement at run time makes them, and triggers as the
// sample's mark is) completes a point on arrival aimed at one; a point on
// arrival stopped stays open while the train runs through, and one by
// script only too. A mark that is no trigger is not reported: its point
// stays open.
TEST_F(AppDriveNavigation, ATrainPassingAMarkPlacedAtRunTimeCompletesItsOnArrivalPoint)
{
    struct Case
    {
        const char* set;
        int32_t style;
        bool trigger;
        float ahead;
        bool completes;
    };
    const Case cases[] = {{"arrive", 0, true, 60.0f, true},
                          {"stopped", 2, true, 80.0f, false},
                          {"scripted", 1, true, 100.0f, false},
                          {"no-trigger", 0, false, 110.0f, false}};
    for (const Case& c : cases)
        ASSERT_NE(Place(c.trigger ? m_triggerMarkSpec : m_markSpec, c.set, c.ahead), kWorldNoId) << c.set;
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        NavPoints* nav = NavPoints::Find(&world);
        ASSERT_NE(nav, nullptr);
        for (const Case& c : cases) {
            ASSERT_EQ(nav->CreateSet(c.set, 0, PointAt(c.set, c.style), {}), nullptr);
            EXPECT_NE(nav->FindSet(c.set)->points[0].targetId, kNavNoTarget) << c.set;
        }
    }));
    m_drive.SetThrottle(1.0f);
    for (int32_t i = 0; i < 600 && m_drive.TrackDistance() < 150.0; ++i)
        m_drive.Step(0.1f);
    ASSERT_GE(m_drive.TrackDistance(), 150.0) << "driven past the marks";
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        NavPoints* nav = NavPoints::Find(&world);
        ASSERT_NE(nav, nullptr);
        for (const Case& c : cases)
            EXPECT_EQ(nav->IsSetComplete(c.set), c.completes) << c.set;
    }));
}

} // namespace appdrivenavigation
