#include "SharedMaterialCache.h"
#include "ground/Ground.h"
#include "ground/GroundStitchedDraw.h"
#include "material/ClientMaterial.h"
#include "render/GroundAreaDraw.h"
#include "sections/GroundGridSection.h"
#include "stitched/StitchedMeshStandIn.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/GroundTextureSpec.h"

#include "ConfigTextSupport.h"

#include <gtest/gtest.h>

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

} // namespace
