#include "graph/TrackBridge.h"
#include "graph/TrackVertex.h"
#include "stretchmesh/TrackBridgeDecks.h"
#include "stretchmesh/TrackMeshSpecServices.h"
#include "trackobjects/TrackMeshObject.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace bridgedecktest {

const KUID kSpan{400, 971, 0};

// The deck's meshes would load on the background thread; the tests load
// them on their own thread at once.
struct BackgroundLoadsHeld
{
    BackgroundLoadsHeld() { MeshResource::SetLoadingSuspended(true); }
    ~BackgroundLoadsHeld() { MeshResource::SetLoadingSuspended(false); }
};

// A bridge asset as the kinds above would hand it over: its own spec (its
// configuration and files) and the deck's figures.
struct SpanDecks : TrackBridgeDecks
{
    bool FindDeck(const KUID& kuid, TrackBridgeDeck& out) const override
    {
        if (!(kuid == kSpan))
            return false;
        out = deck;
        out.spec = SpecReference(spec);
        return true;
    }
    BridgeSpec* spec = nullptr;
    TrackBridgeDeck deck;
};

struct Installed
{
    explicit Installed(const TrackBridgeDecks& decks) { TrackBridgeDecks::Install(&decks); }
    ~Installed() { TrackBridgeDecks::Install(nullptr); }
};

// A bridge asset with a 30 m section mesh, 10 m start and end pieces,
// raised 5 m, carrying one track 2 m to its right; a bridge of it across
// a 100 m gap 8 m up, open at both ends.
struct SpanWorld
{
    SpanWorld()
    {
        meshes.meshes["span.im"] = MeshTestStrip(30.0f, 6.0f, 3, "deck");
        meshes.meshes["start/start.im"] = MeshTestStrip(10.0f, 6.0f, 1, "ramp");
        meshes.meshes["end/end.im"] = MeshTestStrip(10.0f, 6.0f, 1, "ramp");
        for (const char* name : {"span.im", "start/start.im", "end/end.im"})
            files->Add(name);
        decks.spec = &spec;
        decks.deck.height = -5.0f;
        decks.deck.endLength = 10.0f;
        TrackSpecPart carried;
        carried.offset = 2.0f;
        carried.kuid = KUID(400, 972, 0);
        decks.deck.tracks.push_back(carried);
        w.cel.SetTrackSpecLookup(&services);
        const uint32_t a = w.Vertex(0, 0, 8), b = w.Vertex(100, 0, 8);
        const uint32_t id = w.cel.NewTrackBridge(0);
        w.cel.GetTrackVertex(a)->AddLink(int32_t(id));
        w.cel.GetTrackVertex(b)->AddLink(int32_t(id));
        bridge = dynamic_cast<TrackBridge*>(w.cel.GetTrackStretch(id));
    }
    ~SpanWorld()
    {
        w.cel.SetMeshServices(nullptr);
        w.cel.Clear();
    }
    bool LoadDeck()
    {
        TrackBridgeDeckMaker* maker = services.BridgeDeck(kSpan);
        if (!maker)
            return false;
        BridgeDeckSpec& deck = maker->GetDeck();
        deck.AreMeshesReady();
        for (MeshResource* mesh : {&deck.GetMainMesh(), &deck.GetInitiatorMesh(), &deck.GetTerminatorMesh()})
            mesh->LoadResource();
        return deck.AreMeshesReady();
    }

    BackgroundLoadsHeld held;
    MeshTestServices meshes;
    CXAutoReference<MeshTestAccessor> files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    BridgeSpec spec{kSpan, files.Get(),
                    MeshTestConfig("kind \"bridge\"\nholvar-build 2.4\nasset-filename \"span\"\nlength 30\n"
                                   "width 6\nendlength 10\nheight -5\ninitiator \"Start\"\nterminator \"End\"\n")};
    SpanDecks decks;
    Installed installed{decks};
    TrackMeshSpecServices services;
    MeshTestWorld w;
    TrackBridge* bridge = nullptr;
};

// The bridge asset's marks come from its deck: a raised bridge carrying its
// one track; an asset the decks do not know is nothing.
TEST(TrackBridgeDeck, ABridgeAssetsMarksComeFromItsDeck)
{
    SpanWorld world;
    TrackSpecMarks marks;
    ASSERT_TRUE(world.services.FindTrackSpec(kSpan, marks));
    EXPECT_TRUE(marks.bridge);
    EXPECT_TRUE(marks.raisedStructure);
    EXPECT_FALSE(marks.tunnelLike);
    EXPECT_FALSE(marks.trackless);
    ASSERT_EQ(marks.bridgeTracks.size(), 1u);
    EXPECT_FLOAT_EQ(marks.bridgeTracks[0].offset, 2.0f);
    EXPECT_EQ(marks.bridgeTracks[0].kuid, KUID(400, 972, 0));
    EXPECT_FALSE(world.services.FindTrackSpec(KUID(400, 973, 0), marks));
    EXPECT_EQ(world.services.BridgeMaker(KUID(400, 973, 0)), nullptr);

    world.decks.deck.height = 6.0f;
    TrackMeshSpecServices fresh;
    ASSERT_TRUE(fresh.FindTrackSpec(kSpan, marks));
    EXPECT_TRUE(marks.tunnelLike);
    EXPECT_FALSE(marks.raisedStructure);
}

// The deck's maker reads the bridge asset's own configuration: its section
// length, end length and height, and no maker is handed out before the
// deck's meshes are loaded.
TEST(TrackBridgeDeck, TheMakerIsTheBridgeAssetsDeckOnceItsMeshesAreLoaded)
{
    SpanWorld world;
    EXPECT_EQ(world.services.BridgeMaker(kSpan), nullptr) << "its meshes are not loaded yet";
    ASSERT_TRUE(world.LoadDeck());
    TrackBridgeMeshMaker* maker = world.services.BridgeMaker(kSpan);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker, world.services.BridgeMaker(kSpan)) << "one maker an asset";
    EXPECT_FLOAT_EQ(maker->GetSectionLength(), 30.0f);
    EXPECT_FLOAT_EQ(maker->GetEndLength(), 10.0f);
    EXPECT_FLOAT_EQ(maker->GetHeight(), -5.0f);
    BridgeDeckSpec& deck = world.services.BridgeDeck(kSpan)->GetDeck();
    EXPECT_STREQ(deck.GetInitiatorPath().Text(), "start/start.im");
    EXPECT_STREQ(deck.GetTerminatorPath().Text(), "end/end.im");
}

// The bridge's mesh is its deck's pieces from start to end: the start piece
// on the initiator mesh, two sections of the 30 m section mesh laid over
// 40 m each, the end piece on the terminator, each from its point to the next at
// the bridge's height, and the pieces stand where the bridge's mesh does.
TEST(TrackBridgeDeck, ABridgesDeckPiecesAreMadeFromItsSpec)
{
    SpanWorld world;
    ASSERT_NE(world.bridge, nullptr);
    world.bridge->SetTrackAsset(kSpan);
    ASSERT_TRUE(world.LoadDeck());
    world.w.cel.SetMeshServices(&world.services);
    TrackStretchMeshPart* mesh = world.bridge->BuildMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetChildren().size(), 4u);
    BridgeDeckSpec& deck = world.services.BridgeDeck(kSpan)->GetDeck();
    struct Piece
    {
        MeshResource* mesh;
        float from, to, meshLength;
    };
    const Piece pieces[] = {{&deck.GetInitiatorMesh(), 0.0f, 10.0f, 10.0f},
                            {&deck.GetMainMesh(), 10.0f, 50.0f, 30.0f},
                            {&deck.GetMainMesh(), 50.0f, 90.0f, 30.0f},
                            {&deck.GetTerminatorMesh(), 90.0f, 100.0f, 10.0f}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* part = dynamic_cast<TrackMeshNodePart*>(mesh->GetChildren()[i].get());
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(part->GetNode().Children().size(), 1u);
        auto* object = dynamic_cast<ReducingTrackObject*>(part->GetNode().Children()[0].get());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->Segment(0).GetMeshResource(), pieces[i].mesh);
        EXPECT_NEAR(object->GetStartPoint().x, pieces[i].from, 0.05f);
        EXPECT_NEAR(object->GetEndPoint().x, pieces[i].to, 0.05f);
        EXPECT_NEAR(object->GetStartPoint().z, 8.0f, 0.05f);
        // Assets before build 2.5 lay their meshes 1 % short.
        EXPECT_NEAR(object->Segment(0).GetMeshLength(), pieces[i].meshLength * 0.99f, 1e-4f);
        EXPECT_NE(object->Segment(0).GetRequest(), 0u) << "shown";
        EXPECT_FLOAT_EQ(part->GetNode().GetPosition().x, mesh->GetPosition().x);
    }
    // The render origin a cell west: the pieces move with the bridge's mesh.
    world.bridge->UpdateMeshPosition({-1, 0});
    auto* first = dynamic_cast<TrackMeshNodePart*>(mesh->GetChildren()[0].get());
    EXPECT_FLOAT_EQ(first->GetNode().GetPosition().x, 720.0f);
}

// A plain deck (one that carries no track of its own) lays its pieces
// straight: the sections stretched along by the section scale, the end
// pieces at their own length.
TEST(TrackBridgeDeck, APlainDecksSectionsAreStretchedBySectionScale)
{
    SpanWorld world;
    world.decks.deck.plain = true;
    world.bridge->SetTrackAsset(kSpan);
    ASSERT_TRUE(world.LoadDeck());
    world.w.cel.SetMeshServices(&world.services);
    TrackStretchMeshPart* mesh = world.bridge->BuildMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetChildren().size(), 4u);
    const float scales[] = {1.0f, 40.0f / 30.0f, 40.0f / 30.0f, 1.0f};
    const float starts[] = {0.0f, 10.0f, 50.0f, 90.0f};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* part = dynamic_cast<TrackMeshNodePart*>(mesh->GetChildren()[i].get());
        ASSERT_NE(part, nullptr);
        auto* object = dynamic_cast<ReducingTrackObject*>(part->GetNode().Children()[0].get());
        ASSERT_NE(object, nullptr);
        EXPECT_NEAR(object->Segment(0).GetScale().y, scales[i], 1e-4f);
        EXPECT_NEAR(object->Segment(0).GetOrigin().x, starts[i], 0.05f);
    }
}

} // namespace bridgedecktest
