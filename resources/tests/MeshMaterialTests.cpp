/*
 * Builds render materials from mesh material definitions through CreateChunkMaterial and checks
 * the type, blend mode, instance name, texture slots and parameters that come out. The fixture
 * writes one small texture per alpha kind beside an assumed mesh "meshes/car.im", which itself is
 * never written, since only its path is used to find textures and to form names. Definition and
 * Texture make the input, Build runs it, and Slots turns the result into comparable text.
 */
#include "AssetFolder.h"
#include "FakeRenderClient.h"
#include "LogCapture.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "meshes/MeshMaterials.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/TextureCache.h"
#include "textures/TextureFile.h"
#include "text/CXTextBuilder.h"

#include <gtest/gtest.h>

namespace {

class MeshMaterials : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TextureCache::Clear();
        // Textures beside the mesh "meshes/car.im", by alpha kind.
        for (uint32_t kind : {1u, 2u, 3u}) {
            // The alpha kind is set by hand on the image before it is written; the tests pick a
            // kind by file name, so "alpha3.texture" has kind 3.
            texturefile::TextureImage image = texturefile::MakeTextureImage(6, texturefile::kFormatRGBA, 4, 4, 1);
            image.alphaKind = kind;
            meshtest::WriteFile(Asset() / "meshes" / ("alpha" + std::to_string(kind) + ".texture"),
                                texturefile::WriteTextureFile(image));
        }
    }
    void TearDown() override { TextureCache::Clear(); }

    CXAutoReference<MeshRenderMaterial> Build(const IndexedMeshMaterial& definition)
    {
        // A new material for each call, so nothing carries over from one case to the next. The 4
        // is the chunk index and returns in the instance names as ":4-".
        CXAutoReference<MeshRenderMaterial> material = MeshRenderMaterial::Create();
        EXPECT_TRUE(CreateChunkMaterial(m_accessor, CXString("meshes/car.im"), *material, 4, definition));
        return material;
    }

    std::filesystem::path Asset() const { return m_folder.Root(); }

    restest::AssetFolder m_folder{"vosk-meshmat"};
    HolvarAssetAccessor* m_accessor = m_folder.Accessor();
    restest::FakeRenderClient m_client;
};

// The first colour (0.1) is darker than the diffuse one (0.5), so the diffuse one wins unless a
// test overwrites them. Specular keeps the struct's default.
IndexedMeshMaterial Definition(const char* name, float opacity, std::vector<IndexedMeshTexture> textures)
{
    IndexedMeshMaterial m;
    m.name = Zel::PString(name);
    m.opacity = opacity;
    const float a[4] = {0.1f, 0.1f, 0.1f, 1.0f}, b[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    std::copy(a, a + 4, m.colourA);
    std::copy(b, b + 4, m.diffuse);
    m.specularPower = 12.0f;
    m.textures = std::move(textures);
    return m;
}

// In the cases below type 1 fills "texture0", 8 fills "texBump" and 9 fills "texReflect". The
// amount matters for the reflection texture.
IndexedMeshTexture Texture(uint32_t type, const char* file, float amount = 1.0f)
{
    return IndexedMeshTexture{type, Zel::PString(file), amount};
}

// A slot that exists without a texture is marked "(none)", which tells it apart from a slot that
// was never made. The order is that of GetTextures: the cases list the type 1 texture first, yet
// "texBump" comes before "texture0".
std::vector<std::string> Slots(const MeshRenderMaterial& material)
{
    std::vector<std::string> names;
    for (const MeshRenderMaterial::TextureSlot& slot : material.GetTextures())
        names.push_back(std::string(slot.name.Text()) + (slot.texture ? "" : "(none)"));
    return names;
}

} // namespace

TEST_F(MeshMaterials, TheNameAndTexturesChooseTheTypeBlendAndInstanceName)
{
    struct Case
    {
        const char* name;
        float opacity;
        std::vector<IndexedMeshTexture> textures;
        const char* type;
        uint8_t blend;
        const char* instance;
        std::vector<std::string> slots;
        float reflection; // < 0: no "reflectionAmount"
    };
    // Opacity 0.5 or a base texture of alpha kind 3 gives blend 3 where the rows use them; kind 2
    // gives 2 with a bump texture, but 1 without. "a.gloss" has no reflection texture and falls
    // back to StdOneTex, while "mirror.reflect" keeps its type without one. The amount 0.3 reaches
    // reflectionAmount for "mirror.reflect", but "chrome.gloss" gets 1. A type 5 texture still
    // counts for "oneTex" although it fills no slot.
    const Case cases[] = {
        {"glass.m", 0.5f, {}, "StdZeroTexBlend", 3, "Mtl_meshes/car.im:4-noTex", {}, -1},
        {"plain.m", 1.0f, {}, "StdZeroTex", 1, "Mtl_meshes/car.im:4-noTex", {}, -1},
        {"body.tbumptex",
         1.0f,
         {Texture(1, "alpha2.texture")},
         "StdOneTex",
         1,
         "Mtl_meshes/car.im:4-oneTex",
         {"texture0"},
         -1},
        {"body.tbumptex",
         1.0f,
         {Texture(1, "alpha2.texture"), Texture(8, "alpha1.texture")},
         "quorStdBump.blend",
         2,
         "Mtl_meshes/car.im:4-bumpBlend",
         {"texBump", "texture0"},
         -1},
        {"chrome.gloss",
         1.0f,
         {Texture(1, "alpha1.texture"), Texture(9, "alpha1.texture", 0.3f)},
         "quorgloss",
         1,
         "Mtl_meshes/car.im:4-oneTex",
         {"texReflect", "texture0"},
         1.0f},
        {"a.gloss",
         1.0f,
         {Texture(1, "alpha1.texture")},
         "StdOneTex",
         1,
         "Mtl_meshes/car.im:4-oneTex",
         {"texture0"},
         -1},
        {"mirror.reflect",
         1.0f,
         {Texture(1, "alpha1.texture"), Texture(9, "alpha1.texture", 0.3f)},
         "quorreflect",
         1,
         "Mtl_meshes/car.im:4-oneTex",
         {"texReflect", "texture0"},
         0.3f},
        {"mirror.reflect",
         1.0f,
         {Texture(1, "alpha3.texture")},
         "quorreflect.blend",
         3,
         "Mtl_meshes/car.im:4-oneTexBlend",
         {"texture0"},
         1.0f},
        {"paint.tbumpgloss",
         0.5f,
         {Texture(1, "alpha1.texture")},
         "quorbumpgloss.blend",
         3,
         "Mtl_meshes/car.im:4-oneTexBlend",
         {"texture0"},
         1.0f},
        {"water.tbumpenv",
         1.0f,
         {Texture(1, "alpha1.texture"), Texture(8, "alpha1.texture")},
         "quorbumpenv",
         1,
         "Mtl_meshes/car.im:4-bump",
         {"texBump", "texReflCube(none)", "texture0"},
         -1},
        {"odd.m", 1.0f, {Texture(5, "alpha1.texture")}, "StdOneTex", 1, "Mtl_meshes/car.im:4-oneTex", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.type);
        auto material = Build(Definition(c.name, c.opacity, c.textures));
        EXPECT_STREQ(material->GetType().Text(), c.type);
        EXPECT_EQ(material->GetBlendMode(), c.blend);
        EXPECT_STREQ(material->GetInstanceName().Text(), c.instance);
        EXPECT_EQ(Slots(*material), c.slots);
        const MeshRenderMaterial::Parameter* reflection = material->FindParameter(Zel::PString("reflectionAmount"));
        // A negative expected value means the parameter must be absent, not that it is negative.
        if (c.reflection < 0) {
            EXPECT_EQ(reflection, nullptr);
        } else {
            ASSERT_NE(reflection, nullptr);
            EXPECT_FLOAT_EQ(reflection->values.at(0), c.reflection);
        }
    }
}

TEST_F(MeshMaterials, TheDiffuseColourIsTheBrighterOfTheTwoWithTheOpacityAsAlpha)
{
    // Opacity 0.8 must replace the alpha of 1 that both colours carry, giving {1, 1, 1, 0.8}.
    IndexedMeshMaterial definition = Definition("body.m", 0.8f, {});
    const float a[4] = {1, 1, 1, 1}, b[4] = {0.5f, 0.5f, 0.5f, 1};
    std::copy(a, a + 4, definition.colourA);
    std::copy(b, b + 4, definition.diffuse);
    const float specular[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::copy(specular, specular + 4, definition.specular);
    auto material = Build(definition);
    const float(&diffuse)[4] = material->GetDiffuseColour();
    EXPECT_EQ(std::vector<float>(diffuse, diffuse + 4), (std::vector<float>{1, 1, 1, 0.8f}));
    EXPECT_EQ(material->FindParameter(Zel::PString("matSpecular"))->values,
              (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(material->FindParameter(Zel::PString("specPower"))->values, (std::vector<float>{12.0f}));

    // With the two colours exchanged the result must stay the same, so the choice goes by
    // brightness and not by field.
    std::swap(definition.colourA, definition.diffuse);
    material = Build(definition);
    // Read again through the new material, because `diffuse` still refers to the array of the
    // earlier one.
    EXPECT_EQ(std::vector<float>(material->GetDiffuseColour(), material->GetDiffuseColour() + 4),
              (std::vector<float>{1, 1, 1, 0.8f}));
}

// Stands in for the text table: it knows one tag and returns false for others. The $(...) parts
// are filled in by the code that reports the failure.
bool FailedMaterialText(const char* tag, CXTextBuilder& text)
{
    if (std::string(tag) != "$nim_mesh_failedmaterial")
        return false;
    text.AssignText("no $(TEXTURE) for $(MATERIAL) of $(FILE)");
    return true;
}

TEST_F(MeshMaterials, AMissingTextureIsReportedAndLeftOut)
{
    LogCapture log;
    // The lookup is shared by the whole process, so the earlier one is put back below. The checks
    // in between are EXPECTs; a fatal one could return early and leave this function installed.
    const CXTextBuilder::TextTagLookup previous = CXTextBuilder::SetTextTagLookup(&FailedMaterialText);
    auto material = Build(Definition("body.m", 1.0f, {Texture(1, "absent.texture"), Texture(8, "alpha1.texture")}));
    EXPECT_STREQ(material->GetType().Text(), "StdOneTex");
    // The missing base texture gets no slot at all, and the bump texture after it is still loaded.
    EXPECT_EQ(Slots(*material), (std::vector<std::string>{"texBump"}));
    // Both files stay known, in the mesh's order, the one not loaded too.
    std::vector<std::string> files;
    for (const CXString& file : material->GetTextureFiles())
        files.push_back(file.Text());
    EXPECT_EQ(files, (std::vector<std::string>{"meshes/absent.texture", "meshes/alpha1.texture"}));
    CXTextBuilder::SetTextTagLookup(previous);
    bool reported = false;
    // The line shows the three parts filled in: the texture's path beside the mesh, the material's
    // name and the mesh's path.
    for (const LogCapture::Line& line : log.Take())
        if (line.level == 3 && line.text == "no meshes/absent.texture for body.m of meshes/car.im")
            reported = true;
    EXPECT_TRUE(reported);
}
