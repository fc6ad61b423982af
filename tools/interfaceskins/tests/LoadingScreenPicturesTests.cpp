/*
 * Samples single texels of the loading screen's backdrop, logo and wheel and compares them with
 * the colours the picture code publishes. The tests fetch an asset by KUID through AssetOf and
 * read it through At, which does no bounds check. Picture counts are therefore asserted before a
 * picture is indexed, since a failed ASSERT leaves the test at once.
 */
#include "LoadingScreenPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace interfaceskins;

// The assets are built on the first call and kept for the run, so the returned reference stays
// valid. An unknown KUID yields a default SkinAsset, left to the callers' picture count
// assertions.
const SkinAsset& AssetOf(const KUID& kuid)
{
    static const std::vector<SkinAsset> assets = LoadingScreenAssets();
    for (const SkinAsset& asset : assets)
        if (asset.kuid == kuid)
            return asset;
    static const SkinAsset none;
    return none;
}

uint32_t At(const SkinPicture& p, uint32_t x, uint32_t y)
{
    return p.texels[size_t(y) * p.width + x];
}

TEST(LoadingScreenPictures, TheBackdropIsSkyOverGroundWithTheDawnInItsRightEighth)
{
    const SkinAsset& backdrop = AssetOf(kLoadingBackdropSkin);
    ASSERT_EQ(backdrop.pictures.size(), 1u);
    const SkinPicture& p = backdrop.pictures[0];
    ASSERT_EQ(p.width, kLoadingBackdropWidth);
    ASSERT_EQ(p.height, kLoadingBackdropHeight);
    // The samples straddle the borders: columns 223 and 224 where the dawn starts, rows 63 and 64
    // where the ground does.
    const struct
    {
        uint32_t x, y, texel;
    } cases[] = {{0, 0, LoadingBackdropSky(0)},     {100, 63, LoadingBackdropSky(63)},
                 {223, 10, LoadingBackdropSky(10)}, {224, 10, kLoadingBackdropDawn},
                 {255, 63, kLoadingBackdropDawn},   {0, 64, kLoadingBackdropGround},
                 {255, 127, kLoadingBackdropGround}};
    for (const auto& c : cases)
        EXPECT_EQ(At(p, c.x, c.y), c.texel) << c.x << "," << c.y;
    EXPECT_NE(LoadingBackdropSky(0), LoadingBackdropSky(63)) << "the sky lightens downwards";
}

TEST(LoadingScreenPictures, TheLogoIsAnAmberPlateClearRoundItsCorners)
{
    const SkinAsset& logo = AssetOf(kLoadingLogoSkin);
    ASSERT_EQ(logo.pictures.size(), 1u);
    const SkinPicture& p = logo.pictures[0];
    ASSERT_EQ(p.width, kLoadingLogoWidth);
    ASSERT_EQ(p.height, kLoadingLogoHeight);
    EXPECT_EQ(At(p, 0, 0) >> 24, 0u);
    EXPECT_EQ(At(p, 255, 63) >> 24, 0u);
    EXPECT_EQ(At(p, 128, 0), kLoadingLogoRim);
    EXPECT_EQ(At(p, 128, 32), kLoadingLogoPlate);
    EXPECT_EQ(At(p, 10, 32), kLoadingLogoPlate);
}

TEST(LoadingScreenPictures, TheWheelsLitSpokeTurnsClockwiseFrameByFrame)
{
    const SkinAsset& wheel = AssetOf(kLoadingWheelSkin);
    ASSERT_EQ(wheel.pictures.size(), size_t(kLoadingWheelFrames));
    // Frame 0 lights the top, about a quarter turn on the right, half a turn the bottom.
    const struct
    {
        int32_t frame;
        uint32_t x, y;
    } cases[] = {{0, 16, 6}, {5, 26, 15}, {10, 16, 26}, {16, 6, 15}};
    for (const auto& c : cases) {
        const SkinPicture& p = wheel.pictures[size_t(c.frame)];
        EXPECT_EQ(At(p, c.x, c.y), kLoadingWheelLit) << c.frame;
        for (int32_t other = 0; other < kLoadingWheelFrames; ++other) {
            // Neighbouring frames may share the lit texel, so they are left out. The sequence
            // wraps: seen from frame 0 the last frame differs by kLoadingWheelFrames - 1 and
            // counts as a neighbour too.
            if (std::abs(other - c.frame) > 1 && std::abs(other - c.frame) < kLoadingWheelFrames - 1) {
                EXPECT_NE(At(wheel.pictures[size_t(other)], c.x, c.y), kLoadingWheelLit) << c.frame << " " << other;
            }
        }
    }
    EXPECT_EQ(At(wheel.pictures[0], 0, 0) >> 24, 0u) << "clear round the wheel";
}

} // namespace
