// The sun's shadow on this back end (its device drawing with Mesa's
// OpenGL): a main view that casts shadows gets a shadow view drawn ahead of
// it, whose depth pass projects the scene into the splits of its layered
// depth target, and the main view's lit material darkens the ground where
// the box stands between it and the sun. Batched (11.1 context, records by
// range) and unbatched (11.0 device) frames agree.

#include "D3D11Device.h"
#include "D3D11OverGL.h"
#include "D3DGlslang.h"
#include "RenderServerManagerDirectX11.h"

#include "events/ZelEventThreadManager.h"
#include "manager/RenderFailure.h"
#include "options/RenderOptionsState.h"
#include "system/ZelParamList.h"
#include "tests/ShadowSceneSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace dx11shadowtests {

using namespace E2;

class ShadowsDirectX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        ResetRenderOptions(); // shadows on, four splits of a 1024 map
        m_cache = std::filesystem::temp_directory_path() / ("vosk-dx11-shadow-" + std::to_string(::getpid()));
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
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        m_server = std::make_unique<RenderServerManagerDirectX11>();
        ASSERT_TRUE(m_server->Initialize(m_settings.get(), load));
        m_started = true;
        ASSERT_TRUE(m_server->WaitForLoad(60000));
        ASSERT_EQ(m_server->GetLoadState(), RenderServerManager::kLoadReady);
    }
    void StopServer()
    {
        if (m_started) {
            EXPECT_TRUE(m_server->Shutdown());
        }
        m_started = false;
        if (m_server)
            while (RenderIface::RenderFailure* failure = m_server->PopFailure())
                failure->Release();
        m_server.reset();
        D3D11InstallDeviceFactory({});
        Zel::EventThreadManager::DeleteExisting();
    }

    std::filesystem::path m_cache;
    std::unique_ptr<Zel::ParamList> m_settings;
    std::unique_ptr<RenderServerManagerDirectX11> m_server;
    bool m_started = false;
};

// Mode bit 2 keeps OpenGL's row order, so the ground's pixels lie where the
// shared scene expects them.
TEST_F(ShadowsDirectX11, TheBoxCastsTheSunsShadowOnTheGroundBatchedOrNot)
{
    std::vector<uint8_t> frames[2];
    for (bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "records by range" : "a block a draw");
        StartServer(ranges);
        for (bool shadows : {true, false}) {
            SCOPED_TRACE(shadows ? "casting" : "not casting");
            std::vector<uint8_t> level = shadowscene::DrawShadowScene(*m_server, shadows, 4);
            shadowscene::ExpectShadowOnTheGround(level, shadows, 3);
            if (shadows)
                frames[ranges ? 0 : 1] = std::move(level);
        }
        StopServer();
    }
    EXPECT_EQ(frames[0], frames[1]);
}

// The same point and spot lights as on OpenGL: batched object-light records
// (by range) and a block a draw give the same frames.
TEST_F(ShadowsDirectX11, PointAndSpotLightsLightTheGroundBatchedOrNot)
{
    shadowscene::LocalLight point;
    point.x = 1.0f;
    shadowscene::LocalLight spot;
    spot.type = 1;
    spot.x = -1.0f;
    spot.height = 3.0f;
    spot.intensity = 8.0f;
    std::vector<uint8_t> frames[2][2];
    for (bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "records by range" : "a block a draw");
        StartServer(ranges);
        int i = 0;
        for (const shadowscene::LocalLight& light : {point, spot}) {
            SCOPED_TRACE(light.type == 0 ? "point" : "spot");
            std::vector<uint8_t> level = shadowscene::DrawShadowScene(*m_server, false, 4, &light, 0.1f);
            shadowscene::ExpectLocalLightOnTheGround(level, light, 0.1f, 3);
            frames[ranges ? 0 : 1][i++] = std::move(level);
        }
        StopServer();
    }
    EXPECT_EQ(frames[0][0], frames[1][0]);
    EXPECT_EQ(frames[0][1], frames[1][1]);
}

} // namespace dx11shadowtests
