#include "client/MeshClientBuild.h"
#include "interface/VertexDecl.h"
#include "stitched/StitchedMeshRequest.h"
#include "stitched/StitchedMeshDrivenWorld.h"
#include "StitchedMeshStandIn.h"
#include "stitched/StitchedMeshWorldSink.h"
#include "stitching/StitchWorldBuffer.h"
#include "stitching/StitchWorldVertexBuffer.h"
#include "stitching/StitchedMeshWorld.h"

#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "TestRenderWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <tuple>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// One chunk of "S0_P3fN3fT02f" vertices (position, normal, uv: 32 bytes),
// placed at its offset. A back-facing one flips its normals and its
// triangles' winding in its finishing hooks, as mesh requests do.
class FixtureRequest : public StitchedMeshRequest
{
public:
    FixtureRequest(const void* forOwner, MeshRenderMaterial* material, std::vector<float> vertices,
                   std::vector<uint16_t> indices, bool backFace = false, const char* format = "S0_P3fN3fT02f")
        : m_material(CXAutoReference<MeshRenderMaterial>::Share(material)), m_vertices(std::move(vertices)),
          m_indices(std::move(indices)), m_backFace(backFace), m_decl(E2::GetVertexDecl(Zel::PString(format)))
    {
        owner = forOwner;
        stitchClass = 0;
        // The centre of its block: the real world's buffer is in its cell, as the stand-in's is.
        cellX = cellY = 2;
    }
    uint64_t GetChunkCount() override { return 1; }
    CXAutoReference<MeshRenderMaterial> GetMaterial(uint64_t) override { return m_material; }
    const E2::VertexDecl* GetVertexDecl(uint64_t) override { return m_decl; }
    uint64_t GetVertexCount(uint64_t) override { return m_vertices.size() * sizeof(float) / m_decl->GetStream(0).stride; }
    uint64_t GetIndexCount(uint64_t) override { return m_indices.size(); }
    const uint8_t* GetVertexData(uint64_t, uint64_t, uint32_t) override
    {
        return reinterpret_cast<const uint8_t*>(m_vertices.data());
    }
    const uint16_t* GetIndexData(uint64_t, uint64_t) override { return m_indices.data(); }
    void FinishVertices(uint64_t, const StitchBufferView& view, uint64_t first, uint64_t count) override
    {
        const StitchBufferView::Element normal = view.FindElement(VIT_Normal);
        if (!m_backFace || !normal.pointer)
            return;
        for (uint64_t i = first; i < first + count; ++i) {
            float n[3];
            std::memcpy(n, normal.pointer + i * normal.stride, sizeof n);
            for (float& f : n)
                f = -f;
            std::memcpy(normal.pointer + i * normal.stride, n, sizeof n);
        }
    }
    void FinishIndices(uint64_t, const StitchBufferView& view, uint64_t first, uint64_t count) override
    {
        if (!m_backFace)
            return;
        for (uint64_t k = first; k + 2 < first + count; k += 3)
            std::swap(view.indices[k], view.indices[k + 2]);
    }

private:
    CXAutoReference<MeshRenderMaterial> m_material;
    std::vector<float> m_vertices;
    std::vector<uint16_t> m_indices;
    bool m_backFace;
    const E2::VertexDecl* m_decl;
};

class FlagCompletion : public StitchedMeshCompletionRequest
{
public:
    FlagCompletion(const void* forOwner, std::atomic<int>& ran) : m_ran(ran) { owner = forOwner; }
    ~FlagCompletion() override { m_ran.fetch_add(1); }

private:
    std::atomic<int>& m_ran;
};

bool RunWorldUntil(StitchedMeshWorld& stitcher, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        stitcher.OnWorldUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The two fixture requests: a triangle, and a back-facing quad 10 m east.
const std::vector<float> kTriangle = {
    0, 0, 0, 0, 0, 1, 0, 0, //
    1, 0, 0, 0, 0, 1, 1, 0, //
    0, 1, 0, 0, 0, 1, 0, 1, //
};
const std::vector<uint16_t> kTriangleIndices = {0, 1, 2};
const std::vector<float> kQuad = {
    0, 0, 2, 0, 0, 1, 0, 0, //
    2, 0, 2, 0, 0, 1, 1, 0, //
    0, 2, 2, 0, 0, 1, 0, 1, //
    2, 2, 2, 0, 0, 1, 1, 1, //
};
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 2, 1, 3};

FixtureRequest* Quad(const void* owner, MeshRenderMaterial* material)
{
    auto* quad = new FixtureRequest(owner, material, kQuad, kQuadIndices, true);
    quad->offset[0] = 10.0f;
    return quad;
}

std::vector<uint8_t> BytesOf(const std::vector<float>& floats)
{
    std::vector<uint8_t> bytes(floats.size() * sizeof(float));
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    return bytes;
}

std::vector<float> FloatsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

// A buffer's read with its pieces' requests by owner.
struct ReadBuffer
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    const MeshRenderMaterial* material = nullptr;
    int32_t stitchClass = -1;
    int16_t cellX = 0, cellY = 0;
    uint32_t published = 0;
    // owner, chunk, first vertex, vertex count, first index, index count
    std::vector<std::tuple<const void*, uint64_t, uint32_t, uint32_t, uint32_t, uint32_t>> pieces;
};

std::vector<ReadBuffer> ReadAll(const StitchedMeshBuffers& buffers)
{
    std::vector<ReadBuffer> out;
    buffers.ReadBuffers([&](std::span<const StitchedBufferRead> reads) {
        for (const StitchedBufferRead& read : reads) {
            ReadBuffer& b = out.emplace_back();
            b.vertices.assign(read.vertices.begin(), read.vertices.end());
            b.indices.assign(read.indices.begin(), read.indices.end());
            b.material = read.material;
            b.stitchClass = read.stitchClass;
            b.cellX = read.cellX;
            b.cellY = read.cellY;
            b.published = read.published;
            for (const StitchedBufferRead::Piece& p : read.pieces)
                b.pieces.emplace_back(p.request->owner, p.chunk, p.firstVertex, p.vertexCount, p.firstIndex,
                                      p.indexCount);
        }
    });
    return out;
}

CXAutoReference<StitchWorldVertexBuffer> OnlyBuffer(StitchedMeshWorld& stitcher, size_t* count = nullptr)
{
    std::vector<StitchWorldBuffer*> buffers;
    stitcher.GetBuffers(buffers);
    if (count)
        *count = buffers.size();
    CXAutoReference<StitchWorldVertexBuffer> found;
    for (StitchWorldBuffer* held : buffers) {
        if (auto* made = dynamic_cast<StitchWorldVertexBuffer*>(held); made && !found)
            found = CXAutoReference<StitchWorldVertexBuffer>::Share(made);
        held->Release();
    }
    return found;
}

// Two requests of one mesh material handed to the sink land in one buffer
// of that material's client material: the triangle's vertices, then the
// quad's placed 10 m east with its normals flipped, its winding reversed
// and its indices raised by 3 (the fixture below), shown as one chunk filed
// 11 in one "StitchedMeshVertexBuffer" node; the same requests in the
// stand-in give the same arrays. Withdrawing the triangle compacts the
// quad to the front, and the old node stays on screen until the rebuilt
// one has loaded. Completions handed to the sink run once the changes show.
TEST(StitchedMeshWorldSink, RequestsAreStitchedIntoTheRealBuffersArraysAndNode)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    StitchWorldBuffer::SetFactory(
        [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    TestRenderWorld world;
    CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
    material->SetDescriptor(Zel::PString("TerrainStd"), Zel::PString("sink fixture"));
    // Flipped and then turned by the identity, a normal's zero components come out negative.
    const std::vector<float> quadPlaced = {
        10, 0, 2, -0.0f, -0.0f, -1, 0, 0, //
        12, 0, 2, -0.0f, -0.0f, -1, 1, 0, //
        10, 2, 2, -0.0f, -0.0f, -1, 0, 1, //
        12, 2, 2, -0.0f, -0.0f, -1, 1, 1, //
    };
    std::vector<float> bothPlaced = kTriangle;
    bothPlaced.insert(bothPlaced.end(), quadPlaced.begin(), quadPlaced.end());
    const std::vector<uint16_t> bothIndices = {0, 1, 2, 5, 4, 3, 6, 4, 5};

    // The stand-in's arrays of the same two requests, and its reads.
    int owners[2];
    std::vector<ReadBuffer> standInBoth, standInQuad;
    {
        StitchedMeshStandIn standIn;
        const uint64_t triangle =
            standIn.AddRequest(new FixtureRequest(&owners[0], material.Get(), kTriangle, kTriangleIndices));
        standIn.AddRequest(Quad(&owners[1], material.Get()));
        ASSERT_EQ(standIn.Buffers().size(), 1u);
        EXPECT_EQ(FloatsOf(standIn.Buffers()[0]->vertices), bothPlaced);
        EXPECT_EQ(standIn.Buffers()[0]->vertices, BytesOf(bothPlaced));
        EXPECT_EQ(standIn.Buffers()[0]->indices, bothIndices);
        standIn.Update();
        standInBoth = ReadAll(standIn);
        standIn.RemoveRequest(triangle);
        standIn.Update();
        standInQuad = ReadAll(standIn);
    }
    ASSERT_EQ(standInBoth.size(), 1u);
    ASSERT_EQ(standInQuad.size(), 1u);
    // Both worlds' reads agree on all but the publication stamps.
    const auto sameRead = [](const ReadBuffer& a, const ReadBuffer& b) {
        EXPECT_EQ(a.vertices, b.vertices);
        EXPECT_EQ(a.indices, b.indices);
        EXPECT_EQ(a.material, b.material);
        EXPECT_EQ(a.stitchClass, b.stitchClass);
        EXPECT_EQ(a.cellX, b.cellX);
        EXPECT_EQ(a.cellY, b.cellY);
        EXPECT_EQ(a.pieces, b.pieces);
    };
    EXPECT_EQ(standInBoth[0].pieces.size(), 2u);
    {
        auto* stitcher = new StitchedMeshWorld(&world);
        StitchedMeshWorldSink sink(*stitcher);
        std::atomic<int> completions{0};
        const uint64_t triangle = sink.AddRequest(new FixtureRequest(&owners[0], material.Get(), kTriangle, kTriangleIndices));
        const uint64_t quad = sink.AddRequest(Quad(&owners[1], material.Get()));
        ASSERT_NE(triangle, 0u);
        ASSERT_NE(quad, 0u);
        sink.AddCompletion(new FlagCompletion(&owners[1], completions));
        // Built and handed to the server, but not shown (nor the completion run) before it has loaded.
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            const auto made = OnlyBuffer(*stitcher);
            return made && made->GetCommittedVertexCount() == 7 && server.Count("LoadBufferData") >= 2;
        }));
        for (int pass = 0; pass < 3; ++pass)
            stitcher->OnWorldUpdate();
        EXPECT_EQ(server.CountNamed(E2::KindGeometryNode, "StitchedMeshVertexBuffer"), 0u);
        EXPECT_EQ(completions.load(), 0);
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            server.FinishAllLoads();
            return stitcher->IsRequestDone(triangle) && stitcher->IsRequestDone(quad) && completions.load() == 1;
        }));
        size_t buffers = 0;
        {
            const auto made = OnlyBuffer(*stitcher, &buffers);
            ASSERT_TRUE(made);
            EXPECT_EQ(made->GetVertexBytes(), BytesOf(bothPlaced));
            EXPECT_EQ(made->GetIndices(), bothIndices);
            EXPECT_EQ(made->GetKey().material, MakeClientMaterial(*material).Get()) << "the mesh material's client one";
            EXPECT_EQ(made->GetKey().kind, 0);
        }
        EXPECT_EQ(buffers, 1u);
        const std::vector<ReadBuffer> both = ReadAll(sink);
        ASSERT_EQ(both.size(), 1u);
        sameRead(both[0], standInBoth[0]);
        const std::string name = "StitchedMeshVertexBuffer";
        EXPECT_EQ(server.Count("AddNodeToScene") - server.Count("RemoveNodeFromScene"), 1u);
        EXPECT_EQ(server.CountNamed(E2::KindGeometryNode, name), server.Count("AddNodeToScene"));
        ASSERT_GE(server.Count("SetChunkFlags"), 1u);
        for (const std::string& call : server.Matching("SetChunkFlags"))
            EXPECT_EQ(call.substr(call.rfind(' ')), " 0xb") << "a ground pass's chunk";
        EXPECT_GT(sink.GetFrameCounter(), 0u);

        const size_t removedBefore = server.Count("RemoveNodeFromScene");
        const size_t loadsBefore = server.Count("LoadBufferData");
        sink.RemoveRequest(triangle);
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            const auto made = OnlyBuffer(*stitcher);
            return made && made->GetCommittedVertexCount() == 4 && server.Count("LoadBufferData") >= loadsBefore + 2;
        }));
        {
            const auto made = OnlyBuffer(*stitcher);
            EXPECT_EQ(made->GetVertexBytes(), BytesOf(quadPlaced));
            EXPECT_EQ(made->GetIndices(), (std::vector<uint16_t>{2, 1, 0, 3, 1, 2}));
        }
        {
            const std::vector<ReadBuffer> quadOnly = ReadAll(sink);
            ASSERT_EQ(quadOnly.size(), 1u);
            sameRead(quadOnly[0], standInQuad[0]);
            EXPECT_NE(quadOnly[0].published, both[0].published) << "a rebuild is a publication";
        }
        for (int pass = 0; pass < 3; ++pass)
            stitcher->OnWorldUpdate();
        EXPECT_EQ(server.Count("RemoveNodeFromScene"), removedBefore) << "the old node stays until the new one loads";
        EXPECT_EQ(server.Count("AddNodeToScene") - server.Count("RemoveNodeFromScene"), 1u);
        sink.AddCompletion(new FlagCompletion(&owners[0], completions));
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            server.FinishAllLoads();
            return server.Count("RemoveNodeFromScene") > removedBefore && completions.load() == 2;
        }));
        EXPECT_EQ(server.Count("AddNodeToScene") - server.Count("RemoveNodeFromScene"), 1u)
            << "the rebuilt node replaced the old one";
        EXPECT_EQ(server.CountNamed(E2::KindGeometryNode, name), server.Count("AddNodeToScene"));
        stitcher->Shutdown(true);
        delete stitcher;
    }
    StitchWorldBuffer::SetFactory(nullptr);
}

class ScriptedCompletion : public StitchedMeshCompletionRequest
{
public:
    ScriptedCompletion(const void* forOwner, std::atomic<int>& ran, const bool& ready) : m_ran(ran), m_ready(ready)
    {
        owner = forOwner;
    }
    ~ScriptedCompletion() override { m_ran.fetch_add(1); }
    bool IsReady() override { return m_ready; }

private:
    std::atomic<int>& m_ran;
    const bool& m_ready;
};

// The stand-in publishes its changed buffers at an update, and a completion
// runs at the update after the one that found it ready: once its owner's
// changes were published and one more frame has gone. The buffer's
// publication is the update's frame; a withdrawal shows at once in its
// arrays and is published at the next update.
TEST(StitchedMeshStandIn, ACompletionRunsOneUpdateAfterItsOwnersChangesWerePublished)
{
    CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
    material->SetDescriptor(Zel::PString("StdOneTex"), Zel::PString("stand-in timing"));
    int owners[2];
    StitchedMeshStandIn standIn;
    std::atomic<int> ran{0};
    bool ready = true, later = false;
    const uint64_t triangle =
        standIn.AddRequest(new FixtureRequest(&owners[0], material.Get(), kTriangle, kTriangleIndices));
    standIn.AddRequest(Quad(&owners[1], material.Get()));
    standIn.AddCompletion(new ScriptedCompletion(&owners[0], ran, ready));
    standIn.AddCompletion(new ScriptedCompletion(&owners[1], ran, later));
    ASSERT_EQ(ReadAll(standIn).size(), 1u);
    EXPECT_EQ(ReadAll(standIn)[0].published, 0u) << "not published before an update";
    struct Step
    {
        bool makeLaterReady;
        int ranAfter;
        uint32_t publishedAfter;
    };
    const Step steps[] = {
        {false, 0, 1}, // published, the ready completion found ready
        {false, 1, 1}, // one frame later it runs
        {true, 1, 1},  // the other found ready now
        {false, 2, 1}, // and runs a frame later
        {false, 2, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        later = later || steps[i].makeLaterReady;
        standIn.Update();
        EXPECT_EQ(ran.load(), steps[i].ranAfter) << "update " << i + 1;
        EXPECT_EQ(ReadAll(standIn)[0].published, steps[i].publishedAfter) << "update " << i + 1;
    }
    standIn.RemoveRequest(triangle);
    const std::vector<ReadBuffer> compacted = ReadAll(standIn);
    ASSERT_EQ(compacted.size(), 1u);
    EXPECT_EQ(compacted[0].vertices.size(), kQuad.size() * sizeof(float)) << "compacted at once";
    EXPECT_EQ(compacted[0].published, 1u) << "published only at the next update";
    standIn.Update();
    EXPECT_EQ(ReadAll(standIn)[0].published, 6u) << "the sixth update";
}

// Chunks of one material in two vertex formats never share a buffer: each
// buffer's arrays are its own format's bytes, as the stand-in keeps them.
TEST(StitchedMeshWorldSink, ChunksOfOneMaterialInTwoFormatsGetABufferEach)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    StitchWorldBuffer::SetFactory(
        [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    TestRenderWorld world;
    CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
    material->SetDescriptor(Zel::PString("StdOneTex"), Zel::PString("two formats"));
    // Position, normal, tangent, uv: 44 bytes.
    const std::vector<float> tangents = {
        0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, //
        1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, //
        0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, //
    };
    int owners[2];
    const auto make = [&](int which) {
        return which == 0 ? new FixtureRequest(&owners[0], material.Get(), kTriangle, kTriangleIndices)
                          : new FixtureRequest(&owners[1], material.Get(), tangents, kTriangleIndices, false,
                                               "S0_P3fN3fTg3fT02f");
    };
    const auto bySize = [](std::vector<ReadBuffer> reads) {
        std::sort(reads.begin(), reads.end(),
                  [](const ReadBuffer& a, const ReadBuffer& b) { return a.vertices.size() < b.vertices.size(); });
        return reads;
    };
    std::vector<ReadBuffer> standInReads;
    {
        StitchedMeshStandIn standIn;
        standIn.AddRequest(make(0));
        standIn.AddRequest(make(1));
        standInReads = bySize(ReadAll(standIn));
    }
    ASSERT_EQ(standInReads.size(), 2u);
    {
        auto* stitcher = new StitchedMeshWorld(&world);
        StitchedMeshWorldSink sink(*stitcher);
        const uint64_t a = sink.AddRequest(make(0));
        const uint64_t b = sink.AddRequest(make(1));
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            server.FinishAllLoads();
            return stitcher->IsRequestDone(a) && stitcher->IsRequestDone(b);
        }));
        const std::vector<ReadBuffer> reads = bySize(ReadAll(sink));
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_EQ(reads[0].vertices, BytesOf(kTriangle));
        EXPECT_EQ(reads[1].vertices, BytesOf(tangents));
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].vertices, standInReads[i].vertices);
            EXPECT_EQ(reads[i].indices, (std::vector<uint16_t>{0, 1, 2}));
        }
        stitcher->Shutdown(true);
        delete stitcher;
    }
    StitchWorldBuffer::SetFactory(nullptr);
}

// What the world cannot place is left out, and ids follow the request's
// option: one asking for an id of its own is withdrawn deferred (bit 63).
TEST(StitchedMeshWorldSink, UnplaceableChunksAreLeftOutAndAsyncIdsAreDeferred)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    StitchWorldBuffer::SetFactory(
        [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    TestRenderWorld world;
    CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
    material->SetDescriptor(Zel::PString("StdOneTex"), Zel::PString("sink fixture 2"));
    int owner = 0;
    {
        auto* stitcher = new StitchedMeshWorld(&world);
        StitchedMeshWorldSink sink(*stitcher);
        const uint64_t none = sink.AddRequest(new FixtureRequest(&owner, nullptr, kTriangle, kTriangleIndices));
        auto* async = new FixtureRequest(&owner, material.Get(), kTriangle, kTriangleIndices);
        async->optionFlags.fetch_or(StitchedMeshRequest::kOptionAsyncId);
        const uint64_t deferred = sink.AddRequest(async);
        EXPECT_EQ(sink.AddRequest(nullptr), 0u);
        EXPECT_EQ(none & StitchedMeshWorld::kDeferredIdBit, 0u);
        EXPECT_NE(deferred & StitchedMeshWorld::kDeferredIdBit, 0u);
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            server.FinishAllLoads();
            return stitcher->IsRequestDone(none) && stitcher->IsRequestDone(deferred);
        }));
        {
            size_t buffers = 0;
            const auto made = OnlyBuffer(*stitcher, &buffers);
            EXPECT_EQ(buffers, 1u) << "no buffer for the chunk without a material";
            ASSERT_TRUE(made);
            EXPECT_EQ(made->GetVertexBytes(), BytesOf(kTriangle));
        }
        stitcher->Shutdown(true);
        delete stitcher;
    }
    StitchWorldBuffer::SetFactory(nullptr);
}

// Where a chunk's finishing hooks were told it lies, and what they saw of
// the arrays there.
struct HookCall
{
    uint64_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    uint64_t viewVertices = 0, viewIndices = 0;
    std::vector<float> firstVertexSeen; // the floats of vertex firstVertex, as copied
    bool operator==(const HookCall&) const = default;
};

// A fixture request that logs its hooks and gives a float parameter.
class LoggingRequest : public FixtureRequest
{
public:
    LoggingRequest(const void* forOwner, MeshRenderMaterial* material, std::vector<float> vertices,
                   std::vector<uint16_t> indices, bool backFace, float floatParam, std::vector<HookCall>& log)
        : FixtureRequest(forOwner, material, std::move(vertices), std::move(indices), backFace),
          m_floatParam(floatParam), m_log(log)
    {
    }
    void FinishVertices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count) override
    {
        HookCall& call = m_log.emplace_back();
        call.firstVertex = first;
        call.vertexCount = count;
        call.viewVertices = view.vertexCount;
        call.viewIndices = view.indexCount;
        call.firstVertexSeen.resize(view.stride / sizeof(float));
        if (first < view.vertexCount)
            std::memcpy(call.firstVertexSeen.data(), view.vertices + first * view.stride, view.stride);
        FixtureRequest::FinishVertices(chunk, view, first, count);
    }
    void FinishIndices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count) override
    {
        if (!m_log.empty()) {
            m_log.back().firstIndex = first;
            m_log.back().indexCount = count;
        }
        FixtureRequest::FinishIndices(chunk, view, first, count);
    }
    float GetChunkFloatParam(uint64_t) override { return m_floatParam; }

private:
    float m_floatParam;
    std::vector<HookCall>& m_log;
};

std::string LastArgument(const RecordingServerInterface& server, const std::string& prefix)
{
    const std::vector<std::string> calls = server.Matching(prefix);
    return calls.empty() ? std::string() : calls.back().substr(calls.back().rfind(' ') + 1);
}

// A chunk's finishing hooks run once, over the buffer's whole new arrays,
// told the chunk's real first vertex and index there, and see it as copied,
// before its transform moves it: the quad after the triangle lies at vertex
// 3 and index 3 of 7 vertices and 9 indices, its first vertex still at
// (0, 0, 2), in the real world as in the stand-in, and the bytes both build
// are the same.
TEST(StitchedMeshWorldSink, AChunksHooksSeeTheWholeBufferAndItsRealPlaceBeforeItsTransform)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    StitchWorldBuffer::SetFactory(
        [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    TestRenderWorld world;
    CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
    material->SetDescriptor(Zel::PString("TerrainStd"), Zel::PString("whole-buffer hooks"));
    int owners[2];
    const HookCall expected{3, 4, 3, 6, 7, 9, {0, 0, 2, 0, 0, 1, 0, 0}};
    const auto make = [&](std::vector<HookCall>& log) {
        auto* quad = new LoggingRequest(&owners[1], material.Get(), kQuad, kQuadIndices, true, 0.0f, log);
        quad->offset[0] = 10.0f;
        return quad;
    };
    std::vector<HookCall> standInLog;
    std::vector<uint8_t> standInBytes;
    std::vector<uint16_t> standInIndices;
    {
        StitchedMeshStandIn standIn;
        standIn.AddRequest(new FixtureRequest(&owners[0], material.Get(), kTriangle, kTriangleIndices));
        standIn.AddRequest(make(standInLog));
        ASSERT_EQ(standIn.Buffers().size(), 1u);
        standInBytes = standIn.Buffers()[0]->vertices;
        standInIndices = standIn.Buffers()[0]->indices;
    }
    ASSERT_EQ(standInLog.size(), 1u);
    EXPECT_EQ(standInLog[0], expected);
    std::vector<HookCall> worldLog;
    {
        auto* stitcher = new StitchedMeshWorld(&world);
        StitchedMeshWorldSink sink(*stitcher);
        const uint64_t triangle =
            sink.AddRequest(new FixtureRequest(&owners[0], material.Get(), kTriangle, kTriangleIndices));
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            const auto made = OnlyBuffer(*stitcher);
            return made && made->GetCommittedVertexCount() == 3;
        }));
        const uint64_t quad = sink.AddRequest(make(worldLog));
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            server.FinishAllLoads();
            return stitcher->IsRequestDone(triangle) && stitcher->IsRequestDone(quad);
        }));
        {
            const auto made = OnlyBuffer(*stitcher);
            ASSERT_TRUE(made);
            EXPECT_EQ(made->GetVertexBytes(), standInBytes);
            EXPECT_EQ(made->GetIndices(), standInIndices);
            EXPECT_EQ(made->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 5, 4, 3, 6, 4, 5}));
        }
        stitcher->Shutdown(true);
        delete stitcher;
    }
    ASSERT_EQ(worldLog.size(), 1u) << "finished once, in the build that took it";
    EXPECT_EQ(worldLog[0], expected);
    StitchWorldBuffer::SetFactory(nullptr);
}

// The producer's draw options A and B become its pieces' (so the node's
// flags of the buffer it first fills), beside its own-id option, and its
// float parameter is the chunk's texel scale, as in the stand-in.
TEST(StitchedMeshWorldSink, ARequestsDrawOptionsAndFloatParameterReachItsBuffer)
{
    using R = StitchedMeshRequest;
    const struct
    {
        uint8_t options;
        bool drawA, drawB;
        const char* nodeFlags;
    } cases[] = {
        {R::kOptionDrawA | R::kOptionDrawB, true, true, "0xcb1"},
        {R::kOptionDrawA, true, false, "0xca1"},
        {R::kOptionDrawB | R::kOptionAsyncId, false, true, "0xc31"},
        {0, false, false, "0xc21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << int(c.options));
        RecordingServerInterface server;
        server.SetAutoFences(true);
        ScriptedFrameClock clock;
        StitchWorldBuffer::SetFactory(
            [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
        TestRenderWorld world;
        CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
        material->SetDescriptor(Zel::PString("StdOneTex"), Zel::PString("draw options"));
        int owner = 0;
        std::vector<HookCall> log;
        const auto make = [&] {
            auto* request = new LoggingRequest(&owner, material.Get(), kTriangle, kTriangleIndices, false, 2.5f, log);
            request->optionFlags.store(c.options);
            return request;
        };
        {
            StitchedMeshStandIn standIn;
            standIn.AddRequest(make());
            ASSERT_EQ(standIn.Buffers().size(), 1u);
            EXPECT_EQ(standIn.Buffers()[0]->floatParam, 2.5f);
        }
        auto* stitcher = new StitchedMeshWorld(&world);
        {
            StitchedMeshWorldSink sink(*stitcher);
            const uint64_t id = sink.AddRequest(make());
            EXPECT_EQ((id & StitchedMeshWorld::kDeferredIdBit) != 0, (c.options & R::kOptionAsyncId) != 0);
            ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
                server.FinishAllLoads();
                return stitcher->IsRequestDone(id);
            }));
            const auto made = OnlyBuffer(*stitcher);
            ASSERT_TRUE(made);
            EXPECT_EQ(made->GetDrawA(), c.drawA);
            EXPECT_EQ(made->GetDrawB(), c.drawB);
            EXPECT_EQ(made->GetTexelScale(), 2.5f);
            EXPECT_EQ(LastArgument(server, "SetSceneNodeFlags"), c.nodeFlags);
            EXPECT_EQ(LastArgument(server, "SetChunkFloatParam"), "2.5");
        }
        stitcher->Shutdown(true);
        delete stitcher;
        StitchWorldBuffer::SetFactory(nullptr);
    }
}

} // namespace

namespace {

// The server calls that name a material (or register one).
size_t MaterialCalls(const RecordingServerInterface& server)
{
    size_t n = 0;
    for (const std::string& call : server.Calls())
        if (call.find("Material") != std::string::npos || call.rfind("RegisterClientObject", 0) == 0)
            ++n;
    return n;
}

} // namespace

// A world without a scene draws nothing through a server, and its worker
// describes the pieces while another server (the drive's picture) may be
// drawing: the sink keys each mesh material by a client material of its own
// that no server knows, so no server hears of it. One mesh material is still
// one key (one buffer), another a second, with their draw groups; the mesh
// materials get no client object, and the arrays are the stand-in's.
TEST(StitchedMeshWorldSink, AWorldWithoutASceneKeysItsMaterialsWithoutAServer)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    server.SetAutoFinish(true);
    StitchWorldBuffer::SetFactory(
        [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    TestRenderWorld world(nullptr, false);
    CXAutoReference<MeshRenderMaterial> ground = MeshRenderMaterial::Create();
    ground->SetDescriptor(Zel::PString("TerrainStd"), Zel::PString("sink ground"));
    ground->SetDrawGroup(2);
    CXAutoReference<MeshRenderMaterial> wall = MeshRenderMaterial::Create();
    wall->SetDescriptor(Zel::PString("TerrainStd"), Zel::PString("sink wall"));
    int owners[3];
    std::vector<ReadBuffer> standIn;
    {
        StitchedMeshStandIn stitched;
        stitched.AddRequest(new FixtureRequest(&owners[0], ground.Get(), kTriangle, kTriangleIndices));
        stitched.AddRequest(Quad(&owners[1], ground.Get()));
        stitched.AddRequest(new FixtureRequest(&owners[2], wall.Get(), kTriangle, kTriangleIndices));
        stitched.Update();
        standIn = ReadAll(stitched);
    }
    ASSERT_EQ(standIn.size(), 2u);
    server.Take();
    {
        auto* stitcher = new StitchedMeshWorld(&world, StitchedMeshWorld::RunMode::kDrivenByWorld);
        {
            StitchedMeshWorldSink sink(*stitcher);
            EXPECT_TRUE(sink.KeysWithoutServer());
            sink.AddRequest(new FixtureRequest(&owners[0], ground.Get(), kTriangle, kTriangleIndices));
            sink.AddRequest(Quad(&owners[1], ground.Get()));
            sink.AddRequest(new FixtureRequest(&owners[2], wall.Get(), kTriangle, kTriangleIndices));
            ASSERT_TRUE(stitcher->Settle());
            EXPECT_EQ(MaterialCalls(server), 0u) << "the worker reached the server";
            EXPECT_FALSE(ground->GetClientObject()) << "no loaded-mesh client material was made";
            EXPECT_FALSE(wall->GetClientObject());

            std::vector<StitchWorldBuffer*> buffers;
            stitcher->GetBuffers(buffers);
            std::set<const ClientMaterial*> keys;
            std::multiset<int> drawGroups;
            for (StitchWorldBuffer* buffer : buffers) {
                keys.insert(buffer->GetKey().material);
                drawGroups.insert(buffer->GetKey().material->GetDrawGroup());
                EXPECT_EQ(buffer->GetKey().material->GetServerHandle(), 0u);
                buffer->Release();
            }
            EXPECT_EQ(buffers.size(), 2u);
            EXPECT_EQ(keys.size(), 2u);
            EXPECT_EQ(drawGroups, (std::multiset<int>{0, 2}));

            std::vector<ReadBuffer> real = ReadAll(sink);
            // The wall's buffer holds one piece, the ground's two.
            const auto byMaterial = [](const ReadBuffer& a, const ReadBuffer& b) {
                return a.pieces.size() < b.pieces.size();
            };
            std::sort(real.begin(), real.end(), byMaterial);
            std::sort(standIn.begin(), standIn.end(), byMaterial);
            ASSERT_EQ(real.size(), 2u);
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(real[i].material, standIn[i].material);
                EXPECT_EQ(real[i].vertices, standIn[i].vertices);
                EXPECT_EQ(real[i].indices, standIn[i].indices);
                EXPECT_EQ(real[i].pieces, standIn[i].pieces);
            }
            stitcher->Shutdown(true);
        }
        delete stitcher;
    }
    EXPECT_EQ(MaterialCalls(server), 0u) << "nor did the end";
    StitchWorldBuffer::SetFactory(nullptr);
}

namespace {

// Counts its deletion, so a test sees the world let go of it.
class CountedRequest final : public FixtureRequest
{
public:
    CountedRequest(const void* owner, MeshRenderMaterial* material, std::atomic<int>& gone)
        : FixtureRequest(owner, material, kTriangle, kTriangleIndices), m_gone(gone)
    {
    }
    ~CountedRequest() override { m_gone.fetch_add(1); }

private:
    std::atomic<int>& m_gone;
};

} // namespace

// A world's own stitched world, driven by it: requests handed over from
// several threads at once (as the ground's areas hand theirs from the
// worker) are all in its buffers once it settles, with every completion
// run, though no buffer factory is installed. Stopping withdraws and deletes every request, runs
// what completions are left and refuses later requests.
TEST(StitchedMeshDrivenWorld, RequestsFromManyThreadsSettleAndStoppingLetsGoOfEverything)
{
    StitchWorldBuffer::SetFactory(nullptr);
    CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
    material->SetDescriptor(Zel::PString("TerrainStd"), Zel::PString("driven fixture"));
    constexpr int kThreads = 4, kEach = 8;
    int owners[kThreads];
    std::atomic<int> gone{0}, ran{0};
    std::vector<uint64_t> ids[kThreads];
    StitchedMeshDrivenWorld stitched;
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int r = 0; r < kEach; ++r)
                    ids[t].push_back(stitched.Sink().AddRequest(new CountedRequest(&owners[t], material.Get(), gone)));
                stitched.Sink().AddCompletion(new FlagCompletion(&owners[t], ran));
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    ASSERT_TRUE(stitched.Settle());
    EXPECT_TRUE(stitched.IsSettled());
    EXPECT_EQ(ran.load(), kThreads);
    size_t pieces = 0, vertices = 0;
    stitched.Buffers().ReadBuffers([&](std::span<const StitchedBufferRead> buffers) {
        for (const StitchedBufferRead& buffer : buffers) {
            pieces += buffer.pieces.size();
            vertices += buffer.vertices.size() / buffer.stride;
        }
    });
    EXPECT_EQ(pieces, size_t(kThreads * kEach));
    EXPECT_EQ(vertices, size_t(kThreads * kEach * 3));

    // A withdrawal from another thread settles too, its request deleted.
    std::thread([&] { stitched.Sink().RemoveRequest(ids[0][0]); }).join();
    ASSERT_TRUE(stitched.Settle());
    EXPECT_EQ(gone.load(), 1);
    pieces = 0;
    stitched.Buffers().ReadBuffers([&](std::span<const StitchedBufferRead> buffers) {
        for (const StitchedBufferRead& buffer : buffers)
            pieces += buffer.pieces.size();
    });
    EXPECT_EQ(pieces, size_t(kThreads * kEach - 1));

    // Handed over just before the stop: the completion still runs, the request goes.
    stitched.Sink().AddRequest(new CountedRequest(&owners[1], material.Get(), gone));
    stitched.Sink().AddCompletion(new FlagCompletion(&owners[1], ran));
    stitched.Stop();
    EXPECT_EQ(ran.load(), kThreads + 1);
    EXPECT_EQ(gone.load(), kThreads * kEach + 1) << "every request deleted";
    EXPECT_EQ(stitched.Sink().AddRequest(new CountedRequest(&owners[2], material.Get(), gone)), 0u);
    EXPECT_EQ(gone.load(), kThreads * kEach + 2) << "a refused request is deleted at once";
    EXPECT_TRUE(stitched.IsSettled());
}
