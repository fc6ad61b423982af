#include "D3D11Recording.h"
#include "D3DCompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace d3d11rec;

TEST(D3D11Recording, ObjectsAreNumberedAndKeepTheirBytes)
{
    RecordingDevice* device = RecordingDevice::Create(true);
    Recorder& recorder = device->GetRecorder();
    const uint32_t words[4] = {1, 2, 3, 4};
    const D3D11_BUFFER_DESC desc = {16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 4};
    const D3D11_SUBRESOURCE_DATA initial = {words, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    ASSERT_EQ(device->CreateBuffer(&desc, &initial, &buffer), S_OK);
    const uint32_t id = IdOf(buffer);
    EXPECT_EQ(id, recorder.LastId());
    EXPECT_EQ(recorder.Calls().back(), "CreateBuffer #" + std::to_string(id));
    ObjectRecord record = recorder.Object(id);
    EXPECT_EQ(record.kind, "Buffer");
    ASSERT_EQ(record.data.size(), 16u);
    EXPECT_EQ(std::memcmp(record.data.data(), words, 16), 0);
    D3D11_BUFFER_DESC back = {};
    buffer->GetDesc(&back);
    EXPECT_EQ(back.ByteWidth, 16u);
    EXPECT_EQ(back.StructureByteStride, 4u);

    // An immutable buffer without bytes is refused.
    ID3D11Buffer* none = reinterpret_cast<ID3D11Buffer*>(1);
    EXPECT_LT(device->CreateBuffer(&desc, nullptr, &none), 0);
    EXPECT_EQ(none, nullptr);

    const size_t live = recorder.LiveObjects();
    buffer->Release();
    EXPECT_EQ(recorder.LiveObjects(), live - 1);
    EXPECT_TRUE(recorder.Object(id).released);
    device->Release();
}

TEST(D3D11Recording, ANamedCallFailsOnDemand)
{
    RecordingDevice* device = RecordingDevice::Create(false);
    Recorder& recorder = device->GetRecorder();
    recorder.FailCall("CreateBlendState", E_OUTOFMEMORY, 1);
    const D3D11_BLEND_DESC desc = {};
    ID3D11BlendState* state = nullptr;
    EXPECT_EQ(device->CreateBlendState(&desc, &state), E_OUTOFMEMORY);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(recorder.Calls().back(), "CreateBlendState failed 0x8007000e");
    ASSERT_EQ(device->CreateBlendState(&desc, &state), S_OK); // only once
    state->Release();

    recorder.FailCall("CreateDeferredContext", E_FAIL);
    ID3D11DeviceContext* context = nullptr;
    EXPECT_EQ(device->CreateDeferredContext(0, &context), E_FAIL);
    EXPECT_EQ(device->CreateDeferredContext(0, &context), E_FAIL);
    recorder.StopFailing("CreateDeferredContext");
    ASSERT_EQ(device->CreateDeferredContext(0, &context), S_OK);
    context->Release();
    device->Release();
}

TEST(D3D11Recording, The11_1ContextOnlyWhereTheDeviceHasIt)
{
    for (bool with11_1 : {false, true}) {
        SCOPED_TRACE(with11_1);
        RecordingDevice* device = RecordingDevice::Create(with11_1);
        ID3D11DeviceContext* immediate = nullptr;
        device->GetImmediateContext(&immediate);
        void* context1 = nullptr;
        EXPECT_EQ(immediate->QueryInterface(IID_ID3D11DeviceContext1, &context1) == S_OK, with11_1);
        EXPECT_EQ(context1 != nullptr, with11_1);
        if (context1) {
            auto* c1 = static_cast<ID3D11DeviceContext1*>(context1);
            const UINT first = 256, count = 16;
            c1->PSSetConstantBuffers1(4, 1, nullptr, &first, &count);
            EXPECT_EQ(device->Immediate()->Calls().back(), "PSSetConstantBuffers1 4 #0 256 16");
            c1->Release();
        }
        immediate->Release();
        device->Release();
    }
}

TEST(D3D11Recording, MapGivesTheBuffersBytesAndUpdatesCopyTheWholeBuffer)
{
    RecordingDevice* device = RecordingDevice::Create(true);
    const D3D11_BUFFER_DESC desc = {32, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* buffer = nullptr;
    ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &buffer), S_OK);
    RecordingContext* context = device->Immediate();
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    std::memset(mapped.pData, 0xAB, 32);
    context->Unmap(buffer, 0);
    EXPECT_EQ(device->GetRecorder().Object(IdOf(buffer)).data, std::vector<uint8_t>(32, 0xAB));
    const std::vector<uint8_t> update(32, 0x11);
    context->UpdateSubresource(buffer, 0, nullptr, update.data(), 0, 0);
    EXPECT_EQ(device->GetRecorder().Object(IdOf(buffer)).data, update);
    const std::string id = std::to_string(IdOf(buffer));
    EXPECT_EQ(context->Calls(),
              (std::vector<std::string>{"Map #" + id + " 4", "Unmap #" + id, "UpdateSubresource #" + id + " 32"}));
    device->GetRecorder().FailCall("Map", E_FAIL, 1);
    EXPECT_EQ(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_FAIL);
    EXPECT_EQ(mapped.pData, nullptr);
    buffer->Release();
    device->Release();
}

TEST(D3DCompiler, CompilesThroughTheInstalledFunctionOnly)
{
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const char source[] = "float4 main() : SV_POSITION { return 0; }";
    EXPECT_LT(D3DCompile(source, sizeof source - 1, "plain", nullptr, nullptr, "main", "vs_5_0", 0, 0, &code, &errors),
              0);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize()),
              "D3DCompile: no shader compiler is installed\n");
    errors->Release();

    D3DCompileRequest seen;
    D3DInstallCompiler([&seen](const D3DCompileRequest& request) {
        seen = request;
        return D3DCompileResult{S_OK, "BYTES" + request.source, {}};
    });
    const D3D_SHADER_MACRO defines[] = {{"ONE", "1"}, {nullptr, nullptr}};
    ASSERT_EQ(D3DCompile(source, sizeof source - 1, "plain", defines, nullptr, "main", "vs_5_0", 0, 0, &code, &errors),
              S_OK);
    D3DInstallCompiler({});
    EXPECT_EQ(errors, nullptr);
    EXPECT_EQ(seen.sourceName, "plain");
    EXPECT_EQ(seen.target, "vs_5_0");
    ASSERT_EQ(seen.defines.size(), 1u);
    EXPECT_EQ(seen.defines[0].first, "ONE");
    EXPECT_EQ(std::string(static_cast<const char*>(code->GetBufferPointer()), code->GetBufferSize()),
              std::string("BYTES") + source);
    code->Release();

    void* reflector = reinterpret_cast<void*>(1);
    EXPECT_EQ(D3DReflect(source, 4, IID_IUnknown, &reflector), E_NOTIMPL);
    EXPECT_EQ(reflector, nullptr);
    ID3DBlob* blob = nullptr;
    ASSERT_EQ(D3DCreateBlob(12, &blob), S_OK);
    EXPECT_EQ(blob->GetBufferSize(), 12u);
    blob->Release();
}

TEST(D3D11Recording, ShadersKeepTheirByteCodeAndDrawsAreLogged)
{
    RecordingDevice* device = RecordingDevice::Create(false);
    Recorder& recorder = device->GetRecorder();
    const size_t liveBefore = recorder.LiveObjects();
    const char code[] = "vertex code";
    ID3D11VertexShader* vertex = nullptr;
    ASSERT_EQ(device->CreateVertexShader(code, sizeof code, nullptr, &vertex), S_OK);
    EXPECT_EQ(recorder.Object(IdOf(vertex)).kind, "VertexShader");
    EXPECT_EQ(recorder.Object(IdOf(vertex)).byteCode, std::string(code, sizeof code));
    ID3D11PixelShader* pixel = nullptr;
    EXPECT_EQ(device->CreatePixelShader(code, 0, nullptr, &pixel), E_INVALIDARG);
    EXPECT_EQ(pixel, nullptr);
    recorder.FailCall("CreateGeometryShader", E_OUTOFMEMORY, 1);
    ID3D11GeometryShader* geometry = nullptr;
    EXPECT_EQ(device->CreateGeometryShader(code, sizeof code, nullptr, &geometry), E_OUTOFMEMORY);
    EXPECT_EQ(geometry, nullptr);

    recorder.ClearCalls();
    ID3D11DeviceContext* context = device->Immediate();
    context->VSSetShader(vertex, nullptr, 0);
    context->GSSetShader(nullptr, nullptr, 0);
    context->Draw(4, 1);
    context->DrawIndexed(36, 3, -2);
    context->DrawInstanced(4, 2, 0, 0);
    context->DrawIndexedInstanced(36, 5, 0, 0, 1);
    const std::vector<std::string> expected = {"VSSetShader #" + std::to_string(IdOf(vertex)),
                                               "GSSetShader #0",
                                               "Draw 4 1",
                                               "DrawIndexed 36 3 -2",
                                               "DrawInstanced 4 2 0 0",
                                               "DrawIndexedInstanced 36 5 0 0 1"};
    EXPECT_EQ(recorder.Calls(), expected);
    vertex->Release();
    EXPECT_EQ(recorder.LiveObjects(), liveBefore);
    device->Release();
}

TEST(D3D11Recording, TexturesKeepTheirSubresourcesAndCopiesCarryThem)
{
    RecordingDevice* device = RecordingDevice::Create(true);
    Recorder& recorder = device->GetRecorder();
    const size_t liveBefore = recorder.LiveObjects();
    const uint8_t level0[4 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t level1[2 * 1 * 4] = {9, 9, 9, 9};
    const D3D11_SUBRESOURCE_DATA initial[2] = {{level0, 16, 32}, {level1, 8, 8}};
    D3D11_TEXTURE2D_DESC desc{4, 2, 2, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                              D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, initial, &texture), S_OK);
    const D3D11_SUBRESOURCE_DATA missing[2] = {{level0, 16, 32}, {nullptr, 8, 8}};
    ID3D11Texture2D* refused = nullptr;
    EXPECT_EQ(device->CreateTexture2D(&desc, missing, &refused), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);

    D3D11_TEXTURE2D_DESC stagingDesc = desc;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.BindFlags = 0;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&stagingDesc, nullptr, &staging), S_OK);
    ID3D11DeviceContext* context = device->Immediate();
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(context->Map(staging, 1, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG) << "nothing copied yet";
    context->CopyResource(staging, texture);
    ASSERT_EQ(context->Map(staging, 1, D3D11_MAP_READ, 0, &mapped), S_OK);
    EXPECT_EQ(mapped.RowPitch, 8u);
    EXPECT_EQ(std::memcmp(mapped.pData, level1, 8), 0);
    context->Unmap(staging, 1);

    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 2, 0, 1};
    ID3D11ShaderResourceView* view = nullptr;
    ASSERT_EQ(device->CreateShaderResourceView(texture, &viewDesc, &view), S_OK);
    D3D11_SAMPLER_DESC samplerDesc{};
    samplerDesc.MaxAnisotropy = 17;
    ID3D11SamplerState* sampler = nullptr;
    EXPECT_EQ(device->CreateSamplerState(&samplerDesc, &sampler), E_INVALIDARG);
    samplerDesc.MaxAnisotropy = 16;
    ASSERT_EQ(device->CreateSamplerState(&samplerDesc, &sampler), S_OK);
    D3D11_SAMPLER_DESC back{};
    sampler->GetDesc(&back);
    EXPECT_EQ(back.MaxAnisotropy, 16u);

    recorder.ClearCalls();
    context->PSSetShaderResources(3, 1, &view);
    context->PSSetSamplers(3, 1, &sampler);
    ID3D11ShaderResourceView* none = nullptr;
    context->PSSetShaderResources(3, 1, &none);
    const std::vector<std::string> expected = {"PSSetShaderResources 3 #" + std::to_string(IdOf(view)),
                                               "PSSetSamplers 3 #" + std::to_string(IdOf(sampler)), "PSSetShaderResources 3 #0"};
    EXPECT_EQ(recorder.Calls(), expected);
    view->Release();
    sampler->Release();
    staging->Release();
    texture->Release();
    EXPECT_EQ(recorder.LiveObjects(), liveBefore);
    device->Release();
}
