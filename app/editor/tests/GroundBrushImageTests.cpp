#include "EditorTestDatabase.h"

#include "ground/GroundEditing.h"
#include "textures/GroundTextureSpec.h"

#include <gtest/gtest.h>

// The sample's soft brush reads as the program makes its spec: a 64 by 64
// grey image, white in the middle, black in the corners, the same along
// both axes. An asset that is no ground brush gives an empty image.
TEST(GroundBrushImage, TheSampleSoftBrushReadsAsAGreyHillWhiteInTheMiddle)
{
    ASSERT_TRUE(editortest::SampleInstalled());
    GroundHeightBitmap image;
    ASSERT_TRUE(LoadGroundBrushImage(editortest::kSoftBrush, image));
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    const auto grey = [&](int32_t x, int32_t y) { return int32_t(image.At(x, y) & 0xFF); };
    EXPECT_EQ(grey(32, 32), 255);
    EXPECT_EQ(grey(31, 31), 255);
    EXPECT_EQ(grey(0, 0), 0);
    EXPECT_EQ(grey(63, 63), 0);
    EXPECT_EQ(grey(16, 32), grey(32, 16));
    EXPECT_GT(grey(16, 32), 0);
    EXPECT_LT(grey(16, 32), 255);
    EXPECT_EQ(image.At(16, 32), GroundHeightBitmap::Grey(uint8_t(grey(16, 32)))) << "grey, opaque";

    GroundHeightBitmap none;
    EXPECT_FALSE(LoadGroundBrushImage(editortest::kHut, none));
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.pixels.empty());
}
