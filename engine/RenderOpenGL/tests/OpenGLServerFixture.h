#pragma once

#include "FrameBufferManagerOpenGL.h"
#include "RenderContextOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "system/ZelParamList.h"
#include "textures/RenderTextureBuffer.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace gltest {

using namespace E2;

// One pixel of a read-back, as bytes of an RGBA8 target.
struct Pixel
{
    int r, g, b, a;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// A headless server on Mesa's software renderer with its render threads
// running, shut down however the test leaves. Views are the queue thread's:
// tests make, set and drop them there (OnQueueThread).
class OpenGLServerTest : public ::testing::Test
{
protected:
    // Without material programs the server compiles none at start (its
    // unlit types draw with stand-ins), which keeps most tests fast.
    OpenGLServerTest(const char* width = "64", const char* height = "48", bool materialPrograms = false)
        : m_width(width), m_height(height), m_materialPrograms(materialPrograms)
    {
    }

    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        m_settings.Set("RenderWindowWidth", m_width);
        m_settings.Set("RenderWindowHeight", m_height);
        if (!m_materialPrograms)
            m_settings.Set("noMaterialPrograms", "1");
        else
            m_settings.Set("ShaderCacheDir", m_cacheFolder.c_str());
        AddSettings(m_settings);
        // The shaders are the installation's, in the source tree's data folder.
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        ASSERT_TRUE(m_server.Initialize(&m_settings, load));
        ASSERT_TRUE(m_server.WaitForLoad(20000));
        ASSERT_EQ(m_server.GetLoadState(), RenderServerManager::kLoadReady);
        m_up = true;
    }
    void TearDown() override
    {
        if (m_up) {
            // The draw objects go while the device is there.
            m_server.RunOnDeviceThread([this] { ReleaseDeviceObjects(); });
            EXPECT_TRUE(m_server.Shutdown());
        }
        Zel::EventThreadManager::DeleteExisting();
    }
    // Engine settings of a fixture's own, before the server starts.
    virtual void AddSettings(Zel::ParamList& settings) { (void)settings; }
    // On the device thread before shutdown; fixtures with GL objects of their
    // own release them first.
    virtual void ReleaseDeviceObjects() { m_context.Release(); }

    bool OnQueueThread(std::function<void()> job)
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        m_server.RunOnQueueThread([job = std::move(job), done] {
            job();
            done->set_value();
        });
        if (finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return true;
        ADD_FAILURE() << "the queue thread did not run the job";
        std::abort(); // the job still refers to the test's state
    }

    FrameBufferManagerOpenGL* Frames() const
    {
        return dynamic_cast<FrameBufferManagerOpenGL*>(m_server.GetFrameBufferManager());
    }

    // On the device thread: a fresh size x size target bound on the context,
    // cleared to opaque black, with depth, scissor, culling and blending off
    // and the viewport over it; null, with a failure, when none is made.
    RenderTargetFrame* BindPlainTarget(int32_t size)
    {
        RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(
            &m_server, RenderViewManager::GetPresetDescription(4, size, size, false, 1));
        if (!frame) {
            ADD_FAILURE() << "no target frame";
            return nullptr;
        }
        EXPECT_TRUE(Frames()->BindAttachments(&m_context, frame));
        const float clear[4] = {0, 0, 0, 1};
        FrameBufferManagerOpenGL::ClearTargets(&m_context, frame, 1, clear);
        RenderContextState::Block& state = m_context.GetStateOpenGL()->Desired();
        state.depthTest = 0;
        state.scissorTest = 0;
        state.cullMode = 0;
        state.blendEnable0 = 0;
        state.depthDirty = state.blendDirty = state.rasterDirty = ~0u;
        glViewport(0, 0, size, size);
        return frame;
    }

    // A texture of the server's kind loaded at once from 32-bit texels.
    RenderTextureBuffer* LoadTexels(const std::vector<uint32_t>& texels, int32_t width, int32_t height)
    {
        RenderTextureBuffer* buffer = m_server.CreateTextureBuffer();
        TextureDesc desc;
        MipSource* images = MipSource::FromTexels32(texels.data(), width, height, desc);
        SamplerDesc sampler; // point sampling
        EXPECT_TRUE(buffer->LoadFromImages(images, desc, sampler, true, false, true));
        return buffer;
    }

    // Reads the bound frame's first colour target back, row 0 at the bottom.
    static std::vector<Pixel> ReadBack(RenderContextOpenGL& context, int32_t width, int32_t height)
    {
        std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, context.GetDrawFramebuffer());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<Pixel> pixels(size_t(width) * size_t(height));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
        return pixels;
    }

    const char* m_width;
    const char* m_height;
    bool m_materialPrograms;
    // Where a server with material programs keeps its shader cache.
    std::string m_cacheFolder;
    Zel::ParamList m_settings;
    RenderServerManagerOpenGLWin32 m_server;
    RenderContextOpenGL m_context{2, &m_server};
    bool m_up = false;
};

} // namespace gltest
