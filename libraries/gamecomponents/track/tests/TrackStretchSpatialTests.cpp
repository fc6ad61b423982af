/*
 * Checks how stretches take part in the spatial hierarchy: when their leaves join and leave it,
 * when their meshes are built and dropped, and what the scene, the graph line and the objects on
 * them are told. Many tests go through Scene, which lays stretches and runs frames. A frame's show
 * pass calls the build step, which depends on Specs to resolve the asset and on Services for a
 * maker and loaded ground. The hierarchy belongs to the world's thread, so tests with a world of
 * their own post that work there.
 */
#include "graph/GroundVertexRect.h"
#include "graph/TrackBridgeMeshBuild.h"
#include "graph/LayerTable.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackStretch.h"
#include "graph/TrackStretchMeshBuild.h"
#include "graph/TrackStretchSpatialNode.h"
#include "graph/TrackVertex.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace stretchspatialtest {

// Each id picks its own path through Specs and Services: kBallast builds at once, kUnready
// resolves but has no maker until ready is set, kPlanner is marked planner-only, and kRoad is a
// road instead of track.
const KUID kBallast(88, 5100, 0);
const KUID kUnready(88, 5101, 0);
const KUID kPlanner(88, 5102, 0);
const KUID kRoad(88, 5103, 0);

// A world as the hierarchy sees it: a fixed clock, so no show pass runs out
// of time, and a 1000 m draw distance.
struct Host : SpatialManagerHost
{
    float GetDrawDistance() override { return 1000.0f; }
    uint32_t GetMilliseconds() override { return 1000; }
    double GetSeconds() override { return seconds; }
    // Tests move this on by 2 s where a later frame has to cull anew; GetMilliseconds stays put,
    // so a pass measures no time spent.
    double seconds = 10.0;
};

struct Specs : TrackSpecLookup
{
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        // The default track resolves only when a test asks for it. An id other than this one and
        // the four above is unknown, and marks is then left untouched.
        const bool fallback = defaultKnown && kuid == TrackStretch::kDefaultTrackKUID;
        if (!(kuid == kBallast) && !(kuid == kUnready) && !(kuid == kPlanner) && !(kuid == kRoad) && !fallback)
            return false;
        marks = TrackSpecMarks();
        marks.isTrack = !(kuid == kRoad);
        marks.isRoad = kuid == kRoad;
        marks.plannerOnly = kuid == kPlanner;
        marks.description = kuid == kBallast ? "Test ballast" : "Test unready";
        return true;
    }
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return true; }
    // Whether the default track resolves.
    bool defaultKnown = false;
};

struct Maker : TrackStretchMeshMaker
{
    // A 100 m stretch thus gives ten segments in three pieces of 4, 4 and 2, and a 200 m one gives
    // twenty in five; the tests below count on this.
    float GetSegmentLength() const override { return 10.0f; }
    int32_t GetSegmentsPerPiece() const override { return 4; }
    std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackStretchPieceInput& input) override
    {
        pieces.push_back(input);
        return std::make_unique<TrackStretchMeshPart>();
    }
    std::vector<TrackStretchPieceInput> pieces;
};

struct Ground : TrackBridgeHoles
{
    void SetHole(TrackBridge&, const WorldCoordinate&, const Zel::Vector3&, int32_t, float, float) override {}
    void RemoveHoles(TrackBridge&, int32_t) override {}
    // The only answer about the ground that matters here: while it is false, the build step
    // returns kBuildNotBegun.
    bool IsLoaded(const GroundVertexRect&) override { return loaded; }
    bool loaded = true;
};

// The unready asset's spec side comes once `ready` is set.
struct Services : TrackMeshServices
{
    // Null for unknown ids, and for kUnready until ready is set. The other ids share one maker, so
    // its pieces add up over the stretches of a test until they are cleared.
    TrackStretchMeshMaker* StretchMaker(const KUID& kuid) override
    {
        return kuid == kBallast || kuid == kPlanner || kuid == kRoad || kuid == TrackStretch::kDefaultTrackKUID ||
                       (kuid == kUnready && ready)
                   ? &maker
                   : nullptr;
    }
    void AttachToScene(TrackStretch& s, TrackStretchMeshPart& mesh) override
    {
        // Tests compare the whole log, so the order of the entries counts as much as their
        // presence.
        log.push_back("attach " + std::to_string(s.GetId()));
        inScene.push_back(&mesh);
    }
    void DetachFromScene(TrackStretch& s, TrackStretchMeshPart& mesh) override
    {
        log.push_back("detach " + std::to_string(s.GetId()));
        inScene.erase(std::remove(inScene.begin(), inScene.end(), &mesh), inScene.end());
    }
    void RoadStretchBuilt(TrackStretch& s) override { log.push_back("road " + std::to_string(s.GetId())); }
    void RoadStretchUnloaded(TrackStretch& s) override { log.push_back("no road " + std::to_string(s.GetId())); }
    std::vector<std::string> log;
    std::vector<TrackStretchMeshPart*> inScene;
    TrackBridgeMeshMaker* BridgeMaker(const KUID&) override { return nullptr; }
    TrackBridgeHoles* Ground() override { return &ground; }
    WorldCoordinate::CellPair RenderOrigin() const override { return {0, 0}; }
    double WorldTime() const override { return now; }
    Maker maker;
    // The type has to be qualified: inside this struct the plain name Ground means the method
    // above.
    stretchspatialtest::Ground ground;
    bool ready = false;
    double now = 0.0;
};

SpatialCullView ViewAt(float x, float y)
{
    SpatialCullView view;
    view.position = WorldCoordinate(0, 0, x, y, 0.0f, false);
    view.position.NormaliseIfNeeded();
    // Grid units are 20 m, 36 to a cell of 720 m. For x = 5050, cell 7 with 10 m left over gives 7
    // * 36 + 0 = 252. Using floor instead of truncation keeps a negative position in the unit it
    // lies in.
    view.gridX = int32_t(view.position.cellX) * 36 + int32_t(std::floor(view.position.x / 20.0f));
    view.gridY = int32_t(view.position.cellY) * 36 + int32_t(std::floor(view.position.y / 20.0f));
    view.noDirection = true;
    view.ahead = view.position;
    return view;
}

// The hierarchy outlives the cell, whose stretches leave it as they go.
struct Scene
{
    Scene()
    {
        // Mesh services are left to each test, since setting them is what lets the leaves join the
        // hierarchy.
        cel.SetSpatialManager(&spatial);
        cel.SetTrackSpecLookup(&specs);
    }
    TrackStretch& Lay(float x0, float x1, const KUID& asset, float y = 0.0f)
    {
        TrackStretch& s = *cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(At(x0, y)), cel.NewTrackVertex(At(x1, y))));
        // The asset comes after Connect, so with services set the stretch is already registered
        // when its asset changes.
        s.SetTrackAsset(asset);
        return s;
    }
    void Frame(float x, float y)
    {
        // Changes queued since the last frame go in first, so that this update sees them.
        spatial.ApplyPendingChanges();
        spatial.Update(ViewAt(x, y));
    }
    Host host;
    SpatialManager spatial{host, this};
    Specs specs;
    Services services;
    // Declared last and so destroyed first, while the hierarchy, specs and services it points to
    // are still alive.
    WorldCel cel;
};

TEST(TrackStretchSpatial, AStretchIsBuiltWhileTheViewersReachShowsItAndUnloadedWhenItLeaves)
{
    Scene scene;
    scene.cel.SetMeshServices(&scene.services);
    TrackStretch& near = scene.Lay(0, 100, kBallast);
    TrackStretch& far = scene.Lay(5000, 5100, kBallast);
    EXPECT_EQ(near.GetSpatialNode().GetManager(), &scene.spatial);
    EXPECT_EQ(far.GetSpatialNode().GetManager(), &scene.spatial);

    // One frame is enough: its show pass reaches the near leaf, and the build runs to its end
    // within it.
    scene.Frame(50, 0);
    ASSERT_NE(near.GetMesh(), nullptr) << "the build step ran from the show pass";
    EXPECT_TRUE(near.GetSpatialNode().IsShown());
    EXPECT_EQ(near.GetMesh()->GetChildren().size(), 3u) << "ten 10 m segments, four to a piece";
    EXPECT_EQ(scene.services.maker.pieces.size(), 3u);
    EXPECT_EQ(far.GetMesh(), nullptr) << "5 km off, beyond the 1000 m draw distance";
    EXPECT_FALSE(far.IsBuildingMesh());
    EXPECT_FALSE(far.GetSpatialNode().IsShown());

    // The viewer goes to the far stretch: it is built, the near one unloaded.
    scene.host.seconds += 2.0;
    scene.Frame(5050, 0);
    scene.Frame(5050, 0);
    ASSERT_NE(far.GetMesh(), nullptr);
    // Three from each stretch: moving the viewer built the far one and did not build the near one
    // again.
    EXPECT_EQ(scene.services.maker.pieces.size(), 6u);
    EXPECT_EQ(near.GetMesh(), nullptr) << "hidden, so its mesh went";
    EXPECT_FALSE(near.GetSpatialNode().IsShown());
}

// What the build step answers decides whether the leaf is shown now or asked
// again later.
// A stretch whose asset is null or does not resolve builds with its default
// track when that resolves, and keeps it as its asset from then on; when it
// does not, the stretch builds nothing and keeps its own.
TEST(TrackStretchSpatial, AStretchWhoseAssetDoesNotResolveBuildsWithTheDefaultTrack)
{
    struct Case
    {
        const char* what;
        KUID asset;
        bool defaultKnown;
        bool mesh;
        // What GetTrackKUID gives once the frame has run: the default track where it stepped in,
        // else the id the stretch was laid with.
        KUID after;
    };
    const KUID unknown(88, 9999, 0);
    const KUID fallback = TrackStretch::kDefaultTrackKUID;
    const Case cases[] = {
        {"a null asset", KUID::Null(), true, true, fallback},
        {"an asset that does not resolve", unknown, true, true, fallback},
        {"a null asset without the default track", KUID::Null(), false, false, KUID::Null()},
        {"an unknown asset without the default track", unknown, false, false, unknown},
        {"a resolving asset keeps its own", kBallast, true, true, kBallast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.specs.defaultKnown = c.defaultKnown;
        scene.cel.SetMeshServices(&scene.services);
        TrackStretch& s = scene.Lay(0, 100, c.asset);
        scene.Frame(50, 0);
        // Shown even without a mesh: having nothing to build counts as done, so the leaf need not
        // be asked again.
        EXPECT_TRUE(s.GetSpatialNode().IsShown());
        EXPECT_EQ(s.GetMesh() != nullptr, c.mesh);
        EXPECT_TRUE(s.GetTrackKUID() == c.after) << s.GetTrackKUID().ToString().TextOrEmpty();
        TrackSpecMarks marks;
        EXPECT_EQ(s.GetTrackSpecMarks(marks), c.mesh) << "its asset resolves from then on";
    }
}

TEST(TrackStretchSpatial, TheLeafIsShownOnlyOnceTheBuildStepIsDone)
{
    struct Case
    {
        const char* what;
        KUID asset;
        bool groundLoaded;
        int32_t step;
        bool shown;
        bool mesh;
    };
    const Case cases[] = {
        {"a resolving spec builds at once", kBallast, true, TrackStretch::kBuildDone, true, true},
        {"an asset that does not resolve has nothing to build", KUID(88, 9999, 0), true, TrackStretch::kBuildDone,
         true, false},
        {"the spec's side is not ready", kUnready, true, TrackStretch::kBuildSpecNotReady, false, false},
        {"the ground under it is not loaded", kBallast, false, TrackStretch::kBuildNotBegun, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.services.ground.loaded = c.groundLoaded;
        scene.cel.SetMeshServices(&scene.services);
        TrackStretch& s = scene.Lay(0, 100, c.asset);
        scene.Frame(50, 0);
        EXPECT_EQ(s.GetSpatialNode().IsShown(), c.shown);
        EXPECT_EQ(s.GetMesh() != nullptr, c.mesh);
        // Only the two unfinished cases go on; asking the step directly then tells why each of
        // them is waiting.
        if (c.shown)
            continue;
        EXPECT_EQ(s.BuildStep(), c.step);
        // Once the cause goes, a later pass builds it.
        scene.services.ready = true;
        scene.services.ground.loaded = true;
        // Both clocks go on, the services' world time and the hierarchy's seconds, so that neither
        // still stands at the moment of the failed try.
        scene.services.now += 1.0;
        scene.host.seconds += 2.0;
        scene.Frame(50, 0);
        EXPECT_TRUE(s.GetSpatialNode().IsShown());
        EXPECT_NE(s.GetMesh(), nullptr);
    }
}

TEST(TrackStretchSpatial, TheLeafsRectangleIsTheCurvesBoxGrownBy50mAndItsNameTheSpecs)
{
    Scene scene;
    scene.cel.SetMeshServices(&scene.services);
    TrackStretch& s = scene.Lay(0, 100, kBallast);
    // -50 .. 150 m east, -50 .. 50 m north, in 20 m units; a corner west or
    // south of the cell counts in the cell it lies in (670 m of cell -1).
    EXPECT_EQ(s.GetSpatialRect(), SpatialRect::Make(-3, 7, -3, 2));
    // 680..840 m east gives 34..42 and -40..60 m north gives -2..3. The units count on past the
    // 720 m edge without a break.
    TrackStretch& other = scene.Lay(730, 790, KUID(88, 9999, 0), 10);
    EXPECT_EQ(other.GetSpatialRect(), SpatialRect::Make(34, 42, -2, 3)) << "across a cell edge";
    EXPECT_STREQ(s.GetSpatialNode().GetSpatialName().Text(), "TrackStretch Test ballast");
    EXPECT_STREQ(other.GetSpatialNode().GetSpatialName().Text(), "TrackStretch");
    EXPECT_FLOAT_EQ(s.GetSpatialNode().GetShowWeight(), 1.1f);

    const uint32_t open = scene.cel.NewTrackStretch(0);
    EXPECT_TRUE(scene.cel.GetTrackStretch(open)->GetSpatialRect().empty) << "no ends, no rectangle";

    // A moved end re-sorts the leaf to its new rectangle.
    scene.Frame(50, 0);
    ASSERT_NE(s.GetMesh(), nullptr);
    s.GetEndVertex()->SetPosition(At(200, 0));
    // The box now reaches 200 + 50 = 250 m, which is unit 12. The rectangle is up to date at once,
    // while the mesh waits for the rebuild call.
    EXPECT_EQ(s.GetSpatialRect(), SpatialRect::Make(-3, 12, -3, 2));
    EXPECT_TRUE(scene.cel.IsWaitingForRebuild(&s)) << "shown, so its mesh is built again";
    // Cleared so that the count below covers the rebuild alone.
    scene.services.maker.pieces.clear();
    EXPECT_EQ(scene.cel.RebuildWaitingStretches(), 1u);
    EXPECT_EQ(scene.services.maker.pieces.size(), 5u) << "twenty segments now";
    scene.Frame(50, 0);
    EXPECT_EQ(s.GetSpatialNode().GetParent() != nullptr, true) << "back in the tree";
}

// Only a cell with mesh services puts its stretches' leaves in the
// hierarchy; a stretch that goes, or services that go, take them out.
TEST(TrackStretchSpatial, LeavesComeWithTheMeshServicesAndGoWithTheStretch)
{
    Scene scene;
    TrackStretch& early = scene.Lay(0, 100, kBallast);
    EXPECT_EQ(early.GetSpatialNode().GetManager(), nullptr) << "no services, nothing to build";
    // Setting the services also registers stretches laid before them, not just those that follow.
    scene.cel.SetMeshServices(&scene.services);
    EXPECT_EQ(early.GetSpatialNode().GetManager(), &scene.spatial);
    TrackStretch& late = scene.Lay(0, 100, kBallast, 40);
    EXPECT_EQ(late.GetSpatialNode().GetManager(), &scene.spatial);
    scene.Frame(50, 0);
    EXPECT_EQ(scene.spatial.CountShown(), 2u);

    // Objects on a stretch reset their own leaves when it unloads.
    struct Resetting : FakeTrackObject
    {
        Resetting() : FakeTrackObject(0) {}
        void ResetSpatialNode() override { ++resets; }
        int resets = 0;
    } object;
    late.Attach(&object, 10.0f, 1);
    // Deleting the stretch unloads it, and that reaches the attached object exactly once.
    scene.cel.DeleteTrackStretch(late.GetId());
    EXPECT_EQ(scene.spatial.CountShown(), 1u);
    EXPECT_EQ(object.resets, 1);

    // The meshes hold parts made by the services, so they are dropped within this call, without
    // waiting for a frame.
    scene.cel.SetMeshServices(nullptr);
    EXPECT_EQ(early.GetSpatialNode().GetManager(), nullptr);
    EXPECT_EQ(early.GetMesh(), nullptr) << "its mesh held the services' pieces";
    EXPECT_EQ(scene.spatial.CountShown(), 0u);
}

// A hidden layer keeps its stretches out of the hierarchy; shown again, they
// join it and are built.
TEST(TrackStretchSpatial, AStretchOnAHiddenLayerIsNotInTheHierarchy)
{
    LayerTable layers;
    uint8_t open = 0, hidden = 0;
    ASSERT_TRUE(layers.AddLayer("open", 1, open));
    ASSERT_TRUE(layers.AddLayer("hidden", 1, hidden));
    ASSERT_NE(open, hidden);
    ASSERT_TRUE(layers.SetVisible(hidden, false));
    Scene scene;
    scene.cel.SetLayerTable(&layers);
    scene.cel.SetMeshServices(&scene.services);
    // Connected on the hidden layer from the start, so its leaf has no chance to join first.
    TrackStretch& s = *scene.cel.GetTrackStretch(
        scene.cel.Connect(scene.cel.NewTrackVertex(At(0, 0)), scene.cel.NewTrackVertex(At(100, 0)), hidden));
    s.SetTrackAsset(kBallast);
    TrackStretch& shown = scene.Lay(0, 100, kBallast, 40);
    shown.SetLayer(open);
    TrackStretch& unlisted = scene.Lay(0, 100, kBallast, 80);
    unlisted.SetLayer(uint8_t(hidden + 1));
    EXPECT_TRUE(s.IsHiddenByLayer());
    EXPECT_EQ(s.GetSpatialNode().GetManager(), nullptr);
    EXPECT_FALSE(shown.IsHiddenByLayer());
    EXPECT_FALSE(unlisted.IsHiddenByLayer()) << "a layer the table does not hold: shown";
    scene.Frame(50, 0);
    EXPECT_EQ(s.GetMesh(), nullptr);
    ASSERT_NE(shown.GetMesh(), nullptr);

    ASSERT_TRUE(layers.SetVisible(hidden, true));
    // Each visibility change after the set-up is followed by this call to the cell. Showing only
    // lets the leaf join, so the mesh still needs a frame; hiding, further down, drops the mesh at
    // once.
    scene.cel.OnLayerVisibilityChanged(hidden);
    scene.host.seconds += 2.0; // the next cull
    scene.Frame(50, 0);
    EXPECT_NE(s.GetMesh(), nullptr);

    ASSERT_TRUE(layers.SetVisible(hidden, false));
    scene.cel.OnLayerVisibilityChanged(hidden);
    EXPECT_EQ(s.GetMesh(), nullptr) << "hidden, its mesh went";
    EXPECT_NE(shown.GetMesh(), nullptr);

    // Moved to a shown layer, it joins again.
    s.SetLayer(open);
    // The change of layer alone brings it back: the hidden layer is still invisible in the table.
    EXPECT_EQ(s.GetSpatialNode().GetManager(), &scene.spatial);
}

// The hierarchy is the world's thread's: a stretch added elsewhere waits for
// the cell's update there.
TEST(TrackStretchSpatial, AStretchAddedOffTheWorldsThreadIsRegisteredByTheCellsUpdate)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("StretchSpatial"));
    Host host;
    std::unique_ptr<SpatialManager> spatial;
    Services services;
    std::unique_ptr<WorldCel> cel;
    // Runs body on the world's thread and waits for it, which keeps the captured locals alive
    // meanwhile. If the job is refused, ASSERT_TRUE returns from the lambda before the wait, which
    // would otherwise never end.
    auto onWorld = [&](auto body) {
        std::promise<void> done;
        ASSERT_TRUE(world.PostJob([&] {
            body();
            done.set_value();
        }));
        done.get_future().wait();
    };
    onWorld([&] {
        spatial = std::make_unique<SpatialManager>(host, &world);
        cel = std::make_unique<WorldCel>(&world);
        cel->SetSpatialManager(spatial.get());
        cel->SetMeshServices(&services);
    });
    // This runs on the test's own thread, so the stretch is left waiting instead of going into the
    // hierarchy.
    const uint32_t id = cel->Connect(cel->NewTrackVertex(At(0, 0)), cel->NewTrackVertex(At(100, 0)));
    EXPECT_EQ(cel->GetTrackStretch(id)->GetSpatialNode().GetManager(), nullptr);
    size_t registered = 0;
    const SpatialManager* leafManager = nullptr;
    onWorld([&] {
        registered = cel->RegisterWaitingStretches();
        leafManager = cel->GetTrackStretch(id)->GetSpatialNode().GetManager();
        EXPECT_EQ(cel->RegisterWaitingStretches(), 0u) << "nothing waits any more";
        // The cell goes first, since its stretches leave the hierarchy as they go, and both go on
        // the thread that owns the hierarchy.
        cel.reset();
        spatial.reset();
    });
    EXPECT_EQ(registered, 1u);
    // Only tested against null: the manager it points to is already gone.
    EXPECT_NE(leafManager, nullptr);
}

// The world's frame reaches the cell by its RebuildWaiting call.
TEST(TrackStretchSpatial, TheWorldsFrameCallRebuildsTheCellsWaitingStretches)
{
    Specs specs;
    Services services; // outlives the cell
    WorldCelMember member(nullptr);
    WorldCel& cel = member.GetCel();
    cel.SetTrackSpecLookup(&specs);
    cel.SetMeshServices(&services);
    TrackStretch& s = *cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(100, 0))));
    s.SetTrackAsset(kBallast);
    // Built by a direct call, since this cell is given no hierarchy whose show pass would do it.
    ASSERT_NE(s.BuildMesh(), nullptr);
    s.GetEndVertex()->SetPosition(At(200, 0));
    ASSERT_TRUE(cel.IsWaitingForRebuild(&s));
    services.maker.pieces.clear();
    member.Call(W2MemberCall::RebuildWaiting, 0.02f, 1);
    EXPECT_FALSE(cel.IsWaitingForRebuild(&s));
    EXPECT_EQ(services.maker.pieces.size(), 5u);
}

// A finished mesh is told to the road traffic when the stretch is a road and
// enters the scene unless the stretch keeps it out; it leaves both as it goes.
TEST(TrackStretchSpatial, AFinishedMeshEntersTheSceneAndLeavesItWhenUnloaded)
{
    struct Case
    {
        const char* what;
        KUID asset;
        uint32_t flags;
        std::vector<std::string> built;    // after the show pass
        // The log is not cleared in between, so this repeats the entries of built and adds the new
        // ones.
        std::vector<std::string> unloaded; // after the leaf left
    };
    const Case cases[] = {
        {"track", kBallast, 0, {"attach 0"}, {"attach 0", "detach 0"}},
        {"a road", kRoad, 0, {"road 0", "attach 0"}, {"road 0", "attach 0", "no road 0", "detach 0"}},
        {"kept out of the scene", kBallast, TrackStretch::kFlagMeshNotInScene, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.cel.SetMeshServices(&scene.services);
        TrackStretch& s = scene.Lay(0, 100, c.asset);
        // The expected entries spell out id 0, the first stretch of a fresh cell.
        ASSERT_EQ(s.GetId(), 0u);
        // Set before the frame, because the flag has to be in place when the finished mesh would
        // enter the scene.
        s.SetStateFlags(s.GetStateFlags() | c.flags);
        scene.Frame(50, 0);
        ASSERT_NE(s.GetMesh(), nullptr);
        EXPECT_EQ(scene.services.log, c.built);
        EXPECT_EQ(s.IsMeshInScene(), c.flags == 0);
        EXPECT_FLOAT_EQ(s.GetMesh()->GetPosition().x, 0.0f) << "placed for the render origin";
        // Taking out the leaf unloads the mesh. For a road the traffic is told before the mesh
        // leaves the scene, just as it was told before the mesh entered.
        s.UnregisterSpatialNode();
        EXPECT_EQ(s.GetMesh(), nullptr);
        EXPECT_EQ(scene.services.log, c.unloaded);
        EXPECT_TRUE(scene.services.inScene.empty());
        EXPECT_FALSE(s.IsMeshInScene());
    }
}

// A planner-only spec is drawn only while the editor module is active; the
// cell's refresh has each such stretch decide again.
TEST(TrackStretchSpatial, APlannerOnlyStretchHasAMeshOnlyWhileTheEditorIsActive)
{
    Scene scene;
    scene.cel.SetMeshServices(&scene.services);
    TrackStretch& planner = scene.Lay(0, 100, kPlanner);
    TrackStretch& plain = scene.Lay(0, 100, kBallast, 40);
    scene.Frame(50, 0);
    EXPECT_TRUE(planner.GetSpatialNode().IsShown()) << "done: nothing to show without the editor";
    EXPECT_EQ(planner.GetMesh(), nullptr);
    ASSERT_NE(plain.GetMesh(), nullptr);
    // Kept to compare addresses: a different pointer after a refresh would show that the plain
    // stretch had been built again.
    TrackStretchMeshPart* plainMesh = plain.GetMesh();
    planner.RebuildMesh();
    EXPECT_EQ(planner.GetMesh(), nullptr) << "not rebuilt either";

    scene.cel.SetEditorModuleActive(true);
    // The refresh has the stretch decide again, and the frame after it does the build. Going the
    // other way, below, the refresh alone already drops the mesh.
    scene.cel.RefreshAllStretches();
    scene.Frame(50, 0);
    EXPECT_NE(planner.GetMesh(), nullptr);
    EXPECT_EQ(plain.GetMesh(), plainMesh) << "other stretches keep theirs";

    scene.cel.SetEditorModuleActive(false);
    scene.cel.RefreshAllStretches();
    EXPECT_EQ(planner.GetMesh(), nullptr);
    scene.Frame(50, 0);
    EXPECT_EQ(planner.GetMesh(), nullptr);
    EXPECT_TRUE(planner.GetSpatialNode().IsShown());
    EXPECT_EQ(plain.GetMesh(), plainMesh);
}

// The world tells its cell when the editor module comes or goes.
TEST(TrackStretchSpatial, TheWorldsEditorModuleComingAndGoingRefreshesPlannerOnlyTrack)
{
    struct Editor : W2InterfaceModuleHooks
    {
        Role GetRole() const override { return Role::Editor; }
    };
    TrackWorldMembers members(nullptr, nullptr);
    // Installed before the world is made, as its cell is looked up through these members; the
    // inner block ends the world before they are taken out again.
    W2WorldMemberServices::Install(&members);
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("StretchEditor"));
        Host host;
        Specs specs;
        Services services;
        std::unique_ptr<SpatialManager> spatial;
        TrackStretch* stretch = nullptr;
        bool builtWithEditor = false;
        bool goneWithout = true;
        auto onWorld = [&](auto body) {
            std::promise<void> done;
            ASSERT_TRUE(world.PostJob([&] {
                body();
                done.set_value();
            }));
            done.get_future().wait();
        };
        onWorld([&] {
            WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
            // A hierarchy of the test's own, never culled: the build is asked for here.
            spatial = std::make_unique<SpatialManager>(host, &world);
            cel->SetSpatialManager(spatial.get());
            cel->SetTrackSpecLookup(&specs);
            cel->SetMeshServices(&services);
            stretch = cel->GetTrackStretch(cel->Connect(cel->NewTrackVertex(At(0, 0)), cel->NewTrackVertex(At(100, 0))));
            stretch->SetTrackAsset(kPlanner);
            world.SetInterfaceModule(std::make_unique<Editor>());
            stretch->BuildStep();
            builtWithEditor = stretch->GetMesh() != nullptr;
            world.SetInterfaceModule(nullptr);
            // Taking the module away acts at once: the mesh is gone and the leaf hidden before any
            // further step.
            goneWithout = stretch->GetMesh() == nullptr && !stretch->GetSpatialNode().IsShown();
            // The world is declared before the services and the hierarchy, so its cell outlives
            // them. It therefore has to drop its stretches and both pointers here, while these are
            // still valid and on the world's thread.
            cel->Clear();
            cel->SetMeshServices(nullptr);
            cel->SetSpatialManager(nullptr);
            spatial.reset();
        });
        EXPECT_TRUE(builtWithEditor);
        EXPECT_TRUE(goneWithout);
    }
    W2WorldMemberServices::Install(nullptr);
}

// Stands on a stretch and counts the stretch's length hooks; one that keeps
// its own place takes the distance it is moved to.
struct Standing : TrackObject
{
    uint32_t GetTrackKindBits() const override { return 0; }
    // Records the length the stretch gives inside the hook, which shows that the new length is
    // already in place by then.
    void OnStretchLengthChanged(TrackStretch& s) override { hooks.push_back(s.GetLength()); }
    std::vector<float> hooks;
};

struct Placed : Standing
{
    void MoveAlongStretch(TrackStretch& s, float fromStart, uint8_t forward) override
    {
        moved.push_back(fromStart);
        // The base call does the actual move; the line above only notes the distance asked for.
        TrackObject::MoveAlongStretch(s, fromStart, forward);
    }
    std::vector<float> moved;
};

float FromStart(const TrackStretch& s, const TrackObject& object)
{
    for (const TrackStretch::Attached& a : s.GetAttached())
        if (a.object == &object)
            return a.fromStart;
    // No object in these tests stands at a negative distance, so one that is not attached fails
    // the comparison.
    return -1.0f;
}

// A finished mesh tells the objects on the stretch of its length; a stretch
// built again at another length moves them in proportion and its line takes
// the difference. The first build only records the length.
TEST(TrackStretchSpatial, ARebuiltMeshOfANewLengthMovesTheObjectsInProportion)
{
    Scene scene;
    scene.cel.SetMeshServices(&scene.services);
    TrackStretch& s = scene.Lay(0, 100, kBallast);
    Standing ahead;
    Placed behind;
    s.Attach(&ahead, 25.0f, 1);
    s.Attach(&behind, 80.0f, 0);
    TrackGraphLine* line = s.EnsureGraphLine();
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->GetLength(), 100.0f, 1e-3f);
    // Negative means that no mesh has been built yet, so there is no old length to scale from.
    EXPECT_LT(s.GetMeshBuildLength(), 0.0f);

    scene.Frame(50, 0);
    ASSERT_NE(s.GetMesh(), nullptr);
    ASSERT_EQ(ahead.hooks.size(), 1u);
    EXPECT_NEAR(ahead.hooks[0], 100.0f, 1e-3f);
    EXPECT_NEAR(s.GetMeshBuildLength(), 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(FromStart(s, ahead), 25.0f) << "the first length moves nothing";
    EXPECT_TRUE(behind.moved.empty());

    // From 100 to 200 m the ratio is 2: 25 goes to 50 and 80 to 160, while the line takes the
    // added 100 m.
    s.GetEndVertex()->SetPosition(At(200, 0));
    ASSERT_TRUE(scene.cel.IsWaitingForRebuild(&s));
    EXPECT_EQ(scene.cel.RebuildWaitingStretches(), 1u);
    ASSERT_EQ(ahead.hooks.size(), 2u);
    EXPECT_NEAR(ahead.hooks[1], 200.0f, 1e-3f) << "the hook sees the new length";
    ASSERT_EQ(behind.hooks.size(), 2u);
    EXPECT_NEAR(FromStart(s, ahead), 50.0f, 1e-3f);
    ASSERT_EQ(behind.moved.size(), 1u);
    EXPECT_NEAR(behind.moved[0], 160.0f, 1e-3f);
    EXPECT_NEAR(FromStart(s, behind), 160.0f, 1e-3f);
    EXPECT_EQ(s.GetAttached()[1].forward, 0) << "each keeps its facing";
    EXPECT_NEAR(s.GetMeshBuildLength(), 200.0f, 1e-3f);
    EXPECT_EQ(s.GetGraphLine(), line);
    EXPECT_NEAR(line->GetLength(), 200.0f, 1e-3f);

    // The same length again runs the hooks and moves nothing.
    s.OnLengthChanged();
    EXPECT_EQ(ahead.hooks.size(), 3u);
    EXPECT_EQ(behind.moved.size(), 1u);
    EXPECT_NEAR(line->GetLength(), 200.0f, 1e-3f);
    // The objects are declared after the scene and so die before it; left attached, they would
    // leave the stretch with pointers to dead objects.
    s.Detach(&ahead);
    s.Detach(&behind);
}

// A length last built at 1 mm or less gives no ratio: it is only recorded.
// A planner-only stretch outside the editor loses its mesh and tells its
// objects all the same.
TEST(TrackStretchSpatial, NoRatioFromATinyLengthAndAPlannerOnlyStretchStillTellsItsObjects)
{
    Scene scene;
    scene.cel.SetMeshServices(&scene.services);
    TrackStretch& s = scene.Lay(0, 100, kBallast);
    Placed object;
    s.Attach(&object, 40.0f, 1);
    // Scaling from this length would use 100 / 0.001 = 100,000 and send the object from 40 m to
    // 4,000 km.
    s.SetMeshBuildLength(0.001f);
    s.OnLengthChanged();
    EXPECT_TRUE(object.moved.empty());
    EXPECT_NEAR(s.GetMeshBuildLength(), 100.0f, 1e-3f);
    s.Detach(&object);

    TrackStretch& planner = scene.Lay(0, 100, kPlanner, 40);
    Placed waiting;
    planner.Attach(&waiting, 10.0f, 1);
    // Asked for directly, with no frame run. The step answers done although no mesh comes of it,
    // and the length hook still runs once.
    EXPECT_EQ(planner.BuildStep(), TrackStretch::kBuildDone);
    EXPECT_EQ(planner.GetMesh(), nullptr);
    EXPECT_EQ(waiting.hooks.size(), 1u);
    planner.Detach(&waiting);
}

} // namespace stretchspatialtest
