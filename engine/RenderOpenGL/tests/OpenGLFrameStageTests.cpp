// The OpenGL draw and swap stages: the draw thread stays at most one frame
// ahead of the presents, views drawn for a window are fenced and presented
// once a frame, and the frame-timing ticker is drawn over presented frames.

#include "OpenGLServerFixture.h"
#include "RenderDrawStageOpenGL.h"
#include "RenderSwapStageOpenGL.h"
#include "TickerOpenGL.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderWorkStageManager.h"
#include "threads/ZelClock.h"
#include "views/RenderWindow.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace openglframestagetests {

using namespace E2;

// A stage that a swap stage presents for: SwapSync waits. Asked of a
// stopped stage, SwapSync answers false where it would have waited (and
// records nothing), so every case is decided on one thread.
struct PacedStage
{
    PacedStage()
    {
        stage.AttachSwapStage();
        stage.StartStage();
    }
    // SwapSync(frame) on the stopped stage: true when it had to wait.
    bool Waits(int32_t frame)
    {
        stage.SetActive(false);
        const int32_t before = stage.GetLastDrawnFrame();
        const bool waited = !stage.SwapSync(frame);
        EXPECT_EQ(stage.GetLastDrawnFrame(), waited ? before : frame);
        stage.SetActive(true);
        return waited;
    }
    RenderDrawStageOpenGL stage{nullptr};
};

TEST(OpenGLFrameStages, TheDrawThreadIsAtMostOneFrameAheadOfThePresents)
{
    PacedStage paced;
    RenderDrawStageOpenGL& stage = paced.stage;
    EXPECT_EQ(stage.GetLastDrawnFrame(), -1);
    EXPECT_EQ(stage.GetLastPresentedFrame(), 0);
    // The first frame after the start never waits, with nothing presented.
    EXPECT_FALSE(paced.Waits(1));
    // With the swap thread stalled, the second frame waits for the first's present.
    EXPECT_TRUE(paced.Waits(2));
    stage.SignalSwapDone(1);
    EXPECT_EQ(stage.GetLastPresentedFrame(), 1);
    EXPECT_FALSE(paced.Waits(2));

    // Released by a present on another thread.
    std::thread drawThread([&] { EXPECT_TRUE(stage.SwapSync(3)); });
    stage.SignalSwapDone(2);
    drawThread.join();
    EXPECT_EQ(stage.GetLastDrawnFrame(), 3);

    // A new start forgets the frame drawn last.
    stage.StartStage();
    EXPECT_FALSE(paced.Waits(10));

    // A stage no swap stage of ours presents for never waits.
    RenderDrawStageOpenGL alone(nullptr);
    EXPECT_TRUE(alone.SwapSync(1));
    alone.SetActive(false);
    EXPECT_TRUE(alone.SwapSync(2));
}

TEST(OpenGLFrameStages, FramesCompareBySignedDifferenceAcrossTheWrap)
{
    PacedStage paced;
    RenderDrawStageOpenGL& stage = paced.stage;
    EXPECT_FALSE(paced.Waits(INT32_MAX));
    EXPECT_TRUE(paced.Waits(INT32_MIN));
    stage.SignalSwapDone(INT32_MAX);
    EXPECT_FALSE(paced.Waits(INT32_MIN));
    // INT32_MIN follows INT32_MAX: its present is still to come.
    EXPECT_TRUE(paced.Waits(INT32_MIN + 1));
    stage.SignalSwapDone(INT32_MIN);
    EXPECT_FALSE(paced.Waits(INT32_MIN + 1));
}

// The swap stage's side without a device: an item the draw stage left no
// fence for is presented without a GPU wait, an item without a window adds
// no present, and the end of a frame tells the draw stage it is presented.
TEST(OpenGLFrameStages, TheSwapStageEndsEachFrameForTheDrawStage)
{
    RenderDrawStageOpenGL draw(nullptr);
    RenderSwapStageOpenGL swap(nullptr, &draw);
    draw.StartStage();
    ASSERT_TRUE(draw.SwapSync(1));
    auto* item = new DrawStateCache(7);
    EXPECT_EQ(draw.TakeSwapFence(item), nullptr);
    swap.WaitForDraw(item);
    EXPECT_EQ(swap.GetFenceWaits(), 0u);
    swap.Swap(nullptr, item, 1); // not a view: nothing to present
    swap.EndSwapFrame(1);
    EXPECT_EQ(swap.GetPresentCount(), 0u);
    EXPECT_EQ(draw.GetLastPresentedFrame(), 1);
    // The draw stage, paced by this swap stage, may go on to frame 2 at once.
    draw.SetActive(false);
    EXPECT_TRUE(draw.SwapSync(2));
    item->Release();
}

// A system window of the client's, at the device window's size.
struct ClientWindow : E2SystemWindow
{
    void GetClientSize(int32_t& width, int32_t& height) override
    {
        width = 64;
        height = 48;
    }
    void GetName(Zel::String& out) override { out = Zel::String("Stages"); }
};

class OpenGLFrameStageTest : public gltest::OpenGLServerTest
{
protected:
    RenderSwapStageOpenGL* Swap() const { return m_server.GetSwapStage(); }
    RenderDrawStageOpenGL* Draw() const
    {
        RenderWorkStageManager* stages = m_server.GetWorkStageManager();
        return stages ? dynamic_cast<RenderDrawStageOpenGL*>(stages->FindDrawStage()) : nullptr;
    }
    // Waits (in frames of the server's clock) until the swap stage presented
    // `count` more frames.
    bool WaitForPresents(uint64_t count)
    {
        const uint64_t until = Swap()->GetPresentCount() + count;
        for (int i = 0; i < 5000; ++i) {
            if (Swap()->GetPresentCount() >= until)
                return true;
            Zel::Sleep(2);
        }
        return false;
    }
    void ShowView()
    {
        ServerInterfaceMain* iface = m_server.GetInterface();
        m_window = iface->CreateRenderWindow(&m_system);
        ASSERT_NE(m_window, 0u);
        ASSERT_TRUE(iface->InitRenderWindow(m_window));
        m_view = iface->RegisterClientObject(KindViewport, Zel::String());
        ASSERT_EQ(iface->InitView(m_view, 8, 0, 64, 48, 0), ServerInterfaceMain::kResultQueued);
        const float clear[4] = {0.0f, 0.25f, 0.5f, 1.0f};
        iface->SetViewClearColour(m_view, clear);
        iface->SetWindowView(m_window, m_view);
        iface->SetViewEnabled(m_view, 1);
    }
    void TearDown() override
    {
        ServerInterfaceMain* iface = m_server.GetInterface();
        if (iface && m_view) {
            iface->SetWindowView(m_window, 0);
            iface->ReleaseViewResources(m_view);
            iface->ReleaseServerObject(&m_view);
        }
        if (iface && m_window)
            iface->ReleaseServerObject(&m_window);
        gltest::OpenGLServerTest::TearDown();
    }

    ClientWindow m_system;
    uint64_t m_window = 0;
    uint64_t m_view = 0;
};

TEST_F(OpenGLFrameStageTest, AViewForAWindowIsFencedAndPresentedOnceAFrame)
{
    ASSERT_NE(Swap(), nullptr);
    ASSERT_NE(Draw(), nullptr);
    EXPECT_FALSE(Swap()->IsTickerEnabled()); // off unless asked for
    const uint64_t idle = Swap()->GetPresentCount();
    ShowView();
    ASSERT_TRUE(WaitForPresents(3));
    EXPECT_GT(Swap()->GetPresentCount(), idle);
    // Every view drawn for the window left a fence, and the swap stage waited
    // on each it presented (the last may still be on its way).
    EXPECT_GE(Draw()->GetFencesMade(), 3u);
    EXPECT_GE(Swap()->GetFenceWaits(), 2u);
    EXPECT_LE(Swap()->GetFenceWaits(), Draw()->GetFencesMade());
    EXPECT_GT(Draw()->GetLastPresentedFrame(), 0);

    // With the ticker switched on, it is made and drawn over each present.
    Swap()->SetTickerEnabled(true);
    ASSERT_TRUE(WaitForPresents(3));
    EXPECT_TRUE(Swap()->IsTickerEnabled());
    int32_t sample = -1;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        if (TickerOpenGL* ticker = Swap()->GetTicker())
            sample = ticker->GetSampleIndex();
    }));
    EXPECT_GE(sample, 2); // one sample a drawn frame
}

} // namespace openglframestagetests
