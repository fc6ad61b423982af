/*
 * Draws a skin region, a progress bar and a line into a recording target, then checks the vertices
 * that come out. Every test builds a RecordingDrawTarget, opens a DisplayInterface on it with
 * Begin, draws, and reads target.calls. The region tests also hand the display to
 * JUITexture::SetDrawContext, which is shared static state, and set it back to null before the
 * display is destroyed. The bar and the line get the display as an argument of Draw instead.
 */
#include "ElementTestSupport.h"

#include "draw/DisplayInterface.h"
#include "draw/JUITexture.h"

#include "text/CXString.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

struct Quad
{
    float x0, y0, x1, y1, u0, v0, u1, v1;
};

// Takes vertices 0 and 2 of each recorded call as opposite corners of a rectangle, so a call has
// to hold exactly one quad.
std::vector<Quad> Quads(const uitest::RecordingDrawTarget& target)
{
    std::vector<Quad> quads;
    for (const auto& call : target.calls) {
        EXPECT_EQ(call.vertices.size(), 4u);
        const UIVertex& a = call.vertices[0];
        const UIVertex& c = call.vertices[2];
        quads.push_back(Quad{a.x, a.y, c.x, c.y, a.u, a.v, c.u, c.v});
    }
    return quads;
}

TEST(JUITexture, NineSlicesKeepTheirCorners)
{
    uitest::RecordingDrawTarget target;
    target.skinWidth = 32;
    target.skinHeight = 32;
    TextureGroup group(CXString("skin"), nullptr);
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    JUITexture region;
    region.group = &group;
    region.sourceWidth = 32;
    region.sourceHeight = 32;
    // With 8 of the 32 texels cut off on each side, the corners stay 8 by 8 while the centre
    // stretches to 100 - 16 = 84 by 50 - 16 = 34.
    region.insetLeft = region.insetTop = region.insetRight = region.insetBottom = 8;
    JUITexture::SetDrawContext(display.get());
    JUITexture::Draw(region, UIClipRect{0, 0, 100, 50}, 1.0f);
    JUITexture::SetDrawContext(nullptr);
    display->End();

    // The insets as texture coordinates: 8/32 = 0.25 and 24/32 = 0.75.
    const float q = 8.0f / 32.0f;
    const float t = 24.0f / 32.0f;
    // Entries are compared by position, so this table also fixes the drawing order: edges,
    // corners, then the centre.
    const Quad expected[] = {
        {8, 0, 92, 8, q, 0, t, q},       // top
        {8, 42, 92, 50, q, t, t, 1},     // bottom
        {0, 8, 8, 42, 0, q, q, t},       // left
        {92, 8, 100, 42, t, q, 1, t},    // right
        {0, 0, 8, 8, 0, 0, q, q},        // top-left
        {92, 0, 100, 8, t, 0, 1, q},     // top-right
        {0, 42, 8, 50, 0, t, q, 1},      // bottom-left
        {92, 42, 100, 50, t, t, 1, 1},   // bottom-right
        {8, 8, 92, 42, q, q, t, t},      // centre
    };
    const auto quads = Quads(target);
    // This has to be fatal, because the loop below indexes nine entries.
    ASSERT_EQ(quads.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        const Quad& a = quads[i];
        const Quad& e = expected[i];
        EXPECT_EQ(std::make_tuple(a.x0, a.y0, a.x1, a.y1), std::make_tuple(e.x0, e.y0, e.x1, e.y1)) << i;
        EXPECT_FLOAT_EQ(a.u0, e.u0) << i;
        EXPECT_FLOAT_EQ(a.v0, e.v0) << i;
        EXPECT_FLOAT_EQ(a.u1, e.u1) << i;
        EXPECT_FLOAT_EQ(a.v1, e.v1) << i;
    }
    // One bind of the skin serves all nine pieces.
    EXPECT_EQ(target.skinBinds, 1);
}

TEST(JUITexture, RepeatedCentresAreCroppedAndClipped)
{
    uitest::RecordingDrawTarget target;
    target.skinWidth = 32;
    target.skinHeight = 32;
    TextureGroup group(CXString("skin"), nullptr);
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    display->PushState();
    // The area is 45 wide and a tile 10, which makes five tiles with the fifth cropped to 5. The
    // clip at 30 leaves three of them.
    display->ClipToRect(0, 0, 30, 600);
    JUITexture region;
    region.group = &group;
    region.sourceWidth = 10;
    region.sourceHeight = 10;
    region.flags = JUITexture::kRepeatCentreAcross;
    JUITexture::SetDrawContext(display.get());
    JUITexture::Draw(region, UIClipRect{0, 0, 45, 10}, 0.5f);
    JUITexture::SetDrawContext(nullptr);
    display->End();
    // Tiles at 0, 10 and 20 fit the clip; the one at 30 and the cropped last one are clipped away.
    const auto quads = Quads(target);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_FLOAT_EQ(quads[2].x0, 20.0f);
    EXPECT_FLOAT_EQ(quads[2].x1, 30.0f);
    // Half opacity is 0.5 x 255 = 127.5, expected as 127 in the top byte of the colour.
    EXPECT_EQ(target.calls[0].vertices[0].colour >> 24, 127u);

    // Nothing without a group, a context or an area.
    target.calls.clear();
    // The draw context is already null here, so this call lacks both a context and a group.
    region.group = nullptr;
    JUITexture::Draw(region, UIClipRect{0, 0, 45, 10}, 1.0f);
    EXPECT_TRUE(target.calls.empty());
}

} // namespace

#include "controls/ILine.h"
#include "controls/IProgress.h"

namespace {

TEST(IProgress, TexturedAndFlatBars)
{
    struct Case
    {
        float progress;
        size_t texturedQuads;
    };
    // Frame (nine pieces) + reached part + remaining part: at 0 the reached part
    // has no width (nothing drawn), at 1 nothing remains.
    const Case cases[] = {{0.0f, 10}, {0.5f, 11}, {1.0f, 10}};
    for (const Case& c : cases) {
        // A new target for each case keeps the call counts from adding up.
        uitest::RecordingDrawTarget target;
        target.skinWidth = 128;
        target.skinHeight = 32;
        auto display = std::make_unique<DisplayInterface>();
        display->Begin(0, 0, 800, 600, &target);
        IProgress bar;
        bar.left = 0;
        bar.top = 0;
        bar.right = 200;
        bar.bottom = 20;
        bar.progress = c.progress;
        bar.Draw(*display);
        EXPECT_EQ(target.calls.size(), c.texturedQuads) << c.progress;
        if (c.progress == 0.5f) {
            // The reached part runs from 4 inside the left edge to 4 before the middle.
            EXPECT_FLOAT_EQ(target.calls[9].vertices[0].x, 4.0f);
            // Half of 200 is 100, less the gap of 4. Call 9 is the first one after the nine frame
            // pieces.
            EXPECT_FLOAT_EQ(target.calls[9].vertices[2].x, 96.0f);
        }
        // Emptied so that calls 0 and 1 below belong to the flat bar alone.
        target.calls.clear();
        bar.useTextures = false;
        bar.progress = 0.25f;
        bar.Draw(*display);
        ASSERT_EQ(target.calls.size(), 2u);
        // A quarter of the 200 wide bar ends at x 50. Call 0 is the opaque black quad drawn before
        // it.
        EXPECT_FLOAT_EQ(target.calls[1].vertices[1].x, 50.0f);
        EXPECT_EQ(target.calls[0].vertices[0].colour, 0xFF000000u);
        display->End();
    }
}

TEST(ILine, DrawsOneOpaqueWhiteQuad)
{
    uitest::RecordingDrawTarget target;
    auto display = std::make_unique<DisplayInterface>();
    display->Begin(0, 0, 800, 600, &target);
    ILine line;
    line.left = 10;
    line.top = 10;
    line.right = 110;
    line.bottom = 12;
    line.Draw(*display);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_TRUE(target.calls[0].atlasBound);
    display->End();
}

} // namespace
