/*
 * Checks that edits to track, bridges and layers can be recorded, undone and redone, and that
 * track and layer files survive a round trip through the world. The fixture builds a world with
 * the track's members and undo kinds installed, and Run posts test bodies to it as jobs that use
 * the cel, the layer table and the history. Edits go between BeginStep and EndStep, with a changed
 * item recorded before the change and a created one after it. Many results are compared as saved
 * bytes, so a difference outside the route's files needs its own check.
 */
#include "TrackTestSupport.h"

#include "graph/GroundVertexRect.h"
#include "graph/TrackBridge.h"
#include "graph/LayerTable.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackWorldFiles.h"
#include "graph/TrackWorldMembers.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "undo/UndoHistory.h"
#include "undo/UndoStateBuffer.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trackundotest {

// The one asset that RailSpecs resolves. Tests that need a stretch with an unknown asset use
// KUID(1, 2, 0) instead.
const KUID kRail{88, 1000, 0};

// Answers asset questions from memory, so a split can resolve a stretch's asset without any
// installed content. The cel is given a pointer to it, so it has to outlive the world.
class RailSpecs : public TrackSpecLookup
{
public:
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        // An unknown asset returns false and leaves marks as the caller passed it. The refused
        // split at the end of the split test rests on this answer.
        if (!(kuid == kRail))
            return false;
        // Reset first, so that nothing the caller had in marks stays beside the two fields set
        // below.
        marks = TrackSpecMarks();
        marks.isTrack = true;
        marks.build = 4.2f;
        return true;
    }
    bool IsTrackCompatible(const KUID& a, const KUID& b) const override { return a == kRail && b == kRail; }
};

template <typename F>
bool OnWorldThread(W2WorldState& world, F&& body)
{
    return vosktest::RunPostedJob(world, body);
}

// A world whose track parts are the track's own, with undo kinds installed.
class TrackUndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().StartEmptySettings();
        // Set explicitly, because the tests count recorded steps and undo them.
        KOBSetSettingBool("general", "disable-undo", false);
        // The member services and the undo kinds are installed before the world is made, so they
        // are already in place when its constructor runs.
        W2WorldMemberServices::Install(&members);
        TrackUndoItems::Install();
        world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("undo"));
        // Done as a posted job like the tests' own work on the cel. Without the lookup the cel
        // would not have kRail's marks from RailSpecs.
        Run([&] { Cel().SetTrackSpecLookup(&specs); });
    }
    void TearDown() override
    {
        // The order here mirrors SetUp. The history is emptied while the world and its parts still
        // exist, then the world goes, and the services are taken away last, so nothing is
        // destroyed after what it was built on.
        Run([&] { world->GetUndoHistory()->Clear(); });
        world.reset();
        TrackUndoItems::Uninstall();
        W2WorldMemberServices::Install(nullptr);
    }
    // A failed ASSERT inside body returns from the lambda alone, and one in Run returns from Run
    // alone. Statements after a Run call therefore still execute, and a test that calls Run in a
    // loop goes on to its next case.
    template <typename F>
    void Run(F&& body)
    {
        ASSERT_TRUE(OnWorldThread(*world, body));
    }
    WorldCel& Cel() { return *TrackWorldMembers::GetWorldCel(*world); }
    LayerTable& Layers() { return *TrackWorldMembers::GetLayerTable(*world); }
    UndoHistory& History() { return *world->GetUndoHistory(); }
    // Makes two new vertices and a stretch between them and returns the stretch's id. It never
    // reuses a vertex, so two calls with the same point give unconnected track. The edit is not
    // recorded in any undo step.
    uint32_t Track(float x0, float y0, float x1, float y1, uint8_t layer)
    {
        const uint32_t a = Cel().NewTrackVertex(At(x0, y0));
        const uint32_t b = Cel().NewTrackVertex(At(x1, y1));
        const uint32_t s = Cel().Connect(a, b, layer);
        // A split needs an asset that resolves, so the stretch gets the one RailSpecs knows.
        Cel().GetTrackStretch(s)->SetTrackAsset(kRail);
        return s;
    }
    // The route's track file and layer table, as saved.
    std::string Files()
    {
        // Session track and session layers are left out of the result, so an edit to them would
        // not show in a comparison of two of these strings.
        CXStreamDynamicBuffer track, layers;
        Cel().Save(track, WorldCel::kMaskRoute);
        Layers().Save(layers, 1);
        // The strings are built with explicit sizes because the data is binary: a zero byte inside
        // it must not end the text early.
        return std::string(reinterpret_cast<const char*>(track.GetData()), track.GetSize()) + "|" +
               std::string(reinterpret_cast<const char*>(layers.GetData()), layers.GetSize());
    }

    // Members are destroyed in reverse order, so members and specs, declared before world, outlive
    // it even if TearDown has not already reset it.
    TrackWorldMembers members{nullptr, nullptr};
    RailSpecs specs;
    std::unique_ptr<W2WorldState> world;
};

TEST_F(TrackUndoTest, AnEditScriptUndoneGivesTheOriginalFilesAndRedoneTheEditedOnes)
{
    Run([&] {
        uint8_t main = 0, branch = 0;
        ASSERT_TRUE(Layers().AddLayer("main", 1, main));
        ASSERT_TRUE(Layers().AddLayer("branch", 1, branch));
        const uint32_t line = Track(0, 0, 100, 0, main);
        Track(0, 50, 100, 50, branch);
        // Taken before the first step opens. The two lines above belong to no step, so undoing
        // everything must stop at this state and not at an empty world.
        const std::string original = Files();

        // Create: a new stretch with its two vertices.
        UndoStateBuffer* step = History().BeginStep();
        const uint32_t a = Cel().NewTrackVertex(At(0, 100));
        const uint32_t b = Cel().NewTrackVertex(At(80, 100));
        const uint32_t made = Cel().Connect(a, b, main);
        Cel().GetTrackStretch(made)->SetTrackAsset(kRail);
        // Creations are recorded once the items exist and are complete, here after the asset is
        // set. Both vertices come before the stretch that joins them.
        step->RecordCreate(TrackUndoItems::FromVertex(Cel().GetTrackVertex(a), false));
        step->RecordCreate(TrackUndoItems::FromVertex(Cel().GetTrackVertex(b), false));
        step->RecordCreate(TrackUndoItems::FromStretch(Cel().GetTrackStretch(made), false));
        History().EndStep();

        // Split the first line in the middle.
        step = History().BeginStep();
        // SplitAt is handed the step and does its own recording, so the test adds nothing by hand.
        // It returns the id of the new middle vertex, or kWorldNoId when it refuses.
        const uint32_t middle = Cel().GetTrackStretch(line)->SplitAt(50.0f, step);
        ASSERT_NE(middle, kWorldNoId);
        History().EndStep();

        // Move the end of the line.
        step = History().BeginStep();
        // This is the line's start vertex, at (0, 0), which the split at 50 left with the first
        // half. It is recorded before SetPosition, so that the step holds the old place.
        TrackVertex* end = Cel().GetTrackVertex(uint32_t(Cel().GetTrackStretch(line)->GetStartVertexId()));
        step->RecordModify(TrackUndoItems::FromVertex(end, false));
        end->SetPosition(At(-10, 5));
        History().EndStep();

        // Delete the branch layer, with its track.
        step = History().BeginStep();
        // Ids 0 to 63 are all recorded, not just branch, and this happens before DeleteLayer so
        // that the step holds the table as it was.
        for (int id = 0; id < 64; ++id)
            step->RecordModify(TrackUndoItems::FromLayer(uint8_t(id), false));
        LayerChange change;
        ASSERT_TRUE(Layers().DeleteLayer(branch, change));
        // The deletion takes two calls: DeleteLayer alters the table and fills change, then the
        // cel applies that change to its track. Both belong inside the same step, or one undo
        // would not bring back layer and track together.
        Cel().ApplyLayerChange(change);
        History().EndStep();
        const std::string edited = Files();
        EXPECT_NE(edited, original);
        // Create, split, move and layer deletion make one step each, however many items a step
        // holds.
        EXPECT_EQ(History().UndoCount(), 4u);
        EXPECT_TRUE(History().IsRouteModified());

        WorldBox box;
        int undone = 0;
        // Undo returns false when no step is left, which ends the loop. The box is passed because
        // the call needs one; its content is not checked here.
        while (History().Undo(box))
            ++undone;
        EXPECT_EQ(undone, 4);
        EXPECT_EQ(Files(), original) << "undo-all gives the original files";
        while (History().Redo(box)) {
        }
        EXPECT_EQ(Files(), edited) << "redo-all gives the edited ones";
        // A second pass backwards shows that redoing leaves steps that can be undone again, not
        // just once.
        while (History().Undo(box)) {
        }
        EXPECT_EQ(Files(), original) << "and undo again the original";
    });
}

// The split keeps the stretch's first half and makes the second one, and a
// stretch whose asset does not resolve is not split.
TEST_F(TrackUndoTest, ASplitSharesTheStretchAtItsNewVertex)
{
    Run([&] {
        const uint32_t line = Track(0, 0, 100, 0, 0);
        FakeTrackObject near(0x1), far(0x1);
        TrackStretch* s = Cel().GetTrackStretch(line);
        // The objects stand on either side of the split at 40: the one at 20 stays on the first
        // half, and the one at 70 moves to the second, where it is 70 - 40 = 30 from the new
        // start.
        s->Attach(&near, 20.0f, 1);
        s->Attach(&far, 70.0f, 1);
        const uint32_t middle = s->SplitAt(40.0f, nullptr);
        ASSERT_NE(middle, kWorldNoId);
        EXPECT_EQ(uint32_t(s->GetEndVertexId()), middle);
        EXPECT_NEAR(s->GetLength(), 40.0f, 1e-3);
        ASSERT_EQ(Cel().CountStretches(), 2u);
        TrackStretch* second = nullptr;
        // SplitAt returns the vertex and not the new stretch, so the second half is found as the
        // one item that is not s.
        Cel().Stretches().ForEach([&](WorldListItem* item) {
            if (item != s)
                second = static_cast<TrackStretch*>(item);
        });
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(uint32_t(second->GetStartVertexId()), middle);
        EXPECT_EQ(second->GetTrackKUID(), kRail);
        ASSERT_EQ(s->GetAttached().size(), 1u);
        ASSERT_EQ(second->GetAttached().size(), 1u);
        EXPECT_EQ(second->GetAttached()[0].object, &far);
        EXPECT_NEAR(second->GetAttached()[0].fromStart, 30.0f, 1e-3);
        // The objects are locals of this lambda while the stretches live on in the world, so they
        // are detached before they go out of scope.
        s->Detach(&near);
        second->Detach(&far);

        const uint32_t other = Track(0, 30, 100, 30, 0);
        // RailSpecs does not know this asset, so the split is refused although 50 lies well within
        // the stretch.
        Cel().GetTrackStretch(other)->SetTrackAsset(KUID(1, 2, 0));
        EXPECT_EQ(Cel().GetTrackStretch(other)->SplitAt(50.0f, nullptr), kWorldNoId);
    });
}

// A join is the opposite of a split, whichever way the two stretches run:
// one stretch from the near end to the far end, the middle vertex gone, and
// the objects of both where they stood along the track, facing as they did.
TEST_F(TrackUndoTest, AJoinMakesOneStretchOfTwoKeepingTheirObjectsWhereTheyStood)
{
    struct Case
    {
        bool firstRunsIn;   // the kept stretch runs towards the middle
        bool secondRunsOut; // the other runs away from it
    };
    // All four pairings of directions, because a join may have to turn one stretch round, which
    // changes distances and facings along it.
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "in " << c.firstRunsIn << " out " << c.secondRunsOut);
        Run([&] {
            const uint32_t near = Cel().NewTrackVertex(At(0, 0));
            const uint32_t middle = Cel().NewTrackVertex(At(40, 0));
            const uint32_t far = Cel().NewTrackVertex(At(100, 0));
            const uint32_t first = c.firstRunsIn ? Cel().Connect(near, middle) : Cel().Connect(middle, near);
            const uint32_t second = c.secondRunsOut ? Cel().Connect(middle, far) : Cel().Connect(far, middle);
            TrackStretch* kept = Cel().GetTrackStretch(first);
            kept->SetTrackAsset(kRail);
            Cel().GetTrackStretch(second)->SetTrackAsset(kRail);
            // 10 m and 60 m from the near end, both facing the far end.
            FakeTrackObject behind(0x1), beyond(0x1);
            // Distances count from each stretch's own start. If the kept one runs from the middle
            // at 40 back to 0, the object at 10 is 40 - 10 = 30 along it and faces against it,
            // hence 0. Likewise the object at 60 is 20 from the middle, or 100 - 60 = 40 from the
            // far end.
            kept->Attach(&behind, c.firstRunsIn ? 10.0f : 30.0f, c.firstRunsIn ? 1 : 0);
            Cel().GetTrackStretch(second)->Attach(&beyond, c.secondRunsOut ? 20.0f : 40.0f, c.secondRunsOut ? 1 : 0);

            ASSERT_TRUE(kept->JoinAt(middle, nullptr));
            EXPECT_EQ(Cel().GetTrackVertex(middle), nullptr);
            EXPECT_EQ(Cel().GetTrackStretch(second), nullptr);
            ASSERT_EQ(Cel().CountStretches(), 1u);
            // The test accepts either direction for the joined stretch and adapts to it. Run
            // outwards, the objects are at 10 and 60 with forward 1; run the other way, at 90 and
            // 40 with forward 0.
            const bool outwards = uint32_t(kept->GetStartVertexId()) == near;
            EXPECT_EQ(uint32_t(outwards ? kept->GetEndVertexId() : kept->GetStartVertexId()), far);
            EXPECT_NEAR(kept->GetLength(), 100.0f, 1e-2);
            ASSERT_EQ(kept->GetAttached().size(), 2u);
            // Looked up by object, so the order in which the join lists them does not matter.
            std::map<const TrackObject*, TrackStretch::Attached> on;
            for (const TrackStretch::Attached& a : kept->GetAttached())
                on[a.object] = a;
            for (const auto& [object, fromNear] : {std::pair<const TrackObject*, float>{&behind, 10.0f}, {&beyond, 60.0f}}) {
                ASSERT_EQ(on.count(object), 1u);
                EXPECT_NEAR(on[object].fromStart, outwards ? fromNear : 100.0f - fromNear, 1e-2);
                EXPECT_EQ(on[object].forward, outwards ? 1 : 0) << "it still faces the far end";
            }
            kept->Detach(&behind);
            kept->Detach(&beyond);
            // The cases share one world, and the next one expects a single stretch after its join.
            // The stretch goes first, since its vertices are orphans only once nothing links them.
            Cel().DeleteTrackStretch(first);
            Cel().DeleteOrphanVertices();
        });
    }
}

// What may not be made one: the stretches stay as they were.
TEST_F(TrackUndoTest, AJoinIsRefusedWhereTwoStretchesCannotBeOne)
{
    // In turn: assets differ, layers differ, a third stretch meets the middle vertex, both
    // stretches have the same two ends, another stretch already links the outer ends, and the
    // vertex given is not an end of the first stretch.
    enum Shape { kOtherAsset, kOtherLayer, kJunction, kLoop, kAlreadyJoined, kNotAnEnd };
    for (const Shape shape : {kOtherAsset, kOtherLayer, kJunction, kLoop, kAlreadyJoined, kNotAnEnd}) {
        SCOPED_TRACE(testing::Message() << "shape " << int(shape));
        Run([&] {
            const uint32_t near = Cel().NewTrackVertex(At(0, 0));
            const uint32_t middle = Cel().NewTrackVertex(At(40, 0));
            // For the loop there is no third vertex: the second stretch runs from the middle back
            // to near, so a join would start and end at the same vertex.
            const uint32_t far = shape == kLoop ? near : Cel().NewTrackVertex(At(100, 0));
            const uint32_t first = Cel().Connect(near, middle);
            const uint32_t second = Cel().Connect(middle, far, shape == kOtherLayer ? 1 : 0);
            Cel().GetTrackStretch(first)->SetTrackAsset(kRail);
            Cel().GetTrackStretch(second)->SetTrackAsset(shape == kOtherAsset ? KUID(1, 2, 0) : kRail);
            if (shape == kJunction)
                Cel().Connect(middle, Cel().NewTrackVertex(At(40, 50)));
            if (shape == kAlreadyJoined)
                Cel().Connect(near, far);
            // Count and files are taken after the shape is complete, so that they include its
            // extra stretch.
            const uint32_t stretches = Cel().CountStretches();
            const std::string before = Files();
            EXPECT_FALSE(Cel().GetTrackStretch(first)->JoinAt(shape == kNotAnEnd ? far : middle, nullptr));
            EXPECT_EQ(Cel().CountStretches(), stretches);
            EXPECT_EQ(Files(), before);
            // The test comes before the decrement, so the ids run from the limit less one down to
            // 0 without the unsigned value wrapping inside the loop.
            for (uint32_t id = Cel().GetTrackStretchIdLimit(); id-- > 0;)
                Cel().DeleteTrackStretch(id);
            Cel().DeleteOrphanVertices();
        });
    }
}

// Undone, the join gives the track file the split left; redone, the joined one.
TEST_F(TrackUndoTest, AJoinUndoesToTheTwoStretchesAndRedoesToOne)
{
    Run([&] {
        const uint32_t line = Track(0, 0, 100, 0, 0);
        // The split is made without a step, so the join is the one recorded edit and a single Undo
        // returns to two stretches, not to the uncut line.
        const uint32_t middle = Cel().GetTrackStretch(line)->SplitAt(40.0f, nullptr);
        ASSERT_NE(middle, kWorldNoId);
        const std::string split = Files();
        UndoStateBuffer* step = History().BeginStep();
        ASSERT_TRUE(Cel().GetTrackStretch(line)->JoinAt(middle, step));
        History().EndStep();
        const std::string joined = Files();
        EXPECT_NE(joined, split);
        EXPECT_EQ(Cel().CountStretches(), 1u);
        WorldBox box;
        ASSERT_TRUE(History().Undo(box));
        EXPECT_EQ(Files(), split);
        // The middle vertex must return under its old id, since the restored stretches refer to
        // their ends by id.
        EXPECT_NE(Cel().GetTrackVertex(middle), nullptr);
        EXPECT_EQ(Cel().CountStretches(), 2u);
        ASSERT_TRUE(History().Redo(box));
        EXPECT_EQ(Files(), joined);
    });
}

TEST_F(TrackUndoTest, StretchesRecordTheirEndsAsContextAndLayersTheirKind)
{
    Run([&] {
        uint8_t session = 0;
        ASSERT_TRUE(Layers().AddLayer("later", 2, session));
        const uint32_t line = Track(0, 0, 10, 0, session);
        UndoItemRefList related;
        TrackUndoItems::FromStretch(Cel().GetTrackStretch(line), false).CollectRelated(*world, related);
        // The two end vertices come first, marked as context, and the stretch itself last, not as
        // context. Its layer was added with kind 2, which makes it a session item.
        ASSERT_EQ(related.Size(), 3u);
        EXPECT_EQ(related[0].kind, UndoItemRef::kTrackVertex);
        EXPECT_TRUE(related[0].context);
        EXPECT_EQ(related[2].kind, UndoItemRef::kTrackStretch);
        EXPECT_FALSE(related[2].context);
        EXPECT_TRUE(related[2].IsSessionItem(*world));
        EXPECT_FALSE(related[2].IsRouteItem(*world));
        EXPECT_TRUE(TrackUndoItems::FromLayer(session, false).IsSessionItem(*world));
        EXPECT_TRUE(TrackUndoItems::FromLayer(3, false).IsRouteItem(*world));

        // A deleted layer comes back with its name.
        UndoStateBuffer* step = History().BeginStep();
        step->RecordModify(TrackUndoItems::FromLayer(session, false));
        // Writes the absent state straight into the table, with an empty name, so the undo has to
        // bring back both the layer and its name from the record.
        Layers().RestoreLayer(session, false, 0, std::string());
        History().EndStep();
        WorldBox box;
        ASSERT_TRUE(History().Undo(box));
        EXPECT_TRUE(Layers().HasLayer(session));
        EXPECT_EQ(Layers().GetLayerName(session), "later");
    });
}

// Bridge entries come from files: two bridges naming each other (or one
// naming itself) as their carried track must not make the walk endless.
TEST_F(TrackUndoTest, BridgesWhoseEntriesNameBridgesAreRecordedWithoutEndlessWalks)
{
    Run([&] {
        const uint32_t a = Cel().NewTrackVertex(At(0, 0)), b = Cel().NewTrackVertex(At(100, 0));
        const uint32_t c = Cel().NewTrackVertex(At(0, 50)), d = Cel().NewTrackVertex(At(100, 50));
        const uint32_t first = Cel().NewTrackBridge(0), second = Cel().NewTrackBridge(0);
        // A bridge made by NewTrackBridge has no ends yet, so its id is added to the vertices by
        // hand. Connect does this work for plain stretches.
        Cel().GetTrackVertex(a)->AddLink(int32_t(first));
        Cel().GetTrackVertex(b)->AddLink(int32_t(first));
        Cel().GetTrackVertex(c)->AddLink(int32_t(second));
        Cel().GetTrackVertex(d)->AddLink(int32_t(second));
        auto* one = dynamic_cast<TrackBridge*>(Cel().GetTrackStretch(first));
        auto* two = dynamic_cast<TrackBridge*>(Cel().GetTrackStretch(second));
        ASSERT_TRUE(one && two);
        // The first bridge carries the second and, in its other entry, itself; the second carries
        // the first. Following carried bridges would lead from one to two and back again.
        one->ReplaceTrackEntries({{int32_t(c), int32_t(d), int32_t(second)}, {-1, -1, int32_t(first)}});
        two->ReplaceTrackEntries({{int32_t(a), int32_t(b), int32_t(first)}});
        UndoItemRefList related;
        TrackUndoItems::FromStretch(one, false).CollectRelated(*world, related);
        // Carried entries that are themselves bridges add nothing to the list, so what remains is
        // two vertices and the bridge.
        ASSERT_EQ(related.Size(), 3u) << "its ends and itself";
        EXPECT_EQ(related[2].kind, UndoItemRef::kTrackStretch);
        // The circle is taken apart before the body ends, so that teardown does not meet it.
        one->ReplaceTrackEntries({});
        two->ReplaceTrackEntries({});
    });
}

// A bridge's fixed height is one edit of the bridge and the tracks it
// carries, recorded and undone together.
TEST_F(TrackUndoTest, ABridgesFixedHeightIsRecordedWithTheTracksItCarries)
{
    Run([&] {
        const uint32_t a = Cel().NewTrackVertex(At(0, 0)), b = Cel().NewTrackVertex(At(100, 0));
        const uint32_t id = Cel().NewTrackBridge(0);
        Cel().GetTrackVertex(a)->AddLink(int32_t(id));
        Cel().GetTrackVertex(b)->AddLink(int32_t(id));
        auto* bridge = dynamic_cast<TrackBridge*>(Cel().GetTrackStretch(id));
        ASSERT_NE(bridge, nullptr);
        std::vector<uint32_t> carried;
        for (float side : {5.0f, -5.0f}) {
            const uint32_t c = Cel().NewTrackVertex(At(0, side)), d = Cel().NewTrackVertex(At(100, side));
            carried.push_back(Cel().Connect(c, d));
            bridge->AddTrackEntry({int32_t(c), int32_t(d), int32_t(carried.back())});
        }
        TrackStretch& asStretch = *bridge;
        // Keeps the stretches of a list in their order and drops vertices, so the expectations
        // below can compare ids alone.
        const auto ids = [](const UndoItemRefList& list) {
            std::vector<uint32_t> out;
            for (size_t i = 0; i < list.Size(); ++i)
                if (list[i].kind == UndoItemRef::kTrackStretch)
                    out.push_back(list[i].id);
            return out;
        };

        UndoStateBuffer* step = History().BeginStep();
        asStretch.SetFixedHeight(step);
        // The carried tracks are recorded ahead of the bridge, in the order their entries were
        // added.
        EXPECT_EQ(ids(step->Modified()), (std::vector<uint32_t>{carried[0], carried[1], id}));
        History().EndStep();
        for (uint32_t s : {carried[0], carried[1], id})
            EXPECT_TRUE(Cel().GetTrackStretch(s)->GetStateFlags() & TrackStretch::kFlagFixedHeight);
        WorldBox box;
        ASSERT_TRUE(History().Undo(box));
        for (uint32_t s : {carried[0], carried[1], id})
            EXPECT_FALSE(Cel().GetTrackStretch(s)->GetStateFlags() & TrackStretch::kFlagFixedHeight) << s;

        // Recording the bridge records its carried tracks as its context.
        asStretch.SetFixedHeight();
        step = History().BeginStep();
        Cel().GetTrackStretch(id)->ClearFixedHeight(step);
        EXPECT_EQ(ids(step->Modified()), (std::vector<uint32_t>{carried[0], carried[1], id}));
        History().EndStep();
        for (uint32_t s : {carried[0], carried[1], id})
            EXPECT_FALSE(Cel().GetTrackStretch(s)->GetStateFlags() & TrackStretch::kFlagFixedHeight);
        ASSERT_TRUE(History().Undo(box));
        for (uint32_t s : {carried[0], carried[1], id})
            EXPECT_TRUE(Cel().GetTrackStretch(s)->GetStateFlags() & TrackStretch::kFlagFixedHeight) << s;

        // The related items of the bridge: each carried track's ends and
        // itself as context, then the bridge's own.
        UndoItemRefList related;
        Cel().GetTrackStretch(id)->CollectRelatedItems(7, related);
        // Three items for each of the two carried tracks and three for the bridge make 9, with the
        // stretches at positions 2, 5 and 8.
        ASSERT_EQ(related.Size(), 9u);
        EXPECT_EQ(related[2].id, carried[0]);
        EXPECT_TRUE(related[2].context);
        EXPECT_EQ(related[5].id, carried[1]);
        EXPECT_EQ(related[8].id, id);
        EXPECT_FALSE(related[8].context);
        bridge->ReplaceTrackEntries({});
    });
}

// Needs no world, since the conversion works on plain values. The numbers show grid points 20
// apart and cells 720 wide: column -1 is at -20, which is 700 in cell -1, and column 37 is at 740,
// which is 20 in cell 1. Row 3 is at 60.
TEST(TrackUndoItems, AGridRectangleBecomesTheBoxOfItsCorners)
{
    GroundVertexRect empty;
    EXPECT_TRUE(TrackUndoItems::ToWorldBox(empty).IsEmpty());
    const WorldBox box = TrackUndoItems::ToWorldBox(GroundVertexRect::Of(-1, 37, 2, 3));
    EXPECT_FALSE(box.IsEmpty());
    WorldCoordinate low = box.MinCorner(), high = box.MaxCorner();
    // The same place can be written relative to different cells, so both corners are normalised
    // before cell and offset are compared.
    low.NormaliseIfNeeded();
    high.NormaliseIfNeeded();
    EXPECT_EQ(low.cellX, -1);
    EXPECT_NEAR(low.x, 700.0f, 1e-3);
    EXPECT_EQ(high.cellX, 1);
    EXPECT_NEAR(high.x, 20.0f, 1e-3);
    EXPECT_NEAR(high.y, 60.0f, 1e-3);
}

} // namespace trackundotest

namespace trackworldfilestest {

using trackundotest::kRail;

// The world's track files through the cell and the layer table.
class TrackWorldFilesTest : public trackundotest::TrackUndoTest
{
protected:
    TrackWorldFiles files;
};

TEST_F(TrackWorldFilesTest, RouteAndSessionTrackAndLayersGoThroughTheWorldsOwnParts)
{
    Run([&] {
        uint8_t route = 0, session = 0;
        ASSERT_TRUE(Layers().AddLayer("r", 1, route));
        ASSERT_TRUE(Layers().AddLayer("s", 2, session));
        Track(0, 0, 50, 0, route);
        const uint32_t sessionTrack = Track(0, 20, 50, 20, session);
        CXStreamDynamicBuffer routeFile, sessionFile, layerFile;
        // In these calls 8 selects route track and 16 session track, while layers use kind 1 for
        // the route and 2 for the session.
        files.SaveTrack(*world, routeFile, 8);
        files.SaveTrack(*world, sessionFile, 16);
        ASSERT_TRUE(files.SaveLayers(*world, layerFile, 2));

        files.DeleteTrack(*world, 16);
        EXPECT_EQ(Cel().GetTrackStretch(sessionTrack), nullptr);
        EXPECT_EQ(Cel().CountStretches(), 1u);
        // Writing leaves the stream at its end, so it is rewound before it is read. The other
        // streams below need the same.
        sessionFile.Seek(0, 0);
        ASSERT_TRUE(files.LoadTrack(*world, sessionFile, 16));
        EXPECT_EQ(Cel().CountStretches(), 2u);
        // Succeeds because the loaded stretch has the id it was saved with. Id 999 belongs to no
        // stretch, so that call returns false.
        EXPECT_TRUE(files.SetStretchLayer(*world, sessionTrack, session));
        EXPECT_FALSE(files.SetStretchLayer(*world, 999, session));

        // A mask of 0 deletes route and session track alike, with the vertices.
        files.DeleteTrack(*world, 0);
        EXPECT_EQ(Cel().CountStretches(), 0u);
        EXPECT_EQ(Cel().CountVertices(), 0u);
        files.ClearLayers(*world, 2);
        EXPECT_EQ(Layers().CountLayers(2), 0);
        layerFile.Seek(0, 0);
        ASSERT_TRUE(files.LoadLayers(*world, &layerFile, 2));
        EXPECT_EQ(Layers().GetLayerName(session), "s");
        // A kind without a file starts with its default layer.
        ASSERT_TRUE(files.LoadLayers(*world, nullptr, 1));
        // The count is 1 although "r" was added earlier: loading replaces the layers of that kind
        // and does not add to them.
        EXPECT_EQ(Layers().CountLayers(1), 1);

        routeFile.Seek(0, 0);
        ASSERT_TRUE(files.LoadTrack(*world, routeFile, 8));
        files.BuildMissingGraphLines(*world);
        Cel().Stretches().ForEach(
            [](WorldListItem* item) { EXPECT_NE(static_cast<TrackStretch*>(item)->GetGraphLine(), nullptr); });
        KUIDSet dependencies;
        files.CollectDependencies(*world, dependencies, 8);
        // Finding kRail also shows that the route stretch came back with its asset, which the loop
        // above could not tell from an empty list.
        EXPECT_TRUE(dependencies.Contains(kRail));
    });
}

} // namespace trackworldfilestest
