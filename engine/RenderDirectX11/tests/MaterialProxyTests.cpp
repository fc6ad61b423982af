/*
 * Checks how a material proxy keeps parameter values, textures and buffer blocks for one material
 * and binds them for a draw. The fixture describes a material and its uniform layout by hand and
 * initialises a proxy from them. The setters write into the proxy's own memory or refuse the
 * value, and BindForDraw then brings changed blocks to the device and binds buffers and textures
 * at their registers. The tests read the proxy's bytes directly, or compare the calls the
 * recording device noted. A copied proxy must not share values with its source.
 */
#include "D3DGlslang.h"
#include "DirectX11TestSupport.h"
#include "GLSLProgramDirectX11.h"
#include "MaterialProxyDirectX11.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderServerManagerDirectX11.h"
#include "RenderShaderManagerDirectX11.h"
#include "TexturesDirectX11.h"
#include "interface/RenderInterfaceValues.h"
#include "materials/BaseMaterial.h"
#include "resources/RenderUniformBuffer.h"
#include "textures/RenderTexture.h"
#include "textures/SharedTextureManager.h"
#include "uniforms/GLSLUniformBlock.h"
#include "uniforms/GLSLUniformLayout.h"
#include "uniforms/GLSLUniforms.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace E2;
using namespace dx11test;

namespace materialproxytest {

// A material with one uniform and one texture slot, and the blocks its
// programs found: "MaterialData" laid out as tint (float4 at 0), gloss
// (float at 16), bones (two 4 x 4 matrices at 32) and basis (3 x 3 at 160).
class MaterialProxyFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        buffers = std::make_unique<RenderBufferManagerDirectX11>(server);
        ASSERT_TRUE(buffers->Initialize());
        // The published pointer is not owning: TearDown publishes null before it destroys the
        // manager, so that nothing can reach it afterwards.
        RenderBufferManager::Publish(buffers.get());
        material = new BaseMaterial(Zel::PString("ProxyTestMaterial"));
        ASSERT_TRUE(
            material->AddSlot({Zel::PString("tint"), BaseMaterial::kSlotUniform, BaseMaterial::kSourceUser, 0, 0}));
        // The 5 is the texture unit. A program that maps the name "texture0" to unit 5 links this
        // slot to the register its shader declares, as the binding test does.
        ASSERT_TRUE(
            material->AddSlot({Zel::PString("texture0"), BaseMaterial::kSlotTexture, BaseMaterial::kSourceUser, 5, 0}));
        // The size follows from the entries: tint fills bytes 0 to 15, gloss 16 to 19, the two
        // matrices 32 to 159 (2 x 64), and the 3 x 3 matrix takes three 16-byte columns from 160
        // to 207, which makes 208.
        auto* layout = new GLSLUniformLayout(208);
        ASSERT_TRUE(layout->AddUniform(Zel::PString("tint"), kUniformFloat4, 1, 0, nullptr));
        const float gloss = 0.25f;
        // The last argument is the entry's default, which a new proxy's block starts with. The
        // other entries pass none.
        ASSERT_TRUE(layout->AddUniform(Zel::PString("gloss"), kUniformFloat1, 1, 16, &gloss));
        ASSERT_TRUE(layout->AddUniform(Zel::PString("bones"), kUniformMatrix4, 2, 32, nullptr));
        ASSERT_TRUE(layout->AddUniform(Zel::PString("basis"), kUniformMatrix3, 1, 160, nullptr));
        uniforms = new GLSLUniforms(3);
        // One layout is entered for the vertex list at binding 5 and for the pixel list at binding
        // 4. Both entries have the same block name, so the proxy keeps one block for the two
        // stages.
        for (uint32_t list : {0u, 2u}) {
            GLSLUniforms::BlockEntry entry(Zel::PString("MaterialData"), list == 0 ? 5 : 4);
            entry.SetLayout(layout);
            uniforms->AddBlock(list, entry);
        }
        layout->Release();
        proxy = new MaterialProxyDirectX11(material);
        ASSERT_TRUE(proxy->Initialise(uniforms));
    }
    void TearDown() override
    {
        proxy->Release();
        uniforms->Release();
        material->Release();
        buffers->Shutdown();
        RenderBufferManager::Publish(nullptr);
        buffers.reset();
        D3DInstallReflector({});
        DeviceFixture::TearDown();
    }
    // Reads the bytes the proxy holds in memory, with no draw or upload needed. Block 0 is
    // "MaterialData", the only parameter block the fixture sets up.
    const uint8_t* Data(const MaterialProxyDirectX11* of) const { return of->GetParameterBlocks()[0].data->GetData(); }

    std::unique_ptr<RenderBufferManagerDirectX11> buffers;
    BaseMaterial* material = nullptr;
    GLSLUniforms* uniforms = nullptr;
    MaterialProxyDirectX11* proxy = nullptr;
};

// Only the pointer is stored, so the caller's array must live until SetParameter has read it.
MaterialParameter Parameter(int32_t type, int32_t count, const void* value)
{
    MaterialParameter p;
    p.type = type;
    p.count = count;
    p.value = value;
    return p;
}

} // namespace materialproxytest

using namespace materialproxytest;

TEST_F(MaterialProxyFixture, ParametersAreWrittenOnlyWhereTheyFitTheirEntry)
{
    ASSERT_EQ(proxy->GetParameterBlocks().size(), 1u); // one block for both stages
    // The block's own index is 8; the 5 and 4 given to the entries are the registers of the two
    // stages.
    EXPECT_EQ(proxy->GetParameterBlocks()[0].blockIndex, 8);
    float gloss = 0;
    std::memcpy(&gloss, Data(proxy) + 16, 4);
    EXPECT_FLOAT_EQ(gloss, 0.25f) << "the layout's default";

    const float tint[4] = {1, 0.5f, 0.25f, 1};
    const float bones[3][16] = {{1}, {2}, {3}};
    const float basis[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    MaterialParameter scalar = Parameter(0, 1, nullptr);
    const float half = 0.5f;
    // A parameter of type 0 carries its float in the pointer field itself, not behind it. The four
    // bytes of 0.5f are therefore copied over the start of the field, and nothing may follow this
    // pointer.
    std::memcpy(&scalar.value, &half, 4);
    struct Case
    {
        const char* name;
        const char* uniform;
        MaterialParameter value;
        bool written;
    };
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1};
    // The cases run in order on one proxy, and the checks after the loop see the last accepted
    // value of each entry, so tint ends as the float4 and not as the client's colour. The refused
    // sizes would damage the block: three matrices from byte 32 would end at 32 + 3 x 64 = 224,
    // past its 208 bytes, and two float4 values at tint would run over gloss at byte 16.
    const Case cases[] = {
        {"a client's colour (four floats of type 7)", "tint", Parameter(7, 1, colour), true},
        {"a float4", "tint", Parameter(4, 1, tint), true},
        {"a float held in the record", "gloss", scalar, true},
        {"two matrices of two", "bones", Parameter(11, 2, bones), true},
        {"three matrices of two", "bones", Parameter(11, 3, bones), false},
        {"a float where a float4 is laid out", "tint", scalar, false},
        {"a float4 array where one float4 is", "tint", Parameter(5, 2, tint), false},
        {"a name no block holds", "nothing", Parameter(4, 1, tint), false},
        {"an array of no elements", "bones", Parameter(11, 0, bones), false},
        {"a type outside the table", "tint", Parameter(12, 1, tint), false},
        {"a 3 x 3 matrix", "basis", Parameter(9, 1, basis), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole block is saved before each case, so a refused value that was written in part,
        // or over a neighbouring entry, is noticed too.
        const std::vector<uint8_t> before(Data(proxy), Data(proxy) + 208);
        EXPECT_EQ(proxy->SetParameter(c.uniform, c.value), c.written);
        if (!c.written) {
            EXPECT_EQ(std::memcmp(before.data(), Data(proxy), 208), 0) << "nothing written";
        }
    }
    EXPECT_EQ(std::memcmp(Data(proxy), tint, 16), 0);
    std::memcpy(&gloss, Data(proxy) + 16, 4);
    EXPECT_FLOAT_EQ(gloss, 0.5f);
    // 128 bytes are the two matrices that were accepted; the third in the array belongs to the
    // refused case.
    EXPECT_EQ(std::memcmp(Data(proxy) + 32, bones, 128), 0);
    // The 3 x 3 columns land on the block's 16-byte stride.
    float column[3];
    std::memcpy(column, Data(proxy) + 160 + 16, 12);
    EXPECT_FLOAT_EQ(column[0], 4.0f);
    EXPECT_FLOAT_EQ(column[2], 6.0f);
    // Column 2 starts at 160 + 32 = 192 and takes basis[6] to basis[8]. Its 12 bytes end at 204,
    // inside the block.
    std::memcpy(column, Data(proxy) + 160 + 32, 12);
    EXPECT_FLOAT_EQ(column[0], 7.0f);
}

TEST_F(MaterialProxyFixture, ACopyOwnsItsValuesAndTexturesGoOnlyIntoTheirSlots)
{
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(proxy->SetParameter("tint", Parameter(4, 1, red)));
    auto* copy = dynamic_cast<MaterialProxyDirectX11*>(proxy->Copy());
    ASSERT_NE(copy, nullptr);
    const float green[4] = {0, 1, 0, 1};
    // Written after the copy was made: if the two shared storage, the source would turn green as
    // well.
    ASSERT_TRUE(copy->SetParameter("tint", Parameter(4, 1, green)));
    EXPECT_EQ(std::memcmp(Data(proxy), red, 16), 0);
    EXPECT_EQ(std::memcmp(Data(copy), green, 16), 0);

    auto* texture = new RenderTexture(nullptr);
    EXPECT_FALSE(copy->SetTexture("noSuchSlot", texture));
    EXPECT_FALSE(copy->SetTexture("texture0", nullptr));
    // The texture has no buffer yet and is still accepted: the slot's name and a non-null texture
    // are what count here, and the load state matters only when binding.
    EXPECT_TRUE(copy->SetTexture("texture0", texture));
    EXPECT_EQ(copy->GetTextureSlots()[0].texture, texture);
    EXPECT_EQ(proxy->GetTextureSlots()[0].texture, nullptr);
    copy->Release();
    texture->Release();
}

// A buffer block the material declares takes a loaded uniform buffer's
// bytes into storage of its own (the rest zero) at the material's binding;
// a parameter block's name, a name the material does not bind, a buffer not
// loaded or one larger than the storage are refused; a copy owns its block.
TEST_F(MaterialProxyFixture, ABufferBlockTakesAUniformBuffersBytesAtTheMaterialsBinding)
{
    // The binding is declared after the fixture initialised the proxy, and the last case below
    // still finds it.
    ASSERT_TRUE(material->AddBlockBinding({Zel::PString("RecordsBlock"), 12, false}));
    const float records[8] = {1, 2, 3, 4, 5, 6, 7, 8}, others[4] = {9, 10, 11, 12};
    auto* loaded = new RenderUniformBuffer();
    ASSERT_TRUE(loaded->Load(records, sizeof records, {}));
    auto* second = new RenderUniformBuffer();
    ASSERT_TRUE(second->Load(others, sizeof others, {}));
    auto* pending = new RenderUniformBuffer();
    // Four bytes more than a block's storage, to test the limit from just above.
    const std::vector<uint8_t> big(MaterialProxy::kObjectStorageBytes + 4, 1);
    auto* large = new RenderUniformBuffer();
    ASSERT_TRUE(large->Load(big.data(), uint32_t(big.size()), {}));
    struct Case
    {
        const char* what;
        const char* name;
        RenderUniformBuffer* buffer;
        bool taken;
    } cases[] = {{"a parameter block's name", "MaterialData", loaded, false},
                 {"a name the material does not bind", "NoSuchBlock", loaded, false},
                 {"a buffer not loaded", "RecordsBlock", pending, false},
                 {"more bytes than the storage", "RecordsBlock", large, false},
                 {"no buffer", "RecordsBlock", nullptr, false},
                 {"the declared block", "RecordsBlock", loaded, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(proxy->SetObject(c.name, c.buffer), c.taken);
    }
    // A single block shows that the two refused names, "MaterialData" and "NoSuchBlock", left no
    // entry behind.
    ASSERT_EQ(proxy->GetObjectBlocks().size(), 1u);
    // The later writes go to the copy, so this reference keeps showing the source's block.
    const MaterialProxyDirectX11::ParameterBlock& block = proxy->GetObjectBlocks()[0];
    EXPECT_EQ(block.blockIndex, 12);
    ASSERT_EQ(block.data->GetSize(), MaterialProxy::kObjectStorageBytes);
    EXPECT_EQ(std::memcmp(block.data->GetData(), records, sizeof records), 0);
    const std::vector<uint8_t> zero(block.data->GetSize() - sizeof records, 0);
    EXPECT_EQ(std::memcmp(block.data->GetData() + sizeof records, zero.data(), zero.size()), 0);

    auto* copy = dynamic_cast<MaterialProxyDirectX11*>(proxy->Copy());
    ASSERT_NE(copy, nullptr);
    // The same name is set again on the copy, so its existing block takes the new bytes and the
    // list stays at one entry.
    ASSERT_TRUE(copy->SetObject("RecordsBlock", second));
    ASSERT_EQ(copy->GetObjectBlocks().size(), 1u);
    EXPECT_EQ(std::memcmp(copy->GetObjectBlocks()[0].data->GetData(), others, sizeof others), 0);
    EXPECT_EQ(copy->GetObjectBlocks()[0].data->GetData()[sizeof others], 0) << "the rest of the block is zero";
    EXPECT_EQ(std::memcmp(block.data->GetData(), records, sizeof records), 0) << "the source keeps its bytes";
    copy->Release();
    for (RenderUniformBuffer* b : {loaded, second, pending, large})
        b->Release();
}

TEST_F(MaterialProxyFixture, BindingUploadsChangedBlocksAndBindsTexturesAtTheProgramsRegisters)
{
    D3DInstallGlslangCompiler();
    auto* program = new GLSLProgramDirectX11("proxy-program");
    auto* fragment = new GLSLShaderDirectX11(2);
    std::string preamble;
    RenderShaderManagerDirectX11::BuildPreamble(preamble, {}, {}, nullptr, nullptr, {});
    // Register 2 differs from texture unit 5 on purpose here, so a bind that used the unit as the
    // register would fail the check below.
    ASSERT_TRUE(fragment->LoadShader("Texture2D texture0 : register(t2);\nSamplerState sampler0 : register(s2);\n"
                                     "float4 main(float4 p : SV_POSITION) : SV_Target\n{\n"
                                     "return texture0.Sample(sampler0, p.xy);\n}\n",
                                     "proxy.fsh", preamble.c_str(), {}));
    program->AttachShader(fragment);
    // The program holds the fragment from AttachShader on, which is why it can still be used after
    // this release.
    fragment->Release();
    UniformLayoutMap layouts;
    // The found set is dropped at once: the call is made for the registers the shader learns from
    // its compiled code. The proxy's blocks come from the fixture's uniforms, not from this
    // program.
    auto* found = new GLSLUniforms(3);
    ASSERT_TRUE(fragment->DetermineUniforms(found, layouts, {}, true, nullptr, true, nullptr));
    found->Release();
    // Completes the path to the register: the material's slot has unit 5, unit 5 is the name
    // "texture0", and the shader declares that name at t2.
    program->SetTextureUnit(Zel::PString("texture0"), 5);

    std::vector<uint8_t> texels(16, 0x7F);
    auto* images = new MipSource(1, 1, 1, 2, 2, nullptr);
    MipSource::SetLevel(MipSource::LevelAt(images->SliceAt(0), 0), texels.data());
    TextureDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.pixelFormat = 1;
    auto* buffer = new RenderTextureBufferDirectX11();
    ASSERT_TRUE(buffer->LoadFromImages(images, desc, SamplerDesc{}, true, false, true));
    ASSERT_EQ(buffer->GetLoadStatus(), 1);
    auto* texture = new RenderTexture(nullptr);
    texture->SetTextureBuffer(buffer, 1);
    ASSERT_TRUE(proxy->SetTexture("texture0", texture));

    // Creating the texture made device calls of its own; clearing them leaves only what the bind
    // does.
    Recorder().ClearCalls();
    proxy->BindForDraw(draw, program, nullptr);
    const GLSLUniformBlock* block = proxy->GetParameterBlocks()[0].data;
    // The device buffer is looked up after the first bind. One buffer of 208 bytes serves both
    // stages under two register numbers.
    ID3D11Buffer* constants = ConstantBufferOfBlock(block);
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(Recorder().Object(d3d11rec::IdOf(constants)).data.size(), 208u);
    // "MaterialData" sits on b5 of the vertex stage and b4 of the pixel stage.
    EXPECT_EQ(Recorder().Count("VSSetConstantBuffers"), 1u);
    EXPECT_EQ(Recorder().Matching("VSSetConstantBuffers").front(), "VSSetConstantBuffers 5 " + Ref(constants));
    EXPECT_EQ(Recorder().Matching("PSSetConstantBuffers").front(), "PSSetConstantBuffers 4 " + Ref(constants));
    EXPECT_EQ(Recorder().Matching("PSSetShaderResources").front(), "PSSetShaderResources 2 " + Ref(buffer->GetView()));

    // Unchanged: no new upload; a change reaches the same buffer.
    Recorder().ClearCalls();
    proxy->BindForDraw(draw, program, nullptr);
    EXPECT_EQ(Recorder().Count("CreateBuffer"), 0u);
    // Data can reach a buffer by either call, so their sum must be zero for an unchanged block.
    EXPECT_EQ(Recorder().Count("UpdateSubresource") + Recorder().Count("Map"), 0u);
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_TRUE(proxy->SetParameter("tint", Parameter(4, 1, blue)));
    // The calls were not cleared since the previous bind, so the count below covers both: neither
    // the unchanged block nor the changed one gets a new buffer.
    proxy->BindForDraw(draw, program, nullptr);
    EXPECT_EQ(Recorder().Count("CreateBuffer"), 0u);
    const d3d11rec::ObjectRecord record = Recorder().Object(d3d11rec::IdOf(ConstantBufferOfBlock(block)));
    ASSERT_GE(record.data.size(), 16u);
    EXPECT_EQ(std::memcmp(record.data.data(), blue, 16), 0);

    texture->Release();
    buffer->Release();
    program->Release();
}

// A slot with no texture, with one still loading or one whose load failed
// binds the server's slot placeholder at its register; a loaded texture
// binds its own view.
TEST_F(MaterialProxyFixture, ASlotWithoutALoadedTextureBindsTheServersPlaceholder)
{
    // No fragment stage: the slot's register is 0.
    auto* program = new GLSLProgramDirectX11("placeholder-program");
    // The textures of this back end's kind, made on the recording device.
    RenderServerManagerDirectX11 maker;
    // The constructor publishes the new manager, which is how a proxy can reach the placeholder
    // without being handed it. The server behind it is never initialised and only makes the
    // textures.
    SharedTextureManager shared(&maker);
    ASSERT_EQ(SharedTextureManager::GetPublished(), &shared);
    EXPECT_EQ(SharedTextureManager::SlotPlaceholder(), nullptr) << "not made before it is asked for";
    // This request creates the texture. SlotPlaceholder only reports one that exists, so without
    // this call it would go on returning null. The reference gained here is released at the end.
    RenderTextureBuffer* made = shared.GetTexture(SharedTextureManager::kBleedingObvious);
    auto* placeholder = dynamic_cast<RenderTextureBufferDirectX11*>(made);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_EQ(placeholder->GetLoadStatus(), 1);
    EXPECT_EQ(SharedTextureManager::SlotPlaceholder(), made);

    auto* loading = new RenderTextureBufferDirectX11();
    auto* failed = new RenderTextureBufferDirectX11();
    TextureDesc bad;
    bad.width = 2;
    bad.height = 2;
    bad.pixelFormat = 99; // no such format
    std::vector<uint8_t> texels(16, 0x40);
    auto* badImages = new MipSource(1, 1, 1, 2, 2, nullptr);
    MipSource::SetLevel(MipSource::LevelAt(badImages->SliceAt(0), 0), texels.data());
    EXPECT_FALSE(failed->LoadFromImages(badImages, bad, SamplerDesc{}, true, false, true));
    // Status 1 means loaded. The test asks only that a failed load gives some other value.
    ASSERT_NE(failed->GetLoadStatus(), 1);

    // Puts a new texture around the given buffer (or around none) into the slot, binds, and
    // returns the last pixel shader resource call as text. The proxy keeps the texture, so the
    // local reference can go before the bind. With no such call the result is an empty string,
    // which fails the comparison instead of reading the end of an empty list.
    auto bindsView = [&](RenderTextureBuffer* slotBuffer) {
        auto* texture = new RenderTexture(nullptr);
        if (slotBuffer)
            texture->SetTextureBuffer(slotBuffer, 1);
        EXPECT_TRUE(proxy->SetTexture("texture0", texture));
        texture->Release();
        Recorder().ClearCalls();
        proxy->BindForDraw(draw, program, nullptr);
        const std::vector<std::string> binds = Recorder().Matching("PSSetShaderResources");
        return binds.empty() ? std::string() : binds.back();
    };
    const std::string toPlaceholder = "PSSetShaderResources 0 " + Ref(placeholder->GetView());
    EXPECT_EQ(bindsView(nullptr), toPlaceholder) << "no buffer";
    EXPECT_EQ(bindsView(loading), toPlaceholder) << "still loading";
    EXPECT_EQ(bindsView(failed), toPlaceholder) << "failed";

    TextureDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.pixelFormat = 1;
    auto* images = new MipSource(1, 1, 1, 2, 2, nullptr);
    MipSource::SetLevel(MipSource::LevelAt(images->SliceAt(0), 0), texels.data());
    // The same buffer object that gave the placeholder above is loaded now. It then binds its own
    // view, so the load state is looked at on each bind and not remembered from the time the
    // texture was set.
    ASSERT_TRUE(loading->LoadFromImages(images, desc, SamplerDesc{}, true, false, true));
    ASSERT_EQ(loading->GetLoadStatus(), 1);
    EXPECT_EQ(bindsView(loading), "PSSetShaderResources 0 " + Ref(loading->GetView())) << "loaded";

    loading->Release();
    failed->Release();
    made->Release();
    program->Release();
}
