// Coronas drawn by the render server on Mesa: the corona manager's chunk of
// a texture goes through the render client (a mesh of one level, a chunk of
// six attribute-less vertices a corona, the records in an "FXCoronaData"
// uniform buffer) to the OpenGL back end, which draws it with the "FXCorona"
// material into a view that is read back: each lit corona's glow is added
// to the scene behind it.

#include "RenderServerManagerOpenGLWin32.h"
#include "ScriptedFrameClock.h"
#include "TestSupport.h"
#include "coronas/FXCoronaManager.h"
#include "environment/EnvironmentWorld.h"
#include "events/ZelEventThreadManager.h"
#include "client/ClientDrawing.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialTypeRegistry.h"
#include "nodes/ClientScene.h"
#include "server/ServerInterfaceMain.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "system/ZelParamList.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/ServerResourceRenderClient.h"
#include "textures/HolvarTextureResource.h"
#include "textures/TextureCache.h"
#include "textures/TextureExtractor.h"
#include "textures/TextureFile.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace fxcoronaopengl {

using namespace E2;

constexpr int32_t kSize = 64;
// The orthographic view is this many metres across, so a metre is 8 pixels.
constexpr float kSpan = 8.0f;
constexpr float kClear[4] = {0.0f, 0.0f, 1.0f, 1.0f};

struct Pixel
{
    int r, g, b, a;
};

std::string Text(const Pixel& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}

bool Near(const Pixel& a, const Pixel& b)
{
    return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
}

// The texel at metres (x, y) of the view (0xAARRGGBB, bottom row first).
Pixel At(const std::vector<uint8_t>& level, float x, float y)
{
    const auto column = std::clamp(int32_t(std::floor((x / kSpan + 0.5f) * kSize)), 0, kSize - 1);
    const auto row = std::clamp(int32_t(std::floor((y / kSpan + 0.5f) * kSize)), 0, kSize - 1);
    uint32_t texel = 0;
    std::memcpy(&texel, level.data() + size_t(row * kSize + column) * 4, 4);
    return Pixel{int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF), int(texel >> 24)};
}

// A rendered world whose camera stands at the origin looking down -z, its
// coronas drawn in the test's scene.
class DrawWorld final : public EnvironmentWorld
{
public:
    ClientScene* GetClientScene() const override { return scene; }
    FXCoronaManager* GetCoronaManager() const override { return coronas; }
    ClientScene* scene = nullptr;
    FXCoronaManager* coronas = nullptr;
};

class FXCoronaOpenGLDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        TextureCache::Clear();
        m_settings.Set("RenderWindowWidth", "64");
        m_settings.Set("RenderWindowHeight", "64");
        m_settings.Set("ShaderCacheDir", (m_folder / "cache").c_str());
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        ASSERT_TRUE(m_server.Initialize(&m_settings, load));
        ASSERT_TRUE(m_server.WaitForLoad(60000));
        ASSERT_EQ(m_server.GetLoadState(), RenderServerManager::kLoadReady);
        m_up = true;
        ResourceRenderClient::Install(&m_textures);

        // The lamps' texture: 4 x 4 texels, white.
        const std::filesystem::path asset = m_folder / "asset";
        std::filesystem::create_directories(asset);
        texturefile::TextureImage image = texturefile::MakeTextureImage(6, texturefile::kFormatRGBA, 4, 4, 1);
        for (std::vector<uint8_t>& level : image.images)
            std::fill(level.begin(), level.end(), uint8_t(0xFF));
        const std::vector<uint8_t> bytes = texturefile::WriteTextureFile(image);
        std::ofstream(asset / "glow.texture", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(asset.c_str()), CXString("")));

        m_scene = std::make_unique<ClientScene>();
        m_world.scene = m_scene.get();
        m_manager = std::make_unique<FXCoronaManager>(m_world, nullptr, nullptr);
        m_world.coronas = m_manager.get();
        m_manager->Start();
    }
    void TearDown() override
    {
        m_lamps.clear();
        m_world.coronas = nullptr;
        m_manager.reset();
        m_scene.reset();
        TextureCache::Clear();
        m_accessor.Reset();
        ResourceRenderClient::Install(nullptr);
        if (m_up) {
            EXPECT_TRUE(m_server.Shutdown());
        }
        Zel::EventThreadManager::DeleteExisting();
    }

    // A lit corona of the white texture at (x, y, z), its colour and brightness given.
    FXCorona& Lamp(float x, float y, float z, float size, const float colour[4], float brightness)
    {
        auto corona = FXCorona::CreateFromFile(m_accessor.Get(), CXString("glow.texture"), m_world, 400);
        corona->SetLocalPosition(Zel::Vector3{x, y, z});
        FXCoronaParams params;
        params.objectSize = size;
        params.maximumIntensity = brightness;
        std::copy(colour, colour + 4, params.colour);
        corona->Setup(params);
        m_lamps.push_back(corona);
        return *corona;
    }

    // The manager's frame once its texture has loaded (fully faded in).
    void Update()
    {
        ASSERT_TRUE(m_manager->Flush());
        for (const CXAutoReference<FXCorona>& lamp : m_lamps)
            if (const HolvarTextureResource* texture = lamp->GetTextureHolder().GetTextureResource())
                for (int i = 0; i < 6000 && !texture->IsLoaded(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < 5; ++i)
            m_manager->UpdateCoronas(0.1f);
    }

    // The scene drawn through an orthographic camera at the origin looking
    // down -z, kSpan metres across, into a view of its own target.
    std::vector<uint8_t> Draw()
    {
        std::vector<uint8_t> result;
        ServerInterfaceMain* iface = m_server.GetInterface();
        uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
        iface->SetCameraClipPlanes(camera, 1, 300);
        iface->SetCameraProjection(camera, 1, kSpan, 1.0f);
        uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
        EXPECT_EQ(iface->InitView(view, 8, 0, kSize, kSize, camera), ServerInterfaceMain::kResultQueued);
        RenderTextureBuffer* target = m_server.CreateTextureBuffer();
        EXPECT_EQ(iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(target), RenderView::kUpdateOnDemand, kSize,
                                          kSize),
                  ServerInterfaceMain::kResultQueued);
        iface->SetViewClearColour(view, kClear);
        iface->SetViewScene(view, m_scene->GetServerHandle());
        iface->SetViewCamera(view, camera);
        iface->SetViewEnabled(view, 1);

        EXPECT_TRUE(E2::ExtractViewTexels(*iface, view, std::chrono::seconds(20), result));
        iface->ReleaseViewResources(view);
        iface->ReleaseServerObject(&view);
        iface->ReleaseServerObject(&camera);
        target->Release();
        return result;
    }

    // The manager's thread runs once the renderer is up, as the program's clock says.
    ScriptedFrameClock m_clock;
    vosktest::TempFolder m_folder{"fxcorona-opengl"};
    Zel::ParamList m_settings;
    RenderServerManagerOpenGLWin32 m_server;
    bool m_up = false;
    ServerResourceRenderClient m_textures;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    DrawWorld m_world;
    std::unique_ptr<ClientScene> m_scene;
    std::unique_ptr<FXCoronaManager> m_manager;
    std::vector<CXAutoReference<FXCorona>> m_lamps;
};

const Pixel kBackground{0, 0, 255, 255};

struct Case
{
    const char* what;
    float x, y;
    Pixel want;
};

void ExpectPixels(const std::vector<uint8_t>& level, std::initializer_list<Case> cases)
{
    ASSERT_EQ(level.size(), size_t(kSize * kSize * 4));
    for (const Case& c : cases) {
        const Pixel got = At(level, c.x, c.y);
        EXPECT_TRUE(Near(got, c.want)) << c.what << ": " << Text(got) << ", not " << Text(c.want);
    }
}

// The lit coronas of one texture draw in one chunk: each a square facing
// the camera, its half side the object size (grown with the distance past
// the multiply distance, up to the maximum multiplier, but at least 0.005 of
// the distance), whose colour times its brightness is added to the blue
// behind it, so the blue stays; a disabled corona and one behind the camera
// draw nothing.
TEST_F(FXCoronaOpenGLDraw, ALitCoronasGlowIsAddedToTheSceneBehindIt)
{
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, white[4] = {1, 1, 1, 1};
    Lamp(-2, 2, -10, 0.5f, red, 1.0f);
    Lamp(2, 2, -10, 0.5f, green, 0.5f);
    // 240 m off, four times the multiply distance: grown to twice its size
    // (1.5 m, past the least 1.2 m).
    Lamp(-2, -2, -240, 0.75f, white, 1.0f);
    // 200 m off, a lamp of 1 cm grown to 2 cm is drawn 1 m wide each way.
    Lamp(2, -2, -200, 0.01f, white, 1.0f);
    Lamp(0, 3, -10, 0.5f, white, 1.0f).SetEnabled(false);
    Lamp(0, 0, 5, 0.5f, white, 1.0f);
    Update();
    ASSERT_EQ(m_manager->CountChunks(), 1u) << "one chunk a texture";
    FXCoronaChunk* chunk = m_manager->FindChunk(m_lamps[0]->GetTextureInstance());
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetVertexCount(), 4) << "the lit ones in front of the camera";
    ASSERT_TRUE(chunk->IsInScene());
    ExpectPixels(Draw(), {
                             {"red over blue", -2, 2, {255, 0, 255, 255}},
                             // (Stood its half side nearer the eye, the square shifts
                             // 0.1 m towards the view's middle in this flat view.)
                             {"red, near its corner", -2.3f, 2.3f, {255, 0, 255, 255}},
                             {"beyond the red square", -2.7f, 2, kBackground},
                             {"half-bright green added to blue", 2, 2, {0, 128, 255, 255}},
                             {"the far lamp, grown", -2, -2, {255, 255, 255, 255}},
                             {"the far lamp, 1.35 m out", -3.35f, -2, {255, 255, 255, 255}},
                             {"beyond the far lamp", -3.7f, -2, kBackground},
                             {"the tiny lamp, 0.8 m out", 2.8f, -2, {255, 255, 255, 255}},
                             {"beyond the tiny lamp", 3.3f, -2, kBackground},
                             {"the disabled lamp", 0, 3, kBackground},
                             {"where the lamp behind the camera would be", 0, 0, kBackground},
                         });
}

// "FXCorona" makes a proxy of the corona material, which blends.
TEST_F(FXCoronaOpenGLDraw, TheCoronaTypeMakesABlendedMaterial)
{
    MaterialProxy* proxy = MaterialTypeRegistry::Get().Make(
        "FXCorona", RenderIface::RenderMaterialDescriptor(Zel::PString("FXCorona"), Zel::PString("CoronaMaterial")));
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->GetMaterial(), nullptr);
    EXPECT_STREQ(proxy->GetMaterial()->GetName().TextOrEmpty(), "FXCorona");
    EXPECT_EQ(proxy->GetBlendGroup(), MaterialProxy::kDistanceSort);
    proxy->Release();
}

} // namespace fxcoronaopengl
