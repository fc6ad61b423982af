/*
 * Builds a three-chunk mesh whose middle chunk is double-sided, wraps it in a stitched mesh
 * request and checks what the request hands over. The mesh is registered under the file name that
 * the spec's mesh table uses, the spec supplies a resource handle for it, and the request reads
 * its chunks through that handle. Adding the request to the test world's stitcher yields buffers
 * whose bytes are read back to compare the front and back faces.
 */
#include "requests/StitchedMeshRequestIndexedMeshDefinition.h"
#include "specs/SplineSpec29.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

namespace {

const char* const kThreeChunks = R"(kind "track"
holvar-build 3.9
mesh-table
{
  three
  {
    mesh "three.im"
  }
}
)";

} // namespace

TEST(IndexedMeshRequestTests, ADoubleSidedChunkIsFollowedByItsBackFace)
{
    MeshTestServices services;
    CXAutoReference<MeshTestAccessor> files = CXAutoReference<MeshTestAccessor>::Adopt(new MeshTestAccessor);
    // The third argument sets the size: a strip of n segments has 2(n + 1) vertices, so 1, 2 and 3
    // give 4, 6 and 8.
    CXAutoReference<HolvarIndexedMeshDefinition> three = MeshTestStrip(1.0f, 1.0f, 1, "a");
    const CXAutoReference<HolvarIndexedMeshDefinition> second = MeshTestStrip(1.0f, 1.0f, 2, "b", true);
    const CXAutoReference<HolvarIndexedMeshDefinition> third = MeshTestStrip(1.0f, 1.0f, 3, "c");
    three->AddChunk(second->GetChunk(0));
    three->AddMaterial(second->GetMaterial(0));
    three->AddChunk(third->GetChunk(0));
    three->AddMaterial(third->GetMaterial(0));
    services.meshes["three.im"] = three;
    files->Add("three.im");
    SplineSpec29 spec(KUID(1000, 9, 0), files.Get(), MeshTestConfig(kThreeChunks));
    spec.Init();
    MeshTestWorld w;

    auto* request = new StitchedMeshRequestIndexedMeshDefinition(KUID::Null(), spec.GetMeshResourceHandle(0), 0, 0,
                                                                 Zel::Vector3{}, Zel::Quaternion{}, Zel::Vector3{1, 1, 1});
    ASSERT_EQ(request->GetChunkCount(), 4u);
    // Chunks 0, 1, 1 (back face), 2: the vertex counts tell them apart.
    const uint64_t counts[4] = {4, 6, 6, 8};
    for (uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(request->GetVertexCount(i), counts[i]) << i;
    EXPECT_EQ(request->GetMaterial(1).Get(), request->GetMaterial(2).Get());
    // The added request is later taken out by its id and not deleted here; the night request below
    // is never added, so the test deletes it itself.
    const uint64_t id = w.stitched.AddRequest(request);
    ASSERT_NE(id, 0u);
    // The back face's normals point down and its triangles wind the other way.
    const StitchedMeshStandIn::Buffer* buffer = nullptr;
    for (const auto& b : w.stitched.Buffers())
        if (b->vertices.size() / b->stride == 12) // chunk 1 and its back face share material "b"
            buffer = b.get();
    ASSERT_NE(buffer, nullptr);
    const int32_t normal = buffer->decl->FindElementOffset(VIT_Normal);
    float front[3], back[3];
    std::memcpy(front, buffer->vertices.data() + size_t(normal), sizeof front);
    // The back face's six vertices follow the front's six, so its first normal lies 6 strides
    // further on.
    std::memcpy(back, buffer->vertices.data() + 6 * buffer->stride + size_t(normal), sizeof back);
    EXPECT_EQ(front[2], 1.0f);
    EXPECT_EQ(back[2], -1.0f);
    // Two faces of 2 segments, 2 triangles each, make 24 indices. The back face starts at index 12
    // with its vertices shifted by 6, so a front triangle 0, 1, 2 returns as 8, 7, 6.
    ASSERT_EQ(buffer->indices.size(), 24u);
    EXPECT_EQ(buffer->indices[12] - 6, buffer->indices[2]);
    EXPECT_EQ(buffer->indices[14] - 6, buffer->indices[0]);

    // A night mesh glows with a material of its own.
    auto* night = new StitchedMeshRequestIndexedMeshDefinition(KUID::Null(), spec.GetMeshResourceHandle(0), 0, 0,
                                                               Zel::Vector3{}, Zel::Quaternion{}, Zel::Vector3{1, 1, 1});
    night->stitchClass = 7;
    ASSERT_EQ(night->GetChunkCount(), 4u);
    CXAutoReference<MeshRenderMaterial> glow = night->GetMaterial(0);
    ASSERT_TRUE(glow);
    EXPECT_NE(glow.Get(), three->GetMaterial(0));
    EXPECT_EQ(glow->GetType(), Zel::PString("UnlitGlowOneTex"));
    delete night;
    w.stitched.RemoveRequest(id);
}
