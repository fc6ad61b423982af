/*
 * Drives trackside triggers from creation to the messages they post as trains are reported near
 * them. A trigger needs its object to be a node of the router; after that, reported distances are
 * judged in periodic passes that run as the world's triggers are stepped. Changes are posted in
 * pairs, from the object to the train and back, and the tests compare the recorded posts in order.
 */
#include "MapKindsTestSupport.h"

#include "context/GSContext.h"
#include "router/GSRouter.h"
#include "trackside/MOTrackside.h"

#include <memory>

using namespace kindstest;

namespace {

class TracksideTriggerTest : public ::testing::Test
{
protected:
    TwoStretchTrack track;
    TestKindWorld world{&track.cel};
    SpecMaker specs;
    GSRuntime::GSContext context;
    std::unique_ptr<MOTrackside> object;

    // Puts the object on the track at 50 m but neither adds it to the router nor calls OnCreated:
    // the order of those two is what the tests vary.
    void MakeAttached(const char* config)
    {
        SpecReference spec = specs.Make(config);
        object.reset(static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
        object->SetTrackpos(Trackpos(&track.cel, track.first, 50.0f, 1));
    }
    void TearDown() override { object.reset(); }
    std::string Owner() const { return std::to_string(object->GetScriptNode()); }
    // Runs the world's triggers for a number of frames of the step.
    void Frames(int n, float step)
    {
        for (int i = 0; i < n; ++i)
            world.UpdateTriggers(step);
    }
};

} // namespace

TEST_F(TracksideTriggerTest, ATriggerMadeBeforeItsNodeIsAttachedWaitsForTheRouter)
{
    MakeAttached("kind \"scenery\"\ntrackside 0\ntrigger 1\n");
    // Created before it is a node, the object asks for time updates instead; the first one after
    // AddNode makes the trigger and ends them.
    object->OnCreated();
    EXPECT_EQ(object->GetTrigger(), nullptr) << "no router yet";
    EXPECT_TRUE(world.HasTimeUpdates(object.get()));
    ASSERT_TRUE(context.router->AddNode(object.get()));
    world.RunTimeUpdates(0.1f);
    ASSERT_NE(object->GetTrigger(), nullptr);
    EXPECT_FALSE(world.HasTimeUpdates(object.get()));
    EXPECT_EQ(world.Triggers().Count(), 1u);
    object->SetIsTrigger(false);
    EXPECT_EQ(object->GetTrigger(), nullptr);
    EXPECT_EQ(world.Triggers().Count(), 0u);
}

TEST_F(TracksideTriggerTest, ReportedTrainsEnterStopAndLeaveAboutThreeTimesASecond)
{
    MakeAttached("kind \"scenery\"\ntrackside 0\ntrigger 1\n");
    ASSERT_TRUE(context.router->AddNode(object.get()));
    // With 30 m outside and 10 m inside, the report at 20 m enters the outer zone alone, and the
    // later one at -3 m enters the inner zone as well.
    object->SetTriggerRadii(30.0f, 10.0f);
    object->OnCreated();
    ASSERT_NE(object->GetTrigger(), nullptr);
    const TracksideTrain train{77, false, nullptr};
    const std::string o = Owner();

    object->ReportTrainDistance(train, 20.0f);
    Frames(3, 0.1f);
    EXPECT_TRUE(world.router.posted.empty()) << "0.3 s is not yet a pass";
    Frames(1, 0.1f);
    EXPECT_EQ(world.router.posted, (std::vector<std::string>{o + ">77 Trigger Enter", "77>" + o + " Object Enter"}));
    EXPECT_EQ(world.trainsAt, (std::vector<int32_t>{77})) << "within the radius";

    world.router.posted.clear();
    object->ReportTrainDistance(TracksideTrain{77, true, nullptr}, -3.0f);
    Frames(4, 0.1f);
    EXPECT_EQ(world.router.posted,
              (std::vector<std::string>{o + ">77 Trigger Stopped", "77>" + o + " Object Stopped",
                                        o + ">77 Trigger InnerEnter", "77>" + o + " Object InnerEnter"}))
        << "a negative distance counts as 0";

    // Entered at the last pass, an object not reported since leaves at the
    // second pass from then; one reported before that pass leaves at it.
    world.router.posted.clear();
    // The outer zone was entered one pass before the inner one, so it is left one pass earlier:
    // passes 1 and 2 in, passes 3 and 4 out.
    Frames(4, 0.1f);
    EXPECT_EQ(world.router.posted, (std::vector<std::string>{o + ">77 Trigger Leave", "77>" + o + " Object Leave"}));
    world.router.posted.clear();
    Frames(4, 0.1f);
    EXPECT_EQ(world.router.posted,
              (std::vector<std::string>{o + ">77 Trigger InnerLeave", "77>" + o + " Object InnerLeave"}));
}

TEST_F(TracksideTriggerTest, TrackMarksPostUnderTheirOwnName)
{
    MakeAttached("kind \"scenery\"\ntrackside 0\ntrigger 1\ntrackmark 1\n");
    ASSERT_TRUE(context.router->AddNode(object.get()));
    object->OnCreated();
    object->ReportTrainDistance(TracksideTrain{5, false, nullptr}, 1.0f);
    Frames(1, 0.5f);
    ASSERT_FALSE(world.router.posted.empty());
    EXPECT_EQ(world.router.posted[0], Owner() + ">5 TrackMark Enter");
    // Beyond the outer radius a report is no presence.
    world.router.posted.clear();
    object->ReportTrainDistance(TracksideTrain{6, false, nullptr}, 25.0f);
    // Two passes are needed: train 5, entered at the last one, leaves at the second. Train 6 at 25
    // m posts nothing in either.
    Frames(2, 0.5f);
    EXPECT_EQ(world.router.posted,
              (std::vector<std::string>{Owner() + ">5 TrackMark Leave", "5>" + Owner() + " Object Leave"}));
}
