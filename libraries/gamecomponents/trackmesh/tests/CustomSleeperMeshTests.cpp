/*
 * Checks custom sleepers at several levels: how a repeated mesh counts its chunks, where a track
 * part lays the sleepers of a junction's run, where rail chairs land on them, and what settings
 * the sleeper part gets. The tests that need a spec build one through SleeperMeshFixture from the
 * small config below, with its meshes made in memory. The placement test takes its expected values
 * from the sleeper chunk the junction computed, while the chair test fills a chunk by hand so that
 * its results can be worked out on paper.
 */
#include "junction/CustomSleepers.h"
#include "junction/JunctionGeometry.h"
#include "parts/TrackPart.h"
#include "requests/StitchedMeshRequestRepeated.h"
#include "specs/SplineSpec29.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The order of the mesh table matters, as the tests ask for meshes by index: sleeper_single is 0
// and pair is 1.
const char* const kSleeperTrack = R"(kind "track"
holvar-build 3.9
mesh-table
{
  sleeper_single
  {
    mesh "sleeper.im"
  }
  pair
  {
    mesh "pair.im"
  }
}
track
{
  mesh-length 1
  track-lod-tree
  {
    mesh "sleeper_single"
  }
}
)";

// Answers the same test dimensions for whichever stretch is asked about, so the junction's
// geometry does not depend on the stretch's own track asset.
std::unique_ptr<TrackJunctionGeometryRecord> SleeperMeshTestMaker(TrackVertex& vertex, bool& unsuitable)
{
    return JunctionGeometry::CreateForVertex(vertex, unsuitable, [](const TrackStretch&, TrackDimensions& dims) {
        dims = JunctionTestDims();
        return true;
    });
}

// Records which copy and chunk each built chunk stands for.
class RecordingRepeat : public StitchedMeshRequestIndexedMeshDefinitionMultiple
{
public:
    using StitchedMeshRequestIndexedMeshDefinitionMultiple::StitchedMeshRequestIndexedMeshDefinitionMultiple;
    // Writes no vertices; the test that uses it looks only at which chunks are built and in what
    // order.
    void BuildInstanceVertices(uint64_t instance, uint64_t chunk, const StitchBufferView&, uint64_t, uint64_t) override
    {
        built.emplace_back(instance, chunk);
    }
    std::vector<std::pair<uint64_t, uint64_t>> built;
};

struct SleeperMeshFixture
{
    MeshTestServices services;
    CXAutoReference<MeshTestAccessor> files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    // Declared last, so it is destroyed before the accessor and the services it was built with.
    std::unique_ptr<SplineSpec29> spec;
    SleeperMeshFixture()
    {
        const TrackDimensions dims = JunctionTestDims();
        services.meshes["sleeper.im"] = MeshTestStrip(dims.sleeperWidth, dims.sleeperLength, 1, "sleeper");
        CXAutoReference<HolvarIndexedMeshDefinition> pair = MeshTestStrip(1.0f, 1.0f, 1, "a");
        CXAutoReference<HolvarIndexedMeshDefinition> other = MeshTestStrip(1.0f, 1.0f, 2, "b");
        // Adding the second strip's chunk and material makes a mesh of two chunks, so that a count
        // of copies cannot pass for a count of chunks.
        pair->AddChunk(other->GetChunk(0));
        pair->AddMaterial(other->GetMaterial(0));
        services.meshes["pair.im"] = pair;
        files->Add("sleeper.im");
        files->Add("pair.im");
        spec = std::make_unique<SplineSpec29>(KUID(1000, 5, 0), files.Get(), MeshTestConfig(kSleeperTrack));
        spec->Init();
    }
};

} // namespace

TEST(CustomSleeperMeshTests, ARepeatedMeshCountsItsChunksPerCopy)
{
    SleeperMeshFixture f;
    MeshTestWorld w;
    RecordingRepeat* repeat = new RecordingRepeat(f.spec->GetMeshResourceHandle(1), 0, 0, Zel::Vector3{}, Zel::Quaternion{},
                                                  Zel::Vector3{1, 1, 1}, 5);
    // Five copies of a two-chunk mesh make 10 chunks.
    EXPECT_EQ(repeat->GetChunkCount(), 10u);
    const uint64_t id = w.stitched.AddRequest(repeat);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(repeat->built.size(), 10u);
    // The chunks of one copy come together: 7 = 3 * 2 + 1, which is chunk 1 of copy 3.
    EXPECT_EQ(repeat->built[7], std::make_pair(uint64_t(3), uint64_t(1)));
    EXPECT_EQ(repeat->built[0], std::make_pair(uint64_t(0), uint64_t(0)));
    // Without a mesh there is nothing to repeat.
    RecordingRepeat none{ResourceHandle(), 0, 0, Zel::Vector3{}, Zel::Quaternion{}, Zel::Vector3{1, 1, 1}, 5};
    EXPECT_EQ(none.GetChunkCount(), 0u);
    w.stitched.RemoveRequest(id);
}

TEST(CustomSleeperMeshTests, EachSleeperOfARunLiesAtItsCentreAcrossTheLegs)
{
    SleeperMeshFixture f;
    Turnout t;
    // The maker is static state of TrackVertex, so it is set before the geometry is asked for and
    // cleared again at the end of the test.
    TrackVertex::SetJunctionGeometryMaker(SleeperMeshTestMaker);
    auto* j = dynamic_cast<JunctionGeometry*>(t.V().EnsureJunctionGeometry());
    ASSERT_NE(j, nullptr);
    const TrackDimensions dims = JunctionTestDims();
    JunctionBuildContext context;
    ASSERT_EQ(j->RunStages(dims, context), kJunctionDone);
    CXAutoReference<CustomSleeperChunk> chunk = j->GetCustomSleepersSpline(0)->Front();
    ASSERT_EQ(chunk->state, kJunctionDone);
    const size_t n = chunk->sleeperCentres.size();
    // The part below leaves out the first sleeper, so with fewer than two there would be nothing
    // to compare.
    ASSERT_GE(n, 2u);

    SplineMeshParams params;
    params.InitFromStretch(*t.diverging);
    params.spec = SpecReference(f.spec.get());
    params.cellX = chunk->reference.cellX;
    params.cellY = chunk->reference.cellY;
    params.spline = chunk->reference.spline;
    params.sleeperChunk = CXAutoReference<DynamicReferenceCount>::Share(chunk.Get());
    // Starting at 1 instead of 0 shows that the offset is honoured: copy i of the mesh has to be
    // sleeper i + 1.
    params.firstSleeper = 1;
    params.sleeperCount = int64_t(n - 1);
    params.sleeperWidth = dims.sleeperWidth;
    params.kind = TrackPartKind::Sleepers;
    params.start = chunk->start;
    params.length = chunk->end - chunk->start;
    TrackPart part;
    part.Attach(params, f.spec->GetMeshResourceHandle(0));
    part.Configure(params, f.spec->GetTrackPart().Get());
    part.SetShown(true, {});
    ASSERT_NE(part.GetRequest(), 0u);
    const std::vector<Zel::Vector3> points = t.w.stitched.PositionsOf(part.GetRequest());
    // One copy of the four-point sleeper per sleeper from the first one asked for.
    ASSERT_EQ(points.size(), (n - 1) * 4);
    for (size_t i = 0; i + 1 < n; ++i) {
        const size_t k = i + 1;
        Zel::Vector3 centre{0, 0, 0};
        // The mean of the four corners is the sleeper's centre, whichever way the sleeper is
        // turned.
        for (size_t v = 0; v < 4; ++v) {
            centre.x += points[i * 4 + v].x * 0.25f;
            centre.y += points[i * 4 + v].y * 0.25f;
        }
        // The stored centre is a distance that PositionAt turns into a point on the line, and the
        // sleeper's offset is added to that. Only x and y are compared.
        const Zel::Vector3 expected = chunk->PositionAt(chunk->sleeperCentres[k]);
        EXPECT_NEAR(centre.x, expected.x + chunk->sleeperOffsets[k].x, 1e-3f) << k;
        EXPECT_NEAR(centre.y, expected.y + chunk->sleeperOffsets[k].y, 1e-3f) << k;
        // Stretched across to the sleeper's own length.
        const float across = std::hypot(points[i * 4 + 1].x - points[i * 4].x, points[i * 4 + 1].y - points[i * 4].y);
        // Points 0 and 1 of each copy lie a sleeper length apart, and points 0 and 2 a sleeper
        // width, so the two distances check the two scales separately.
        EXPECT_NEAR(across, chunk->sleeperLengthRatios[k] * dims.sleeperLength, 1e-3f) << k;
        // One scaled sleeper width along the line.
        const float along = std::hypot(points[i * 4 + 2].x - points[i * 4].x, points[i * 4 + 2].y - points[i * 4].y);
        EXPECT_NEAR(along, chunk->widthScale * dims.sleeperWidth, 1e-3f) << k;
    }
    part.Detach();
    TrackVertex::SetJunctionGeometryMaker(nullptr);
}

TEST(CustomSleeperMeshTests, ChairsStandWhereTheirRailCrossesEachSleeper)
{
    CXAutoReference<CustomSleeperChunk> chunk = CustomSleeperChunk::Make();
    chunk->widthScale = 1.0f;
    ChunkLegRails rails;
    // Entry s of each list belongs to sleeper s: at sleeper 0 the rail heads along +y, at sleeper
    // 1 along -x, so one run covers both a plain shift and a turn.
    rails.left = {Zel::Vector3{1, 2, 0.5f}, Zel::Vector3{1, 3, 0.5f}};
    // With both rails alike, the result does not depend on which of them the request follows.
    rails.right = rails.left;
    rails.leftDirection = {Zel::Vector3{0, 1, 0}, Zel::Vector3{-1, 0, 0}};
    rails.rightDirection = rails.leftDirection;
    chunk->legRails.push_back(rails);
    const float length = 0.2f;
    StitchedMeshRequestTrackJunctionRailChairs chairs(ResourceHandle(), Zel::Vector3{1, 1, 1}, chunk, 0, 0, 0, 2, length, 0, 0,
                                                     nullptr);
    struct Case
    {
        uint64_t sleeper;
        Zel::Vector3 in;
        Zel::Vector3 out;
    };
    // The chair's middle is at y = -length / 2 = -0.1 in the mesh. In the third case the point (0,
    // 0, 0) is thus 0.1 ahead of the middle, and the rail heads along -x, so the crossing (1, 3)
    // gives (0.9, 3). In the fourth only x = 0.05 remains, which the quarter turn lays along +y,
    // giving (1, 3.05).
    const Case cases[] = {
        {0, {0, -0.1f, 0}, {1, 2, 0.5f}},         // the chair's middle on the rail crossing
        {0, {0.05f, -0.1f, 0.1f}, {1.05f, 2, 0.6f}}, // a rail along +y: no turn
        {1, {0, 0, 0}, {1 - 0.1f, 3, 0.5f}},      // a rail along -x: turned a quarter left
        {1, {0.05f, -0.1f, 0}, {1, 3.05f, 0.5f}},
    };
    for (const Case& c : cases) {
        const Zel::Vector3 p = chairs.Place(c.sleeper, c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-4f);
        EXPECT_NEAR(p.y, c.out.y, 1e-4f);
        EXPECT_NEAR(p.z, c.out.z, 1e-4f);
    }
    // A sleeper beyond the run's data leaves the point alone.
    EXPECT_FLOAT_EQ(chairs.Place(5, Zel::Vector3{0.3f, 0, 0}).x, 0.3f);
}

// The part a custom-sleeper mesh lays: the spec's sleeper mesh at the given
// length with every other setting at its default; without a spec, a part on
// no mesh table and so with no tree.
TEST(CustomSleeperMeshTests, TheSleeperPartNamesTheSleeperMeshAtItsLengthAndDefaultsTheRest)
{
    SleeperMeshFixture f;
    struct Case
    {
        const char* what;
        SplineSpec29* spec;
        float length;
    };
    for (const Case& c : {Case{"of the spec", f.spec.get(), 2.5f}, Case{"without a spec", nullptr, 0.75f}}) {
        SCOPED_TRACE(c.what);
        CXAutoReference<SplineSpec29TrackPartMixin> part = MakeSleeperTrackPart(c.spec, c.length);
        ASSERT_TRUE(part);
        // Compared exactly, because the length is to be kept as given.
        EXPECT_EQ(part->meshLength, c.length);
        EXPECT_EQ(part->paddingLength, 0.0f);
        EXPECT_EQ(part->adjustHeightThreshold, -FLT_MAX);
        EXPECT_TRUE(part->adjustCrossSectionToGround);
        EXPECT_FALSE(part->useSuperelevation);
        EXPECT_EQ(part->transformation, CoordinateTransformation::Spline);
        if (!c.spec) {
            EXPECT_EQ(part->meshTable, nullptr);
            EXPECT_EQ(part->lodTree, nullptr);
            // The checks after this read through lodTree, which is null without a spec.
            continue;
        }
        // The cast gives the address of the spec's mesh table base, which is the pointer type the
        // part holds.
        EXPECT_EQ(part->meshTable, static_cast<MeshTableSpecMixin*>(f.spec.get()));
        ASSERT_NE(part->lodTree, nullptr);
        EXPECT_TRUE(part->lodTree->IsLeaf());
        EXPECT_EQ(part->lodTree->meshIndex, 0); // "sleeper_single", the table's first
    }
}
