/*
 * Drives the client-side scene nodes, meshes and buffers against a recording server and compares
 * the recorded call text with an expected list. Objects register with the server as numbered
 * handles (#1, #2 and so on, in order of registration), so the order of construction and loading
 * in a test decides the numbers it expects. Take hands back the calls since the last Take and
 * empties the record, while Calls reads the record and is used where a whole life cycle is
 * checked. Most objects are made with new and given up with Release, so the tests also pin who
 * still holds what when the creator lets go. The last test runs with no server at all.
 */
#include "buffers/ClientInfluenceBuffer.h"
#include "buffers/ClientUniformBuffer.h"
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientMultiNode.h"
#include "nodes/ClientScene.h"

#include "RecordingServerInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

TEST(NodeProxies, PositionableSettersSendOnlyChanges)
{
    RecordingServerInterface server;
    auto* node = new ClientGeometryNode();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Drops the node's own registration, so the list expected below starts with the first setter.
    server.Take();

    node->SetPosition({1, 2, 3});
    node->SetPosition({1, 2, 3});
    node->SetPosition({nan, 0, 0});
    node->SetPosition({nan, 0, 0});     // NaN never equals: sent each time
    node->SetOrientation({0, 0, 0, 1}); // the initial orientation
    node->SetOrientation({0, 1, 0, 0});
    // The stored position with a new orientation: one transform, both stored.
    node->SetTransform({nan, 0, 0}, {1, 0, 0, 0});
    node->SetPosition({4, 5, 6});
    // Both halves equal what is stored: the position from the SetPosition above, the orientation
    // from the SetTransform before it. Nothing is sent, which holds only if SetTransform stores
    // both of its arguments.
    node->SetTransform({4, 5, 6}, {1, 0, 0, 0});
    // One differing half is enough to send the whole transform, unchanged position included.
    node->SetTransform({4, 5, 6}, {0, 0, 1, 0});
    EXPECT_EQ(server.Take(),
              (Calls{"SetNodePosition #1 (1, 2, 3)", "SetNodePosition #1 (nan, 0, 0)", "SetNodePosition #1 (nan, 0, 0)",
                     "SetNodeOrientation #1 (0, 1, 0, 0)", "SetNodeTransform #1 (nan, 0, 0) (1, 0, 0, 0)",
                     "SetNodePosition #1 (4, 5, 6)", "SetNodeTransform #1 (4, 5, 6) (0, 0, 1, 0)"}));
    EXPECT_EQ(node->GetOrientation().z, 1.0f);

    node->SetEnabled(true); // already
    node->SetEnabled(false);
    node->SetEnabled(false);
    EXPECT_EQ(server.Take(), (Calls{"SetNodeEnabled #1 0"}));
    node->Release();
    EXPECT_EQ(server.Take(), (Calls{"Release #1"}));
}

TEST(NodeProxies, ASceneTakesOnlyReadyNodes)
{
    RecordingServerInterface server;
    ClientScene scene;
    auto* mesh = new ClientMesh();
    mesh->SetLODCount(1, true);
    auto* chunk = new ClientChunk(); // no vertex buffer: the level is not consistent
    mesh->GetLOD(0).lod->AddChunk(chunk);
    auto* node = new ClientGeometryNode(mesh);
    auto* bare = new ClientGeometryNode();
    server.Take();

    scene.AddNode(nullptr);
    scene.AddNode(node);
    // The node shows a mesh whose level has a chunk without a vertex buffer, so it is not ready;
    // the scene refuses it as silently as the null before it.
    EXPECT_TRUE(server.Take().empty());
    node->SetEnabled(false); // a disabled node is ready whatever it shows
    server.Take();
    scene.AddNode(node);
    // A node without a mesh is ready while still enabled, so this one goes in as it is.
    scene.AddNode(bare);
    scene.RemoveNode(nullptr);
    scene.RemoveNode(node);
    const float a[4] = {1, 1, 1, 1};
    const float b[4] = {0.5f, 0.5f, 0.5f, 1};
    scene.SetLight({0, -1, 0}, a, b);
    // The handles are read from the objects, so the expected text does not depend on how many
    // objects registered before them.
    const std::string s = "#" + std::to_string(scene.GetServerHandle());
    const std::string n = "#" + std::to_string(node->GetServerHandle());
    const std::string m = "#" + std::to_string(bare->GetServerHandle());
    EXPECT_EQ(server.Take(), (Calls{"AddNodeToScene " + s + " " + n, "AddNodeToScene " + s + " " + m,
                                    "RemoveNodeFromScene " + s + " " + n,
                                    "SetSceneLight " + s + " (0, -1, 0) (1, 1, 1, 1) (0.5, 0.5, 0.5, 1)"}));
    // The mesh is still not ready at the end, so it was the disabled state alone that let its node
    // into the scene.
    EXPECT_FALSE(mesh->IsReady());
    node->Release();
    bare->Release();
    chunk->Release();
    mesh->Release();
    EXPECT_EQ(server.LiveObjects(), 1u); // the scene
}

TEST(NodeProxies, GeometryNodesTellTheServerAndLetGoInOrder)
{
    RecordingServerInterface server;
    auto* mesh = new ClientMesh();                  // #1
    auto* node = new ClientGeometryNode(mesh);      // #2
    auto* influences = new ClientInfluenceBuffer(); // registered on load
    auto* data = new ClientUniformBuffer();
    // The influence buffer is constructed first but registers on load, after this one, so it gets
    // #4 and the uniform buffer #3. The recorded flags differ too: owned=1 copy=0 for these
    // transient bytes, owned=0 copy=1 for the influences.
    ASSERT_TRUE(data->LoadData(new uint8_t[16](), 16, ClientBuffer::kModeTransient)); // #3
    ASSERT_TRUE(influences->LoadInfluences(new uint8_t[64](), 1));                    // #4
    node->AttachInfluenceBuffer(influences);
    node->SetNodeFlags(0x10);
    node->AddNodeFlags(0x1);
    node->ClearNodeFlags(0x10);
    node->SetGeometryData(Zel::PString("MaterialData"), data);
    node->ClearMesh();
    node->ClearMesh(); // nothing held: nothing sent
    node->SetMesh(mesh);
    influences->Release(); // the node still holds it
    // The node keeps no reference to its geometry data: Release #3 is recorded here, ahead of the
    // destructor's calls. The mesh and the influence buffer, which the node does hold, outlive
    // their creator's Release until the node goes.
    data->Release();
    mesh->Release();
    node->Release();
    EXPECT_EQ(server.Calls(),
              (Calls{"Register #1 RenderMesh", "Register #2 GeometryNode", "SetNodeGeometry #2 #1",
                     "Register #3 UniformBuffer", "LoadUniformBuffer #3 16 bytes owned=1 copy=0",
                     "Register #4 InfluenceBuffer", "LoadInfluenceBuffer #4 64 bytes owned=0 copy=1",
                     "AttachToGeometryNode #2 0 #4", "SetSceneNodeFlags #2 0x10", "AddSceneNodeFlags #2 0x1",
                     "ClearSceneNodeFlags #2 0x10", "SetGeometryNodeData #2 0 MaterialData #3", "SetNodeGeometry #2 #0",
                     "SetNodeGeometry #2 #1", "Release #3",
                     // The node's destructor: the mesh first, the buffer, then the node itself.
                     "SetNodeGeometry #2 #0", "Release #1", "Release #4", "Release #2"}));
}

TEST(NodeProxies, MultiNodesKeepEachChildOnce)
{
    RecordingServerInterface server;
    auto* group = new ClientMultiNode();
    auto* a = new ClientGeometryNode();
    auto* b = new ClientGeometryNode();
    server.Take();
    group->AddChild(a);
    group->AddChild(a);
    group->AddChild(b);
    // The child leaves at the first removal; the second finds no entry and sends nothing, like the
    // repeated AddChild and the null child.
    group->RemoveChild(a);
    group->RemoveChild(a);
    group->AddChild(nullptr);
    EXPECT_EQ(server.Take(),
              (Calls{"AddMultiNodeChild #1 #2", "AddMultiNodeChild #1 #3", "RemoveMultiNodeChild #1 #2"}));
    EXPECT_EQ(group->GetChildCount(), 1u);
    EXPECT_TRUE(group->HasChild(b));
    EXPECT_EQ(server.KindOf(group->GetServerHandle()), E2::KindMultiNode);
    // Entries go without a word to the server.
    group->Release();
    // The group still held b, yet no RemoveMultiNodeChild is recorded. The creator's references to
    // a and b remain and are given up below.
    EXPECT_EQ(server.Take(), (Calls{"Release #1"}));
    a->Release();
    b->Release();
}

TEST(NodeProxies, AnAbsentBoneReadsTheIdentity)
{
    RecordingServerInterface server;
    ClientGeometryNode* node = new ClientGeometryNode();
    const Zel::Matrix4& m = node->GetBoneMatrix(Zel::PString("bogey0"));
    const Zel::Matrix4& e = node->GetBoneMatrix(Zel::PString());
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15, the multiples of 5, are the diagonal of the 4 x 4 matrix.
        EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
        EXPECT_EQ(e.m[i], m.m[i]);
    }
    node->Release();
}

TEST(NodeProxies, WithoutAServerTheProxiesSendNothingAndDoNotFail)
{
    // The tests above keep their recording server as a local, so none may still be installed here.
    // With one left over, the handle checked below would not be 0.
    ASSERT_EQ(E2::ServerInterface::Get(), nullptr);
    auto* node = new ClientGeometryNode();
    EXPECT_EQ(node->GetServerHandle(), 0u);
    node->SetPosition({1, 1, 1});
    node->SetEnabled(false);
    EXPECT_TRUE(node->IsReady());
    node->Release();
}

} // namespace
