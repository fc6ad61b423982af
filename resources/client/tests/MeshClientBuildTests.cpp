/*
 * Checks the building of client meshes and materials from loaded ones, and the posing of a
 * geometry node, against a recording render server. The fixture writes a small car asset to a
 * temporary folder and loads it anew for each test, so a test that takes the levels' blocks does
 * not affect the next. The tests cover the taking and the copying build, material sharing, the
 * draw group and blend mode, and an animation applied through GeometryNodeAnimationTarget.
 */
#include "RecordingServerInterface.h"
#include "TestSupport.h"
#include "animation/Animation.h"
#include "client/MeshClientBuild.h"
#include "meshes/MeshLODList.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "tests/FakeRenderClient.h"
#include "tests/MeshFixtures.h"
#include "textures/TextureCache.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// The resources tests' car (three levels, one animation) loaded from an asset folder.
class ClientCar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both caches outlive a single test. Without emptying them, a material from an earlier
        // test could be found again with a client object made under that test's server.
        PurgeSharedMeshMaterials();
        TextureCache::Clear();
        const std::filesystem::path asset = std::filesystem::path(m_temp.Path()) / "car";
        // copy_file throws when the target exists, so WriteTestCar must not write a car.lm.txt of
        // its own.
        meshtest::WriteTestCar(asset);
        std::filesystem::copy_file(std::filesystem::path(VOSK_SOURCE_DIR) / "resources/tests/data/meshreport/car.lm.txt",
                                   asset / "car.lm.txt");
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(asset.c_str()), CXString("car")));
        ASSERT_TRUE(LoadE2MeshObjectLMTXT(m_table, m_accessor.Get(), CXString("car.lm.txt"), true));
    }
    void TearDown() override
    {
        // Runs while the members below still exist, so cached textures and materials are let go
        // before the server and the fake render client are destroyed.
        TextureCache::Clear();
        PurgeSharedMeshMaterials();
    }

    RecordingServerInterface m_server;
    restest::FakeRenderClient m_textures;
    vosktest::TempFolder m_temp{"vosk-clientcar"};
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    MeshLODTable m_table;
};

} // namespace

TEST_F(ClientCar, TheLoadedCarBecomesAClientMeshWithItsLevelsAndMaterials)
{
    CXAutoReference<ClientMesh> mesh = MakeClientMesh(m_table);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetLODCount(), 3u);
    EXPECT_EQ(mesh->GetLOD(0).distance, 50.0f);
    EXPECT_EQ(mesh->GetLOD(1).distance, 100.0f);
    EXPECT_EQ(mesh->GetLOD(2).distance, FLT_MAX);
    const ClientLOD& high = *mesh->GetLOD(0).lod;
    ASSERT_EQ(high.GetChunkCount(), 2u);
    ASSERT_EQ(high.GetMaterialCount(), 2u);
    EXPECT_STREQ(high.GetMaterial(0)->GetDescriptor().GetType().Text(), "quorStdBump.blend");
    EXPECT_STREQ(high.GetMaterial(1)->GetDescriptor().GetType().Text(), "StdZeroTexBlend");
    EXPECT_EQ(high.GetMaterial(1)->GetBlendMode(), 3);
    EXPECT_TRUE(high.GetMaterial(0)->GetTexture(Zel::PString("texBump")));
    const ClientChunk& body = *high.GetChunk(0);
    ASSERT_NE(body.GetPendingDecl(), nullptr);
    EXPECT_STREQ(body.GetPendingDecl()->GetName().Text(), "S0_P3fWi4BWg4fN3fTg3fT02f");
    EXPECT_EQ(body.GetPendingVertexCount(), 4u);
    EXPECT_EQ(body.GetPendingIndexCount(), 6u);
    EXPECT_EQ(body.GetFlags(), 14);
    EXPECT_FLOAT_EQ(body.GetTexelScale(), 2.0f);
    EXPECT_EQ(high.GetChunk(1)->GetIntParam(), 2u) << "the glass is double-sided";
    // The level's blocks went to the client.
    EXPECT_EQ(m_table.GetLOD(0).lod->GetChunk(0)->GetVertexBytes(), nullptr);
    // Every level's positions are in the bounds: the low level's 4 m quad.
    BoxBounds box;
    BoxBoundsFromObjectBounds(box, mesh->GetBounds());
    EXPECT_FLOAT_EQ(box.max.x, 4.0f);
    EXPECT_FLOAT_EQ(box.max.z, 1.0f);
    EXPECT_EQ(m_server.Count("SetMeshLOD "), 3u);
    // The pending getters above are read before this call, which hands the pending data on; the
    // mesh must count as ready afterwards.
    mesh->CommitPendingData();
    EXPECT_TRUE(mesh->IsReady());
}

TEST_F(ClientCar, ACopiedClientMeshLeavesTheLevelsTheirBlocks)
{
    const MeshChunkData& body = *m_table.GetLOD(0).lod->GetChunk(0);
    // The address shows later that the block was neither moved nor replaced, and the byte copy
    // that its contents reached the client unchanged.
    const uint8_t* kept = body.GetVertexBytes();
    ASSERT_NE(kept, nullptr);
    const std::vector<uint8_t> before(kept, kept + size_t(body.GetVertexCount()) * body.GetStride());
    CXAutoReference<ClientMesh> mesh = CopyClientMesh(m_table);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetLODCount(), 3u);
    EXPECT_EQ(mesh->GetLOD(1).distance, 100.0f);
    // The level keeps its own blocks; the client's are equal copies of them.
    EXPECT_EQ(body.GetVertexBytes(), kept);
    ASSERT_NE(body.GetIndices(), nullptr);
    const ClientChunk& copy = *mesh->GetLOD(0).lod->GetChunk(0);
    ASSERT_EQ(copy.GetPendingVertexCount(), body.GetVertexCount());
    EXPECT_NE(copy.GetPendingVertices(), kept);
    EXPECT_EQ(std::memcmp(copy.GetPendingVertices(), before.data(), before.size()), 0);
    ASSERT_EQ(copy.GetPendingIndexCount(), body.GetIndexCount());
    EXPECT_EQ(std::memcmp(copy.GetPendingIndices(), body.GetIndices(), size_t(body.GetIndexCount()) * 2), 0);
    // The same shared material as a taking build's.
    EXPECT_EQ(mesh->GetLOD(0).lod->GetMaterial(0).Get(),
              MakeClientMaterial(*m_table.GetLOD(0).lod->GetMaterial(0)).Get());
    // A second copy is made from the same, still whole, level.
    CXAutoReference<ClientMesh> again = CopyClientMesh(m_table);
    EXPECT_EQ(again->GetLOD(0).lod->GetChunk(0)->GetPendingVertexCount(), body.GetVertexCount());
    mesh->CommitPendingData();
    EXPECT_TRUE(mesh->IsReady());
}

TEST_F(ClientCar, SharedMaterialsBecomeOneClientMaterial)
{
    // Building the level stores a client material in each mesh material it uses, so asking again
    // must answer the same object instead of making a second.
    auto first = MakeClientLOD(*m_table.GetLOD(1).lod);
    MeshRenderMaterial* shared = m_table.GetLOD(1).lod->GetMaterial(0);
    EXPECT_EQ(MakeClientMaterial(*shared).Get(), first->GetMaterial(0).Get());
}

TEST(ClientMaterials, TheDrawGroupAndBlendModeComeFromTheMeshMaterial)
{
    RecordingServerInterface server;
    struct Case
    {
        uint8_t drawGroup, blendMode;
    };
    // The first two cases share the blend mode and differ in the group, so a group derived from
    // the blend mode would fail one of them.
    for (const Case& c : {Case{0, MeshRenderMaterial::kOpaque}, Case{1, MeshRenderMaterial::kOpaque},
                          Case{2, MeshRenderMaterial::kBlended}}) {
        // A new material for each case: MakeClientMaterial answers the stored client object on a
        // second call, so a reused one would still show the first case's values.
        auto material = MeshRenderMaterial::Create();
        material->SetDescriptor(Zel::PString("StdOneTex"), Zel::PString("wall"));
        material->SetDrawGroup(c.drawGroup);
        material->SetBlendMode(c.blendMode);
        CXAutoReference<ClientMaterial> client = MakeClientMaterial(*material);
        ASSERT_TRUE(client);
        EXPECT_EQ(client->GetDrawGroup(), c.drawGroup);
        EXPECT_EQ(client->GetBlendMode(), c.blendMode);
    }
}

TEST_F(ClientCar, ThePlayerPosesTheGeometryNode)
{
    CXAutoReference<ClientMesh> mesh = MakeClientMesh(m_table);
    auto node = CXAutoReference<ClientGeometryNode>::Adopt(new ClientGeometryNode(mesh.Get()));
    // The level lost its vertex and index blocks to the mesh above, but the player still poses by
    // it. toServer keeps its default of true, so an influence buffer is expected below.
    auto target = GeometryNodeAnimationTarget::Create(node.Get(), m_table.GetLOD(0).lod.Get());
    auto resource = AnimationResource::Create();
    resource->Open(m_accessor.Get(), CXString("wave.kin"));
    Animation player;
    ASSERT_TRUE(player.Open(nullptr, resource.Get(), target.Get()));
    // Drops the calls recorded so far, so the count below covers the single pose only.
    m_server.Take();
    player.Seek(4.5f);
    player.ApplyAnimationToMesh();
    EXPECT_EQ(m_server.Count("LoadInfluenceBuffer"), 1u);
    ASSERT_NE(node->GetInfluenceBuffer(), nullptr);
    // The arm's bone-table matrix: posed, times its inverse bind (the golden report's bone 1).
    const Zel::Matrix4& arm = node->GetBoneMatrix(Zel::PString("arm"));
    // 0.7604 and 0.2396 add up to 1: the point (1, 0, 0) keeps its x under this matrix.
    EXPECT_NEAR(arm.m[0], 0.7604f, 1e-4);
    EXPECT_NEAR(arm.m[12], 0.2396f, 1e-4);
    EXPECT_NEAR(arm.m[14], 0.45f, 1e-4);

    float low[3], high[3];
    ASSERT_TRUE(target->GetMeshBox(low, high));
    // The box is read on both sides of this call, so the comparison shows the growth alone; 1e-5
    // allows for float rounding.
    player.UpdateBounds();
    float wider[3], higher[3];
    target->GetMeshBox(wider, higher);
    EXPECT_GE(higher[1], high[1] + 1.0f - 1e-5) << "the wheel's bind reaches y 1";
}
