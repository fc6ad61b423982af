// A text effect over the render server on Mesa: its line goes through the
// interface batch into its off-screen view, the server's texture extractor
// reads the view back, and the completion loads the picture as the quad's
// texture.

#include "FXText.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "TestSupport.h"
#include "events/ZelEventThreadManager.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "system/ZelParamList.h"
#include "textures/ServerResourceRenderClient.h"
#include "server/ServerInterfaceMain.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

using namespace E2;

// The real read-back, whose picture the test keeps a copy of.
class KeptReadBack : public FXTextReadBack
{
public:
    KeptReadBack(std::unique_ptr<FXTextReadBack> inner, std::vector<uint8_t>& kept, int32_t& width, int32_t& height)
        : m_inner(std::move(inner)), m_kept(kept), m_width(width), m_height(height)
    {
    }
    int32_t GetState() const override { return m_inner->GetState(); }
    bool CopyPixels(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height, int32_t& pitch) const override
    {
        const bool copied = m_inner->CopyPixels(pixels, width, height, pitch);
        if (copied) {
            m_kept = pixels;
            m_width = width;
            m_height = height;
        }
        return copied;
    }

private:
    std::unique_ptr<FXTextReadBack> m_inner;
    std::vector<uint8_t>& m_kept;
    int32_t& m_width;
    int32_t& m_height;
};

class QueueWorld : public FXTextWorld
{
public:
    bool PostJob(std::function<void()> job) override
    {
        jobs.push_back(std::move(job));
        return true;
    }
    void AddTextTextureBytes(int64_t delta) override { bytes += delta; }
    std::unique_ptr<FXTextReadBack> ExtractView(ClientView& view) override
    {
        std::unique_ptr<FXTextReadBack> inner = FXTextWorld::ExtractView(view);
        if (!inner)
            return nullptr;
        return std::make_unique<KeptReadBack>(std::move(inner), picture, width, height);
    }
    // Drains until no job is left (the completion posts itself again while
    // the server is busy), within the time-out.
    bool RunUntilIdle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!jobs.empty() && std::chrono::steady_clock::now() < until) {
            std::deque<std::function<void()>> now;
            now.swap(jobs);
            for (auto& job : now)
                job();
            if (!jobs.empty())
                Zel::Sleep(2);
        }
        return jobs.empty();
    }

    std::deque<std::function<void()>> jobs;
    int64_t bytes = 0;
    std::vector<uint8_t> picture;
    int32_t width = 0, height = 0;
};

class FXTextOpenGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        m_settings.Set("RenderWindowWidth", "64");
        m_settings.Set("RenderWindowHeight", "64");
        m_settings.Set("noMaterialPrograms", "1");
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        ASSERT_TRUE(m_server.Initialize(&m_settings, load));
        ASSERT_TRUE(m_server.WaitForLoad(60000));
        ASSERT_EQ(m_server.GetLoadState(), RenderServerManager::kLoadReady);
        m_up = true;
        ResourceRenderClient::Install(&m_textures);
    }
    void TearDown() override
    {
        m_text.reset();
        m_world.reset();
        // The server deletes what the text let go of at the end of a frame:
        // one more frame is drawn and read back before the server goes.
        if (m_up)
            DrawOneFrame(m_server);
        ResourceRenderClient::Install(nullptr);
        if (m_up) {
            EXPECT_TRUE(m_server.Shutdown());
        }
        Zel::EventThreadManager::DeleteExisting();
    }

    static void DrawOneFrame(RenderServerManager& server)
    {
        ServerInterfaceMain* iface = server.GetInterface();
        uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
        uint64_t scene = iface->RegisterClientObject(KindScene, Zel::String());
        uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
        iface->InitView(view, 8, 0, 8, 8, camera);
        RenderTextureBuffer* target = server.CreateTextureBuffer();
        iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(target), RenderView::kUpdateOnDemand, 8, 8);
        iface->SetViewScene(view, scene);
        iface->SetViewEnabled(view, 1);
        ExtractionWait heard;
        TextureExtractorMain* extractor = iface->CreateTextureExtractor();
        EXPECT_TRUE(extractor->Request(1, heard.Completion()));
        iface->ExtractViewTexture(view, extractor);
        EXPECT_TRUE(heard.Wait(std::chrono::seconds(20)));
        extractor->Release();
        iface->ReleaseViewResources(view);
        for (uint64_t* handle : {&view, &scene, &camera})
            iface->ReleaseServerObject(handle);
        target->Release();
    }

    Zel::ParamList m_settings;
    RenderServerManagerOpenGLWin32 m_server;
    bool m_up = false;
    ServerResourceRenderClient m_textures;
    std::unique_ptr<QueueWorld> m_world = std::make_unique<QueueWorld>();
    std::unique_ptr<FXText> m_text;
};

// The picture the server reads back has the texture's size and shows the
// line's glyphs in its colour over the view's clear background; the
// completion loads it as the texture's buffer and makes the quad.
TEST_F(FXTextOpenGL, TheLineIsDrawnOffScreenReadBackAndPutOnTheQuad)
{
    m_text = std::make_unique<FXText>(*m_world);
    ASSERT_NE(m_text->GetFont(), nullptr);
    const float red[4] = {1, 0, 0, 1};
    m_text->SetText(Zel::PString("88"), Zel::PString(), 12, red);
    ASSERT_GT(m_world->bytes, 0);
    ASSERT_TRUE(m_world->RunUntilIdle());

    ASSERT_GT(m_world->width, 0);
    ASSERT_EQ(int64_t(m_world->width) * m_world->height * 4, m_world->bytes);
    ASSERT_GE(m_world->picture.size(), size_t(m_world->width) * m_world->height * 4);
    size_t text = 0, other = 0;
    for (size_t i = 0; i + 3 < m_world->picture.size(); i += 4) {
        uint32_t texel = 0;
        std::memcpy(&texel, m_world->picture.data() + i, 4);
        const int r = int((texel >> 16) & 0xFF), g = int((texel >> 8) & 0xFF), b = int(texel & 0xFF);
        if (r > 128 && g < 64 && b < 64)
            ++text;
        else
            ++other;
    }
    // Glyphs cover part of the picture, never all of it.
    EXPECT_GT(text, 4u);
    EXPECT_GT(other, text);
    ASSERT_NE(m_text->GetMesh(), nullptr);
    EXPECT_EQ(m_text->GetMesh()->GetLOD(0).lod->GetChunkCount(), 1u);
    // The picture went up as the texture's buffer.
    CXAutoReference<ClientTextureBuffer> loaded = m_text->GetTexture()->GetBuffer();
    ASSERT_TRUE(loaded);
    loaded->WaitForLoad();
    EXPECT_EQ(loaded->GetLoadState(), kTextureLoaded);
    EXPECT_EQ(loaded->GetDesc().width, m_world->width);
}

// The server's picture of the text's view has the text's top row first: a
// "T" has its bar in the upper half of the rows and its stem below, so the
// quad takes the rows in reverse (its v runs up from its lower edge).
TEST_F(FXTextOpenGL, TheReadBackPictureHasTheTextsTopRowFirst)
{
    m_text = std::make_unique<FXText>(*m_world);
    const float white[4] = {1, 1, 1, 1};
    m_text->SetText(Zel::PString("T"), Zel::PString(), 12, white);
    ASSERT_TRUE(m_world->RunUntilIdle());
    ASSERT_GT(m_world->width, 0);
    // The inked texels of each row; the widest row is the bar's.
    std::vector<int32_t> ink(size_t(m_world->height), 0);
    for (int32_t y = 0; y < m_world->height; ++y)
        for (int32_t x = 0; x < m_world->width; ++x)
            ink[size_t(y)] += m_world->picture[(size_t(y) * size_t(m_world->width) + size_t(x)) * 4 + 1] > 128;
    const auto widest = std::max_element(ink.begin(), ink.end()) - ink.begin();
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < m_world->height; ++y)
        if (ink[size_t(y)]) {
            first = first < 0 ? y : first;
            last = y;
        }
    ASSERT_GE(first, 0);
    ASSERT_GT(last - first, 4) << "the stem runs down from the bar";
    EXPECT_LT(widest - first, (last - first) / 4) << "the bar is at the top of the inked rows";
}

// The picture the quad shows is kept on the client with the quad's corners,
// so that another server can draw a copy of it: its texels are the read-back
// bottom row first, its corners the quad's round the point, and the text
// names the server its quad was made on. A build of another string makes a
// new picture; a cleared text has none.
TEST_F(FXTextOpenGL, TheQuadsPictureIsKeptOnTheClientWithItsCornersAndItsServer)
{
    m_text = std::make_unique<FXText>(*m_world);
    EXPECT_EQ(m_text->GetPicture(), nullptr);
    const float white[4] = {1, 1, 1, 1};
    m_text->SetLocalPosition(Zel::Vector3{1.0f, 2.0f, 3.0f});
    m_text->SetText(Zel::PString("Vosk"), Zel::PString(), 12, white);
    EXPECT_EQ(m_text->GetServer(), m_server.GetInterface());
    ASSERT_TRUE(m_world->RunUntilIdle());
    const std::shared_ptr<const FXTextPicture> first = m_text->GetPicture();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->width, m_world->width);
    ASSERT_EQ(first->height, m_world->height);
    std::vector<uint8_t> expected(size_t(first->width) * size_t(first->height) * 4);
    FXText::TexelsBottomRowFirst(m_world->picture.data(), m_world->width, m_world->height, m_world->width * 4,
                                 expected.data());
    EXPECT_EQ(first->texels, expected);
    VertexP3fC01CT02f corners[4] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    FXText::QuadVertices(first->width, first->height, 12, Zel::Vector3{1.0f, 2.0f, 3.0f}, corners);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(first->corners[i].position[c], corners[i].position[c]);
        EXPECT_EQ(first->corners[i].texture[0], corners[i].texture[0]);
        EXPECT_EQ(first->corners[i].texture[1], corners[i].texture[1]);
        EXPECT_EQ(first->corners[i].colour, 0xFFFFFFFFu);
    }
    m_text->SetString(Zel::PString("Vosk 2"));
    ASSERT_TRUE(m_world->RunUntilIdle());
    const std::shared_ptr<const FXTextPicture> second = m_text->GetPicture();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_GT(second->width, first->width) << "the longer line's picture";
    EXPECT_EQ(first->texels, expected) << "a picture once made stays as it was";
    m_text->Clear();
    EXPECT_EQ(m_text->GetPicture(), nullptr);
    EXPECT_EQ(m_text->GetServer(), nullptr);
}

// The program's server replaced: the text's quad was made on the server
// that stopped, so it is built again on the running one. The old quad's
// objects went back to the server that made them (none is left bound), the
// last picture shows until the new one is read back, and the new picture is
// the same line drawn again, glyphs and all (the world's atlas goes up to
// the new server too).
TEST_F(FXTextOpenGL, AfterTheServerIsReplacedTheTextIsBuiltAgainOnTheRunningOne)
{
    m_text = std::make_unique<FXText>(*m_world);
    const float white[4] = {1, 1, 1, 1};
    m_text->SetText(Zel::PString("Vosk"), Zel::PString(), 12, white);
    ASSERT_TRUE(m_world->RunUntilIdle());
    const std::shared_ptr<const FXTextPicture> first = m_text->GetPicture();
    ASSERT_NE(first, nullptr);
    size_t lit = 0;
    for (size_t i = 0; i + 3 < first->texels.size(); i += 4)
        lit += first->texels[i + 2] > 128; // red: the white letters
    ASSERT_GT(lit, 20u) << "the first picture shows the letters";
    EXPECT_FALSE(m_text->IsOnStoppedServer());
    EXPECT_FALSE(m_text->RebuildOnRunningServer()) << "already on the running server";
    const CXAutoReference<ClientMesh> oldQuad = CXAutoReference<ClientMesh>::Share(m_text->GetMesh());
    ASSERT_TRUE(oldQuad);
    ASSERT_NE(oldQuad->GetServerHandle(), 0u);

    EXPECT_TRUE(m_server.Shutdown());
    m_up = false;
    EXPECT_FALSE(m_text->IsOnStoppedServer()) << "no server runs";
    RenderServerManagerOpenGLWin32 next;
    RenderServerSettings load;
    load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
    ASSERT_TRUE(next.Initialize(&m_settings, load));
    ASSERT_TRUE(next.WaitForLoad(60000));
    ASSERT_EQ(next.GetLoadState(), RenderServerManager::kLoadReady);

    EXPECT_TRUE(m_text->IsOnStoppedServer());
    EXPECT_TRUE(m_text->RebuildOnRunningServer());
    EXPECT_EQ(m_text->GetServer(), next.GetInterface());
    EXPECT_EQ(m_text->GetPicture(), first) << "the last picture shows while the new one is made";
    EXPECT_NE(m_text->GetMesh(), oldQuad.Get());
    EXPECT_EQ(oldQuad->GetServerHandle(), 0u) << "the old quad went back to the server that made it";
    ASSERT_TRUE(m_world->RunUntilIdle());
    const std::shared_ptr<const FXTextPicture> second = m_text->GetPicture();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->width, first->width);
    EXPECT_EQ(second->height, first->height);
    EXPECT_EQ(second->texels, first->texels) << "the same line, glyphs and all";
    EXPECT_TRUE(m_text->IsShown());
    EXPECT_EQ(m_text->GetBuildCount(), 2);
    EXPECT_FALSE(m_text->RebuildOnRunningServer()) << "once only";

    m_text.reset();
    m_world.reset();
    DrawOneFrame(next);
    EXPECT_TRUE(next.Shutdown());
}

} // namespace
