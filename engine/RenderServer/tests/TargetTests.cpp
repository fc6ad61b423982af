/*
 * Builds offscreen targets from preset descriptions and checks the frames and views made with
 * them. The recording server notes the kind or the buffer and passes creation on to the base
 * class, so the tests see what was made and in which order. Each test hands its server to
 * OffscreenRenderTarget before creating anything and sets null at the end, because the server is a
 * local that dies with the test.
 */
#include "manager/RenderServerManager.h"
#include "textures/RenderTextureBuffer.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace E2;

// A server whose device targets and texture buffers are recorded.
struct TargetServer : RenderServerManager
{
    RenderTarget* CreateRenderTarget(RenderContext* context, OffscreenRenderTarget* target, int32_t kind,
                                     const RenderTargetDesc& desc) override
    {
        kinds.push_back(kind);
        return RenderServerManager::CreateRenderTarget(context, target, kind, desc);
    }
    RenderTextureBuffer* CreateTextureBuffer() override
    {
        auto* b = RenderServerManager::CreateTextureBuffer();
        buffers.push_back(b);
        return b;
    }
    std::vector<int32_t> kinds;
    // Plain pointers with no reference added, so the counts read by the tests belong to the code
    // under test. An entry must not be used once its last owner has let go.
    std::vector<RenderTextureBuffer*> buffers;
};

TEST(RenderTargets, AFrameForModeFiveHasOneColourAndOneDepthTarget)
{
    TargetServer server;
    OffscreenRenderTarget::SetServer(&server);
    const RenderTargetDesc desc = RenderViewManager::GetPresetDescription(5, 320, 200, false, 1);
    RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(&server, desc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(server.kinds, (std::vector<int32_t>{kTargetColour, kTargetDepth})); // no stencil in mode 5
    ASSERT_EQ(server.buffers.size(), 2u);
    EXPECT_STREQ(server.buffers[0]->GetDebugName().TextOrEmpty(), "colorTarget(0)");
    EXPECT_STREQ(server.buffers[1]->GetDebugName().TextOrEmpty(), "depthTarget");
    // Render targets count as loaded without a load.
    EXPECT_EQ(server.buffers[0]->GetLoadStatus(), 1);
    EXPECT_EQ(server.buffers[0]->GetRefCount(), 1); // the attachment's
    EXPECT_TRUE(frame->UsesTarget(server.buffers[1]));
    EXPECT_EQ(frame->GetWidth(), 320u);
    const TargetAttachment* depth = frame->FindAttachmentByName(Zel::PString("DepthTarget"));
    ASSERT_NE(depth, nullptr);
    // The lookup by name gives the frame's own depth attachment, not a copy.
    EXPECT_EQ(depth, &frame->GetDepth());
    EXPECT_EQ(frame->FindAttachmentByName(Zel::PString("ColorTarget1")), nullptr);
    EXPECT_EQ(frame->GetSampleCount(), 0);
    frame->SetTargetsState(7);
    EXPECT_EQ(frame->GetColour(0).target->GetRenderTarget()->state, 7u);
    // Each side is limited separately: width 320 against 100 becomes 100, while height 200 against
    // 300 stays 200.
    frame->ClampSize(100, 300);
    EXPECT_EQ(frame->GetWidth(), 100u);
    EXPECT_EQ(frame->GetHeight(), 200u);
    EXPECT_EQ(frame->GetFlag(), 0);
    // Keeps the buffer alive past the frame's release so that its count can still be read: 1 goes
    // to 2 here and back to 1 when the frame goes.
    server.buffers[0]->AddRef();
    frame->Release();
    EXPECT_EQ(server.buffers[0]->GetRefCount(), 1); // the frame let go
    server.buffers[0]->Release();

    // Multisampled colour: the frame reports the first colour target's samples.
    const RenderTargetDesc msaa = RenderViewManager::GetPresetDescription(3, 64, 64, false, 1);
    frame = RenderViewManager::CreateTargetFrame(&server, msaa);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetSampleCount(), 8);
    frame->Release();
    RenderTargetFrame empty;
    EXPECT_EQ(empty.GetSampleCount(), 0);
    OffscreenRenderTarget::SetServer(nullptr);
}

TEST(RenderTargets, AViewMakesItsMainTargetAndRemakesItOnResize)
{
    TargetServer server;
    OffscreenRenderTarget::SetServer(&server);
    auto* view = new RenderView(100, 100, false, 0);
    // The main target takes its size from these arguments, 64 by 32, not from the 100 by 100 given
    // to the constructor.
    ASSERT_TRUE(view->Init(4, 64, 32, 0, false));
    ASSERT_NE(view->GetMainTarget(), nullptr);
    EXPECT_EQ(view->GetMainTarget()->GetWidth(), 64u);
    view->Resize(128, 16);
    ASSERT_NE(view->GetMainTarget(), nullptr);
    EXPECT_EQ(view->GetMainTarget()->GetHeight(), 16u);
    EXPECT_EQ(server.buffers.size(), 2u); // one colour target each time
    // The view gives up its resources and then its last reference while the server is still set.
    view->ReleaseViewResources();
    view->Release();
    OffscreenRenderTarget::SetServer(nullptr);
}

} // namespace
