/*
 * Builds small meshes in memory, writes them into an asset folder, loads them through
 * LoadE2MeshObject and checks the resulting level: vertex formats, chunks, materials, texture
 * scale, bones and attachment points. Textures and shared materials outlive a single load, so the
 * fixture empties both around each test. Log checks search only lines already taken from the
 * capture, so a test calls TakeLines after its loads and before HasLine.
 */
#include "AssetFolder.h"
#include "FakeRenderClient.h"
#include "LogCapture.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "meshes/IndexedMeshLoader.h"
#include "meshes/MeshMaterials.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/TextureCache.h"
#include "textures/TextureFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using meshtest::Chunk;
using meshtest::Geometry;
using meshtest::Material;

class MeshLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Materials are shared by name across loads, so one left by an earlier test could answer
        // for a chunk of the same name here.
        TextureCache::Clear();
        PurgeSharedMeshMaterials();
    }
    void TearDown() override
    {
        TextureCache::Clear();
        PurgeSharedMeshMaterials();
    }

    void Write(const std::string& name, const chunktest::Bytes& bytes)
    {
        meshtest::WriteFile(Asset() / name, bytes.Data());
    }
    // A texture of the alpha kind beside the meshes.
    void WriteTexture(const std::string& name, uint32_t alphaKind)
    {
        texturefile::TextureImage image = texturefile::MakeTextureImage(6, texturefile::kFormatRGBA, 4, 4, 1);
        image.alphaKind = alphaKind;
        meshtest::WriteFile(Asset() / name, texturefile::WriteTextureFile(image));
    }
    CXAutoReference<HolvarIndexedMeshDefinition> Load(const std::string& name, bool skinned, bool expectLoaded = true)
    {
        // One name serves as the level's name and as the path to read. `skinned` must be set
        // before the load, because the vertex format depends on it. The level is returned after a
        // failed load too.
        CXAutoReference<HolvarIndexedMeshDefinition> lod = HolvarIndexedMeshDefinition::Create(CXString(name.c_str()));
        lod->skinned = skinned;
        // EXPECT, not ASSERT: gtest's fatal checks return without a value, which a function with a
        // result cannot do.
        EXPECT_EQ(LoadE2MeshObject(*lod, m_accessor, CXString(name.c_str())), expectLoaded) << name;
        return lod;
    }
    // Level and whole text must match exactly, among the lines of the last TakeLines.
    bool HasLine(int32_t level, const std::string& text)
    {
        for (const LogCapture::Line& line : m_lines)
            if (line.level == level && line.text == text)
                return true;
        return false;
    }
    void TakeLines() { m_lines = m_log.Take(); }

    std::filesystem::path Asset() const { return m_folder.Root(); }

    // Declared before m_accessor, whose initialiser calls it; members are initialised in order of
    // declaration.
    restest::AssetFolder m_folder{"vosk-meshload"};
    HolvarAssetAccessor* m_accessor = m_folder.Accessor();
    restest::FakeRenderClient m_client;
    LogCapture m_log;
    std::vector<LogCapture::Line> m_lines;
};

// Reads `count` floats at the element's start plus vertex times stride; `vertex` must be below the
// chunk's vertex count. A null cursor gives zeros, so zeros alone do not show that the format has
// the element.
std::vector<float> Element(const MeshChunkData& chunk, int32_t usage, uint32_t vertex, int count)
{
    const E2::ElementCursor at = chunk.GetVertexElement(usage);
    std::vector<float> out(static_cast<size_t>(count));
    if (at.pointer)
        std::memcpy(out.data(), at.pointer + size_t(vertex) * size_t(at.stride), sizeof(float) * size_t(count));
    return out;
}

} // namespace

TEST_F(MeshLoad, VertexFormatsFollowTextureSetsSkinningAndTangents)
{
    struct Case
    {
        uint32_t version;
        uint32_t sets;
        uint32_t flags;
        const char* material;
        bool skinned;
        const char* format;
    };
    // In these rows an unskinned format gets a tangent (Tg3f) when bit 0 of the flags is set and
    // the name has a lower-case bump ending; TBUMPTEX does not count. Skinned formats have one
    // even with flags 0. A second texture set adds T12f.
    const Case cases[] = {
        {201, 1, 0, "body.m", false, "S0_P3fN3fT02f"},
        {201, 1, 1, "body.tbumptex", false, "S0_P3fN3fTg3fT02f"},
        {201, 1, 1, "body.TBUMPTEX", false, "S0_P3fN3fT02f"},
        {201, 1, 1, "body.tbumpenv", false, "S0_P3fN3fTg3fT02f"},
        {201, 1, 0, "body.tbumptex", false, "S0_P3fN3fT02f"},
        {201, 1, 0, "body.m", true, "S0_P3fWi4BWg4fN3fTg3fT02f"},
        {150, 2, 0, "body.m", false, "S0_P3fN3fT02fT12f"},
        {150, 2, 0, "body.m", true, "S0_P3fWi4BWg4fN3fTg3fT02fT12f"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + " " + c.format);
        Chunk chunk;
        chunk.material.name = c.material;
        chunk.geometry = meshtest::Quad();
        chunk.geometry.version = c.version;
        chunk.geometry.sets = c.sets;
        chunk.geometry.flags = c.flags;
        // The checks below read vertex 2, so it alone gets a second u and a tangent. {0, 0, 3} has
        // length 3 and must come back as {0, 0, 1}.
        chunk.geometry.vertices[2].u2 = 0.25f;
        chunk.geometry.vertices[2].tangent = {0, 0, 3};
        const std::string name = "formats/" + std::to_string(n++) + ".im";
        Write(name, meshtest::MeshFile({chunk}));
        auto lod = Load(name, c.skinned);
        ASSERT_EQ(lod->GetChunkCount(), 1u);
        const MeshChunkData& data = *lod->GetChunk(0);
        ASSERT_NE(data.GetVertexDecl(), nullptr);
        EXPECT_STREQ(data.GetVertexDecl()->GetName().Text(), c.format);
        EXPECT_EQ(data.GetVertexCount(), 4u);
        EXPECT_EQ(data.GetIndexCount(), 6u);
        EXPECT_EQ(Element(data, VIT_Position, 2, 3), (std::vector<float>{1, 1, 0}));
        EXPECT_EQ(Element(data, VIT_Texture0, 2, 2), (std::vector<float>{1, 1}));
        EXPECT_EQ(Element(data, VIT_Normal, 2, 3), (std::vector<float>{0, 0, 1}));
        if (c.sets == 2) {
            EXPECT_EQ(Element(data, VIT_Texture1, 2, 2), (std::vector<float>{0.25f, 0}));
        }
        // The format is asked first, because Element would give zeros for a missing tangent as
        // well.
        if (data.GetVertexDecl()->FindElementOffset(VIT_Tangent) >= 0) {
            // Tangents come normalised from the file; a format whose file gave
            // none holds zeros.
            const std::vector<float> expected =
                (c.flags & 1) ? std::vector<float>{0, 0, 1} : std::vector<float>{0, 0, 0};
            EXPECT_EQ(Element(data, VIT_Tangent, 2, 3), expected);
        }
        // The file brings no bones, so vertex 3 weighs fully on the one default bone, and
        // hasSkinWeights stays false.
        if (c.skinned) {
            EXPECT_EQ(Element(data, VIT_Weightsf, 3, 4), (std::vector<float>{1, 0, 0, 0}));
            EXPECT_EQ(lod->bones.size(), 1u) << "the default bone";
            EXPECT_FALSE(lod->hasSkinWeights);
        }
    }
}

// The file holds an empty chunk, a and b; a and b load as chunks 0 and 1, and their instance names
// carry those indexes, not the places in the file. Two quads of 6 indices make 12 / 3 = 4
// triangles.
TEST_F(MeshLoad, AnEmptyChunkRecordIsSkippedAndTheNextTakesItsIndex)
{
    Chunk empty;
    empty.geometry.vertices.clear();
    Chunk a;
    a.geometry = meshtest::Quad();
    a.material.name = "a.m";
    Chunk b = a;
    b.material.name = "b.m";
    Write("empty.im", meshtest::MeshFile({empty, a, b}));
    auto lod = Load("empty.im", false);
    TakeLines();
    EXPECT_EQ(lod->GetChunkCount(), 2u);
    EXPECT_EQ(lod->GetMaterialCount(), 2u);
    EXPECT_TRUE(HasLine(1, "LoadE2MeshObject> empty.im: Empty chunk found at 0"));
    EXPECT_STREQ(lod->GetMaterial(0)->GetInstanceName().Text(), "Mtl_empty.im:0-noTex");
    EXPECT_STREQ(lod->GetMaterial(1)->GetInstanceName().Text(), "Mtl_empty.im:1-noTex");
    EXPECT_EQ(lod->triangleCount, 4u);
}

TEST_F(MeshLoad, PositionsNormalsTangentsAndIndicesAreChecked)
{
    struct Case
    {
        const char* name;
        float x;
        uint16_t lastIndex;
        bool loads;
        const char* line;
    };
    // The limit is inclusive: 5000 loads and 5000.5 fails. A quad has vertices 0 to 3, so index 4
    // is the first value out of range.
    const Case cases[] = {
        {"far.im", 5000.0f, 2, true, nullptr},
        {"toofar.im", 5000.5f, 2, false, "Invalid position data"},
        {"badindex.im", 1.0f, 4, false, "Bad index data in geometry chunk:0 at #5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chunk chunk;
        chunk.geometry = meshtest::Quad();
        chunk.geometry.vertices[1].x = c.x;
        chunk.geometry.indices[5] = c.lastIndex;
        Write(c.name, meshtest::MeshFile({chunk}));
        Load(c.name, false, c.loads);
        TakeLines();
        if (c.line) {
            EXPECT_TRUE(HasLine(3, c.line));
        }
    }

    Chunk chunk;
    chunk.material.name = "plate.tbumptex";
    chunk.geometry = meshtest::Quad();
    chunk.geometry.flags = 1;
    // A zero vector has no direction, so a default replaces it: {0, 0, 1} for the normal, {0, 1,
    // 0} for the tangent. {0, 3, 4} has length 5 and becomes {0, 0.6, 0.8}.
    chunk.geometry.vertices[0].normal = {0, 0, 0};
    chunk.geometry.vertices[0].tangent = {0, 0, 0};
    chunk.geometry.vertices[1].normal = {0, 3, 4};
    Write("normals.im", meshtest::MeshFile({chunk}));
    auto lod = Load("normals.im", false);
    const MeshChunkData& data = *lod->GetChunk(0);
    EXPECT_EQ(Element(data, VIT_Normal, 0, 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(Element(data, VIT_Tangent, 0, 3), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(Element(data, VIT_Normal, 1, 3), (std::vector<float>{0, 0.6f, 0.8f}));
}

TEST_F(MeshLoad, AChunkOfMoreVerticesThanU16IndicesReachIsRefused)
{
    Chunk chunk;
    // 16-bit indices run from 0 to 65535 and so reach 65536 vertices; this is one more. The three
    // indices are valid, which leaves the count as the cause.
    chunk.geometry.vertices.resize(65537);
    chunk.geometry.indices = {0, 1, 2};
    Write("huge.im", meshtest::MeshFile({chunk}));
    Load("huge.im", false, false);
    TakeLines();
    EXPECT_TRUE(HasLine(3, "ReadGeometryChunk> huge.im: 65537 vertices, more than 65536, chunk:0"));
    EXPECT_TRUE(HasLine(3, "LoadE2MeshObject> huge.im: Chunk:0 invalid"));
}

TEST_F(MeshLoad, ChunksOfOneMaterialNameShareOneMaterialAcrossLoads)
{
    Chunk a;
    a.geometry = meshtest::Quad();
    a.material.name = "paint.m";
    Chunk b = a;
    Chunk c = a;
    c.material.name = "glass.m";
    c.material.opacity = 0.5f;
    c.material.doubleSided = true;
    Write("shared.im", meshtest::MeshFile({a, b, c}));
    auto first = Load("shared.im", false);
    ASSERT_EQ(first->GetChunkCount(), 3u);
    EXPECT_EQ(first->GetMaterial(0), first->GetMaterial(1));
    EXPECT_NE(first->GetMaterial(0), first->GetMaterial(2));
    // The shared material is the one built for the first chunk.
    EXPECT_STREQ(first->GetMaterial(1)->GetInstanceName().Text(), "Mtl_shared.im:0-noTex");
    // Blending and sidedness are kept on the chunk: opacity 0.5 sets the blended flags,
    // doubleSided the int parameter.
    EXPECT_EQ(first->GetChunk(0)->GetFlags(), 0);
    EXPECT_EQ(first->GetChunk(2)->GetFlags(), MeshChunkData::kBlendedFlags);
    EXPECT_EQ(first->GetChunk(2)->GetIntParam(), MeshChunkData::kDoubleSided);
    // Nothing purges the shared materials between the loads, so the second load finds those of the
    // first.
    auto second = Load("shared.im", false);
    EXPECT_EQ(second->GetMaterial(0), first->GetMaterial(0));
    EXPECT_EQ(second->GetMaterial(2), first->GetMaterial(2));
}

TEST_F(MeshLoad, MoreThanSixteenChunksAreReported)
{
    for (uint32_t count : {16u, 17u}) {
        std::vector<Chunk> chunks(count);
        for (Chunk& chunk : chunks)
            chunk.geometry = meshtest::Quad();
        const std::string name = "many" + std::to_string(count) + ".im";
        Write(name, meshtest::MeshFile(chunks));
        // Success is expected for both counts: passing 16 chunks brings a level 2 line, not a
        // refusal.
        Load(name, false);
        TakeLines();
        EXPECT_EQ(HasLine(2, "LoadE2MeshObject> 17 chunks in IM.txt file: many17.im"), count == 17);
    }
}

TEST_F(MeshLoad, TheTextureScaleIsTheAreaWeightedWorldSizeOfOneUnit)
{
    Chunk big;
    big.geometry = meshtest::Quad(0.0f, 2.0f);
    Chunk flat;
    flat.geometry = meshtest::Quad();
    // With one texture point for every corner the quad covers no texture area, and the scale is 0
    // instead of a division by zero.
    for (meshtest::Vertex& v : flat.geometry.vertices)
        v.u = v.v = 0.5f;
    Write("scale.im", meshtest::MeshFile({big, flat}));
    auto lod = Load("scale.im", false);
    EXPECT_FLOAT_EQ(lod->GetChunk(0)->GetFloatParam(), 2.0f);
    EXPECT_EQ(lod->GetChunk(1)->GetFloatParam(), 0.0f);
    EXPECT_EQ(ComputeChunkUVScale(nullptr), 0.0f);
}

TEST_F(MeshLoad, BonesAndAttachmentPointsComeWithTheLevel)
{
    Chunk chunk;
    chunk.geometry = meshtest::Quad();
    // root weights vertex 0 of chunk 0 fully; arm has no influences. The "b." is dropped on
    // loading, from parent names too.
    meshtest::Bone root{"b.Root", "", {0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {{0, {{0, 1.0f}}}}};
    meshtest::Bone arm{"b.arm", "b.Root", {1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {}};
    chunktest::Bytes trailing = meshtest::InfluenceChunk({root, arm});
    // In "a.body/a.lamp:cull" the part before the slash is the parent, stored without its "a.",
    // and the part from the colon on is dropped. The first and third entries are therefore both
    // a.lamp, three entries give two points, and x is 5 from the third.
    trailing.Append(meshtest::AttachmentChunk(
        {{"a.body/a.lamp:cull", {1, 2, 3}}, {"a.smoke", {0, 0, 4}}, {"a.body/a.lamp", {5, 6, 7}}}));
    Write("rig.im", meshtest::MeshFile({chunk}, trailing));
    auto lod = Load("rig.im", true);
    ASSERT_EQ(lod->bones.size(), 2u);
    EXPECT_STREQ(lod->bones[0].name.Text(), "Root");
    EXPECT_STREQ(lod->bones[1].parent.Text(), "Root");
    EXPECT_TRUE(lod->bones[0].used);
    EXPECT_TRUE(lod->bones[0].influences.empty()) << "influences go at the end of the load";
    EXPECT_TRUE(lod->hasSkinWeights);
    EXPECT_TRUE(lod->chunkBoneNames.empty());
    ASSERT_EQ(lod->attachmentPoints.size(), 2u);
    const MeshAttachmentPoint& lamp = lod->attachmentPoints.at(Zel::PString("a.lamp"));
    EXPECT_STREQ(lamp.parent.Text(), "body");
    EXPECT_EQ(lamp.position[0], 5.0f) << "the later point of a name wins";
    EXPECT_TRUE(lod->attachmentPoints.count(Zel::PString("a.smoke")));
}

TEST_F(MeshLoad, MissingAndDamagedFilesFailWithTheirLines)
{
    // Three failures with a line each: no file, a file with another header, and a file of no
    // bytes.
    Load("absent.im", false, false);
    Write("notmesh.im", chunktest::Bytes().Tag("ZIRF").U32(4).Tag("ANIM"));
    Load("notmesh.im", false, false);
    Write("empty.im", chunktest::Bytes());
    Load("empty.im", false, false);
    TakeLines();
    EXPECT_TRUE(HasLine(3, "LoadE2MeshObject> Could not read file for absent.im."));
    EXPECT_TRUE(HasLine(3, "LoadE2MeshObject> notmesh.im: No Indexed Mesh Header (\"IDXM\") found in file."));
    EXPECT_TRUE(HasLine(3, "LoadE2MeshObject> Could not read memory file for empty.im."));
}
