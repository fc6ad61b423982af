/*
 * Draws real frames through the whole back end and checks the pixels, builds the shadow programs
 * with their geometry stage, and reads a texture back on the server's threads. FrameFixture
 * installs the compiler and device factory, starts the server, waits until its load is ready, and
 * then makes a draw context with a small cleared target. Each test works on that state, and
 * ReadBack copies the target into memory for comparison. Objects a test makes with new are
 * released at its end, before TearDown shuts the server down.
 */
#include "ChunkDrawDirectX11.h"
#include "D3D11OverGL.h"
#include "D3DGlslang.h"
#include "DeviceContextDirectX11.h"
#include "GLSLProgramDirectX11.h"
#include "MaterialProxyDirectX11.h"
#include "RenderDeviceDirectX11.h"
#include "RenderServerManagerDirectX11.h"
#include "TexturesDirectX11.h"

#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferManager.h"
#include "events/ZelEventThreadManager.h"
#include "frame/ViewUniformData.h"
#include "interface/VertexDecl.h"
#include "manager/RenderFailure.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/RenderMaterialManager.h"
#include "methods/DepthDrawMethod.h"
#include "methods/StdDrawMethod.h"
#include "system/ZelParamList.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelClock.h"
#include "interface/RenderInterfaceValues.h"
#include "textures/RenderTextureBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace E2;

namespace frametest {

// A server of this back end on the device that draws with Mesa's OpenGL,
// with the installation's shaders and the real HLSL compiler; the test draws
// on a draw context of its own thread into a target it reads back.
class FrameFixture : public ::testing::Test
{
protected:
    // Even, so the border between the quarters falls between pixels 7 and 8 and no pixel is shared
    // by two expected colours.
    static constexpr UINT kSize = 16;

    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        // The process id keeps test runs at the same time apart, and clearing the folder first
        // makes the shaders compile afresh instead of coming from an earlier run's cache.
        m_cache = std::filesystem::temp_directory_path() / ("vosk-dx11-frame-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_cache);
        D3DInstallGlslangCompiler();
        d3d11gl::InstallDeviceFactory();
        settings.Set("ShaderCacheDir", m_cache.c_str());
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        ASSERT_TRUE(server.Initialize(&settings, load));
        // Set only once Initialize has succeeded. TearDown runs even when an assertion ends SetUp
        // early, and it must then not expect a clean Shutdown from a server that never started.
        m_started = true;
        ASSERT_TRUE(server.WaitForLoad(60000));
        ASSERT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
        context = CreateContextDirectX11(3, server.GetServerDevice());
        ASSERT_TRUE(context->Initialize(nullptr, 0));
        ID3D11Device* device = server.GetDevice();
        D3D11_TEXTURE2D_DESC desc{kSize, kSize, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &target), S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &view), S_OK);
        ID3D11DeviceContext* own = context->GetDeviceContext();
        own->OMSetRenderTargets(1, &view, nullptr);
        // Direct3D 11 does not derive a viewport from the bound target; without this one nothing
        // would be rasterized.
        const D3D11_VIEWPORT viewport{0, 0, float(kSize), float(kSize), 0, 1};
        own->RSSetViewports(1, &viewport);
        // Opaque black is none of the colours the frame test expects, so a pixel that no draw
        // reached fails the comparison.
        const float black[4] = {0, 0, 0, 1};
        own->ClearRenderTargetView(view, black);
    }
    void TearDown() override
    {
        // The pointers may still be null when SetUp stopped early. The views, the target and the
        // context go before the server whose device made them.
        if (view)
            view->Release();
        if (target)
            target->Release();
        delete context;
        if (m_started) {
            EXPECT_TRUE(server.Shutdown());
        }
        // Each popped failure is handed over with a reference, which is released here until the
        // list is empty.
        while (RenderIface::RenderFailure* failure = server.PopFailure())
            failure->Release();
        D3D11InstallDeviceFactory({});
        ::D3DInstallCompiler({});
        ::D3DInstallReflector({});
        Zel::EventThreadManager::DeleteExisting();
        std::filesystem::remove_all(m_cache);
    }
    // The target as 0xAABBGGRR words, row 0 at the top.
    std::vector<uint32_t> ReadBack()
    {
        // A default-usage texture like the target cannot be mapped for reading, so it is copied to
        // a staging texture. Size, format and mip count match the target's, as CopyResource
        // requires.
        D3D11_TEXTURE2D_DESC desc{kSize, kSize, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0,
                                  D3D11_CPU_ACCESS_READ, 0};
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(server.GetDevice()->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        ID3D11DeviceContext* own = context->GetDeviceContext();
        own->CopyResource(staging, target);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Mapping for read without the do-not-wait flag blocks until the copy has finished, so no
        // separate flush or query is needed.
        EXPECT_EQ(own->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        std::vector<uint32_t> texels(size_t(kSize) * kSize);
        // A mapped row may be padded: RowPitch can exceed the 16 * 4 = 64 bytes of texels. Copying
        // row by row drops the padding and leaves texel (x, y) at index y * 16 + x.
        for (UINT y = 0; y < kSize; ++y)
            std::memcpy(texels.data() + size_t(y) * kSize, static_cast<uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                        kSize * 4);
        own->Unmap(staging, 0);
        staging->Release();
        return texels;
    }

    std::filesystem::path m_cache;
    Zel::ParamList settings;
    RenderServerManagerDirectX11 server;
    bool m_started = false;
    DeviceContextDirectX11* context = nullptr;
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* view = nullptr;
};

} // namespace frametest

using namespace frametest;

TEST_F(FrameFixture, ATexturedQuadAndAnIndexedChunkDrawThroughTheBackEnd)
{
    // The device gives the 11.1 context the server asks for first.
    EXPECT_NE(server.GetImmediateContext1(), nullptr);
    EXPECT_TRUE(server.IsFeatureSupported(5));
    // The quad: a 2 x 2 texture over the whole target, its row 0 at the
    // bottom of the quad, as the quad program maps it.
    uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu};
    MipSource images(1, 1, 1, 2, 2, nullptr);
    MipSource::SetLevel(MipSource::LevelAt(images.SliceAt(0), 0), reinterpret_cast<uint8_t*>(texels));
    TextureDesc textureDesc;
    textureDesc.width = 2;
    textureDesc.height = 2;
    textureDesc.pixelFormat = 1;
    auto* texture = new RenderTextureBufferDirectX11();
    ASSERT_TRUE(texture->LoadTextureData(images, textureDesc, SamplerDesc{}, false));
    DrawInterfaceDirectX11 drawInterface;
    const float white[4] = {1, 1, 1, 1};
    const float lower[2] = {0, 0};
    const float upper[2] = {1, 1};
    ASSERT_TRUE(drawInterface.DrawQuad(1, context, texture, false, white, lower, upper, 0));

    // The chunk: an indexed quad of vertex colour over the top right
    // quarter, with the unlit material's program and an identity transform.
    BaseMaterial* unlit = server.GetMaterialManager()->FindMaterial(Zel::PString("UnlitZeroTex"));
    ASSERT_NE(unlit, nullptr);
    VertexDecl* decl = GetVertexDeclP3fC01CT02f();
    ASSERT_NE(decl, nullptr);
    // This one method object both picks the program and draws the chunk below, so the uniforms the
    // material proxy is initialised with belong to the program the draw uses.
    StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
    auto* program = dynamic_cast<GLSLProgramDirectX11*>(unlit->GetShaderGroup()->GetShaderFor(*decl, main));
    ASSERT_NE(program, nullptr);
    auto* material = new MaterialProxyDirectX11(unlit);
    ASSERT_TRUE(material->Initialise(program->GetUniforms()));

    const VertexDecl::Stream& stream = decl->GetStream(0);
    // Zero-filled, so elements that the loop below does not recognise, such as texture
    // coordinates, are 0 in every vertex.
    std::vector<uint8_t> bytes(size_t(stream.stride) * 4, 0);
    // Clip space runs from -1 to 1, so 0 to 1 on both axes covers pixels 8 to 15 across and rows 0
    // to 7 down: the top right quarter.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        for (const VertexDecl::Element& element : stream.elements) {
            uint8_t* at = bytes.data() + size_t(i) * size_t(stream.stride) + size_t(element.offset);
            // Elements are told apart by shape alone. Three components at offset 0 are the
            // position, with z = 0.5 in the middle of the depth range; one or four components are
            // taken as a colour of four bytes.
            if (element.count == 3 && element.offset == 0) {
                const float position[3] = {corners[i][0], corners[i][1], 0.5f};
                std::memcpy(at, position, sizeof position);
            } else if (element.count == 4 || element.count == 1) {
                const uint8_t grey[4] = {0x80, 0x80, 0x80, 0xFF}; // the same in any channel order
                std::memcpy(at, grey, 4);
            }
        }
    // Two triangles that share the diagonal from corner 0 to corner 2. The Load below repeats
    // these numbers: 6 indices of 2 bytes each.
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    auto* vertices = new RenderVertexBuffer();
    ASSERT_TRUE(vertices->Load(bytes.data(), 4, uint32_t(stream.stride), true, 1, false, true, nullptr, nullptr));
    auto* indices = new RenderIndexBuffer();
    ASSERT_TRUE(indices->Load(reinterpret_cast<const uint8_t*>(quad), 6, 2, true, 1, false, true, nullptr, nullptr));
    auto* chunk = new ChunkProxyDirectX11();
    chunk->SetVertexBuffer(vertices);
    chunk->SetIndexBuffer(indices);
    chunk->SetVertexDecl(decl);
    chunk->primitive = 3; // triangle list
    // With culling off, the winding of the two triangles cannot make the quad vanish.
    chunk->overrides = ChunkProxyDirectX11::kOverrideNoCull;
    // Identity model-view-projection and model-view: object space is clip space.
    uint8_t transform[ViewUniformData::kTransformBytes] = {};
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Three matrices of 16 floats, 64 bytes each, lie one after the other; the rest of the block
    // stays zero. An identity equals its transpose, so row or column order does not matter here.
    std::memcpy(transform, identity, 64);
    std::memcpy(transform + 64, identity, 64);
    std::memcpy(transform + 128, identity, 64);
    // The block has to be filled before DrawChunk, because the vertex positions are transformed
    // with what it holds at the draw.
    ASSERT_TRUE(RenderBufferManager::GetPublished()->UpdateSharedBlock(context, Zel::PString("TransformBuffer"),
                                                                       transform, sizeof transform, false, true));
    ASSERT_TRUE(chunk->DrawChunk(context, main, material, nullptr, 1));

    const std::vector<uint32_t> frame = ReadBack();
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            const bool top = y < kSize / 2, right = x >= kSize / 2;
            // Quad rows: the bottom half shows texture row 0, the top half
            // row 1; the texture's format keeps blue in its first byte.
            const uint32_t texel = texels[(top ? 2 : 0) + (right ? 1 : 0)];
            // Exchanges bytes 0 and 2 and keeps green and alpha. The texel 0xFF0000FF, blue in the
            // texture's order, becomes 0xFFFF0000, which is blue in the target's red-first order.
            const uint32_t swapped =
                (texel & 0xFF00FF00u) | ((texel & 0xFFu) << 16) | ((texel >> 16) & 0xFFu);
            // The chunk is drawn after the quad and hides it in the top right quarter, so
            // texels[3] never shows in the frame.
            const uint32_t expected = top && right ? 0xFF808080u : swapped;
            const uint32_t got = frame[y * kSize + x];
            // Channels are compared one by one with a tolerance of 1 for rounding; on whole words
            // a difference of 1 in a high channel would look huge.
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(int((got >> (8 * c)) & 0xFF), int((expected >> (8 * c)) & 0xFF), 1)
                    << "channel " << c << " at " << x << "," << y;
        }
    chunk->Release();
    vertices->Release();
    indices->Release();
    material->Release();
    texture->Release();
}

TEST_F(FrameFixture, ShadowProgramsWithTheirGeometryStageBuildOnTheDeviceOverOpenGL)
{
    BaseMaterial* lit = server.GetMaterialManager()->FindMaterial(Zel::PString("ZeroTex"));
    ASSERT_NE(lit, nullptr);
    VertexDecl* decl = GetVertexDecl(Zel::PString("S0_P3fN3fTg3fT02f"));
    ASSERT_NE(decl, nullptr);
    // The device translates and compiles each stage as it is made, the
    // geometry stage of every split-rendering form among them.
    for (int32_t variant = 0; variant < 4; ++variant) {
        DepthDrawMethod shadowGen(DrawMethod::kPSSMShadow, DrawMethod::kLightMain, variant, 25);
        auto* program = dynamic_cast<GLSLProgramDirectX11*>(lit->GetShaderGroup()->GetShaderFor(*decl, shadowGen));
        ASSERT_NE(program, nullptr) << variant;
        // Stage 1 is the geometry stage. It must exist in the program and also hold a device
        // object, which shows that its translated shader was accepted by the device.
        ASSERT_NE(program->GetStage(1), nullptr) << variant;
        EXPECT_NE(program->GetStage(1)->GetObject(), nullptr) << variant;
    }
    // For the colour pass with the same shadow kind it is enough that a program comes back; its
    // stages are not looked at.
    StdDrawMethod shadowed(DrawMethod::kPSSMShadow, DrawMethod::kLightMain, 27);
    EXPECT_NE(lit->GetShaderGroup()->GetShaderFor(*decl, shadowed), nullptr);
}

TEST_F(FrameFixture, TheReadBackMachineCopiesATextureOnTheServersOwnThreads)
{
    // 2 x 2 texels of the 32-bit format, rows 0 and 1.
    uint32_t texels[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
    MipSource images(1, 1, 1, 2, 2, nullptr);
    MipSource::SetLevel(MipSource::LevelAt(images.SliceAt(0), 0), reinterpret_cast<uint8_t*>(texels));
    TextureDesc textureDesc;
    textureDesc.width = 2;
    textureDesc.height = 2;
    textureDesc.pixelFormat = 1;
    auto* texture = new RenderTextureBufferDirectX11();
    ASSERT_TRUE(texture->LoadTextureData(images, textureDesc, SamplerDesc{}, false));
    TextureExtractorMain* extractor = server.CreateTextureExtractor();
    ASSERT_NE(extractor, nullptr);
    ASSERT_TRUE(extractor->Request(1, {}));
    ASSERT_TRUE(extractor->SetSource(texture));
    // The server's load thread runs the copy; the test waits for its end.
    for (int i = 0; i < 10000 && extractor->GetState() != TextureExtractorMain::XS_Complete &&
                    extractor->GetState() != TextureExtractorMain::XS_Finished;
         ++i)
        Zel::Sleep(2);
    // The wait is bounded at 10000 rounds, so a copy that never ends brings the test here instead
    // of hanging it; the checks that follow then judge what the extractor holds.
    EXPECT_EQ(extractor->GetResultCode(), 0);
    ASSERT_NE(extractor->GetLevelData(0), nullptr);
    // Read back row 1 first, as the machine gives every back end's levels.
    std::vector<uint8_t> expected(16);
    // A row is 2 texels of 4 bytes, 8 bytes in all, so &texels[2] is the start of row 1. The bytes
    // inside a row keep their order.
    std::memcpy(expected.data(), &texels[2], 8);
    std::memcpy(expected.data() + 8, &texels[0], 8);
    EXPECT_EQ(*extractor->GetLevelData(0), expected);
    extractor->Release();
    texture->Release();
}
