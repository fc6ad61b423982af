// A meshed scene drawn by the render server's pipeline on Mesa: a unit box
// of the built-in unlit material goes from the scene through the cull and
// the view's draw lists to the OpenGL chunk draw, and the view's read-back
// shows it over the clear colour, copied across or through the passes of a
// post-processing chain.

#include "DrawInterfaceOpenGL.h"
#include "OpenGLServerFixture.h"
#include "RenderDrawStageOpenGL.h"
#include "RenderSwapStageOpenGL.h"
#include "TestSupport.h"
#include "context/RenderStateTables.h"
#include "frame/DrawInterface.h"
#include "frame/PostProcChainInstance.h"
#include "frame/RenderCompositor.h"
#include "geometry/Bounds.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "scene/RenderNode.h"
#include "server/ServerInterfaceMain.h"
#include "tests/MeshViewSupport.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/SharedTextureManager.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelClock.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace openglmeshviewtests {

using gltest::Pixel;
using namespace E2;

constexpr int32_t kSize = 64;

// The box's colour, packed as the vertex layout keeps it (red in the low byte).
constexpr uint8_t kRed = 200, kGreen = 40, kBlue = 90;
constexpr uint32_t kBoxColour = uint32_t(kRed) | uint32_t(kGreen) << 8 | uint32_t(kBlue) << 16 | 0xFF000000u;

// A chain of one or three passes, each drawing its source (the view's main
// target, then the previous pass's output) scaled by a tint: half red, then
// half green, then half blue; one pass halves all three at once.
std::atomic<int32_t> g_passes{1};
std::atomic<int32_t> g_passesDrawn{0};

class TintChain : public PostProcChainInstance
{
public:
    explicit TintChain(int32_t passes)
    {
        for (int32_t i = 0; i < passes; ++i) {
            Pass pass;
            if (i + 1 < passes) {
                pass.outputs.push_back(i);
                m_outputs.push_back({i, nullptr});
            }
            m_passes.push_back(pass);
        }
    }
    void BuildTargetTable() override {}
    void BindSourceFrame(RenderTargetFrame* frame) override { m_source = frame; }
    void PrepareTargets(RenderContext* context, int32_t w, int32_t h, RenderCompositor& compositor) override
    {
        for (Output& out : m_outputs)
            out.target = compositor.AcquireTarget(context, w, h, 1, 0); // RGBA, 16-bit float
        compositor.RecycleTargets();
    }
    int32_t GetPassCount() const override { return int32_t(m_passes.size()); }
    const Pass& GetPass(int32_t i) const override { return m_passes[size_t(i)]; }
    const Output& GetOutput(int32_t i) const override { return m_outputs[size_t(i)]; }
    void DrawPass(RenderContext* context, RenderCompositor&, int32_t index, int32_t) override
    {
        OffscreenRenderTarget* from = nullptr;
        if (index == 0)
            from = m_source ? m_source->GetColour(0).target : nullptr;
        else if (m_outputs[size_t(index - 1)].target)
            from = m_outputs[size_t(index - 1)].target->target;
        auto* texture = dynamic_cast<RenderTextureBuffer*>(from);
        float tint[4] = {1, 1, 1, 1};
        if (m_passes.size() == 1)
            tint[0] = tint[1] = tint[2] = 0.5f;
        else
            tint[index % 3] = 0.5f;
        const float lower[2] = {0, 0};
        const float upper[2] = {1, 1};
        if (DrawInterface* draw = DrawInterface::GetGlobal())
            if (texture && draw->DrawQuad(1, context, texture, false, tint, lower, upper, 0))
                g_passesDrawn.fetch_add(1);
    }

private:
    std::vector<Pass> m_passes;
    std::vector<Output> m_outputs;
    RenderTargetFrame* m_source = nullptr;
};

PostProcChainInstance* MakeTintChain(PostProcChainProxy*, int32_t)
{
    return new TintChain(g_passes.load());
}

class OpenGLMeshView : public gltest::OpenGLServerTest
{
protected:
    explicit OpenGLMeshView(bool materialPrograms = false) : OpenGLServerTest("64", "48", materialPrograms) {}

    // Draws the box three units in front of the camera into a 64 x 64 view
    // of its own target (with a post-processing chain when asked) and reads
    // the view back: 0xAARRGGBB texels, bottom row first.
    // `extra` sets the material and scene up further before the view is made.
    std::vector<uint8_t> DrawBox(bool withChain, const char* type = "UnlitZeroTex", uint64_t texture0 = 0,
                                 const std::function<void(uint64_t, uint64_t)>& extra = {})
    {
        std::vector<uint8_t> result;
        ServerInterfaceMain* iface = m_server.GetInterface();
        std::vector<VertexP3fC01CT02f> corners;
        std::vector<uint16_t> order;
        meshviewsupport::UnitBox(corners, order, kBoxColour);
        uint64_t vertices =
            meshviewsupport::LoadBuffer(iface, KindVertexBuffer, corners.data(), uint32_t(corners.size()),
                                        sizeof(VertexP3fC01CT02f), GetVertexDeclP3fC01CT02f());
        uint64_t indices =
            meshviewsupport::LoadBuffer(iface, KindIndexBuffer, order.data(), uint32_t(order.size()), 2, nullptr);
        EXPECT_TRUE(meshviewsupport::WaitBufferLoaded(iface, vertices, 2000));
        EXPECT_TRUE(meshviewsupport::WaitBufferLoaded(iface, indices, 2000));

        // The mesh: one level of one chunk and its material.
        uint64_t chunk = iface->RegisterClientObject(KindChunk, Zel::String());
        uint64_t material = iface->RegisterClientObject(KindMaterial, Zel::String());
        uint64_t lod = iface->RegisterClientObject(KindMeshLOD, Zel::String());
        uint64_t mesh = iface->RegisterClientObject(KindRenderMesh, Zel::String());
        iface->SetChunkVertexBuffer(chunk, 0, true, vertices);
        iface->SetChunkIndexBuffer(chunk, indices);
        iface->SetChunkPrimitive(chunk, kPrimitiveTriangles);
        iface->SetMaterialDescriptor(material,
                                     RenderIface::RenderMaterialDescriptor(Zel::PString(type), Zel::PString("box")));
        if (texture0)
            iface->SetMaterialTexture(material, Zel::PString("texture0"), texture0);
        iface->SetLODChunk(lod, 0, true, chunk);
        iface->SetLODMaterial(lod, 0, true, material);
        iface->SetMeshLODCount(mesh, 1);
        iface->SetMeshLOD(mesh, 0, lod, 100.0f);
        ObjectBounds bounds;
        bounds.halfExtents = {0.5f, 0.5f, 0.5f};
        iface->SetMeshBounds(mesh, bounds);

        // The camera looks down -Z.
        uint64_t scene = iface->RegisterClientObject(KindScene, Zel::String());
        uint64_t node = iface->RegisterClientObject(KindGeometryNode, Zel::String());
        iface->AddSceneNodeFlags(node, kSceneMovable);
        iface->SetNodePosition(node, {0, 0, -3});
        iface->SetNodeGeometry(node, mesh);
        iface->AddNodeToScene(scene, node);
        if (extra)
            extra(material, scene);
        uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
        iface->SetCameraClipPlanes(camera, 1, 100);
        iface->SetCameraProjection(camera, 0, 1.0f, 1.0f);

        // A view of its own target, read back on demand.
        uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
        EXPECT_EQ(iface->InitView(view, m_viewMode, 0, kSize, kSize, camera), ServerInterfaceMain::kResultQueued);
        RenderTextureBuffer* texture = m_server.CreateTextureBuffer();
        EXPECT_EQ(iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(texture), RenderView::kUpdateOnDemand, kSize,
                                          kSize),
                  ServerInterfaceMain::kResultQueued);
        const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        iface->SetViewClearColour(view, clear);
        iface->SetViewScene(view, scene);
        iface->SetViewCamera(view, camera);
        uint64_t chain = 0;
        if (withChain) {
            chain = iface->RegisterClientObject(KindPostProcChain, Zel::String());
            if (m_chainEffects)
                m_chainEffects(chain);
            iface->SetViewPostProcChain(view, chain);
        }
        iface->SetViewEnabled(view, 1);

        ExtractionWait heard;
        TextureExtractorMain* extractor = iface->CreateTextureExtractor();
        EXPECT_TRUE(extractor->Request(1, heard.Completion()));
        iface->ExtractViewTexture(view, extractor);
        const bool answered = heard.Wait(std::chrono::seconds(10));
        EXPECT_TRUE(answered);
        EXPECT_EQ(heard.Status(), 1);
        if (answered && extractor->GetResultCode() == 0)
            if (const std::vector<uint8_t>* level = extractor->GetLevelData(0))
                result = *level;

        extractor->Release();
        iface->ReleaseViewResources(view);
        for (uint64_t* h : {&view, &node, &mesh, &lod, &chunk, &material, &vertices, &indices, &camera, &scene})
            iface->ReleaseServerObject(h);
        if (chain)
            iface->ReleaseServerObject(&chain);
        texture->Release();
        return result;
    }

    // Fills a view's chain before the view takes it.
    std::function<void(uint64_t chain)> m_chainEffects;
    // The view's target mode (8: one colour target, no multisampling).
    int32_t m_viewMode = 8;

    static Pixel At(const std::vector<uint8_t>& level, int32_t x, int32_t y)
    {
        uint32_t texel = 0;
        std::memcpy(&texel, level.data() + size_t(y * kSize + x) * 4, 4);
        return Pixel{int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF), int(texel >> 24)};
    }
    static std::string Text(const Pixel& p)
    {
        return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
    }
    static bool Near(const Pixel& a, const Pixel& b, int tolerance)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
    }
    // The material's colour at the four centre pixels, the background at the
    // four corners.
    static void ExpectBoxOver(const std::vector<uint8_t>& level, const Pixel& box, const Pixel& background,
                              int tolerance)
    {
        ASSERT_EQ(level.size(), size_t(kSize * kSize * 4));
        for (auto [x, y] : {std::pair{31, 31}, std::pair{32, 32}, std::pair{31, 32}, std::pair{32, 31}})
            EXPECT_TRUE(Near(At(level, x, y), box, tolerance))
                << "centre (" << x << ", " << y << ") is " << Text(At(level, x, y)) << ", not " << Text(box);
        for (auto [x, y] :
             {std::pair{0, 0}, std::pair{kSize - 1, 0}, std::pair{0, kSize - 1}, std::pair{kSize - 1, kSize - 1}})
            EXPECT_TRUE(Near(At(level, x, y), background, tolerance))
                << "corner (" << x << ", " << y << ") is " << Text(At(level, x, y)) << ", not " << Text(background);
    }
};

TEST_F(OpenGLMeshView, AUnitBoxOfTheUnlitMaterialIsDrawnAndReadBack)
{
    ExpectBoxOver(DrawBox(false), Pixel{kRed, kGreen, kBlue, 255}, Pixel{64, 128, 191, 255}, 2);
}

// The chain's passes run in order between the view's main target and its
// own: one pass or three, each halving what it is given in its channels.
TEST_F(OpenGLMeshView, OneAndThreePassChainsCompositeIntoTheOutputFrame)
{
    PostProcChainInstance::InstallFactory(&MakeTintChain);
    for (int32_t passes : {1, 3}) {
        SCOPED_TRACE(passes);
        g_passes.store(passes);
        g_passesDrawn.store(0);
        ExpectBoxOver(DrawBox(true), Pixel{kRed / 2, kGreen / 2, kBlue / 2, 255}, Pixel{32, 64, 96, 255}, 2);
        EXPECT_GE(g_passesDrawn.load(), passes);
    }
    PostProcChainInstance::InstallFactory(nullptr);
}

// The textured unlit type multiplies the vertex colours by its texture.
TEST_F(OpenGLMeshView, TheTexturedUnlitTypeDrawsItsTextureTimesTheVertexColour)
{
    const std::vector<uint32_t> texels(4, 0xFFFF80FFu); // full red and blue, half green
    RenderTextureBuffer* texture = LoadTexels(texels, 2, 2);
    ASSERT_EQ(texture->GetLoadStatus(), 1);
    ExpectBoxOver(DrawBox(false, "UnlitOneTex", reinterpret_cast<uint64_t>(texture)),
                  Pixel{kRed, kGreen * 128 / 255, kBlue, 255}, Pixel{64, 128, 191, 255}, 2);
    texture->Release();
}

// The draw thread draws a view on its own context of the device's share
// group; the same view drawn as a device job (on the device's context)
// reads back equal, texel for texel, for an untextured and a textured box.
TEST_F(OpenGLMeshView, AViewDrawnOnTheDrawThreadsContextReadsBackAsOneDrawnOnTheDevice)
{
    RenderSwapStageOpenGL* swap = m_server.GetSwapStage();
    ASSERT_NE(swap, nullptr);
    RenderDrawStageOpenGL* draw = swap->GetDrawStage();
    ASSERT_NE(draw, nullptr);
    const std::vector<uint32_t> texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    RenderTextureBuffer* texture = LoadTexels(texels, 2, 2);
    ASSERT_EQ(texture->GetLoadStatus(), 1);
    const struct
    {
        const char* type;
        uint64_t texture;
    } cases[] = {{"UnlitZeroTex", 0}, {"UnlitOneTex", reinterpret_cast<uint64_t>(texture)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        draw->SetDrawOnDevice(false);
        const uint64_t ownBefore = draw->GetViewsOnDrawContext();
        const uint64_t deviceBefore = draw->GetViewsOnDevice();
        const std::vector<uint8_t> onDrawThread = DrawBox(false, c.type, c.texture);
        EXPECT_GT(draw->GetViewsOnDrawContext(), ownBefore);
        EXPECT_EQ(draw->GetViewsOnDevice(), deviceBefore);

        draw->SetDrawOnDevice(true);
        const uint64_t ownBetween = draw->GetViewsOnDrawContext();
        const std::vector<uint8_t> onDevice = DrawBox(false, c.type, c.texture);
        draw->SetDrawOnDevice(false);
        EXPECT_GT(draw->GetViewsOnDevice(), deviceBefore);
        EXPECT_EQ(draw->GetViewsOnDrawContext(), ownBetween);

        ASSERT_EQ(onDrawThread.size(), size_t(kSize * kSize * 4));
        ASSERT_EQ(onDevice.size(), onDrawThread.size());
        EXPECT_EQ(std::memcmp(onDrawThread.data(), onDevice.data(), onDevice.size()), 0);
        // Not two empty pictures: the box over the clear colour.
        EXPECT_FALSE(At(onDrawThread, 32, 32) == At(onDrawThread, 0, 0));
        EXPECT_TRUE(Near(At(onDrawThread, 0, 0), Pixel{64, 128, 191, 255}, 2)) << Text(At(onDrawThread, 0, 0));
    }
    // The device's jobs asked for on the draw thread were ordered with its own commands.
    EXPECT_GT(m_server.GetDeviceQueue()->GetDrawingThreadCalls(), 0u);
    texture->Release();
}

// The same boxes through the whole view path with the server's material
// programs: the unlit types draw with their materials' own programs, the
// textured one its texture times the vertex colours.
class OpenGLMeshViewPrograms : public OpenGLMeshView
{
protected:
    OpenGLMeshViewPrograms() : OpenGLMeshView(true) { m_cacheFolder = m_folder / "cache"; }
    vosktest::TempFolder m_folder{"gl-mesh-programs"};
};

TEST_F(OpenGLMeshViewPrograms, UnlitBoxesDrawWithTheMaterialsOwnPrograms)
{
    ASSERT_NE(m_server.GetMaterialManager(), nullptr);
    ExpectBoxOver(DrawBox(false), Pixel{kRed, kGreen, kBlue, 255}, Pixel{64, 128, 191, 255}, 2);
    const std::vector<uint32_t> texels(4, 0xFFFF80FFu); // full red and blue, half green
    RenderTextureBuffer* texture = LoadTexels(texels, 2, 2);
    ASSERT_EQ(texture->GetLoadStatus(), 1);
    ExpectBoxOver(DrawBox(false, "UnlitOneTex", reinterpret_cast<uint64_t>(texture)),
                  Pixel{kRed, kGreen * 128 / 255, kBlue, 255}, Pixel{64, 128, 191, 255}, 2);
    texture->Release();
}

// A lit textured type through the whole view path: the client's diffuse
// colour and the scene's sun reach its program; the box's front (its
// normal towards the camera) has the sun's full light when the sun shines
// past the camera, the ambient alone when it shines from the side.
TEST_F(OpenGLMeshViewPrograms, ALitTexturedBoxTakesTheClientsColourAndTheScenesSun)
{
    ServerInterfaceMain* iface = m_server.GetInterface();
    const std::vector<uint32_t> texels(4, 0xFFFF80FFu); // full red and blue, half green
    RenderTextureBuffer* texture = LoadTexels(texels, 2, 2);
    ASSERT_EQ(texture->GetLoadStatus(), 1);
    const float diffuse[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    const float sun[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    struct Case
    {
        const char* what;
        Zel::Vector3 sunDirection;
        float light;
    };
    const Case cases[] = {{"the sun past the camera", {0, 0, -1}, 0.8f}, {"the sun from the side", {1, 0, 0}, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lit = [&](uint64_t material, uint64_t scene) {
            iface->SetSceneLight(scene, c.sunDirection, sun, ambient);
            MaterialParameter value;
            value.type = 7; // four floats, as a client material sends its diffuse colour
            value.count = 1;
            value.value = diffuse;
            iface->SetMaterialParameter(material, Zel::PString("matDiffuse"), value);
        };
        auto byte = [&](float channel) { return int(std::lround(channel * c.light)); };
        ExpectBoxOver(DrawBox(false, "OneTex", reinterpret_cast<uint64_t>(texture), lit),
                      Pixel{byte(kRed * 0.5f), byte(kGreen * 128.0f / 255.0f), byte(kBlue), 255},
                      Pixel{64, 128, 191, 255}, 3);
    }
    texture->Release();
}

// A lit textured box whose slot has no texture, or one still loading,
// draws the server's slot placeholder (its texel at the box's coordinates
// 0, 0) where the texture would be; once the texture is loaded the next
// frame draws the texture.
TEST_F(OpenGLMeshViewPrograms, ASlotWithoutALoadedTextureDrawsThePlaceholderUntilItsTextureLoads)
{
    SharedTextureManager* shared = m_server.GetSharedTextures();
    ASSERT_NE(shared, nullptr);
    // Made while the server started, before any frame.
    ASSERT_NE(shared->Peek(SharedTextureManager::kBleedingObvious), nullptr);
    EXPECT_EQ(SharedTextureManager::SlotPlaceholder(), shared->Peek(SharedTextureManager::kBleedingObvious));
    SharedTextureManager::Image image;
    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kBleedingObvious, 0, 0, image));
    const uint32_t placeholder = image.texels32[0];
    ASSERT_EQ(placeholder, 0xFF7FFE7Fu);

    RenderTextureBuffer* loading = m_server.CreateTextureBuffer();
    ASSERT_NE(loading->GetLoadStatus(), 1);
    ServerInterfaceMain* iface = m_server.GetInterface();
    const float white[4] = {1, 1, 1, 1};
    const float ambient[4] = {0, 0, 0, 1};
    // The sun past the camera, full white: the box shows texture times
    // vertex colour.
    auto lit = [&](uint64_t material, uint64_t scene) {
        iface->SetSceneLight(scene, Zel::Vector3{0, 0, -1}, white, ambient);
        MaterialParameter value;
        value.type = 7;
        value.count = 1;
        value.value = white;
        iface->SetMaterialParameter(material, Zel::PString("matDiffuse"), value);
    };
    auto times = [](uint8_t channel, uint32_t texel, int shift) {
        return int(std::lround(channel * double((texel >> shift) & 0xFF) / 255.0));
    };
    auto box = [&](uint32_t texel) {
        return Pixel{times(kRed, texel, 16), times(kGreen, texel, 8), times(kBlue, texel, 0), 255};
    };
    const Pixel background{64, 128, 191, 255};
    {
        SCOPED_TRACE("no texture in the slot");
        ExpectBoxOver(DrawBox(false, "OneTex", 0, lit), box(placeholder), background, 3);
    }
    {
        SCOPED_TRACE("the texture still loading");
        ExpectBoxOver(DrawBox(false, "OneTex", reinterpret_cast<uint64_t>(loading), lit), box(placeholder), background,
                      3);
    }
    const uint32_t real = 0xFF4080C0u;
    const std::vector<uint32_t> texels(4, real);
    TextureDesc desc;
    MipSource* images = MipSource::FromTexels32(texels.data(), 2, 2, desc);
    ASSERT_TRUE(loading->LoadFromImages(images, desc, SamplerDesc{}, true, false, true));
    ASSERT_EQ(loading->GetLoadStatus(), 1);
    {
        SCOPED_TRACE("the texture loaded");
        ExpectBoxOver(DrawBox(false, "OneTex", reinterpret_cast<uint64_t>(loading), lit), box(real), background, 3);
    }
    loading->Release();
}

// The server's own post-processing: the installation's definitions (its
// post-processing folder in the source tree's data) drawn by the OpenGL
// programs the back end builds from their shaders, over the box's picture.
class OpenGLPostProcessView : public OpenGLMeshView
{
protected:
    void AddSettings(Zel::ParamList& settings) override
    {
        settings.Set("XMLPostProcDir", VOSK_SOURCE_DIR "/data/PostProcess");
    }

    struct Step
    {
        const char* effect;
        const char* block = nullptr;    // a parameter block, when the pass takes one
        std::vector<float> values = {}; // its floats, in order
        const char* input = nullptr;    // an input bound to a source of the view
        const char* source = nullptr;
        const char* output = nullptr; // the name its picture is written under
        // Further inputs bound to named pictures (input, source).
        std::vector<std::pair<const char*, const char*>> more = {};
    };
    // The head of a chain as the game strings it: the view's depth as
    // "DepthTex", its colour as "ColorTex".
    static std::vector<Step> Head()
    {
        Step depth{"DepthMultisample"}, colour{"ColorMultisample"};
        depth.output = "DepthTex";
        colour.output = "ColorTex";
        return {depth, colour};
    }

    // A parameter block the server holds, loaded before the view draws.
    uint64_t LoadBlock(const std::vector<float>& values)
    {
        ServerInterfaceMain* iface = m_server.GetInterface();
        const uint64_t buffer = iface->RegisterClientObject(KindUniformBuffer, Zel::String());
        auto loaded = std::make_shared<std::promise<bool>>();
        std::future<bool> heard = loaded->get_future();
        EXPECT_TRUE(iface->LoadUniformBuffer(buffer, reinterpret_cast<const uint8_t*>(values.data()),
                                             uint32_t(values.size() * sizeof(float)), false, true,
                                             [loaded](RenderResource*, bool ok) { loaded->set_value(ok); }));
        EXPECT_EQ(heard.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        m_held.push_back(buffer);
        return buffer;
    }

    // The box drawn through a chain of the named effects, in order.
    std::vector<uint8_t> DrawThrough(const std::vector<Step>& steps)
    {
        ServerInterfaceMain* iface = m_server.GetInterface();
        std::vector<uint64_t> effects;
        m_chainEffects = [&](uint64_t chain) {
            for (const Step& step : steps) {
                const uint64_t effect = iface->RegisterClientObject(KindPostProcEffect, Zel::String(step.effect));
                EXPECT_NE(effect, 0u) << step.effect << " is not a definition of the server";
                if (step.block)
                    iface->SetPostProcEffectObject(effect, Zel::PString(step.block), LoadBlock(step.values));
                if (step.input)
                    iface->SetPostProcEffectInput(effect, Zel::PString(step.input), Zel::PString(step.source), true, 0);
                for (const auto& [input, source] : step.more)
                    iface->SetPostProcEffectInput(effect, Zel::PString(input), Zel::PString(source), true, 0);
                if (step.output)
                    iface->SetPostProcEffectOutput(effect, Zel::PString("StdOutput0"), Zel::PString(step.output));
                EXPECT_EQ(iface->AddPostProcEffect(chain, effect), ServerInterfaceMain::kResultQueued);
                effects.push_back(effect);
            }
        };
        std::vector<uint8_t> picture = DrawBox(true);
        m_chainEffects = nullptr;
        for (uint64_t& e : effects)
            iface->ReleaseServerObject(&e);
        for (uint64_t& b : m_held)
            iface->ReleaseServerObject(&b);
        m_held.clear();
        return picture;
    }

    // The first column of the middle row, from the left, that shows the box.
    static int32_t BoxLeftEdge(const std::vector<uint8_t>& plain)
    {
        for (int32_t x = 0; x < kSize; ++x)
            if (Near(At(plain, x, kSize / 2), Pixel{kRed, kGreen, kBlue, 255}, 2))
                return x;
        return -1;
    }

    std::vector<uint64_t> m_held;
};

const Pixel kBox{kRed, kGreen, kBlue, 255};
const Pixel kBackground{64, 128, 191, 255};

// Each pass changes the picture as its definition says, at the box's centre
// and the background's corners.
TEST_F(OpenGLPostProcessView, EachColourPassChangesTheDrawnPictureAsItsDefinitionSays)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        Pixel box, background;
    };
    const Case cases[] = {
        {"the standard pass copies", {{"PostProcStd"}}, kBox, kBackground},
        {"invert", {{"TestInvert"}}, Pixel{255 - kRed, 255 - kGreen, 255 - kBlue, 255}, Pixel{191, 127, 64, 255}},
        {"red after the standard pass", {{"PostProcStd"}, {"TestRed"}}, Pixel{kRed, 0, 0, 255}, Pixel{64, 0, 0, 255}},
        // Above half: red 200 goes past 255 and is held there; blue 191 of
        // the background nearly doubles its excess.
        {"bloom without blur",
         {{"BloomSinglePass", "BloomParams", {0.5f, 1.0f}}},
         Pixel{255, kGreen, kBlue, 255},
         Pixel{64, 128, 254, 255}},
        {"sharpen over a flat colour", {{"ConvolutionSharpen"}}, kBox, kBackground},
        // The flat colours' luma (Rec. 601) and sepia.
        {"greyscale", {{"Greyscale"}}, Pixel{94, 94, 94, 255}, Pixel{116, 116, 116, 255}},
        {"sepia", {{"Sepia"}}, Pixel{126, 112, 88, 255}, Pixel{160, 142, 111, 255}},
        // x / (1 + x) of each channel at exposure 1, then mixed in by half.
        {"Reinhard tone mapping",
         {{"ReinhardToneMapping_uniform", "TonemappingParams", {1.0f, 1.0f}}},
         Pixel{112, 35, 67, 255},
         Pixel{51, 85, 109, 255}},
        {"Reinhard tone mapping at half strength",
         {{"ReinhardToneMapping_uniform", "TonemappingParams", {1.0f, 0.5f}}},
         Pixel{156, 37, 78, 255},
         Pixel{58, 107, 150, 255}},
        // 1 - e^-x at exposure 1.
        {"photographic tone mapping",
         {{"PhotographicToneMapping_uniform", "TonemappingParams", {1.0f, 1.0f}}},
         Pixel{139, 37, 76, 255},
         Pixel{57, 101, 134, 255}},
        // The edge filters see nothing in a flat colour; the blurs keep it.
        {"sobel over a flat colour", {{"ConvolutionSobelHorizontal"}}, Pixel{0, 0, 0, 255}, Pixel{0, 0, 0, 255}},
        {"edges over a flat colour", {{"ConvolutionEdgeDetection2"}}, Pixel{0, 0, 0, 255}, Pixel{0, 0, 0, 255}},
        {"box blur over a flat colour", {{"ConvolutionBoxBlur"}}, kBox, kBackground},
        {"seven-wide Gaussian over a flat colour", {{"ConvolutionGaussianBlur7x7"}}, kBox, kBackground},
        {"sobel averaged with the picture", {{"ConvolutionSobelVerticalMean"}}, Pixel{100, 20, 45, 255},
         Pixel{32, 64, 96, 255}},
        {"sharpen over the luma", {{"ConvolutionSharpenGreyscale"}}, Pixel{94, 94, 94, 255},
         Pixel{116, 116, 116, 255}},
        // What the blur leaves above half, added back: as bloom's.
        {"box blur added above a threshold",
         {{"ConvolutionBoxBlurAdd", "AddParams", {0.5f, 1.0f}}},
         Pixel{255, kGreen, kBlue, 255},
         Pixel{64, 128, 254, 255}},
        {"the head's copies", Head(), kBox, kBackground},
        // The head's depth read by no pass: its copy draws nothing, and the
        // colour pass still reads the view's colour.
        {"greyscale after the head's copies", {Head()[0], Head()[1], {"Greyscale"}}, Pixel{94, 94, 94, 255},
         Pixel{116, 116, 116, 255}},
        {"bloom through a three-tap blur, added back",
         {{"BloomFirstPass", "BloomParams", {0.5f, 1.0f}},
          {"BlurHorizontal_3", "BlurParams", {1.0f, 0.0f}},
          {"BlurVertical_3", "BlurParams", {1.0f, 0.0f}},
          {"CombineAdd", nullptr, {}, "combineWithTex", "ColorTarget0"}},
         Pixel{255, kGreen, kBlue, 255},
         Pixel{64, 128, 254, 255}},
        {"a seven-tap blur both ways over a flat colour",
         {{"BlurHorizontal_7", "BlurParams", {1.0f, 0.0f}}, {"BlurVertical_7", "BlurParams", {1.0f, 0.0f}}},
         kBox,
         kBackground},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectBoxOver(DrawThrough(c.steps), c.box, c.background, 2);
    }
}

// Filters that read their neighbours change the box's edge: the sharpened
// edge overshoots, the blurred one mixes box and background.
TEST_F(OpenGLPostProcessView, NeighbourFiltersChangeTheBoxsEdge)
{
    const std::vector<uint8_t> plain = DrawBox(false);
    const int32_t edge = BoxLeftEdge(plain);
    ASSERT_GT(edge, 4);
    ASSERT_LT(edge, kSize / 2);
    const int32_t y = kSize / 2;

    const std::vector<uint8_t> sharp = DrawThrough({{"ConvolutionSharpen"}});
    ASSERT_EQ(sharp.size(), plain.size());
    // 5 x 200 less three box neighbours and one of the background's 64.
    EXPECT_EQ(At(sharp, edge, y).r, 255) << Text(At(sharp, edge, y));
    // 5 x 64 less 200 and three of 64: below nothing.
    EXPECT_EQ(At(sharp, edge - 1, y).r, 0) << Text(At(sharp, edge - 1, y));

    const std::vector<uint8_t> blurred =
        DrawThrough({{"BlurHorizontal_7", "BlurParams", {1.0f, 0.0f}}, {"BlurVertical_7", "BlurParams", {1.0f, 0.0f}}});
    ASSERT_EQ(blurred.size(), plain.size());
    const Pixel inside = At(blurred, edge, y), outside = At(blurred, edge - 1, y);
    EXPECT_LT(inside.r, kRed - 10) << Text(inside);
    EXPECT_GT(outside.r, 64 + 10) << Text(outside);
    EXPECT_GT(inside.r, outside.r);

    // Sobel across the edge: the step of 136 in red, four times over.
    const std::vector<uint8_t> sobel = DrawThrough({{"ConvolutionSobelHorizontal"}});
    ASSERT_EQ(sobel.size(), plain.size());
    EXPECT_EQ(At(sobel, edge, y).r, 255) << Text(At(sobel, edge, y));
    EXPECT_EQ(At(sobel, kSize / 2, y).r, 0) << Text(At(sobel, kSize / 2, y));
    // The five-wide Gaussian mixes the two colours on either side.
    const std::vector<uint8_t> gauss = DrawThrough({{"ConvolutionGaussianBlur5x5"}});
    ASSERT_EQ(gauss.size(), plain.size());
    EXPECT_LT(At(gauss, edge, y).r, kRed - 10) << Text(At(gauss, edge, y));
    EXPECT_GT(At(gauss, edge - 1, y).r, 64 + 10) << Text(At(gauss, edge - 1, y));
}

// Ambient occlusion reads the view's depth: the background just beside the
// nearer box is darkened, the box's flat face and the far corners are not.
TEST_F(OpenGLPostProcessView, AmbientOcclusionDarkensTheBackgroundBesideTheNearerBox)
{
    const std::vector<uint8_t> plain = DrawBox(false);
    const int32_t edge = BoxLeftEdge(plain);
    ASSERT_GT(edge, 4);
    // Normal offset, strength, base, least and greatest difference, radius.
    std::vector<Step> steps = Head();
    steps.push_back({"SSAO_High", "SSAOParams", {0.0f, 1.0f, 0.0f, 0.0001f, 1.0f, 0.1f}});
    steps.push_back({"CombineMultiply", nullptr, {}, "combineWithTex", "ColorTex"});
    const std::vector<uint8_t> shaded = DrawThrough(steps);
    ExpectBoxOver(shaded, kBox, kBackground, 2);
    const Pixel beside = At(shaded, edge - 2, kSize / 2);
    EXPECT_LT(beside.b, 191 - 20) << Text(beside);
    EXPECT_LT(beside.g, 128 - 10) << Text(beside);
}

// The depth of field that also blurs the foreground, strung as the game's
// effect strings it: with the near focus past the box (2.5 from the eye)
// the box's edge takes the background's colour and the background beside it
// the box's, while the flat middle keeps its own; with the near focus before
// the box and the far start past everything the picture stays as drawn.
TEST_F(OpenGLPostProcessView, NearDepthOfFieldBlursWhatLiesBeforeItsNearFocus)
{
    const std::vector<uint8_t> plain = DrawBox(false);
    const int32_t edge = BoxLeftEdge(plain);
    ASSERT_GT(edge, 4);
    const int32_t y = kSize / 2;
    auto dof = [&](float nearFocus) {
        const float d0 = 0.3f, d1 = 0.3f, d2 = 0.4f, farStart = 1.0e9f, farEnd = 2.0e9f;
        std::vector<Step> steps = Head();
        Step down{"DOFDownsample", "DOFNearParams", {-1.0f / nearFocus, 1.0f}, "PreviousTarget", "ColorTex"};
        down.output = "TmpOutput";
        Step across{"BlurHorizontal_7", "BlurParams", {1.0f, 0.0f}, "PreviousTarget", "TmpOutput"};
        Step up{"BlurVertical_7", "BlurParams", {1.0f, 0.0f}};
        up.output = "BlurredOutput";
        Step spread{"DOFNearCoC", nullptr, {}, "PreviousTarget", "BlurredOutput"};
        spread.more = {{"downSampledCoC", "TmpOutput"}};
        Step mixed{"DOFFarCoC",
                   "DOFFarParams",
                   {-1.0f / d0, -1.0f / d1, -1.0f / d2, 1.0f / d2, 1.0f, (1.0f - d2) / d1, 1.0f / d2, (d2 - 1.0f) / d2,
                    1.0f / (farEnd - farStart), 0.0f, farStart, 0.4f},
                   "blurredInput",
                   "BlurredOutput"};
        mixed.more = {{"originalInput", "ColorTex"}};
        steps.insert(steps.end(), {down, across, up, spread, Step{"DOFBlur"}, mixed});
        return DrawThrough(steps);
    };
    const std::vector<uint8_t> nearBox = dof(10.0f);
    ASSERT_EQ(nearBox.size(), plain.size());
    EXPECT_LT(At(nearBox, edge, y).r, kRed - 10) << Text(At(nearBox, edge, y));
    EXPECT_GT(At(nearBox, edge - 1, y).r, 64 + 10) << Text(At(nearBox, edge - 1, y));
    EXPECT_TRUE(Near(At(nearBox, kSize / 2, y), kBox, 2)) << Text(At(nearBox, kSize / 2, y));

    const std::vector<uint8_t> sharp = dof(1.0f);
    ASSERT_EQ(sharp.size(), plain.size());
    EXPECT_TRUE(Near(At(sharp, edge, y), kBox, 2)) << Text(At(sharp, edge, y));
    EXPECT_TRUE(Near(At(sharp, edge - 1, y), At(plain, edge - 1, y), 2)) << Text(At(sharp, edge - 1, y));
    ExpectBoxOver(sharp, kBox, kBackground, 2);
}

// Depth of field blurs only what lies past its far start: with the start
// beyond the box only the background takes the box's colour at the edge,
// and only where the sky is blurred too (the background is the sky: nothing
// is drawn there); with the start before the box the box's own edge takes
// the background's.
TEST_F(OpenGLPostProcessView, FarDepthOfFieldBlursOnlyWhatLiesPastItsStart)
{
    const std::vector<uint8_t> plain = DrawBox(false);
    const int32_t edge = BoxLeftEdge(plain);
    ASSERT_GT(edge, 4);
    const int32_t y = kSize / 2;
    auto far = [&](const char* definition, float start, float end) {
        std::vector<Step> steps = Head();
        steps.push_back({definition, "DOFFarOnlyParams", {1.0f / (end - start), start}});
        return DrawThrough(steps);
    };
    // The box's face is 2.5 from the eye, the background at the far plane.
    const std::vector<uint8_t> pastBox = far("DOFFarOnlySkyBlur", 10.0f, 20.0f);
    ASSERT_EQ(pastBox.size(), plain.size());
    EXPECT_TRUE(Near(At(pastBox, edge, y), kBox, 2)) << Text(At(pastBox, edge, y));
    EXPECT_GT(At(pastBox, edge - 1, y).r, 64 + 10) << Text(At(pastBox, edge - 1, y));
    EXPECT_TRUE(Near(At(pastBox, 0, 0), kBackground, 2)) << Text(At(pastBox, 0, 0));

    const std::vector<uint8_t> skyKept = far("DOFFarOnly", 10.0f, 20.0f);
    ASSERT_EQ(skyKept.size(), plain.size());
    EXPECT_TRUE(Near(At(skyKept, edge - 1, y), At(plain, edge - 1, y), 2)) << Text(At(skyKept, edge - 1, y));
    EXPECT_TRUE(Near(At(skyKept, edge, y), kBox, 2)) << Text(At(skyKept, edge, y));

    for (const char* definition : {"DOFFarOnly", "DOFFarOnlySkyBlur"}) {
        SCOPED_TRACE(definition);
        const std::vector<uint8_t> beforeBox = far(definition, 1.0f, 2.0f);
        ASSERT_EQ(beforeBox.size(), plain.size());
        EXPECT_LT(At(beforeBox, edge, y).r, kRed - 10) << Text(At(beforeBox, edge, y));
        EXPECT_TRUE(Near(At(beforeBox, kSize / 2, y), kBox, 2)) << Text(At(beforeBox, kSize / 2, y));
    }
}

// The sun's passes, with the sun at the picture's middle (on the box): its
// glow and its shafts brighten the box and hardly the far corners; with the
// sun behind the eye, or no part of the picture bright enough, they leave
// the picture as drawn.
TEST_F(OpenGLPostProcessView, TheSunsPassesBrightenThePictureRoundTheSun)
{
    // Sun x, y, z, falloff, colour, alpha mask, aspect, intensity.
    auto glow = [](float z) {
        return std::vector<Step>{
            {"SunSinglePass", "SunSinglePassParams", {0.5f, 0.5f, z, 0.1f, 0.2f, 0.2f, 0.0f, 1.0f, 1.0f, 1.0f}}};
    };
    // The middle four pixels lie 0.011 picture heights from the sun, a
    // share of 0.988: 0.2 x 0.988 of 255 more red and green. The corners,
    // 0.69 away, take a share of 0.02.
    ExpectBoxOver(DrawThrough(glow(1.0f)), Pixel{250, 90, kBlue, 255}, Pixel{65, 129, 191, 255}, 2);
    ExpectBoxOver(DrawThrough(glow(-1.0f)), kBox, kBackground, 2);

    // The multi-pass form as the game's effect strings it: the sun pass
    // writes "sunImage", three radial blurs read it in turn (steps of 8
    // samples, radius 4, pass size 128), the combine adds to "ColorTex".
    auto shafts = [](float x, float z, float alphaMask) {
        std::vector<Step> steps = Head();
        Step sun{"SunShafts", "SunShaftsParams", {x, 0.5f, z, 1.0f, alphaMask, 0.1f, 1.0f}, "PreviousTarget",
                 "ColorTex"};
        sun.output = "sunImage";
        steps.push_back(sun);
        for (float step : {0.03125f, 0.0625f, 0.09375f}) {
            Step blur{"RadialBlur", "RadialBlurParams", {x, 0.5f, z, 1.0f, step, step, std::bit_cast<float>(8)}};
            if (step == 0.03125f) {
                blur.input = "PreviousTarget";
                blur.source = "sunImage";
            }
            steps.push_back(blur);
        }
        steps.push_back({"SunShaftsCombine", "SunShaftsCombineParams", {1.0f, 1.0f, 1.0f, 1.0f}, "originalImage",
                         "ColorTex"});
        return steps;
    };
    const std::vector<uint8_t> plain = DrawBox(false);
    const int32_t edge = BoxLeftEdge(plain);
    ASSERT_GT(edge, 8);
    const int32_t y = kSize / 2, atSun = 3; // the sun at 0.05 across: in the sky left of the box
    const std::vector<uint8_t> lit = DrawThrough(shafts(0.05f, 1.0f, 1.0f));
    ASSERT_EQ(lit.size(), plain.size());
    // The sky's luma (0.45) added in white beside the sun; the sky far
    // off and the box's face take little.
    const Pixel bySun = At(lit, atSun, y);
    EXPECT_GT(bySun.r, 64 + 70) << Text(bySun);
    EXPECT_GT(bySun.g, 128 + 70) << Text(bySun);
    EXPECT_EQ(bySun.b, 255) << Text(bySun);
    // The shafts reach over the box's face, less than by the sun, and
    // hardly the far corners.
    for (auto [px, py, most] : {std::tuple{kSize - 1, 0, 10}, std::tuple{kSize - 1, kSize - 1, 10},
                                std::tuple{kSize / 2, y, 40}}) {
        const Pixel far = At(lit, px, py), drawn = At(plain, px, py);
        EXPECT_GE(far.r, drawn.r) << Text(far);
        EXPECT_LE(far.r, drawn.r + most) << Text(far);
    }
    // The box stands before a sun at the picture's middle: its face does not
    // shine, so the middle stays nearly as drawn.
    const Pixel hidden = At(DrawThrough(shafts(0.5f, 1.0f, 1.0f)), kSize / 2, y);
    EXPECT_LT(hidden.g, kGreen + 20) << Text(hidden);
    ExpectBoxOver(DrawThrough(shafts(0.05f, -1.0f, 1.0f)), kBox, kBackground, 2);
    ExpectBoxOver(DrawThrough(shafts(0.05f, 1.0f, 0.0f)), kBox, kBackground, 2);
}

// The low set's single pass after its one-channel occlusion: where the
// far range lies past everything the background beside the box is
// darkened, and the picture is tone-mapped as by the method's own pass;
// where everything lies past the far end the occlusion fades out and the
// pass is the method's tone mapping alone ("DefaultLow" none).
TEST_F(OpenGLPostProcessView, TheLowSetsPassAppliesOcclusionByDistanceAndToneMaps)
{
    const std::vector<uint8_t> plain = DrawBox(false);
    const int32_t edge = BoxLeftEdge(plain);
    ASSERT_GT(edge, 4);
    const int32_t y = kSize / 2;
    auto low = [this](const char* definition, float farStart, float farEnd) {
        std::vector<Step> steps = Head();
        steps.push_back({"SSAO_High_SingleChannel", "SSAOParams", {0.0f, 1.0f, 0.0f, 0.0001f, 1.0f, 0.1f}});
        steps.push_back({definition,
                         "Params",
                         {0.0f, 0.0f, 0.0f, 0.0f, 1.0f / (farEnd - farStart), farStart, 1.0f / kSize, 1.0f / kSize}});
        return DrawThrough(steps);
    };
    const struct
    {
        const char* low;
        const char* tone; // the method's own pass, or none
    } methods[] = {
        {"DefaultLow", nullptr},
        {"DefaultLowHable", "HableToneMapping_uniform"},
        {"DefaultLowPhotographic", "PhotographicToneMapping_uniform"},
        {"DefaultLowReinhard", "ReinhardToneMapping_uniform"},
        {"DefaultLowHejiDawson", "HejiDawsonToneMapping_uniform"},
    };
    for (const auto& m : methods) {
        SCOPED_TRACE(m.low);
        const std::vector<uint8_t> toned =
            m.tone ? DrawThrough({{m.tone, "TonemappingParams", {1.0f, 1.0f}}}) : DrawBox(false);
        ASSERT_EQ(toned.size(), plain.size());
        // Everything is past the far end (the box 2.5 from the eye).
        const std::vector<uint8_t> open = low(m.low, 0.0f, 1.0f);
        ASSERT_EQ(open.size(), plain.size());
        for (auto [px, py] : {std::pair{edge - 2, y}, std::pair{edge, y}, std::pair{kSize / 2, y}, std::pair{0, 0},
                              std::pair{kSize - 1, kSize - 1}})
            EXPECT_TRUE(Near(At(open, px, py), At(toned, px, py), 2))
                << "(" << px << ", " << py << ") " << Text(At(open, px, py)) << " against "
                << Text(At(toned, px, py));
        const std::vector<uint8_t> shaded = low(m.low, 1.0e9f, 2.0e9f);
        ASSERT_EQ(shaded.size(), plain.size());
        EXPECT_TRUE(Near(At(shaded, kSize / 2, y), At(toned, kSize / 2, y), 2)) << Text(At(shaded, kSize / 2, y));
        const Pixel beside = At(shaded, edge - 2, y), toneBeside = At(toned, edge - 2, y);
        EXPECT_LT(beside.b, toneBeside.b - 10) << Text(beside) << " against " << Text(toneBeside);
    }
}

// A multisampled view (mode 11, fixed-point depth) through the head and the
// passes after it: the head's copies resolve the samples and turn the depth
// the float depth's way, so greyscale and ambient occlusion read the picture
// and the depth as from a view of single samples.
TEST_F(OpenGLPostProcessView, TheHeadResolvesAMultisampledViewForThePassesAfterIt)
{
    const std::vector<uint8_t> single = DrawThrough({Head()[0], Head()[1], {"Greyscale"}});
    std::vector<Step> shadedSteps = Head();
    shadedSteps.push_back({"SSAO_High", "SSAOParams", {0.0f, 1.0f, 0.0f, 0.0001f, 1.0f, 0.1f}});
    shadedSteps.push_back({"CombineMultiply", nullptr, {}, "combineWithTex", "ColorTex"});
    const std::vector<uint8_t> singleShaded = DrawThrough(shadedSteps);
    m_viewMode = 11;
    const std::vector<uint8_t> grey = DrawThrough({Head()[0], Head()[1], {"Greyscale"}});
    const std::vector<uint8_t> shaded = DrawThrough(shadedSteps);
    // The depth copy seen through greyscale: this mode's fixed-point depth
    // (0 at the near plane) comes out as the float depth of mode 8 does.
    const std::vector<uint8_t> depth = DrawThrough({Head()[0], {"Greyscale"}});
    m_viewMode = 8;
    const std::vector<uint8_t> singleDepth = DrawThrough({Head()[0], {"Greyscale"}});
    ASSERT_EQ(depth.size(), singleDepth.size());
    for (auto [x, y] : {std::pair{kSize / 2, kSize / 2}, std::pair{0, 0}})
        EXPECT_TRUE(Near(At(depth, x, y), At(singleDepth, x, y), 2))
            << Text(At(depth, x, y)) << " against " << Text(At(singleDepth, x, y));
    EXPECT_GT(At(singleDepth, kSize / 2, kSize / 2).r, 10) << "the box is nearer than the far plane";
    ExpectBoxOver(grey, Pixel{94, 94, 94, 255}, Pixel{116, 116, 116, 255}, 2);
    ExpectBoxOver(shaded, kBox, kBackground, 2);
    const std::vector<uint8_t> plain = DrawBox(false);
    const int32_t edge = BoxLeftEdge(plain);
    ASSERT_GT(edge, 4);
    ASSERT_EQ(shaded.size(), singleShaded.size());
    const Pixel beside = At(shaded, edge - 2, kSize / 2), singleBeside = At(singleShaded, edge - 2, kSize / 2);
    EXPECT_LT(beside.b, 191 - 20) << Text(beside);
    EXPECT_TRUE(Near(beside, singleBeside, 6)) << Text(beside) << " against " << Text(singleBeside);
    ASSERT_EQ(grey.size(), single.size());
}

} // namespace openglmeshviewtests
