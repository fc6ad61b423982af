#include "WorldMarkerTextures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace interfaceskins;

uint32_t TexelAt(const SkinPicture& p, float u, float v)
{
    // Row 0 is texture coordinate v 0.
    const uint32_t x = uint32_t(u * float(p.width));
    const uint32_t y = uint32_t(v * float(p.height));
    return p.texels[size_t(y) * p.width + x];
}

// The group the markers name, among the installation's skins, with the
// entries they read at the places they read them.
TEST(WorldMarkerTextures, TheGroupIsASkinOfTheInstallationUnderTheKUIDTheMarkersName)
{
    const SkinAsset* found = nullptr;
    for (const SkinAsset& skin : InterfaceSkinAssets())
        if (skin.kuid == KUID(-1, 6258, 127))
            found = &skin;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->folder, "world-markers");
    ASSERT_EQ(found->pictures.size(), 7u) << "the entries the compass and the circles read, and those before them";
    const std::vector<std::string> files = {"compass-face.texture", "circle.texture",          "spare2.texture",
                                            "spare3.texture",       "spare4.texture",          "compass-outline.texture",
                                            "arrow.texture"};
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(found->pictures[i].file, files[i]) << i;
    EXPECT_EQ(found->pictures[size_t(kCompassFaceEntry)].file, "compass-face.texture");
    EXPECT_EQ(found->pictures[size_t(kCircleEntry)].file, "circle.texture");
    EXPECT_EQ(found->pictures[size_t(kCompassOutlineEntry)].file, "compass-outline.texture");
    EXPECT_EQ(found->pictures[size_t(kArrowEntry)].file, "arrow.texture");
    for (int32_t spare = 2; spare <= 4; ++spare) {
        const SkinPicture& p = found->pictures[size_t(spare)];
        EXPECT_EQ(p.texels.front(), kSpareRim) << spare;
        EXPECT_EQ(TexelAt(p, 0.5f, 0.5f), 0xFFFFFFFFu) << spare;
    }
}

// Each point of the compass's face: lit clockwise of its spine, shaded
// anticlockwise; the outline dark only along the star's edges.
TEST(WorldMarkerTextures, TheCompassFaceShadesEachPointOnOneSideAndTheOutlineFollowsTheEdges)
{
    const SkinAsset markers = WorldMarkerAsset();
    const SkinPicture& face = markers.pictures[size_t(kCompassFaceEntry)];
    const SkinPicture& outline = markers.pictures[size_t(kCompassOutlineEntry)];
    struct Case
    {
        const char* point;
        float litU, litV, shadedU, shadedV;
    };
    // 0.2 out along each spine, 0.05 to either side.
    const Case cases[] = {
        {"north", 0.55f, 0.7f, 0.45f, 0.7f},
        {"east", 0.7f, 0.45f, 0.7f, 0.55f},
        {"south", 0.45f, 0.3f, 0.55f, 0.3f},
        {"west", 0.3f, 0.55f, 0.3f, 0.45f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TexelAt(face, c.litU, c.litV), 0xFFFFFFFFu) << c.point;
        EXPECT_EQ(TexelAt(face, c.shadedU, c.shadedV), kCompassShade) << c.point;
        EXPECT_EQ(TexelAt(outline, c.litU, c.litV), 0xFFFFFFFFu) << c.point << ": inside the point";
    }
    // The north point's edge 0.2 up its spine: half its base's width, 0.09, from it.
    const float edge = kCompassBase * (1.0f - 0.2f / kCompassTip);
    EXPECT_EQ(TexelAt(outline, 0.5f + edge - 0.005f, 0.7f), kMarkerInk);
    EXPECT_EQ(TexelAt(outline, 0.5f - edge + 0.005f, 0.7f), kMarkerInk);
    EXPECT_EQ(TexelAt(outline, 0.5f + edge + 0.05f, 0.7f), 0xFFFFFFFFu) << "outside the star";
    size_t ink = 0;
    for (uint32_t t : outline.texels)
        ink += t == kMarkerInk ? 1 : 0;
    EXPECT_GT(ink, 100u);
    EXPECT_LT(ink, outline.texels.size() / 8);
}

// The circle: clear outside its disc, white in the middle, dark ticks in
// from the rim up, right, down and left, white between them.
TEST(WorldMarkerTextures, TheCircleIsAWhiteDiscWithFourTicksInFromItsRim)
{
    const SkinAsset markers = WorldMarkerAsset();
    const SkinPicture& circle = markers.pictures[size_t(kCircleEntry)];
    EXPECT_EQ(TexelAt(circle, 0.02f, 0.02f) >> 24, 0u) << "a clear corner";
    EXPECT_EQ(TexelAt(circle, 0.5f, 0.5f), 0xFFFFFFFFu);
    const float ticks[4][2] = {{0.5f, 0.85f}, {0.85f, 0.5f}, {0.5f, 0.15f}, {0.15f, 0.5f}};
    for (const auto& t : ticks)
        EXPECT_EQ(TexelAt(circle, t[0], t[1]), kMarkerInk) << t[0] << ", " << t[1];
    // Between the ticks, at the same distance from the centre.
    const float d = 0.35f / std::sqrt(2.0f);
    EXPECT_EQ(TexelAt(circle, 0.5f + d, 0.5f + d), 0xFFFFFFFFu);
    EXPECT_EQ(TexelAt(circle, 0.5f - d, 0.5f - d), 0xFFFFFFFFu);
}

// The arrow: dark down both sides, white between, the same from ground to tip.
TEST(WorldMarkerTextures, TheArrowIsWhiteWithADarkEdgeDownBothSides)
{
    const SkinAsset markers = WorldMarkerAsset();
    const SkinPicture& arrow = markers.pictures[size_t(kArrowEntry)];
    for (float v : {0.1f, 0.5f, 0.9f}) {
        EXPECT_EQ(TexelAt(arrow, 0.03f, v), kMarkerInk) << v;
        EXPECT_EQ(TexelAt(arrow, 0.97f, v), kMarkerInk) << v;
        EXPECT_EQ(TexelAt(arrow, 0.5f, v), 0xFFFFFFFFu) << v;
    }
}

} // namespace
