#include "coordinates/WorldBox.h"
#include "factories/WorldItemKinds.h"
#include "graph/GroundVertexRect.h"
#include "graph/TrackBridge.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackStretchSpatialNode.h"
#include "spatial/SpatialManager.h"
#include "specs/SplineSpec29.h"
#include "splinemesh/SplineSpec29Mesh.h"
#include "stretchmesh/TrackMeshSpecServices.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace specservicestest {

const KUID kSampleTrack{-1, 990010, 127};
const KUID kSampleRoad{-1, 990019, 127};
const KUID kDeck{400, 960, 0};

// The hierarchy of a world seen from far enough that every stretch of the
// sample route is in reach; a fixed clock, so no show pass runs out of time.
struct Host : SpatialManagerHost
{
    float GetDrawDistance() override { return 20000.0f; }
    uint32_t GetMilliseconds() override { return 1000; }
    double GetSeconds() override { return 10.0; }
};

SpatialCullView ViewAt(const WorldCoordinate& at)
{
    SpatialCullView view;
    view.position = at;
    view.position.NormaliseIfNeeded();
    view.gridX = int32_t(view.position.cellX) * 36 + int32_t(std::floor(view.position.x / 20.0f));
    view.gridY = int32_t(view.position.cellY) * 36 + int32_t(std::floor(view.position.y / 20.0f));
    view.noDirection = true;
    view.ahead = view.position;
    return view;
}

// Track files make their items through the track's item services.
struct ItemServices
{
    ItemServices()
    {
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&services);
    }
    ~ItemServices() { WorldItemKindServices::Install(nullptr); }
    TrackItemServices services;
};

// The deck's meshes would load on the background thread; the tests hold
// that off and load them on their own thread at once.
struct BackgroundLoadsHeld
{
    BackgroundLoadsHeld() { MeshResource::SetLoadingSuspended(true); }
    ~BackgroundLoadsHeld() { MeshResource::SetLoadingSuspended(false); }
};

bool LoadMeshes(const KUID& asset)
{
    SpecReference spec = GetSplineSpecByKUID(asset);
    auto* deck = spec.As<SplineSpec29>();
    if (!deck)
        return false;
    deck->AreMeshesReady();
    for (uint32_t i = 0; i < deck->GetMeshCount(); ++i)
        deck->GetEntry(i)->resource.LoadResource();
    return deck->AreMeshesReady();
}

std::vector<TrackStretch*> Stretches(WorldCel& cel)
{
    std::vector<TrackStretch*> out;
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
        if (TrackStretch* s = cel.GetTrackStretch(id))
            out.push_back(s);
    return out;
}

// The render side: what is shown, by stretch id.
struct SceneView : TrackMeshSceneView
{
    void ShowStretchMesh(const TrackStretch& stretch, TrackMeshNode&) override { shown.insert(stretch.GetId()); }
    void RemoveStretchMesh(const TrackStretch& stretch, TrackMeshNode&) override { shown.erase(stretch.GetId()); }
    std::set<uint32_t> shown;
};

// The specs' side of the world: the cell's lookup and mesh services are
// the services; the hierarchy outlives the cell (declared first).
struct SpecWorld
{
    SpecWorld()
    {
        w.cel.SetTrackSpecLookup(&services);
        w.cel.SetSpatialManager(&spatial);
        services.SetSceneView(&view);
    }
    ~SpecWorld() { w.cel.SetMeshServices(nullptr); }
    void Frame(const WorldCoordinate& at)
    {
        spatial.ApplyPendingChanges();
        spatial.Update(ViewAt(at));
    }
    Host host;
    SpatialManager spatial{host, this};
    SceneView view;
    FixtureMeshes meshes;
    ItemServices items;
    TrackMeshSpecServices services;
    MeshTestWorld w;
};

TEST(TrackMeshSpecServices, TheSpecsOfTheInstalledAssetsAnswerTheCellsLookup)
{
    ASSERT_TRUE(EnsureTrackFixtureAssets());
    BackgroundLoadsHeld held;
    FixtureMeshes meshes;
    TrackMeshSpecServices services;
    // Their first loads, though an earlier round of the program loaded them.
    vosktest::SpecAssetDatabase::ForgetAsset(kDeck);
    vosktest::SpecAssetDatabase::ForgetAsset(kSampleTrack);
    EXPECT_EQ(services.StretchMaker(kDeck), nullptr) << "its meshes are not loaded yet";
    EXPECT_EQ(services.StretchMaker(kSampleTrack), nullptr) << "nor the sample track's";
    ASSERT_TRUE(LoadMeshes(kDeck));
    ASSERT_TRUE(LoadMeshes(kSampleTrack));
    ASSERT_TRUE(LoadMeshes(kSampleRoad));
    struct Case
    {
        KUID asset;
        bool resolves;
        bool isTrack;
        bool isRoad;
        const char* description;
        // Rail track keeps a condition on its stretches; the asset's own, else 0.5.
        bool hasTrackCondition;
        float defaultTrackCondition;
    };
    const Case cases[] = {
        {kSampleTrack, true, true, false, "Sample Track", true, 0.5f},
        {kSampleRoad, true, false, true, "Sample Road", false, 0.5f},
        {kDeck, true, true, false, "Fixture Deck", true, 0.8f},
        {KUID(400, 9999, 0), false, false, false, "", false, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        TrackSpecMarks marks;
        ASSERT_EQ(services.FindTrackSpec(c.asset, marks), c.resolves);
        EXPECT_EQ(services.StretchMaker(c.asset) != nullptr, c.resolves);
        if (!c.resolves)
            continue;
        EXPECT_EQ(marks.isTrack, c.isTrack);
        EXPECT_EQ(marks.isRoad, c.isRoad);
        EXPECT_NE(marks.description.find(c.description), std::string::npos) << marks.description;
        EXPECT_EQ(marks.hasTrackCondition, c.hasTrackCondition);
        EXPECT_FLOAT_EQ(marks.defaultTrackCondition, c.defaultTrackCondition);
        EXPECT_EQ(services.StretchMaker(c.asset), services.StretchMaker(c.asset)) << "one maker an asset";
    }
    EXPECT_TRUE(services.IsTrackCompatible(kSampleTrack, kSampleTrack));
    EXPECT_FALSE(services.IsTrackCompatible(kSampleTrack, kSampleRoad)) << "a road is not track";
}

// The installation's sample route, loaded from its own track file: the
// hierarchy shows every stretch and each builds its mesh with its asset's
// spec, placed at its reference cell from the render origin.
TEST(TrackMeshSpecServices, EveryStretchOfTheSampleRouteBuildsItsMeshWhenShown)
{
    ASSERT_TRUE(EnsureTrackFixtureAssets());
    // The meshes load here, so no background loader outlives the test.
    BackgroundLoadsHeld held;
    SpecWorld world;
    WorldCel& cel = world.w.cel;
    ASSERT_TRUE(cel.LoadFile(CXString(VOSK_SOURCE_DIR "/data/sample/sample-route/mapfile.trk"), WorldCel::kMaskRoute));
    const std::vector<TrackStretch*> stretches = Stretches(cel);
    ASSERT_GT(stretches.size(), 20u) << "a loop with a passing loop and a crossing road";
    size_t roads = 0;
    WorldBox route;
    for (TrackStretch* s : stretches) {
        EXPECT_TRUE(s->GetTrackKUID() == kSampleTrack || s->GetTrackKUID() == kSampleRoad);
        roads += s->GetTrackKUID() == kSampleRoad ? 1 : 0;
        WorldBox box;
        s->GetBounds(box);
        route.Merge(box);
        EXPECT_EQ(s->GetMesh(), nullptr);
    }
    EXPECT_GT(roads, 0u);
    ASSERT_TRUE(LoadMeshes(kSampleTrack));
    ASSERT_TRUE(LoadMeshes(kSampleRoad));
    world.services.SetRenderOrigin({0, 0});
    cel.SetMeshServices(&world.services);
    world.Frame(WorldCoordinate(route.cellX, route.cellY, (route.minX + route.maxX) * 0.5f,
                                (route.minY + route.maxY) * 0.5f, 0.0f, false));

    size_t built = 0;
    size_t tracks = 0;
    SpatialRect covered;
    for (TrackStretch* s : stretches) {
        SCOPED_TRACE(s->GetId());
        EXPECT_TRUE(s->GetSpatialNode().IsShown());
        auto* mesh = dynamic_cast<TrackMeshNodePart*>(s->GetMesh());
        ASSERT_NE(mesh, nullptr) << "built by the asset's own spec";
        ++built;
        {
            // The track part's 10 m of ballast and rails (of tarmac on the
            // road), copied end to end from the stretch's start to its end.
            std::vector<const SplineSpec29Mesh*> copies;
            for (const auto& child : mesh->GetNode().Children())
                if (const auto* copy = dynamic_cast<const SplineSpec29Mesh*>(child.get()))
                    copies.push_back(copy);
            ASSERT_FALSE(copies.empty()) << "the track lays its meshes";
            EXPECT_NEAR(float(copies.size()), std::round(s->GetLength() / 10.0f), 1.0f) << s->GetLength();
            const WorldCoordinate::CellPair cell = s->GetReferenceCell();
            const WorldCoordinate start = s->PointAtDistanceFromStart(0.0f);
            const WorldCoordinate end = s->PointAtDistanceFromStart(s->GetLength());
            const float sx = CellDifferenceMetres(start.cellX, cell.x) + start.x;
            const float ex = CellDifferenceMetres(end.cellX, cell.x) + end.x;
            EXPECT_NEAR(copies.front()->GetStart().x, sx, 0.1f);
            EXPECT_NEAR(copies.back()->GetEnd().x, ex, 0.1f);
            ++tracks;
        }
        const WorldCoordinate::CellPair cell = s->GetReferenceCell();
        EXPECT_FLOAT_EQ(mesh->GetPosition().x, float(cell.x) * 720.0f);
        EXPECT_FLOAT_EQ(mesh->GetPosition().y, float(cell.y) * 720.0f);
        EXPECT_FLOAT_EQ(mesh->GetNode().GetPosition().x, mesh->GetPosition().x) << "the spec's node moves with it";
        covered = SpatialRect::Join(covered, s->GetSpatialRect());
    }
    EXPECT_EQ(built, stretches.size());
    EXPECT_EQ(tracks, stretches.size());
    EXPECT_EQ(world.services.CountInScene(), stretches.size());
    EXPECT_EQ(world.view.shown.size(), stretches.size()) << "every mesh reached the render side";
    // The leaves cover the route, 50 m round it.
    WorldBox grown = route;
    grown.Inflate(50.0f);
    const GroundVertexRect expected = GroundVertexRect::OfBox(grown);
    EXPECT_EQ(covered, SpatialRect::Make(expected.minX, expected.maxX, expected.minY, expected.maxY));

    // The render origin moves a cell east: the meshes follow.
    world.services.SetRenderOrigin({1, 0});
    for (TrackStretch* s : stretches)
        s->UpdateMeshPosition(world.services.RenderOrigin());
    const WorldCoordinate::CellPair first = stretches.front()->GetReferenceCell();
    EXPECT_FLOAT_EQ(stretches.front()->GetMesh()->GetPosition().x, float(first.x - 1) * 720.0f);
}

// A bridge whose asset is a spline deck builds the deck along itself: one
// copy of the deck's 10 m mesh per 10 m, end to end.
TEST(TrackMeshSpecServices, ABridgeOfASplineDeckBuildsItsDeckAlongItself)
{
    ASSERT_TRUE(EnsureTrackFixtureAssets());
    BackgroundLoadsHeld held;
    SpecWorld world;
    WorldCel& cel = world.w.cel;
    const uint32_t a = world.w.Vertex(0, 0, 8), b = world.w.Vertex(100, 0, 8);
    const uint32_t id = cel.NewTrackBridge(0);
    cel.GetTrackVertex(a)->AddLink(int32_t(id));
    cel.GetTrackVertex(b)->AddLink(int32_t(id));
    auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
    ASSERT_NE(bridge, nullptr);
    bridge->SetTrackAsset(kDeck);
    ASSERT_TRUE(LoadMeshes(kDeck));
    cel.SetMeshServices(&world.services);
    world.Frame(WorldCoordinate(0, 0, 50.0f, 0.0f, 0.0f, false));

    auto* mesh = dynamic_cast<TrackMeshNodePart*>(bridge->GetMesh());
    ASSERT_NE(mesh, nullptr);
    std::vector<const SplineSpec29Mesh*> copies;
    for (const auto& child : mesh->GetNode().Children())
        if (const auto* copy = dynamic_cast<const SplineSpec29Mesh*>(child.get()))
            copies.push_back(copy);
    ASSERT_EQ(copies.size(), 10u);
    float along = 0.0f;
    for (const SplineSpec29Mesh* copy : copies) {
        EXPECT_NEAR(copy->GetStart().x, along, 0.05f);
        EXPECT_NEAR(copy->GetEnd().x, along + 10.0f, 0.05f);
        EXPECT_NEAR(copy->GetStart().z, 8.0f, 0.05f) << "the deck stays at its ends' height";
        along += 10.0f;
    }
    EXPECT_EQ(world.view.shown, std::set<uint32_t>{id});
    // Hidden, the deck goes, and leaves the scene first.
    bridge->UnregisterSpatialNode();
    EXPECT_EQ(bridge->GetMesh(), nullptr);
    EXPECT_TRUE(world.view.shown.empty());
    EXPECT_EQ(world.services.CountInScene(), 0u);
}

} // namespace specservicestest
