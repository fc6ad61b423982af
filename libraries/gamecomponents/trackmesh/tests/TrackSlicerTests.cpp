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
    StitchedMeshRequestTrackSlicer slicer(
        std::make_unique<StitchedMeshRequestTrackPart>(unbent, CXAutoReference<DynamicReferenceCount>()),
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

namespace {

// A slicer over one chunk made in code (decl, vertex bytes, indices), read
// through an unconfigured part so that the mesh stays in its own frame; the
// band runs along y at x = 0.5.
struct LooseSlicer
{
    MeshTestServices services;
    CXAutoReference<MeshTestAccessor> files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    std::unique_ptr<SplineSpec29> spec;
    MeshTestWorld w;
    TrackPart unbent;
    std::unique_ptr<StitchedMeshRequestTrackSlicer> slicer;

    LooseSlicer(const E2::VertexDecl* decl, std::vector<uint8_t> bytes, uint32_t count,
                const std::vector<uint16_t>& indices)
    {
        CXAutoReference<HolvarIndexedMeshDefinition> lod = HolvarIndexedMeshDefinition::Create(CXString("rail"));
        CXAutoReference<MeshChunkData> chunk = MeshChunkData::Create();
        auto vertices = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(vertices.get(), bytes.data(), bytes.size());
        chunk->SetVertexData(decl, count, std::move(vertices));
        auto index = std::make_unique<uint16_t[]>(indices.size());
        std::memcpy(index.get(), indices.data(), indices.size() * 2);
        chunk->SetIndexData(uint32_t(indices.size()), std::move(index));
        lod->AddChunk(chunk.Get());
        lod->AddMaterial(MeshRenderMaterial::Create().Get());
        services.meshes["rail.im"] = lod;
        files->Add("rail.im");
        spec = std::make_unique<SplineSpec29>(KUID(1000, 6, 0), files.Get(), MeshTestConfig(kSlicerRail));
        spec->Init();
        TrackStretch& stretch = w.Connect(w.Vertex(0, 0), w.Vertex(10, 0));
        TrackCutRecord cut;
        cut.point = WorldCoordinate(0, 0, 0.5f, 0.0f, 0.0f, true);
        cut.across = Zel::Vector3{1, 0, 0};
        cut.along = Zel::Vector3{0, 1, 0};
        cut.first = 0.0f;
        cut.second = 1.0f;
        cut.side = 1;
        SplineMeshParams params;
        params.InitFromStretch(stretch);
        params.spec = SpecReference(spec.get());
        unbent.Attach(params, spec->GetMeshResourceHandle(0));
        slicer = std::make_unique<StitchedMeshRequestTrackSlicer>(
            std::make_unique<StitchedMeshRequestTrackPart>(unbent, CXAutoReference<DynamicReferenceCount>()),
            std::vector<TrackCutRecord>{cut});
    }
};

} // namespace

TEST(TrackSlicerTests, AnElementOfNoKnownKindTakesTheNearerCornersValue)
{
    // Position and one element of a kind the slicer does not interpolate.
    E2::VertexDecl decl(0);
    decl.AllocateStreams(1);
    decl.AllocateElements(0, 2);
    decl.AddElement(0, VIT_Position);
    decl.AddElement(0, VIT_Generic0, 1, VDT_f);
    const uint32_t stride = uint32_t(decl.GetStream(0).stride);
    ASSERT_EQ(stride, 16u);
    // One triangle across the band: corner 0 far below it at x = -1, corners 1
    // and 2 just above it at x = 0.6, so that the new vertices on both sides
    // lie nearer corners 1 and 2 whichever corner their edge starts from.
    const float corners[3][4] = {{-1.0f, 0.0f, 0.0f, 7.0f}, {0.6f, 0.0f, 0.0f, 9.0f}, {0.6f, -1.0f, 0.0f, 9.0f}};
    std::vector<uint8_t> bytes(3 * stride);
    std::memcpy(bytes.data(), corners, sizeof corners);
    LooseSlicer f(&decl, bytes, 3, {0, 1, 2});
    const uint64_t n = f.slicer->GetVertexCount(0);
    ASSERT_EQ(n, 3u + 4u); // two new vertices on each side of the band
    const uint8_t* out = f.slicer->GetVertexData(0, n, stride);
    for (uint64_t i = 3; i < n; ++i) {
        float v[4];
        std::memcpy(v, out + i * stride, sizeof v);
        // Every new vertex lies on an edge from corner 0 to corner 1 or 2.
        EXPECT_EQ(v[3], v[0] + 1.0f < 0.6f - v[0] ? 7.0f : 9.0f) << v[0] << " " << v[1];
    }
    // Never the index 0 of an aborted vertex: every triangle keeps three distinct corners.
    const uint64_t m = f.slicer->GetIndexCount(0);
    const uint16_t* indices = f.slicer->GetIndexData(0, m);
    ASSERT_EQ(m, 9u);
    for (uint64_t t = 0; t < m; t += 3) {
        EXPECT_NE(indices[t], indices[t + 1]);
        EXPECT_NE(indices[t], indices[t + 2]);
        EXPECT_NE(indices[t + 1], indices[t + 2]);
    }
}

TEST(TrackSlicerTests, ACutPastThe16BitIndexRangeLeavesTheChunkUncut)
{
    const E2::VertexDecl* decl = E2::GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
    ASSERT_NE(decl, nullptr);
    const uint32_t stride = uint32_t(decl->GetStream(0).stride);
    // 65530 vertices, of which the first six make two triangles across the
    // band (one corner below, two above: four new vertices each). The other
    // vertices stand far off, used by nothing, so no slot is ever freed.
    const uint32_t count = 65530;
    struct Case
    {
        int triangles;
        uint64_t vertices;
        uint64_t indices;
    };
    const Case cases[] = {
        {1, count + 4, 9}, // 65534 vertices: still within 16 bits
        {2, count, 6},     // 65538 would not be: the chunk comes out as it went in
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(size_t(count) * stride, 0);
        for (uint32_t i = 0; i < count; ++i) {
            const float far[3] = {-100.0f, float(i) * 0.001f, 0.0f};
            std::memcpy(bytes.data() + size_t(i) * stride, far, sizeof far);
        }
        std::vector<uint16_t> indices;
        for (int t = 0; t < c.triangles; ++t) {
            const float y = -2.0f * float(t);
            const float p[3][3] = {{0.0f, y, 0.0f}, {1.0f, y, 0.0f}, {1.0f, y - 1.0f, 0.0f}};
            for (int k = 0; k < 3; ++k) {
                std::memcpy(bytes.data() + size_t(3 * t + k) * stride, p[k], 12);
                indices.push_back(uint16_t(3 * t + k));
            }
        }
        LooseSlicer f(decl, bytes, count, indices);
        EXPECT_EQ(f.slicer->GetVertexCount(0), c.vertices) << c.triangles;
        const uint64_t m = f.slicer->GetIndexCount(0);
        EXPECT_EQ(m, c.indices) << c.triangles;
        const uint16_t* out = f.slicer->GetIndexData(0, m);
        for (uint64_t i = 0; i < m; ++i)
            EXPECT_LT(out[i], c.vertices) << c.triangles;
        if (c.vertices == count) {
            for (uint64_t i = 0; i < m; ++i)
                EXPECT_EQ(out[i], indices[i]);
        }
    }
}
