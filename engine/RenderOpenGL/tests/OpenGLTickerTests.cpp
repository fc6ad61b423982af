#include "OpenGLServerFixture.h"
#include "TickerOpenGL.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>

namespace glticker {

using namespace E2;

// Unit-box height of a transformed vertex.
float UnitY(const TickerOpenGL::Vertex& v)
{
    return (v.y + 1.0f) / 0.5f;
}

bool Red(const TickerOpenGL::Vertex& v)
{
    return v.colour[0] == 255 && v.colour[1] == 0 && v.colour[2] == 0 && v.colour[3] == 255;
}

// Runs the ticker through frames of the given lengths, each drawn and swapped.
void RunFrames(TickerOpenGL& ticker, double& now, double step, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i) {
        now += step;
        ticker.Update(now);
        ticker.MarkSwapAt(now);
    }
}

TEST(OpenGLTicker, ASteadySixtyFramesASecondKeepsTheGraphsFlatAndTheHandsInStep)
{
    TickerOpenGL ticker;
    TickerOpenGL::SetFrameCounter(0);
    double now = 0.0;
    // The constructor read the clock: the first intervals are long until the
    // history has turned over once.
    ticker.Update(now);
    ticker.MarkSwapAt(now);
    RunFrames(ticker, now, 1.0 / 60.0, 299);
    TickerOpenGL::SetFrameCounter(300);
    now = 300.0 / 60.0;
    ticker.Update(now);
    const auto& v = ticker.GetVertices();
    ASSERT_EQ(v.size(), size_t(TickerOpenGL::kVertices));
    ASSERT_EQ(ticker.GetIndices().size(), size_t(TickerOpenGL::kIndices));
    for (int32_t i = TickerOpenGL::kFirstLineVertex; i < TickerOpenGL::kFirstLineVertex + 1020; ++i)
        ASSERT_NEAR(UnitY(v[size_t(i)]), 0.45f, 1e-3f) << i;
    // Both hands at one angle: the second is the first moved 0.5 across.
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_NEAR(v[size_t(16 + i)].x - v[size_t(4 + i)].x, 0.45f * 0.5f, 1e-4f) << i;
        EXPECT_NEAR(v[size_t(16 + i)].y, v[size_t(4 + i)].y, 1e-4f) << i;
        EXPECT_TRUE(Red(v[size_t(4 + i)]));
    }
    // The background box and the clip-space layout.
    EXPECT_FLOAT_EQ(v[0].x, 0.55f);
    EXPECT_FLOAT_EQ(v[0].y, -1.0f);
    EXPECT_FLOAT_EQ(v[2].x, 1.0f);
    EXPECT_FLOAT_EQ(v[2].y, -0.5f);
    EXPECT_EQ(v[0].colour[0], 128);
    EXPECT_EQ(v[0].colour[3], 128);
    for (uint16_t index : ticker.GetIndices())
        EXPECT_LT(index, 28u);
}

TEST(OpenGLTicker, ASlowFrameSpikesAndTheRedLineMarksIt)
{
    TickerOpenGL ticker;
    double now = 0.0;
    ticker.Update(now);
    ticker.MarkSwapAt(now);
    RunFrames(ticker, now, 1.0 / 60.0, 300);
    RunFrames(ticker, now, 1.0 / 30.0, 1);
    RunFrames(ticker, now, 1.0 / 60.0, 1);
    const auto& v = ticker.GetVertices();
    bool spike = false;
    for (int32_t i = TickerOpenGL::kFirstLineVertex; i < TickerOpenGL::kFirstLineVertex + 510; ++i)
        spike = spike || std::fabs(UnitY(v[size_t(i)]) - 0.85f) < 1e-3f;
    EXPECT_TRUE(spike);
    // The last two lines: green at the smallest, red at the largest interval.
    const TickerOpenGL::Vertex& green = v[size_t(TickerOpenGL::kVertices - 4)];
    const TickerOpenGL::Vertex& red = v[size_t(TickerOpenGL::kVertices - 2)];
    EXPECT_EQ(green.colour[1], 255);
    EXPECT_NEAR(UnitY(green), 0.45f, 1e-3f);
    EXPECT_TRUE(Red(red));
    EXPECT_NEAR(UnitY(red), 0.85f, 1e-3f);
    EXPECT_EQ(ticker.GetSampleIndex(), (1 + 300 + 1 + 1) % 256);
}

using OpenGLTickerDrawTest = gltest::OpenGLServerTest;

TEST_F(OpenGLTickerDrawTest, TheTickerDrawsIntoTheBackBuffer)
{
    uint8_t box[4] = {};
    uint8_t outside[4] = {};
    bool created = false;
    // Both hands upright (time 0, frame 0), so neither sweeps over the
    // sampled pixel whatever the clock and the frames of earlier tests say.
    TickerOpenGL::SetFrameCounter(0);
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        TickerOpenGL ticker;
        created = ticker.Create();
        if (!created)
            return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glViewport(0, 0, 64, 48);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ticker.DrawAt(0.0);
        glFinish();
        glReadPixels(62, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, box);     // inside the box, clear of lines
        glReadPixels(10, 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside); // top left, untouched
        glDisable(GL_BLEND);
    }));
    ASSERT_TRUE(created);
    // (128, 0, 128) at alpha 128 over black.
    EXPECT_NEAR(box[0], 64, 2);
    EXPECT_EQ(box[1], 0);
    EXPECT_NEAR(box[2], 64, 2);
    EXPECT_EQ(outside[0], 0);
    EXPECT_EQ(outside[2], 0);
}

} // namespace glticker
