/*
 * Draws one small scene through the Direct3D 11 and the OpenGL back ends, reads each frame back
 * with its top row first, and checks that the two agree within a small tolerance. The scene comes
 * from shared constants and helpers, so a difference points at a back end and not at the input.
 * Each frame function starts its own server, draws once the load is ready, and shuts the server
 * down before it returns the texels; a failed load gives an empty frame. Known texels are checked
 * in the OpenGL frame first, and the comparison then carries those checks over to Direct3D 11. A
 * separate test covers the comparison helpers without a device.
 */
#include "FrameComparison.h"

#include "ChunkDrawDirectX11.h"
#include "D3D11Device.h"
#include "D3D11OverGL.h"
#include "D3DGlslang.h"
#include "DeviceContextDirectX11.h"
#include "GLSLProgramDirectX11.h"
#include "MaterialProxyDirectX11.h"
#include "RenderServerManagerDirectX11.h"

#include "ChunkProxyOpenGL.h"
#include "FrameBufferManagerOpenGL.h"
#include "RenderContextOpenGL.h"
#include "RenderContextStateOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"

#include "buffers/RenderBuffer.h"
#include "events/ZelEventThreadManager.h"
#include "frame/DrawInterface.h"
#include "buffers/RenderBufferManager.h"
#include "frame/NodeInstanceRecord.h"
#include "frame/ViewUniformData.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "manager/RenderFailure.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/MaterialTypeRegistry.h"
#include "materials/RenderMaterialManager.h"
#include "methods/StdDrawMethod.h"
#include "system/ZelParamList.h"
#include "textures/RenderTextureBuffer.h"
#include "views/RenderTarget.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace E2;

namespace comparisontest {

// With 16 pixels a side, clip coordinate 0 falls on pixel edge 8, between the centres 7.5 and 8.5.
// The quarters therefore meet between pixels, and no centre lies on an outer edge where
// rasterisation rules would decide its owner.
constexpr uint32_t kSize = 16;

// The test frame's content, the same for both back ends: a 2 x 2 texture
// drawn as a quad over the whole frame, then an indexed quad of the unlit
// material over its top right quarter in a vertex colour.
const uint32_t kTexels[4] = {0xFF2040E0u, 0xFF30C050u, 0xFFD03020u, 0xFFF0F0F0u};
// The buffer is loaded from these bytes as they lie, so the member order must stay that of the
// declaration used with it: 12 bytes of position, 4 of colour and 8 of texture coordinate make 24.
struct Vertex
{
    float x, y, z;
    uint8_t colour[4];
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "the declaration's stride");
// Positions are already clip coordinates, as the view is the identity: 0 to 1 on both axes is the
// top right quarter. The colour bytes 40, 200, 90, 255 read back as the little-endian word
// 0xFF5AC828, which the frame test expects.
const Vertex kVertices[4] = {{0, 0, 0.5f, {40, 200, 90, 255}, 0, 0},
                             {1, 0, 0.5f, {40, 200, 90, 255}, 1, 0},
                             {1, 1, 0.5f, {40, 200, 90, 255}, 1, 1},
                             {0, 1, 0.5f, {40, 200, 90, 255}, 0, 1}};
// Two triangles share the diagonal from corner 0 to corner 2. Both vertex arrays list their
// corners in the same order, so the lit and the unlit quad can use these indices alike.
const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
// A lit quad over the bottom left quarter, its normals leaning apart, lit by
// the sun in the material's colour over the ambient light.
struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(LitVertex) == 32, "the declaration's stride");
// Each normal is nearly of unit length: 0.25 + 0.09 + 0.6561 = 0.9961, whose root is about 0.998.
// They differ from corner to corner, so the light varies over the quad and a back end that mixed
// up the normals would show it.
const LitVertex kLitVertices[4] = {{-1, -1, 0.5f, -0.5f, -0.3f, 0.81f, 0, 0},
                                   {0, -1, 0.5f, 0.5f, -0.3f, 0.81f, 1, 0},
                                   {0, 0, 0.5f, 0.5f, 0.3f, 0.81f, 1, 1},
                                   {-1, 0, 0.5f, -0.5f, 0.3f, 0.81f, 0, 1}};
// Has to stay in step with LitVertex: position, normal, then texture coordinate. The stride passed
// to the load is the size of that struct.
const char* const kLitDecl = "S0_P3fN3fT02f";
const float kDiffuse[4] = {1.0f, 0.5f, 0.25f, 1.0f};
const float kNoSpecular[4] = {0, 0, 0, 0};

// Wraps four floats as one material parameter. Callers pass the constants above, which live as
// long as the program, so it does not matter how long a material holds on to the pointer.
MaterialParameter Colour(const float* rgba)
{
    MaterialParameter value;
    value.type = 4;
    value.count = 1;
    value.value = rgba;
    return value;
}

// An identity view without fog and the sun towards (0.3, 0.2, 0.93), in the
// context's "ViewParameters" and "GlobalLightData".
void WriteViewAndLight(RenderContext* context)
{
    // A failed ASSERT returns from this helper alone, and the caller goes on to its draw. The
    // helper returns void because the fatal assertions of the test library need that.
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    ASSERT_NE(buffers, nullptr);
    ViewUniformData::ViewValues view;
    view.width = view.height = int32_t(kSize);
    // Zeroed first, so bytes that the fill does not write have the same value on both back ends.
    uint8_t viewBytes[ViewUniformData::kViewParametersBytes] = {};
    ViewUniformData::FillViewParameters(view, viewBytes);
    ASSERT_TRUE(buffers->UpdateSharedBlock(context, Zel::PString("ViewParameters"), viewBytes, sizeof viewBytes,
                                           false, true));
    ViewUniformData::MainLightValues light;
    const float length = std::sqrt(0.3f * 0.3f + 0.2f * 0.2f + 0.93f * 0.93f);
    // The vector towards the sun has length about 0.997, so it is normalised, and it is negated
    // because the block takes the direction in which the light travels.
    light.sunDirection = Vector3{-0.3f / length, -0.2f / length, -0.93f / length};
    const float sun[4] = {0.8f, 0.8f, 0.8f, 1}, ambient[4] = {0.1f, 0.1f, 0.1f, 1};
    std::copy(sun, sun + 4, light.sunColour);
    std::copy(ambient, ambient + 4, light.ambientColour);
    uint8_t lightBytes[ViewUniformData::kGlobalLightBytes] = {};
    ViewUniformData::FillMainLightData(light, Matrix4(), lightBytes);
    ASSERT_TRUE(buffers->UpdateSharedBlock(context, Zel::PString("GlobalLightData"), lightBytes, sizeof lightBytes,
                                           false, true));
}

// Works for either back end, since the server makes the texture of its own class. The caller owns
// the returned reference and releases it before the server shuts down. Point sampling keeps the
// four texel values unblended, which the exact checks on the frame rely on.
RenderTextureBuffer* LoadTexture(RenderServerManager& server)
{
    RenderTextureBuffer* texture = server.CreateTextureBuffer();
    TextureDesc desc;
    MipSource* images = MipSource::FromTexels32(kTexels, 2, 2, desc);
    SamplerDesc point; // point sampling
    EXPECT_TRUE(texture->LoadFromImages(images, desc, point, true, false, true));
    return texture;
}

// The vertex and index buffers of one quad, lit or unlit. It holds one reference to each buffer
// and drops it on destruction. Both back ends build it after the load is ready and let it go
// before the shutdown, and it outlives the chunk drawn from it.
struct Geometry
{
    RenderVertexBuffer* vertices = new RenderVertexBuffer();
    RenderIndexBuffer* indices = new RenderIndexBuffer();
    explicit Geometry(bool lit = false)
    {
        vertices->SetVertexDecl(lit ? GetVertexDecl(Zel::PString(kLitDecl)) : GetVertexDeclP3fC01CT02f());
        // The stride must follow the layout chosen above: 4 vertices make 96 bytes unlit and 128
        // bytes lit.
        EXPECT_TRUE(vertices->Load(lit ? reinterpret_cast<const uint8_t*>(kLitVertices)
                                       : reinterpret_cast<const uint8_t*>(kVertices),
                                   4, lit ? sizeof(LitVertex) : sizeof(Vertex), true, 1, false, true, nullptr,
                                   nullptr));
        EXPECT_TRUE(indices->Load(reinterpret_cast<const uint8_t*>(kIndices), 6, 2, true, 1, false, true, nullptr,
                                  nullptr));
    }
    ~Geometry()
    {
        vertices->Release();
        indices->Release();
    }
};

// Servers publish process-wide parts: the two run one after the other.
class BackEndComparison : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        // The process id keeps test processes that run side by side out of each other's cache.
        // Clearing the folder here as well as in TearDown removes what an interrupted run with the
        // same id left, so both servers start with no cached shaders.
        m_cache = std::filesystem::temp_directory_path() / ("vosk-backend-compare-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_cache);
    }
    void TearDown() override { std::filesystem::remove_all(m_cache); }

    // The frame through the Direct3D 11 back end on its device over
    // OpenGL, row 0 at the top.
    std::vector<uint32_t> DrawDirectX11Frame()
    {
        std::vector<uint32_t> frame;
        // The compiler and the device factory are process-wide hooks, and they must be in place
        // before the server initialises and asks for its device and shaders.
        D3DInstallGlslangCompiler();
        d3d11gl::InstallDeviceFactory();
        Zel::ParamList settings;
        settings.Set("ShaderCacheDir", (m_cache / "dx11").c_str());
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        RenderServerManagerDirectX11 server;
        EXPECT_TRUE(server.Initialize(&settings, load));
        EXPECT_TRUE(server.WaitForLoad(60000));
        // The checks here are EXPECT, so a failed load still reaches the shutdown and the clean-up
        // below. The frame then stays empty and the test stops at its size check.
        if (server.GetLoadState() == RenderServerManager::kLoadReady)
            frame = DrawDirectX11Content(server);
        EXPECT_TRUE(server.Shutdown());
        while (RenderIface::RenderFailure* failure = server.PopFailure())
            failure->Release();
        // The hooks are cleared only once the server has shut down, and before the OpenGL server
        // starts in the same process.
        D3D11InstallDeviceFactory({});
        ::D3DInstallCompiler({});
        ::D3DInstallReflector({});
        Zel::EventThreadManager::DeleteExisting();
        return frame;
    }
    std::vector<uint32_t> DrawDirectX11Content(RenderServerManagerDirectX11& server)
    {
        std::vector<uint32_t> frame;
        DeviceContextDirectX11* context = CreateContextDirectX11(3, server.GetServerDevice());
        EXPECT_TRUE(context->Initialize(nullptr, 0));
        ID3D11Device* device = server.GetDevice();
        ID3D11DeviceContext* own = context->GetDeviceContext();
        // A plain UNORM format stores the shader's values without an sRGB conversion, with red in
        // the lowest byte of each word. This is the layout that the OpenGL read-back asks for too.
        D3D11_TEXTURE2D_DESC desc{kSize, kSize, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ID3D11Texture2D* target = nullptr;
        ID3D11RenderTargetView* view = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &target), S_OK);
        EXPECT_EQ(device->CreateRenderTargetView(target, nullptr, &view), S_OK);
        // No depth view is bound, so the draws cover each other in the order they are issued. The
        // OpenGL frame gets the same effect by switching its depth test off.
        own->OMSetRenderTargets(1, &view, nullptr);
        const D3D11_VIEWPORT viewport{0, 0, float(kSize), float(kSize), 0, 1};
        own->RSSetViewports(1, &viewport);
        const float black[4] = {0, 0, 0, 1};
        own->ClearRenderTargetView(view, black);

        RenderTextureBuffer* texture = LoadTexture(server);
        const float white[4] = {1, 1, 1, 1};
        const float lower[2] = {0, 0}, upper[2] = {1, 1};
        EXPECT_TRUE(server.GetDrawInterface()->DrawQuad(1, context, texture, false, white, lower, upper, 0));

        BaseMaterial* unlit = server.GetMaterialManager()->FindMaterial(Zel::PString("UnlitZeroTex"));
        StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
        // The cast gives null both for a missing shader and for one of another class. The function
        // returns a value, which rules out ASSERT, so the block below is guarded by an if and the
        // rest of the frame is still drawn and read back.
        auto* program = unlit ? dynamic_cast<GLSLProgramDirectX11*>(
                                    unlit->GetShaderGroup()->GetShaderFor(*GetVertexDeclP3fC01CT02f(), main))
                              : nullptr;
        EXPECT_NE(program, nullptr);
        if (program) {
            auto* material = new MaterialProxyDirectX11(unlit);
            EXPECT_TRUE(material->Initialise(program->GetUniforms()));
            Geometry geometry;
            auto* chunk = new ChunkProxyDirectX11();
            chunk->SetVertexBuffer(geometry.vertices);
            chunk->SetIndexBuffer(geometry.indices);
            chunk->SetVertexDecl(GetVertexDeclP3fC01CT02f());
            chunk->primitive = 3;
            // The corners run counter-clockwise on screen, which Direct3D takes for a back face by
            // default. Drawing without culling makes the result independent of the winding, as
            // cull mode 0 does in the OpenGL frame.
            chunk->overrides = ChunkProxyDirectX11::kOverrideNoCull;
            SetChunkViewDirectX11(ChunkViewDirectX11{}); // identity projection and view
            NodeInstanceRecord node;                     // identity transform
            EXPECT_TRUE(chunk->DrawChunk(context, main, material, &node, 1));
            // The chunk goes before the material, and the geometry last at the end of the block,
            // so the chunk does not outlive what it draws with.
            chunk->Release();
            material->Release();
        }
        BaseMaterial* lit = server.GetMaterialManager()->FindMaterial(Zel::PString("ZeroTex"));
        VertexDecl* litDecl = GetVertexDecl(Zel::PString(kLitDecl));
        auto* litProgram =
            lit ? dynamic_cast<GLSLProgramDirectX11*>(lit->GetShaderGroup()->GetShaderFor(*litDecl, main)) : nullptr;
        EXPECT_NE(litProgram, nullptr);
        if (litProgram) {
            auto* material = new MaterialProxyDirectX11(lit);
            EXPECT_TRUE(material->Initialise(litProgram->GetUniforms()));
            // The parameters are set after Initialise, which receives the uniforms of the program,
            // and with the same values as in the OpenGL frame.
            EXPECT_TRUE(material->SetParameter("matDiffuse", Colour(kDiffuse)));
            EXPECT_TRUE(material->SetParameter("matSpecular", Colour(kNoSpecular)));
            // The view and light blocks have to be written on this context before the draw that
            // reads them.
            WriteViewAndLight(context);
            Geometry geometry(true);
            auto* chunk = new ChunkProxyDirectX11();
            chunk->SetVertexBuffer(geometry.vertices);
            chunk->SetIndexBuffer(geometry.indices);
            chunk->SetVertexDecl(litDecl);
            chunk->primitive = 3;
            chunk->overrides = ChunkProxyDirectX11::kOverrideNoCull;
            NodeInstanceRecord node;
            EXPECT_TRUE(chunk->DrawChunk(context, main, material, &node, 1));
            chunk->Release();
            material->Release();
        }

        // A default-usage target cannot be mapped for reading, so it is copied to a staging
        // texture, which may have no bind flags. The rest of the description is kept because
        // CopyResource needs matching size and format.
        D3D11_TEXTURE2D_DESC stagingDesc = desc;
        stagingDesc.Usage = D3D11_USAGE_STAGING;
        stagingDesc.BindFlags = 0;
        stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&stagingDesc, nullptr, &staging), S_OK);
        own->CopyResource(staging, target);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Mapping without flags waits until the copy is done. If it fails, the frame stays empty
        // and the size check of the test reports it.
        if (own->Map(staging, 0, D3D11_MAP_READ, 0, &mapped) == S_OK) {
            frame.resize(size_t(kSize) * kSize);
            // Rows are copied one at a time because the pitch may exceed the 64 bytes that 16
            // texels take. Row 0 is already the top one, so no flip is needed.
            for (uint32_t y = 0; y < kSize; ++y)
                std::memcpy(frame.data() + size_t(y) * kSize,
                            static_cast<uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch, kSize * 4);
            own->Unmap(staging, 0);
        }
        staging->Release();
        texture->Release();
        view->Release();
        target->Release();
        delete context;
        return frame;
    }

    // The frame through the OpenGL back end, row 0 at the top.
    std::vector<uint32_t> DrawOpenGLFrame()
    {
        std::vector<uint32_t> frame;
        Zel::ParamList settings;
        settings.Set("RenderWindowWidth", "32");
        settings.Set("RenderWindowHeight", "32");
        settings.Set("ShaderCacheDir", (m_cache / "gl").c_str());
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        RenderServerManagerOpenGLWin32 server;
        EXPECT_TRUE(server.Initialize(&settings, load));
        EXPECT_TRUE(server.WaitForLoad(60000));
        if (server.GetLoadState() == RenderServerManager::kLoadReady) {
            RenderContextOpenGL context{2, &server};
            RenderTextureBuffer* texture = LoadTexture(server);
            Geometry geometry;
            MaterialProxy* material = MaterialTypeRegistry::Get().Make(
                "UnlitZeroTex", RenderIface::RenderMaterialDescriptor(Zel::PString("UnlitZeroTex"), Zel::PString("test")));
            EXPECT_NE(material, nullptr);
            MaterialProxy* lit = MaterialTypeRegistry::Get().Make(
                "ZeroTex", RenderIface::RenderMaterialDescriptor(Zel::PString("ZeroTex"), Zel::PString("test")));
            EXPECT_NE(lit, nullptr);
            if (lit) {
                EXPECT_TRUE(lit->SetParameter("matDiffuse", Colour(kDiffuse)));
                EXPECT_TRUE(lit->SetParameter("matSpecular", Colour(kNoSpecular)));
            }
            Geometry litGeometry(true);
            auto* frames = dynamic_cast<FrameBufferManagerOpenGL*>(server.GetFrameBufferManager());
            // The GL work runs in this lambda on the device thread. It captures the locals by
            // reference, so they must stay alive until it has ended. A failed ASSERT leaves only
            // the lambda, and the frame then stays empty.
            EXPECT_TRUE(server.RunOnDeviceThread([&] {
                ASSERT_TRUE(context.Initialize(nullptr, 0));
                RenderTargetFrame* target = RenderViewManager::CreateTargetFrame(
                    &server, RenderViewManager::GetPresetDescription(4, kSize, kSize, false, 1));
                ASSERT_NE(target, nullptr);
                ASSERT_TRUE(frames->BindAttachments(&context, target));
                const float black[4] = {0, 0, 0, 1};
                FrameBufferManagerOpenGL::ClearTargets(&context, target, 1, black);
                RenderContextState::Block& state = context.GetStateOpenGL()->Desired();
                state.depthTest = 0;
                state.scissorTest = 0;
                state.cullMode = 0;
                state.blendEnable0 = 0;
                // Setting all bits of the masks marks the values above as changed, so they count
                // for the next draw whatever was applied before.
                state.depthDirty = state.blendDirty = state.rasterDirty = ~0u;
                // The viewport follows the 16 x 16 target and not the 32 x 32 window of the
                // settings.
                glViewport(0, 0, kSize, kSize);
                const float white[4] = {1, 1, 1, 1};
                const float lower[2] = {0, 0}, upper[2] = {1, 1};
                EXPECT_TRUE(server.GetDrawInterface()->DrawQuad(1, &context, texture, false, white, lower, upper, 0));
                auto* chunk = new ChunkProxyOpenGL(server.GetDeviceQueue());
                chunk->SetVertexBuffer(geometry.vertices);
                chunk->SetIndexBuffer(geometry.indices);
                chunk->SetVertexDecl(GetVertexDeclP3fC01CT02f());
                chunk->primitive = 3;
                SetChunkViewCamera(ChunkViewCamera{}); // identity projection and view
                NodeInstanceRecord node;               // identity transform
                StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
                EXPECT_TRUE(chunk->DrawChunk(&context, main, material, &node, 1));
                if (lit) {
                    WriteViewAndLight(&context);
                    auto* litChunk = new ChunkProxyOpenGL(server.GetDeviceQueue());
                    litChunk->SetVertexBuffer(litGeometry.vertices);
                    litChunk->SetIndexBuffer(litGeometry.indices);
                    litChunk->SetVertexDecl(GetVertexDecl(Zel::PString(kLitDecl)));
                    litChunk->primitive = 3;
                    EXPECT_TRUE(litChunk->DrawChunk(&context, main, lit, &node, 1));
                    litChunk->Release();
                }
                glFinish();
                std::vector<uint32_t> bottomFirst(size_t(kSize) * kSize);
                // OpenGL keeps separate bindings for drawing and reading, and glReadPixels uses
                // the read one, so the framebuffer just drawn to is bound there first.
                glBindFramebuffer(GL_READ_FRAMEBUFFER, context.GetDrawFramebuffer());
                glReadBuffer(GL_COLOR_ATTACHMENT0);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
                // Row 0 of glReadPixels is the bottom one; after the flip both frames index alike.
                frame = FlipRows(bottomFirst, kSize);
                // These are released inside the lambda, while the device thread still has the
                // context, and the context itself goes last.
                chunk->Release();
                target->Release();
                context.Release();
            }));
            if (material)
                material->Release();
            if (lit)
                lit->Release();
            texture->Release();
        }
        EXPECT_TRUE(server.Shutdown());
        while (RenderIface::RenderFailure* failure = server.PopFailure())
            failure->Release();
        // Removed after the shutdown, as in the other frame, so a later server in this process
        // does not meet the old manager.
        Zel::EventThreadManager::DeleteExisting();
        return frame;
    }

    // Prints every fourth texel of every fourth row, a 4 x 4 grid for a failure message. Each
    // quarter of the scene gets four samples, at positions 0 and 4 or 8 and 12.
    static std::string Describe(const std::vector<uint32_t>& frame)
    {
        std::string text;
        for (uint32_t y = 0; y < kSize; y += 4) {
            for (uint32_t x = 0; x < kSize; x += 4) {
                // Eight hex digits, a space and the terminator take 10 of the 12 characters.
                char word[12];
                std::snprintf(word, sizeof word, "%08x ", frame[size_t(y) * kSize + x]);
                text += word;
            }
            text += "\n";
        }
        return text;
    }

    std::filesystem::path m_cache;
};

} // namespace comparisontest

using namespace comparisontest;

TEST(FrameComparison, FramesDifferWhereAChannelIsFurtherApartThanTheTolerance)
{
    const std::vector<uint32_t> a = {0xFF000000u, 0xFF102030u, 0x00000000u, 0xFFFFFFFFu};
    std::vector<uint32_t> b = a;
    EXPECT_EQ(CompareFrames(a, b, 2, 0).differing, 0u);
    b[1] = 0xFF102032u; // 2 apart
    b[2] = 0x00000300u; // 3 apart
    // Texel 1 is exactly 2 apart and passes; texel 2 is 3 apart and counts. Index 2 at width 2
    // lies at x = 0, y = 1.
    FrameDifference d = CompareFrames(a, b, 2, 2);
    EXPECT_EQ(d.differing, 1u);
    EXPECT_EQ(d.largest, 3);
    EXPECT_EQ(d.firstX, 0u);
    EXPECT_EQ(d.firstY, 1u);
    EXPECT_EQ(CompareFrames(a, b, 2, 1).differing, 2u);
    // Even the widest tolerance does not let frames of 4 and 2 texels match.
    d = CompareFrames(a, {0, 0}, 2, 255);
    EXPECT_FALSE(d.sameSize);
    EXPECT_EQ(d.differing, 4u);
    EXPECT_EQ(FlipRows(a, 2), (std::vector<uint32_t>{0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF102030u}));
}

TEST_F(BackEndComparison, TheTestFrameOfBothBackEndsMatchesWithinASmallTolerance)
{
    const std::vector<uint32_t> directX11 = DrawDirectX11Frame();
    const std::vector<uint32_t> openGL = DrawOpenGLFrame();
    // The sizes are asserted first because the checks below index into the frames, and a failed
    // draw returns an empty one.
    ASSERT_EQ(directX11.size(), size_t(kSize) * kSize);
    ASSERT_EQ(openGL.size(), size_t(kSize) * kSize);
    // What the frame holds: the texture's texels (0xAARRGGBB, row 0 at the
    // bottom of the quad) in the top left and bottom right quarters, the
    // unlit chunk's vertex colour in the top right one.
    const auto rgba = [](uint32_t argb) {
        // Swaps red and blue and leaves alpha and green: 0xFFD03020 becomes 0xFF2030D0, the word a
        // read-back with red in the low byte gives.
        return (argb & 0xFF00FF00u) | ((argb & 0xFFu) << 16) | ((argb >> 16) & 0xFFu);
    };
    EXPECT_EQ(openGL[0], rgba(kTexels[2])) << Describe(openGL);
    EXPECT_EQ(openGL[size_t(kSize) * kSize - 1], rgba(kTexels[1])) << Describe(openGL);
    EXPECT_EQ(openGL[kSize - 1], 0xFF5AC828u) << Describe(openGL);
    // The lit quarter is lit: brighter than the ambient light alone, less
    // red where its normals lean away from the sun.
    const uint32_t litCorner = openGL[size_t(kSize - 1) * kSize];
    // The low byte is red. Ambient light of 0.1 on a diffuse red of 1 gives about 26, well under
    // the limit of 64.
    EXPECT_GT(litCorner & 0xFF, 0x40u) << Describe(openGL);
    // Index 8 * 16 + 7 = 135 is row 8, column 7, the lit pixel next to the centre of the frame.
    EXPECT_NE(litCorner, openGL[size_t(kSize / 2) * kSize + kSize / 2 - 1]) << Describe(openGL);
    // A channel may be 2 steps apart, and a single texel with a distance of 3 fails the test.
    const FrameDifference d = CompareFrames(directX11, openGL, kSize, 2);
    EXPECT_TRUE(d.sameSize);
    EXPECT_EQ(d.differing, 0u) << "first at " << d.firstX << "," << d.firstY << ", largest " << d.largest
                               << "\nDirect3D 11:\n"
                               << Describe(directX11) << "OpenGL:\n"
                               << Describe(openGL);
}
