#include "KindsDatabaseFixture.h"

#include "MeshObject.h"
#include "MeshObjectPrecache.h"
#include "MeshObjectWorld.h"
#include "PostedJobSupport.h"
#include "PrecacheManager.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "assetapi/KOBAssetData.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "renderables/W2Renderable.h"
#include "spec/MeshObjectSpecMixin.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOTurntable.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>

using namespace kindstest;

namespace scenerytrackprecachetest {

std::string TextOf(const TagContainer& soup)
{
    CXStreamDynamicBuffer stream;
    soup.SaveTextToStream(stream);
    std::string text(size_t(stream.GetSize()), '\0');
    stream.Seek(0, 0);
    stream.ReadBytes(text.data(), text.size());
    return text;
}

// The asset's cached "moswt" container as the text writer writes it.
std::string CachedTrackText(const KUID& kuid)
{
    const TagContainer cached = KOBGetCachedAssetSoup(kuid, "moswt", false);
    if (!cached.IsAssigned() || cached.IsNull())
        return "";
    CXStreamDynamicBuffer stream;
    cached.SaveTextToStream(stream);
    std::string text(size_t(stream.GetSize()), '\0');
    stream.Seek(0, 0);
    stream.ReadBytes(text.data(), text.size());
    return text;
}

std::vector<std::string> VertexNames(const MOSceneryWithTrackSpecParams& spec)
{
    std::vector<std::string> names;
    for (const auto& v : spec.GetVertexNames())
        names.push_back(v.name + ":" + std::to_string(v.weight));
    return names;
}

// A spec of the asset made and initialised apart from the shared one, as a
// later run of the program would.
template <typename Spec>
std::unique_ptr<Spec> Fresh(const SpecReference& shared)
{
    const MarrowinSpec* spec = shared.Get();
    auto fresh = std::make_unique<Spec>(spec->GetKUID(), spec->GetAccessor(), KOBGetAssetConfig(spec->GetKUID()));
    fresh->Init();
    return fresh;
}

class SceneryTrackPrecacheTest : public KindsDatabaseTest
{
public:
    // The precache world the spec manager's loads start ends with the suite.
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }
};

} // namespace scenerytrackprecachetest

using namespace scenerytrackprecachetest;

TEST_F(SceneryTrackPrecacheTest, OlderAssetsDeriveTheirTrackFromTheirMeshesWhenPrecached)
{
    const struct
    {
        KUID kuid;
        const char* cached;
        std::vector<std::string> vertices;
    } cases[] = {
        // Roads before track, each kind up to its first pair with a point
        // missing (a.road2b, a.track1a and a.track1b are not in the mesh).
        {kOldCrossing,
         "attached-track\n{\n"
         "  road1\n  {\n    vertices\n    {\n      0 \"a.road0a\"\n      1 \"a.road0b\"\n    }\n"
         "    track <kuid:400:511>\n    useadjoiningtracktype 1\n  }\n"
         "  road2\n  {\n    vertices\n    {\n      0 \"a.road1a\"\n      1 \"a.road1b\"\n    }\n"
         "    track <kuid:400:511>\n    useadjoiningtracktype 1\n  }\n"
         "  track1\n  {\n    vertices\n    {\n      0 \"a.track0a\"\n      1 \"a.track0b\"\n    }\n"
         "    track <kuid:400:512>\n    useadjoiningtracktype 1\n  }\n}\n",
         {"a.road0a:1", "a.road0b:1", "a.road1a:1", "a.road1b:1", "a.track0a:1", "a.track0b:1"}},
        // The pit's outer ring (of two meshes), then the deck's inner one.
        {kOldTurntable,
         "attached-track\n{\n"
         "  tracko1\n  {\n    vertices\n    {\n      0 \"a.otrack0a\"\n      1 \"a.otrack0b\"\n    }\n"
         "    track <kuid:400:513>\n    useadjoiningtracktype 0\n  }\n"
         "  tracko2\n  {\n    vertices\n    {\n      0 \"a.otrack1a\"\n      1 \"a.otrack1b\"\n    }\n"
         "    track <kuid:400:513>\n    useadjoiningtracktype 0\n  }\n"
         "  tracki1\n  {\n    vertices\n    {\n      0 \"a.itrack0a\"\n      1 \"a.itrack0b\"\n    }\n"
         "    track <kuid:400:513>\n    useadjoiningtracktype 0\n  }\n}\n",
         {"a.otrack0a:1", "a.otrack0b:1", "a.otrack1a:1", "a.otrack1b:1", "a.itrack0a:1", "a.itrack0b:1"}},
    };
    for (const auto& c : cases) {
        const SpecReference shared = Find(c.kuid, nullptr);
        auto* spec = dynamic_cast<MOSceneryWithTrackSpecParams*>(MapKindSpec::Of(shared));
        ASSERT_NE(spec, nullptr) << c.kuid.ToString().TextOrEmpty();
        // Its load asked for the precache, which ran on the precache world.
        EXPECT_EQ(CachedTrackText(c.kuid), TextOf(ConfigFromText(c.cached)));
        EXPECT_EQ(VertexNames(*spec), c.vertices);
        EXPECT_EQ(spec->GetStretchTotal(), 3);
        EXPECT_EQ(spec->GetTracks().size(), 3u);
    }
    // A later load reads the cached track and asks for no precache.
    const auto crossing = Fresh<MOCrossingAssetSpec>(Find(kOldCrossing, nullptr));
    EXPECT_FALSE(crossing->IsPrecacheRequested());
    EXPECT_EQ(VertexNames(*crossing), cases[0].vertices);
    const auto turntable = Fresh<MOTurntableAssetSpec>(Find(kOldTurntable, nullptr));
    EXPECT_FALSE(turntable->IsPrecacheRequested());
    ASSERT_EQ(turntable->GetTracks().size(), 3u);
    EXPECT_EQ(turntable->GetTracks()[2].name, "tracki1") << "a turntable keeps its track names";
    EXPECT_FALSE(turntable->GetTracks()[2].useAdjoiningTrackType);
    EXPECT_EQ(turntable->GetTracks()[2].kuid, kSand);
}

TEST_F(SceneryTrackPrecacheTest, AnAssetThatLaysItsOwnTrackKeepsItAndCachesNone)
{
    const SpecReference shared = Find(kNewCrossing, nullptr);
    auto* spec = dynamic_cast<MOCrossingAssetSpec*>(shared.Get());
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(VertexNames(*spec), (std::vector<std::string>{"a.track0a:1", "a.track0b:1"}))
        << "its mesh's road points make no road";
    EXPECT_EQ(CachedTrackText(kNewCrossing), "");
    // Precached again on this thread, with the program's subject.
    const auto fresh = Fresh<MOCrossingAssetSpec>(shared);
    fresh->PrecacheOn(*MakeMeshObjectPrecacheSubject(*fresh));
    EXPECT_EQ(VertexNames(*fresh), VertexNames(*spec));
    EXPECT_EQ(CachedTrackText(kNewCrossing), "");
    EXPECT_FALSE(Fresh<MOCrossingAssetSpec>(shared)->IsPrecacheRequested()) << "its meshes are cached";
}

TEST_F(SceneryTrackPrecacheTest, AMeshThatDoesNotLoadGivesNoTrackAndIsTriedAgain)
{
    const SpecReference shared = Find(kBrokenCrossing, nullptr);
    auto* spec = dynamic_cast<MOCrossingAssetSpec*>(shared.Get());
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetStretchTotal(), 0);
    EXPECT_EQ(CachedTrackText(kBrokenCrossing), "") << "nothing half-derived is kept";

    const auto fresh = Fresh<MOCrossingAssetSpec>(shared);
    EXPECT_TRUE(fresh->IsPrecacheRequested()) << "the next load tries again";
    log.lines.clear();
    fresh->PrecacheOn(*MakeMeshObjectPrecacheSubject(*fresh));
    EXPECT_TRUE(log.Has("3 MeshObjectSpec::Precache> unable to load meshIndex=0 of")) << ::testing::PrintToString(log.lines);
    EXPECT_TRUE(log.Has("2 MOCrossingSpec::BuildCachedData> no attached track derived for"))
        << ::testing::PrintToString(log.lines);
    EXPECT_EQ(fresh->GetStretchTotal(), 0);
    EXPECT_EQ(CachedTrackText(kBrokenCrossing), "");
}

namespace scenerytrackprecachetest {

// Road is the coal KUID; everything else is plain track.
class GateRoadLookup : public TrackSpecLookup
{
public:
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        marks.isRoad = kuid == kCoal;
        marks.isTrack = !marks.isRoad;
        return true;
    }
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return true; }
};

// The points of the old crossing's mesh, where a world finds them.
class GateWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    bool AreMeshesReady(const MapKindBase&) const override { return true; }
    bool FindAttachmentPoint(const MapKindBase&, const std::string& name, float local[3]) const override
    {
        static const std::map<std::string, std::array<float, 3>> points = {
            {"a.road0a", {0, -6, 0}}, {"a.road0b", {0, 6, 0}},    {"a.road1a", {2, -6, 0}},
            {"a.road1b", {2, 6, 0}},  {"a.track0a", {-12, 0, 0}}, {"a.track0b", {12, 0, 0}}};
        const auto it = points.find(name);
        if (it == points.end())
            return false;
        std::copy(it->second.begin(), it->second.end(), local);
        return true;
    }
};

} // namespace scenerytrackprecachetest

using namespace scenerytrackprecachetest;

TEST_F(SceneryTrackPrecacheTest, AnOldCrossingLaysTheTrackItsMeshGave)
{
    GateRoadLookup lookup;
    WorldCel cel;
    cel.SetTrackSpecLookup(&lookup);
    GateWorld world(&cel);
    const SpecReference spec = Find(kOldCrossing, nullptr);
    ASSERT_NE(MapKindSpec::Of(spec), nullptr);
    std::unique_ptr<MOCrossing> crossing(static_cast<MOCrossing*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
    crossing->OnCreated();
    ASSERT_EQ(crossing->CountStretches(), 3u);
    // Each stretch lies between its track's two points, 12 m of road twice
    // and 24 m of track.
    const float lengths[] = {12.0f, 12.0f, 24.0f};
    for (size_t k = 0; k < 3; ++k) {
        TrackStretch* stretch = cel.GetTrackStretch(uint32_t(crossing->GetStretchId(k)));
        ASSERT_NE(stretch, nullptr) << k;
        EXPECT_NEAR(stretch->GetLength(), lengths[k], 0.01) << k;
    }
    EXPECT_EQ(crossing->GetRoadStretches().size(), 2u);
}

namespace scenerytrackprecachetest {

// Makes a renderable (with no node) for every mesh it is asked for.
class PlainRenderer final : public MeshObjectRenderer
{
public:
    W2Renderable* CreateRenderable(MeshObjectSpecMixin&, uint32_t) override
    {
        ++made;
        return new W2Renderable(nullptr);
    }
    void SetAlpha(W2Renderable&, float) override {}
    AnimationTarget* GetAnimationTarget(W2Renderable&) override { return nullptr; }
    bool CreatePluginMesh(const KUID&, MeshObject&, uint32_t) override { return false; }
    void DestroyPluginMesh(const KUID&, MeshObject&, uint32_t) override {}
    void PluginMeshChanged(const KUID&, MeshObject&, uint32_t) override {}
    void SetInteriorDrawing(W2Renderable&, bool) override {}
    void SetMeshBounds(W2Renderable&, const float (&)[3], const float (&)[3]) override {}
    uint32_t ReplaceTexture(W2Renderable&, const Zel::PString&, MeshObjectSpecMixin&, const Zel::PString&) override
    {
        return 0;
    }
    uint32_t ReplaceTextureFromResource(W2Renderable&, const Zel::PString&, const ResourceHandle&) override
    {
        return 0;
    }
    int made = 0;
};

} // namespace scenerytrackprecachetest

// A loaded mesh is ready for the track laid on its points, except a skinned
// one (its points hang from bones its renderable poses) while it has no
// renderable: in a world that makes none the skinned crossing is never
// ready and the plain one is; once a renderer makes its renderable it is.
TEST_F(SceneryTrackPrecacheTest, ASkinnedMeshIsReadyOnlyOnceItsRenderableIsMade)
{
    struct Case
    {
        const char* what;
        KUID kuid;
        bool renders;
        bool ready;
    };
    const Case cases[] = {
        {"plain, no renderable", kNewCrossing, false, true},
        {"skinned, no renderable", kSkinnedCrossing, false, false},
        {"skinned, its renderable made", kSkinnedCrossing, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpecReference spec = Find(c.kuid, nullptr);
        auto* meshes = dynamic_cast<MeshObjectSpecMixin*>(spec.Get());
        ASSERT_NE(meshes, nullptr);
        meshes->LinkMeshes();
        ASSERT_EQ(meshes->GetMeshCount(), 1u);
        meshes->GetEntry(0)->resource.LoadResource();
        const CXAutoReference<HolvarIndexedMeshDefinition> level = meshes->GetEntry(0)->resource.GetLOD(0);
        ASSERT_TRUE(level);
        EXPECT_EQ(level->skinned, c.kuid == kSkinnedCrossing);

        WorldCel cel;
        TestKindWorld world(&cel);
        auto state = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("SkinnedReadyTest"));
        PlainRenderer renderer;
        MeshObjectWorld meshWorld;
        if (c.renders)
            meshWorld.renderer = &renderer;
        ASSERT_TRUE(vosktest::RunPostedJob(*state, [&] {
            std::unique_ptr<MOCrossing> crossing(
                static_cast<MOCrossing*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
            crossing->StorePosition(At(500.0f, 300.0f, 0.0f));
            crossing->PlaceFromOwnPosition();
            crossing->OnCreated();
            EXPECT_FALSE(world.AreMeshesReady(*crossing)) << "no mesh object yet";
            ASSERT_TRUE(crossing->EmbedMeshObject(meshWorld, *state->GetSpatialManager()));
            ASSERT_TRUE(crossing->GetMeshObject()->AreMeshesLoaded());
            // Its meshes are made (as showing it does): with a renderable only where the world renders.
            crossing->GetMeshObject()->RequestMeshes();
            EXPECT_NE(crossing->GetMeshObject()->GetLockMask(), 0u);
            EXPECT_EQ(renderer.made > 0, c.renders);
            EXPECT_EQ(world.AreMeshesReady(*crossing), c.ready);
            crossing->RemoveMeshObject();
        }));
    }
}

// In a world that shows meshes the kinds find their attachment points on the
// mesh object they embed: an old turntable's pit points stay where its pit
// stands, its deck's turn with the deck mesh as the deck turns, and the
// track laid on them follows.
TEST_F(SceneryTrackPrecacheTest, AnOldTurntableInAWorldThatShowsMeshesTurnsItsDeckMeshAndTheTrackOnIt)
{
    const SpecReference spec = Find(kOldTurntable, nullptr);
    auto* meshes = dynamic_cast<MeshObjectSpecMixin*>(spec.Get());
    ASSERT_NE(meshes, nullptr);
    meshes->LinkMeshes();
    ASSERT_EQ(meshes->GetMeshCount(), 2u) << "the pit and the deck";
    for (uint32_t i = 0; i < meshes->GetMeshCount(); ++i)
        meshes->GetEntry(i)->resource.LoadResource();

    WorldCel cel;
    TestKindWorld world(&cel);
    auto state = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("TurntableMeshTest"));
    MeshObjectWorld meshWorld;
    ASSERT_TRUE(vosktest::RunPostedJob(*state, [&] {
        std::unique_ptr<MOTurntable> table(static_cast<MOTurntable*>(MapKindSpec::Of(spec)->ConstructObject(&world)));
        table->StorePosition(At(500.0f, 300.0f, 0.0f));
        table->PlaceFromOwnPosition();
        table->OnCreated();
        EXPECT_FALSE(world.AreMeshesReady(*table)) << "no mesh object yet";
        EXPECT_EQ(table->CountStretches(), 3u);
        EXPECT_EQ(table->GetStretchId(0), -1) << "nothing is laid without the points";

        ASSERT_TRUE(table->EmbedMeshObject(meshWorld, *state->GetSpatialManager()));
        ASSERT_TRUE(world.AreMeshesReady(*table)) << "its meshes had loaded";
        float pit[3] = {0, 0, 0}, deck[3] = {0, 0, 0}, missing[3] = {0, 0, 0};
        ASSERT_TRUE(world.FindAttachmentPoint(*table, "a.otrack0a", pit));
        ASSERT_TRUE(world.FindAttachmentPoint(*table, "a.itrack0b", deck));
        EXPECT_FALSE(world.FindAttachmentPoint(*table, "a.nothing", missing));
        EXPECT_EQ(world.GetAttachmentPointMesh(*table, "a.otrack0a"), -1) << "the pit is the object's own";
        EXPECT_EQ(world.GetAttachmentPointMesh(*table, "a.itrack0b"), 1) << "the deck mesh";
        EXPECT_EQ(world.GetAttachmentPointMesh(*table, "a.nothing"), -1);
        ASSERT_GT(std::hypot(deck[0], deck[1]), 1.0f) << "a deck end away from the centre";

        // With its meshes it has laid its three tracks on their points.
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NE(cel.GetTrackStretch(uint32_t(table->GetStretchId(k))), nullptr) << k;
        const int32_t deckEnd = table->GetAttachedVertexId(5);
        ASSERT_GE(deckEnd, 0);
        const WorldCoordinate before = cel.GetTrackVertex(uint32_t(deckEnd))->GetPosition();
        EXPECT_NEAR(before.x, 500.0f + deck[0], 0.01f);
        EXPECT_NEAR(before.y, 300.0f + deck[1], 0.01f);

        // A quarter turn forward to the stop at 90 degrees: the deck turns by
        // minus its position about the vertical, its points with it.
        table->MoveToStop(1);
        ASSERT_GT(table->GetRemainingTravel(), 0.0f);
        for (int i = 0; i < 400 && table->GetRemainingTravel() != 0.0f; ++i)
            world.UpdateTurntables(0.1f);
        ASSERT_EQ(table->GetRemainingTravel(), 0.0f);
        EXPECT_FLOAT_EQ(table->GetPosition(), 1.5707964f);
        const uint32_t deckMesh = 1;
        const Zel::Quaternion turned = table->GetMeshObject()->GetMeshOrientation(deckMesh);
        const Zel::Vector3 east = turned.RotateVector(Zel::Vector3{1.0f, 0.0f, 0.0f});
        EXPECT_NEAR(east.x, 0.0f, 1e-5f);
        EXPECT_NEAR(east.y, -1.0f, 1e-5f) << "turned by minus a quarter";
        float pitNow[3] = {0, 0, 0}, deckNow[3] = {0, 0, 0};
        ASSERT_TRUE(world.FindAttachmentPoint(*table, "a.otrack0a", pitNow));
        ASSERT_TRUE(world.FindAttachmentPoint(*table, "a.itrack0b", deckNow));
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(pitNow[k], pit[k]) << k;
        EXPECT_NEAR(deckNow[0], deck[1], 1e-4f);
        EXPECT_NEAR(deckNow[1], -deck[0], 1e-4f);
        EXPECT_NEAR(deckNow[2], deck[2], 1e-4f);
        const int32_t turnedEnd = table->GetAttachedVertexId(5);
        ASSERT_GE(turnedEnd, 0);
        const WorldCoordinate after = cel.GetTrackVertex(uint32_t(turnedEnd))->GetPosition();
        EXPECT_NEAR(after.x, 500.0f + deck[1], 0.01f) << "the deck's track turned with it";
        EXPECT_NEAR(after.y, 300.0f - deck[0], 0.01f);
        table.reset();
    }));
    state.reset();
}
