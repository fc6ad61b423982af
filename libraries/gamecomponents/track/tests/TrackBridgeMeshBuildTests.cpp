/*
 * Exercises how a bridge's mesh is assembled from pieces, how a tunnel's holes in the ground are
 * cut and removed, and how stretches build, wait and rebuild through a cell's mesh services.
 * Recording fakes play the specs and the ground: they log each request and hand back empty mesh
 * parts, so the tests compare the logs with numbers worked out by hand. The earlier tests hand the
 * fakes straight to the builder or the bridge, the later ones install them on the cell through
 * Services. A bridge keeps hold of the ground it was built over and calls it again when its mesh
 * goes, so the fakes must still exist at that point.
 */
#include "graph/TrackBridge.h"
#include "graph/GroundVertexRect.h"
#include "graph/TrackBridgeMeshBuild.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackVertex.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace bridgemeshtest {

const KUID kSpan(88, 4200, 1);
// Spline track with a tunnel roof: no bridge spec.
const KUID kRoofed(88, 4202, 1);

struct SpanSpecs : TrackSpecLookup
{
    // Answers false for an id other than the two above and leaves the marks untouched. Tests use
    // such an id, 88:9999:0, to get an asset that does not resolve.
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        if (!(kuid == kSpan) && !(kuid == kRoofed))
            return false;
        marks = TrackSpecMarks();
        // One of the two marks is set, not both: kSpan is a bridge, kRoofed is track.
        marks.bridge = kuid == kSpan;
        marks.isTrack = !marks.bridge;
        return true;
    }
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return true; }
};

// A bridge spec that records what it was asked to build.
struct RecordingSpan : TrackBridgeMeshMaker
{
    float GetSectionLength() const override { return section; }
    float GetEndLength() const override { return endLength; }
    float GetHeight() const override { return height; }
    std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackBridgePieceInput& input) override
    {
        // The input is copied before an empty part is returned. One part per request lets a test
        // compare the finished mesh's child count with the number of pieces.
        pieces.push_back(input);
        return std::make_unique<TrackStretchMeshPart>();
    }
    float section = 30.0f;
    float endLength = 10.0f;
    // The sign matters: at -5 the bridge cuts no holes even with a ground present, so tests that
    // want a tunnel set 6.
    float height = -5.0f;
    std::vector<TrackBridgePieceInput> pieces;
};

// Stands for the ground. Cuts and removals go to separate logs, so holes counts the cuts ever made
// and does not shrink when removed grows.
struct RecordingHoles : TrackBridgeHoles
{
    struct Hole
    {
        WorldCoordinate at;
        Zel::Vector3 outward;
        int32_t key;
        float height;
        float slope;
    };
    void SetHole(TrackBridge&, const WorldCoordinate& at, const Zel::Vector3& outward, int32_t key, float height,
                 float slope) override
    {
        holes.push_back(Hole{at, outward, key, height, slope});
    }
    void RemoveHoles(TrackBridge&, int32_t key) override { removed.push_back(key); }
    // The query is logged before it is answered, so a refused one counts too. Tests use the size
    // of asked to tell whether the ground was consulted at all.
    bool IsLoaded(const GroundVertexRect& rect) override
    {
        asked.push_back(rect);
        return loaded;
    }
    std::vector<Hole> holes;
    std::vector<int32_t> removed;
    std::vector<GroundVertexRect> asked;
    bool loaded = true;
};

struct Scene
{
    // Lays a bridge along x from 0 to length, its far end raised by rise. The bridge's id is
    // linked to both vertices by hand, start first. No mesh services are installed here, so a test
    // that needs them must set them on the cell itself.
    Scene(float length, float rise = 0.0f)
    {
        cel.SetTrackSpecLookup(&specs);
        start = cel.NewTrackVertex(At(0, 0, 0));
        end = cel.NewTrackVertex(At(length, 0, rise));
        const uint32_t id = cel.NewTrackBridge(0);
        cel.GetTrackVertex(start)->AddLink(int32_t(id));
        cel.GetTrackVertex(end)->AddLink(int32_t(id));
        bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
        bridge->SetTrackAsset(kSpan);
    }
    // Declared before the cell because the cell is given a pointer to it: members are destroyed in
    // reverse order, so the lookup outlives the cell.
    SpanSpecs specs;
    WorldCel cel;
    uint32_t start = 0, end = 0;
    TrackBridge* bridge = nullptr;
};

// The two 10 m end pieces leave 80 m for sections. 80 / 30 is 2.67, cut down to 2, so each section
// is stretched to 40 m and the scale is 40 / 30. End pieces keep their 10 m length but are handed
// the same scale.
TEST(TrackBridgeMeshBuild, AnOpenBridgeIsBuiltFromEndPiecesAndEvenSectionsStartToEnd)
{
    Scene scene(100.0f);
    RecordingSpan span;
    TrackBridgeMeshBuild build(*scene.bridge, span, nullptr);
    EXPECT_EQ(build.PieceCount(), 4);
    ASSERT_TRUE(build.Build());
    ASSERT_EQ(span.pieces.size(), 4u);
    const float starts[] = {0.0f, 10.0f, 50.0f, 90.0f};
    const float lengths[] = {10.0f, 40.0f, 40.0f, 10.0f};
    for (size_t i = 0; i < 4; ++i) {
        const TrackBridgePieceInput& p = span.pieces[i];
        EXPECT_NEAR(p.start.x, starts[i], 0.05f) << i;
        EXPECT_NEAR(p.end.x, starts[i] + lengths[i], 0.05f) << i;
        EXPECT_NEAR(p.length, lengths[i], 1e-3f) << i;
        EXPECT_NEAR(p.distance, starts[i], 1e-3f) << i;
        EXPECT_NEAR(p.sectionScale, 40.0f / 30.0f, 1e-4f) << i;
        EXPECT_NEAR(p.startDirection.x, 1.0f, 1e-3f) << i;
        EXPECT_EQ(p.startPiece, i == 0) << i;
        EXPECT_EQ(p.endPiece, i == 3) << i;
    }
    // The flags tell a piece whether anything adjoins it on either side. With both ends open, the
    // first piece has nothing before it and the last nothing after it.
    EXPECT_EQ(span.pieces[0].neighbourFlags, TrackBridgePieceInput::kTrackAfter);
    EXPECT_EQ(span.pieces[1].neighbourFlags, TrackBridgePieceInput::kTrackBefore | TrackBridgePieceInput::kTrackAfter);
    EXPECT_EQ(span.pieces[3].neighbourFlags, TrackBridgePieceInput::kTrackBefore);
    std::unique_ptr<TrackStretchMeshPart> mesh = build.TakeMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetChildren().size(), 4u);
}

TEST(TrackBridgeMeshBuild, ALongBridgeIsBuiltSeventeenPiecesACall)
{
    Scene scene(1000.0f);
    RecordingSpan span;
    // Without end pieces the whole length goes to sections, which makes the count a plain
    // division. 33 pieces also exceed the 17 one call makes, so the build needs a second call for
    // the other 16.
    span.endLength = 0.0f;
    TrackBridgeMeshBuild build(*scene.bridge, span, nullptr);
    EXPECT_EQ(build.PieceCount(), 33) << "trunc(1000 / 30)";
    EXPECT_FALSE(build.Build());
    EXPECT_EQ(build.PiecesBuilt(), 17);
    EXPECT_EQ(build.TakeMesh(), nullptr) << "not before every piece is made";
    EXPECT_TRUE(build.Build());
    EXPECT_EQ(span.pieces.size(), 33u);
    EXPECT_NEAR(span.pieces.back().end.x, 1000.0f, 0.05f);
    // Index 17 is the first piece of the second call. Each section is 1000 / 33 = 30.3 m, so it
    // must begin at about 515.2 m; a build that started over would give 0.
    EXPECT_NEAR(span.pieces[17].distance, 17.0f * 1000.0f / 33.0f, 0.01f) << "the second call goes on where it stopped";
}

TEST(TrackBridgeMeshBuild, ATunnelCutsAHoleAtEachEndPieceOnlyWhereItsEndIsOpen)
{
    {
        Scene scene(100.0f, 10.0f);
        RecordingSpan span;
        // A positive height together with a ground is what gets holes cut. Key 0 stands for the
        // start and key 1 for the end, here and in the removals.
        span.height = 6.0f;
        RecordingHoles holes;
        TrackBridgeMeshBuild build(*scene.bridge, span, &holes);
        ASSERT_TRUE(build.Build());
        ASSERT_EQ(holes.holes.size(), 2u);
        const RecordingHoles::Hole& in = holes.holes[0];
        const RecordingHoles::Hole& out = holes.holes[1];
        EXPECT_EQ(in.key, 0);
        EXPECT_EQ(out.key, 1);
        EXPECT_FLOAT_EQ(in.height, 6.0f);
        EXPECT_LT(in.outward.x, -0.9f) << "out of the start";
        EXPECT_GT(out.outward.x, 0.9f) << "out of the end";
        EXPECT_NEAR(in.at.x, 0.0f, 0.05f);
        EXPECT_NEAR(out.at.x, 100.0f, 0.05f);
        // Climbing 10 m over 100 m: the track gains height along the tunnel at both ends.
        EXPECT_LT(in.slope, 0.0f);
        // The outward directions are opposite but the slopes share a sign: slope follows the track
        // from start to end, not the way the hole faces.
        EXPECT_LT(out.slope, 0.0f);
    }
    {
        // Track beyond both ends: no end pieces, so no holes.
        Scene scene(100.0f);
        const uint32_t west = scene.cel.NewTrackVertex(At(-50, 0, 0));
        const uint32_t east = scene.cel.NewTrackVertex(At(150, 0, 0));
        // Joining more track at each end closes it. Both end pieces drop out and the full 100 m is
        // split into trunc(100 / 30) = 3 sections.
        scene.cel.Connect(west, scene.start);
        scene.cel.Connect(scene.end, east);
        RecordingSpan span;
        span.height = 6.0f;
        RecordingHoles holes;
        TrackBridgeMeshBuild build(*scene.bridge, span, &holes);
        ASSERT_TRUE(build.Build());
        EXPECT_EQ(build.PieceCount(), 3) << "three sections of 33.3 m";
        EXPECT_TRUE(holes.holes.empty());
        for (const TrackBridgePieceInput& p : span.pieces)
            EXPECT_EQ(p.neighbourFlags, TrackBridgePieceInput::kTrackBefore | TrackBridgePieceInput::kTrackAfter);
    }
}

// The bridge's own mesh: begun only over loaded ground, built over calls,
// kept once built; a tunnel's holes go with the mesh, however it goes.
TEST(TrackBridgeMeshBuild, ABridgesMeshWaitsForItsGroundAndTakesItsHolesWithIt)
{
    // The length is chosen for exactly two calls: about 1000.2 m less 20 m of end pieces gives 32
    // sections, and with the two ends 34 pieces, 17 in each call.
    Scene scene(1000.0f, 20.0f);
    RecordingSpan span;
    span.height = 6.0f;
    RecordingHoles holes;
    holes.loaded = false;
    EXPECT_EQ(scene.bridge->BuildMesh(span, &holes), nullptr);
    EXPECT_FALSE(scene.bridge->IsBuildingMesh()) << "nothing begun over unloaded ground";
    ASSERT_EQ(holes.asked.size(), 1u);
    // Overlap is all that is required of the rectangle, so the bridge may ask about a wider area
    // than its own grid rectangle.
    EXPECT_TRUE(holes.asked[0].Overlaps(scene.bridge->GetGridRect()));
    EXPECT_TRUE(span.pieces.empty());

    holes.loaded = true;
    EXPECT_EQ(scene.bridge->BuildMesh(span, &holes), nullptr);
    EXPECT_TRUE(scene.bridge->IsBuildingMesh());
    EXPECT_EQ(span.pieces.size(), 17u);
    EXPECT_TRUE(holes.holes.empty()) << "holes only once every piece is made";
    TrackStretchMeshPart* mesh = scene.bridge->BuildMesh(span, &holes);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetChildren().size(), span.pieces.size());
    EXPECT_EQ(holes.holes.size(), 2u);
    // Repeating the call must neither make pieces anew nor cut again, hence the same pointer and a
    // hole count that stays at 2.
    EXPECT_EQ(scene.bridge->BuildMesh(span, &holes), mesh) << "a built mesh is answered at once";
    EXPECT_EQ(holes.holes.size(), 2u);
    EXPECT_FALSE(scene.bridge->IsBuildingMesh());

    scene.bridge->DestroyMesh();
    EXPECT_EQ(scene.bridge->GetMesh(), nullptr);
    // The ground is not passed to DestroyMesh, so these removals show that the bridge remembers
    // the one given to BuildMesh.
    EXPECT_EQ(holes.removed, (std::vector<int32_t>{0, 1}));
    scene.bridge->DestroyMesh();
    EXPECT_EQ(holes.removed.size(), 2u) << "nothing more to remove";

    // Without ground: built, and nothing is asked of a ground.
    RecordingSpan again;
    again.endLength = 0.0f;
    const size_t asked = holes.asked.size();
    // A null answer means either under way or not begun. The assertion inside the loop tells them
    // apart and ends the test if nothing is being built, where the loop would otherwise spin for
    // ever.
    while (!scene.bridge->BuildMesh(again, nullptr)) {
        ASSERT_TRUE(scene.bridge->IsBuildingMesh());
    }
    EXPECT_EQ(holes.asked.size(), asked);
    // The scene was declared first and so is destroyed last, after the fakes. Dropping the mesh
    // here does it while they still exist.
    scene.bridge->DestroyMesh();
}

TEST(TrackBridgeMeshBuild, ABridgeDeletedWhileItsMeshIsBuiltOrBuildingRemovesItsHoles)
{
    // One call leaves the 34-piece bridge half built, a second finishes it. No hole has been cut
    // in the half-built case, yet both keys must still be removed on deletion.
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "built" : "building");
        Scene scene(1000.0f);
        RecordingSpan span;
        span.height = 6.0f;
        RecordingHoles holes;
        EXPECT_EQ(scene.bridge->BuildMesh(span, &holes), nullptr);
        if (finish) {
            ASSERT_NE(scene.bridge->BuildMesh(span, &holes), nullptr);
        }
        scene.cel.DeleteTrackStretch(scene.bridge->GetId());
        EXPECT_EQ(holes.removed, (std::vector<int32_t>{0, 1}));
    }
}

// A bridge whose asset is a spline with a tunnel roof rather than a bridge
// spec: holes at the ends where the same track does not go on.
TEST(TrackBridgeMeshBuild, ATunnelRoofCutsHolesAtEndsWhereItsOwnTrackDoesNotGoOn)
{
    // Differs from the bridge's own asset and is unknown to SpanSpecs, so track carrying it does
    // not count as the same track going on.
    const KUID other(88, 4201, 1);
    struct Case
    {
        const char* what;
        float roof;
        int beyondEnd; // 0 nothing, 1 the same asset, 2 another asset
        // The keys of the holes expected, in the order they are cut.
        std::vector<int32_t> keys;
    };
    const Case cases[] = {
        {"alone", 5.0f, 0, {0, 1}},
        {"its own track goes on past the end", 5.0f, 1, {0}},
        {"other track goes on past the end", 5.0f, 2, {0, 1}},
        {"no roof", 0.0f, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(100.0f, 10.0f);
        if (c.beyondEnd) {
            const uint32_t east = scene.cel.NewTrackVertex(At(200, 0, 10));
            scene.cel.GetTrackStretch(scene.cel.Connect(scene.end, east))->SetTrackAsset(c.beyondEnd == 1 ? kSpan : other);
        }
        RecordingHoles holes;
        // The roof height is passed in directly, so the bridge can keep kSpan as its asset here. A
        // height of 0 means no roof, and nothing is cut.
        scene.bridge->CutEndHoles(c.roof, &holes);
        std::vector<int32_t> keys;
        for (const RecordingHoles::Hole& h : holes.holes) {
            keys.push_back(h.key);
            EXPECT_FLOAT_EQ(h.height, c.roof);
            EXPECT_NEAR(h.at.x, h.key == 0 ? 0.0f : 100.0f, 0.05f);
            EXPECT_NEAR(h.outward.x, h.key == 0 ? -1.0f : 1.0f, 0.05f) << "pointing out";
            EXPECT_LT(h.slope, 0.0f) << "the track climbs into the tunnel at the start and on out of it";
        }
        EXPECT_EQ(keys, c.keys);
        scene.bridge->DestroyMesh();
        // Removal covers both keys as soon as there was a roof, even where only one hole was cut:
        // the second case cuts key 0 alone but removes 0 and 1. With no roof nothing is removed.
        // No mesh was built in this test, so the removal does not depend on one.
        const std::vector<int32_t> removed = c.keys.empty() ? std::vector<int32_t>() : std::vector<int32_t>({0, 1});
        EXPECT_EQ(holes.removed, removed) << "they go as a bridge spec's do";
    }
}

TEST(TrackBridgeMeshBuild, AFinishedMeshStandsAtItsCellsCornerFromTheRenderOrigin)
{
    Scene scene(100.0f);
    RecordingSpan span;
    // The last argument is the render origin's cell. The bridge starts in cell 0, 0 and the
    // expected values are 720 m per cell: x is (0 + 1) * 720 = 720 and y is (0 - 2) * 720 = -1440.
    // Four pieces fit in one call, so the mesh comes back at once.
    TrackStretchMeshPart* mesh = scene.bridge->BuildMesh(span, nullptr, {-1, 2});
    ASSERT_NE(mesh, nullptr);
    EXPECT_FLOAT_EQ(mesh->GetPosition().x, 720.0f);
    EXPECT_FLOAT_EQ(mesh->GetPosition().y, -1440.0f);
    EXPECT_FLOAT_EQ(mesh->GetPosition().z, 0.0f);
    // Moving the origin to the bridge's own cell shifts the existing mesh to zero without a
    // rebuild.
    scene.bridge->UpdateMeshPosition({0, 0});
    EXPECT_FLOAT_EQ(mesh->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(mesh->GetPosition().y, 0.0f);
    scene.bridge->DestroyMesh();
    scene.bridge->UpdateMeshPosition({3, 3}); // nothing without a mesh
    EXPECT_EQ(scene.bridge->GetMesh(), nullptr);
}

// A track spec that records its pieces: 10 m segments, four to a piece.
struct RecordingTrack : TrackStretchMeshMaker
{
    float GetSegmentLength() const override { return 10.0f; }
    int32_t GetSegmentsPerPiece() const override { return 4; }
    // At these sizes 100 m is ten segments, made as pieces of 4, 4 and 2. Later tests rely on that
    // count of three.
    std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackStretchPieceInput& input) override
    {
        pieces.push_back(input);
        return std::make_unique<TrackStretchMeshPart>();
    }
    std::vector<TrackStretchPieceInput> pieces;
};

// Joins the fakes into the one object a cell asks for makers, ground, origin, queue room and time.
// The cell holds a pointer to it, so it has to be declared before the cell.
struct Services : TrackMeshServices
{
    TrackStretchMeshMaker* StretchMaker(const KUID&) override { return &track; }
    // Null for everything but kSpan, which sends the other assets to the plain track maker.
    // StretchMaker ignores the id and serves them all.
    TrackBridgeMeshMaker* BridgeMaker(const KUID& kuid) override { return kuid == kSpan ? &span : nullptr; }
    float TunnelRoofHeight(const KUID& kuid) override { return kuid == kRoofed ? 5.0f : 0.0f; }
    TrackBridgeHoles* Ground() override { return &ground; }
    // One cell below the bridge's own in y, which puts a finished mesh at y = (0 + 1) * 720 = 720.
    WorldCoordinate::CellPair RenderOrigin() const override { return {0, -1}; }
    // Each question uses up one place, so with room at 1 the first answer is yes and the next is
    // no. The default is far more than a test uses.
    bool HasRequestRoom() override { return room-- > 0; }
    double WorldTime() const override { return now; }
    int room = 1000;
    // Moves only when a test sets it, which makes the wait between ground queries exact.
    double now = 0.0;
    // For the test that makes its cell through WorldCelMember; Scene brings its own lookup.
    SpanSpecs specs;
    RecordingTrack track;
    RecordingSpan span;
    RecordingHoles ground;
};

// Asked through the stretch's interface, each asset builds its own way.
TEST(TrackBridgeMeshBuild, TheCellsMeshServicesBuildEachAssetItsOwnWay)
{
    struct Case
    {
        const char* what;
        KUID asset;
        size_t spanPieces;  // made by the bridge spec
        size_t trackPieces; // made by the track spec
        size_t holes;
        size_t removed; // with a ground, a bridge's mesh always removes its two holes
        bool fixedHeight;
    };
    // The kSpan row has no holes because the default height is -5, yet two removals, since a
    // bridge spec's mesh built over a ground removes both keys in any case. The unresolved asset
    // gets neither holes nor removals, only the fixed-height flag.
    const Case cases[] = {
        {"a bridge spec: end pieces and sections", kSpan, 4, 0, 0, 2, false},
        {"track with a tunnel roof: plain track, holes at its open ends", kRoofed, 0, 3, 2, 2, false},
        {"an asset that does not resolve: plain track held at its height", KUID(88, 9999, 0), 0, 3, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Services services; // outlives the cell
        Scene scene(100.0f);
        scene.cel.SetMeshServices(&services);
        scene.bridge->SetTrackAsset(c.asset);
        TrackStretch& asStretch = *scene.bridge;
        TrackStretchMeshPart* mesh = asStretch.BuildMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(asStretch.GetMesh(), mesh);
        EXPECT_EQ(services.span.pieces.size(), c.spanPieces);
        EXPECT_EQ(services.track.pieces.size(), c.trackPieces) << "ten 10 m segments, four to a piece";
        EXPECT_EQ(services.ground.holes.size(), c.holes);
        EXPECT_EQ((asStretch.GetStateFlags() & TrackStretch::kFlagFixedHeight) != 0, c.fixedHeight);
        EXPECT_FLOAT_EQ(mesh->GetPosition().y, 720.0f) << "placed from the render origin";
        EXPECT_EQ(asStretch.BuildMesh(), mesh);
        EXPECT_EQ(services.ground.holes.size(), c.holes) << "holes are cut once";
        asStretch.DestroyMesh();
        EXPECT_EQ(asStretch.GetMesh(), nullptr);
        EXPECT_EQ(services.ground.removed.size(), c.removed);
    }
}

TEST(TrackBridgeMeshBuild, WithoutMeshServicesOrLoadedGroundNothingIsBuilt)
{
    Services services; // outlives the cell
    Scene scene(100.0f);
    const uint32_t east = scene.cel.NewTrackVertex(At(200, 0, 0));
    TrackStretch* plain = scene.cel.GetTrackStretch(scene.cel.Connect(scene.end, east));
    EXPECT_EQ(plain->BuildMesh(), nullptr) << "no services";
    EXPECT_EQ(static_cast<TrackStretch*>(scene.bridge)->BuildMesh(), nullptr);
    services.ground.loaded = false;
    scene.cel.SetMeshServices(&services);
    // Asks the ground at time 0 and is refused. That moment starts the wait that the next calls
    // run into.
    EXPECT_EQ(plain->BuildMesh(), nullptr);
    EXPECT_FALSE(plain->IsBuildingMesh());
    EXPECT_TRUE(services.track.pieces.empty());
    services.ground.loaded = true;
    services.now = 0.5;
    EXPECT_EQ(plain->BuildMesh(), nullptr) << "the ground was asked less than a second ago";
    // Still one query: inside the wait the stretch gives up without asking, so it does not notice
    // that the ground has loaded meanwhile.
    EXPECT_EQ(services.ground.asked.size(), 1u);
    // Exactly one second after the refusal is already late enough to ask again.
    services.now = 1.0;
    EXPECT_NE(plain->BuildMesh(), nullptr);
    EXPECT_EQ(services.ground.asked.size(), 2u);
}

// Waiting stretches are rebuilt as the stitched-mesh queue has room; a
// bridge rebuilt queues the tracks it carries; a stretch that goes leaves.
TEST(TrackBridgeMeshBuild, QueuedStretchesAreRebuiltAsThereIsRoomAndABridgeQueuesItsTracks)
{
    Services services; // outlives the cell
    Scene scene(100.0f);
    scene.cel.SetMeshServices(&services);
    std::vector<TrackStretch*> carried;
    for (float side : {5.0f, -5.0f}) {
        const uint32_t a = scene.cel.NewTrackVertex(At(0, side)), b = scene.cel.NewTrackVertex(At(100, side));
        const uint32_t s = scene.cel.Connect(a, b);
        // Each entry holds the start vertex, the end vertex and the stretch between them. These
        // entries are how the bridge knows which tracks to queue when it is rebuilt.
        scene.bridge->AddTrackEntry({int32_t(a), int32_t(b), int32_t(s)});
        carried.push_back(scene.cel.GetTrackStretch(s));
        carried.back()->SetTrackAsset(kRoofed);
    }
    TrackStretch* unbuilt = scene.cel.GetTrackStretch(
        scene.cel.Connect(scene.cel.NewTrackVertex(At(0, 300)), scene.cel.NewTrackVertex(At(50, 300))));
    // A stretch without a mesh is left out of the queue, which is why the carried tracks are built
    // below before the bridge is rebuilt.
    unbuilt->QueueForRebuild();
    EXPECT_FALSE(scene.cel.IsWaitingForRebuild(unbuilt)) << "nothing to build again";
    ASSERT_NE(unbuilt->BuildMesh(), nullptr);
    // No explicit queueing is needed here: moving an end vertex queues a stretch that has a mesh.
    unbuilt->GetEndVertex()->SetPosition(At(60, 300));
    EXPECT_TRUE(scene.cel.IsWaitingForRebuild(unbuilt)) << "its curve changed under its mesh";
    EXPECT_EQ(scene.cel.RebuildWaitingStretches(), 1u);
    EXPECT_FALSE(scene.cel.IsWaitingForRebuild(unbuilt));

    for (TrackStretch* s : carried)
        ASSERT_NE(s->BuildMesh(), nullptr);
    ASSERT_NE(scene.bridge->BuildMesh(), nullptr);
    const size_t trackPieces = services.track.pieces.size();
    scene.bridge->RebuildMesh();
    // Four pieces from the first build and four from the rebuild, as the fake's log is not cleared
    // between them.
    EXPECT_EQ(services.span.pieces.size(), 8u) << "built again whole";
    for (TrackStretch* s : carried)
        EXPECT_TRUE(scene.cel.IsWaitingForRebuild(s));
    services.room = 1;
    EXPECT_EQ(scene.cel.RebuildWaitingStretches(), 1u) << "room for one this frame";
    // Which one goes first is the set's order (by address): one of the two waits.
    EXPECT_NE(scene.cel.IsWaitingForRebuild(carried[0]), scene.cel.IsWaitingForRebuild(carried[1]));
    TrackStretch* waiting = scene.cel.IsWaitingForRebuild(carried[0]) ? carried[0] : carried[1];
    TrackStretch* rebuilt = waiting == carried[0] ? carried[1] : carried[0];
    // Room is restored before the final rebuild call, so its answer of 0 must come from an empty
    // set and not from a full queue.
    services.room = 1000;
    // One 100 m track makes three pieces, so just one of the two carried tracks was rebuilt.
    EXPECT_EQ(services.track.pieces.size(), trackPieces + 3);
    scene.cel.DeleteTrackStretch(waiting->GetId());
    EXPECT_EQ(scene.cel.RebuildWaitingStretches(), 0u) << "the deleted one left the set";
    EXPECT_NE(rebuilt->GetMesh(), nullptr);
    // Empties the bridge's list before the scene goes; one of its entries was made with the id of
    // the stretch deleted above.
    scene.bridge->ReplaceTrackEntries({});
}

TEST(TrackBridgeMeshBuild, TheCellsWorldUpdateRebuildsWhatWaits)
{
    Services services;
    WorldCelMember member(nullptr);
    WorldCel& cel = member.GetCel();
    cel.SetTrackSpecLookup(&services.specs);
    cel.SetMeshServices(&services);
    TrackStretch* s = cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(100, 0))));
    s->SetTrackAsset(kRoofed);
    ASSERT_NE(s->BuildMesh(), nullptr);
    s->GetEndVertex()->SetPosition(At(120, 0));
    ASSERT_TRUE(cel.IsWaitingForRebuild(s));
    // RebuildWaitingStretches is not called in this test: the member's Update call has to reach it
    // through the cell.
    member.Call(W2MemberCall::Update, 0.1f, 1);
    EXPECT_FALSE(cel.IsWaitingForRebuild(s));
    EXPECT_EQ(services.track.pieces.size(), 3u + 3u) << "100 m, then 120 m: three pieces each";
    // The piece count alone cannot show the new length, since ten and twelve segments both make
    // three pieces. The last point at 120 m does.
    EXPECT_NEAR(services.track.pieces.back().points.back().x, 120.0f, 0.05f);
}

TEST(TrackBridgeMeshBuild, TheBuildStepSaysWhetherToAskAgain)
{
    struct Case
    {
        const char* what;
        float length;
        KUID asset;
        bool services;
        bool loaded;
        std::vector<int32_t> steps; // each call's answer, in turn
    };
    const KUID unknown(88, 9999, 0);
    // The answers are 0 for under way, 1 for services not ready, 2 for done and 3 for ground not
    // loaded. The long bridge has 32 sections and 2 ends, 34 pieces, so its first step makes 17
    // and answers 0 and the second answers 2. Repeated calls check that an answer of 2 or 3 holds.
    const Case cases[] = {
        {"a short bridge: built in one step", 100.0f, kSpan, true, true, {2, 2}},
        {"a long bridge: under way, then built", 1000.0f, kSpan, true, true, {0, 2, 2}},
        {"ground not loaded: not begun", 100.0f, kSpan, true, false, {3, 3}},
        {"no mesh services: the spec's side is not ready", 100.0f, kSpan, false, true, {1}},
        {"no asset", 100.0f, KUID(), true, true, {2}},
        {"an asset that does not resolve", 100.0f, unknown, true, true, {2}},
        {"plain track", 100.0f, kRoofed, true, true, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Services services;
        services.ground.loaded = c.loaded;
        Scene scene(c.length);
        if (c.services)
            scene.cel.SetMeshServices(&services);
        scene.bridge->SetTrackAsset(c.asset);
        std::vector<int32_t> steps;
        for (size_t i = 0; i < c.steps.size(); ++i)
            steps.push_back(scene.bridge->BuildStep());
        EXPECT_EQ(steps, c.steps);
        // Done does not imply a mesh. With no asset, or one that does not resolve, the step
        // answers 2 so that the caller stops asking, and nothing is built. BuildMesh differs here:
        // it builds an unresolved asset as plain track.
        const bool built = c.steps.back() == TrackStretch::kBuildDone && c.services && c.loaded &&
                           !(c.asset == KUID()) && !(c.asset == unknown);
        EXPECT_EQ(scene.bridge->GetMesh() != nullptr, built);
    }
    // An end gone: nothing to build.
    Services services;
    Scene scene(100.0f);
    scene.cel.SetMeshServices(&services);
    // Clears the far end, slot 1, with -1. Lacking an end the bridge has no curve to build along,
    // so the step answers done at once although the services and the ground are ready.
    scene.bridge->SetEndVertexId(1, -1);
    EXPECT_EQ(scene.bridge->BuildStep(), TrackStretch::kBuildDone);
    EXPECT_EQ(scene.bridge->GetMesh(), nullptr);
}

} // namespace bridgemeshtest
