// Particles drawn by the render server on Mesa: a particle node's batches go
// through the render client (a mesh of one level, a render chunk a batch,
// records in "PFXParticleData" uniform buffers, vertex buffers without data)
// to the OpenGL back end, which draws them with the "PFXMaterial" variant of
// their face mode into a view that is read back.

#include "PFXDrawing.h"
#include "PFXManager.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "TestSupport.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialTypeRegistry.h"
#include "client/ClientDrawing.h"
#include "nodes/ClientScene.h"
#include "renderclient/ClientTexture.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/ServerResourceRenderClient.h"
#include "textures/TextureExtractor.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace pfxopengl {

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
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

bool Near(const Pixel& a, const Pixel& b)
{
    return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
}

// The texel at metres (x, y) of the view (0xAARRGGBB, bottom row first).
Pixel PFXOpenGLDrawAt(const std::vector<uint8_t>& level, float x, float y)
{
    const auto column = std::clamp(int32_t(std::floor((x / kSpan + 0.5f) * kSize)), 0, kSize - 1);
    const auto row = std::clamp(int32_t(std::floor((y / kSpan + 0.5f) * kSize)), 0, kSize - 1);
    uint32_t texel = 0;
    std::memcpy(&texel, level.data() + size_t(row * kSize + column) * 4, 4);
    return Pixel{int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF), int(texel >> 24)};
}

// A world whose particles are drawn in the test's scene with the test's
// texture.
class DrawWorld : public PFXWorld
{
public:
    ClientScene* scene = nullptr;
    CXAutoReference<ClientTexture> texture;

    ClientScene* GetRenderScene() const override { return scene; }
    CXAutoReference<ClientMaterial> MakeMaterial(const KUID&, uint32_t faceMode) override
    {
        auto material = CXAutoReference<ClientMaterial>::Adopt(new ClientMaterial());
        material->SetDescriptor({Zel::PString("PFXMaterial"), Zel::PString(PFXMaterialVariant(faceMode))});
        material->SetTexture(Zel::PString("texture0"), texture.Get());
        return material;
    }
};

class PFXOpenGLDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("DISPLAY");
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

        // 4 x 4 texels, white but for the last column (u above 3/4), black.
        m_world.texture = ClientTexture::Create();
        CXAutoReference<ClientTextureBuffer> buffer = ClientTextureBuffer::Create();
        TextureDesc desc;
        InitTextureDesc(desc);
        desc.width = desc.height = 4;
        desc.pixelFormat = texformat::kB8G8R8A8;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[64]);
        std::memset(pixels.get(), 0xFF, 64);
        for (int row = 0; row < 4; ++row)
            std::memset(pixels.get() + row * 16 + 12, 0, 3);
        ResourceSamplerDesc sampler;
        sampler.minFilter = sampler.magFilter = ResourceSamplerDesc::kNearest;
        ASSERT_TRUE(buffer->LoadFromMemory(std::move(pixels), 64, desc, sampler));
        m_world.texture->SetBuffer(buffer.Get(), false);
        buffer->WaitForLoad();
        ASSERT_EQ(buffer->GetLoadState(), kTextureLoaded);

        m_scene = std::make_unique<ClientScene>();
        m_world.scene = m_scene.get();
        m_manager = std::make_unique<PFXManager>(m_world, nullptr, nullptr, 16384);
    }
    void TearDown() override
    {
        m_manager.reset();
        m_scene.reset();
        m_world.texture.Reset();
        ResourceRenderClient::Install(nullptr);
        if (m_up) {
            EXPECT_TRUE(m_server.Shutdown());
        }
        Zel::EventThreadManager::DeleteExisting();
    }

    // An emitter of the face mode whose chunk holds the particles; the node
    // is built for a camera at the origin looking down -z.
    void Build(uint32_t faceMode, const std::vector<PFXParticle>& particles)
    {
        auto emitter = CXAutoReference<PFXEmitter>::Adopt(new PFXEmitter(m_manager.get(), nullptr, ++m_key));
        emitter->faceMode = faceMode;
        PFXEmitter* raw = emitter.Get();
        m_manager->RegisterEmitter(m_key, std::move(emitter));
        PFXChunk* chunk = m_manager->GetChunkForEmitter(raw, uint32_t(particles.size()));
        ASSERT_NE(chunk, nullptr);
        chunk->particles = particles;
        for (PFXChunkNode* node : m_manager->Nodes())
            node->UpdateRenderData({0, 0}, WorldCoordinate(), Zel::Quaternion());
    }

    // The scene drawn through an orthographic camera at the origin looking
    // down -z, kSpan metres across, into a view of its own target.
    std::vector<uint8_t> Draw()
    {
        std::vector<uint8_t> result;
        ServerInterfaceMain* iface = m_server.GetInterface();
        uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
        iface->SetCameraClipPlanes(camera, 1, 100);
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

    static PFXParticle Particle(float x, float y, float z, float size, const float colour[4])
    {
        PFXParticle p;
        p.position[0] = x;
        p.position[1] = y;
        p.position[2] = z;
        p.size = p.radius = size;
        p.rotation = 0;
        for (int i = 0; i < 4; ++i)
            p.colour[i] = colour[i];
        return p;
    }

    vosktest::TempFolder m_folder{"pfx-opengl"};
    Zel::ParamList m_settings;
    RenderServerManagerOpenGLWin32 m_server;
    bool m_up = false;
    ServerResourceRenderClient m_textures;
    DrawWorld m_world;
    std::unique_ptr<ClientScene> m_scene;
    std::unique_ptr<PFXManager> m_manager;
    uint64_t m_key = 0;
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
        const Pixel got = PFXOpenGLDrawAt(level, c.x, c.y);
        EXPECT_TRUE(Near(got, c.want)) << c.what << ": " << Text(got) << ", not " << Text(c.want);
    }
}

const Pixel kBlack{0, 0, 0, 255};

// Camera-facing particles are squares of half side `size` in their colour
// times the texture (its black last column on their right), blended over
// the scene by their alpha; one behind the camera is not drawn.
TEST_F(PFXOpenGLDraw, CameraFacingParticlesAreTexturedSquaresOfTheirSizeAndColour)
{
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 0.5f}, white[4] = {1, 1, 1, 1};
    Build(0x101, {Particle(-2, 0, -5, 1, red), Particle(2, 1, -10, 0.5f, green), Particle(0, -2, 5, 1, white)});
    ExpectPixels(Draw(), {
                             {"red centre", -2, 0, {255, 0, 0, 255}},
                             {"red, far left and high", -2.85f, 0.85f, {255, 0, 0, 255}},
                             {"the texture's black column", -1.2f, 0, kBlack},
                             {"beyond the red square", -3.3f, 0, kBackground},
                             {"green over the background by half", 2, 1, {0, 128, 128, 255}},
                             {"beyond the green square", 2, 1.7f, kBackground},
                             {"where the particle behind the camera would be", 0, -2, kBackground},
                             {"between them", 0, 0, kBackground},
                         });
}

// The record's turn turns the square: a quarter turn puts the texture's
// black column at the top; the upright variant (no facing bit) keeps it on
// the right whatever the turn.
TEST_F(PFXOpenGLDraw, TheTurnedVariantTurnsTheSquareAndTheUprightOneDoesNot)
{
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    PFXParticle turned = Particle(-2, 0, -5, 1, red);
    turned.rotation = 1.5707964f;
    PFXParticle upright = Particle(2, 0, -5, 1, green);
    upright.rotation = 1.5707964f;
    Build(0x101, {turned});
    Build(0x100, {upright});
    ExpectPixels(Draw(), {
                             {"turned, top", -2, 0.8f, kBlack},
                             {"turned, right", -1.2f, 0, {255, 0, 0, 255}},
                             {"upright, top", 2, 0.8f, {0, 255, 0, 255}},
                             {"upright, right", 2.8f, 0, kBlack},
                         });
}

// Streaks run from the particle back along its motion, radius long and
// size to either side; auto-facing quads lie in the plane of their face
// mode's matrix: "down" (bit 2) in the xy plane, seen whole from above, bit
// 3's upright plane edge-on, so nothing of it shows.
TEST_F(PFXOpenGLDraw, StreaksFollowTheMotionAndAutoFacingQuadsLieInTheirPlane)
{
    const float yellow[4] = {1, 1, 0, 1}, red[4] = {1, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    PFXParticle streak = Particle(0, 2, -5, 0.5f, yellow);
    streak.radius = 2;
    streak.velocity[0] = 3;
    Build(0x202, {streak});
    Build(0x104, {Particle(-2, -2, -5, 1, red)});
    Build(0x108, {Particle(2, -2, -5, 1, white)});
    ExpectPixels(Draw(), {
                             {"streak, behind the particle", -1, 2, {255, 255, 0, 255}},
                             {"streak, near its tail", -1.8f, 2.1f, {255, 255, 0, 255}},
                             {"ahead of the particle", 0.5f, 2, kBackground},
                             {"past the streak's tail", -2.5f, 2, kBackground},
                             {"beside the streak", -1, 2.8f, kBackground},
                             {"down-facing, centre", -2, -2, {255, 0, 0, 255}},
                             {"down-facing, corner", -2.8f, -2.8f, {255, 0, 0, 255}},
                             {"upright plane, edge-on", 2, -1.5f, kBackground},
                             {"upright plane, off its edge", 2.5f, -2, kBackground},
                         });
}

// "PFXMaterial" makes a proxy of its variant's own material (the empty
// variant's is the upright one) and none for a variant it does not have.
TEST_F(PFXOpenGLDraw, EachVariantDrawsWithAMaterialOfItsOwn)
{
    const std::pair<const char*, const char*> variants[] = {
        {"CamFaceRotateBlend", "PFXMaterialCamFaceRotateBlend"},
        {"FaceMotionBlend", "PFXMaterialFaceMotionBlend"},
        {"AutoFaceRotateBlend", "PFXMaterialAutoFaceRotateBlend"},
        {"", "PFXMaterialCamFaceBlend"},
        {"NoSuchVariant", nullptr},
    };
    for (const auto& [variant, material] : variants) {
        MaterialProxy* proxy = MaterialTypeRegistry::Get().Make(
            "PFXMaterial", RenderIface::RenderMaterialDescriptor(Zel::PString("PFXMaterial"), Zel::PString(variant)));
        if (!material) {
            EXPECT_EQ(proxy, nullptr) << variant;
            continue;
        }
        ASSERT_NE(proxy, nullptr) << variant;
        ASSERT_NE(proxy->GetMaterial(), nullptr);
        EXPECT_STREQ(proxy->GetMaterial()->GetName().TextOrEmpty(), material);
        EXPECT_EQ(proxy->GetBlendGroup(), MaterialProxy::kPFX);
        proxy->Release();
    }
}

} // namespace pfxopengl
