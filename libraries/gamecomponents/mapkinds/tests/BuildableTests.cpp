/*
 * Checks how a buildable map object goes from outline to finished mesh, and what its menu, product
 * queues, replication, saved record and script natives do along the way. A fixture builds a house
 * from config text, registers it as a script node and moves it on through world time updates, so
 * progress grows by step times the spec's rate. The test world decides who has authority and
 * records the queues that objects attach or detach. In the build state 0 is not started, 1 is
 * building and 2 is complete.
 */
#include "MapKindsTestSupport.h"

#include "ScriptNativeCall.h"
#include "context/GSContext.h"
#include "items/WorldList.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSRouter.h"
#include "scenery/MOBuildable.h"

#include <cmath>
#include <memory>

using namespace kindstest;

namespace {

// A world whose authority a test can switch off to play a client, and which keeps attached and
// detached queues in call order. The lists hold plain pointers and outlive a house, so a test that
// makes several houses clears them in between.
class BuildWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    bool HasAuthority() const override { return authority; }
    void MarkReplicationDirty(MapKindBase&) override { ++dirty; }
    struct Attached
    {
        MapKindBase* owner;
        ProductQueue* queue;
        uint8_t sub;
        // Compares owner and queue by address, so two queues with equal contents still count as
        // different.
        bool operator==(const Attached& o) const { return owner == o.owner && queue == o.queue && sub == o.sub; }
    };
    void AttachProductQueue(MapKindBase& owner, ProductQueue& queue, uint8_t sub) override
    {
        attached.push_back(Attached{&owner, &queue, sub});
    }
    void DetachProductQueue(ProductQueue& queue) override { detached.push_back(&queue); }
    bool authority = true;
    int dirty = 0;
    std::vector<Attached> attached;
    std::vector<ProductQueue*> detached;
};

// Stages: potential (mesh 0), building-0 (2), building-1 (3), default (1);
// building-3 is not a stage (building-2 is missing).
const char* kHouse = "kind \"buildable\"\n"
                     "mesh-table {\npotential {\n}\ndefault {\n}\nbuilding-0 {\n}\nbuilding-1 {\n}\nbuilding-3 {\n}\n}\n"
                     "building-cost {\nduration 10\n}\n";

class BuildableTest : public ::testing::Test
{
protected:
    // The order of the members matters: the world takes the cell's address, and destruction runs
    // from the last member to the first, so the house goes before the context and world it is
    // registered with.
    WorldCel cel;
    BuildWorld world{&cel};
    SpecMaker specs;
    GSRuntime::GSContext context;
    std::unique_ptr<MOBuildable> house;

    // Replaces the house. The new object is constructed before reset destroys the old one, so on a
    // second call both exist for a moment. It joins the router before OnCreated runs. The function
    // returns void because ASSERT_TRUE needs that.
    void Make(const char* config)
    {
        SpecReference spec = specs.Make(config);
        house.reset(static_cast<MOBuildable*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
        ASSERT_TRUE(context.router->AddNode(house.get()));
        house->OnCreated();
    }
    void Frames(int n, float step)
    {
        for (int i = 0; i < n; ++i)
            world.RunTimeUpdates(step);
    }
    // Cuts each post after its first space: "5>5 Build Started" becomes "Build Started", so
    // expectations do not depend on node numbers.
    std::vector<std::string> Told() const
    {
        std::vector<std::string> told;
        for (const std::string& p : world.router.posted)
            told.push_back(p.substr(p.find(' ') + 1));
        return told;
    }
    // Destroys the house while the rest of the fixture is still whole.
    void TearDown() override { house.reset(); }
};

} // namespace

TEST_F(BuildableTest, ABuildRunsThroughItsStagesAndCompletesAfterItsDuration)
{
    Make(kHouse);
    EXPECT_EQ(house->GetBuildState(), 0);
    EXPECT_EQ(house->GetShownMesh(), 0) << "the outline";
    // Duration 10 gives 1 / 10 of the build per second.
    EXPECT_FLOAT_EQ(house->GetBuildRate(), 0.1f);
    EXPECT_FALSE(house->StartBuild()) << "false once started";
    EXPECT_EQ(Told(), (std::vector<std::string>{"Build Started"}));

    // Four stages: progress 0.2 shows stage 1, 0.5 stage 2, 0.7 the finished mesh.
    const struct
    {
        int frames;
        int stage;
        int mesh;
    } steps[] = {{2, 1, 2}, {3, 2, 3}, {2, 3, 1}};
    // Each row goes on from the last: 2, 5 and 7 frames in all, each adding 1.0 * 0.1.
    for (const auto& s : steps) {
        Frames(s.frames, 1.0f);
        EXPECT_EQ(house->GetShownStage(), s.stage) << house->GetBuildProgress();
        EXPECT_EQ(house->GetShownMesh(), s.mesh);
        // The finished mesh already shows at 0.7, yet the build is not complete until its progress
        // reaches 1.
        EXPECT_EQ(house->GetBuildState(), 1);
    }
    house->SetPaused(true);
    Frames(10, 1.0f);
    EXPECT_FLOAT_EQ(house->GetBuildProgress(), 0.7f) << "a paused build keeps its progress";
    EXPECT_TRUE(world.HasTimeUpdates(house.get())) << "and stays on the update list";
    house->SetPaused(false);
    // Seven frames and two more make 0.9, still building. The next two pass the tenth frame, so a
    // float sum of 0.1 steps that falls just short of 1 does not matter.
    Frames(2, 1.0f);
    EXPECT_EQ(house->GetBuildState(), 1);
    Frames(2, 1.0f);
    EXPECT_EQ(house->GetBuildState(), 2);
    // Eleven steps of 0.1 would be 1.1, but progress ends at exactly 1.
    EXPECT_FLOAT_EQ(house->GetBuildProgress(), 1.0f);
    EXPECT_EQ(house->GetShownMesh(), 1);
    EXPECT_EQ(Told(), (std::vector<std::string>{"Build Started", "Build Completed"}));
    EXPECT_TRUE(house->StartBuild()) << "a complete build starts nothing";
    EXPECT_EQ(Told().size(), 2u);
}

TEST_F(BuildableTest, NoDurationCompletesOnTheFirstUpdateAndNoPotentialMeansComplete)
{
    Make("kind \"buildable\"\nmesh-table {\npotential {\n}\ndefault {\n}\n}\n");
    EXPECT_EQ(house->GetBuildRate(), 0.0f);
    house->StartBuild();
    // Even a step of zero seconds completes a build without a duration. Progress must not come
    // from dividing by that missing duration, hence the check below that it is finite.
    Frames(1, 0.0f);
    EXPECT_EQ(house->GetBuildState(), 2);
    EXPECT_TRUE(std::isfinite(house->GetBuildProgress()));
    EXPECT_EQ(house->GetShownMesh(), 1);

    // Without a "potential" mesh there is no outline to start from, so the object is complete from
    // the start, in spite of its building stage and its duration.
    Make("kind \"buildable\"\nmesh-table {\ndefault {\n}\nbuilding-0 {\n}\n}\nbuilding-cost {\nduration 5\n}\n");
    EXPECT_EQ(house->GetBuildState(), 2);
    EXPECT_EQ(house->GetBuildProgress(), 1.0f);
    EXPECT_EQ(house->GetShownMesh(), -1);
    for (const MapKindBase::ContextMenuItem& item : house->GetContextMenuItems(false))
        EXPECT_NE(item.id, "build");
}

// A buildable's product queues are its spec's, buildable or not; in a list
// they join the world's replication under the subs after its junctions',
// and leave it with the list.
TEST_F(BuildableTest, ItsProductQueuesJoinTheWorldsReplicationWhileItIsInAList)
{
    const char* queues = "queues {\ncoal {\nsize 12\n}\nparcels {\nsize 3\n}\n}\n";
    // The first pass is a real build in state 0, the second has no mesh table and so starts
    // complete; the queues must behave alike in both.
    for (const bool buildable : {true, false}) {
        SCOPED_TRACE(buildable);
        world.attached.clear();
        world.detached.clear();
        Make((std::string(buildable ? kHouse : "kind \"buildable\"\n") + queues).c_str());
        EXPECT_EQ(house->GetBuildState(), buildable ? 0 : 2);
        ASSERT_EQ(house->CountQueues(), 2u);
        EXPECT_EQ(house->GetQueue(0)->GetSize(), 12);
        EXPECT_EQ(house->GetQueue(1)->GetSize(), 3);
        EXPECT_EQ(house->GetQueue(2), nullptr);
        EXPECT_EQ(house->FindQueue("parcels"), 1);
        EXPECT_EQ(house->FindQueue("steel"), -1);
        EXPECT_TRUE(world.attached.empty()) << "not before it is in a list";

        WorldList list(nullptr, 9, 9);
        // Joining the list is what attaches the queues; making the object and calling OnCreated
        // did not.
        ASSERT_NE(list.Add(house.get(), 0), kWorldNoId);
        const uint8_t base = MapKindWorld::kQueueSubBase;
        // Queues take consecutive subs in spec order. The cast is needed because base + 1 is an
        // int, which braces refuse to narrow to uint8_t.
        EXPECT_EQ(world.attached, (std::vector<BuildWorld::Attached>{{house.get(), house->GetQueue(0), base},
                                                                     {house.get(), house->GetQueue(1), uint8_t(base + 1)}}));
        list.Remove(house.get());
        EXPECT_EQ(world.detached, (std::vector<ProductQueue*>{house->GetQueue(0), house->GetQueue(1)}));
        house.reset();
    }
    // Without "queues" there are none, and nothing joins.
    world.attached.clear();
    Make(kHouse);
    EXPECT_EQ(house->CountQueues(), 0u);
    WorldList list(nullptr, 9, 9);
    ASSERT_NE(list.Add(house.get(), 0), kWorldNoId);
    EXPECT_TRUE(world.attached.empty());
    list.Remove(house.get());
}

TEST_F(BuildableTest, CancellingMenusAndAClientThatOnlyFollows)
{
    Make(kHouse);
    std::vector<std::string> ids;
    for (const MapKindBase::ContextMenuItem& item : house->GetContextMenuItems(true))
        ids.push_back(item.id);
    // The first item follows the build state, "build" before the start and "cancel-build" during
    // it; "get-out" appears only when the argument says the driver is inside.
    EXPECT_EQ(ids, (std::vector<std::string>{"build", "-", "view-details", "get-out"}));
    house->OnContextMenuItem("build");
    EXPECT_EQ(house->GetBuildState(), 1);
    ids.clear();
    for (const MapKindBase::ContextMenuItem& item : house->GetContextMenuItems(false))
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"cancel-build", "-", "view-details"}));
    Frames(3, 1.0f);
    // This flag stops the menu item only. A direct CancelBuild call still works and puts progress
    // and mesh back to the outline.
    house->EnableUserCancel(false);
    house->OnContextMenuItem("cancel-build");
    EXPECT_EQ(house->GetBuildState(), 1) << "the user may not cancel";
    EXPECT_TRUE(house->CancelBuild());
    EXPECT_EQ(house->GetBuildState(), 0);
    EXPECT_EQ(house->GetBuildProgress(), 0.0f);
    EXPECT_EQ(house->GetShownMesh(), 0);
    EXPECT_FALSE(house->CancelBuild()) << "nothing to cancel";

    house->StartBuild();
    Frames(4, 1.0f);
    // The state is written at 0.4, after four frames and before authority is lost, so the updates
    // run later for the client cannot change what it reads.
    CXStreamDynamicBuffer state;
    ASSERT_TRUE(house->WriteReplicationState(0x1001, 3, state));
    EXPECT_FALSE(house->WriteReplicationState(0x1001, 1, state));
    world.authority = false;
    SpecReference spec = specs.Make(kHouse);
    // A second object in the same world plays the client; it is never added to the router.
    std::unique_ptr<MOBuildable> client(static_cast<MOBuildable*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
    client->OnCreated();
    client->StartBuild();
    for (int i = 0; i < 20; ++i)
        world.RunTimeUpdates(1.0f);
    EXPECT_EQ(client->GetBuildProgress(), 0.0f) << "a client never advances the build";
    ReadStream in(Bytes(state));
    // The client takes progress from the stream, and with it the ban on cancelling that was set on
    // the house, which its own spec does not give.
    ASSERT_TRUE(client->ReadReplicationState(0x1003, 3, in.stream));
    EXPECT_FLOAT_EQ(client->GetBuildProgress(), 0.4f);
    EXPECT_EQ(client->GetShownStage(), 2);
    EXPECT_FALSE(client->IsUserCancelAllowed());
    // Without a position to measure from the object counts as relevant; a viewer at 2600 is too
    // far away.
    EXPECT_TRUE(house->IsRelevantTo(nullptr));
    const WorldCoordinate far = At(2600, 0);
    EXPECT_FALSE(house->IsRelevantTo(&far));
}

TEST_F(BuildableTest, TheRecordRoundTripsAndOlderVersionsLoad)
{
    Make(kHouse);
    house->StartBuild();
    Frames(3, 1.0f);
    house->EnableUserStart(false);
    CXStreamDynamicBuffer out;
    house->Save(out);
    const std::vector<uint8_t> saved = Bytes(out);
    SpecReference spec = specs.Make(kHouse);
    std::unique_ptr<MOBuildable> back(static_cast<MOBuildable*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
    ReadStream in(saved);
    back->Load(in.stream);
    EXPECT_EQ(back->GetBuildState(), 1);
    EXPECT_FLOAT_EQ(back->GetBuildProgress(), 0.3f);
    EXPECT_FALSE(back->IsUserStartAllowed());
    // Load itself puts a running build on the update list; OnCreated was not called on this
    // object.
    EXPECT_TRUE(world.HasTimeUpdates(back.get())) << "a loaded build goes on";
    CXStreamDynamicBuffer again;
    back->Save(again);
    EXPECT_EQ(Bytes(again), saved);

    // Version 0: progress and state only; the flags stay as made.
    std::vector<uint8_t> old(saved.begin(), saved.end() - 19);
    // The last 19 bytes, the buildable's own part, were cut off and 12 are put in their place:
    // version 0, progress 0.5 and state 1. If that part changes size, the 19 must change too.
    PutU32(old, 0);
    PutF32(old, 0.5f);
    PutU32(old, 1);
    std::unique_ptr<MOBuildable> older(static_cast<MOBuildable*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
    ReadStream in0(old);
    older->Load(in0.stream);
    EXPECT_FLOAT_EQ(older->GetBuildProgress(), 0.5f);
    EXPECT_TRUE(older->IsUserStartAllowed());
    // The old record holds no rate, so it comes from the spec's duration of 10.
    EXPECT_FLOAT_EQ(older->GetBuildRate(), 0.1f);
}

TEST_F(BuildableTest, TheBuildableNatives)
{
    Make(kHouse);
    MOBuildable::RegisterNatives();
    // Finds a native by its full signature and runs it on the house. Arguments and result travel
    // as 64-bit values, so false reads as 0. ASSERT_NE cannot be used here, because the lambda
    // returns a value.
    const auto call = [&](const char* signature, std::vector<uint64_t> args = {}) {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("Buildable", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, house.get(), args).value;
    };
    EXPECT_EQ(call("$bool@Buildable::StartBuild()"), 0u);
    EXPECT_EQ(call("$int@Buildable::GetBuildingState()"), 1u);
    call("$void@Buildable::SetBuildingState(int)", {7});
    EXPECT_EQ(house->GetBuildState(), 7) << "stored as it is";
    call("$void@Buildable::SetBuildingPaused(bool)", {1});
    // The state is 7 by now, not 1, so the pause is ignored, and the cancel below returns 0 for
    // the same reason.
    EXPECT_FALSE(house->IsPaused()) << "only a running build pauses";
    EXPECT_EQ(call("$bool@Buildable::CancelBuild()"), 0u);
}
