/*
 * Draws single quads through the DirectX 11 back end on a recording device and checks the calls
 * and buffer contents that come out. The fixture registers the two shared uniform blocks,
 * publishes the buffer manager and has the shader manager build its programs from the HLSL
 * sources. The tests fetch a program or make a texture, clear the call list, draw, and then
 * compare the recorded call texts. What a block holds is read back from the recorded data of its
 * constant buffer.
 */
#include "ChunkDrawDirectX11.h"
#include "D3DGlslang.h"
#include "DirectX11TestSupport.h"
#include "GLSLProgramDirectX11.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderShaderManagerDirectX11.h"
#include "TexturesDirectX11.h"
#include "interface/RenderInterfaceValues.h"
#include "manager/RenderServerManager.h"
#include "system/ZelParamList.h"
#include "uniforms/GLSLUniformBlock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace E2;
using namespace dx11test;

namespace quaddrawtest {

// The server's shader manager of this back end over the installed HLSL
// sources, and the two blocks of the quads.
class QuadDrawFixture : public DeviceFixture
{
protected:
    // The order matters: the base fixture supplies the server that the buffer manager is built on,
    // and the manager is published with both blocks registered before the shader manager
    // initializes.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        D3DInstallGlslangCompiler();
        buffers = std::make_unique<RenderBufferManagerDirectX11>(server);
        ASSERT_TRUE(buffers->Initialize());
        RenderBufferManager::Publish(buffers.get());
        // The test drops its own reference to each template right after registering it, so it has
        // none to free in TearDown.
        auto* size = new GLSLUniformBlockTemplate<float[4]>();
        ASSERT_TRUE(buffers->RegisterSharedBlock(Zel::PString("SizeData"), 0, 18, size));
        size->Release();
        auto* blit = new GLSLUniformBlockTemplate<uint8_t[28]>();
        ASSERT_TRUE(buffers->RegisterSharedBlock(Zel::PString("BlitData"), 0, 19, blit));
        blit->Release();
        settings.Parse(("-TextShaders=" + std::string(VOSK_SOURCE_DIR "/data")).c_str());
        shaders = std::make_unique<RenderShaderManagerDirectX11>(&manager);
        shaders->Initialize(&settings);
    }
    void TearDown() override
    {
        // Runs against the order of SetUp: the programs go while the buffer manager is still
        // there, and the published pointer is cleared before the manager it points to is
        // destroyed.
        shaders.reset();
        buffers->Shutdown();
        RenderBufferManager::Publish(nullptr);
        buffers.reset();
        D3DInstallReflector({});
        DeviceFixture::TearDown();
    }
    // Gives the index of the first call that starts with the prefix, or -1 when there is none. A
    // later repeat of the same call does not change the result.
    static int Position(const std::vector<std::string>& calls, const std::string& prefix)
    {
        for (int i = 0; i < int(calls.size()); ++i)
            if (calls[i].compare(0, prefix.size(), prefix) == 0)
                return i;
        return -1;
    }
    // Null until something has been written to the block, which the untextured test relies on to
    // show that a draw left it alone.
    ID3D11Buffer* SharedBuffer(const char* name)
    {
        return ConstantBufferOfBlock(buffers->FindSharedBlock(Zel::PString(name), 0));
    }

    std::unique_ptr<RenderBufferManagerDirectX11> buffers;
    RenderServerManager manager;
    Zel::ParamList settings;
    std::unique_ptr<RenderShaderManagerDirectX11> shaders;
};

} // namespace quaddrawtest

using namespace quaddrawtest;

TEST_F(QuadDrawFixture, TheInterfaceAndQuadProgramsCompileFromTheirHlslSources)
{
    // Failures from SetUp are printed in full first, so a shader that does not compile shows its
    // messages and not just a null program below.
    for (const auto& failure : server->GetFailures())
        ADD_FAILURE() << failure.summary << "\n" << failure.details;
    auto* ui = dynamic_cast<GLSLProgramDirectX11*>(shaders->GetUIShader(3, 2, true));
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(ui->GetStage(0), nullptr);
    EXPECT_NE(ui->GetStage(2), nullptr);
    // Runs through the four combinations of the two flags, each of which must give a program whose
    // texture 0 sits in register 0.
    for (bool colour : {false, true})
        for (bool masked : {false, true}) {
            auto* blit = dynamic_cast<GLSLProgramDirectX11*>(shaders->GetQuadBlitShader(2, false, colour, masked, false));
            ASSERT_NE(blit, nullptr) << colour << masked;
            EXPECT_EQ(blit->GetTextureRegister(0), 0);
        }
    EXPECT_TRUE(server->GetFailures().empty());
}

TEST_F(QuadDrawFixture, ATexturedQuadRecordsTextureBlocksProgramStripAndDraw)
{
    // Sixteen bytes cover the 2 by 2 image at four bytes a texel.
    std::vector<uint8_t> texels(16, 0x40);
    MipSource images(1, 1, 1, 2, 2, nullptr);
    MipSource::SetLevel(MipSource::LevelAt(images.SliceAt(0), 0), texels.data());
    TextureDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.pixelFormat = 1;
    auto* texture = new RenderTextureBufferDirectX11();
    ASSERT_TRUE(texture->LoadTextureData(images, desc, SamplerDesc{}, false));
    auto* program = dynamic_cast<GLSLProgramDirectX11*>(shaders->GetQuadBlitShader(2, false, false, false, false));
    ASSERT_NE(program, nullptr);

    DrawInterfaceDirectX11 drawInterface;
    const float white[4] = {1, 1, 1, 1};
    const float lower[2] = {0.25f, 0.0f};
    const float upper[2] = {1.0f, 0.5f};
    // Drops the calls made while the texture and program were created, so the positions below
    // belong to the draw alone.
    Recorder().ClearCalls();
    ASSERT_TRUE(drawInterface.DrawQuad(1, draw, texture, false, white, lower, upper, 3));
    const std::vector<std::string> calls = Recorder().Calls();
    const std::vector<int> order = {
        Position(calls, "PSSetShaderResources 0 " + Ref(texture->GetView())),
        Position(calls, "PSSetSamplers 0 " + Ref(texture->GetSampler())),
        Position(calls, "PSSetConstantBuffers 1 " + Ref(SharedBuffer("BlitData"))),
        Position(calls, "VSSetConstantBuffers 1 " + Ref(SharedBuffer("SizeData"))),
        Position(calls, "IASetInputLayout #0"),
        Position(calls, "VSSetShader " + Ref(program->GetStage(0)->GetObject())),
        Position(calls, "GSSetShader #0"),
        Position(calls, "PSSetShader " + Ref(program->GetStage(2)->GetObject())),
        Position(calls, "IASetPrimitiveTopology 5"),
        Position(calls, "Draw 4 0"),
        Position(calls, "PSSetShaderResources 0 #0"),
    };
    // Checked apart from the order, because a missing step is -1 and would still pass as sorted if
    // it came first in the list.
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_GE(order[i], 0) << "step " << i << " missing in " << ::testing::PrintToString(calls);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(calls);
    // A strip of four vertices makes 4 - 2 = 2 triangles.
    EXPECT_EQ(draw->Statistics().current.draws[1].primitives, 2u);

    // "SizeData" holds the corners in clip space, "BlitData" the colour and the value.
    const d3d11rec::ObjectRecord size = Recorder().Object(d3d11rec::IdOf(SharedBuffer("SizeData")));
    ASSERT_GE(size.data.size(), 16u);
    // Each corner goes from the 0 to 1 range into clip space as 2 * v - 1: lower (0.25, 0) becomes
    // (-0.5, -1) and upper (1, 0.5) becomes (1, 0).
    float corners[4];
    std::memcpy(corners, size.data.data(), 16);
    EXPECT_FLOAT_EQ(corners[0], -0.5f);
    EXPECT_FLOAT_EQ(corners[1], -1.0f);
    EXPECT_FLOAT_EQ(corners[2], 1.0f);
    EXPECT_FLOAT_EQ(corners[3], 0.0f);
    const d3d11rec::ObjectRecord blit = Recorder().Object(d3d11rec::IdOf(SharedBuffer("BlitData")));
    ASSERT_GE(blit.data.size(), 28u);
    float blitValue = 0;
    // The value is the float at byte 20 of the 28, and equals the last argument of DrawQuad.
    std::memcpy(&blitValue, blit.data.data() + 20, 4);
    EXPECT_FLOAT_EQ(blitValue, 3.0f);
    texture->Release();
}

TEST_F(QuadDrawFixture, AnUntexturedWhiteQuadLeavesBlitDataAlone)
{
    DrawInterfaceDirectX11 drawInterface;
    const float white[4] = {1, 1, 1, 1};
    const float lower[2] = {0, 0};
    const float upper[2] = {1, 1};
    Recorder().ClearCalls();
    ASSERT_TRUE(drawInterface.DrawQuad(0, draw, nullptr, false, white, lower, upper, 0));
    // White with a value of 0 needs no write, so the block still has no buffer, while the corners
    // are written even for a quad that fills the whole target.
    EXPECT_EQ(SharedBuffer("BlitData"), nullptr) << "never written";
    EXPECT_NE(SharedBuffer("SizeData"), nullptr);
    EXPECT_EQ(Recorder().Count("PSSetShaderResources"), 0u);
    EXPECT_EQ(Recorder().Matching("Draw ").size(), 1u);

    // A coloured one writes it.
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(drawInterface.DrawQuad(0, draw, nullptr, false, red, lower, upper, 0));
    ASSERT_NE(SharedBuffer("BlitData"), nullptr);
    float first = 0;
    // The colour starts at byte 0, so the first float is the red component.
    std::memcpy(&first, Recorder().Object(d3d11rec::IdOf(SharedBuffer("BlitData"))).data.data(), 4);
    EXPECT_FLOAT_EQ(first, 1.0f);
}
