/*
 * Client meshes, levels, chunks, materials and nodes are driven here against a recording server,
 * and the tests compare the text of the commands it received with the exact list expected. Handles
 * are numbered as objects register, so a literal such as #6 depends on every object created
 * earlier in that test, and adding or moving a creation shifts the later numbers. Take() returns
 * the commands gathered so far and empties the record, which is why it is also called bare to drop
 * the setup. Objects made with new carry a count that the test gives back with Release().
 */
#include "material/ClientMaterial.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "interface/VertexDecl.h"

#include "RecordingServerInterface.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A chunk of one triangle in the position-colour-texture format, pending.
ClientChunk* PendingTriangle()
{
    E2::VertexDecl* decl = GetVertexDeclP3fC01CT02f();
    const VertexP3fC01CT02f corners[3] = {
        {0, 0, 0, 0xFFFFFFFF, 0, 0}, {1, 0, 0, 0xFFFFFFFF, 1, 0}, {0, 1, 0, 0xFFFFFFFF, 0, 1}};
    // The chunk takes ownership of both arrays through the moves below, so the stack data is first
    // copied to the heap. The caller in turn owns one count on the returned chunk.
    std::unique_ptr<uint8_t[]> vertices(new uint8_t[sizeof corners]);
    std::memcpy(vertices.get(), corners, sizeof corners);
    const uint16_t triangle[3] = {0, 1, 2};
    std::unique_ptr<uint8_t[]> indices(new uint8_t[sizeof triangle]);
    std::memcpy(indices.get(), triangle, sizeof triangle);
    auto* chunk = new ClientChunk();
    chunk->SetVertexData(decl, 3, std::move(vertices));
    chunk->SetIndexData(3, std::move(indices));
    return chunk;
}

TEST(MeshProxies, ATwoLevelTwoChunkMeshSendsExactlyItsCommands)
{
    // Declared first so that it is destroyed last: the scene and any automatic references declared
    // after it still have a server when they let go.
    RecordingServerInterface server;
    ClientScene scene;                     // #1
    auto* mesh = new ClientMesh();         // #2
    mesh->SetLODCount(2, true);            // #3, #4
    auto* material = new ClientMaterial(); // #5
    material->SetDescriptor({Zel::PString("StdOneTex"), Zel::PString("a")});
    std::vector<ClientChunk*> chunks;
    for (uint32_t level = 0; level < 2; ++level) {
        ClientLOD* lod = mesh->GetLOD(level).lod.Get();
        for (int i = 0; i < 2; ++i) {
            ClientChunk* chunk = PendingTriangle(); // #6, #7 / #12, #13
            lod->AddChunk(chunk);
            lod->AddMaterial(material);
            chunks.push_back(chunk);
        }
        // Set between adding the chunks and committing them, and the expected list has the
        // distance command at that same place.
        mesh->SetLODDistance(level, level == 0 ? 50.0f : 200.0f);
        lod->CommitPendingData(); // #8..#11 / #14..#17
    }
    BoxBounds box{{-1, -1, -1}, {1, 1, 1}};
    // A box from -1 to 1 on each axis becomes centre (0, 0, 0) and half-size (1, 1, 1), the two
    // triples in the expected SetMeshBounds.
    ObjectBounds bounds;
    E2::InitBoundsFromBox(bounds, box);
    mesh->SetBounds(bounds);
    // Being ready concerns the mesh's structure, not its loads: it is true here while the buffers
    // are still pending.
    EXPECT_TRUE(mesh->IsReady());
    EXPECT_EQ(mesh->GetLoadState(), ClientBuffer::kPending);

    auto* node = new ClientGeometryNode(mesh); // #18
    node->SetPosition({10, 0, 5});
    // Repeating the position sends nothing, so the expected list has a single SetNodePosition.
    node->SetPosition({10, 0, 5});
    scene.AddNode(node);

    std::vector<std::string> expected = {
        "Register #1 Scene",     "Register #2 RenderMesh", "SetMeshLODCount #2 2",
        "Register #3 MeshLOD",   "SetMeshLOD #2 0 #3 -1",  "Register #4 MeshLOD",
        "SetMeshLOD #2 1 #4 -1", "Register #5 Material",   "SetMaterialDescriptor #5 StdOneTex a",
    };
    // Numbers 1 to 5 went to the scene, the mesh, its two levels and the material. Level 0 then
    // uses 6 and 7 for chunks and 8 to 11 for buffers, so level 1 starts at 12.
    uint64_t next = 6;
    for (uint32_t level = 0; level < 2; ++level) {
        const std::string lod = "#" + std::to_string(3 + level);
        // Kept because next moves on past the chunks, while the buffer commands below must still
        // name them.
        const uint64_t first = next;
        for (int i = 0; i < 2; ++i) {
            expected.push_back("Register #" + std::to_string(next) + " Chunk");
            expected.push_back("SetLODChunk " + lod + " " + std::to_string(i) + " appended=1 #" + std::to_string(next));
            expected.push_back("SetLODMaterial " + lod + " " + std::to_string(i) + " appended=1 #5");
            ++next;
        }
        expected.push_back("SetMeshLODDistance #2 " + std::to_string(level) + (level == 0 ? " 50" : " 200"));
        for (int i = 0; i < 2; ++i) {
            const std::string chunk = "#" + std::to_string(first + uint64_t(i));
            // Each chunk commits its vertex buffer before its index buffer, so the first chunk
            // gets #8 and #9 and the second #10 and #11. Separate statements fix the order of the
            // two increments.
            const std::string vb = "#" + std::to_string(next++);
            const std::string ib = "#" + std::to_string(next++);
            expected.insert(expected.end(),
                            {"Register " + vb + " VertexBuffer", "SetVertexBufferDecl " + vb + " decl",
                             "LoadBufferData " + vb + " 3 x 24 static=1 owned=0", "BufferCallbackImmed " + vb,
                             "SetChunkVertexBuffer " + chunk + " 0 first=1 " + vb, "Register " + ib + " IndexBuffer",
                             "LoadBufferData " + ib + " 3 x 2 static=1 owned=0", "BufferCallbackImmed " + ib,
                             "SetChunkIndexBuffer " + chunk + " " + ib});
        }
    }
    expected.insert(expected.end(),
                    {"SetMeshBounds #2 (0, 0, 0) (1, 1, 1)", "Register #18 GeometryNode", "SetNodeGeometry #18 #2",
                     "SetNodePosition #18 (10, 0, 5)", "AddNodeToScene #1 #18"});
    EXPECT_EQ(server.Calls(), expected);

    server.FinishAllLoads();
    EXPECT_EQ(mesh->GetLoadState(), ClientBuffer::kLoaded);
    mesh->WaitForLoad();
    // The levels, the node and the scene are left with only their own holds after these releases.
    // One live object at the end shows that being in the scene does not keep the node alive.
    node->Release();
    for (ClientChunk* chunk : chunks)
        chunk->Release();
    material->Release();
    mesh->Release();
    EXPECT_EQ(server.LiveObjects(), 1u); // the scene
}

TEST(MeshProxies, LODCountsCreateLevelsAndGrowTheTableInSteps)
{
    RecordingServerInterface server;
    auto* mesh = new ClientMesh();
    server.Take();
    mesh->SetLODCount(3, true);
    mesh->SetLODCount(3, true); // the current count: nothing
    EXPECT_EQ(server.Take(),
              (Calls{"SetMeshLODCount #1 3", "Register #2 MeshLOD", "SetMeshLOD #1 0 #2 -1", "Register #3 MeshLOD",
                     "SetMeshLOD #1 1 #3 -1", "Register #4 MeshLOD", "SetMeshLOD #1 2 #4 -1"}));
    // The client's entry holds FLT_MAX although the command that announced the level carried -1.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(mesh->GetLOD(i).distance, FLT_MAX);
    EXPECT_EQ(mesh->GetLODCapacity(), 128u);
    EXPECT_EQ(mesh->GetLOD(3).lod.Get(), nullptr);
    mesh->SetLODDistance(7, 1.0f); // out of range
    mesh->SetLODCount(1, false);
    // Levels are let go from the end, then the server hears the count.
    EXPECT_EQ(server.Take(), (Calls{"Release #4", "Release #3", "SetMeshLODCount #1 1"}));
    // 130 entries do not fit in 128, so the table grows to 256. Passing false adds the entries
    // without creating levels for them.
    mesh->SetLODCount(130, false);
    EXPECT_EQ(mesh->GetLODCapacity(), 256u);
    EXPECT_FALSE(mesh->IsReady()); // entries without a level

    // Takes handle #5, which is why the clone below registers as #6; released numbers are not used
    // again.
    auto* copy = new ClientMesh();
    mesh->SetLODCount(1, false);
    server.Take();
    CXAutoReference<ClientMesh> clone = mesh->Clone();
    EXPECT_EQ(clone->GetLOD(0).lod.Get(), mesh->GetLOD(0).lod.Get()); // shared, not copied
    // The clone sends the stored distance, FLT_MAX printed as 3.40282e+38, not the -1 used when
    // the level was created.
    EXPECT_EQ(server.Take(), (Calls{"Register #6 RenderMesh", "SetMeshLODCount #6 1", "SetMeshLOD #6 0 #2 3.40282e+38",
                                    "SetMeshBounds #6 (0, 0, 0) (0, 0, 0)"}));
    clone.Reset();
    copy->Release();
    mesh->Release();
}

TEST(MeshProxies, LevelEntriesGrowMoveAndStayConsistent)
{
    RecordingServerInterface server;
    auto* lod = new ClientLOD();
    auto* a = new ClientChunk();
    auto* b = new ClientChunk();
    auto* c = new ClientChunk();
    server.Take();
    // Setting entry 5 of an empty level makes six entries, with 0 to 4 left empty. Only the set
    // that grows the level reports appended=1; replacing the chunk reports 0, and clearing an
    // already empty entry sends nothing.
    lod->SetChunk(5, a);
    EXPECT_EQ(lod->GetChunkCount(), 6u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FALSE(lod->GetChunk(i));
    lod->SetChunk(5, b);
    lod->SetChunk(0, nullptr);
    EXPECT_EQ(server.Take(), (Calls{"SetLODChunk #1 5 appended=1 #2", "SetLODChunk #1 5 appended=0 #3"}));

    auto* three = new ClientLOD();
    three->AddChunk(a);
    three->AddChunk(b);
    three->AddChunk(c);
    // Removing entry 1 moves c down from 2 to 1. Index 9 is out of range and sends no command,
    // hence the single RemoveLODEntry counted below.
    three->RemoveEntry(1);
    three->RemoveEntry(9);
    EXPECT_EQ(three->GetChunkCount(), 2u);
    EXPECT_EQ(three->GetChunk(0).Get(), a);
    EXPECT_EQ(three->GetChunk(1).Get(), c);
    EXPECT_EQ(server.Count("RemoveLODEntry"), 1u);

    auto* m = new ClientMaterial();
    three->AddMaterial(m);
    EXPECT_FALSE(three->IsConsistent()); // two chunks, one material
    three->AddMaterial(m);
    EXPECT_FALSE(three->IsConsistent()); // chunks without vertex buffers
    for (ClientChunk* chunk : {a, c})
        chunk->SetVertexBuffer(new ClientVertexBuffer(GetVertexDeclP3fC01CT02f()));
    EXPECT_TRUE(three->IsConsistent());
    // The chunks hold the buffers; give the creators' counts back.
    a->GetVertexBuffer()->Release();
    c->GetVertexBuffer()->Release();
    for (E2::RefClientObject* o : std::initializer_list<E2::RefClientObject*>{lod, three, a, b, c, m})
        o->Release();
    EXPECT_EQ(server.LiveObjects(), 0u);
}

TEST(MeshProxies, ALevelCloneKeepsEachChunkWithItsMaterial)
{
    RecordingServerInterface server;
    auto* lod = new ClientLOD();
    auto* a = new ClientChunk();
    auto* c = new ClientChunk();
    ClientMaterial* m[3] = {new ClientMaterial(), new ClientMaterial(), new ClientMaterial()};
    lod->SetChunk(0, a);
    lod->SetChunk(2, c); // entry 1 has no chunk
    for (uint32_t i = 0; i < 3; ++i)
        lod->SetMaterial(i, m[i]);
    // Cloning drops entry 1 along with its material, so old entry 2 becomes entry 1 of the copy.
    CXAutoReference<ClientLOD> copy = lod->Clone();
    ASSERT_EQ(copy->GetChunkCount(), 2u);
    ASSERT_EQ(copy->GetMaterialCount(), 2u);
    EXPECT_EQ(copy->GetChunk(0).Get(), a);
    EXPECT_EQ(copy->GetMaterial(0).Get(), m[0]);
    EXPECT_EQ(copy->GetChunk(1).Get(), c);
    EXPECT_EQ(copy->GetMaterial(1).Get(), m[2]); // not m[1]: the pairs stay together

    // A chunk without its material keeps the place of one.
    auto* sparse = new ClientLOD();
    // Entry 0 has a chunk but no material. If the clone skipped the gap, m[1] would slide to index
    // 0 and pair with the wrong chunk.
    sparse->SetChunk(0, a);
    sparse->SetChunk(1, c);
    sparse->SetMaterial(1, m[1]);
    CXAutoReference<ClientLOD> sparseCopy = sparse->Clone();
    EXPECT_FALSE(sparseCopy->GetMaterial(0));
    EXPECT_EQ(sparseCopy->GetMaterial(1).Get(), m[1]);

    for (E2::RefClientObject* o : std::initializer_list<E2::RefClientObject*>{lod, sparse, a, c, m[0], m[1], m[2]})
        o->Release();
}

TEST(MeshProxies, ChunkClonesAndLoadStates)
{
    RecordingServerInterface server;
    ClientChunk* chunk = PendingTriangle();
    chunk->SetPrimitive(ClientChunk::kTriangleStrip);
    chunk->SetTexelScale(2.0f);
    EXPECT_EQ(chunk->GetLoadState(), ClientBuffer::kLoaded); // no buffers
    // The cursor points at the first vertex's texture coordinates, so one stride of 24 bytes
    // further lies the second corner's u, which is 1.
    E2::ElementCursor uv = chunk->GetVertexElement(VIT_Texture0);
    EXPECT_EQ(uv.stride, 24);
    float u1 = 0;
    std::memcpy(&u1, uv.pointer + uv.stride, 4);
    EXPECT_EQ(u1, 1.0f);

    server.Take();
    CXAutoReference<ClientChunk> twin = chunk->Clone();
    ASSERT_TRUE(twin);
    // The twin has its own copy of the vertices: another address, but the same 72 bytes (3
    // vertices of 24).
    EXPECT_NE(twin->GetPendingVertices(), chunk->GetPendingVertices());
    EXPECT_EQ(std::memcmp(twin->GetPendingVertices(), chunk->GetPendingVertices(), 72), 0);
    EXPECT_EQ(twin->GetPrimitive(), ClientChunk::kTriangleStrip);
    EXPECT_EQ(server.Take(), (Calls{"Register #2 Chunk", "SetChunkIntParam #2 0", "SetChunkFloatParam #2 2",
                                    "SetChunkPrimitive #2 4", "SetChunkFlags #2 0x0"}));

    // Committing moves the pending data into buffers, and a chunk can only be cloned while it has
    // that data, so the clone above has to come first.
    chunk->CommitPendingData();
    EXPECT_FALSE(chunk->Clone()); // nothing pending any more
    EXPECT_EQ(chunk->GetPendingVertices(), nullptr);
    server.FinishLoad(chunk->GetVertexBuffer()->GetServerHandle());
    EXPECT_EQ(chunk->GetLoadState(), ClientBuffer::kPending); // the index buffer still loads
    EXPECT_FALSE(chunk->IsLoadFinished());
    // Passing false makes this load fail. One failed buffer makes the whole chunk failed, yet its
    // loading counts as finished, and the wait below returns.
    server.FinishLoad(chunk->GetIndexBuffer()->GetServerHandle(), false);
    EXPECT_EQ(chunk->GetLoadState(), ClientBuffer::kFailed);
    EXPECT_TRUE(chunk->IsLoadFinished());
    chunk->WaitForBuffers();
    chunk->Release();
}

} // namespace
