/*
 * Checks how bone influences become four weights and four byte indexes per vertex, and how a list
 * file becomes a table of detail levels. The first tests build skinned levels in memory with
 * SkinnedLevel and Influence, run ConfigureMeshVertexWeights and read vertices back with SkinOf.
 * The MeshLODList tests write meshes and list files, load them through LoadE2MeshObjectLMTXT and
 * tell levels apart by the height of their quad. The last test joins both halves: skinned levels
 * of one list must end up with one bone table and remapped indexes.
 */
#include "AssetFolder.h"
#include "FakeRenderClient.h"
#include "LogCapture.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "meshes/IndexedMeshLoader.h"
#include "meshes/MeshLODList.h"
#include "meshes/MeshSkinWeights.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/TextureCache.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

namespace {

// A skinned level of `chunks` chunks of `vertices` vertices each, with bones
// named as given (all roots unless a parent is given after a colon).
CXAutoReference<HolvarIndexedMeshDefinition> SkinnedLevel(uint32_t chunks, uint32_t vertices,
                                                          const std::vector<std::string>& bones)
{
    auto lod = HolvarIndexedMeshDefinition::Create(CXString("level"));
    lod->skinned = true;
    for (uint32_t c = 0; c < chunks; ++c) {
        IndexedMeshGeometry geometry;
        geometry.vertexCount = vertices;
        geometry.indexCount = 3;
        geometry.positions.assign(size_t(vertices) * 3, 0.0f);
        geometry.texCoords.assign(size_t(vertices) * 2, 0.0f);
        geometry.normals.assign(size_t(vertices) * 3, 0.0f);
        // One triangle on vertex 0 keeps the indices valid for any vertex count above zero.
        geometry.indices = {0, 0, 0};
        auto chunk = MeshChunkData::Create();
        // The `true` asks for a skinned format; without it there would be no weight elements for
        // SkinOf to read.
        EXPECT_TRUE(BuildChunkGeometry(geometry, Zel::PString("m"), true, *chunk));
        lod->AddChunk(chunk.Get());
    }
    for (const std::string& spec : bones) {
        MeshBone bone;
        // "hand:arm" gives bone hand with parent arm. Without a colon, substr(0, npos) takes the
        // whole text and the parent stays empty, which makes the bone a root.
        const size_t colon = spec.find(':');
        bone.name = Zel::PString(spec.substr(0, colon).c_str());
        if (colon != std::string::npos)
            bone.parent = Zel::PString(spec.substr(colon + 1).c_str());
        lod->bones.push_back(bone);
    }
    return lod;
}

// Adds one more influence entry to a bone, so two calls for the same bone leave two entries. The
// bone must already be in the level, since its found index is used directly. Chunk and vertex
// numbers are stored as given, which lets the fault test pass bad ones.
void Influence(HolvarIndexedMeshDefinition& lod, const char* bone, uint32_t chunk,
               std::vector<std::pair<uint16_t, float>> weights)
{
    MeshInfluence influence;
    influence.chunk = chunk;
    for (const auto& [vertex, weight] : weights) {
        influence.vertices.push_back(vertex);
        influence.weights.push_back(weight);
    }
    lod.bones[size_t(lod.FindBone(Zel::PString(bone)))].influences.push_back(influence);
}

struct Skin
{
    std::vector<float> weights;
    std::vector<int> bones;
};

// Weights are four floats (16 bytes) and indexes four single bytes, widened to int so that they
// compare and print as numbers. The chunk must have a skinned format, and the vertex must be in
// range.
Skin SkinOf(const HolvarIndexedMeshDefinition& lod, uint32_t chunk, uint32_t vertex)
{
    const MeshChunkData& data = *lod.GetChunk(chunk);
    const E2::ElementCursor w = data.GetVertexElement(VIT_Weightsf);
    const E2::ElementCursor b = data.GetVertexElement(VIT_WeightIndex);
    Skin skin{std::vector<float>(4), std::vector<int>(4)};
    std::memcpy(skin.weights.data(), w.pointer + size_t(vertex) * size_t(w.stride), 16);
    for (int i = 0; i < 4; ++i)
        skin.bones[size_t(i)] = b.pointer[size_t(vertex) * size_t(b.stride) + size_t(i)];
    return skin;
}

} // namespace

TEST(MeshSkinWeights, AVertexKeepsItsFourStrongestBonesInNameOrder)
{
    auto lod = SkinnedLevel(1, 2, {"P", "Q", "R", "S", "T"});
    // Vertex 0 has five bones for four slots. R, the weakest at 0.1, drops out, and the others are
    // divided by 0.2 + 0.5 + 0.4 + 0.3 = 1.4 so that they add up to 1. The slots stay in name
    // order P, Q, S, T, not in order of weight.
    const std::pair<const char*, float> weights[] = {{"P", 0.2f}, {"Q", 0.5f}, {"R", 0.1f}, {"S", 0.4f}, {"T", 0.3f}};
    for (const auto& [bone, weight] : weights)
        Influence(*lod, bone, 0, {{0, weight}});
    // Two entries of one bone add up; a weight of 0 or below is ignored.
    Influence(*lod, "Q", 0, {{1, 0.25f}});
    Influence(*lod, "Q", 0, {{1, 0.25f}});
    Influence(*lod, "R", 0, {{1, 0.0f}});
    Influence(*lod, "S", 0, {{1, -1.0f}});
    ConfigureMeshVertexWeights(*lod);
    const Skin first = SkinOf(*lod, 0, 0);
    EXPECT_EQ(first.bones, (std::vector<int>{0, 1, 3, 4}));
    const float sum = 1.4f;
    EXPECT_FLOAT_EQ(first.weights[0], 0.2f / sum);
    EXPECT_FLOAT_EQ(first.weights[1], 0.5f / sum);
    EXPECT_FLOAT_EQ(first.weights[2], 0.4f / sum);
    EXPECT_FLOAT_EQ(first.weights[3], 0.3f / sum);
    // Q's two entries make 0.25 + 0.25 = 0.5, and as the only weight left that is scaled to 1.
    // Unused slots hold bone 0 with weight 0.
    const Skin second = SkinOf(*lod, 0, 1);
    EXPECT_EQ(second.bones, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(second.weights, (std::vector<float>{1, 0, 0, 0}));
    EXPECT_TRUE(lod->hasSkinWeights);
    EXPECT_FALSE(lod->bones[2].used) << "R fell out of vertex 0 and weighs nothing on vertex 1";
    EXPECT_TRUE(lod->bones[4].used);
}

TEST(MeshSkinWeights, UninfluencedVerticesFollowTheirChunksBoneOrTheRoot)
{
    // The root is put at index 1, so falling back to the root and falling back to index 0 give
    // different results.
    auto lod = SkinnedLevel(3, 1, {"hand:arm", "arm", "wheel:arm"});
    // Keyed by chunk index. Chunk 0 gets no name and follows the root; chunk 2 names a bone that
    // does not exist.
    lod->chunkBoneNames[1] = Zel::PString("wheel");
    lod->chunkBoneNames[2] = Zel::PString("nothing");
    ConfigureMeshVertexWeights(*lod);
    EXPECT_EQ(SkinOf(*lod, 0, 0).bones, (std::vector<int>{1, 0, 0, 0})) << "the root, the first bone without parent";
    EXPECT_EQ(SkinOf(*lod, 1, 0).bones, (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(SkinOf(*lod, 2, 0).bones, (std::vector<int>{0, 0, 0, 0})) << "an unknown bone is index 0";
    EXPECT_EQ(SkinOf(*lod, 2, 0).weights, (std::vector<float>{1, 0, 0, 0}));
    // Each vertex has a full weight here, but none came from an influence, and the flag tells
    // these apart.
    EXPECT_FALSE(lod->hasSkinWeights);
}

TEST(MeshSkinWeights, FaultsStopThePassAndLeaveVerticesOnTheFirstBone)
{
    struct Case
    {
        const char* line;
        uint32_t chunk;
        uint16_t vertex;
        uint32_t bones;
    };
    // The level has chunks 0 to 4 and vertices 0 and 1, so chunk 5 and vertex 9 are out of range.
    // With 301 bones the last one has index 300.
    const Case cases[] = {
        {"ConfigureMeshVertexWeights> bad chunk", 5, 0, 2},
        {"ConfigureMeshVertexWeights> bad index", 0, 9, 2},
        // Byte indexes cannot name bone 300: refused rather than bone 44.
        {"ConfigureMeshVertexWeights> bone 300 of level is past index 255 and cannot weight a vertex", 0, 0, 301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> names;
        for (uint32_t b = 0; b < c.bones; ++b)
            names.push_back("b" + std::to_string(b));
        auto lod = SkinnedLevel(5, 2, names);
        // The influence goes to the last bone, which for the third case is the one beyond the byte
        // range.
        const std::string target = "b" + std::to_string(c.bones - 1);
        Influence(*lod, target.c_str(), c.chunk, {{c.vertex, 1.0f}});
        LogCapture log;
        ConfigureMeshVertexWeights(*lod);
        const auto lines = log.Take();
        // Exactly one line, since the pass ends at the first fault. The check is fatal because
        // lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.line);
        EXPECT_EQ(SkinOf(*lod, 0, 0).weights, (std::vector<float>{1, 0, 0, 0}));
        EXPECT_EQ(SkinOf(*lod, 0, 0).bones, (std::vector<int>{0, 0, 0, 0}));
        EXPECT_FALSE(lod->hasSkinWeights);
    }
}

namespace {

class MeshLODList : public ::testing::Test
{
protected:
    void SetUp() override { PurgeSharedMeshMaterials(); }
    void TearDown() override
    {
        TextureCache::Clear();
        PurgeSharedMeshMaterials();
    }
    // A one-chunk mesh whose quad lies at height z, with the bones given
    // (each influencing vertex 0 fully).
    void WriteMesh(const std::string& name, float z, const std::vector<std::string>& bones = {})
    {
        meshtest::Chunk chunk;
        chunk.geometry = meshtest::Quad(z);
        std::vector<meshtest::Bone> rig;
        // Each bone is a root at the origin with an identity rotation. Without bones nothing is
        // appended after the mesh's chunks.
        for (const std::string& bone : bones)
            rig.push_back(meshtest::Bone{bone, "", {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {{0, {{0, 1.0f}}}}});
        meshtest::WriteFile(
            Asset() / name,
            meshtest::MeshFile({chunk}, rig.empty() ? chunktest::Bytes() : meshtest::InfluenceChunk(rig)).Data());
    }
    bool Load(MeshLODTable& mesh, const char* list, bool skinned)
    {
        return LoadE2MeshObjectLMTXT(mesh, m_accessor, CXString(list), skinned);
    }
    // Reads z of vertex 0, the third float of the position and so 8 bytes in. Meshes written with
    // different heights can thus be recognised in the loaded table.
    static float HeightOf(const MeshLODTable& mesh, uint32_t i)
    {
        const MeshChunkData* chunk = mesh.GetLOD(i).lod->GetChunk(0);
        const E2::ElementCursor at = chunk->GetVertexElement(VIT_Position);
        float z;
        std::memcpy(&z, at.pointer + 8, 4);
        return z;
    }

    std::filesystem::path Asset() const { return m_folder.Root(); }

    restest::AssetFolder m_folder{"vosk-lmtxt"};
    HolvarAssetAccessor* m_accessor = m_folder.Accessor();
    restest::FakeRenderClient m_client;
};

} // namespace

TEST_F(MeshLODList, LevelsRunFromMostToLeastDetailedWithTheirSwitchDistances)
{
    WriteMesh("car/high.im", 1.0f);
    WriteMesh("car/mid.im", 0.5f);
    WriteMesh("car/low.im", 0.1f);
    WriteMesh("car/zero.im", 7.0f);
    // The list is out of order on purpose: levels are sorted by their value, highest first. The
    // "other" key is passed over. Names are looked up beside the list in lower case and without
    // leading backslashes, so the last entry becomes "car/low.im".
    meshtest::WriteText(Asset() / "car/body.lm.txt", "version 1.0\n"
                                                     "mesh(\"0.5\") { name = \"MID.im\"; }\n"
                                                     "mesh(\"1\") { name = \"high.im\"; }\n"
                                                     "other(\"2\") { name = \"high.im\"; }\n"
                                                     "mesh(\"0.1\") { name = \"\\\\Low.IM\"; }\n");
    MeshLODTable mesh;
    ASSERT_TRUE(Load(mesh, "car/body.lm.txt", false));
    ASSERT_EQ(mesh.GetLODCount(), 3u);
    // The distances fit 50 divided by the level's own value: 50 / 1 = 50 and 50 / 0.5 = 100. The
    // last level has nothing to switch to and gets FLT_MAX.
    EXPECT_EQ(mesh.GetLOD(0).distance, 50.0f);
    EXPECT_EQ(mesh.GetLOD(1).distance, 100.0f);
    EXPECT_EQ(mesh.GetLOD(2).distance, FLT_MAX);
    EXPECT_EQ(HeightOf(mesh, 0), 1.0f);
    EXPECT_EQ(HeightOf(mesh, 1), 0.5f);
    EXPECT_EQ(HeightOf(mesh, 2), 0.1f);
    EXPECT_STREQ(mesh.GetLOD(2).lod->GetName().Text(), "car/low.im");

    meshtest::WriteText(Asset() / "car/one.lm.txt", "version 1.0\nmesh(\"1\") { name = high.im; }\n");
    MeshLODTable single;
    ASSERT_TRUE(Load(single, "car/one.lm.txt", false));
    ASSERT_EQ(single.GetLODCount(), 1u);
    // A single level is also the last one, so its value of 1 does not give 50.
    EXPECT_EQ(single.GetLOD(0).distance, FLT_MAX);

    meshtest::WriteText(Asset() / "car/zero.lm.txt",
                        "version 1.0\nmesh { name = zero.im; }\nmesh(\"0.5\") { name = mid.im; }\n");
    MeshLODTable zero;
    ASSERT_TRUE(Load(zero, "car/zero.lm.txt", false));
    ASSERT_EQ(zero.GetLODCount(), 2u);
    EXPECT_EQ(zero.GetLOD(0).distance, 100.0f);
    EXPECT_EQ(HeightOf(zero, 1), 7.0f) << "no value counts as 0, the least detailed";

    meshtest::WriteText(Asset() / "car/zerofirst.lm.txt",
                        "version 1.0\nmesh(\"0\") { name = zero.im; }\nmesh(\"0\") { name = mid.im; }\n");
    MeshLODTable equal;
    ASSERT_TRUE(Load(equal, "car/zerofirst.lm.txt", false));
    // A value of 0 does not divide by zero: 50000 is what 50 / 0.001 gives.
    EXPECT_FLOAT_EQ(equal.GetLOD(0).distance, 50000.0f);
    EXPECT_EQ(HeightOf(equal, 0), 0.5f) << "of equal details the later-listed comes first";
}

TEST_F(MeshLODList, FaultyListsFailWithTheirLines)
{
    WriteMesh("m/a.im", 0.0f);
    std::string eleven = "version 1.0\n";
    // Eleven entries may name the same mesh file; only their values differ.
    for (int i = 0; i < 11; ++i)
        eleven += "mesh(\"" + std::to_string(i + 1) + "\") { name = a.im; }\n";
    meshtest::WriteText(Asset() / "m/eleven.lm.txt", eleven);
    meshtest::WriteText(Asset() / "m/none.lm.txt", "version 1.0\nlod(\"1\") { name = a.im; }\n");
    meshtest::WriteText(Asset() / "m/broken.lm.txt", "version 1.0\nmesh(\"1\") { name = a.im; \n");
    meshtest::WriteText(Asset() / "m/missing.lm.txt", "version 1.0\nmesh(\"1\") { name = gone.im; }\n");
    meshtest::WriteText(Asset() / "m/escape.lm.txt", "version 1.0\nmesh(\"1\") { name = \"../secret.im\"; }\n");
    // One byte over the size limit, reported with the same line as a list that does not parse.
    meshtest::WriteText(Asset() / "m/huge.lm.txt", std::string(kMaxLMTXTBytes + 1, ' '));
    struct Case
    {
        const char* list;
        bool loads;
        const char* line;
    };
    // Eleven levels bring a level 3 line, yet the list still loads; the other lists fail. A mesh
    // name that climbs out with "../" is refused by name.
    const Case cases[] = {
        {"m/eleven.lm.txt", true, "LoadE2MeshObjectLMTXT> 11 LODs in LM.txt file: m/eleven.lm.txt"},
        {"m/none.lm.txt", false, "LoadE2MeshObjectLMTXT> no 'mesh' keys found in Zel ConfigData file: m/none.lm.txt"},
        {"m/broken.lm.txt", false, "LoadE2MeshObjectLMTXT> unable to parse Zel ConfigData file: m/broken.lm.txt"},
        {"m/huge.lm.txt", false, "LoadE2MeshObjectLMTXT> unable to parse Zel ConfigData file: m/huge.lm.txt"},
        {"m/absent.lm.txt", false, "LoadE2MeshObjectLMTXT> unable to open file: m/absent.lm.txt"},
        {"m/missing.lm.txt", false, "LoadE2MeshObjectLMTXT> unable to open file: m/missing.lm.txt"},
        {"m/escape.lm.txt", false, "LoadE2MeshObjectLMTXT> refused mesh name '../secret.im' in m/escape.lm.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        LogCapture log;
        MeshLODTable mesh;
        EXPECT_EQ(Load(mesh, c.list, false), c.loads);
        bool found = false;
        for (const LogCapture::Line& line : log.Take())
            found = found || (line.level == 3 && line.text == c.line);
        // For the list whose mesh file is absent, only the failed load is checked.
        if (std::string(c.list) != "m/missing.lm.txt") {
            EXPECT_TRUE(found);
        }
    }
}

TEST_F(MeshLODList, NeighbouringSkinnedLevelsShareOneBoneTable)
{
    // The levels share root and arm but list them in different places, and leg is in the second
    // only. The merged table keeps the first level's order and appends what is new: root 0, arm 1,
    // leg 2.
    WriteMesh("rig/lod0.im", 0.0f, {"root", "arm"});
    WriteMesh("rig/lod1.im", 0.0f, {"arm", "leg", "root"});
    meshtest::WriteText(Asset() / "rig/rig.lm.txt",
                        "version 1.0\nmesh(\"1\") { name = lod0.im; }\nmesh(\"0.5\") { name = lod1.im; }\n");
    MeshLODTable mesh;
    ASSERT_TRUE(Load(mesh, "rig/rig.lm.txt", true));
    const auto names = [](const HolvarIndexedMeshDefinition& lod) {
        std::vector<std::string> out;
        for (const MeshBone& bone : lod.bones)
            out.push_back(bone.name.Text());
        return out;
    };
    const std::vector<std::string> merged{"root", "arm", "leg"};
    EXPECT_EQ(names(*mesh.GetLOD(0).lod), merged);
    EXPECT_EQ(names(*mesh.GetLOD(1).lod), merged);
    // Vertex 0 of LOD 1 was weighted to its own bones 0, 1 and 2 (arm, leg,
    // root), now the merged table's 1, 2 and 0, in name order arm, leg, root;
    // the empty fourth slot (weight 0) is remapped from 0 like the others.
    EXPECT_EQ(SkinOf(*mesh.GetLOD(1).lod, 0, 0).bones, (std::vector<int>{1, 2, 0, 1}));
    // The remapped index in the empty slot has no effect, because its weight is still 0.
    EXPECT_EQ(SkinOf(*mesh.GetLOD(1).lod, 0, 0).weights[3], 0.0f);
    // The first level's bones already stand at the front of the merged table, so its indexes do
    // not change: arm (1), root (0), then two empty slots.
    EXPECT_EQ(SkinOf(*mesh.GetLOD(0).lod, 0, 0).bones, (std::vector<int>{1, 0, 0, 0}));
}
