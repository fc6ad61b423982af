/*
 * Draws a small quad through the chunk proxy and checks the recorded device calls, their order,
 * the render state and the primitive statistics. The fixture builds what a draw needs: a published
 * buffer manager with the shared transform block, a vertex declaration, geometry, a compiled
 * program and a fake material that hands out that program. Further tests cover instancing, chunks
 * without indices, the generic draw interface, the clears of the draw lists, and the filling of a
 * bone matrix block, which needs no device.
 */
#include "ChunkDrawDirectX11.h"
#include "DrawListsDirectX11.h"
#include "drawlists/DrawListContext.h"
#include "D3DGlslang.h"
#include "DirectX11TestSupport.h"
#include "GLSLProgramDirectX11.h"
#include "GLSLShaderDirectX11.h"
#include "InputLayoutDirectX11.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderContextStateDirectX11.h"
#include "RenderShaderManagerDirectX11.h"
#include "buffers/RenderBuffer.h"
#include "frame/NodeInstanceRecord.h"
#include "interface/VertexDecl.h"
#include "materials/MaterialProxy.h"
#include "methods/DrawMethod.h"
#include "uniforms/GLSLUniformBlock.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace E2;
using namespace dx11test;

namespace chunkdrawtest {

// StdUniformBlock and mat4 are not plain HLSL, so this text relies on definitions supplied from
// outside it. The single position input has to agree with the vertex declaration made in SetUp.
constexpr const char* kChunkVertexSource = "StdUniformBlock(TransformBuffer)\n{\nmat4 objectToClip;\n};\n"
                                      "struct VertIn { float3 position : POSITION0; };\n"
                                      "float4 main(VertIn vin) : SV_POSITION\n{\n"
                                      "return mul(objectToClip, float4(vin.position, 1));\n}\n";
constexpr const char* kChunkFragmentSource = "StdUniformBlock(MaterialData)\n{\nvec4 tint;\n};\n"
                                        "float4 main() : SV_Target\n{\nreturn tint;\n}\n";

// Init runs inside the constructor, so a method declared in a test can be passed to DrawChunk
// straight away.
class ChunkTestMethod : public DrawMethod
{
public:
    explicit ChunkTestMethod(int32_t debugRenderMode = 0) : DrawMethod(0, 0, false, false, 7)
    {
        DrawMethodOptions options;
        options.debugRenderMode = debugRenderMode;
        Init(kLightNone, kNoShadow, 0, options);
    }
};

// The material side of the draw, as a recording fake: one program for every
// declaration and method (or none), and a count of the binds before draws.
class ProgramMaterial : public MaterialProxy, public MaterialProgramSourceDirectX11
{
public:
    // Held without a reference: the fixture owns the program and releases it itself. A null here
    // plays the material that has no shader for the draw.
    GLSLProgramDirectX11* program = nullptr;
    int32_t binds = 0;
    GLSLProgramDirectX11* GetShaderFor(const VertexDecl*, const DrawMethod&) override { return program; }
    void BindForDraw(DeviceContextDirectX11*, GLSLProgramDirectX11*, NodeInstanceRecord*) override { ++binds; }
};

// Owns the objects of one drawable chunk. The order in SetUp matters, since later objects are
// built from earlier ones, and TearDown takes them apart from the chunk downwards.
class ChunkDrawFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Has to be installed before LoadShader compiles the two sources below.
        D3DInstallGlslangCompiler();
        buffers = std::make_unique<RenderBufferManagerDirectX11>(server);
        ASSERT_TRUE(buffers->Initialize());
        // Published before the geometry is loaded and drawn, because those calls are not handed
        // the manager.
        RenderBufferManager::Publish(buffers.get());
        auto* transform = new GLSLUniformBlockTemplate<uint8_t[ViewUniformData::kTransformBytes]>();
        ASSERT_TRUE(buffers->RegisterSharedBlock(Zel::PString("TransformBuffer"), 0, 3, transform));
        // Drops the reference from new. The manager keeps the block alive under its name, and a
        // test looks it up there later.
        transform->Release();

        decl = std::make_unique<VertexDecl>(0);
        decl->SetNames(Zel::PString("P3f"), Zel::PString(), Zel::PString());
        // One stream with one element: a position of three floats at offset 0, which gives the
        // 12-byte vertices loaded below.
        decl->AllocateStreams(1);
        decl->AllocateElements(0, 1);
        decl->AddElement(0, 0, 3, 9, 0, "position", 0, 0);

        // The corners of a square from -1 to 1 at z 0. The six 16-bit indices split it into two
        // triangles that share the edge from vertex 0 to vertex 2.
        const float positions[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        vertices = new RenderVertexBuffer();
        ASSERT_TRUE(vertices->Load(reinterpret_cast<const uint8_t*>(positions), 4, 12, true, 1, false, true, nullptr,
                                   nullptr));
        indices = new RenderIndexBuffer();
        ASSERT_TRUE(indices->Load(reinterpret_cast<const uint8_t*>(quad), 6, 2, true, 1, false, true, nullptr,
                                  nullptr));

        program = new GLSLProgramDirectX11("chunk-program");
        // Stages 0 and 2, vertex and pixel. No geometry shader is attached, and the first test
        // relies on that.
        for (const auto& [stage, source] : {std::pair{0, kChunkVertexSource}, std::pair{2, kChunkFragmentSource}}) {
            auto* shader = new GLSLShaderDirectX11(stage);
            std::string preamble;
            // The preamble is built from the declaration, so the shader and the input layout
            // describe the same vertex.
            RenderShaderManagerDirectX11::BuildPreamble(preamble, {}, {}, decl.get(), nullptr, {});
            EXPECT_TRUE(shader->LoadShader(source, "chunk", preamble.c_str(), {}));
            program->AttachShader(shader);
            // The program keeps the shader after AttachShader, so the reference from new is given
            // back here.
            shader->Release();
        }
        material = new ProgramMaterial();
        material->program = program;
        chunk = new ChunkProxyDirectX11();
        chunk->SetVertexBuffer(vertices);
        chunk->SetIndexBuffer(indices);
        // The fixture keeps ownership of the declaration, so it has to outlive the chunk.
        chunk->SetVertexDecl(decl.get());
        chunk->primitive = 3; // triangle list
    }
    void TearDown() override
    {
        // The chunk goes first because it refers to the geometry and the declaration. The vertex
        // and index buffers follow while the manager that made their device buffers is still
        // running.
        chunk->Release();
        material->Release();
        program->Release();
        vertices->Release();
        indices->Release();
        buffers->Shutdown();
        // Withdrawn before the manager is destroyed, so that no published pointer to a dead object
        // remains.
        RenderBufferManager::Publish(nullptr);
        buffers.reset();
        decl.reset();
        // Replaces the installed reflector with an empty one, so it does not carry over into later
        // tests.
        D3DInstallReflector({});
        DeviceFixture::TearDown();
    }

    // Where the first line starting with the call is, or -1.
    static int Position(const std::vector<std::string>& calls, const std::string& prefix, int from = 0)
    {
        for (int i = from; i < int(calls.size()); ++i)
            if (calls[i].compare(0, prefix.size(), prefix) == 0)
                return i;
        return -1;
    }
    // Null when the buffer has no device part or one of another type.
    ID3D11Buffer* DeviceBufferOf(RenderGeometryBuffer* buffer)
    {
        auto* data = dynamic_cast<RenderBufferManagerDirectX11::StaticBufferData*>(buffer->GetDeviceBuffer());
        return data ? data->GetBuffer() : nullptr;
    }

    std::unique_ptr<RenderBufferManagerDirectX11> buffers;
    std::unique_ptr<VertexDecl> decl;
    // These five are reference counted and released by hand in TearDown, unlike the two unique
    // pointers above.
    RenderVertexBuffer* vertices = nullptr;
    RenderIndexBuffer* indices = nullptr;
    GLSLProgramDirectX11* program = nullptr;
    ProgramMaterial* material = nullptr;
    ChunkProxyDirectX11* chunk = nullptr;
    NodeInstanceRecord node;
};

} // namespace chunkdrawtest

using namespace chunkdrawtest;

TEST_F(ChunkDrawFixture, OneChunkRecordsLayoutShadersBlocksTopologyAndTheIndexedDraw)
{
    ChunkTestMethod method;
    // Drops the calls made while the fixture was set up, so the positions below belong to this
    // draw alone.
    Recorder().ClearCalls();
    ASSERT_TRUE(chunk->DrawChunk(draw, method, material, &node, 1));
    EXPECT_TRUE(chunk->IsPrepared());
    EXPECT_EQ(material->binds, 1);

    const std::vector<std::string> calls = Recorder().Calls();
    auto* item = dynamic_cast<VertexDeclDirectX11*>(decl->GetAPIItem());
    ASSERT_NE(item, nullptr);
    const int layout = Position(calls, "IASetInputLayout " + Ref(item->GetLayout()));
    const int vertexBuffer = Position(calls, "IASetVertexBuffers 0 " + Ref(DeviceBufferOf(vertices)) + " 12 0");
    const int indexBuffer = Position(calls, "IASetIndexBuffer " + Ref(DeviceBufferOf(indices)) + " 57 0");
    const int vertexShader = Position(calls, "VSSetShader " + Ref(program->GetStage(0)->GetObject()));
    // #0 is a null shader. The program has no geometry stage, so the draw has to unbind one
    // explicitly, or a geometry shader from an earlier draw would stay active.
    const int noGeometry = Position(calls, "GSSetShader #0");
    const int pixelShader = Position(calls, "PSSetShader " + Ref(program->GetStage(2)->GetObject()));
    // "TransformBuffer" (block 3) sits on b2 of the vertex and pixel stages.
    const int vertexBlock = Position(calls, "VSSetConstantBuffers 2 ");
    // The space after the register number keeps 2 from matching 20 or higher.
    const int pixelBlock = Position(calls, "PSSetConstantBuffers 2 ");
    // The chunk's primitive 3 becomes 4, the Direct3D 11 value for a triangle list.
    const int topology = Position(calls, "IASetPrimitiveTopology 4");
    const int drawCall = Position(calls, "DrawIndexed 6 0 0");
    // Listed in the order the calls are expected. A missing call has position -1 and is named by
    // the loop below, since a sorted check alone could let a -1 at the front pass.
    const std::vector<int> order = {layout,     vertexBuffer, indexBuffer, vertexShader, noGeometry,
                                    pixelShader, vertexBlock, pixelBlock,  topology,     drawCall};
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_GE(order[i], 0) << "step " << i << " missing";
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(calls);
    EXPECT_EQ(Recorder().Count("DrawIndexedInstanced"), 0u);
    // Six indices make two triangles.
    EXPECT_EQ(draw->Statistics().current.draws[0].primitives, 2u);

    // The block bound holds the node's transform bytes, made on the first draw.
    GLSLUniformBlock* transform = buffers->FindSharedBlock(Zel::PString("TransformBuffer"), 0);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(calls[size_t(vertexBlock)], "VSSetConstantBuffers 2 " + Ref(ConstantBufferOfBlock(transform)));
}

TEST_F(ChunkDrawFixture, InstancesAndOverridesAndNothingWithoutAProgram)
{
    ChunkTestMethod method;
    // A reference into the live state, so the check after the draw reads what the draw left behind
    // and not a copy.
    RenderContextState::Block& pending = draw->GetState()->Desired();
    pending.cullMode = 1;
    chunk->overrides = ChunkProxyDirectX11::kOverrideNoCull;
    Recorder().ClearCalls();
    ASSERT_TRUE(chunk->DrawChunk(draw, method, material, &node, 2));
    EXPECT_EQ(Recorder().Count("DrawIndexedInstanced"), 1u);
    // Six indices for two instances, with start index, base vertex and first instance at 0.
    EXPECT_EQ(Recorder().Matching("DrawIndexedInstanced").front(), "DrawIndexedInstanced 6 2 0 0 0");
    // Count compares the whole call name, so the instanced draw above does not count as a
    // DrawIndexed.
    EXPECT_EQ(Recorder().Count("DrawIndexed"), 0u);
    // Drawn without culling, the pending cull mode is as it was.
    D3D11_RASTERIZER_DESC raster{};
    ASSERT_NE(draw->GetState()->GetRasterizerState(), nullptr);
    draw->GetState()->GetRasterizerState()->GetDesc(&raster);
    EXPECT_EQ(raster.CullMode, D3D11_CULL_NONE);
    EXPECT_EQ(pending.cullMode, 1);
    // Two triangles times two instances.
    EXPECT_EQ(draw->Statistics().current.draws[0].primitives, 4u);

    // Without a program DrawChunk returns false and records no indexed draw. A null material,
    // tried last, is refused the same way.
    material->program = nullptr;
    Recorder().ClearCalls();
    EXPECT_FALSE(chunk->DrawChunk(draw, method, material, &node, 1));
    EXPECT_EQ(Recorder().Count("DrawIndexed"), 0u);
    EXPECT_FALSE(chunk->DrawChunk(draw, method, nullptr, &node, 1));
}

TEST_F(ChunkDrawFixture, AChunkWithoutIndicesDrawsOnlyWhenAllowed)
{
    ChunkTestMethod method;
    auto* plain = new ChunkProxyDirectX11();
    plain->SetVertexBuffer(vertices);
    plain->SetVertexDecl(decl.get());
    plain->primitive = 3;
    // Without the flag a missing index buffer is refused, and the chunk stays unprepared.
    EXPECT_FALSE(plain->DrawChunk(draw, method, material, nullptr, 1));
    EXPECT_FALSE(plain->IsPrepared());
    plain->flags |= ChunkProxyDirectX11::kDrawWithoutIndices;
    Recorder().ClearCalls();
    ASSERT_TRUE(plain->DrawChunk(draw, method, material, nullptr, 1));
    // The space in the prefix leaves out DrawIndexed and DrawIndexedInstanced.
    EXPECT_EQ(Recorder().Matching("Draw ").size(), 1u);
    // Without indices, the count comes from the four vertices of the buffer.
    EXPECT_EQ(Recorder().Matching("Draw ").front(), "Draw 4 0");
    // The copy keeps the DirectX 11 type and the flags, and carries its own reference that has to
    // be released separately.
    ChunkProxy* copy = plain->Copy();
    EXPECT_NE(dynamic_cast<ChunkProxyDirectX11*>(copy), nullptr);
    EXPECT_EQ(copy->flags, plain->flags);
    copy->Release();
    plain->Release();
}

// The first argument picks the statistics slot, 1 for the arrays and 2 for the indexed draw, which
// keeps the two counts apart.
TEST_F(ChunkDrawFixture, TheGenericDrawsApplyTheStateAndCount)
{
    DrawInterfaceDirectX11 drawInterface;
    Recorder().ClearCalls();
    EXPECT_TRUE(drawInterface.DrawArrays(1, draw, 4, 0, 4)); // triangle strip
    // Primitive 3 is a triangle list; it starts at index 3 and takes 6 indices, recorded as "6 3
    // 0".
    EXPECT_TRUE(drawInterface.DrawIndexed(2, draw, 3, 3, 6));
    // A count of 0 is refused and leaves slot 1 at the value of the first draw.
    EXPECT_FALSE(drawInterface.DrawArrays(1, draw, 4, 0, 0));
    const std::vector<std::string> calls = Recorder().Calls();
    const int strip = Position(calls, "IASetPrimitiveTopology 5");
    const int arrays = Position(calls, "Draw 4 0");
    const int list = Position(calls, "IASetPrimitiveTopology 4");
    const int indexed = Position(calls, "DrawIndexed 6 3 0");
    EXPECT_TRUE(strip >= 0 && strip < arrays && arrays < list && list < indexed) << ::testing::PrintToString(calls);
    // A strip of 4 vertices gives 4 - 2 = 2 triangles, while the list below gives 6 / 3 = 2.
    EXPECT_EQ(draw->Statistics().current.draws[1].primitives, 2u);
    EXPECT_EQ(draw->Statistics().current.draws[2].primitives, 2u);
}

TEST(InfluenceMatrices, BoneRangesAreClampedToThePaletteAndTheBlock)
{
    // Palette matrix i: identity with i in the x translation.
    std::vector<float> storage(8 * 16, 0.0f);
    auto* palette = reinterpret_cast<float(*)[16]>(storage.data());
    for (int32_t i = 0; i < 8; ++i) {
        // Elements 0, 5, 10 and 15 are the diagonal, and 12 to 14 hold the translation.
        palette[i][0] = palette[i][5] = palette[i][10] = palette[i][15] = 1.0f;
        palette[i][12] = float(i);
    }
    // Pairs of first and last bone, both inclusive: {2, 4} means bones 2, 3 and 4. The second
    // pair, {1, 200}, is cut at the end of the 8-matrix palette and leaves bones 1 to 7, a count
    // of 7.
    const uint8_t ranges[4] = {2, 4, 1, 200}; // chunk 1's range runs past the palette
    InfluenceMeshDirectX11 mesh;
    mesh.palette = palette;
    mesh.paletteCount = 8;
    mesh.boneRanges = ranges;
    // Counts pairs, not bytes.
    mesh.boneRangeCount = 2;
    // Palette, mesh and draw each translate along a different axis, so x, y and z of a result show
    // separately that the three transforms went into it.
    mesh.transform[13] = 10.0f; // y translation
    struct Case
    {
        const char* name;
        int32_t chunk;
        int32_t drawKind;
        int32_t boneCount;
        bool rangesEnabled;
        // A 16-byte head that starts with the first bone index, then 64 bytes per matrix. With 16
        // + 3 * 64 bytes there is room for three matrices, so a request for eight is cut to 3.
        uint32_t outputBytes;
        int32_t first;
        int32_t count;
    };
    // The count is limited by the range or bone count, by what the palette holds from the first
    // bone on, and by the room in the block. A chunk index outside the table falls back to bone 0
    // and the plain bone count.
    const Case cases[] = {
        {"the chunk's range", 0, 1, 8, true, 16 + 8 * 64, 2, 3},
        {"draw kind 2 takes every bone", 0, 2, 8, true, 16 + 8 * 64, 0, 8},
        {"ranges off", 0, 1, 5, false, 16 + 8 * 64, 0, 5},
        {"a range past the palette", 1, 1, 8, true, 16 + 8 * 64, 1, 7},
        {"a bone count past the palette", 0, 1, 1024, false, 16 + 1024 * 64, 0, 8},
        {"a block too small", 0, 1, 8, false, 16 + 3 * 64, 0, 3},
        {"a chunk outside the table", 5, 1, 4, true, 16 + 8 * 64, 0, 4},
        {"no bones", 0, 1, 0, false, 16 + 8 * 64, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> output(c.outputBytes + 64, 0xEE); // the tail must stay untouched
        InfluenceDrawDirectX11 drawInfo;
        drawInfo.chunkIndex = c.chunk;
        drawInfo.transform[14] = 100.0f; // z translation
        const int32_t count = FillInfluenceMatrices(output.data(), c.outputBytes, mesh, drawInfo, c.drawKind,
                                                    c.boneCount, c.rangesEnabled);
        EXPECT_EQ(count, c.count);
        int32_t first = -1;
        std::memcpy(&first, output.data(), 4);
        EXPECT_EQ(first, c.first);
        for (int32_t i = 0; i < count; ++i) {
            float m[16];
            std::memcpy(m, output.data() + 16 + i * 64, 64);
            // Slot i holds palette matrix first + i: the output is packed from slot 0 and does not
            // leave gaps for skipped bones.
            EXPECT_FLOAT_EQ(m[12], float(c.first + i));
            EXPECT_FLOAT_EQ(m[13], 10.0f);
            EXPECT_FLOAT_EQ(m[14], 100.0f);
            EXPECT_FLOAT_EQ(m[0], 1.0f);
        }
        // Starts right after the last matrix written, so unused slots inside the block are checked
        // as well as the 64 bytes behind it.
        for (size_t at = 16 + size_t(std::max(count, 0)) * 64; at < output.size(); ++at)
            ASSERT_EQ(output[at], 0xEE) << at;
    }
    // Too small even for the 16-byte head, so the result is 0 matrices.
    uint8_t small[8];
    EXPECT_EQ(FillInfluenceMatrices(small, sizeof small, mesh, {}, 1, 8, false), 0);
}

namespace chunkdrawtest {

// The using declaration makes the inherited clear public, so the test can call it without running
// a whole list.
struct ClearingDepthList : DepthDrawListDirectX11
{
    using DepthDrawListDirectX11::ClearDepth;
};
struct ClearingPrePassList : PrePassDrawListDirectX11
{
    using PrePassDrawListDirectX11::ClearTargets;
};

} // namespace chunkdrawtest

TEST_F(ChunkDrawFixture, TheListsClearTheBoundTargetsAsTheyAsk)
{
    // A made-up address that serves as the key of the swap chain record; there is no window object
    // behind it.
    auto* window = reinterpret_cast<RenderWindow*>(0x40);
    ID3D11RenderTargetView* back = recording->MakeRenderTargetView();
    ID3D11DepthStencilView* depth = recording->MakeDepthStencilView();
    // Has to be in place before SwitchWindow, which looks for the targets of this window.
    server->swapChains[window] = SwapChainRecordDirectX11{back, depth, 64, 64};
    ASSERT_TRUE(draw->SwitchWindow(nullptr, window));
    DrawListContext context(nullptr, nullptr, draw);
    const float blue[4] = {0, 0, 1, 1};
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> expected;
    };
    // Bit 1 clears the colour target and bit 2 the depth target, so 3 does both, colour first. Bit
    // 4 asks for neither and records nothing. In "1 1 0" the numbers are D3D11_CLEAR_DEPTH, depth
    // 1 and stencil 0, so stencil is not cleared.
    const Case cases[] = {
        {1, {"ClearRenderTargetView " + Ref(back) + " 0 0 1 1"}},
        {2, {"ClearDepthStencilView " + Ref(depth) + " 1 1 0"}},
        {3, {"ClearRenderTargetView " + Ref(back) + " 0 0 1 1", "ClearDepthStencilView " + Ref(depth) + " 1 1 0"}},
        {4, {}},
    };
    ClearingPrePassList prePass;
    for (const Case& c : cases) {
        Recorder().ClearCalls();
        prePass.ClearTargets(context, c.flags, blue);
        EXPECT_EQ(Recorder().Calls(), c.expected) << c.flags;
    }
    ClearingDepthList depthList;
    Recorder().ClearCalls();
    depthList.ClearDepth(context);
    EXPECT_EQ(Recorder().Calls(), std::vector<std::string>{"ClearDepthStencilView " + Ref(depth) + " 1 1 0"});
    // The window is let go and the context detached before the test drops its own references to
    // the two views.
    ASSERT_TRUE(draw->ReleaseWindow(window));
    draw->MakeCurrent(nullptr);
    back->Release();
    depth->Release();
}
