#include "TerrainTestSupport.h"

#include "sections/GroundGridSection.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Ground textures with map colours: <kuid:1:1> red, <kuid:1:2> blue; the
// default texture resolves to nothing.
class ColourHost : public GroundWorkerHost
{
public:
    bool GroundTextureColour(const KUID& kuid, float out[4]) override
    {
        if (kuid == KUID(1, 1, 0) || kuid == KUID(1, 2, 0)) {
            const bool red = kuid == KUID(1, 1, 0);
            out[0] = red ? 1.0f : 0.0f;
            out[1] = 0.0f;
            out[2] = red ? 0.0f : 1.0f;
            out[3] = 1.0f;
            return true;
        }
        return false;
    }
};

class GroundMinimapTest : public ::testing::Test
{
protected:
    GroundGridSection* Section(uint32_t tag)
    {
        auto* s = static_cast<GroundGridSection*>(ground.AddSection(0, tag));
        s->LoadNow();
        return s;
    }
    static std::array<uint8_t, 4> Pixel(const std::vector<uint8_t>& image, int px, int py)
    {
        const size_t i = size_t(py * 64 + px) * 4;
        return {image[i], image[i + 1], image[i + 2], image[i + 3]};
    }

    ColourHost host;
    Ground ground{host};
    // Flat normals light (0, 0, 1) by 1 / sqrt(1.09).
    const float light = 1.0f / std::sqrt(1.09f);
};

TEST_F(GroundMinimapTest, PixelsMixTheTexturesOfTheirFourVerticesLitByTheirNormals)
{
    for (uint32_t tag : {GSECTION::kTagClassic, GSECTION::kTagQuad}) {
        GroundGridSection* s = Section(tag);
        const float spacing = s->GetVertexSpacing();
        // The whole section red, then the vertex at the origin blue.
        for (float y = 0.0f; y <= 720.0f; y += spacing) {
            for (float x = 0.0f; x <= 720.0f; x += spacing)
                s->GetVertexAccessor(x, y)->SetLayerTexture(0, KUID(1, 1, 0));
        }
        s->GetVertexAccessor(0.0f, 0.0f)->SetLayerTexture(0, KUID(1, 2, 0));
        std::vector<uint8_t> image;
        ASSERT_TRUE(s->RenderMinimapImage(image));
        ASSERT_EQ(image.size(), 64u * 64u * 4u);
        const uint8_t full = uint8_t(int(1.0f * light * 255.0f));
        // Pixel (0, 0) sits on the blue vertex; (10, 10) is all red.
        EXPECT_EQ(Pixel(image, 0, 0), (std::array<uint8_t, 4>{full, 0, 0, 255})) << tag;
        EXPECT_EQ(Pixel(image, 10, 10), (std::array<uint8_t, 4>{0, 0, full, 255})) << tag;
        // Pixel (1, 0): 1.125 cells (classic) or 2.25 (quad) in; the classic one
        // still mixes an eighth of the blue vertex.
        const std::array<uint8_t, 4> p = Pixel(image, 1, 0);
        if (tag == GSECTION::kTagClassic) {
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[2], full);
        }
        ground.DeleteSection(s);
    }
}

TEST_F(GroundMinimapTest, WaterAboveTheGroundBluesItAndUnresolvedTexturesAreGrey)
{
    GroundGridSection* s = Section(GSECTION::kTagClassic);
    // The default texture resolves to no spec: grey, 0.5 before the light.
    std::vector<uint8_t> image;
    ASSERT_TRUE(s->RenderMinimapImage(image));
    const uint8_t grey = uint8_t(int(0.5f * light * 255.0f));
    EXPECT_EQ(Pixel(image, 20, 20), (std::array<uint8_t, 4>{grey, grey, grey, 255}));
    // Water at 1 m over ground at 0: (0.5 * 0.5 + 0.25, ..., 0.5 * 0.5 + 0.5) for blue.
    for (int ix = 0; ix < 36; ++ix) {
        for (int iy = 0; iy < 36; ++iy)
            ASSERT_NE(s->SetWaterHeight(ix, iy, 1.0f), nullptr);
    }
    ASSERT_TRUE(s->RenderMinimapImage(image));
    const uint8_t rg = uint8_t(int(0.5f * light * 255.0f));
    const uint8_t b = uint8_t(int(0.75f * light * 255.0f));
    EXPECT_EQ(Pixel(image, 20, 20), (std::array<uint8_t, 4>{b, rg, rg, 255}));
    // Water below the ground changes nothing.
    s->GetVertexAccessor(400.0f, 400.0f)->SetHeight(5.0f);
    s->GetVertexAccessor(410.0f, 400.0f)->SetHeight(5.0f);
    s->GetVertexAccessor(400.0f, 410.0f)->SetHeight(5.0f);
    s->GetVertexAccessor(410.0f, 410.0f)->SetHeight(5.0f);
    ASSERT_TRUE(s->RenderMinimapImage(image));
    // Pixel 36 lies at 405 m: between those four vertices.
    EXPECT_EQ(Pixel(image, 36, 36), (std::array<uint8_t, 4>{grey, grey, grey, 255}));
}

TEST_F(GroundMinimapTest, AnUnloadedSectionGivesNoImage)
{
    auto* s = static_cast<GroundGridSection*>(ground.AddSection(PackedCellKey(3, 3), GSECTION::kTagQuad));
    std::vector<uint8_t> image;
    EXPECT_FALSE(s->RenderMinimapImage(image));
    EXPECT_TRUE(image.empty());
}

} // namespace
