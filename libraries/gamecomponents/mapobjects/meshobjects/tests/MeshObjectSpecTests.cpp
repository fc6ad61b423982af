/*
 * Runs mesh-object specs made from fixture assets through Init and precache, and checks the
 * settings, extents, radius, collision data and cache entries that come out. A test takes the
 * shared spec from the asset database, or makes a private one that runs Init again and so reads
 * what an earlier precache stored. Small subjects stand in for placed meshes, so the expected
 * numbers can be worked out by hand. The ".meshobject" cache, the plug-in allow list and the
 * plug-in mesh source outlive a single test. A test that depends on them therefore sets them up
 * first, and the plug-in tests clear the list and the source again.
 */
#include "HolvarMeshCollisionData.h"
#include "PrecacheManager.h"
#include "RecordingServerInterface.h"
#include "interface/VertexDecl.h"
#include "mesh/ClientChunk.h"
#include "mesh/ClientLOD.h"
#include "LogContextCapture.h"
#include "SpecAssetDatabase.h"
#include "assetapi/KOBAssetData.h"
#include "containers/BCSRawData.h"
#include "kinds/SpecKinds.h"
#include "meshes/MeshChunkData.h"
#include "meshes/MeshLODTable.h"
#include "spec/MeshObjectAssetSpec.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace MeshObjectSpecTestsLocal
{

// These ids must match the fixture folders. Some tests also spell an id out, such as 400:805 in
// expected log lines, so a renumbering has to reach those strings too.
constexpr KUID kOldMesh{400, 801, 0};
constexpr KUID kNewMesh{400, 802, 0};
constexpr KUID kAliasBase{400, 803, 0};
constexpr KUID kAliased{400, 804, 0};
constexpr KUID kCached{400, 805, 0};
constexpr KUID kPlugin{400, 806, 0};

Zel::PString Tag(const char* text) { return TagContainer::MakeTagName(text); }

class MeshObjectSpecTest : public ::testing::Test
{
public:
    // One database serves the whole suite, so changes to a shared spec or its cache are still
    // there for later tests. The spec factories are registered in the callback that receives the
    // manager.
    static void SetUpTestSuite()
    {
        const std::vector<std::string> folders = {"oldmesh", "newmesh", "aliasbase", "aliased", "cached", "plugin", "pluginlib"};
        vosktest::SpecAssetDatabase& database =
            vosktest::SpecAssetDatabase::Ensure(VOSK_MESHOBJECTS_FIXTURES, folders, [](SpecsManager& manager) {
                RegisterMeshObjectSpecFactories(manager);
                RegisterSpecFactories(manager);
            });
        ASSERT_TRUE(database.Ready());
    }
    // The precache world the spec manager's loads start ends with the suite,
    // before the program's exit takes down what its thread still uses.
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }

protected:
    static SpecReference Find(const KUID& kuid)
    {
        SpecReference spec;
        // The lookup is handed a local copy, because the caller's id is a constant.
        KUID wanted = kuid;
        KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
        return spec;
    }
    // A spec of the asset made and initialised apart from the shared one, as
    // a later run of the program would.
    static std::unique_ptr<MeshObjectAssetSpec> Fresh(const SpecReference& shared)
    {
        // The reference is used unchecked, so it must have been found. The new spec takes the
        // shared one's id and accessor and the asset's configuration, then runs Init alone without
        // linking. Whatever it knows of bounds or radius therefore comes from the cache as it
        // stands at this moment.
        const MarrowinSpec* spec = shared.Get();
        auto fresh = std::make_unique<MeshObjectAssetSpec>(spec->GetKUID(), spec->GetAccessor(),
                                                           KOBGetAssetConfig(spec->GetKUID()));
        fresh->Init();
        return fresh;
    }
    // Collects log lines during a test. Tests clear it midway when a later check must not see
    // lines from an earlier step.
    vosktest::LogContextCapture log;
};

// Meshes as an object of the spec would place them, from a table of boxes.
class BoxSubject : public MeshPrecacheSubject
{
public:
    struct Box
    {
        // False plays a mesh that cannot be had: GetMesh then returns false for this index.
        bool present;
        // The corners are relative to the mesh's own position, not to the object: x from -1 to 1
        // at position 10 spans 9 to 11 in the object.
        float minimum[3];
        float maximum[3];
        float position[3];
        int32_t frames;
    };
    std::vector<Box> boxes;
    // Leaves the orientation, loaded mesh and collision level as the caller passed them. With no
    // loaded mesh, the bounds are all a precache has to measure.
    bool GetMesh(uint32_t index, Mesh& out) override
    {
        if (index >= boxes.size() || !boxes[index].present)
            return false;
        const Box& b = boxes[index];
        out.position = Zel::Vector3{b.position[0], b.position[1], b.position[2]};
        out.hasResource = true;
        for (int a = 0; a < 3; ++a) {
            out.bounds.minimum[a] = b.minimum[a];
            out.bounds.maximum[a] = b.maximum[a];
        }
        out.animationFrames = b.frames;
        return true;
    }
};

TEST_F(MeshObjectSpecTest, TheMeshKindGetsAMeshObjectSpecWithTheCoreScript)
{
    const SpecReference spec = Find(kOldMesh);
    ASSERT_TRUE(spec.As<MeshObjectSpec>());
    MeshObjectAssetSpec* mesh = spec.As<MeshObjectAssetSpec>();
    ASSERT_NE(mesh, nullptr);
    // The cast picks out the mixin part of the spec, whose address can differ from that of the
    // whole object under multiple inheritance. Of must return that same part.
    EXPECT_EQ(MeshObjectSpecMixin::Of(spec), static_cast<MeshObjectSpecMixin*>(mesh));
    mesh->SetDefaultScript();
    EXPECT_STREQ(mesh->GetScriptLibraryName().TextOrEmpty(), "meshobject.gsl");
    EXPECT_STREQ(mesh->GetScriptClassName().TextOrEmpty(), "MeshObject");
}

TEST_F(MeshObjectSpecTest, OldAssetsWithoutATableGetTheDefaultMesh)
{
    const SpecReference old = Find(kOldMesh);
    MeshObjectSpecMixin* spec = MeshObjectSpecMixin::Of(old);
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->GetMeshCount(), 1u);
    const MeshTableEntry& entry = *spec->GetEntry(0);
    EXPECT_STREQ(entry.name.TextOrEmpty(), "default");
    EXPECT_STREQ(entry.meshFile.Text(), "tree.im");
    // The default mesh is written into the entry's configuration as well as its fields, so code
    // that reads either one sees the same file.
    EXPECT_STREQ(entry.config.GetString(Tag("mesh")).TextOrEmpty(), "tree.im");
    EXPECT_TRUE(entry.HasFlag(MeshTableEntry::kAutoCreate));
    EXPECT_STREQ(entry.config.GetString(Tag("anim")).TextOrEmpty(), "anim.kin");
    EXPECT_FLOAT_EQ(entry.animationLoopSpeed, 1.0f);
    EXPECT_EQ(entry.animationFrameCount, 0);
    // The rest of its settings.
    EXPECT_EQ(spec->GetNightMode(), MeshObjectSpecMixin::kNightCar);
    EXPECT_EQ(spec->GetMeshDetailLevelCount(), 1); // -5
    EXPECT_FLOAT_EQ(spec->GetPreviewScale(), 2.5f);
    EXPECT_EQ(spec->GetIcon(0), kNewMesh);
    EXPECT_TRUE(spec->IsRandomMesh());
    EXPECT_FALSE(spec->HasParticleCollisions());
    // Its load asked for a precache, and the spec manager ran it on the
    // precache world: the cache is there (the mesh file is missing, so the
    // extents are the radius cube) and the next Init asks for none.
    EXPECT_FALSE(spec->IsPrecacheRequested());
    const TagContainer cache = KOBGetCachedAssetSoup(kOldMesh, ".meshobject", false);
    ASSERT_TRUE(cache.IsAssigned());
    EXPECT_FLOAT_EQ(cache.GetFloat(Tag("radius"), 0.0f), 0.05f);
    EXPECT_FLOAT_EQ(spec->GetMinExtent()[0], -0.05f);
    EXPECT_TRUE(cache.GetDataBlock(Tag("collision-data")));
    // A second Init finds the cache complete. Without that, each load of the asset would ask for
    // its precache again.
    EXPECT_FALSE(Fresh(old)->IsPrecacheRequested());

    // At 3.0 the same asset has no mesh, no icons and no alias.
    MeshObjectSpecMixin* newer = MeshObjectSpecMixin::Of(Find(kNewMesh));
    // Also proves that the defaults hold when the asset's configuration gives no usable value: no
    // icon is Null, no night mode is kNightNone, and the preview scale is 1.
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->GetMeshCount(), 0u);
    EXPECT_EQ(newer->GetIcon(0), KUID::Null());
    EXPECT_TRUE(newer->GetAlias().IsNull());
    EXPECT_EQ(newer->GetNightMode(), MeshObjectSpecMixin::kNightNone);
    EXPECT_EQ(newer->GetMeshDetailLevelCount(), 1); // 0
    EXPECT_FLOAT_EQ(newer->GetPreviewScale(), 1.0f);
    EXPECT_TRUE(newer->HasParticleCollisions());
}

TEST_F(MeshObjectSpecTest, NightModeTable)
{
    struct Case
    {
        const char* text;
        bool present;
        uint8_t mode;
    };
    // Matching is case-sensitive, so "Car" counts as an unknown word and gives 0. Empty text gives
    // 255 only when the tag is absent; a tag that is present but empty gives 0.
    const Case cases[] = {{"home", true, 1},  {"constant", true, 2}, {"car", true, 3},      {"none", true, 255},
                          {"", false, 255},   {"tuesday", true, 0},  {"Car", true, 0},      {"", true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MeshObjectSpecMixin::ParseNightMode(Zel::PString(c.text), c.present), c.mode) << c.text;
}

TEST_F(MeshObjectSpecTest, AnAliasedAssetBorrowsACopyOfTheMeshesAndBringsItsTextures)
{
    const SpecReference base = Find(kAliasBase);
    const SpecReference aliasedRef = Find(kAliased);
    MeshObjectSpecMixin* aliased = MeshObjectSpecMixin::Of(aliasedRef);
    ASSERT_NE(aliased, nullptr);
    EXPECT_EQ(aliased->GetAlias(), kAliasBase);
    ASSERT_EQ(aliased->GetMeshCount(), 1u);
    EXPECT_STREQ(aliased->GetEntry(0)->meshFile.Text(), "base.im");
    EXPECT_STREQ(aliased->GetMeshBaseName().Text(), "base");
    EXPECT_FALSE(aliased->GetEntry(0)->HasFlag(MeshTableEntry::kStitchable));
    EXPECT_EQ(aliased->GetNightMode(), 0); // "tuesday"
    EXPECT_TRUE(aliasedRef.Get()->IsValid()); // alias found, same mesh count

    // Textures: the asset's own files ending in "texture" or "texture.txt".
    std::vector<std::string> names;
    for (const CXString& name : aliased->GetTextureNames())
        names.emplace_back(name.View());
    // Sorted first, so the check does not depend on the order in which the asset's files are
    // listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"brick.texture", "roof.texture"}));
    ASSERT_EQ(aliased->GetTextures().size(), 2u);
    for (const ResourceHandle& texture : aliased->GetTextures()) {
        EXPECT_TRUE(texture.IsOwned());
        EXPECT_NE(texture.GetTextureResource(), nullptr);
    }

    // The table is the aliased asset's own copy: what a precache writes into
    // its entries leaves the other asset's configuration alone.
    aliased->GetEntry(0)->config.SetInt(Tag("anim-frame-count"), 12);
    // Reads the base asset's configuration through its own spec. If the two tables shared one
    // container, the frame count set above would show up here.
    const TagContainer baseEntry = base.Get()->GetConfig().GetSoup(Tag("mesh-table")).GetSoup(Tag("default"));
    EXPECT_FALSE(baseEntry.HasTag(Tag("anim-frame-count")));
    // The alias itself is a plain, stitchable table.
    EXPECT_TRUE(MeshObjectSpecMixin::Of(base)->GetEntry(0)->HasFlag(MeshTableEntry::kStitchable));
}

TEST_F(MeshObjectSpecTest, APrecacheWritesTheCacheThatTheNextInitReads)
{
    const SpecReference shared = Find(kCached);
    MeshObjectSpecMixin* spec = MeshObjectSpecMixin::Of(shared);
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetNightMode(), MeshObjectSpecMixin::kNightConstant);
    EXPECT_EQ(spec->GetMeshDetailLevelCount(), 4);
    ASSERT_EQ(spec->GetMeshCount(), 2u);

    BoxSubject subject;
    // The fixture's table has two meshes. The first spans x 9 to 11, y -2 to 2 and z 0 to 3 once
    // it is moved by 10 along x; the second is refused, which must be logged and must not spoil
    // the bounds of the first.
    subject.boxes = {{true, {-1, -2, 0}, {1, 2, 3}, {10, 0, 0}, 31}, {false, {}, {}, {}, 0}};
    spec->PrecacheOn(subject);
    EXPECT_TRUE(log.Has("3 MeshObjectSpec::Precache> unable to load meshIndex=1 of '<kuid:400:805> \"Fixture Cached\"'"));
    EXPECT_FLOAT_EQ(spec->GetMinExtent()[0], 9.0f);
    EXPECT_FLOAT_EQ(spec->GetMaxExtent()[1], 2.0f);
    EXPECT_FLOAT_EQ(spec->GetMaxExtent()[2], 3.0f);
    // The box centre is the middle of the placed extents, (9 + 11) / 2 = 10, and its half extent
    // in y is (2 - -2) / 2 = 2.
    EXPECT_FLOAT_EQ(spec->GetOrientedBox().centre[0], 10.0f);
    EXPECT_FLOAT_EQ(spec->GetOrientedBox().halfExtents[1], 2.0f);
    EXPECT_FLOAT_EQ(spec->GetRadius(), 0.05f); // no collision shapes: the clamp
    EXPECT_EQ(spec->GetEntry(0)->animationFrameCount, 31);

    const TagContainer cache = KOBGetCachedAssetSoup(kCached, ".meshobject", false);
    ASSERT_TRUE(cache.IsAssigned());
    EXPECT_FLOAT_EQ(cache.GetFloat(Tag("radius"), 0.0f), 0.05f);
    std::vector<float> obb, minimum;
    ASSERT_TRUE(cache.GetFloatArray(Tag("obb"), obb));
    // The fifteen floats are the centre (0 to 2), the half extents (3 to 5) and the three rotation
    // rows (6 to 14). The diagonal of an unrotated box therefore sits at 6, 10 and 14.
    ASSERT_EQ(obb.size(), 15u);
    EXPECT_FLOAT_EQ(obb[0], 10.0f);  // centre
    EXPECT_FLOAT_EQ(obb[4], 2.0f);   // half extent y
    EXPECT_FLOAT_EQ(obb[6], 1.0f);   // rotation row 0
    EXPECT_FLOAT_EQ(obb[10], 1.0f);  // rotation row 1
    ASSERT_TRUE(cache.GetFloatArray(Tag("minextent"), minimum));
    EXPECT_EQ(minimum, (std::vector<float>{9.0f, -2.0f, 0.0f}));
    EXPECT_TRUE(cache.GetDataBlock(Tag("collision-data"))); // the box fallback
    // Results for a single mesh go under "mesh" plus its table index, so an entry keeps its facts
    // only while its position in the table stays the same.
    EXPECT_EQ(cache.GetSoup(Tag("mesh0")).GetInt(Tag("anim-frame-count"), 0), 31);
    EXPECT_EQ(cache.GetSoup(Tag("mesh0")).GetInt(Tag("has-alpha-blends"), 0), 1); // no loaded mesh
    // A mesh that did not load leaves no entry at all, and the next Init then leaves its alpha
    // flag off.
    EXPECT_FALSE(cache.HasTag(Tag("mesh1")));

    // A later Init reads it all back and asks for no precache.
    log.lines.clear();
    // From here on the values can only come from the cache, since no subject is measured for this
    // spec.
    auto again = Fresh(shared);
    EXPECT_FALSE(again->IsPrecacheRequested());
    EXPECT_FLOAT_EQ(again->GetRadius(), 0.05f);
    EXPECT_FLOAT_EQ(again->GetMinExtent()[0], 9.0f);
    // Half of the z extent: (3 - 0) / 2 = 1.5.
    EXPECT_FLOAT_EQ(again->GetOrientedBox().halfExtents[2], 1.5f);
    EXPECT_EQ(again->GetEntry(0)->animationFrameCount, 31);
    EXPECT_TRUE(again->GetEntry(0)->HasFlag(MeshTableEntry::kAlphaBlends));
    EXPECT_FALSE(again->GetEntry(1)->HasFlag(MeshTableEntry::kAlphaBlends));
    EXPECT_FALSE(log.Has("Failed to initialise collision data"));
}

// Each case after "complete" spoils one part of a good cache: the extents, the box or the
// collision block. A single unusable part must be enough to ask for a new precache.
TEST_F(MeshObjectSpecTest, IncompleteCachesAskForAnotherPrecache)
{
    const SpecReference shared = Find(kCached);
    struct Case
    {
        const char* what;
        std::vector<float> minimum;
        std::vector<float> maximum;
        std::vector<float> obb;
        bool collision;
        bool precache;
    };
    const std::vector<float> goodObb = {0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A proper centre and rotation but zero half extents, so only the size of the box can be the
    // reason for the request.
    const std::vector<float> flatObb = {5, 5, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Case cases[] = {
        {"complete", {-1, -1, -1}, {1, 1, 1}, goodObb, true, false},
        {"zero extents", {0, 0, 0}, {0, 0, 0}, goodObb, true, true},
        {"zero half extents", {-1, -1, -1}, {1, 1, 1}, flatObb, true, true},
        {"two-value extents", {-1, -1}, {1, 1}, goodObb, true, true},
        {"bad collision block", {-1, -1, -1}, {1, 1, 1}, goodObb, false, true},
    };
    // A valid collision block to start from.
    CXAutoReference<HolvarMeshCollisionData> data = CXAutoReference<HolvarMeshCollisionData>::Adopt(new HolvarMeshCollisionData);
    const float centre[3] = {0, 0, 0}, axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, half[3] = {1, 1, 1};
    // Builds the collision data from a box of side 2 about the origin, which gives a block the
    // Init accepts without needing a mesh.
    data->SetFromBounds(centre, axes, half);
    const BCSRawDataPtr good = data->GetRawData();
    ASSERT_TRUE(good);
    for (const Case& c : cases) {
        // Each case writes all five tags, so the merge below leaves none of these values over from
        // the case before.
        TagContainer cache = TagContainer::MakeNew();
        cache.SetFloat(Tag("radius"), 3.0f);
        cache.SetFloatArray(Tag("minextent"), c.minimum);
        cache.SetFloatArray(Tag("maxextent"), c.maximum);
        cache.SetFloatArray(Tag("obb"), c.obb);
        if (c.collision) {
            cache.SetRawData(Tag("collision-data"), good);
        } else {
            // A block the collision data cannot be initialised from. The Init must log this and
            // request a precache, not fail.
            const uint8_t junk[8] = {'H', 'M', 'C', 'D', 9, 9, 9, 9};
            cache.SetRawData(Tag("collision-data"), BCSRawData::CreateCopy(junk, sizeof junk));
        }
        KOBMergeCachedAssetSoup(kCached, ".meshobject", cache);
        log.lines.clear();
        auto spec = Fresh(shared);
        EXPECT_EQ(spec->IsPrecacheRequested(), c.precache) << c.what;
        // The radius is taken from the cache even when other parts are unusable, so the spec has a
        // working value until the precache has run.
        EXPECT_FLOAT_EQ(spec->GetRadius(), 3.0f) << c.what;
        // The message must appear for the bad block and must be missing for the other cases: an
        // incomplete extent or box is not a collision failure.
        EXPECT_EQ(log.Has("3 MeshObjectSpec::Init> Failed to initialise collision data for Fixture Cached - <kuid:400:805>"),
                  !c.collision)
            << c.what;
    }
}

TEST_F(MeshObjectSpecTest, MeshesWithoutExtentGetTheRadiusCube)
{
    const SpecReference shared = Find(kNewMesh); // no meshes at all
    MeshObjectSpecMixin* spec = MeshObjectSpecMixin::Of(shared);
    ASSERT_NE(spec, nullptr);
    BoxSubject nothing;
    // With nothing to measure, the radius is raised to its minimum of 0.05 and the extents become
    // a cube reaching 0.05 each way from the origin, so the bounds are never empty.
    spec->PrecacheOn(nothing);
    EXPECT_FLOAT_EQ(spec->GetRadius(), 0.05f);
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(spec->GetMinExtent()[a], -0.05f);
        EXPECT_FLOAT_EQ(spec->GetMaxExtent()[a], 0.05f);
        EXPECT_FLOAT_EQ(spec->GetOrientedBox().halfExtents[a], 0.05f);
    }
    // No meshes: no warning about the collision data.
    EXPECT_FALSE(log.Has("Failed to get collision data"));
}

TEST_F(MeshObjectSpecTest, ARenderPluginMeshTakesThePlaceholderAndIsNotStored)
{
    // Set before the asset is loaded again, so that the load and its precache already see the
    // plug-in as allowed. The list is shared by all specs and is emptied at the end of the test.
    MeshTableSpecMixin::SetRenderPluginAllowList({KUID(400, 807, 0)});
    // Its first load: a later test stores the plug-in's own geometry.
    vosktest::SpecAssetDatabase::ForgetAsset(kPlugin);
    const SpecReference shared = Find(kPlugin);
    MeshObjectSpecMixin* spec = MeshObjectSpecMixin::Of(shared);
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->GetRenderPluginKUID(0), KUID(400, 807, 0));
    BoxSubject subject;
    // This subject has no boxes and keeps the default GetPluginMesh, so the mesh has neither a
    // renderable nor plug-in geometry and gets the placeholder box.
    spec->PrecacheOn(subject);
    EXPECT_FLOAT_EQ(spec->GetMinExtent()[0], -10.0f);
    EXPECT_FLOAT_EQ(spec->GetMaxExtent()[2], 20.0f);
    EXPECT_GT(spec->GetRadius(), 10.0f); // the placeholder box's
    EXPECT_TRUE(spec->GetEntry(0)->HasMoreFlag(MeshTableEntry::kHighPolyChunks));
    // Placeholder bounds are not real measurements. Storing them would make the next Init accept
    // them and never ask for the plug-in's true geometry.
    EXPECT_FALSE(KOBHasCachedAssetSoup(kPlugin, ".meshobject"));
    MeshTableSpecMixin::SetRenderPluginAllowList({});
}

// A cube of side 2 about the origin, as a plug-in builds it: one chunk with
// client-side positions.
CXAutoReference<ClientLOD> PluginCube()
{
    E2::VertexDecl* decl = E2::GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
    // Eight floats a vertex. Only the first 12 bytes, the position, are filled in; the array
    // starts zeroed, so the rest stays zero.
    const size_t stride = 32;
    std::unique_ptr<uint8_t[]> vertices(new uint8_t[8 * stride]());
    for (size_t i = 0; i < 8; ++i) {
        // The three low bits of i choose the sign of x, y and z. For example, i = 5 has bits 0 and
        // 2 set and gives the corner (1, -1, 1).
        const float p[3] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
        std::memcpy(vertices.get() + i * stride, p, sizeof p);
    }
    // Two triangles a face, in the order -z, +z, -y, +y, -x, +x. The winding makes the right-hand
    // normals point outwards, so keep the order within a triple when editing.
    const uint16_t triangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    std::unique_ptr<uint8_t[]> index(new uint8_t[sizeof triangles]);
    std::memcpy(index.get(), triangles, sizeof triangles);
    auto* chunk = new ClientChunk();
    chunk->SetVertexData(decl, 8, std::move(vertices));
    chunk->SetIndexData(36, std::move(index));
    auto lod = CXAutoReference<ClientLOD>::Adopt(new ClientLOD());
    lod->AddChunk(chunk);
    // Gives up this function's own reference, which must wait until the level has taken the chunk.
    chunk->Release();
    return lod;
}

// No renderables; every plug-in mesh is the plug-in's cube.
class PluginCubeSubject : public MeshPrecacheSubject
{
public:
    bool GetMesh(uint32_t, Mesh&) override { return false; }
    CXAutoReference<ClientLOD> GetPluginMesh(uint32_t index) override
    {
        // Keeps the indices in call order, so a test can check that a mesh was asked for exactly
        // once.
        asked.push_back(index);
        return PluginCube();
    }
    std::vector<uint32_t> asked;
};

TEST_F(MeshObjectSpecTest, APluginMeshWithItsPluginsGeometryIsMeasuredByItAndStored)
{
    RecordingServerInterface server;
    MeshTableSpecMixin::SetRenderPluginAllowList({KUID(400, 807, 0)});
    const SpecReference shared = Find(kPlugin);
    ASSERT_TRUE(shared);
    auto spec = Fresh(shared);
    ASSERT_EQ(spec->GetRenderPluginKUID(0), KUID(400, 807, 0));
    PluginCubeSubject subject;
    // GetMesh refuses the mesh, yet it is still measured, because the plug-in geometry takes the
    // place of the missing renderable.
    spec->PrecacheOn(subject);
    EXPECT_EQ(subject.asked, (std::vector<uint32_t>{0}));
    EXPECT_FLOAT_EQ(spec->GetMinExtent()[0], -1.0f);
    EXPECT_FLOAT_EQ(spec->GetMaxExtent()[2], 1.0f);
    // The collision shape of the cube: its corners lie sqrt(3) m out.
    EXPECT_NEAR(spec->GetRadius(), std::sqrt(3.0f), 1e-4f);
    EXPECT_FALSE(spec->GetEntry(0)->HasMoreFlag(MeshTableEntry::kHighPolyChunks));
    EXPECT_TRUE(spec->GetEntry(0)->HasFlag(MeshTableEntry::kAlphaBlends));
    // No placeholder: the cache is kept.
    EXPECT_TRUE(KOBHasCachedAssetSoup(kPlugin, ".meshobject"));
    MeshTableSpecMixin::SetRenderPluginAllowList({});
}

TEST_F(MeshObjectSpecTest, APrecacheInAWorldAsksThePluginMeshSourceForTheWorldsGeometry)
{
    RecordingServerInterface server;
    MeshTableSpecMixin::SetRenderPluginAllowList({KUID(400, 807, 0)});
    const SpecReference shared = Find(kPlugin);
    ASSERT_TRUE(shared);
    auto spec = Fresh(shared);
    std::vector<std::string> asked;
    W2WorldState* seen = nullptr;
    // The source captures this test's locals by reference, so it must be removed before they go
    // out of scope.
    MeshObjectSpecMixin::SetPluginMeshSource(
        [&](W2WorldState* world, const SpecReference& of, const KUID& plugin, uint32_t index) {
            seen = world;
            char text[64];
            plugin.FormatText(text, sizeof text);
            // Notes whether the source was given the very spec being precached. The shared spec
            // has the same id, so comparing ids could not tell them apart.
            asked.push_back(std::string(text) + " " + std::to_string(index) + (of.Get() == spec.get() ? " own" : " other"));
            return PluginCube();
        });
    // An Init that found a complete cache asks for nothing, and PrecacheNow runs a requested
    // precache, so the request is made explicitly.
    spec->RequestPrecache();
    spec->PrecacheNow();
    MeshObjectSpecMixin::SetPluginMeshSource(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "<kuid:400:807> 0 own");
    EXPECT_NE(seen, nullptr);
    // The source must get the precache manager's own world, since that is where the plug-in's
    // geometry would be built.
    EXPECT_EQ(seen, PrecacheManager::GetWorldForTests());
    EXPECT_FLOAT_EQ(spec->GetMaxExtent()[0], 1.0f);
    MeshTableSpecMixin::SetRenderPluginAllowList({});
}

TEST_F(MeshObjectSpecTest, DefaultNameTextsFollowTheNumberedPoints)
{
    // An old asset whose cache counted three name points on mesh 0.
    const SpecReference shared = Find(kOldMesh);
    TagContainer cache = TagContainer::MakeNew();
    // Init turns this count into name effects on mesh 0. Three points give effects 0 to 2, with
    // attachment points numbered alike, so effect 2 sits on "a.name2".
    cache.SetInt(Tag("old-style-name-att"), 3);
    KOBMergeCachedAssetSoup(kOldMesh, ".meshobject", cache);
    auto spec = Fresh(shared);
    ASSERT_EQ(spec->GetOldStyleNameAttachmentCount(), 3);
    ASSERT_EQ(spec->GetEffectCount(MeshTableEntry::kEffectName), 3u);
    const MeshTableEntry& entry = *spec->GetEntry(0);
    EXPECT_EQ(entry.effectFirst[MeshTableEntry::kEffectName], 0u);
    // The range is half open: first 0 and end 3 mean effects 0, 1 and 2.
    EXPECT_EQ(entry.effectEnd[MeshTableEntry::kEffectName], 3u);
    EXPECT_TRUE(entry.HasFlag(MeshTableEntry::kHasEffects));
    EXPECT_STREQ(spec->GetNameEffect(2)->attachmentPoint.TextOrEmpty(), "a.name2");
    EXPECT_STREQ(spec->GetNameEffect(0)->name.TextOrEmpty(), "name");
    EXPECT_FLOAT_EQ(spec->GetNameEffect(0)->fontSize, 0.12f);
    EXPECT_FLOAT_EQ(spec->GetNameEffect(0)->fontColour[0], 0.0f);
    EXPECT_FLOAT_EQ(spec->GetNameEffect(0)->fontColour[3], 1.0f);
    // Made again, it changes nothing.
    spec->CreateDefaultNameTexts();
    EXPECT_EQ(spec->GetEffectCount(MeshTableEntry::kEffectName), 3u);
}

TEST_F(MeshObjectSpecTest, DetailLevelCountIsClampedAsASignedValue)
{
    struct Case
    {
        const char* value;
        int32_t expected;
    };
    // The result is held between 1 and 255. The negative values matter: compared as unsigned
    // numbers they would be huge and come out as 255 instead of 1.
    const Case cases[] = {{"0", 1}, {"1", 1}, {"-1", 1}, {"-2147483647", 1}, {"2", 2}, {"255", 255}, {"256", 255}};
    for (const Case& c : cases) {
        const std::string text = std::string("kind \"mesh\"\nholvar-build 3.5\nmesh-detail-level-count ") + c.value + "\n";
        TagContainer config = TagContainer::MakeNew();
        CXStreamStaticBuffer in;
        in.AttachString(CXString(text.c_str()));
        ASSERT_TRUE(config.LoadFromStream(in, false));
        // Built straight from the parsed text with a null accessor, so no fixture asset is needed
        // for each value.
        MeshObjectAssetSpec spec(KUID(400, 899, 0), nullptr, config);
        spec.Init();
        EXPECT_EQ(spec.GetMeshDetailLevelCount(), c.expected) << c.value;
    }
}

} // namespace MeshObjectSpecTestsLocal

namespace MeshObjectSpecTestsLocal
{

// A loaded mesh whose first level holds the given positions (one chunk);
// the subject gives it no client level, as the precache thread's does not.
std::shared_ptr<const MeshLODTable> MeshOfPoints(const std::vector<std::array<float, 3>>& points, bool withBytes)
{
    E2::VertexDecl* decl = E2::GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
    const size_t stride = 32;
    std::unique_ptr<uint8_t[]> vertices(new uint8_t[points.size() * stride]());
    for (size_t i = 0; i < points.size(); ++i)
        std::memcpy(vertices.get() + i * stride, points[i].data(), 12);
    CXAutoReference<MeshChunkData> chunk = MeshChunkData::Create();
    // Without this call the chunk has no positions at all, which plays a level that cannot be
    // measured; the prepared buffer is then simply freed on return.
    if (withBytes)
        chunk->SetVertexData(decl, uint32_t(points.size()), std::move(vertices));
    CXAutoReference<HolvarIndexedMeshDefinition> level = HolvarIndexedMeshDefinition::Create(CXString("points"));
    level->AddChunk(chunk.Get());
    auto table = std::make_shared<MeshLODTable>();
    table->SetLODCount(1, false);
    table->SetLOD(0, level.Get(), FLT_MAX);
    return table;
}

class PointsSubject : public MeshPrecacheSubject
{
public:
    std::shared_ptr<const MeshLODTable> mesh;
    Zel::Vector3 position{0, 0, 0};
    bool GetMesh(uint32_t index, Mesh& out) override
    {
        // Only mesh 0 exists here. The fixture used with this subject has a second mesh, which
        // counts as not loaded.
        if (index != 0)
            return false;
        out.position = position;
        out.hasResource = true;
        out.mesh = mesh;
        for (int a = 0; a < 3; ++a) {
            // Deliberately unrelated to the points: if the result shows a box reaching 1 m each
            // way, the bounds were used and the vertices were not.
            out.bounds.minimum[a] = -1.0f;
            out.bounds.maximum[a] = 1.0f;
        }
        return true;
    }
};


TEST_F(MeshObjectSpecTest, AMeshWithoutAClientLevelIsMeasuredByItsOwnVertices)
{
    const SpecReference shared = Find(kCached);
    const float nan = std::nanf("");
    // First case: the points span x 0 to 4, y -1 to 1 and z 0 to 2; moved by 10, the farthest
    // corner is (14, 1, 2), so the radius is sqrt(196 + 1 + 4) and the ray stops after 100 - 14 =
    // 86. Second: the point holding a NaN is dropped whole, or its 100s would stretch the box; (3,
    // 1, 4) gives sqrt(26) and 97. Third: the ray meets the bounds at x = 1, while the radius
    // stays at its minimum.
    const struct
    {
        const char* what;
        std::vector<std::array<float, 3>> points;
        bool withBytes;
        Zel::Vector3 position;
        float radius;
        float hitAt; // a ray along -x from x = 100 meets the stored shape
    } cases[] = {
        {"a box of vertices off the origin", {{0, -1, 0}, {4, 1, 2}, {2, 0, 1}}, true, {10, 0, 0}, std::sqrt(201.0f), 86.0f},
        {"a stray value is passed over", {{0, 0, 0}, {3, 1, 4}, {nan, 100, 100}}, true, {0, 0, 0}, std::sqrt(26.0f), 97.0f},
        // The subject's bounds then make the box, 1 m about the origin.
        {"a level without positions", {{0, 0, 0}, {3, 1, 4}}, false, {0, 0, 0}, 0.05f, 99.0f},
    };
    for (const auto& c : cases) {
        auto spec = Fresh(shared);
        PointsSubject subject;
        subject.mesh = MeshOfPoints(c.points, c.withBytes);
        subject.position = c.position;
        log.lines.clear();
        spec->PrecacheOn(subject);
        EXPECT_NEAR(spec->GetRadius(), c.radius, 1e-4f) << c.what;
        const TagContainer cache = KOBGetCachedAssetSoup(kCached, ".meshobject", false);
        EXPECT_NEAR(cache.GetFloat(Tag("radius"), 0.0f), c.radius, 1e-4f) << c.what;
        // The shape is rebuilt from the stored block, not taken from the spec, so the test covers
        // what a later Init would load.
        HolvarMeshCollisionData stored;
        ASSERT_TRUE(stored.InitFromRawData(cache.GetDataBlock(Tag("collision-data")))) << c.what;
        // Starts at a value no hit can give, so a distance left unset fails the check below.
        float distance = -1.0f;
        // The ray takes its direction first and its origin second. Its line at y = z = 0.5 runs
        // through the inside of all three boxes, so it meets a face and not an edge.
        EXPECT_TRUE(stored.IntersectRay(Zel::Ray(Zel::Vector3(-1, 0, 0), Zel::Vector3(100, 0.5f, 0.5f)), distance, -1))
            << c.what;
        EXPECT_NEAR(distance, c.hitAt, 0.05f) << c.what;
    }
}

} // namespace MeshObjectSpecTestsLocal
