/*
 * Checks how texture regions are read from a config and what an absent one yields. The test nests
 * containers, hands them with a group to one UITextureRegions object and compares the textures
 * with the stored floats. The same object then reads an empty config, which shows that a read
 * replaces the earlier regions.
 */
#include "textures/UITextureRegions.h"

#include "draw/DisplayInterface.h"
#include "tests/ElementTestSupport.h"
#include "text/CXString.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace uitextureregionstest {

// Fetches the stored container back from params, so the caller's later writes go to the one the
// parent hands out.
TagContainer Region(TagContainer& params, const char* name)
{
    TagContainer region = TagContainer::MakeNew();
    params.SetSoup(Zel::PString(name), region);
    return params.GetSoup(Zel::PString(name));
}

TEST(UITextureRegions, RegionsAreReadInOrderAndAMissingOneDrawsNothing)
{
    TagContainer config = TagContainer::MakeNew();
    TagContainer params = TagContainer::MakeNew();
    config.SetSoup(Zel::PString("texture-params"), params);
    params = config.GetSoup(Zel::PString("texture-params"));
    TagContainer frame = Region(params, "frame");
    frame.SetInt(Zel::PString("texture-index"), 2);
    // Floats are cut to whole numbers before the size is taken: top 8.2 becomes 8, so the height
    // is 40 - 8 = 32, where 40 - 8.2 cut afterwards would give 31.
    frame.SetFloatArray(Zel::PString("coordinates"), std::vector<float>{4.7f, 8.2f, 36.9f, 40.0f});
    frame.SetFloatArray(Zel::PString("inset-top-left"), std::vector<float>{8.9f, 7.0f});
    frame.SetFloatArray(Zel::PString("inset-bottom-right"), std::vector<float>{6.0f, 5.5f});
    TagContainer bare = Region(params, "bare");
    // Missing coordinates count as 0, so left 1 and right 0 give the width 0 - 1 = -1.
    bare.SetFloatArray(Zel::PString("coordinates"), std::vector<float>{1.0f});

    TextureGroup group(CXString("skin"), nullptr);
    UITextureRegions regions;
    regions.Read(config, &group);
    ASSERT_EQ(regions.GetCount(), 2u);
    const JUITexture& a = regions.GetTexture(0);
    EXPECT_EQ(a.group, &group);
    EXPECT_EQ(a.textureIndex, 2);
    EXPECT_EQ(std::make_tuple(a.sourceX, a.sourceY, a.sourceWidth, a.sourceHeight), std::make_tuple(4, 8, 32, 32));
    EXPECT_EQ(std::make_tuple(a.insetLeft, a.insetTop, a.insetRight, a.insetBottom), std::make_tuple(8, 7, 6, 5));
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(a.colour[3], 1.0f);
    const JUITexture& b = regions.GetTexture(1);
    EXPECT_EQ(std::make_tuple(b.sourceX, b.sourceY, b.sourceWidth, b.sourceHeight), std::make_tuple(1, 0, -1, 0));
    EXPECT_EQ(regions.GetTexture(2).group, nullptr);

    // A region past the end, and one that is empty, draw nothing.
    uitest::RecordingDrawTarget target;
    target.skinWidth = 64;
    target.skinHeight = 64;
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    JUITexture::SetDrawContext(display.get());
    JUITexture::Draw(regions.GetTexture(7), UIClipRect{0, 0, 100, 50}, 1.0f);
    // display.get() passes no ownership, so the context is cleared before display is freed.
    JUITexture::SetDrawContext(nullptr);
    display->End();
    EXPECT_EQ(target.TriangleCount(), 0u);

    // A config without regions reads none.
    regions.Read(TagContainer::MakeNew(), &group);
    EXPECT_EQ(regions.GetCount(), 0u);
}

} // namespace uitextureregionstest
