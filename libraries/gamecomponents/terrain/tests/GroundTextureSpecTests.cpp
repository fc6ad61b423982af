/*
 * Builds texture and brush specs from short config texts and checks what they make of them:
 * variants, file names, average colour and material setup. Each spec gets an accessor on an empty
 * temporary folder, so names can be checked although no image can load. Colours go through a store
 * that the fixture installs for the whole process and removes again, which lets a test plant an
 * entry beforehand and count what is written back.
 */
#include "TerrainTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/GroundTextureSpec.h"

#include "ConfigTextSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

namespace {

// Keeps colours in a map under the text of their KUID. Tests plant entries straight into soups, so
// they must build the key the same way. An unknown KUID gives an empty container.
class MemoryColourStore final : public GroundTextureColourStore
{
public:
    TagContainer Get(const KUID& kuid) override
    {
        auto it = soups.find(kuid.ToString().TextOrEmpty());
        return it != soups.end() ? it->second : TagContainer();
    }
    void Merge(const KUID& kuid, const TagContainer& soup) override
    {
        // Replaces the whole entry instead of joining tags, which is enough here because the tests
        // look at the number of merges.
        soups[kuid.ToString().TextOrEmpty()] = soup;
        ++merges;
    }
    std::map<std::string, TagContainer> soups;
    int merges = 0;
};

class GroundTextureSpecTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder.
        folder = std::filesystem::temp_directory_path() / ("vosk-groundtexture-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        accessor = HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("texture"));
        GroundTextureColourStore::Install(&store);
    }
    void TearDown() override
    {
        // The store is a member of the fixture and dies after TearDown, so the global pointer to
        // it has to be cleared first.
        GroundTextureColourStore::Install(nullptr);
        std::filesystem::remove_all(folder);
    }
    std::unique_ptr<GroundTextureAssetSpec> Spec(const std::string& text, const KUID& kuid = KUID(12, 34, 0))
    {
        return std::make_unique<GroundTextureAssetSpec>(kuid, accessor.Get(), vosktest::ConfigFromText(text));
    }
    static std::string File(const std::unique_ptr<HolvarTextureResource>& r)
    {
        // A missing resource reads as "(none)", which keeps it apart from a resource whose file
        // name is empty.
        return r ? std::string(r->GetFileName().Text()) : std::string("(none)");
    }

    std::filesystem::path folder;
    CXAutoReference<HolvarAssetAccessor> accessor;
    MemoryColourStore store;
};

TEST_F(GroundTextureSpecTest, VariantsComeByNumberFromBuildThreePointTwo)
{
    auto spec = Spec("kind \"groundtexture\"\nholvar-build 3.2\ntexture \"Grass.texture\"\n"
                     "normal-texture \"grass_n.texture\"\nclutter-mesh <kuid:5:6>\n"
                     "texture-variants {\n"
                     " 0 {\n  clutter-mesh-asset <kuid:7:8>\n }\n"
                     " 3 {\n  diffuse-texture \"B.texture\"\n  normal-texture \"\\Maps\\B_n.TEXTURE\"\n }\n"
                     " x {\n  diffuse-texture \"x.texture\"\n }\n"
                     " 5 {\n }\n"
                     "}\n");
    // The entries are 0, 3, x and 5. x falls together with 0, and the empty 5 makes no variant,
    // which leaves two.
    EXPECT_EQ(spec->VariantCount(), 2u);
    const GroundTextureVariant& first = spec->GetVariant(0);
    // "x" reads as 0 and replaced what "0" had set, keeping only its own.
    EXPECT_EQ(File(first.diffuse), "x.texture");
    // The spec itself names a normal map and a clutter mesh, but a variant 0 from the table does
    // not inherit them.
    EXPECT_EQ(File(first.normal), "(none)");
    EXPECT_TRUE(first.clutterMesh.IsNull());
    const GroundTextureVariant& third = spec->GetVariant(3);
    // Names come out in lower case, with forward slashes and without the leading one.
    EXPECT_EQ(File(third.diffuse), "b.texture");
    EXPECT_EQ(File(third.normal), "maps/b_n.texture");
    // A number without a variant falls back to variant 0, so the reference is to the same object.
    // The material kind follows the same path.
    EXPECT_EQ(&spec->GetVariant(7), &first);
    EXPECT_STREQ(spec->GetVariantMaterialKind(3), "m.tbumpglosscol");
    EXPECT_STREQ(spec->GetVariantMaterialKind(7), "m.tgroundonetexvs");
    EXPECT_EQ(spec->GetFileName(), CXString("grass.texture"));
}

TEST_F(GroundTextureSpecTest, OlderBuildsIgnoreVariantsAndNormalMaps)
{
    const std::string body = "normal-texture \"n.texture\"\nclutter-mesh <kuid:5:6>\n"
                             "texture-variants {\n 2 {\n  diffuse-texture \"b.texture\"\n }\n}\n";
    const struct
    {
        const char* build;
        size_t variants;
        // The table steps over two limits: normal maps count from build 2.9 on, variants from 3.2
        // on. At 3.2 there are two, the spec's own as variant 0 and number 2 from the table. The
        // clutter mesh is read in all four.
        const char* normal;
    } cases[] = {{"2.8", 1, "(none)"}, {"2.9", 1, "n.texture"}, {"3.1", 1, "n.texture"}, {"3.2", 2, "n.texture"}};
    for (const auto& c : cases) {
        auto spec = Spec(std::string("kind \"groundtexture\"\nholvar-build ") + c.build + "\n" + body);
        EXPECT_EQ(spec->VariantCount(), c.variants) << c.build;
        EXPECT_EQ(File(spec->GetVariant(0).normal), c.normal) << c.build;
        EXPECT_EQ(spec->GetVariant(0).clutterMesh, KUID(5, 6, 0)) << c.build;
        // Variant 0 shows the spec's own image.
        EXPECT_EQ(File(spec->GetVariant(0).diffuse), "default.texture") << c.build;
    }
}

TEST_F(GroundTextureSpecTest, TheColourComesFromTheCacheOrIsComputedAndKept)
{
    TagContainer cached = TagContainer::MakeNew();
    // Stored values run from 0 to 255 and come out divided by 255, with alpha set to 1: 128
    // becomes about 0.502.
    const float rgb[3] = {255.0f, 128.0f, 0.0f};
    cached.SetFloatArray(TagContainer::MakeTagName("rgb"), rgb, 3);
    store.soups[KUID(12, 34, 0).ToString().TextOrEmpty()] = cached;
    auto spec = Spec("kind \"groundtexture\"\n");
    float c[4];
    spec->GetColour(c);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 128.0f / 255.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_EQ(c[3], 1.0f);
    EXPECT_FALSE(spec->ColourFailed());
    EXPECT_EQ(store.merges, 0);

    // Two values are no colour: it is computed, and an image that cannot load
    // gives white and the failure, with nothing kept.
    TagContainer wrong = TagContainer::MakeNew();
    wrong.SetFloatArray(TagContainer::MakeTagName("rgb"), rgb, 2);
    store.soups[KUID(12, 35, 0).ToString().TextOrEmpty()] = wrong;
    auto other = Spec("kind \"groundtexture\"\n", KUID(12, 35, 0));
    other->GetColour(c);
    EXPECT_EQ(c[0], 1.0f);
    // c still holds the first spec's colour, so the change from 0.502 to 1 shows that white was
    // really written.
    EXPECT_EQ(c[1], 1.0f);
    EXPECT_TRUE(other->ColourFailed());
    EXPECT_EQ(store.merges, 0);
}

TEST_F(GroundTextureSpecTest, MaterialsAreNamedAndMadeFromTheVariant)
{
    auto plain = Spec("kind \"groundtexture\"\nholvar-build 3.5\n");
    auto bump = Spec("kind \"groundtexture\"\nholvar-build 3.5\nnormal-texture \"n.texture\"\n", KUID(-3, 9, 2));
    const struct
    {
        // Borrowed from plain and bump, which therefore have to outlive the table.
        const GroundTextureAssetSpec* spec;
        bool grid, alpha;
        uint8_t variant;
        // The name joins the KUID text, the variant asked for, the mode and the material kind.
        // Variant 4 does not exist and shows the image of variant 0, yet its name keeps the 4. In
        // grid mode the bump spec uses the plain kind as well.
        const char* name;
        const char* material;
    } cases[] = {
        {plain.get(), true, false, 0, "kuid 12 34_0__grid_m.tgroundonetexvs", "TerrainWireFrame"},
        {plain.get(), false, true, 4, "kuid 12 34_4__alpha_m.tgroundonetexvs", "TerrainStd"},
        {plain.get(), false, false, 0, "kuid 12 34_0__normal_m.tgroundonetexvs", "TerrainStd"},
        {bump.get(), false, false, 0, "kuid2 -3 9 2_0__normal_m.tbumpglosscol", "TerrainBump"},
        {bump.get(), true, false, 0, "kuid2 -3 9 2_0__grid_m.tgroundonetexvs", "TerrainWireFrame"},
    };
    for (const auto& c : cases) {
        GroundTextureMaterialSetup setup;
        ASSERT_TRUE(DescribeGroundTextureMaterial(*c.spec, c.grid, c.alpha, c.variant, setup));
        EXPECT_EQ(setup.name, c.name);
        EXPECT_EQ(setup.material, c.material) << c.name;
        EXPECT_EQ(setup.mainTexture, c.spec->GetVariant(c.variant).diffuse.get()) << c.name;
        EXPECT_EQ(setup.blendOverride, c.grid) << c.name;
        EXPECT_EQ(setup.diffuse, !c.grid) << c.name;
    }
    GroundTextureMaterialSetup setup;
    DescribeGroundTextureMaterial(*bump, false, false, 0, setup);
    EXPECT_EQ(setup.bumpTexture, bump->GetVariant(0).normal.get());
    EXPECT_EQ(setup.specular[0], 0.3f);
    EXPECT_EQ(setup.specPower, 40.0f);
    // Fills the setup that the bump spec has just filled, so the plain one must reset the bump
    // texture and the specular colour and not merely leave them out.
    DescribeGroundTextureMaterial(*plain, false, false, 0, setup);
    EXPECT_EQ(setup.bumpTexture, nullptr);
    EXPECT_EQ(setup.specular[0], 0.0f);
    EXPECT_EQ(setup.specular[3], 1.0f);
}

TEST_F(GroundTextureSpecTest, ATextureNameThatLeavesTheAssetNamesNoFile)
{
    for (const char* name : {"../../other/x.texture", "c:/x.texture"}) {
        auto spec = Spec(std::string("kind \"groundtexture\"\nholvar-build 3.0\nnormal-texture \"") + name + "\"\n");
        // The resource itself exists and only its name is empty, so the pointer is checked before
        // it is used.
        ASSERT_TRUE(spec->GetVariant(0).normal) << name;
        EXPECT_TRUE(spec->GetVariant(0).normal->GetFileName().IsEmpty()) << name;
    }
    // Leading slashes are dropped, for old builds too.
    auto old = Spec("kind \"groundtexture\"\nholvar-build 3.0\nnormal-texture \"//n.texture\"\n");
    EXPECT_EQ(File(old->GetVariant(0).normal), "n.texture");
}

} // namespace

namespace {

TEST_F(GroundTextureSpecTest, ABrushNamesItsImageInTheAsset)
{
    const struct
    {
        const char* config;
        const char* path;
    } cases[] = {
        {"kind \"groundbrush\"\ndisplacement-bitmap \"Brushes/Soft.TGA\"\n", "brushes/soft.tga"},
        {"kind \"groundbrush\"\ndisplacement-bitmap \"/Brushes/Soft.TGA\"\n", "brushes/soft.tga"},
        {"kind \"groundbrush\"\ndisplacement-bitmap \"\\Brushes/Soft.TGA\"\n", "brushes/soft.tga"},
        {"kind \"groundbrush\"\n", ""},
        {"kind \"groundbrush\"\ndisplacement-bitmap \"../up.tga\"\n", ""},
    };
    for (const auto& c : cases) {
        GroundBrushAssetSpec spec(KUID(40, 1, 0), accessor.Get(), vosktest::ConfigFromText(c.config));
        CXAutoReference<HolvarAssetAccessor> got;
        // Starts with old text, so the cases without a usable bitmap show that the path is emptied
        // and not left as it was.
        CXString path("stale");
        spec.GetDisplacementBitmap(got, path);
        // The accessor is handed out in every case, even where the path is empty, so callers have
        // to test the path.
        EXPECT_EQ(got.Get(), accessor.Get()) << c.config;
        EXPECT_EQ(std::string(path.Text()), c.path) << c.config;
    }
}

} // namespace
