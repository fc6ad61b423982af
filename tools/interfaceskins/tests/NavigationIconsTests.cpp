/*
 * Checks the navigation icon skin from two sides: as found in the installation's list, by KUID,
 * folder and file names, and texel by texel as NavigationIconAsset makes it. The texel test
 * gathers a mask of each icon's sign as it goes and compares the masks only after the loop.
 */
#include "NavigationIcons.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace interfaceskins;

// The skin the navigation points name, among the installation's skins, with
// its ten icons in entry order.
TEST(NavigationIcons, TheTenIconsAreASkinOfTheInstallationUnderTheKUIDTheNavigationPointsName)
{
    const SkinAsset* found = nullptr;
    for (const SkinAsset& skin : InterfaceSkinAssets())
        if (skin.kuid == KUID(401543, 1162, 0))
            found = &skin;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->folder, "hud-nav-icons");
    ASSERT_EQ(found->pictures.size(), size_t(kNavigationIconCount));
    for (int32_t n = 0; n < kNavigationIconCount; ++n)
        EXPECT_EQ(found->pictures[size_t(n)].file, "icon" + std::to_string(n) + ".texture");
}

// Each icon: a disc of its own colour with a dark rim and a white sign, the
// corners clear; no two signs alike.
TEST(NavigationIcons, EachIconIsItsOwnWhiteSignOnADiscOfItsColour)
{
    const SkinAsset icons = NavigationIconAsset();
    // Masks of the sign texels, one bool a texel in row order. Disc colour is left out, so two
    // icons with the same sign on different discs collapse into one entry and the final count
    // falls short.
    std::set<std::vector<bool>> signs;
    for (int32_t n = 0; n < kNavigationIconCount; ++n) {
        const SkinPicture& p = icons.pictures[size_t(n)];
        ASSERT_EQ(p.width, kNavigationIconSide);
        ASSERT_EQ(p.height, kNavigationIconSide);
        const auto at = [&p](uint32_t x, uint32_t y) { return p.texels[size_t(y) * p.width + x]; };
        const std::pair<uint32_t, uint32_t> corners[] = {{0, 0}, {31, 0}, {0, 31}, {31, 31}};
        for (const auto& [x, y] : corners)
            EXPECT_EQ(at(x, y) >> 24, 0u) << n << ": a clear corner";
        EXPECT_EQ(at(16, 1), 0xFF1C2028u) << n << ": the rim";
        std::vector<bool> sign;
        size_t disc = 0, white = 0;
        for (uint32_t t : p.texels) {
            disc += t == kNavigationIconDiscs[n] ? 1 : 0;
            white += t == kNavigationIconSign ? 1 : 0;
            sign.push_back(t == kNavigationIconSign);
        }
        // Lower bounds only, so a shape can be redrawn without touching the test, while a blank or
        // wrongly coloured icon fails.
        EXPECT_GT(disc, 200u) << n;
        EXPECT_GT(white, 40u) << n;
        signs.insert(sign);
    }
    EXPECT_EQ(signs.size(), size_t(kNavigationIconCount));
    EXPECT_EQ(std::set<uint32_t>(std::begin(kNavigationIconDiscs), std::end(kNavigationIconDiscs)).size(),
              size_t(kNavigationIconCount));
}

} // namespace
