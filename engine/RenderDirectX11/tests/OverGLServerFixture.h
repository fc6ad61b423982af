#pragma once

// A render server of this back end on the device over OpenGL, started and
// stopped by the test: with its 11.1 context (constant buffers bound by
// range) or an 11.0 device without it. Shaders compile through glslang into
// a cache of the test's own, removed after it.

#include "D3D11Device.h"
#include "D3D11OverGL.h"
#include "D3DGlslang.h"
#include "RenderServerManagerDirectX11.h"

#include "events/ZelEventThreadManager.h"
#include "manager/RenderFailure.h"
#include "system/ZelParamList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace dx11test {

class OverGLServerFixture : public ::testing::Test
{
protected:
    // `cacheName` keeps each suite's shader cache apart from the others'.
    explicit OverGLServerFixture(const char* cacheName) : m_cacheName(cacheName) {}

    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        m_cache = std::filesystem::temp_directory_path() / (m_cacheName + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_cache);
        D3DInstallGlslangCompiler();
    }
    void TearDown() override
    {
        StopServer();
        ::D3DInstallCompiler({});
        ::D3DInstallReflector({});
        std::filesystem::remove_all(m_cache);
    }
    void StartServer(bool ranges)
    {
        if (ranges) {
            d3d11gl::InstallDeviceFactory();
        } else {
            D3D11InstallDeviceFactory([](const D3D11DeviceRequest&) -> D3D11DeviceResult {
                std::string messages;
                ID3D11Device* device = d3d11gl::CreateDevice(messages, false);
                if (!device)
                    return {DXGI_ERROR_UNSUPPORTED, nullptr, {}};
                return {S_OK, device, D3D_FEATURE_LEVEL_11_0};
            });
        }
        m_settings = std::make_unique<Zel::ParamList>();
        m_settings->Set("ShaderCacheDir", m_cache.c_str());
        E2::RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        m_server = std::make_unique<E2::RenderServerManagerDirectX11>();
        ASSERT_TRUE(m_server->Initialize(m_settings.get(), load));
        m_started = true;
        ASSERT_TRUE(m_server->WaitForLoad(60000));
        ASSERT_EQ(m_server->GetLoadState(), E2::RenderServerManager::kLoadReady);
    }
    void StopServer()
    {
        if (m_started) {
            EXPECT_TRUE(m_server->Shutdown());
        }
        m_started = false;
        if (m_server)
            while (E2::RenderIface::RenderFailure* failure = m_server->PopFailure())
                failure->Release();
        m_server.reset();
        D3D11InstallDeviceFactory({});
        Zel::EventThreadManager::DeleteExisting();
    }

    std::string m_cacheName;
    std::filesystem::path m_cache;
    std::unique_ptr<Zel::ParamList> m_settings;
    std::unique_ptr<E2::RenderServerManagerDirectX11> m_server;
    bool m_started = false;
};

} // namespace dx11test
