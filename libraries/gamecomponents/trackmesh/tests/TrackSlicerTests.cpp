#include "parts/TrackPart.h"
#include "requests/StitchedMeshRequestTrackPart.h"
#include "slicer/StitchedMeshRequestTrackSlicer.h"
#include "specs/SplineSpec29.h"
#include "meshes/MeshChunkData.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char* const kSlicerRail = R"(kind "track"
holvar-build 3.9
mesh-table
{
  rail
  {
    mesh "rail.im"
  }
}
track
{
  mesh-length 10
  track-lod-tree
  {
    mesh "rail"
  }
}
)";

struct SlicerFixture
{
    MeshTestServices services;
    CXAutoReference<MeshTestAccessor> files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    std::unique_ptr<SplineSpec29> spec;
    MeshTestWorld w;
    TrackStretch* stretch = nullptr;

    SlicerFixture()
    {
        services.meshes["rail.im"] = MeshTestStrip(10.0f, 0.1f, 10);
        files->Add("rail.im");
        spec = std::make_unique<SplineSpec29>(KUID(1000, 2, 0), files.Get(), MeshTestConfig(kSlicerRail));
        spec->Init();
        stretch = &w.Connect(w.Vertex(0, 0), w.Vertex(10, 0));
    }

    // A right rail along the whole stretch, as procedural track shows it.
    TrackPart& ShowRail()
    {
        SplineMeshParams params;
        params.InitFromStretch(*stretch);
        params.spec = SpecReference(spec.get());
        params.kind = TrackPartKind::RailRight;
        params.start = 0.0f;
        params.length = stretch->GetLength();
        part.Attach(params, spec->GetMeshResourceHandle(0));
        part.Configure(params, spec->GetTrackPart().Get());
        part.SetShown(true, {});
        return part;
    }
    void Cut(float at, int32_t side)
    {
        TrackCutRecord cut;
        cut.point = WorldCoordinate(0, 0, at, 0.0f, 0.0f, true);
        cut.across = Zel::Vector3{1, 0, 0};
        cut.along = Zel::Vector3{0, 1, 0};
        cut.first = at - 1.0f;
        cut.second = at + 1.0f;
        cut.side = side;
        stretch->AddCutRecord(cut);
    }
    TrackPart part;
};

// The x ranges of the stitched triangles of the one buffer.
std::vector<std::pair<float, float>> TriangleSpans(const StitchedMeshStandIn& stitched)
{
    std::vector<std::pair<float, float>> spans;
    const StitchedMeshStandIn::Buffer& b = *stitched.Buffers()[0];
    const int32_t position = b.decl->FindElementOffset(VIT_Position);
    for (size_t t = 0; t + 2 < b.indices.size(); t += 3) {
        float lo = 1e9f, hi = -1e9f;
        for (int k = 0; k < 3; ++k) {
            float p[3];
            std::memcpy(p, b.vertices.data() + size_t(b.indices[t + size_t(k)]) * b.stride + size_t(position), 12);
            lo = std::fmin(lo, p[0]);
            hi = std::fmax(hi, p[0]);
        }
        spans.emplace_back(lo, hi);
    }
    return spans;
}

// The gap the triangles leave around x: from the nearest end below to the nearest start above.
float GapAround(const std::vector<std::pair<float, float>>& spans, float x)
{
    float below = -1e9f, above = 1e9f;
    for (auto [lo, hi] : spans) {
        if (hi <= x)
            below = std::fmax(below, hi);
        if (lo >= x)
            above = std::fmin(above, lo);
        // No triangle reaches into the band.
        EXPECT_FALSE(lo < x + 0.0205f - 1e-4f && hi > x - 0.0205f + 1e-4f) << lo << " " << hi;
    }
    return above - below;
}

} // namespace

TEST(TrackSlicerTests, ARailLosesABand41MillimetresWideAtEachCut)
{
    SlicerFixture f;
    f.Cut(4.0f, 1);
    f.Cut(6.5f, 0); // the left rail's: not this part's
    TrackPart& rail = f.ShowRail();
    StitchedMeshRequest* request = f.w.stitched.Find(rail.GetRequest());
    ASSERT_NE(dynamic_cast<StitchedMeshRequestTrackSlicer*>(request), nullptr);
    ASSERT_EQ(f.w.stitched.Buffers().size(), 1u);
    const auto spans = TriangleSpans(f.w.stitched);
    EXPECT_NEAR(GapAround(spans, 4.0f), 0.041f, 1e-4f);
    // The left rail's cut leaves this rail whole at 6.5.
    bool spans65 = false;
    for (auto [lo, hi] : spans)
        spans65 = spans65 || (lo < 6.4f && hi > 6.6f);
    EXPECT_TRUE(spans65);
}

TEST(TrackSlicerTests, AMeshAwayFromTheBandComesOutUnchangedAndTwoCutsCutInTurn)
{
    SlicerFixture f;
    f.Cut(20.0f, 1); // beyond the rail, though inside the range asked for by its distances
    f.stretch->ClearCutRecords();
    f.Cut(2.0f, 1);
    f.Cut(6.0f, 1);
    TrackPart& rail = f.ShowRail();
    ASSERT_NE(rail.GetRequest(), 0u);
    ASSERT_EQ(f.w.stitched.Buffers().size(), 1u);
    const auto spans = TriangleSpans(f.w.stitched);
    // The second cut cuts the output of the first.
    EXPECT_NEAR(GapAround(spans, 2.0f), 0.041f, 1e-4f);
    EXPECT_NEAR(GapAround(spans, 6.0f), 0.041f, 1e-4f);
    // Everything between the cuts is still there, unchanged: rows of 1 m.
    int whole = 0;
    for (auto [lo, hi] : spans)
        whole += (lo >= 2.1f && hi <= 5.9f) ? 1 : 0;
    EXPECT_EQ(whole, 4); // the rows 3 .. 4 and 4 .. 5 m, two triangles each
    // Edge vertices are shared: two per cut edge and side, not one per triangle.
    const StitchedMeshStandIn::Buffer& b = *f.w.stitched.Buffers()[0];
    EXPECT_EQ(b.vertices.size() / b.stride, 22u + 2u * 4u);
}

TEST(TrackSlicerTests, PackedColoursOfNewVerticesAreBlendedChannelByChannel)
{
    MeshTestServices services;
    auto files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    files->Add("rail.im");
    // One triangle across x = 0.5, its corners coloured apart byte by byte.
    CXAutoReference<HolvarIndexedMeshDefinition> lod = HolvarIndexedMeshDefinition::Create(CXString("rail"));
    CXAutoReference<MeshChunkData> chunk = MeshChunkData::Create();
    const E2::VertexDecl* decl = E2::GetVertexDecl(Zel::PString("S0_P3fC01CT02f"));
    ASSERT_NE(decl, nullptr);
    const uint32_t stride = uint32_t(decl->GetStream(0).stride);
    auto vertices = std::make_unique<uint8_t[]>(3 * stride);
    const float xs[3] = {0.0f, 1.0f, 0.0f}, ys[3] = {0.0f, 0.0f, -1.0f};
    const uint32_t colours[3] = {0x000000FFu, 0xFF000000u, 0x000000FFu};
    const int32_t colourAt = decl->FindElementOffset(VIT_Color0);
    for (int i = 0; i < 3; ++i) {
        const float p[3] = {xs[i], ys[i], 0.0f};
        std::memcpy(vertices.get() + i * stride, p, 12);
        std::memcpy(vertices.get() + i * stride + colourAt, &colours[i], 4);
    }
    chunk->SetVertexData(decl, 3, std::move(vertices));
    auto indices = std::make_unique<uint16_t[]>(3);
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    chunk->SetIndexData(3, std::move(indices));
    lod->AddChunk(chunk.Get());
    lod->AddMaterial(MeshRenderMaterial::Create().Get());
    services.meshes["rail.im"] = lod;
    auto spec = std::make_unique<SplineSpec29>(KUID(1000, 5, 0), files.Get(), MeshTestConfig(kSlicerRail));
    spec->Init();
    MeshTestWorld w;
    TrackStretch& stretch = w.Connect(w.Vertex(0, 0), w.Vertex(10, 0));
    TrackCutRecord cut;
    cut.point = WorldCoordinate(0, 0, 0.5f, 0.0f, 0.0f, true);
    cut.across = Zel::Vector3{1, 0, 0};
    cut.along = Zel::Vector3{0, 1, 0};
    cut.first = 0.0f;
    cut.second = 1.0f;
    cut.side = 1;
    stretch.AddCutRecord(cut);
    // A part that is not configured leaves the mesh in its own coordinates.
    SplineMeshParams params;
    params.InitFromStretch(stretch);
    params.spec = SpecReference(spec.get());
    TrackPart unbent;
    unbent.Attach(params, spec->GetMeshResourceHandle(0));
    StitchedMeshRequestTrackSlicer slicer(std::make_unique<StitchedMeshRequestTrackPart>(unbent, CXAutoReference<DynamicReferenceCount>()),
                                          std::vector<TrackCutRecord>{cut});
    ASSERT_EQ(slicer.GetChunkCount(), 1u);
    const uint64_t n = slicer.GetVertexCount(0);
    ASSERT_GT(n, 3u);
    const uint8_t* bytes = slicer.GetVertexData(0, n, stride);
    bool checked = false;
    for (uint64_t i = 3; i < n; ++i) {
        float p[3];
        std::memcpy(p, bytes + i * stride, 12);
        if (std::fabs(p[1]) > 1e-5f) // only the new vertices on the edge from corner 0 to corner 1
            continue;
        uint8_t c[4];
        std::memcpy(c, bytes + i * stride + colourAt, 4);
        const float u = p[0]; // along that edge
        EXPECT_NEAR(c[0], 255.0f * (1.0f - u), 1.0f) << u;
        EXPECT_EQ(c[1], 0);
        EXPECT_EQ(c[2], 0);
        EXPECT_NEAR(c[3], 255.0f * u, 1.0f) << u;
        checked = true;
    }
    EXPECT_TRUE(checked);
}
