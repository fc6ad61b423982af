#include "SharedMaterialCache.h"
#include "ground/Ground.h"
#include "ground/GroundStitchedDraw.h"
#include "material/ClientMaterial.h"
#include "render/GroundAreaDraw.h"
#include "sections/GroundGridSection.h"
#include "StitchedMeshStandIn.h"
#include "requests/StitchedMeshRequestGround.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/GroundTextureSpec.h"

#include "ConfigTextSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// A ground without a worker pool whose focus the test sets.
class FocusHost : public GroundWorkerHost
{
public:
    GroundViewState ViewState() const override
    {
        GroundViewState v;
        v.focus = focus;
        return v;
    }
    uint32_t CommandFrame() const override { return frame; }
    WorldCoordinate focus;
    uint32_t frame = 1;
};

class GroundStitchedDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("vosk-groundstitched-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        accessor = HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("grass"));
        grass = std::make_unique<GroundTextureAssetSpec>(
            GSECTION::kDefaultTexture, accessor.Get(),
            vosktest::ConfigFromText("kind \"groundtexture\"\nholvar-build 3.2\ntexture \"grass.texture\"\n"));
        host.SetDrawSink(&draw);
    }
    void TearDown() override
    {
        ground.Clear();
        stitched.Stop();
        host.SetDrawSink(nullptr);
        SharedMaterialCache::Clear();
        std::filesystem::remove_all(folder);
    }
    SpecReference Lookup(const KUID& kuid)
    {
        return kuid == GSECTION::kDefaultTexture ? SpecReference(grass.get()) : SpecReference();
    }
    GroundGridSection* Shown()
    {
        auto* s = static_cast<GroundGridSection*>(ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic));
        s->LoadNow();
        s->SetShown(true);
        return s;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            ++host.frame;
            ground.UpdateLoadedSections(0.02f);
            stitched.Update();
        }
    }
    // The stitched buffers' materials by instance name.
    std::map<std::string, MeshRenderMaterial*> Materials() const
    {
        std::map<std::string, MeshRenderMaterial*> out;
        for (const auto& buffer : stitched.Buffers())
            if (buffer->material && !buffer->indices.empty())
                out[buffer->material->GetInstanceName().TextOrEmpty() + std::string("|") +
                    buffer->material->GetType().TextOrEmpty()] = buffer->material;
        return out;
    }

    std::filesystem::path folder;
    CXAutoReference<HolvarAssetAccessor> accessor;
    std::unique_ptr<GroundTextureAssetSpec> grass;
    FocusHost host;
    StitchedMeshStandIn stitched;
    Ground ground{host};
    GroundStitchedDraw draw{ground, stitched, [this](const KUID& kuid) { return Lookup(kuid); }};
};

// Near, the areas draw their texture layer with the ground texture's shared
// material, and each level switch's completion comes back through the
// stitched world; hidden, every pass leaves it.
TEST_F(GroundStitchedDrawTest, ShownAreasStitchTheirLayersWithTheGroundTexturesMaterial)
{
    GroundGridSection* s = Shown();
    host.focus = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true);
    Frames(3);
    uint64_t indices = 0;
    for (const auto& buffer : stitched.Buffers())
        indices += buffer->indices.size();
    EXPECT_EQ(indices, 9u * 1152u * 3u) << "nine areas at level 0, two triangles a cell";
    const std::map<std::string, MeshRenderMaterial*> materials = Materials();
    ASSERT_EQ(materials.size(), 1u) << "one shared material for one texture";
    MeshRenderMaterial* material = materials.begin()->second;
    EXPECT_EQ(std::string(material->GetType().TextOrEmpty()), "TerrainStd");
    const std::string name = GroundTextureMaterialName(GSECTION::kDefaultTexture, false, false, 0, grass.get());
    EXPECT_EQ(SharedMaterialCache::FindAs<MeshRenderMaterial>(Zel::PString(name.c_str())).Get(), material)
        << "shared by its name " << name;
    EXPECT_NE(material->FindParameter(Zel::PString("matSpecular")), nullptr);
    EXPECT_EQ(material->GetDiffuseColour()[0], 1.0f);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(s->AreaDraw(i)->PendingCompletions(), 0) << "area " << i;

    s->SetShown(false);
    Frames(2);
    indices = 0;
    for (const auto& buffer : stitched.Buffers())
        indices += buffer->indices.size();
    EXPECT_EQ(indices, 0u);
}

// Far away an area draws the whole section with its minimap; the material
// carries the section's client material and goes when the pass does.
TEST_F(GroundStitchedDrawTest, FarAreasDrawTheSectionsMinimap)
{
    GroundGridSection* s = Shown();
    host.focus = WorldCoordinate(0, 4, 360.0f, 700.0f, 0.0f, true);
    Frames(3);
    MeshRenderMaterial* minimap = nullptr;
    for (const auto& [key, material] : Materials())
        if (key.rfind("minimap_", 0) == 0)
            minimap = material;
    ASSERT_NE(minimap, nullptr) << "an area past 3000 m draws no layers";
    EXPECT_EQ(std::string(minimap->GetType().TextOrEmpty()), "TerrainStd");
    EXPECT_TRUE(s->HasMinimapMaterial());
    CXAutoReference<DynamicReferenceCount> client = minimap->GetClientObject();
    ASSERT_NE(client.Get(), nullptr);
    EXPECT_EQ(static_cast<ClientMaterial*>(client.Get())->GetTexture(Zel::PString("texMain")).Get(),
              minimap->GetTexture(Zel::PString("texMain")));

    s->SetShown(false);
    Frames(2);
    for (const auto& [key, material] : Materials())
        EXPECT_NE(key.rfind("minimap_", 0), 0u) << key;
}

// A texture that is no ground texture gives its pass no material, and a
// wall without geometry is not taken.
TEST_F(GroundStitchedDrawTest, UnknownTexturesAndEmptyWallsDrawNothing)
{
    EXPECT_EQ(GroundStitchedDraw::MakeLayerMaterial(SpecReference(), false, false, 0).Get(), nullptr);
    GroundWallMesh empty;
    EXPECT_EQ(draw.SubmitGroundWall(empty), 0u);
    GroundPassRequest none;
    EXPECT_EQ(draw.SubmitGroundPass(none), 0u);
}

// Drawn in their colours, a lone section's edge walls (one towards each
// border, edge and deep) are drawn too: each wall texture's walls share one
// plain material of the draw's own, of the wall material's type without its
// texture and not shared by its name, so no texture is looked up for them;
// a draw that binds textures finds none for them (no texture source) and
// draws no wall.
TEST_F(GroundStitchedDrawTest, WithoutTexturesTheWallsShareOnePlainMaterialATexture)
{
    StitchedMeshStandIn plainStitched;
    GroundStitchedDraw plain{ground, plainStitched,
                             [this](const KUID& kuid) { return Lookup(kuid); }, GroundStitchedDraw::Textures::kNone};
    host.SetDrawSink(&plain);
    GroundGridSection* s = Shown();
    host.focus = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true);
    for (int i = 0; i < 3; ++i) {
        ++host.frame;
        ground.UpdateLoadedSections(0.02f);
        plainStitched.Update();
    }
    for (int border = 0; border < 4; ++border)
        EXPECT_TRUE(s->HasEdgeWall(border)) << border;
    std::map<std::string, std::set<MeshRenderMaterial*>> byTexture;
    size_t walls = 0;
    uint64_t wallIndices = 0;
    for (const auto& buffer : plainStitched.Buffers())
        for (const StitchedMeshStandIn::Piece& piece : buffer->pieces) {
            const auto* wall = dynamic_cast<const StitchedMeshRequestGroundWall*>(piece.request);
            if (!wall)
                continue;
            ++walls;
            wallIndices += piece.indexCount;
            ASSERT_NE(buffer->material, nullptr);
            byTexture[wall->asset.ToString().TextOrEmpty()].insert(buffer->material);
            EXPECT_EQ(buffer->stride, sizeof(GroundWallRequestVertex));
            EXPECT_EQ(std::string(wall->GetMaterialName().TextOrEmpty()),
                      std::string(StitchedMeshRequestGroundWall::MaterialNameFor(wall->asset).TextOrEmpty()));
        }
    EXPECT_EQ(walls, 8u) << "an edge and a deep wall a border";
    EXPECT_GT(wallIndices, 0u);
    ASSERT_EQ(byTexture.size(), 2u) << "the edge's texture and the deep wall's";
    for (const auto& [texture, materials] : byTexture) {
        SCOPED_TRACE(texture);
        ASSERT_EQ(materials.size(), 1u) << "one material for the walls of one texture";
        MeshRenderMaterial* material = *materials.begin();
        EXPECT_EQ(std::string(material->GetType().TextOrEmpty()), "StdOneTex");
        EXPECT_EQ(material->GetTexture(Zel::PString("texture0")), nullptr) << "no texture bound";
        EXPECT_NE(material->FindParameter(Zel::PString("matSpecular")), nullptr);
    }
    const Zel::PString shared = StitchedMeshRequestGroundWall::MaterialNameFor(KUID(-1, 712, 127));
    EXPECT_EQ(SharedMaterialCache::FindAs<MeshRenderMaterial>(shared).Get(), nullptr) << "not shared by its name";
    ground.Clear();
    plainStitched.Update();
    host.SetDrawSink(&draw);

    // The textured draw, without a wall texture source: its walls draw nothing.
    GroundGridSection* again = Shown();
    Frames(3);
    EXPECT_TRUE(again->HasEdgeWall(0));
    for (const auto& buffer : stitched.Buffers())
        for (const StitchedMeshStandIn::Piece& piece : buffer->pieces)
            EXPECT_EQ(dynamic_cast<const StitchedMeshRequestGroundWall*>(piece.request), nullptr);
}

// Drawn in their colours, the passes' materials carry no texture and are the
// draw's own, shared by nobody by name; a texture without a ground texture
// spec still draws (named by its KUID), and a far area's whole-section pass
// takes no minimap. The layers are the same passes the textured draw makes.
TEST_F(GroundStitchedDrawTest, WithoutTexturesTheLayersDrawInPlainMaterialsOfTheirOwn)
{
    const KUID unknown(-1, 424242, 0);
    StitchedMeshStandIn plainStitched;
    GroundStitchedDraw plain{ground, plainStitched,
                             [this](const KUID& kuid) { return Lookup(kuid); }, GroundStitchedDraw::Textures::kNone};
    host.SetDrawSink(&plain);
    GroundGridSection* s = Shown();
    host.focus = WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true);
    for (int i = 0; i < 3; ++i) {
        ++host.frame;
        ground.UpdateLoadedSections(0.02f);
        plainStitched.Update();
    }
    uint64_t indices = 0;
    std::set<MeshRenderMaterial*> materials;
    for (const auto& buffer : plainStitched.Buffers()) {
        // The section's edge walls are drawn too, in buffers of their own.
        if (buffer->pieces.empty() || !dynamic_cast<const StitchedMeshRequestGroundPass*>(buffer->pieces.front().request))
            continue;
        indices += buffer->indices.size();
        if (buffer->material && !buffer->indices.empty())
            materials.insert(buffer->material);
    }
    EXPECT_EQ(indices, 9u * 1152u * 3u) << "the same nine areas at level 0";
    ASSERT_EQ(materials.size(), 1u);
    MeshRenderMaterial* material = *materials.begin();
    EXPECT_EQ(std::string(material->GetType().TextOrEmpty()), "TerrainStd");
    EXPECT_EQ(material->GetTexture(Zel::PString("texMain")), nullptr) << "no texture bound";
    const std::string name = GroundTextureMaterialName(GSECTION::kDefaultTexture, false, false, 0, grass.get());
    EXPECT_EQ(SharedMaterialCache::FindAs<MeshRenderMaterial>(Zel::PString(name.c_str())).Get(), nullptr)
        << "not shared by the textured one's name";
    EXPECT_EQ(plain.LayerMaterial(nullptr, GSECTION::kDefaultTexture, false, false, 0).Get(), material)
        << "made once";

    struct Case
    {
        const char* name;
        KUID texture;
        bool grid, alpha;
        bool made;
        int blend;
    };
    const Case cases[] = {
        {"a blending layer", GSECTION::kDefaultTexture, false, true, true, MeshRenderMaterial::kBlended},
        {"no ground texture spec", unknown, false, false, true, MeshRenderMaterial::kOpaque},
        {"no spec, blending", unknown, false, true, true, MeshRenderMaterial::kBlended},
        {"the grid without a spec", unknown, true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CXAutoReference<MeshRenderMaterial> made = plain.LayerMaterial(nullptr, c.texture, c.grid, c.alpha, 0);
        ASSERT_EQ(made.Get() != nullptr, c.made);
        if (!made)
            continue;
        EXPECT_EQ(int(made->GetBlendMode()), c.blend);
        EXPECT_EQ(made->GetTexture(Zel::PString("texMain")), nullptr);
        EXPECT_NE(made.Get(), material);
    }

    // Far away: the whole-section pass, without the section's minimap.
    ground.Clear();
    plainStitched.Update();
    host.focus = WorldCoordinate(0, 4, 360.0f, 700.0f, 0.0f, true);
    s = Shown();
    bool whole = false;
    for (int i = 0; i < 3; ++i) {
        ++host.frame;
        ground.UpdateLoadedSections(0.02f);
        plainStitched.Update();
        for (const auto& buffer : plainStitched.Buffers())
            for (const StitchedMeshStandIn::Piece& piece : buffer->pieces)
                if (const auto* pass = dynamic_cast<const StitchedMeshRequestGroundPass*>(piece.request))
                    whole = whole || pass->IsSectionPass();
    }
    EXPECT_TRUE(whole) << "an area past 3000 m draws the whole section";
    EXPECT_FALSE(s->HasMinimapMaterial()) << "no minimap made";

    ground.Clear();
    plainStitched.Stop();
    host.SetDrawSink(&draw);
}

} // namespace
