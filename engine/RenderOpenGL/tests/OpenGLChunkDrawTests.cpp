/*
 * Tests drawing of geometry chunks on a real OpenGL device by rendering into small targets and
 * comparing the pixels read back with computed colours. The fixture loads one red quad in an
 * indexed and an unindexed form, links a small shader program and hands it to a fake material that
 * the chunks ask for their program. A test makes a chunk, draws it on the device thread with a
 * method, the material and a node, and judges the returned flag and the picture. Chunks, frames
 * and programs are reference counted and must be released by whoever made them, programs on the
 * device thread. The tests also cover the draw statistics, the ring of per-draw transform blocks,
 * one-draw overrides, and the debug output pass.
 */
#include "ChunkProxyOpenGL.h"
#include "stats/RenderStatistics.h"
#include "DrawInterfaceOpenGL.h"
#include "FrameBufferManagerOpenGL.h"
#include "GLSLProgramOpenGL.h"
#include "OpenGLServerFixture.h"
#include "RenderBufferManagerOpenGL.h"
#include "RenderShaderManagerOpenGL.h"
#include "VertexArrayOpenGL.h"
#include "buffers/RenderBuffer.h"
#include "frame/NodeInstanceRecord.h"
#include "frame/ViewUniformData.h"
#include "interface/VertexDecl.h"
#include "materials/MaterialProxy.h"
#include "methods/DrawMethod.h"
#include "server/ServerInterfaceMain.h"
#include "textures/TextureExtractor.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace glchunkdraw {

using namespace E2;
using gltest::Pixel;

// Must match the declaration the fixture takes for its buffers: three floats of position (12
// bytes), four colour bytes and two floats of texture coordinate (8 bytes), 24 in all with no
// padding.
struct Vertex
{
    float x, y, z;
    uint8_t colour[4];
    float u, v;
};
static_assert(sizeof(Vertex) == 24, "the declaration's stride");

// Makes an opaque vertex in the plane z = 0. The texture coordinates stay zero because neither
// fragment shader here samples a texture.
Vertex V(float x, float y, uint8_t r, uint8_t g, uint8_t b)
{
    return {x, y, 0.0f, {r, g, b, 255}, 0.0f, 0.0f};
}

// The smallest method a chunk can be drawn with: no light and no shadow. The debug render mode
// goes in through the options before Init; with 1 the method's output is named "DebugOutput",
// which the last test checks.
class TestMethod : public DrawMethod
{
public:
    explicit TestMethod(int32_t debugRenderMode = 0) : DrawMethod(0, 0, false, false, 7)
    {
        DrawMethodOptions options;
        options.debugRenderMode = debugRenderMode;
        Init(kLightNone, kNoShadow, 0, options);
    }
};

// The material side of the draw, as a recording fake: one program for every
// layout and method (or none), and a count of the binds before draws.
class ProgramMaterial : public MaterialProxy, public MaterialProgramSourceOpenGL
{
public:
    // Borrowed, not released here. Null stands for a material that has no program for the method,
    // and the draw must then fail.
    GLSLProgramOpenGL* program = nullptr;
    // Never reset, so a test compares it with the value it read before its draw.
    int32_t binds = 0;
    // Kept only to be compared by address. The nodes are locals of the tests, so it must not be
    // followed once a test's node is gone.
    NodeInstanceRecord* lastNode = nullptr;
    GLSLProgramOpenGL* GetShaderFor(const VertexDecl*, const DrawMethod&) override { return program; }
    void BindForDraw(RenderContextOpenGL*, GLSLProgramOpenGL*, NodeInstanceRecord* node) override
    {
        ++binds;
        lastNode = node;
    }
};

// Vertex colours, placed by the node's transform (the block's first matrix)
// and moved right by half the frame for instance 1.
constexpr const char* kVertex = "layout(location = 0) in vec3 position;\n"
                                "layout(location = 1) in vec4 colour;\n"
                                "StdUniformBlock(TransformBuffer) { mat4 objectToClip; };\n"
                                "out vec4 shade;\n"
                                "void main() {\n"
                                "  shade = colour;\n"
                                "  vec4 p = mul(objectToClip, vec4(position, 1.0));\n"
                                "  gl_Position = p + vec4(float(gl_InstanceID), 0.0, 0.0, 0.0);\n"
                                "}\n";
constexpr const char* kFragment = "in vec4 shade;\nout vec4 result;\nvoid main() { result = shade; }\n";

// Allows each channel to be off by one step for rounding on the way through the target: 254 passes
// for 255, 253 does not.
bool Near(const Pixel& a, const Pixel& b)
{
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 &&
           std::abs(a.a - b.a) <= 1;
}

// Holds what the tests share: the buffers, the linked program, the material and the camera.
// GoogleTest builds a new fixture object for each test, so a test may change the material's
// program without touching the next one.
class OpenGLChunkDrawTest : public gltest::OpenGLServerTest
{
protected:
    // Clip space is 2 wide, so one of the 8 pixels covers 0.25 of it. The column numbers and
    // transforms in the tests rest on this.
    static constexpr int32_t kSize = 8;

    OpenGLChunkDrawTest() : OpenGLServerTest("32", "32") {}

    void SetUp() override
    {
        OpenGLServerTest::SetUp();
        // Without a running server nothing is created and the members stay null, which is why the
        // releases further down check for null.
        if (!m_up)
            return;
        m_decl = GetVertexDeclP3fC01CT02f();
        // A quad over the left half of the frame in red: four vertices, six indices.
        const Vertex vertices[4] = {V(-1, -1, 255, 0, 0), V(0, -1, 255, 0, 0), V(0, 1, 255, 0, 0),
                                    V(-1, 1, 255, 0, 0)};
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        m_vertices = new RenderVertexBuffer();
        m_vertices->SetVertexDecl(m_decl);
        m_indices = new RenderIndexBuffer();
        ASSERT_TRUE(m_vertices->Load(reinterpret_cast<const uint8_t*>(vertices), 4, sizeof(Vertex), true, 1, false,
                                     true, nullptr, nullptr));
        ASSERT_TRUE(
            m_indices->Load(reinterpret_cast<const uint8_t*>(indices), 6, 2, true, 1, false, true, nullptr, nullptr));
        // Six vertices of the same quad, for a draw without indices.
        const Vertex list[6] = {vertices[0], vertices[1], vertices[2], vertices[0], vertices[2], vertices[3]};
        m_list = new RenderVertexBuffer();
        m_list->SetVertexDecl(m_decl);
        ASSERT_TRUE(m_list->Load(reinterpret_cast<const uint8_t*>(list), 6, sizeof(Vertex), true, 1, false, true,
                                 nullptr, nullptr));
        // GL calls need the thread on which the context is current, so compiling and linking are
        // sent to the device thread. A failed ASSERT inside the lambda leaves only the lambda, not
        // SetUp.
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            ASSERT_TRUE(m_context.Initialize(nullptr, 0));
            RenderShaderManagerOpenGL shaders(ShaderDeviceInfo::FromManager(m_server));
            std::string preamble;
            // The shader texts use StdUniformBlock and mul, which are not part of GLSL, so both
            // are compiled together with this preamble, built for the fixture's vertex
            // declaration.
            shaders.BuildPreamble(preamble, {}, {}, m_decl, nullptr);
            m_program = new GLSLProgramOpenGL("chunk", &m_server);
            auto* vs = new GLSLShaderOpenGL(kStageVertex, &m_server);
            auto* fs = new GLSLShaderOpenGL(kStageFragment, &m_server);
            ASSERT_TRUE(vs->Compile(kVertex, "chunk.vsh", preamble.c_str()));
            ASSERT_TRUE(fs->Compile(kFragment, "chunk.fsh", preamble.c_str()));
            m_program->AttachShader(vs);
            m_program->AttachShader(fs);
            // Gives up the creator's references. Linking comes afterwards, so from here on the
            // shaders live by the program's hold on them.
            vs->Release();
            fs->Release();
            ASSERT_TRUE(m_program->Link());
            // Block indices exist only in a linked program, so this has to follow Link. It makes
            // TransformBuffer read from binding point 3, where the chunk's draw supplies the
            // node's transform; with another number the quad would not be placed by its node.
            glUniformBlockBinding(m_program->GetProgramName(),
                                  glGetUniformBlockIndex(m_program->GetProgramName(), "TransformBuffer"), 3);
        }));
        m_material.program = m_program;
        ChunkViewCamera camera; // identity projection and view
        m_camera = camera;
    }
    // Releases the fixture's own program before the base class gives up its device objects.
    void ReleaseDeviceObjects() override
    {
        if (m_program)
            m_program->Release();
        OpenGLServerTest::ReleaseDeviceObjects();
    }
    void TearDown() override
    {
        // The casts give the list one element type; the loop could not deduce it from two
        // different buffer classes.
        for (RenderBuffer* b : {static_cast<RenderBuffer*>(m_vertices), static_cast<RenderBuffer*>(m_indices),
                                static_cast<RenderBuffer*>(m_list)})
            if (b)
                b->Release();
        OpenGLServerTest::TearDown();
    }

    // The caller owns the returned chunk and must release it. For an unindexed chunk only the
    // vertex buffer is set, not the flag that permits such a draw: the caller adds
    // kDrawWithoutIndices, or leaves it out to have the draw refused.
    ChunkProxyOpenGL* MakeChunk(bool indexed)
    {
        auto* chunk = new ChunkProxyOpenGL(m_server.GetDeviceQueue());
        chunk->SetVertexBuffer(indexed ? m_vertices : m_list);
        if (indexed)
            chunk->SetIndexBuffer(m_indices);
        chunk->SetVertexDecl(m_decl);
        chunk->primitive = 3;
        return chunk;
    }

    // Draws the chunk into a fresh 8 x 8 target and reads it back.
    std::vector<Pixel> DrawInto(ChunkProxyOpenGL* chunk, NodeInstanceRecord* node, int32_t instances, bool& drawn)
    {
        std::vector<Pixel> pixels;
        EXPECT_TRUE(m_server.RunOnDeviceThread([&] {
            // Target, camera, draw and read-back stay in one job on the device thread, so no other
            // job can change the bound target between them. The frame is released only after its
            // pixels were read.
            RenderTargetFrame* frame = BindPlainTarget(kSize);
            ASSERT_NE(frame, nullptr);
            SetChunkViewCamera(m_camera);
            TestMethod method;
            drawn = chunk->DrawChunk(&m_context, method, &m_material, node, instances);
            pixels = ReadBack(m_context, kSize, kSize);
            // Any GL error left behind by the steps above fails the test here, even if the picture
            // came out right.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            frame->Release();
        }));
        return pixels;
    }

    // How many pixels differ from red where `red` says and black elsewhere.
    static int32_t Wrong(const std::vector<Pixel>& pixels, bool (*red)(int32_t x, int32_t y))
    {
        int32_t wrong = 0;
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                const Pixel want = red(x, y) ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 255};
                if (!Near(pixels[size_t(y * kSize + x)], want))
                    ++wrong;
            }
        return wrong;
    }

    // Obtained ready-made from a lookup function, and not released by the fixture, unlike the
    // buffers below.
    VertexDecl* m_decl = nullptr;
    RenderVertexBuffer* m_vertices = nullptr;
    RenderIndexBuffer* m_indices = nullptr;
    RenderVertexBuffer* m_list = nullptr;
    GLSLProgramOpenGL* m_program = nullptr;
    ProgramMaterial m_material;
    ChunkViewCamera m_camera;
};

// The quad spans x from -1 to 0 in clip space, which is columns 0 to 3 of 8.
bool LeftHalf(int32_t x, int32_t)
{
    return x < 4;
}
bool RightHalf(int32_t x, int32_t)
{
    return x >= 4;
}
bool Everywhere(int32_t, int32_t)
{
    return true;
}
bool Nowhere(int32_t, int32_t)
{
    return false;
}

TEST_F(OpenGLChunkDrawTest, IndexedAndPlainChunksDrawThroughTheMaterialsProgram)
{
    NodeInstanceRecord node; // identity transform
    // Instance 1 is shifted by 1.0 in clip space, half of the frame's width of 2, so two instances
    // fill the frame. A count of 0 must give the same picture as a count of 1.
    const struct
    {
        const char* what;
        bool indexed;
        int32_t instances;
        bool (*red)(int32_t, int32_t);
    } cases[] = {
        {"indexed, once", true, 1, LeftHalf},
        {"indexed, no instance count", true, 0, LeftHalf},
        {"plain vertices", false, 1, LeftHalf},
        {"indexed, two instances", true, 2, Everywhere},
        {"plain, two instances", false, 2, Everywhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkProxyOpenGL* chunk = MakeChunk(c.indexed);
        // Without this flag a chunk that has no index buffer is refused, as
        // ChunksThatCannotBeDrawnDrawNothing checks.
        if (!c.indexed)
            chunk->flags |= ChunkProxyOpenGL::kDrawWithoutIndices;
        bool drawn = false;
        // All cases share the one material, so each checks that its own draw added exactly one
        // bind.
        const int32_t binds = m_material.binds;
        std::vector<Pixel> pixels = DrawInto(chunk, &node, c.instances, drawn);
        EXPECT_TRUE(drawn);
        EXPECT_TRUE(chunk->IsPrepared());
        EXPECT_EQ(m_material.binds, binds + 1);
        EXPECT_EQ(m_material.lastNode, &node);
        EXPECT_EQ(Wrong(pixels, c.red), 0);
        chunk->Release();
    }
}

// An indexed chunk and a quad drawn into one off-screen target, read back by
// the extractor and compared pixel by pixel: the chunk red over the left half,
// the quad green over the top right quarter, the rest the clear colour.
TEST_F(OpenGLChunkDrawTest, AQuadAndAnIndexedChunkInATargetAreReadBackByTheExtractor)
{
    DrawInterfaceOpenGL quads(VOSK_SOURCE_DIR "/data");
    RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(
        &m_server, RenderViewManager::GetPresetDescription(4, kSize, kSize, false, 1));
    ASSERT_NE(frame, nullptr);
    ChunkProxyOpenGL* chunk = MakeChunk(true);
    NodeInstanceRecord node;
    bool chunkDrawn = false, quadDrawn = false;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        ASSERT_TRUE(m_context.Initialize(nullptr, 0));
        ASSERT_TRUE(Frames()->BindAttachments(&m_context, frame));
        // Blue, so that a pixel neither draw reached can be told from the chunk's red and the
        // quad's green.
        const float clear[4] = {0, 0, 1, 1};
        FrameBufferManagerOpenGL::ClearTargets(&m_context, frame, 1, clear);
        // Switches off depth test, scissor, culling and blending so that none of them can hide or
        // mix the two shapes. Setting all dirty bits makes the next commit take over the changed
        // fields.
        RenderContextState::Block& state = m_context.GetStateOpenGL()->Desired();
        state.depthTest = 0;
        state.scissorTest = 0;
        state.cullMode = 0;
        state.blendEnable0 = 0;
        state.depthDirty = state.blendDirty = state.rasterDirty = ~0u;
        SetChunkViewCamera(m_camera);
        TestMethod method;
        chunkDrawn = chunk->DrawChunk(&m_context, method, &m_material, &node, 1);
        const float green[4] = {0, 1, 0, 1};
        // The quad's corners are fractions of the frame from 0 to 1, not clip coordinates: 0.5 * 8
        // = 4, so it covers columns and rows 4 to 7.
        const float lower[2] = {0.5f, 0.5f}, upper[2] = {1.0f, 1.0f};
        quadDrawn = quads.DrawQuad(&m_context, nullptr, false, green, lower, upper, 0);
        // Waits until GL has finished both draws, so the job does not return while the frame is
        // still being drawn.
        glFinish();
        // Released here, on the device thread, because the object itself goes out of scope on the
        // test's thread.
        quads.Release();
    }));
    ASSERT_TRUE(chunkDrawn);
    ASSERT_TRUE(quadDrawn);

    ExtractionWait heard;
    TextureExtractorMain* extractor = m_server.GetInterface()->CreateTextureExtractor();
    // The completion is handed over before the extraction starts. The result arrives later, so the
    // level data may be read only after Wait has succeeded and the result code is 0.
    ASSERT_TRUE(extractor->Request(1, heard.Completion()));
    EXPECT_TRUE(extractor->ExtractFrom(frame, 7));
    ASSERT_TRUE(heard.Wait(std::chrono::seconds(10)));
    EXPECT_EQ(heard.Status(), 1);
    ASSERT_EQ(extractor->GetResultCode(), 0);
    const std::vector<uint8_t>* level = extractor->GetLevelData(0);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->size(), size_t(kSize * kSize * 4));
    int32_t wrong = 0;
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            // 0xAARRGGBB texels, row 0 at the bottom.
            uint32_t texel = 0;
            // Copied rather than read through a cast pointer, since a byte buffer need not be
            // aligned for a 32-bit read. 0xFFFF0000 comes apart as red 255, green 0, blue 0, alpha
            // 255.
            std::memcpy(&texel, level->data() + size_t(y * kSize + x) * 4, 4);
            const Pixel got{int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF), int(texel >> 24)};
            const Pixel want = x < 4 ? Pixel{255, 0, 0, 255} : y >= 4 ? Pixel{0, 255, 0, 255} : Pixel{0, 0, 255, 255};
            // The count goes up only for a wrong pixel, because the right side of && is skipped
            // for a good one. Every wrong pixel is counted but just the first five are printed.
            if (!Near(got, want) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g << "," << got.b
                              << "," << got.a;
        }
    }
    EXPECT_EQ(wrong, 0);
    extractor->Release();
    chunk->Release();
    frame->Release();
}

// Every draw counts its primitives in its context's statistics under its
// kind: a chunk by its instances, a quad as its two triangles, an indexed
// draw by its indices; a draw of nothing counts nothing. The frame's end
// hands the counts to the previous frame's half.
TEST_F(OpenGLChunkDrawTest, DrawsCountTheirPrimitivesInTheirContextsStatistics)
{
    DrawInterfaceOpenGL quads(VOSK_SOURCE_DIR "/data");
    RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(
        &m_server, RenderViewManager::GetPresetDescription(4, kSize, kSize, false, 1));
    ASSERT_NE(frame, nullptr);
    ChunkProxyOpenGL* chunk = MakeChunk(true);
    NodeInstanceRecord node;
    // A reference to the context's live counters, so the checks after the draws see what the
    // device thread added.
    RenderStatistics& counts = m_context.Statistics();
    RenderStatisticsRegistry* registry = RenderStatisticsRegistry::GetPublished();
    ASSERT_NE(registry, nullptr);
    // The registry must list this very block, which is compared by address.
    const std::vector<RenderStatistics*> blocks = registry->Blocks();
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), &counts), blocks.end());
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        ASSERT_TRUE(m_context.Initialize(nullptr, 0));
        ASSERT_TRUE(Frames()->BindAttachments(&m_context, frame));
        SetChunkViewCamera(m_camera);
        TestMethod method;
        EXPECT_TRUE(chunk->DrawChunk(&m_context, method, &m_material, &node, 1));
        EXPECT_TRUE(chunk->DrawChunk(&m_context, method, &m_material, &node, 3));
        const float white[4] = {1, 1, 1, 1}, lower[2] = {0, 0}, upper[2] = {1, 1};
        // The leading argument is the kind to count under: this quad appears in draws[2], and the
        // two direct draws below, given 1, use draws[1].
        EXPECT_TRUE(quads.DrawQuad(2, &m_context, nullptr, false, white, lower, upper, 0));
        VertexBindCacheOpenGL geometry(m_server.GetDeviceQueue());
        // DrawIndexed and DrawArrays take only counts, so the buffers and the declaration must be
        // bound before them and unbound after.
        ASSERT_TRUE(geometry.BindGeometry(&m_context, m_vertices, m_indices, m_decl));
        EXPECT_TRUE(quads.DrawIndexed(1, &m_context, 3, 0, 6));
        // The call still succeeds; only the statistics leave it out, so draws[1] stays at one
        // call.
        EXPECT_TRUE(quads.DrawArrays(1, &m_context, 3, 0, 2)); // too few for a triangle
        EXPECT_TRUE(geometry.UnbindGeometry(&m_context));
        geometry.PrepareForDelete();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glFinish();
        quads.Release();
    }));
    // Chunk draws are counted under kind 0. The minimum and maximum are per call: 2 for the single
    // instance, 2 * 3 = 6 for the three instances.
    const DrawCounter& chunks = counts.current.draws[0];
    EXPECT_EQ(chunks.calls, 2u);
    EXPECT_EQ(chunks.primitives, 2u + 6u); // two triangles, then three instances of them
    EXPECT_EQ(chunks.minPrimitives, 2u);
    EXPECT_EQ(chunks.maxPrimitives, 6u);
    EXPECT_EQ(counts.current.draws[1].calls, 1u); // the draw of two vertices counts nothing
    EXPECT_EQ(counts.current.draws[1].primitives, 2u);
    EXPECT_EQ(counts.current.draws[2].calls, 1u);
    EXPECT_EQ(counts.current.draws[2].primitives, 2u);
    // Still zero, because the counts move over only at EndFrame below; afterwards the 2 + 6 = 8
    // chunk primitives are found in the previous half.
    EXPECT_EQ(counts.previous.draws[0].calls, 0u);
    m_context.EndFrame();
    EXPECT_EQ(counts.previous.draws[0].primitives, 8u);
    EXPECT_EQ(counts.previous.draws[2].calls, 1u);
    chunk->Release();
    frame->Release();
}

// Element 12 of the matrix is the shift along x. Adding 1.0 moves the quad from -1..0 to 0..1, so
// columns 4 to 7 turn red and the left half stays black.
TEST_F(OpenGLChunkDrawTest, TheNodesTransformBufferPlacesTheChunk)
{
    NodeInstanceRecord node;
    node.drawMatrix.m[12] = 1.0f; // half the frame to the right, in clip space
    ChunkProxyOpenGL* chunk = MakeChunk(true);
    bool drawn = false;
    std::vector<Pixel> pixels = DrawInto(chunk, &node, 1, drawn);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(Wrong(pixels, RightHalf), 0);
    chunk->Release();
}

// Every draw of a frame reads the transform it was given, also when the
// draws outrun the ring of per-draw blocks: its bytes are never rewritten
// under a draw not yet done. Marker draws put a one-pixel column of the quad
// at columns 0, 2 (the ring's last place), 4 (the first place of the ring
// made next) and 6; every other draw lies outside the frame. Both ways of
// writing a new ring: mapped for good, and a map per block.
TEST_F(OpenGLChunkDrawTest, EveryDrawReadsItsOwnTransformAlsoPastTheEndOfTheBlockRing)
{
    auto* buffers = dynamic_cast<RenderBufferManagerOpenGL*>(RenderBufferManager::GetPublished());
    ASSERT_NE(buffers, nullptr);
    // At least 1, since the next line divides by it.
    const uint32_t alignment = uint32_t(std::max(buffers->GetBackEndValue(), 1));
    // Rounds the block size up to the alignment, the distance between two blocks in the ring. A
    // block of 100 bytes at an alignment of 64 would take (100 + 63) / 64 * 64 = 128.
    const uint32_t step = (ViewUniformData::kTransformBytes + alignment - 1) / alignment * alignment;
    for (const bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "a map per block");
        RenderBufferManagerOpenGL::SetMappedDrawRing(mapped);
        ChunkProxyOpenGL* chunk = MakeChunk(true);
        std::vector<Pixel> pixels;
        int32_t drawn = 0;
        int32_t draws = 0;
        uint64_t renewals = 0;
        // Starts as the opposite of the mode, so that where buffer storage is available a value
        // never read from the ring fails the check below.
        bool ringMapped = !mapped;
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            RenderTargetFrame* frame = BindPlainTarget(kSize);
            ASSERT_NE(frame, nullptr);
            SetChunkViewCamera(m_camera);
            TestMethod method;
            // The places left in the present ring (a whole one before the first).
            const uint32_t used = buffers->GetDrawRingName() ? buffers->GetDrawRingUsed() : 0;
            const int32_t left = int32_t((RenderBufferManagerOpenGL::kDrawRingBytes - used) / step);
            // The first `left` draws fill the present ring and the remaining 8, numbers left to
            // left + 7, go into the next one, so exactly one renewal is expected.
            draws = left + 8;
            const uint64_t before = buffers->GetDrawRingRenewals();
            for (int32_t k = 0; k < draws; ++k) {
                // -1 marks a draw that is to lie outside the frame.
                const int32_t column = k == 0 ? 0 : k == left - 1 ? 2 : k == left ? 4 : k == draws - 1 ? 6 : -1;
                NodeInstanceRecord node;
                node.drawMatrix.m[0] = 0.25f; // one pixel wide: the quad spans x from -1 to 0
                // The scaled quad reaches from this shift minus 0.25 up to the shift. For column 2
                // the shift is -1 + 3 * 0.25 = -0.25, so the quad covers -0.5 to -0.25, which is
                // pixel column 2. A shift of 10 puts it far outside the frame.
                node.drawMatrix.m[12] = column < 0 ? 10.0f : -1.0f + float(column + 1) * 0.25f;
                if (chunk->DrawChunk(&m_context, method, &m_material, &node, 1))
                    ++drawn;
                // This draw is the first to use the new ring, so the answer now concerns the ring
                // made in the mode under test, not the one left from before.
                if (k == left)
                    ringMapped = buffers->IsDrawRingMapped();
            }
            renewals = buffers->GetDrawRingRenewals() - before;
            pixels = ReadBack(m_context, kSize, kSize);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            frame->Release();
        }));
        EXPECT_EQ(drawn, draws);
        EXPECT_EQ(renewals, 1u) << "one new ring past the end";
        // A buffer can stay mapped while it is drawn from only with ARB_buffer_storage; where that
        // is absent, the ring is expected unmapped in both modes.
        EXPECT_EQ(ringMapped, mapped && GLEW_ARB_buffer_storage);
        EXPECT_EQ(Wrong(pixels, [](int32_t x, int32_t) { return x == 0 || x == 2 || x == 4 || x == 6; }), 0);
        chunk->Release();
    }
    // The setting is static and would outlast this test, so the mapped mode is put back for those
    // that follow.
    RenderBufferManagerOpenGL::SetMappedDrawRing(true);
}

TEST_F(OpenGLChunkDrawTest, ChunksThatCannotBeDrawnDrawNothing)
{
    NodeInstanceRecord node;
    // Without an index buffer and without the bit that allows it.
    ChunkProxyOpenGL* plain = MakeChunk(false);
    // Starts true, so the false expected below can only have come from DrawChunk.
    bool drawn = true;
    std::vector<Pixel> pixels = DrawInto(plain, &node, 1, drawn);
    EXPECT_FALSE(drawn);
    EXPECT_FALSE(plain->IsPrepared());
    EXPECT_EQ(Wrong(pixels, Nowhere), 0);
    plain->Release();

    // A material without a program for the method.
    ChunkProxyOpenGL* chunk = MakeChunk(true);
    // Takes the program away from the material only. The fixture still holds it in m_program and
    // releases it later.
    m_material.program = nullptr;
    pixels = DrawInto(chunk, &node, 1, drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(Wrong(pixels, Nowhere), 0);
    // A material proxy that is no program source.
    MaterialProxy bare;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        TestMethod method;
        EXPECT_FALSE(chunk->DrawChunk(&m_context, method, &bare, &node, 1));
    }));
    chunk->Release();
}

TEST_F(OpenGLChunkDrawTest, OverridesLastOneDrawAndClonesShareTheVertexArray)
{
    NodeInstanceRecord node;
    ChunkProxyOpenGL* chunk = MakeChunk(true);
    chunk->overrides = ChunkProxyOpenGL::kOverrideWireframe | ChunkProxyOpenGL::kOverrideNoCull;
    bool drawn = false;
    GLint polygonMode[2] = {0, 0};
    std::vector<Pixel> pixels;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        m_context.GetStateOpenGL()->Desired().cullMode = 1;
        m_context.GetStateOpenGL()->Desired().rasterDirty = ~0u;
    }));
    pixels = DrawInto(chunk, &node, 1, drawn);
    EXPECT_TRUE(drawn);
    // Asks GL itself after the draw, since the override remains visible there while the desired
    // state has already been put back. The query may write two values, one for each face, hence
    // the array.
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { glGetIntegerv(GL_POLYGON_MODE, polygonMode); }));
    EXPECT_EQ(polygonMode[0], GL_LINE); // drawn as lines
    // The render state's own fields are back for the next commit.
    EXPECT_EQ(m_context.GetStateOpenGL()->Desired().wireframe, 0);
    int32_t filled = 0;
    for (const Pixel& p : pixels)
        filled += p.r > 128 ? 1 : 0;
    EXPECT_GT(filled, 0);
    // A filled quad would cover 4 * 8 = 32 pixels, so fewer than that, but more than none, means
    // that only lines were drawn.
    EXPECT_LT(filled, 32) << "only the quad's edges";

    // The clone uses the same vertex array but has to be prepared by a draw of its own.
    ChunkProxyOpenGL* clone = chunk->Clone();
    EXPECT_EQ(clone->GetVertexArray(), chunk->GetVertexArray());
    EXPECT_FALSE(clone->IsPrepared());
    // With no overrides the clone must come out filled, which also shows that the line mode of the
    // draw before did not carry over.
    clone->overrides = 0;
    pixels = DrawInto(clone, &node, 1, drawn);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(clone->IsPrepared());
    EXPECT_EQ(Wrong(pixels, LeftHalf), 0);
    clone->Release();
    chunk->Release();
}

} // namespace glchunkdraw

namespace glchunkdraw {

// Ignores the vertex colour and writes the colour from the uniform block, so the picture shows
// what the draw put into that block.
constexpr const char* kDebugFragment = "StdUniformBlock(ObjectDebugOutputData) { vec4 debugColour; };\n"
                                       "in vec4 shade;\nout vec4 result;\nvoid main() { result = debugColour; }\n";

TEST_F(OpenGLChunkDrawTest, TheDebugOutputPassGivesEachProxyItsOwnColour)
{
    GLSLProgramOpenGL* debug = nullptr;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        RenderShaderManagerOpenGL shaders(ShaderDeviceInfo::FromManager(m_server));
        std::string preamble;
        shaders.BuildPreamble(preamble, {}, {}, m_decl, nullptr);
        debug = new GLSLProgramOpenGL("debug", &m_server);
        auto* vs = new GLSLShaderOpenGL(kStageVertex, &m_server);
        auto* fs = new GLSLShaderOpenGL(kStageFragment, &m_server);
        ASSERT_TRUE(vs->Compile(kVertex, "debug.vsh", preamble.c_str()));
        ASSERT_TRUE(fs->Compile(kDebugFragment, "debug.fsh", preamble.c_str()));
        debug->AttachShader(vs);
        debug->AttachShader(fs);
        vs->Release();
        fs->Release();
        ASSERT_TRUE(debug->Link());
        const GLuint name = debug->GetProgramName();
        glUniformBlockBinding(name, glGetUniformBlockIndex(name, "TransformBuffer"), 3);
        // A second block beside the transform: the debug colour is read from binding point 7. As
        // in the fixture, the bindings are set after linking.
        glUniformBlockBinding(name, glGetUniformBlockIndex(name, "ObjectDebugOutputData"), 7);
    }));
    // Only the material changes over; the fixture's own program stays in m_program for its later
    // release.
    m_material.program = debug;
    NodeInstanceRecord node;
    ChunkProxyOpenGL* chunk = MakeChunk(true);
    std::vector<Pixel> pixels;
    bool drawn = false;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        RenderTargetFrame* frame = BindPlainTarget(kSize);
        ASSERT_NE(frame, nullptr);
        TestMethod method(1);
        ASSERT_EQ(std::string(method.GetOutputName().TextOrEmpty()), "DebugOutput");
        drawn = chunk->DrawChunk(&m_context, method, &m_material, &node, 1);
        pixels = ReadBack(m_context, kSize, kSize);
        frame->Release();
    }));
    EXPECT_TRUE(drawn);
    const uintptr_t identity = reinterpret_cast<uintptr_t>(chunk);
    // The expected colour comes from the chunk's address: bits 16 to 23 give red, 8 to 15 green, 2
    // to 9 blue. For the address 0x12345678 that is 0x34, 0x56 and 0x9E, or 52, 86 and 158.
    const Pixel expected{int((identity >> 16) & 255), int((identity >> 8) & 255), int((identity >> 2) & 255), 255};
    // Pixel 0 is column 0 of the first row, inside the quad; the last pixel of that row, checked
    // next, is outside it.
    EXPECT_TRUE(Near(pixels[0], expected)) << pixels[0].r << " " << pixels[0].g << " " << pixels[0].b;
    EXPECT_TRUE(Near(pixels[size_t(kSize - 1)], Pixel{0, 0, 0, 255})); // the right half stays clear
    chunk->Release();
    // The fixture releases only m_program, so this test has to release its own program, again on
    // the device thread.
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { debug->Release(); }));
}

} // namespace glchunkdraw
