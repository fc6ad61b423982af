/*
 * Draws with real HLSL on the D3D11 device over OpenGL and checks the pixels that come back. A
 * test creates its resources, compiles its shaders with D3DCompileWithGlslang, hands the byte code
 * to the device, draws, and reads the target through a staging copy. In the fixture, Target
 * records the current texture and its size and ReadBack depends on that record, so Target, or an
 * assignment of the same members, has to come first. References given to Keep are released after
 * the test, ahead of the context and the device. The constant buffer range test stands outside the
 * fixture because it needs an 11.1 device, and it releases its own objects.
 */
#include "D3D11Device.h"
#include "D3D11OverGL.h"
#include "D3DCompiler.h"
#include "D3DGlslang.h"
#include "Win32Calls.h"
#include "Win32Gdi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A device over Mesa's OpenGL, headless, with a colour target the test
// draws into and reads back (row 0 at the top).
class OverGLTest : public ::testing::Test
{
protected:
    // DISPLAY has to go before the device is made, so that no X server is picked up from it. The
    // change lasts for the rest of the process. A failed assertion here skips the test's body but
    // not TearDown.
    void SetUp() override
    {
        ::unsetenv("DISPLAY");
        std::string messages;
        device = d3d11gl::CreateDevice(messages);
        ASSERT_NE(device, nullptr) << messages;
        device->GetImmediateContext(&context);
        ASSERT_NE(context, nullptr);
    }
    // Runs even if SetUp stopped early, so context and device may still be null. The kept objects
    // are released in the order they were kept, then the context, and the device last.
    void TearDown() override
    {
        for (IUnknown* object : objects)
            object->Release();
        if (context)
            context->Release();
        if (device)
            device->Release();
    }
    // Takes over one reference, which TearDown releases, so a test that stops at a failed
    // assertion still gives its objects back. Call it once for each reference held, since an
    // object kept twice is released twice. Null is passed through without being stored, so a
    // helper can return the result of a failed creation.
    template <typename T>
    T* Keep(T* object)
    {
        if (object)
            objects.push_back(object);
        return object;
    }
    // Makes a colour texture with a view of it and sets the viewport to its full size, but leaves
    // binding the view to the test. The new texture replaces the recorded target, so ReadBack
    // reads the latest one; earlier targets live on in objects until TearDown.
    ID3D11RenderTargetView* Target(UINT width, UINT height)
    {
        D3D11_TEXTURE2D_DESC desc{width, height, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &target), S_OK);
        Keep(target);
        ID3D11RenderTargetView* view = nullptr;
        EXPECT_EQ(device->CreateRenderTargetView(target, nullptr, &view), S_OK);
        targetWidth = width;
        targetHeight = height;
        D3D11_VIEWPORT viewport{0, 0, float(width), float(height), 0, 1};
        context->RSSetViewports(1, &viewport);
        return Keep(view);
    }
    // The target's texels through a staging copy, as 0xAABBGGRR words.
    std::vector<uint32_t> ReadBack()
    {
        // A staging texture may be read by the CPU but not bound to the pipeline, hence the bind
        // flags of 0. Its size, format, level count and sample count must equal the target's, or
        // CopyResource can't copy between them.
        D3D11_TEXTURE2D_DESC desc{targetWidth, targetHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0},
                                  D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        context->CopyResource(staging, target);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Without the flag that forbids waiting, a read Map returns once the copy has finished.
        EXPECT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        std::vector<uint32_t> texels(size_t(targetWidth) * targetHeight);
        // Rows are copied one by one because RowPitch may be larger than width x 4. The result is
        // packed, so texel (x, y) is at y * targetWidth + x.
        for (UINT y = 0; y < targetHeight; ++y)
            std::memcpy(texels.data() + size_t(y) * targetWidth, static_cast<uint8_t*>(mapped.pData) + y * mapped.RowPitch,
                        targetWidth * 4);
        context->Unmap(staging, 0);
        staging->Release();
        return texels;
    }
    // The parameter target is the shader profile and hides the member texture of the same name. A
    // failed compile is reported with its log, but the caller still goes on with whatever byte
    // code came back.
    std::string Compile(const char* source, const char* target)
    {
        D3DCompileRequest request;
        request.source = source;
        request.sourceName = "test.hlsl";
        request.entryPoint = "main";
        request.target = target;
        const D3DCompileResult result = D3DCompileWithGlslang(request);
        EXPECT_EQ(result.result, S_OK) << result.messages;
        return result.byteCode;
    }
    // The byte code is a local that ends with this call, while the shader lives on until TearDown,
    // so callers can pass the result straight to VSSetShader and never release it.
    ID3D11VertexShader* Vertex(const char* source)
    {
        const std::string code = Compile(source, "vs_5_0");
        ID3D11VertexShader* shader = nullptr;
        EXPECT_EQ(device->CreateVertexShader(code.data(), code.size(), nullptr, &shader), S_OK);
        return Keep(shader);
    }
    ID3D11PixelShader* Pixel(const char* source)
    {
        const std::string code = Compile(source, "ps_5_0");
        ID3D11PixelShader* shader = nullptr;
        EXPECT_EQ(device->CreatePixelShader(code.data(), code.size(), nullptr, &shader), S_OK);
        return Keep(shader);
    }
    // Makes a default-usage buffer filled at creation, with no CPU access, so new values need a
    // new buffer here. Direct3D wants the size of a constant buffer to be a multiple of 16.
    ID3D11Buffer* Buffer(UINT bind, const void* bytes, UINT size)
    {
        D3D11_BUFFER_DESC desc{size, D3D11_USAGE_DEFAULT, bind, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA data{bytes, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(device->CreateBuffer(&desc, &data, &buffer), S_OK);
        return Keep(buffer);
    }

    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    // The texture ReadBack copies from: the one made by the last Target call, or one a test
    // assigns itself. Its reference is held through objects, not through this pointer.
    ID3D11Texture2D* target = nullptr;
    // ReadBack sizes its staging copy by these, so they must change together with target.
    UINT targetWidth = 0, targetHeight = 0;
    // One owned reference per entry.
    std::vector<IUnknown*> objects;
};

// Builds a quad from the vertex number alone, so no vertex buffer is needed: bit 0 is x and bit 1
// is y. Ids 0 to 3 give the clip corners (-1, -1), (1, -1), (-1, 1) and (1, 1), in the order a
// triangle strip takes them. The v coordinate runs against clip y: id 2, the top left corner, gets
// uv (0, 0).
constexpr const char* kQuadVertex = "struct Out { float4 position : SV_POSITION; float2 uv : TEXCOORD0; };\n"
                                    "Out main(uint id : SV_VertexID)\n{\nOut o;\n"
                                    "float2 corner = float2(float(id & 1u), float((id >> 1) & 1u));\n"
                                    "o.uv = float2(corner.x, 1.0 - corner.y);\n"
                                    "o.position = float4(corner * 2.0 - 1.0, 0.5, 1.0);\nreturn o;\n}\n";
// The image is on t2 and the sampler on s1, so callers bind them at slots 2 and 1. The two numbers
// differ, and the translated sampler has to bring both together.
constexpr const char* kQuadPixel = "Texture2D image : register(t2);\nSamplerState nearest : register(s1);\n"
                                   "float4 main(float4 position : SV_POSITION, float2 uv : TEXCOORD0) : SV_Target\n"
                                   "{\nreturn image.Sample(nearest, uv);\n}\n";

} // namespace

TEST_F(OverGLTest, AClearedTargetReadsBackItsColour)
{
    ID3D11RenderTargetView* view = Target(5, 3);
    // In 8 bits 0.5 becomes 0x80 (0.5 x 255 = 127.5, rounded up), so the expected word reads alpha
    // FF, blue 00, green 80, red FF.
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    context->ClearRenderTargetView(view, colour);
    for (uint32_t texel : ReadBack())
        EXPECT_EQ(texel, 0xFF0080FFu);
}

TEST_F(OverGLTest, ATexturedQuadKeepsTheTexturesRowsWithRowZeroAtTheTop)
{
    // 2 x 2 texels: red, green on the top row; blue, white below.
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    D3D11_TEXTURE2D_DESC desc{2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // A row is 2 texels x 4 bytes = 8 bytes, and the whole level is 16.
    D3D11_SUBRESOURCE_DATA data{texels, 8, 16};
    ID3D11Texture2D* image = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, &data, &image), S_OK);
    Keep(image);
    ID3D11ShaderResourceView* resource = nullptr;
    ASSERT_EQ(device->CreateShaderResourceView(image, nullptr, &resource), S_OK);
    Keep(resource);
    // Point filtering and clamping keep texels from blending with their neighbours, so the frame
    // can be compared for exact equality.
    D3D11_SAMPLER_DESC point{};
    point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    point.AddressU = point.AddressV = point.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    // Left at zero, MaxLOD would hold sampling to the most detailed level.
    point.MaxLOD = D3D11_FLOAT32_MAX;
    // Zero isn't a valid comparison function, so the zeroed description needs a value here even
    // though nothing is compared.
    point.ComparisonFunc = D3D11_COMPARISON_NEVER;
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(device->CreateSamplerState(&point, &sampler), S_OK);
    Keep(sampler);
    // Culling must be off. The strip's first triangle runs counter-clockwise, which Direct3D's
    // default state takes for a back face and drops. The lone 1 is DepthClipEnable.
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
    ID3D11RasterizerState* state = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &state), S_OK);
    Keep(state);

    // This comes before the draw because it also sets the viewport.
    ID3D11RenderTargetView* view = Target(4, 4);
    context->OMSetRenderTargets(1, &view, nullptr);
    context->RSSetState(state);
    context->VSSetShader(Vertex(kQuadVertex), nullptr, 0);
    context->PSSetShader(Pixel(kQuadPixel), nullptr, 0);
    context->PSSetShaderResources(2, 1, &resource);
    context->PSSetSamplers(1, 1, &sampler);
    // The vertex shader reads nothing but SV_VertexID, so there are no inputs to lay out.
    context->IASetInputLayout(nullptr);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->Draw(4, 0);
    // Each texel covers a 2 x 2 block of the 4 x 4 target. Pixel (3, 1), for example, looks up (1
    // / 2) * 2 + 3 / 2 = 1, the green texel on the top row.
    const std::vector<uint32_t> frame = ReadBack();
    // Clip y = +1 is the top row; uv (0, 0) is the texture's row 0.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            EXPECT_EQ(frame[y * 4 + x], texels[(y / 2) * 2 + x / 2]) << x << "," << y;
}

TEST_F(OverGLTest, AnAnisotropicSamplerKeepsTheFinerLevelOfASqueezedSurface)
{
    // 64 x 64 texels with all 7 levels: level 0 red, every coarser one blue.
    constexpr UINT kSize = 64, kLevels = 7;
    // The side halves from 64 down to 1, which takes seven levels: 64, 32, 16, 8, 4, 2, 1.
    std::vector<std::vector<uint32_t>> levels;
    // These entries point into the vectors in levels, which must stay alive until the texture is
    // created. The row pitch shrinks with the level: 256 bytes for level 0, 128 for level 1.
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    for (UINT level = 0, side = kSize; level < kLevels; ++level, side /= 2)
        levels.emplace_back(size_t(side) * side, level == 0 ? 0xFF0000FFu : 0xFFFF0000u);
    for (UINT level = 0, side = kSize; level < kLevels; ++level, side /= 2)
        data.push_back({levels[level].data(), side * 4, side * side * 4});
    D3D11_TEXTURE2D_DESC desc{kSize, kSize, kLevels, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* image = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, data.data(), &image), S_OK);
    Keep(image);
    ID3D11ShaderResourceView* resource = nullptr;
    ASSERT_EQ(device->CreateShaderResourceView(image, nullptr, &resource), S_OK);
    Keep(resource);
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
    ID3D11RasterizerState* state = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &state), S_OK);
    Keep(state);

    // The whole texture over 4 x 64 pixels: 16 texels a pixel across, 1 down,
    // so without anisotropy the filter reads level 4.
    const auto draw = [&](D3D11_FILTER filter, UINT anisotropy) {
        D3D11_SAMPLER_DESC sampling{};
        sampling.Filter = filter;
        sampling.AddressU = sampling.AddressV = sampling.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        // This limit matters to the anisotropic filter only; the linear one ignores it.
        sampling.MaxAnisotropy = anisotropy;
        sampling.MaxLOD = D3D11_FLOAT32_MAX;
        sampling.ComparisonFunc = D3D11_COMPARISON_NEVER;
        ID3D11SamplerState* sampler = nullptr;
        EXPECT_EQ(device->CreateSamplerState(&sampling, &sampler), S_OK);
        Keep(sampler);
        // The squeeze comes from this shape: 64 texels fall on 4 pixels across but on 64 pixels
        // down.
        ID3D11RenderTargetView* view = Target(4, kSize);
        context->OMSetRenderTargets(1, &view, nullptr);
        context->RSSetState(state);
        context->VSSetShader(Vertex(kQuadVertex), nullptr, 0);
        context->PSSetShader(Pixel(kQuadPixel), nullptr, 0);
        context->PSSetShaderResources(2, 1, &resource);
        context->PSSetSamplers(1, 1, &sampler);
        context->IASetInputLayout(nullptr);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        context->Draw(4, 0);
        return ReadBack();
    };
    // Red over blue in the middle rows, away from the clamped edges.
    const auto redWins = [](const std::vector<uint32_t>& frame) {
        int red = 0;
        // Rows 8 to 55, so 48 rows of 4 pixels. Red is the lowest byte of a word and blue is bits
        // 16 to 23; asking which is larger, rather than for an exact colour, leaves room for some
        // blending between levels.
        for (size_t i = 4 * 8; i < 4 * 56; ++i)
            red += (frame[i] & 0xFFu) > ((frame[i] >> 16) & 0xFFu) ? 1 : 0;
        return red;
    };
    // Level 4 is blue, so plain linear filtering finds no red pixel. An anisotropic filter limited
    // to 1 has to behave the same way, which shows that the limit reaches the sampler. A limit of
    // 16 covers the whole 16 to 1 squeeze, so the level follows the direction with 1 texel a
    // pixel: level 0, red in all 4 x 48 pixels.
    EXPECT_EQ(redWins(draw(D3D11_FILTER_MIN_MAG_MIP_LINEAR, 1)), 0);
    EXPECT_EQ(redWins(draw(D3D11_FILTER_ANISOTROPIC, 1)), 0);
    EXPECT_EQ(redWins(draw(D3D11_FILTER_ANISOTROPIC, 16)), 4 * 48);
}

TEST_F(OverGLTest, AnIndexedDrawReadsItsLayoutAndEachStagesOwnConstantBuffers)
{
    // This buffer and the pixel shader's Tint both sit on b0. The stages have separate slots, so
    // the two must not replace each other.
    const char* vertex = "cbuffer Offset : register(b0) { float4 offset; };\n"
                         "struct In { float3 position : POSITION; float4 colour : COLOR0; };\n"
                         "struct Out { float4 position : SV_POSITION; float4 colour : COLOR0; };\n"
                         "Out main(In i)\n{\nOut o;\no.position = float4(i.position, 1.0) + offset;\n"
                         "o.colour = i.colour;\nreturn o;\n}\n";
    const char* pixel = "cbuffer Tint : register(b0) { float4 tint; };\n"
                        "float4 main(float4 position : SV_POSITION, float4 colour : COLOR0) : SV_Target\n"
                        "{\nreturn colour * tint;\n}\n";
    // Twelve bytes of position followed by four of colour, 16 in all. The element offsets 0 and 12
    // and the stride below depend on this layout.
    struct Corner
    {
        float position[3];
        uint8_t colour[4];
    };
    // A quad over the left half of clip space, moved right by the offset.
    const Corner vertices[4] = {{{-1, -1, 0}, {255, 255, 0, 255}},
                                {{-1, 1, 0}, {255, 255, 0, 255}},
                                {{0, -1, 0}, {255, 255, 0, 255}},
                                {{0, 1, 0}, {255, 255, 0, 255}}};
    // Two triangles that share the edge between corners 1 and 2.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // Adding 1 moves x from -1..0 to 0..1, which is pixels 4 to 7 of the 8-wide target.
    const float offset[4] = {1.0f, 0, 0, 0};
    // The yellow vertices (1, 1, 0) times this tint give (1, 0, 0), red. Without the tint the
    // pixels would stay yellow, and with the two buffers swapped the quad would land elsewhere.
    const float tint[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    ID3D11Buffer* vertexBuffer = Buffer(D3D11_BIND_VERTEX_BUFFER, vertices, sizeof vertices);
    ID3D11Buffer* indexBuffer = Buffer(D3D11_BIND_INDEX_BUFFER, indices, sizeof indices);
    ID3D11Buffer* offsetBuffer = Buffer(D3D11_BIND_CONSTANT_BUFFER, offset, 16);
    ID3D11Buffer* tintBuffer = Buffer(D3D11_BIND_CONSTANT_BUFFER, tint, 16);
    // The UNORM format turns the colour bytes 0..255 into floats 0..1 for the shader's float4.
    // COLOR with index 0 is the shader's COLOR0.
    const D3D11_INPUT_ELEMENT_DESC elements[2] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    ID3D11InputLayout* layout = nullptr;
    // The layout is made without any vertex shader byte code, which this device accepts.
    ASSERT_EQ(device->CreateInputLayout(elements, 2, nullptr, 0, &layout), S_OK);
    Keep(layout);
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
    ID3D11RasterizerState* state = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &state), S_OK);
    Keep(state);

    ID3D11RenderTargetView* view = Target(8, 2);
    const float black[4] = {0, 0, 0, 1};
    // The quad leaves the left half untouched, so the black expected there comes from this clear.
    context->ClearRenderTargetView(view, black);
    context->OMSetRenderTargets(1, &view, nullptr);
    context->RSSetState(state);
    context->VSSetShader(Vertex(vertex), nullptr, 0);
    context->PSSetShader(Pixel(pixel), nullptr, 0);
    context->VSSetConstantBuffers(0, 1, &offsetBuffer);
    context->PSSetConstantBuffers(0, 1, &tintBuffer);
    context->IASetInputLayout(layout);
    // The stride and offset are passed by address because the call takes one of each per buffer
    // slot.
    const UINT stride = sizeof(Corner), zero = 0;
    context->IASetVertexBuffers(0, 1, &vertexBuffer, &stride, &zero);
    context->IASetIndexBuffer(indexBuffer, DXGI_FORMAT_R16_UINT, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->DrawIndexed(6, 0, 0);
    const std::vector<uint32_t> frame = ReadBack();
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 8; ++x)
            EXPECT_EQ(frame[y * 8 + x], x < 4 ? 0xFF000000u : 0xFF0000FFu) << x << "," << y;
}

TEST_F(OverGLTest, TheDeviceAnswersTheServerManagersQuestionsAndMakesSwapChains)
{
    void* object = nullptr;
    ASSERT_EQ(device->QueryInterface(IID_IDXGIDevice, &object), S_OK);
    auto* dxgi = static_cast<IDXGIDevice*>(object);
    ASSERT_EQ(dxgi->GetParent(IID_IDXGIAdapter, &object), S_OK);
    auto* adapter = static_cast<IDXGIAdapter*>(object);
    DXGI_ADAPTER_DESC desc;
    ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name begins with "OpenGL ".
    EXPECT_EQ(std::u16string(desc.Description).rfind(u"OpenGL ", 0), 0u);
    ASSERT_EQ(adapter->GetParent(IID_IDXGIFactory, &object), S_OK);
    auto* factory = static_cast<IDXGIFactory*>(object);
    DXGI_SWAP_CHAIN_DESC chainDesc{};
    // The description names no window, so this chain is made with a null OutputWindow.
    chainDesc.BufferDesc = {6, 4, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0};
    chainDesc.SampleDesc = {1, 0};
    chainDesc.BufferCount = 1;
    IDXGISwapChain* chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(device, &chainDesc, &chain), S_OK);
    ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, &object), S_OK);
    // The back buffer takes the place of a Target texture here, and its size is filled in by hand
    // so that ReadBack works on it.
    target = static_cast<ID3D11Texture2D*>(object);
    Keep(target);
    targetWidth = 6;
    targetHeight = 4;
    // OpenGL never gives the name 0 to a texture it generates, so anything else means there is a
    // real one behind the buffer.
    EXPECT_NE(d3d11gl::GLTextureOf(target), 0u);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &view), S_OK);
    Keep(view);
    const float green[4] = {0, 1, 0, 1};
    context->ClearRenderTargetView(view, green);
    EXPECT_EQ(chain->Present(1, 0), S_OK);
    // Texel 23 is the last of 6 x 4. It is read after Present, so the back buffer must still hold
    // the clear colour by then.
    EXPECT_EQ(ReadBack()[23], 0xFF00FF00u);
    // The fixture still holds the back buffer and its view, so the texture has to outlive the
    // chain.
    chain->Release();
    factory->Release();
    adapter->Release();
    dxgi->Release();

    // Installed behind D3D11CreateDevice: level 11.1 with its context when
    // asked for, else 11.0 without it.
    d3d11gl::InstallDeviceFactory();
    const D3D_FEATURE_LEVEL levels[2] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    // The number is an offset into levels: 0 passes both entries, and 1 passes 11.0 alone with a
    // count of 2 - 1 = 1.
    for (UINT first : {0u, 1u}) {
        ID3D11Device* made = nullptr;
        ID3D11DeviceContext* immediate = nullptr;
        D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_10_0;
        EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels + first, 2 - first,
                                    D3D11_SDK_VERSION, &made, &level, &immediate),
                  S_OK);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(level, first == 0 ? D3D_FEATURE_LEVEL_11_1 : D3D_FEATURE_LEVEL_11_0);
        void* context1 = nullptr;
        EXPECT_EQ(immediate->QueryInterface(IID_ID3D11DeviceContext1, &context1),
                  first == 0 ? S_OK : E_NOINTERFACE);
        if (context1)
            static_cast<ID3D11DeviceContext1*>(context1)->Release();
        immediate->Release();
        made->Release();
    }
    // The slot is emptied again here because this fixture's TearDown doesn't do it, and a later
    // test could otherwise find a factory installed.
    D3D11InstallDeviceFactory({});
}

TEST(OverGLRanges, The11_1ContextBindsARangeOfAConstantBuffer)
{
    ::unsetenv("DISPLAY");
    std::string messages;
    // With true as the second argument the context answers for ID3D11DeviceContext1, as the query
    // below requires. The fixture's SetUp leaves that argument out.
    ID3D11Device* device = d3d11gl::CreateDevice(messages, true);
    ASSERT_NE(device, nullptr) << messages;
    ID3D11DeviceContext* context = nullptr;
    device->GetImmediateContext(&context);
    void* object = nullptr;
    ASSERT_EQ(context->QueryInterface(IID_ID3D11DeviceContext1, &object), S_OK);
    auto* context1 = static_cast<ID3D11DeviceContext1*>(object);
    // Two 256-byte slices of one buffer, a colour at the start of each.
    std::vector<float> slices(128, 0.0f);
    // Red goes at the start of the first slice and blue at the start of the second. Sixty-four
    // floats are 256 bytes, so slices.data() + 64 is where the second begins.
    const float first[4] = {1, 0, 0, 1}, second[4] = {0, 0, 1, 1};
    std::memcpy(slices.data(), first, 16);
    std::memcpy(slices.data() + 64, second, 16);
    D3D11_BUFFER_DESC desc{512, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA data{slices.data(), 0, 0};
    ID3D11Buffer* buffer = nullptr;
    ASSERT_EQ(device->CreateBuffer(&desc, &data, &buffer), S_OK);
    D3D11_TEXTURE2D_DESC targetDesc{1, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* target = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&targetDesc, nullptr, &target), S_OK);
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(target, nullptr, &view), S_OK);
    const auto compile = [](const char* source, const char* profile) {
        D3DCompileRequest request;
        request.source = source;
        request.sourceName = "range.hlsl";
        request.entryPoint = "main";
        request.target = profile;
        return D3DCompileWithGlslang(request).byteCode;
    };
    const std::string vs = compile(kQuadVertex, "vs_5_0");
    // The pixel shader returns the constant from b3 unchanged, so a single texel tells which slice
    // was bound.
    const std::string ps = compile("cbuffer Colour : register(b3) { float4 colour; };\n"
                                   "float4 main(float4 position : SV_POSITION) : SV_Target { return colour; }\n",
                                   "ps_5_0");
    ID3D11VertexShader* vertex = nullptr;
    ID3D11PixelShader* pixel = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertex), S_OK);
    ASSERT_EQ(device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixel), S_OK);
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
    ID3D11RasterizerState* state = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &state), S_OK);
    context->RSSetState(state);
    context->OMSetRenderTargets(1, &view, nullptr);
    // The fixture's Target isn't at hand here, so the viewport has to be set by the test itself.
    const D3D11_VIEWPORT viewport{0, 0, 1, 1, 0, 1};
    context->RSSetViewports(1, &viewport);
    context->VSSetShader(vertex, nullptr, 0);
    context->PSSetShader(pixel, nullptr, 0);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // Copying the target's description keeps size and format equal, as CopyResource needs; only
    // usage, binding and CPU access change.
    D3D11_TEXTURE2D_DESC stagingDesc = targetDesc;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&stagingDesc, nullptr, &staging), S_OK);
    for (UINT slice : {0u, 1u}) {
        // Ranges count in shader constants of 16 bytes, and Direct3D wants both numbers to be
        // multiples of 16. For slice 1 the first constant is 16, so the range starts at byte 256
        // and runs for 256 bytes.
        const UINT firstConstant = slice * 16, constants = 16;
        context1->PSSetConstantBuffers1(3, 1, &buffer, &firstConstant, &constants);
        context->Draw(4, 0);
        context->CopyResource(staging, target);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        uint32_t texel = 0;
        std::memcpy(&texel, mapped.pData, 4);
        context->Unmap(staging, 0);
        EXPECT_EQ(texel, slice == 0 ? 0xFF0000FFu : 0xFFFF0000u) << slice;
    }
    // The plain call binds the whole buffer again: its start.
    context->PSSetConstantBuffers(3, 1, &buffer);
    // The loop ended with the blue slice bound, so red here proves that the earlier range no
    // longer applies.
    context->Draw(4, 0);
    context->CopyResource(staging, target);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    uint32_t texel = 0;
    std::memcpy(&texel, mapped.pData, 4);
    context->Unmap(staging, 0);
    EXPECT_EQ(texel, 0xFF0000FFu);
    // context and context1 each hold a reference of their own, so both are released, after the
    // objects made from the device and before the device itself.
    for (IUnknown* o : std::initializer_list<IUnknown*>{state, staging, pixel, vertex, view, target, buffer, context1,
                                                          context})
        o->Release();
    device->Release();
}

TEST_F(OverGLTest, ArrayAndCubeTexturesKeepEachSliceAndFaceAndTargetsTheirSlices)
{
    // One shader serves both textures: pick.w above 0.5 samples the cube along the direction
    // pick.xyz, and otherwise pick.x is the number of the array slice.
    const char* arrayPixel = "cbuffer Pick : register(b0) { float4 pick; };\n"
                             "Texture2DArray slices : register(t0);\nTextureCube faces : register(t1);\n"
                             "SamplerState nearest : register(s0);\n"
                             "float4 main(float4 position : SV_POSITION, float2 uv : TEXCOORD0) : SV_Target\n"
                             "{\nif (pick.w > 0.5) return faces.Sample(nearest, pick.xyz);\n"
                             "return slices.Sample(nearest, float3(0.5, 0.5, pick.x));\n}\n";
    const uint32_t sliceTexels[2] = {0xFF0000FFu, 0xFF00FF00u};
    // An array texture takes one entry per slice. With a single texel, the row and the whole slice
    // are both 4 bytes.
    D3D11_SUBRESOURCE_DATA sliceData[2] = {{&sliceTexels[0], 4, 4}, {&sliceTexels[1], 4, 4}};
    D3D11_TEXTURE2D_DESC arrayDesc{1, 1, 1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                   D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* array = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&arrayDesc, sliceData, &array), S_OK);
    Keep(array);
    // Faces +X, -X, +Y, -Y, +Z, -Z.
    const uint32_t faceTexels[6] = {0xFF000011u, 0xFF000022u, 0xFF000033u, 0xFF000044u, 0xFF000055u, 0xFF000066u};
    D3D11_SUBRESOURCE_DATA faceData[6];
    for (int i = 0; i < 6; ++i)
        faceData[i] = {&faceTexels[i], 4, 4};
    D3D11_TEXTURE2D_DESC cubeDesc = arrayDesc;
    cubeDesc.ArraySize = 6;
    cubeDesc.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
    ID3D11Texture2D* cube = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&cubeDesc, faceData, &cube), S_OK);
    Keep(cube);
    // A cube needs its six faces.
    cubeDesc.ArraySize = 5;
    // Failure HRESULTs are negative, so the check below accepts any error code.
    ID3D11Texture2D* none = nullptr;
    EXPECT_LT(device->CreateTexture2D(&cubeDesc, faceData, &none), 0);

    // With no description a view takes its shape from the texture, and the two must come out as
    // the Texture2DArray and the TextureCube the shader declares.
    ID3D11ShaderResourceView* views[2] = {};
    ASSERT_EQ(device->CreateShaderResourceView(array, nullptr, &views[0]), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(cube, nullptr, &views[1]), S_OK);
    Keep(views[0]);
    Keep(views[1]);
    // MaxLOD stays 0 here, which does no harm because both textures have a single level.
    D3D11_SAMPLER_DESC point{};
    point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    point.AddressU = point.AddressV = point.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    point.ComparisonFunc = D3D11_COMPARISON_NEVER;
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(device->CreateSamplerState(&point, &sampler), S_OK);
    Keep(sampler);
    // The CPU rewrites this buffer before each draw, which takes dynamic usage together with write
    // access.
    D3D11_BUFFER_DESC pickDesc{16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* pick = nullptr;
    ASSERT_EQ(device->CreateBuffer(&pickDesc, nullptr, &pick), S_OK);
    Keep(pick);
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
    ID3D11RasterizerState* state = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &state), S_OK);
    Keep(state);

    ID3D11RenderTargetView* view = Target(2, 2);
    context->OMSetRenderTargets(1, &view, nullptr);
    context->RSSetState(state);
    context->VSSetShader(Vertex(kQuadVertex), nullptr, 0);
    context->PSSetShader(Pixel(arrayPixel), nullptr, 0);
    // The two views go to t0 and t1 in one call, in the order of the array.
    context->PSSetShaderResources(0, 2, views);
    context->PSSetSamplers(0, 1, &sampler);
    context->PSSetConstantBuffers(0, 1, &pick);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // The first two rows have w = 0 and read array slices 0 and 1. The others have w = 1 and read
    // faces: (-1, 0, 0) is -X, index 1, and (0, -1, 0) is -Y, index 3.
    const struct
    {
        float pick[4];
        uint32_t expected;
    } cases[] = {
        {{0, 0, 0, 0}, sliceTexels[0]},  {{1, 0, 0, 0}, sliceTexels[1]},  {{1, 0, 0, 1}, faceTexels[0]},
        {{-1, 0, 0, 1}, faceTexels[1]}, {{0, -1, 0, 1}, faceTexels[3]}, {{0, 0, 1, 1}, faceTexels[4]},
    };
    for (const auto& c : cases) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Discarding gives up the old contents, so the full 16 bytes are written each time. The
        // buffer must be unmapped again before the draw uses it.
        ASSERT_EQ(context->Map(pick, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        std::memcpy(mapped.pData, c.pick, 16);
        context->Unmap(pick, 0);
        context->Draw(4, 0);
        EXPECT_EQ(ReadBack()[0], c.expected) << c.pick[0] << " " << c.pick[1] << " " << c.pick[2] << " " << c.pick[3];
    }

    // A target view of one slice clears that slice only.
    D3D11_TEXTURE2D_DESC targetDesc{2, 2, 1, 2, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* layered = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&targetDesc, nullptr, &layered), S_OK);
    Keep(layered);
    ID3D11RenderTargetView* all = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(layered, nullptr, &all), S_OK);
    Keep(all);
    // The last three numbers are mip level 0, first slice 1 and a slice count of 1.
    const D3D11_RENDER_TARGET_VIEW_DESC secondDesc{DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_RTV_DIMENSION_TEXTURE2DARRAY, 0, 1,
                                                   1};
    ID3D11RenderTargetView* second = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(layered, &secondDesc, &second), S_OK);
    Keep(second);
    const float black[4] = {0, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    // The order matters: the view of both slices is cleared first, and a later clear through it
    // would wipe out the blue.
    context->ClearRenderTargetView(all, black);
    context->ClearRenderTargetView(second, blue);
    targetDesc.Usage = D3D11_USAGE_STAGING;
    targetDesc.BindFlags = 0;
    targetDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&targetDesc, nullptr, &staging), S_OK);
    Keep(staging);
    context->CopyResource(staging, layered);
    // A subresource index is level + slice x level count. There is one level, so the index is the
    // slice number.
    for (UINT slice = 0; slice < 2; ++slice) {
        D3D11_MAPPED_SUBRESOURCE mapped{};
        ASSERT_EQ(context->Map(staging, slice, D3D11_MAP_READ, 0, &mapped), S_OK);
        uint32_t texel = 0;
        std::memcpy(&texel, mapped.pData, 4);
        // Slice 0 must still be black, which shows that the clear through the second view stayed
        // within its slice.
        EXPECT_EQ(texel, slice == 0 ? 0xFF000000u : 0xFFFF0000u) << slice;
        context->Unmap(staging, slice);
    }
}

TEST_F(OverGLTest, AMultisampledTargetIsDrawnAndItsSamplesLoaded)
{
    // The {4, 0} asks for four samples per texel, and the loop in the resolve shader below counts
    // to the same 4.
    D3D11_TEXTURE2D_DESC msDesc{2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {4, 0}, D3D11_USAGE_DEFAULT,
                                D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* ms = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&msDesc, nullptr, &ms), S_OK);
    Keep(ms);
    // One level only, and no texels to start from.
    msDesc.MipLevels = 2;
    // A multisampled texture can't have a mip chain, so asking for two levels is refused as an
    // invalid argument.
    ID3D11Texture2D* refused = nullptr;
    EXPECT_EQ(device->CreateTexture2D(&msDesc, nullptr, &refused), E_INVALIDARG);
    ID3D11RenderTargetView* msView = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(ms, nullptr, &msView), S_OK);
    Keep(msView);
    ID3D11ShaderResourceView* msResource = nullptr;
    ASSERT_EQ(device->CreateShaderResourceView(ms, nullptr, &msResource), S_OK);
    Keep(msResource);
    const float green[4] = {0, 1, 0, 1};
    // The clear sets all four samples of a texel. Their sum is (0, 4, 0, 4), and times 0.25 it is
    // opaque green again; a sample that was missed would darken the average.
    context->ClearRenderTargetView(msView, green);

    // Every sample of each texel, averaged, into a plain target.
    const char* resolve = "Texture2DMS<float4> samples : register(t0);\n"
                          "float4 main(float4 position : SV_POSITION) : SV_Target\n{\n"
                          "int2 texel = int2(position.xy);\nfloat4 sum = float4(0, 0, 0, 0);\n"
                          "for (int i = 0; i < 4; ++i) sum += samples.Load(texel, i);\nreturn sum * 0.25;\n}\n";
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
    ID3D11RasterizerState* state = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &state), S_OK);
    Keep(state);
    ID3D11RenderTargetView* view = Target(2, 2);
    context->OMSetRenderTargets(1, &view, nullptr);
    context->RSSetState(state);
    context->VSSetShader(Vertex(kQuadVertex), nullptr, 0);
    context->PSSetShader(Pixel(resolve), nullptr, 0);
    // No sampler is bound, because Load picks a texel and a sample by number and does no
    // filtering.
    context->PSSetShaderResources(0, 1, &msResource);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->Draw(4, 0);
    for (uint32_t texel : ReadBack())
        EXPECT_EQ(texel, 0xFF00FF00u);
}

namespace {

// Leaves every message to the default handling, as the test needs the window only as a surface to
// present into.
LRESULT CALLBACK PlainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

// A chain made for a window shows its back buffer there: Present draws the
// buffer into the window's client area through the window layer, top row at
// the top.
TEST_F(OverGLTest, PresentShowsTheBackBufferInTheChainsWindow)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainWindowProc;
    wc.lpszClassName = u"VoskOverGLChain";
    RegisterClassW(&wc);
    // A popup without border or caption has a client area equal to its full 8 x 6, the size of the
    // back buffer, so buffer texels and window pixels correspond one to one.
    HWND window = CreateWindowExW(0, u"VoskOverGLChain", u"chain", WS_POPUP | WS_VISIBLE, 0, 0, 8, 6, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    void* object = nullptr;
    ASSERT_EQ(device->QueryInterface(IID_IDXGIDevice, &object), S_OK);
    auto* dxgi = Keep(static_cast<IDXGIDevice*>(object));
    ASSERT_EQ(dxgi->GetParent(IID_IDXGIAdapter, &object), S_OK);
    auto* adapter = Keep(static_cast<IDXGIAdapter*>(object));
    ASSERT_EQ(adapter->GetParent(IID_IDXGIFactory, &object), S_OK);
    auto* factory = Keep(static_cast<IDXGIFactory*>(object));
    DXGI_SWAP_CHAIN_DESC chainDesc{};
    chainDesc.BufferDesc = {8, 6, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0};
    chainDesc.SampleDesc = {1, 0};
    chainDesc.BufferCount = 1;
    // This ties the chain to the window, and it is what Present goes by when it has to find where
    // to draw.
    chainDesc.OutputWindow = window;
    chainDesc.Windowed = TRUE;
    IDXGISwapChain* chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(device, &chainDesc, &chain), S_OK);
    Keep(chain);
    ASSERT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, &object), S_OK);
    auto* buffer = Keep(static_cast<ID3D11Texture2D*>(object));
    // The top two rows orange, the rest blue (R, G, B, A bytes).
    std::vector<uint32_t> texels(8 * 6, 0xFFC04010u);
    // Sixteen texels are the first two rows of 8.
    for (size_t i = 0; i < 16; ++i)
        texels[i] = 0xFF1080F0u;
    // A null box updates the whole level, and 8 * 4 is the number of bytes from one row to the
    // next.
    context->UpdateSubresource(buffer, 0, nullptr, texels.data(), 8 * 4, 0);
    ASSERT_EQ(chain->Present(0, 0), S_OK);
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    struct Case
    {
        int x, y;
        COLORREF colour;
    };
    // The points lie on both sides of the colour change between rows 1 and 2 and at both ends of
    // the rows, so a picture that is upside down or shifted fails. The texel 0xFF1080F0 holds red
    // F0, green 80 and blue 10, the same three values given to RGB.
    for (const Case& c : {Case{0, 0, RGB(0xF0, 0x80, 0x10)}, Case{7, 1, RGB(0xF0, 0x80, 0x10)},
                          Case{0, 2, RGB(0x10, 0x40, 0xC0)}, Case{7, 5, RGB(0x10, 0x40, 0xC0)}})
        EXPECT_EQ(GetPixel(dc, c.x, c.y), c.colour) << c.x << "," << c.y;
    ReleaseDC(window, dc);
    // The chain is kept until TearDown, so it is released when its window is already gone.
    DestroyWindow(window);
}

namespace {

// A quad over the upper half of clip space, or over the lower half that the
// geometry stage lifts by 1.
constexpr const char* kHalfVertex = "cbuffer Place : register(b0) { float4 place; };\n"
                                    "float4 main(uint id : SV_VertexID) : SV_POSITION\n{\n"
                                    "float2 corner = float2(float(id & 1u), float((id >> 1) & 1u));\n"
                                    "return float4(corner.x * 2.0 - 1.0, corner.y + place.y, 0.5, 1.0);\n}\n";
// Passes each triangle on with y raised by 1. Three vertices are the most one call may emit, and
// RestartStrip ends the strip after them.
constexpr const char* kLiftGeometry = "struct V { float4 position : SV_POSITION; };\n"
                                      "[maxvertexcount(3)]\n"
                                      "void main(triangle V gin[3], inout TriangleStream<V> stream)\n{\n"
                                      "for (int i = 0; i < 3; ++i) { V v = gin[i]; v.position.y += 1.0; "
                                      "stream.Append(v); }\n"
                                      "stream.RestartStrip();\n}\n";
// Paints whatever the quad covers white, so coverage can be read directly from the frame.
constexpr const char* kWhitePixel = "float4 main(float4 position : SV_POSITION) : SV_Target { return float4(1, 1, 1, 1); }\n";

} // namespace

// With a geometry stage the rows are turned once, where the rasteriser takes
// the positions, and the geometry stage gets the vertex stage's positions as
// they are: the upper half of clip space fills the top rows with or without
// one.
TEST_F(OverGLTest, AGeometryStageKeepsTheRowsOfTheVertexStageAlone)
{
    D3D11_RASTERIZER_DESC raster{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0, 0, 1, 0, 0, 0};
    ID3D11RasterizerState* state = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &state), S_OK);
    Keep(state);
    const std::string code = Compile(kLiftGeometry, "gs_5_0");
    ID3D11GeometryShader* geometry = nullptr;
    ASSERT_EQ(device->CreateGeometryShader(code.data(), code.size(), nullptr, &geometry), S_OK);
    Keep(geometry);
    ID3D11VertexShader* vertex = Vertex(kHalfVertex);
    ID3D11PixelShader* pixel = Pixel(kWhitePixel);
    // The round without a geometry stage comes first. The cast gives both list entries the same
    // type, which the loop needs to deduce the list.
    for (ID3D11GeometryShader* stage : {static_cast<ID3D11GeometryShader*>(nullptr), geometry}) {
        SCOPED_TRACE(stage ? "with a geometry stage" : "vertex stage alone");
        ID3D11RenderTargetView* view = Target(4, 4);
        const float black[4] = {0, 0, 0, 1};
        context->ClearRenderTargetView(view, black);
        // Alone, the vertex stage puts y at 0..1. With the geometry stage it starts at -1..0 and
        // the lift brings it to the same 0..1, so both rounds expect white in rows 0 and 1. Were y
        // already flipped before the geometry stage, -1..0 would become 0..1 and the lift would
        // push it to 1..2, outside clip space.
        const float place[4] = {0, stage ? -1.0f : 0.0f, 0, 0};
        ID3D11Buffer* constants = Buffer(D3D11_BIND_CONSTANT_BUFFER, place, sizeof place);
        context->VSSetConstantBuffers(0, 1, &constants);
        context->OMSetRenderTargets(1, &view, nullptr);
        context->RSSetState(state);
        context->VSSetShader(vertex, nullptr, 0);
        // In the first round this sets null, which leaves the geometry stage empty.
        context->GSSetShader(stage, nullptr, 0);
        context->PSSetShader(pixel, nullptr, 0);
        context->IASetInputLayout(nullptr);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        context->Draw(4, 0);
        const std::vector<uint32_t> frame = ReadBack();
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                EXPECT_EQ(frame[y * 4 + x], y < 2 ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
    // Unbinds the geometry shader before TearDown gives up the fixture's reference to it.
    context->GSSetShader(nullptr, nullptr, 0);
}
