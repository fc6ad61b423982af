/*
 * Plays plug-in command streams into the renderer and checks what comes out on the other side. A
 * builder writes command ids and their fields into a stream, RenderFromStream reads it, and the
 * tests then look at the resource cache, the renderer's load records, the recorded server calls
 * and the engine log. Cache, renderer and logs last for a whole test, so a later stream in a test
 * sees the loads, buffers and nodes that earlier ones left behind. Buffers become ready when the
 * recording server finishes their loads, either on request or at once with auto finish.
 */
#include "ORUGraphicsCommands.h"
#include "ORUInterface.h"
#include "graphics/ORUGraphicsRenderer.h"
#include "graphics/ORUGraphicsResourceCache.h"
#include "host/ORUHostContext.h"

#include "EngineLogCapture.h"
#include "RecordingServerInterface.h"
#include "TestRenderWorld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes commands the way a plug-in does.
class Commands
{
public:
    Commands() : m_stream(ORUAllocStream(0, 0)) {}
    // The builder owns the stream, and Stream() hands out the handle without adding a reference,
    // so the handle must not be used after the builder is gone.
    ~Commands() { ORURelease(m_stream); }
    ORUHandle Stream() const { return m_stream; }

    // The writers put down bare values with no length or type of their own, so the order and width
    // of the calls must match what the renderer reads for that command.
    Commands& I32(int32_t v)
    {
        ORUStreamWriteInt32(m_stream, v);
        return *this;
    }
    Commands& I16(int16_t v)
    {
        ORUStreamWriteInt16(m_stream, v);
        return *this;
    }
    Commands& I8(int8_t v)
    {
        ORUStreamWriteInt8(m_stream, v);
        return *this;
    }
    Commands& F(float v)
    {
        ORUStreamWriteFloat(m_stream, v);
        return *this;
    }
    // Takes over the caller's reference: the handle is released here once written, which lets a
    // freshly allocated object be passed straight in. The caller must not use or release it
    // afterwards.
    Commands& Object(ORUHandle object)
    {
        ORUStreamWriteORUObjectReference(m_stream, object);
        ORURelease(object);
        return *this;
    }
    Commands& Bytes(uint64_t n) { return Object(ORUAllocBuffer(nullptr, n)); }
    Commands& Label(const char* text) { return Object(ORUAllocLabel(text)); }
    // Format 2 (20-byte vertices) with the bytes count x 20.
    Commands& VertexBuffer(int32_t id, int32_t count = 3, int32_t stride = 20, int8_t format = 2, int64_t bytes = -1)
    {
        // A negative bytes asks for a payload of count x 20, so the default 3 vertices carry 60
        // bytes; 0 is a real size. The 20 does not follow the stride, so a caller with another
        // stride must pass its own bytes.
        return I32(ORUG_CreateVertexBuffer).I32(id).I8(format).I32(count).I32(stride).Bytes(
            uint64_t(bytes < 0 ? int64_t(count) * 20 : bytes));
    }
    Commands& IndexBuffer(int32_t id, int32_t count = 3, int64_t bytes = -1)
    {
        // The default payload is two bytes an index, 6 for three indices, multiplied in 64 bits so
        // that a large count still gets its full size.
        return I32(ORUG_CreateIndexBuffer).I32(id).I32(count).Bytes(uint64_t(bytes < 0 ? int64_t(count) * 2 : bytes));
    }
    Commands& Material(int32_t id) { return I32(ORUG_MaterialCreate).I32(id).Label("StdOneTex"); }
    // One LOD of one chunk.
    Commands& Mesh(int32_t id, int32_t ib, int32_t vb, int32_t material)
    {
        I32(ORUG_CreateMesh).I32(id);
        for (float v : {-1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 2.0f})
            F(v);
        // The index buffer id goes before the vertex buffer id, both here and in the parameters;
        // swapping them in a call would still compile.
        return I8(1).F(150.0f).I8(1).I32(ib).I32(vb).I8(0).F(1.0f).I32(material);
    }
    Commands& Node(int32_t mesh, int32_t node, int16_t cx, int16_t cy, float x, float y, float z)
    {
        return I32(ORUG_CreateMeshNode).I32(mesh).I32(node).I16(cx).I16(cy).F(x).F(y).F(z).F(0.0f).F(1.0f);
    }

private:
    ORUHandle m_stream;
};

// The engine log's messages without their line heads.
std::vector<std::string> Messages(EngineLogCapture& log)
{
    std::vector<std::string> out;
    // Take empties the capture, so a second call returns just the lines logged since the first. A
    // line without the separator is kept whole.
    for (const std::string& line : log.Take()) {
        const size_t at = line.find(" : ");
        out.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return out;
}

class GraphicsStreamTest : public testing::Test
{
protected:
    // The callbacks are in place before a test body allocates its first stream or object.
    GraphicsStreamTest() { ORUInstallHostCallbacks(); }

    RecordingServerInterface server;
    TestRenderWorld world;
    EngineLogCapture log;
    std::shared_ptr<ORUGraphicsResourceCache> cache = std::make_shared<ORUGraphicsResourceCache>();
    // Declared last because it is built from the world and the cache. It is also destroyed first,
    // while both of them and the server still exist.
    ORUGraphicsRenderer renderer{&world, nullptr, cache};
};

using Record = std::set<std::pair<int32_t, int32_t>>;

TEST_F(GraphicsStreamTest, AFramedLoadMakesBuffersAMeshAndReadinessFollowsTheBuffers)
{
    Commands c;
    c.I32(ORUG_BeginResourceLoad).I32(7);
    // The mesh names buffers 72 and 71 and material 73, which the same stream has created just
    // before it.
    c.VertexBuffer(71).IndexBuffer(72).Material(73).Mesh(7, 72, 71, 73);
    c.I32(ORUG_EndResourceLoad).I32(7);
    renderer.RenderFromStream(c.Stream());

    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(cache->GetVertexBufferCount(), 1u);
    EXPECT_EQ(cache->GetIndexBufferCount(), 1u);
    EXPECT_EQ(cache->GetMaterialCount(), 1u);
    EXPECT_EQ(renderer.GetMeshCount(), 1u);
    // Each pair is a command id and an object id: 257 made vertex buffer 71, 260 index buffer 72
    // and 769 material 73. The mesh itself is not recorded. The set ignores order and repeats.
    EXPECT_EQ(renderer.GetLoadRecord(7), (Record{{257, 71}, {260, 72}, {769, 73}}));
    // -1 means that no load is open.
    EXPECT_EQ(renderer.GetCurrentLoad(), -1);
    size_t vertexBuffers = 0, indexBuffers = 0, meshes = 0;
    for (const std::string& call : server.Matching("Register #")) {
        vertexBuffers += call.find(" VertexBuffer") != std::string::npos;
        indexBuffers += call.find(" IndexBuffer") != std::string::npos;
        meshes += call.find(" RenderMesh") != std::string::npos;
    }
    EXPECT_EQ(vertexBuffers, 1u);
    EXPECT_EQ(indexBuffers, 1u);
    EXPECT_EQ(meshes, 1u);
    // One upload for the vertices and one for the indices.
    EXPECT_EQ(server.Matching("LoadBufferData").size(), 2u);
    ASSERT_EQ(server.Matching("SetMaterialDescriptor").size(), 1u);
    EXPECT_NE(server.Matching("SetMaterialDescriptor").back().find("StdOneTex orug_mat_73_(StdOneTex)"), std::string::npos);

    // The buffers are still on their way to the server.
    EXPECT_FALSE(renderer.IsResourceLoaded(7, false));
    // Readiness is worked out from the buffers' state when asked: it turns true here without
    // another stream being run.
    server.FinishAllLoads();
    EXPECT_TRUE(renderer.IsResourceLoaded(7, false));
    // Nothing recorded: never loaded.
    EXPECT_FALSE(renderer.IsResourceLoaded(8, true));

    // A node goes into the scene when its mesh is ready.
    Commands n;
    n.Node(7, 500, 1, 0, 10, 20, 5);
    renderer.RenderFromStream(n.Stream());
    EXPECT_EQ(renderer.GetNodeCount(7), 1u);
    EXPECT_EQ(server.Matching("AddNodeToScene").size(), 1u);
    // Instances are looked up by node id, 500, not by mesh id.
    CXAutoReference<ClientLOD> lod = renderer.FindInstanceGeometry(500);
    ASSERT_TRUE(lod);
    EXPECT_EQ(lod->GetChunkCount(), 1u);
    EXPECT_EQ(lod->GetChunk(0)->GetPrimitive(), ClientChunk::kTriangles);
    EXPECT_EQ(lod->GetChunk(0)->GetFlags(), 14);
}

TEST_F(GraphicsStreamTest, AnUnknownCommandEndsTheStreamWithTheWarningNamingItAndTheOneBefore)
{
    Commands c;
    c.VertexBuffer(1);
    // With no length in the stream, the reader cannot skip a command it does not know. The vertex
    // buffer before it stays and the index buffer after it is never made.
    c.I32(263);
    c.IndexBuffer(2);
    renderer.RenderFromStream(c.Stream());
    EXPECT_EQ(cache->GetVertexBufferCount(), 1u);
    EXPECT_EQ(cache->GetIndexBufferCount(), 0u);
    EXPECT_EQ(Messages(log), (std::vector<std::string>{
                              "ORUGraphicsRenderer::Render> Unknown Graphics command or command failure! (current=263, last=257)"}));

    // Ids outside every range fail the same way; a first id of 0 does nothing.
    for (int32_t id : {255, 1023, -5, 4}) {
        // The bad id is the stream's first, hence last=0. The 1 behind it is not read as a
        // command, or a second line would be logged.
        Commands bad;
        bad.I32(id).I32(1);
        renderer.RenderFromStream(bad.Stream());
        const std::vector<std::string> lines = Messages(log);
        ASSERT_EQ(lines.size(), 1u) << id;
        EXPECT_NE(lines[0].find("(current=" + std::to_string(id) + ", last=0)"), std::string::npos) << lines[0];
    }
    Commands nothing;
    // A leading 0 ends the stream quietly: the vertex buffer behind it is not made either, so the
    // count below stays at 1.
    nothing.I32(0).VertexBuffer(9);
    renderer.RenderFromStream(nothing.Stream());
    EXPECT_EQ(cache->GetVertexBufferCount(), 1u);
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(GraphicsStreamTest, LoadMarkersRefuseNestingAndDisjointRepeats)
{
    Commands c;
    // The second begin is refused and load 1 stays the current one. It also stays open after the
    // stream ends, so the next stream's material is still recorded under it.
    c.I32(ORUG_BeginResourceLoad).I32(1).I32(ORUG_BeginResourceLoad).I32(2);
    renderer.RenderFromStream(c.Stream());
    EXPECT_EQ(renderer.GetCurrentLoad(), 1);
    EXPECT_EQ(log.Count("ORUG_BeginResourceLoad> Already loading resource 1! Finalise the other load first."), 1u);

    Commands end;
    // Once load 1 has ended its record exists, so beginning 1 again is refused and the record
    // keeps its material.
    end.Material(5).I32(ORUG_EndResourceLoad).I32(1).I32(ORUG_BeginResourceLoad).I32(1);
    renderer.RenderFromStream(end.Stream());
    EXPECT_EQ(log.Count("ORUG_BeginResourceLoad> Multiple disjoint resource load markers for id 1."), 1u);
    EXPECT_EQ(renderer.GetLoadRecord(1), (Record{{769, 5}}));

    Commands again;
    // Discarding drops the finished load, which makes id 1 free to begin again. The end marker for
    // 2 then does not match, and load 1 remains open.
    again.I32(ORUG_DiscardResourceLoad).I32(1).I32(ORUG_BeginResourceLoad).I32(1).I32(ORUG_EndResourceLoad).I32(2);
    renderer.RenderFromStream(again.Stream());
    EXPECT_EQ(renderer.GetCurrentLoad(), 1);
    EXPECT_EQ(log.Count("ORUG_EndResourceLoad> Resource ID mismatch. We are not loading this resource (2, expected 1)"), 1u);
}

// Counts and strides from a plug-in are checked before any size is made of
// them; sizes are 64-bit.
TEST_F(GraphicsStreamTest, VertexAndIndexCountsAreBoundedBeforeAnySizeIsComputed)
{
    struct Case
    {
        const char* what;
        int32_t count;
        int32_t stride;
        int8_t format;
        int64_t bytes;
        // Neither created nor fails means a quiet skip: nothing is made, but the payload is
        // consumed and the stream goes on to its end marker.
        bool created;
        // The command fails, which logs a message and ends the stream.
        bool fails;
    };
    // The wrapping case is built to slip past 32-bit arithmetic: 0x40000001 x 4 is 0x100000004,
    // which wraps to 4, just the size of its payload. The highest count accepted is 65536. The
    // last case needs 3 x 20 = 60 bytes and gets 59.
    const Case cases[] = {
        {"three vertices", 3, 20, 2, 60, true, false},
        {"65536 vertices", 65536, 20, 2, -1, true, false},
        {"65537 vertices", 65537, 20, 2, -1, false, false},
        {"count -1", -1, 20, 2, 0, false, false},
        {"negative count", -3, 20, 2, 0, false, false},
        {"a product that wraps in 32 bits", 0x40000001, 4, 0, 4, false, false},
        {"stride not the declaration's", 3, 16, 2, 60, false, false},
        {"no declaration for the format", 3, 20, 99, 60, false, false},
        {"too few bytes", 3, 20, 2, 59, false, true},
    };
    // The nine cases take ids 100 to 108 and the seven index cases 109 to 115. The replace
    // commands further down rely on this, so adding a case or moving the first ones changes which
    // buffers they reach.
    int32_t id = 100;
    for (const Case& k : cases) {
        const size_t before = cache->GetVertexBufferCount();
        Commands c;
        c.I32(ORUG_BeginResourceLoad).I32(id);
        c.VertexBuffer(id, k.count, k.stride, k.format, k.bytes);
        c.I32(ORUG_EndResourceLoad).I32(id);
        renderer.RenderFromStream(c.Stream());
        EXPECT_EQ(cache->GetVertexBufferCount(), before + (k.created ? 1 : 0)) << k.what;
        const std::vector<std::string> lines = Messages(log);
        if (k.fails) {
            // Two lines: the command's own message, then the renderer's report that the command
            // failed.
            ASSERT_EQ(lines.size(), 2u) << k.what;
            EXPECT_EQ(lines[0], "ORUG_CreateVertexBuffer> ORUBuffer has insufficient data!");
        } else {
            EXPECT_TRUE(lines.empty()) << k.what;
            // Recorded in its load even when nothing was made.
            EXPECT_EQ(renderer.GetLoadRecord(uint32_t(id)), (Record{{257, id}})) << k.what;
        }
        if (k.fails) {
            Commands close;
            // The failure cut the stream before its end marker, so the load is still open. Without
            // the discard the next case's begin would be refused.
            close.I32(ORUG_DiscardResourceLoad).I32(id);
            renderer.RenderFromStream(close.Stream());
        }
        ++id;
    }

    struct IndexCase
    {
        int32_t count;
        int64_t bytes;
        bool created;
        bool fails;
    };
    // A count of 0 is skipped like a negative one. One past the maximum comes with a full payload,
    // so the bound alone refuses it. Four indices need 8 bytes and get 6, which fails the command.
    const IndexCase indexCases[] = {
        {3, 6, true, false},
        {0, 0, false, false},
        {-1, 0, false, false},
        {-2, 0, false, false},
        {int32_t(0x80000001u), 2, false, false}, // 2 x count wraps to 2 in 32 bits
        {ORUGraphicsResourceCache::kMaxIndexCount + 1, -1, false, false},
        {4, 6, false, true},
    };
    for (const IndexCase& k : indexCases) {
        const size_t before = cache->GetIndexBufferCount();
        Commands c;
        // No load is open here: buffers can be created outside the begin and end markers.
        c.IndexBuffer(id++, k.count, k.bytes);
        renderer.RenderFromStream(c.Stream());
        EXPECT_EQ(cache->GetIndexBufferCount(), before + (k.created ? 1 : 0)) << k.count;
        EXPECT_EQ(log.Count("ORUG_CreateIndexBuffer> ORUBuffer has insufficient data!"), k.fails ? 1u : 0u) << k.count;
        // Empties the log so that the next case counts its own messages only.
        log.Take();
    }

    // Replacing: an absent id consumes its payload; the bounds hold too.
    Commands r;
    r.I32(ORUG_ReplaceVertices).I32(9999).I32(3).Bytes(60);
    r.I32(ORUG_ReplaceVertices).I32(100).I32(0x40000001).Bytes(4);
    // After the index cases id is 116, so id - 7 is 109, the buffer of three indices made by the
    // first of them.
    r.I32(ORUG_ReplaceIndices).I32(id - 7).I32(int32_t(0x80000001u)).Bytes(2);
    // Buffer 100 exists and 4 is within bounds, but 4 x 20 = 80 bytes are needed and 60 given.
    // This is the one command of the four that fails; it stands last because a failure ends the
    // stream.
    r.I32(ORUG_ReplaceVertices).I32(100).I32(4).Bytes(60);
    renderer.RenderFromStream(r.Stream());
    EXPECT_EQ(Messages(log), (std::vector<std::string>{
                              "ORUG_ReplaceVertices> ORUBuffer has insufficient data!",
                              "ORUGraphicsRenderer::Render> Unknown Graphics command or command failure! (current=258, last=261)"}));

    // Not a buffer object: the command fails.
    Commands wrong;
    // The fields before the object are those of a valid three-vertex buffer, so the object's class
    // is all that is wrong.
    wrong.I32(ORUG_CreateVertexBuffer).I32(1).I8(2).I32(3).I32(20).Label("not a buffer");
    renderer.RenderFromStream(wrong.Stream());
    EXPECT_EQ(log.Count("ORUG_CreateVertexBuffer> Buffer object not a ORUBuffer!"), 1u);
}

TEST_F(GraphicsStreamTest, TexturePathsThatCouldLeaveTheirAssetAreRefused)
{
    struct Case
    {
        const char* path;
        const char* file; // null: refused
    };
    // Accepted paths are lower-cased, get forward slashes and have their extension replaced:
    // Trees\Bark.TGA gives trees/bark.texture. A single dot segment is kept as it is. A double dot
    // segment is refused wherever it stands, even in a/.. which climbs no higher than its start.
    const Case cases[] = {
        {"Trees\\Bark.TGA", "trees/bark.texture"},
        {"leaves.bmp", "leaves.texture"},
        {"a/./b.tga", "a/./b.texture"},
        {"../other/bark.tga", nullptr},
        {"trees\\..\\..\\x.tga", nullptr},
        {"a/..", nullptr},
        {"/etc/passwd", nullptr},
        {"\\\\server\\share\\x.tga", nullptr},
        {"C:\\textures\\x.tga", nullptr},
        {"", nullptr},
    };
    for (const Case& k : cases) {
        CXString file;
        const bool ok = ORUGraphicsResourceCache::TexturePath(k.path, file);
        EXPECT_EQ(ok, k.file != nullptr) << k.path;
        if (ok && k.file) {
            EXPECT_STREQ(file.Text(), k.file) << k.path;
        }
    }

    std::vector<KUID> asked;
    // Notes which assets are asked for and answers null, meaning that there is no source.
    cache->SetTextureSourceFinder([&](const KUID& kuid) -> HolvarAssetAccessor* {
        asked.push_back(kuid);
        return nullptr;
    });
    Commands c;
    c.I32(ORUG_BeginResourceLoad).I32(3);
    c.I32(ORUG_LoadTexture).I32(30).Object(ORUAllocAssetID(400, 807, 1)).Object(ORUAllocString("../../x.tga"));
    c.I32(ORUG_LoadTexture).I32(31).Object(ORUAllocAssetID(400, 807, 1)).Object(ORUAllocString("Trees\\Bark.TGA"));
    c.I32(ORUG_EndResourceLoad).I32(3);
    renderer.RenderFromStream(c.Stream());
    EXPECT_EQ(log.Count("ORUG_LoadTexture> Texture path refused: '../../x.tga'"), 1u);
    // Both textures name the same asset, but the finder was asked once: the refused path never got
    // that far.
    EXPECT_EQ(asked, (std::vector<KUID>{KUID(400, 807, 1)}));
    // A refused path does not fail the command. Texture 30 still gets its cache entry and its
    // place in the load record, and the stream goes on to 31.
    EXPECT_EQ(cache->GetTextureCount(), 2u);
    EXPECT_EQ(renderer.GetLoadRecord(3), (Record{{513, 30}, {513, 31}}));
    // Textures without a source never load, so their resource is not ready.
    EXPECT_FALSE(renderer.IsResourceLoaded(3, true));
    Commands release;
    // Release works on textures that never loaded, the refused one included, and needs no open
    // load.
    release.I32(ORUG_ReleaseTexture).I32(30).I32(ORUG_ReleaseTexture).I32(31);
    renderer.RenderFromStream(release.Stream());
    EXPECT_EQ(cache->GetTextureCount(), 0u);
}

TEST(GraphicsResourceCacheTest, TextureKUIDsOutsideTheUserRangesBecomeNull)
{
    // The first number may go up to 33554431, which is 2^25 - 1, and one more gives the null KUID.
    // A negative one also depends on the third number: -5 passes with 127 but not with 3.
    // -33554433 is refused even with 127.
    EXPECT_EQ(ORUGraphicsResourceCache::TextureKUID(33554432, 5, 1), KUID::Null());
    EXPECT_EQ(ORUGraphicsResourceCache::TextureKUID(33554431, 5, 1), KUID(33554431, 5, 1));
    EXPECT_EQ(ORUGraphicsResourceCache::TextureKUID(-5, 5, 127), KUID(-5, 5, 127));
    EXPECT_EQ(ORUGraphicsResourceCache::TextureKUID(-5, 5, 3), KUID::Null());
    EXPECT_EQ(ORUGraphicsResourceCache::TextureKUID(-33554433, 5, 127), KUID::Null());
}

TEST_F(GraphicsStreamTest, DeletingAMeshTakesItsNodesOutOfTheScene)
{
    // Loads finish at once, so the mesh is ready when its nodes arrive in the same stream and they
    // enter the scene straight away.
    server.SetAutoFinish(true);
    Commands c;
    c.VertexBuffer(1).IndexBuffer(2).Material(3).Mesh(9, 2, 1, 3);
    c.Node(9, 1, 0, 0, 0, 0, 0).Node(9, 2, 0, 0, 5, 0, 0).Node(9, 2, 0, 0, 6, 0, 0);
    renderer.RenderFromStream(c.Stream());
    EXPECT_EQ(renderer.GetNodeCount(9), 2u); // the repeated node id changed nothing
    EXPECT_EQ(server.Matching("AddNodeToScene").size(), 2u);

    Commands d;
    d.I32(ORUG_DeleteMesh).I32(9);
    renderer.RenderFromStream(d.Stream());
    EXPECT_EQ(renderer.GetMeshCount(), 0u);
    EXPECT_EQ(server.Matching("RemoveNodeFromScene").size(), 2u);
}

TEST_F(GraphicsStreamTest, NodeFlagsFollowTheMeshKindAndTheShadowQuality)
{
    server.SetAutoFinish(true);
    struct Case
    {
        int8_t format;
        int32_t stride;
        bool shadows;
        std::vector<std::string> flags;
    };
    // The first case starts from 0xcb1, clears 0x10 to give 0xca1 and adds 0x300 to give 0xfa1.
    // With shadows on the clear is left out. Format 2 keeps 0x10 even with shadows off and adds
    // 0x200 only.
    const Case cases[] = {
        {22, 48, false, {"SetSceneNodeFlags 0xcb1", "ClearSceneNodeFlags 0x10", "AddSceneNodeFlags 0x300"}},
        {22, 48, true, {"SetSceneNodeFlags 0xcb1", "AddSceneNodeFlags 0x300"}},
        {2, 20, false, {"SetSceneNodeFlags 0xcb1", "AddSceneNodeFlags 0x200"}},
    };
    int32_t id = 1;
    for (const Case& k : cases) {
        renderer.SetShadowQuality(k.shadows);
        Commands c;
        // The payload is given explicitly, 3 x 48 = 144 bytes for format 22, because the helper's
        // default would supply 60.
        c.VertexBuffer(id, 3, k.stride, k.format, 3 * k.stride).IndexBuffer(id + 1).Material(id + 2);
        // Mesh and vertex buffer share a number without clashing, and node id 1 is used again
        // under each mesh, so node ids need to be unique only within their mesh.
        c.Mesh(id, id + 1, id, id + 2).Node(id, 1, 0, 0, 0, 0, 0);
        // Throws away the calls made so far, leaving the Take below with this case's calls alone.
        server.Take();
        renderer.RenderFromStream(c.Stream());
        std::vector<std::string> flags;
        for (const std::string& call : server.Take()) {
            // Keeps the first and last words of the call, its name and the flag value, and drops
            // what lies between.
            if (call.find("SceneNodeFlags") != std::string::npos)
                flags.push_back(call.substr(0, call.find(' ')) + call.substr(call.rfind(' ')));
        }
        EXPECT_EQ(flags, k.flags) << int(k.format);
        id += 10;
    }
}

TEST_F(GraphicsStreamTest, NodesArePlacedRelativeToTheOriginCellAndFollowItsMoves)
{
    server.SetAutoFinish(true);
    Commands c;
    c.VertexBuffer(1).IndexBuffer(2).Material(3).Mesh(9, 2, 1, 3).Node(9, 4, 1, 0, 10, 20, 5);
    // A replaced mesh keeps its nodes.
    c.Mesh(9, 2, 1, 3);
    renderer.RenderFromStream(c.Stream());
    ASSERT_EQ(renderer.GetNodeCount(9), 1u);
    // Once when the node was made and once more when the second mesh command replaced its
    // geometry.
    EXPECT_EQ(server.Matching("SetNodeGeometry").size(), 2u);
    const std::vector<std::string> moves = server.Matching("SetNodePosition");
    ASSERT_FALSE(moves.empty());
    // Cell 1 lies 720 along x, so the node stands at 720 + 10 = 730.
    EXPECT_NE(moves.front().find("(730, 20, 5)"), std::string::npos) << moves.front();
    // The vector is added to the placed positions: 730 - 720 = 10.
    renderer.OnRenderOriginMoved({-720.0f, 0.0f, 0.0f});
    EXPECT_NE(server.Matching("SetNodePosition").back().find("(10, 20, 5)"), std::string::npos)
        << server.Matching("SetNodePosition").back();
}

} // namespace
