#include "EditorToolIcons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace {

using namespace interfaceskins;

// Texels of a picture that differ from their row's face (the colour near the
// right end, where no sign is drawn), rims left out: where the sign is.
std::set<std::pair<uint32_t, uint32_t>> SignTexels(const SkinPicture& p)
{
    std::set<std::pair<uint32_t, uint32_t>> sign;
    for (uint32_t y = 2; y + 2 < p.height; ++y) {
        const uint32_t face = p.texels[size_t(y) * p.width + p.width - 8];
        for (uint32_t x = 2; x + 2 < p.width; ++x) {
            const uint32_t t = p.texels[size_t(y) * p.width + x];
            int32_t apart = 0;
            for (int shift : {0, 8, 16})
                apart = std::max(apart, std::abs(int32_t((t >> shift) & 0xFF) - int32_t((face >> shift) & 0xFF)));
            if (apart >= 48)
                sign.insert({x, y});
        }
    }
    return sign;
}

// Each tool's skin: its own folder and KUID in the editor's block, a normal
// and a highlighted picture of the button's size, the sign inside its box at
// the left end (the label's room to its right stays plain) and the same in
// both, the highlighted face lighter, and no two tools with one sign.
TEST(EditorToolIcons, EachToolHasItsOwnSignInsideItsBoxOnANormalAndAHighlightedFace)
{
    const std::vector<SkinAsset> icons = EditorToolIconAssets();
    ASSERT_EQ(icons.size(), 21u);
    std::set<std::string> folders;
    std::vector<std::set<std::pair<uint32_t, uint32_t>>> signs;
    for (size_t i = 0; i < icons.size(); ++i) {
        const SkinAsset& icon = icons[i];
        SCOPED_TRACE(icon.folder);
        EXPECT_EQ(icon.folder.rfind("editor-tool-", 0), 0u);
        EXPECT_TRUE(folders.insert(icon.folder).second);
        EXPECT_EQ(icon.kuid, KUID(-1, kEditorToolIconFirst + int32_t(i), 127));
        EXPECT_LE(icon.kuid.contentId, kEditorToolIconLast);
        ASSERT_EQ(icon.pictures.size(), 2u);
        const SkinPicture& normal = icon.pictures[0];
        const SkinPicture& lit = icon.pictures[1];
        for (const SkinPicture* p : {&normal, &lit}) {
            EXPECT_EQ(p->width, kEditorToolIconWidth);
            EXPECT_EQ(p->height, kEditorToolIconHeight);
        }
        const auto sign = SignTexels(normal);
        EXPECT_GT(sign.size(), 40u) << "a sign a user can see";
        for (const auto& [x, y] : sign) {
            EXPECT_TRUE(x >= kSignLeft && x < kSignLeft + kSignWidth && y >= kSignTop && y < kSignTop + kSignHeight)
                << "outside the sign's box at " << x << "," << y;
        }
        // The same sign (its blended edges aside, as they mix with another face).
        const auto litSign = SignTexels(lit);
        size_t common = 0;
        for (const auto& texel : litSign)
            common += sign.count(texel);
        EXPECT_GE(common * 10, std::max(sign.size(), litSign.size()) * 7) << "the highlighted picture shows the same sign";
        const uint32_t face = normal.texels[size_t(16) * normal.width + 100];
        const uint32_t litFace = lit.texels[size_t(16) * lit.width + 100];
        EXPECT_GT(litFace & 0xFF, face & 0xFF) << "the highlighted face is lighter";
        for (size_t j = 0; j < signs.size(); ++j)
            EXPECT_NE(signs[j], sign) << "the same sign as " << icons[j].folder;
        signs.push_back(sign);
    }
}

} // namespace
