// Frames drawn by the render server's own pipeline on Mesa: a view's scene
// pass clears its main target, the compositor brings it into the view's own
// target, and interface components are drawn over it; the view's read-back
// returns what was drawn.

#include "OpenGLServerFixture.h"
#include "RendererSelfTestFrame.h"
#include "interface/VertexDecl.h"
#include "resources/RenderUIComponent.h"
#include "server/ServerInterfaceMain.h"
#include "stages/RenderDrawStage.h"
#include "stages/RenderStages.h"
#include "stages/RenderWorkStageManager.h"
#include "textures/SharedTextureManager.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace openglpipelinetests {

using gltest::Pixel;
using namespace E2;

// The helpers make client objects through the server interface and hand back their handles at
// once. A buffer may still be loading when its helper returns, so a test calls WaitLoaded on each
// handle before it adds a component that draws from the buffer.
class OpenGLPipeline : public gltest::OpenGLServerTest
{
protected:
    // A quad of two triangles over the pixels [x0, x1) x [y0, y1) with
    // texture coordinates 0 to 1.
    uint64_t LoadQuad(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        ServerInterfaceMain* iface = m_server.GetInterface();
        // The corners run round the quad in order, so the index list 0, 1, 2, 0, 2, 3 from
        // LoadIndices splits it along the diagonal from corner 0 to corner 2. Changing the order
        // here means changing it there.
        const VertexP3fC01CT02f corners[4] = {
            {x0, y0, 0, colour, 0, 0}, {x1, y0, 0, colour, 1, 0}, {x1, y1, 0, colour, 1, 1}, {x0, y1, 0, colour, 0, 1}};
        uint64_t vertices = iface->RegisterClientObject(KindVertexBuffer, Zel::String());
        iface->SetVertexBufferDecl(vertices, GetVertexDeclP3fC01CT02f());
        auto* bytes = new uint8_t[sizeof corners];
        // The load may still be pending after this function returns, when the local array is gone,
        // so the interface is given a heap block instead.
        std::memcpy(bytes, corners, sizeof corners);
        EXPECT_TRUE(iface->LoadBufferData(vertices, bytes, 4, sizeof(VertexP3fC01CT02f), true, true, nullptr));
        return vertices;
    }
    uint64_t LoadIndices()
    {
        ServerInterfaceMain* iface = m_server.GetInterface();
        const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
        uint64_t indices = iface->RegisterClientObject(KindIndexBuffer, Zel::String());
        auto* bytes = new uint8_t[sizeof order];
        std::memcpy(bytes, order, sizeof order);
        EXPECT_TRUE(iface->LoadBufferData(indices, bytes, 6, 2, true, true, nullptr));
        return indices;
    }
    // Polls the load state: 2 keeps the wait going, 1 is success, and another value ends it at
    // once as a failure. With 2000 tries and a 2 ms sleep after each, a load that never finishes
    // gives up after about 4 seconds instead of hanging the test.
    bool WaitLoaded(uint64_t buffer)
    {
        for (int i = 0; i < 2000; ++i) {
            const int32_t state = m_server.GetInterface()->GetBufferLoadState(buffer);
            if (state != 2)
                return state == 1;
            Zel::Sleep(2);
        }
        return false;
    }
};

std::string PixelText(const Pixel& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}


TEST_F(OpenGLPipeline, AViewIsClearedCompositedAndGivenItsInterfaceComponents)
{
    constexpr int32_t kSize = 64;
    ServerInterfaceMain* iface = m_server.GetInterface();
    // The view draws its scene pass into a main target of its own and
    // composites into the client's texture.
    uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
    // The result says only that the work was queued. Whether the view and its target really work
    // is shown later, by the read-back.
    ASSERT_EQ(iface->InitView(view, 8, 0, kSize, kSize, 0), ServerInterfaceMain::kResultQueued);
    RenderTextureBuffer* texture = m_server.CreateTextureBuffer();
    ASSERT_EQ(
        iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(texture), RenderView::kUpdateOnDemand, kSize, kSize),
        ServerInterfaceMain::kResultQueued);
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    iface->SetViewClearColour(view, clear);
    iface->SetViewEnabled(view, 1);

    // The placeholder texture at 32 x 32 over the middle half, one texel a pixel.
    SharedTextureManager::Image image;
    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kBleedingObvious, 32, 32, image));
    RenderTextureBuffer* picture = LoadTexels(image.texels32, 32, 32);
    uint64_t quad = LoadQuad(16, 16, 48, 48, 0xFFFFFFFFu);
    uint64_t indices = LoadIndices();
    // A component whose buffers were still loading could leave the middle of the frame undrawn, so
    // the test waits for both first.
    ASSERT_TRUE(WaitLoaded(quad));
    ASSERT_TRUE(WaitLoaded(indices));
    RenderUIComponent* component =
        iface->AddUIComponent(view, 0, quad, indices, reinterpret_cast<uint64_t>(picture), 0, 0, 0);
    ASSERT_NE(component, nullptr);

    ExtractionWait heard;
    TextureExtractorMain* extractor = iface->CreateTextureExtractor();
    // The request and its completion are set up before the view gets the extractor, so the wait
    // below has something to hear.
    ASSERT_TRUE(extractor->Request(1, heard.Completion()));
    iface->ExtractViewTexture(view, extractor);
    ASSERT_TRUE(heard.Wait(std::chrono::seconds(10)));
    EXPECT_EQ(heard.Status(), 1);
    ASSERT_EQ(extractor->GetResultCode(), 0);
    const std::vector<uint8_t>* level = extractor->GetLevelData(0);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->size(), size_t(kSize * kSize * 4));
    // The read-back holds 0xAARRGGBB texels, row 0 at the bottom.
    auto at = [&](int32_t x, int32_t y) {
        // Copying avoids reading a byte buffer through a uint32_t pointer. Pixel (1, 2) starts at
        // byte (2 * 64 + 1) * 4 = 516.
        uint32_t texel = 0;
        std::memcpy(&texel, level->data() + size_t(y * kSize + x) * 4, 4);
        return Pixel{int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF), int(texel >> 24)};
    };
    auto near = [](const Pixel& a, const Pixel& b) {
        return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2 &&
               std::abs(a.a - b.a) <= 2;
    };
    // The clear colour in bytes: 0.25 * 255 = 63.75 gives 64, 0.5 * 255 = 127.5 gives 128, and
    // 0.75 * 255 = 191.25 gives 191.
    const Pixel background{64, 128, 191, 255};
    int wrong = 0;
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            // Pixel (17, 18) of the view is texel (18 - 16) * 32 + (17 - 16) = 65 of the picture.
            const uint32_t t = inside ? image.texels32[size_t((y - 16) * 32 + (x - 16))] : 0;
            const Pixel want =
                inside ? Pixel{int((t >> 16) & 0xFF), int((t >> 8) & 0xFF), int(t & 0xFF), int(t >> 24)} : background;
            // ++wrong runs only for a pixel that differs, because && stops before it otherwise.
            // The first five are printed and the rest only counted, since a wholly wrong frame
            // would print 4096 messages.
            if (!near(at(x, y), want) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << PixelText(at(x, y)) << ", not "
                              << PixelText(want);
        }
    }
    EXPECT_EQ(wrong, 0);

    RenderDrawStage* draw = nullptr;
    if (RenderWorkStageManager* stages = m_server.GetWorkStageManager())
        draw = dynamic_cast<RenderDrawStage*>(stages->GetDrawStage());
    // The manager may give the draw stage itself or a combined stage that holds it among its
    // parts. Both forms are accepted, and with several draw stages among the parts the last one is
    // used.
    if (!draw)
        if (auto* combined = dynamic_cast<RenderCombinedStage*>(m_server.GetWorkStageManager()->GetDrawStage()))
            for (RenderWorkStage* part : combined->Parts())
                if (auto* d = dynamic_cast<RenderDrawStage*>(part))
                    draw = d;
    ASSERT_NE(draw, nullptr);
    // This is a lower bound because the test does not fix how many frames the server draws.
    EXPECT_GE(draw->GetComponentsDrawn(), 1u);

    // The component is taken out first, before the view that lists it and the buffers and picture
    // it draws from are let go.
    iface->RemoveUIComponent(view, component);
    component->Release(); // the caller's handle
    iface->ReleaseViewResources(view);
    iface->ReleaseServerObject(&view);
    iface->ReleaseServerObject(&quad);
    iface->ReleaseServerObject(&indices);
    extractor->Release();
    picture->Release();
    texture->Release();
}

// The renderer self-test's frame: a clear colour, a textured quad and a line
// of text, drawn through the pipeline and checked after its read-back.
TEST_F(OpenGLPipeline, TheSelfTestFrameShowsItsQuadAndText)
{
    RendererSelfTestFrame frame(m_server);
    RendererSelfTestFrame::Result result;
    // The fields checked below describe a finished frame, so a failed draw ends the test here with
    // its own message.
    ASSERT_TRUE(frame.Draw(result)) << result.failure;
    EXPECT_TRUE(result.drawn);
    EXPECT_EQ(result.corner[1], 64);
    // The text only has to reach a minimum number of pixels, while a single stray pixel fails the
    // test.
    EXPECT_GE(result.textPixels, 100);
    EXPECT_EQ(result.strayPixels, 0);
    EXPECT_GT(result.frame, 0u);
    EXPECT_GT(result.frameMilliseconds, 0.0);
}

} // namespace openglpipelinetests
