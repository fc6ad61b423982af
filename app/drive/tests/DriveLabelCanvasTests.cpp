// The drive picture's label canvas: a text blended into the picture where
// the label overlay puts it.

#include "DriveLabelCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace drivelabelcanvastest {

// The picture's box of pixels whose channels all lie at or above the floor
// (and how many), or none.
struct Ink
{
    int32_t count = 0;
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int32_t brightest = 0;
};

Ink Find(const drive::DrivePicture& p, int32_t floor)
{
    Ink ink;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t* c = &p.rgb[size_t(y * p.width + x) * 3];
            const int32_t low = std::min({c[0], c[1], c[2]});
            ink.brightest = std::max(ink.brightest, low);
            if (low < floor)
                continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

drive::DrivePicture Grey(int32_t width, int32_t height, uint8_t level)
{
    drive::DrivePicture p;
    p.width = width;
    p.height = height;
    p.rgb.assign(size_t(width * height) * 3, level);
    return p;
}

// A label drawn as the overlay draws one: the pen at its anchor, the text
// measured at its size and drawn half its width back along the line. Its
// ink stands above the baseline, centred on the anchor, as high as its size
// makes the font, and white where the ink is full; its shadow a pixel down
// and right is dark.
TEST(DriveLabelCanvas, ALabelStandsCentredOnItsAnchorAboveItsBaselineAtItsSize)
{
    struct Case
    {
        float size;
        float x, y;
    };
    const Case cases[] = {{1.0f, 100.0f, 40.0f}, {0.5f, 60.0f, 30.0f}, {2.0f, 120.0f, 70.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        drive::DrivePicture picture = Grey(240, 100, 128);
        drive::DriveLabelCanvas canvas(picture);
        const float white[4] = {1, 1, 1, 1};
        canvas.Setup(0, 0, 240, 100, white);
        canvas.MoveTo(c.x, c.y);
        canvas.Scale(c.size);
        canvas.SetColour(white);
        const float width = canvas.MeasureText("Turntable 1");
        EXPECT_GT(width, 4.0f * drive::DriveLabelCanvas::kLabelPixels * c.size) << "eleven letters' width";
        canvas.DrawText("Turntable 1", -width / 2.0f);
        EXPECT_EQ(canvas.CountDrawn(), 1);

        const Ink ink = Find(picture, 250);
        ASSERT_GT(ink.count, 10);
        EXPECT_NEAR((ink.left + ink.right + 1) / 2.0f, c.x, 2.0f) << "centred across";
        EXPECT_NEAR(float(ink.bottom), c.y - 1.0f, 1.5f) << "on its baseline (no descenders)";
        const float capitals = float(ink.bottom - ink.top + 1);
        const float pixels = drive::DriveLabelCanvas::kLabelPixels * c.size;
        EXPECT_GT(capitals, 0.55f * pixels);
        EXPECT_LT(capitals, 0.9f * pixels);
        // As wide as measured, less the glyphs' side bearings.
        EXPECT_LE(float(ink.right - ink.left + 1), width + 1.0f);
        EXPECT_GT(float(ink.right - ink.left + 1), 0.95f * width);
        // The shadow: darker than the grey the picture was, just below the ink's bottom.
        bool dark = false;
        for (int32_t x = ink.left; x <= ink.right + 1; ++x)
            dark = dark || picture.rgb[size_t((ink.bottom + 1) * 240 + x) * 3] < 64;
        EXPECT_TRUE(dark) << "a dark shadow a pixel down";
    }
}

// The colour's opacity fades the text into the picture; an opacity of 0,
// a size too small for a pixel or an empty text leave it as it was; a text
// partly off the picture draws only its pixels inside.
TEST(DriveLabelCanvas, OpacityFadesItAndWhatCannotShowLeavesThePicture)
{
    const float half[4] = {1, 1, 1, 0.5f};
    {
        drive::DrivePicture picture = Grey(200, 60, 0);
        drive::DriveLabelCanvas canvas(picture);
        canvas.Setup(0, 0, 200, 60, half);
        canvas.MoveTo(20.0f, 40.0f);
        canvas.DrawText("Turntable 1", 0.0f);
        const Ink ink = Find(picture, 1);
        EXPECT_GT(ink.count, 10);
        EXPECT_NEAR(ink.brightest, 128, 2) << "half of white over black";
    }
    struct Case
    {
        const char* what;
        float alpha, size;
        const char* text;
        float x, y;
        bool some;
    };
    const Case cases[] = {
        {"clear", 0.0f, 1.0f, "Turntable 1", 20.0f, 40.0f, false},
        {"too small", 1.0f, 0.02f, "Turntable 1", 20.0f, 40.0f, false},
        {"empty", 1.0f, 1.0f, "", 20.0f, 40.0f, false},
        {"over the top left", 1.0f, 1.0f, "Turntable 1", -40.0f, 8.0f, true},
        {"past the bottom right", 1.0f, 1.0f, "Turntable 1", 180.0f, 200.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive::DrivePicture picture = Grey(200, 60, 0);
        drive::DriveLabelCanvas canvas(picture);
        const float colour[4] = {1, 1, 1, c.alpha};
        canvas.Setup(0, 0, 200, 60, colour);
        canvas.Scale(c.size);
        canvas.MoveTo(c.x, c.y);
        canvas.DrawText(c.text, 0.0f);
        const Ink ink = Find(picture, 1);
        EXPECT_EQ(ink.count > 0, c.some);
        if (c.some) {
            EXPECT_EQ(ink.left, 0);
            EXPECT_EQ(ink.top, 0);
        }
    }
}

} // namespace drivelabelcanvastest
