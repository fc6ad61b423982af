/*
 * Draws a known picture into a view's texture, asks for that texture through the server interface
 * and compares the returned bytes with the picture. Work is split over three threads: the test
 * thread makes the interface calls, the queue thread touches the view, and the device thread
 * draws. The drawing has to be finished before the extraction is asked for, since a later frame
 * serves it.
 */
#include "DrawInterfaceOpenGL.h"
#include "OpenGLServerFixture.h"
#include "FrameBufferManagerOpenGL.h"
#include "RenderContextOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "RenderTextureBufferOpenGL.h"
#include "TextureExtractorOpenGL.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "textures/SharedTextureManager.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

using namespace E2;

namespace {

constexpr const char* kDataFolder = VOSK_SOURCE_DIR "/data";

// The server fixture with the quad drawer.
class OpenGLViewReadBack : public gltest::OpenGLServerTest
{
protected:
    // The quad drawer is released first, while the base fixture's device objects still exist.
    void ReleaseDeviceObjects() override
    {
        m_draw.Release();
        OpenGLServerTest::ReleaseDeviceObjects();
    }

    DrawInterfaceOpenGL m_draw{kDataFolder};
};

} // namespace

// A client's view renders into the client's texture; a read-back asked for
// through the interface is served by the next frame that draws the view:
// what comes back is what was drawn into the texture, pixel for pixel.
TEST_F(OpenGLViewReadBack, TheFrameThatDrawsAViewReadsItsTextureBack)
{
    // Unequal sides, so that swapped width and height can't go unnoticed.
    constexpr int32_t kWidth = 16, kHeight = 8;
    ServerInterfaceMain* iface = m_server.GetInterface();
    ASSERT_NE(iface, nullptr);
    SharedTextureManager::Image image;
    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kBleedingObvious, kWidth, kHeight, image));
    RenderTextureBuffer* picture = LoadTexels(image.texels32, kWidth, kHeight);
    ASSERT_EQ(picture->GetLoadStatus(), 1);

    uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
    ASSERT_NE(view, 0u);
    RenderTextureBuffer* texture = m_server.CreateTextureBuffer();
    // The interface takes objects as 64-bit handles, which are the object pointers themselves; the
    // view handle is cast back in the same way below.
    const uint64_t t = reinterpret_cast<uint64_t>(texture);
    ASSERT_EQ(iface->CreateViewTarget(view, t, RenderView::kUpdateOnDemand, kWidth, kHeight),
              ServerInterfaceMain::kResultQueued);
    iface->SetViewEnabled(view, 1);
    RenderTargetFrame* target = nullptr;
    // Creating the target was only queued, so it is looked up on the queue thread. The reference
    // taken there keeps it alive for the device thread's drawing and is given back at the end.
    ASSERT_TRUE(OnQueueThread([&] {
        auto* v = reinterpret_cast<RenderView*>(view);
        target = v->GetOwnTarget();
        if (target)
            target->AddRef();
    }));
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->GetColour(0).target, texture);

    // Stands in for the view's drawing: the picture over the whole target.
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        ASSERT_TRUE(m_context.Initialize(nullptr, 0));
        ASSERT_TRUE(Frames()->BindAttachments(&m_context, target));
        const float white[4] = {1, 1, 1, 1};
        const float lower[2] = {0, 0};
        const float upper[2] = {1, 1};
        EXPECT_TRUE(m_draw.DrawQuad(&m_context, dynamic_cast<RenderTextureBufferOpenGL*>(picture), false, white,
                                    lower, upper, 0));
        // Unbinds the target, then waits for the GPU, so the picture is complete in the texture
        // before any read-back can start.
        Frames()->BindAttachments(&m_context, nullptr);
        glFinish();
    }));

    ExtractionWait heard;
    TextureExtractorMain* extractor = iface->CreateTextureExtractor();
    ASSERT_NE(dynamic_cast<TextureExtractorOpenGL*>(extractor), nullptr);
    // The completion has to be in place before the extractor is handed over, as a frame may serve
    // it at any time afterwards.
    ASSERT_TRUE(extractor->Request(1, heard.Completion()));
    iface->ExtractViewTexture(view, extractor);
    ASSERT_TRUE(heard.Wait(std::chrono::seconds(10))) << "no frame served the read-back";
    EXPECT_EQ(heard.Status(), 1);
    EXPECT_GT(heard.Tag(), 0u); // the number of the frame that drew the view
    EXPECT_EQ(extractor->GetResultCode(), 0);
    EXPECT_EQ(extractor->GetTag(), heard.Tag());
    uint32_t width = 0, height = 0;
    extractor->GetSize(width, height);
    EXPECT_EQ(width, uint32_t(kWidth));
    EXPECT_EQ(height, uint32_t(kHeight));
    const std::vector<uint8_t>* level = extractor->GetLevelData(0);
    ASSERT_NE(level, nullptr);
    // Four bytes a texel: 16 * 8 * 4 = 512. The sizes must agree before memcmp uses one of them
    // for both buffers.
    ASSERT_EQ(level->size(), image.texels32.size() * 4);
    EXPECT_EQ(std::memcmp(level->data(), image.texels32.data(), level->size()), 0);
    // The completion must run exactly once, not again for later frames.
    EXPECT_EQ(heard.Calls(), 1);

    extractor->Release();
    target->Release();
    // The view's resources are let go on the queue thread, and before the handle itself is
    // released.
    ASSERT_TRUE(OnQueueThread([&] { reinterpret_cast<RenderView*>(view)->ReleaseViewResources(); }));
    iface->ReleaseServerObject(&view);
    texture->Release();
    picture->Release();
}
