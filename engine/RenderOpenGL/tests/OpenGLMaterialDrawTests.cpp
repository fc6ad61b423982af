#include "ChunkProxyOpenGL.h"
#include "FrameBufferManagerOpenGL.h"
#include "MaterialProgramsOpenGL.h"
#include "MaterialProxyOpenGL.h"
#include "OpenGLServerFixture.h"
#include "TestSupport.h"
#include "buffers/RenderBuffer.h"
#include "frame/NodeInstanceRecord.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/MaterialTypeRegistry.h"
#include "materials/RenderMaterialManager.h"
#include "methods/StdDrawMethod.h"
#include "shaders/RenderShaderManager.h"
#include "uniforms/GLSLUniformGroup.h"
#include "uniforms/GLSLUniformLayout.h"
#include "uniforms/GLSLUniforms.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace glmaterialdraw {

using namespace E2;
using gltest::Pixel;

struct Vertex
{
    float x, y, z;
    uint8_t colour[4];
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "the declaration's stride");

// A server that compiles the material programs at start, its shader cache
// in a folder of the test's own.
class OpenGLMaterialDraw : public gltest::OpenGLServerTest
{
protected:
    static constexpr int32_t kSize = 8;

    OpenGLMaterialDraw() : OpenGLServerTest("32", "32", true) { m_cacheFolder = m_folder / "cache"; }

    void SetUp() override
    {
        OpenGLServerTest::SetUp();
        if (!m_up)
            return;
        m_decl = GetVertexDeclP3fC01CT02f();
        // The left half of the frame, in the vertex colour.
        const Vertex vertices[4] = {{-1, -1, 0, {40, 200, 90, 255}, 0, 0},
                                    {0, -1, 0, {40, 200, 90, 255}, 1, 0},
                                    {0, 1, 0, {40, 200, 90, 255}, 1, 1},
                                    {-1, 1, 0, {40, 200, 90, 255}, 0, 1}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_vertices = new RenderVertexBuffer();
        m_vertices->SetVertexDecl(m_decl);
        m_indices = new RenderIndexBuffer();
        ASSERT_TRUE(m_vertices->Load(reinterpret_cast<const uint8_t*>(vertices), 4, sizeof(Vertex), true, 1, false,
                                     true, nullptr, nullptr));
        ASSERT_TRUE(
            m_indices->Load(reinterpret_cast<const uint8_t*>(indices), 6, 2, true, 1, false, true, nullptr, nullptr));
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] { ASSERT_TRUE(m_context.Initialize(nullptr, 0)); }));
    }
    void TearDown() override
    {
        if (m_vertices)
            m_vertices->Release();
        if (m_indices)
            m_indices->Release();
        OpenGLServerTest::TearDown();
    }

    // Draws the chunk of the quad with the material into a fresh target and
    // reads it back; `drawn` says whether the chunk draw drew.
    std::vector<Pixel> DrawWith(MaterialProxy* material, bool& drawn)
    {
        std::vector<Pixel> pixels;
        EXPECT_TRUE(m_server.RunOnDeviceThread([&] {
            auto* chunk = new ChunkProxyOpenGL(m_server.GetDeviceQueue());
            chunk->SetVertexBuffer(m_vertices);
            chunk->SetIndexBuffer(m_indices);
            chunk->SetVertexDecl(m_decl);
            chunk->primitive = 3;
            RenderTargetFrame* frame = BindPlainTarget(kSize);
            ASSERT_NE(frame, nullptr);
            SetChunkViewCamera(ChunkViewCamera{}); // identity projection and view
            NodeInstanceRecord node;               // identity transform
            StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
            drawn = chunk->DrawChunk(&m_context, main, material, &node, 1);
            pixels = ReadBack(m_context, kSize, kSize);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            frame->Release();
            chunk->Release();
        }));
        return pixels;
    }

    static bool Near(const Pixel& a, const Pixel& b)
    {
        return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2 &&
               std::abs(a.a - b.a) <= 2;
    }

    vosktest::TempFolder m_folder{"gl-material-draw"};
    VertexDecl* m_decl = nullptr;
    RenderVertexBuffer* m_vertices = nullptr;
    RenderIndexBuffer* m_indices = nullptr;
};

// The server starts with its material programs: the unlit types' proxies
// are the materials' own, and draw their vertex colours (the textured one
// without a texture times the server's slot placeholder, its four
// quadrants over the drawn half) with the program the material's group
// builds at the first draw.
TEST_F(OpenGLMaterialDraw, UnlitProxiesDrawWithTheMaterialsOwnPrograms)
{
    ASSERT_NE(m_server.GetShaderManager(), nullptr);
    ASSERT_NE(m_server.GetMaterialManager(), nullptr);
    // Nothing of the standard sets was compiled at start: the first draw
    // compiles its program.
    const int32_t atStart = m_server.GetShaderManager()->GetCompileCount();
    for (const char* type : {"UnlitZeroTex", "UnlitOneTex"}) {
        SCOPED_TRACE(type);
        MaterialProxy* proxy = MaterialTypeRegistry::Get().Make(
            type, RenderIface::RenderMaterialDescriptor(Zel::PString(type), Zel::PString("test")));
        ASSERT_NE(dynamic_cast<MaterialProgramProxyOpenGL*>(proxy), nullptr);
        bool drawn = false;
        const std::vector<Pixel> pixels = DrawWith(proxy, drawn);
        EXPECT_TRUE(drawn);
        const bool textured = std::string(type) == "UnlitOneTex";
        int32_t wrong = 0;
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                Pixel want = x < kSize / 2 ? Pixel{40, 200, 90, 255} : Pixel{0, 0, 0, 255};
                if (textured && x < kSize / 2) {
                    // Texel columns 8, 24, 40, 56 and rows 4 to 60: the
                    // placeholder's quadrant colours, none at a boundary.
                    const bool pink = (x >= kSize / 4) != (y >= kSize / 2);
                    const uint32_t texel = pink ? 0xFFFECBD7u : 0xFF7FFE7Fu;
                    auto times = [&](int channel, int shift) {
                        return int(std::lround(channel * double((texel >> shift) & 0xFF) / 255.0));
                    };
                    want = Pixel{times(40, 16), times(200, 8), times(90, 0), 255};
                }
                if (!Near(pixels[size_t(y * kSize + x)], want))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        proxy->Release();
    }
    EXPECT_GT(m_server.GetShaderManager()->GetCompileCount(), atStart);
    // The program drawn is the group's: the same device program for the
    // layout and method.
    BaseMaterial* material = m_server.GetMaterialManager()->FindMaterial(Zel::PString("UnlitZeroTex"));
    StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
    GLSLProgramOpenGL* first = nullptr;
    GLSLProgramOpenGL* second = nullptr;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        first = MaterialProgramProxyOpenGL::ProgramOf(material, m_decl, main);
        second = MaterialProgramProxyOpenGL::ProgramOf(material, m_decl, main);
    }));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

// Without material programs the server has no shader manager and its unlit
// types are the stand-ins.
class OpenGLStandInDraw : public gltest::OpenGLServerTest
{
};

TEST_F(OpenGLStandInDraw, TheSettingLeavesTheStandIns)
{
    EXPECT_EQ(m_server.GetShaderManager(), nullptr);
    MaterialProxy* proxy = MaterialTypeRegistry::Get().Make(
        "UnlitZeroTex", RenderIface::RenderMaterialDescriptor(Zel::PString("UnlitZeroTex"), Zel::PString("test")));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(dynamic_cast<MaterialProgramProxyOpenGL*>(proxy), nullptr);
    proxy->Release();
}

} // namespace glmaterialdraw

namespace glmaterialdraw {

// The programs' discovery fills the uniform model: a material's parameter
// block is one layout of its group at the binding the material declares,
// with the driver's offsets, and every program of the material lists the
// block with that same layout; the engine's own blocks are listed without.
TEST_F(OpenGLMaterialDraw, DiscoveryPutsAMaterialsParameterBlockInItsGroup)
{
    BaseMaterial* glow = m_server.GetMaterialManager()->FindMaterial(Zel::PString("UnlitGlowZeroTex"));
    ASSERT_NE(glow, nullptr);
    StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
    GLSLProgram* program = nullptr;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { program = glow->GetShaderGroup()->GetShaderFor(*m_decl, main); }));
    ASSERT_NE(program, nullptr);
    GLSLUniformGroup& group = glow->GetShaderGroup()->GetUniformGroup();
    const GLSLUniformGroup::LayoutBlock* block = group.FindLayoutBlock(Zel::PString("EmissiveData"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->binding, 9);
    const std::optional<GLSLUniformLayout::Entry> emissive = block->layout->FindUniform(Zel::PString("emissive"));
    ASSERT_TRUE(emissive.has_value());
    EXPECT_EQ(emissive->type, kUniformFloat4);
    EXPECT_EQ(emissive->offset, 0);
    EXPECT_EQ(block->layout->GetSize(), 16u);

    const GLSLUniforms* uniforms = program->GetUniforms();
    ASSERT_NE(uniforms, nullptr);
    const GLSLUniforms::BlockEntry* listed = uniforms->FindBlock(0, Zel::PString("EmissiveData"));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->bindSlot, 9);
    EXPECT_EQ(listed->GetLayout(), block->layout);
    const GLSLUniforms::BlockEntry* transform = uniforms->FindBlock(0, Zel::PString("TransformBuffer"));
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->bindSlot, 3);
    EXPECT_EQ(transform->GetLayout(), nullptr);
    // The untextured unlit material has no parameter block.
    BaseMaterial* unlit = m_server.GetMaterialManager()->FindMaterial(Zel::PString("UnlitZeroTex"));
    EXPECT_TRUE(unlit->GetShaderGroup()->GetUniformGroup().GetLayoutBlocks().empty());
}

} // namespace glmaterialdraw

namespace glmaterialdraw {

// Two starts of the server over one shader cache folder asked to compile
// the standard sets: the first compiles them and writes the cache, the
// second takes every program from the cache's binaries and compiles none.
// A start not asked to compiles none of them.
TEST(OpenGLMaterialStart, TheSecondStartOfTheServerCompilesNothing)
{
    ::unsetenv("DISPLAY");
    vosktest::TempFolder folder("gl-material-start");
    struct Counts
    {
        int32_t compiled = -1;
        int32_t fromCache = -1;
    };
    // drawn: a program compiled at a draw after the start, which the cache
    // keeps too.
    auto start = [&](bool standardSets, int32_t* drawnCompiles = nullptr) {
        Counts counts;
        RenderServerManagerOpenGLWin32 server;
        Zel::ParamList settings;
        settings.Set("RenderWindowWidth", "16");
        settings.Set("RenderWindowHeight", "16");
        settings.Set("ShaderCacheDir", (folder / (standardSets ? "cache" : "other")).c_str());
        if (standardSets)
            settings.Set("OpenGLStandardSetsAtStart", "1");
        RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        EXPECT_TRUE(server.Initialize(&settings, load));
        EXPECT_TRUE(server.WaitForLoad(60000));
        EXPECT_EQ(server.GetLoadState(), RenderServerManager::kLoadReady);
        if (server.GetShaderManager() && server.GetMaterialManager()) {
            counts.compiled = server.GetShaderManager()->GetCompileCount();
            counts.fromCache = server.GetMaterialManager()->GetCacheLoads();
            if (drawnCompiles) {
                BaseMaterial* unlit = server.GetMaterialManager()->FindMaterial(Zel::PString("UnlitZeroTex"));
                StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
                GLSLProgram* program = nullptr;
                EXPECT_TRUE(server.RunOnDeviceThread([&] {
                    program = unlit->GetShaderGroup()->GetShaderFor(*GetVertexDeclP3fC01CT02f(), main);
                }));
                EXPECT_NE(program, nullptr);
                *drawnCompiles = server.GetShaderManager()->GetCompileCount() - counts.compiled;
            }
        }
        EXPECT_TRUE(server.Shutdown());
        Zel::EventThreadManager::DeleteExisting();
        return counts;
    };
    int32_t drawn = -1;
    const Counts lazy = start(false, &drawn);
    EXPECT_LT(lazy.compiled, 10); // the six interface programs at most
    EXPECT_EQ(drawn, 1);
    const Counts first = start(true);
    EXPECT_GT(first.compiled, 100);
    if (!GLSLProgramOpenGL::HasBinarySupport())
        GTEST_SKIP() << "the driver gives no program binaries";
    EXPECT_TRUE(std::filesystem::exists(folder / "cache/OpenGL/materialShaderCache_f.csh"));
    const Counts second = start(true);
    EXPECT_EQ(second.compiled, 0);
    EXPECT_EQ(second.fromCache, first.compiled);
    // The program the first lazy start compiled at its draw was saved (from
    // the shutdown's thread, through the device's) and is taken again.
    const Counts lazyAgain = start(false, &drawn);
    EXPECT_GE(lazyAgain.fromCache, 1);
    EXPECT_EQ(drawn, 0);
}

} // namespace glmaterialdraw
