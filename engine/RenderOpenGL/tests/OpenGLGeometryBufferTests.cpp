/*
 * Exercises the path from engine geometry, uniform data and quads into GL buffers, and from there
 * back out as bytes, bindings and pixels. The fixture runs a server; the test bodies mostly create
 * and release engine objects on their own thread and send GL queries and draws through
 * RunOnDeviceThread, bringing results back in locals captured by reference. A typical test creates
 * data through the buffer manager, binds it with a bind cache, chunk binder or draw interface, and
 * then asks GL what is bound or stored. Several counters outlive a single step, so tests often
 * take a reading first and compare the difference. Objects holding GL names of a context are
 * released on the thread where that context is current.
 */
#include "DrawInterfaceOpenGL.h"
#include "OpenGLServerFixture.h"
#include "PlatformGL.h"
#include "FrameBufferManagerOpenGL.h"
#include "RenderBufferManagerOpenGL.h"
#include "RenderContextOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "VertexArrayOpenGL.h"
#include "buffers/GLSLUniformBlock.h"
#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferPool.h"
#include "buffers/RenderInfluenceBuffer.h"
#include "events/ZelEventThreadManager.h"
#include "interface/VertexDecl.h"
#include "system/ZelParamList.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace E2;

namespace {

using gltest::Pixel;

// One step of difference per channel is allowed because a tinted colour can fall between two byte
// values: 255 * 0.5 is 127.5, which may be stored as 127 or 128.
bool Near(const Pixel& a, const Pixel& b)
{
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1 &&
           std::abs(a.a - b.a) <= 1;
}

std::string Text(const Pixel& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// The layout of the shared "S0_P3fC01CT02f" declaration; the colour's four
// bytes are red, green, blue and alpha in memory order.
struct Vertex
{
    float x, y, z;
    uint8_t colour[4];
    float u, v;
};
// Three floats take 12 bytes, the colour 4 and the two texture coordinates 8, 24 in all with no
// padding. The arrays are handed to Load as raw bytes, so padding would shift each vertex after
// the first.
static_assert(sizeof(Vertex) == 24, "the declaration's stride");

// Positions are clip-space coordinates, since the test's vertex shader passes them through; z is 0
// and alpha opaque. The texture coordinates are zero because that shader does not read them.
Vertex V(float x, float y, uint8_t r, uint8_t g, uint8_t b)
{
    return {x, y, 0.0f, {r, g, b, 255}, 0.0f, 0.0f};
}

// Locations 0 and 1 are those GetAttributeLocation gives for position and the first colour, so the
// array the bind cache builds from the declaration feeds this shader directly. Changing either
// side alone would leave the draw with the wrong inputs.
constexpr const char* kVertexShader = R"(#version 330
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(std140) uniform Tint { vec4 tint; };
out vec4 shade;
void main() { shade = colour * tint; gl_Position = vec4(position, 1.0); }
)";
constexpr const char* kFragmentShader = R"(#version 330
in vec4 shade;
out vec4 result;
void main() { result = shade; }
)";

// Gives 0 when compilation fails. GL does not use 0 as a shader name, so MakeProgram can test the
// result as a flag.
GLuint Compile(GLenum stage, const char* text)
{
    GLuint shader = glCreateShader(stage);
    // A null length array tells GL that the text ends at its terminating zero.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

// The test's program: vertex colours times the "Tint" block bound at 19.
GLuint MakeProgram()
{
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vs || !fs)
        return 0;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting an attached shader only marks it; GL frees it when the program goes, so afterwards
    // the program is the one object left to look after.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    // GLSL 330 cannot state a block's binding point in the shader, so it is set here. The number
    // must equal the one the test passes to RegisterSharedBlock, or the shader would read some
    // other buffer as its tint.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Tint"), 19);
    return program;
}

class OpenGLBufferTest : public gltest::OpenGLServerTest
{
protected:
    OpenGLBufferTest() : OpenGLServerTest("32", "32") {}

    void SetUp() override
    {
        OpenGLServerTest::SetUp();
        // When the base setup leaves m_up false, the manager is not looked up and m_manager stays
        // null.
        if (!m_up)
            return;
        // The published manager has the general type; the cast gives null for another back end,
        // and the assertion then stops the test before its body uses the pointer. The fixture
        // borrows the pointer and does not release it.
        m_manager = dynamic_cast<RenderBufferManagerOpenGL*>(RenderBufferManager::GetPublished());
        ASSERT_NE(m_manager, nullptr);
    }
    void ReleaseDeviceObjects() override
    {
        // The program is deleted before the base class releases its own objects. It is still 0 in
        // tests that did not draw with it, since the first draw makes it.
        if (m_program)
            glDeleteProgram(m_program);
        OpenGLServerTest::ReleaseDeviceObjects();
    }

    std::vector<Pixel> ReadBack(int32_t width, int32_t height) { return OpenGLServerTest::ReadBack(m_context, width, height); }

    // Reads from offset 0 and leaves the target unbound. The element array binding belongs to the
    // bound vertex array, so with GL_ELEMENT_ARRAY_BUFFER this must run after that array is
    // unbound, or the array would lose its index buffer. Indexed uniform bindings are separate
    // from the general target and survive the call.
    static std::vector<uint8_t> BufferBytes(GLenum target, uint32_t name, uint32_t size)
    {
        std::vector<uint8_t> bytes(size);
        glBindBuffer(target, name);
        glGetBufferSubData(target, 0, GLsizeiptr(size), bytes.data());
        glBindBuffer(target, 0);
        return bytes;
    }

    // The copy-read target takes no part in drawing, so reading a range here disturbs neither the
    // uniform bindings nor a bound vertex array.
    static std::vector<uint8_t> BufferBytesAt(uint32_t name, int64_t offset, uint32_t size)
    {
        std::vector<uint8_t> bytes(size);
        glBindBuffer(GL_COPY_READ_BUFFER, name);
        glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(offset), GLsizeiptr(size), bytes.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return bytes;
    }

    RenderBufferManagerOpenGL* m_manager = nullptr;
    // Made by the first draw, when a context is current, and kept for the following cases.
    GLuint m_program = 0;
};

} // namespace

TEST(VertexAttributesOpenGL, FormatsAndLocationsFollowTheirTables)
{
    // Codes 1 and 2 carry the same GL types as 3 and 4 and differ in the integer flag alone, so a
    // check of the type by itself would not tell them apart. Code 0 is accepted although its type
    // is 0.
    const struct
    {
        int32_t code;
        uint32_t type;
        int32_t multiplier;
        bool integer;
    } formats[] = {
        {0, 0, 1, false},
        {1, GL_BYTE, 1, true},
        {2, GL_UNSIGNED_BYTE, 1, true},
        {3, GL_BYTE, 1, false},
        {4, GL_UNSIGNED_BYTE, 1, false},
        {5, GL_SHORT, 1, false},
        {6, GL_UNSIGNED_SHORT, 1, false},
        {7, GL_INT, 1, false},
        {8, GL_UNSIGNED_INT, 1, false},
        {9, GL_FLOAT, 1, false},
        {10, GL_UNSIGNED_BYTE, 4, false}, // one packed colour is four bytes
    };
    for (const auto& f : formats) {
        VertexFormatGL out;
        // A refused code ends the test, because the fields of out would then have nothing
        // meaningful to compare.
        ASSERT_TRUE(GetVertexFormatGL(f.code, out)) << f.code;
        EXPECT_EQ(out.type, f.type) << f.code;
        EXPECT_EQ(out.multiplier, f.multiplier) << f.code;
        EXPECT_EQ(out.integer, f.integer) << f.code;
    }
    VertexFormatGL out;
    // The codes just outside the table on both sides, 11 and -1, must be refused.
    EXPECT_FALSE(GetVertexFormatGL(11, out));
    EXPECT_FALSE(GetVertexFormatGL(-1, out));

    // Several usages share a location: both weight forms go to 4, and the generic usages reuse the
    // numbers of named ones, so Generic2 and Normal are both 2. Texture sets start at 6, which
    // puts Texture7 at 6 + 7 = 13. Values that are not usable usages give -1.
    const struct
    {
        int32_t usage, location;
    } locations[] = {
        {VIT_Undefined, -1}, {VIT_Position, 0},  {VIT_Color0, 1},    {VIT_Normal, 2},      {VIT_Tangent, 3},
        {VIT_Weightsb, 4},   {VIT_Weightsf, 4},  {VIT_WeightIndex, 5}, {VIT_Texture0, 6}, {VIT_Texture7, 13},
        {VIT_Generic0, 0},   {VIT_Generic2, 2},  {VIT_Generic7, 7},  {VIT_Count, -1},      {-3, -1},
    };
    for (const auto& l : locations)
        EXPECT_EQ(GetAttributeLocation(l.usage), l.location) << "usage " << l.usage;
}

// Vertex and index data reach GL buffers, a draw through the bind cache uses
// them with a shared uniform block, and new index data changes what is drawn.
TEST_F(OpenGLBufferTest, LoadedGeometryIsDrawnThroughTheBindCache)
{
    constexpr int32_t kSize = 8;
    VertexDecl* decl = GetVertexDeclP3fC01CT02f();
    ASSERT_NE(decl, nullptr);
    ASSERT_EQ(decl->GetStream(0).stride, int32_t(sizeof(Vertex)));

    // Left half red, right half blue; only the indices say which is drawn.
    const Vertex vertices[8] = {
        V(-1, -1, 255, 0, 0), V(0, -1, 255, 0, 0), V(0, 1, 255, 0, 0), V(-1, 1, 255, 0, 0),
        V(0, -1, 0, 0, 255),  V(1, -1, 0, 0, 255), V(1, 1, 0, 0, 255), V(0, 1, 0, 0, 255),
    };
    // Each quad is two triangles over four vertices, here 4-5-6 and 4-6-7. Six indices of two
    // bytes make the 12 bytes expected of the device buffer.
    const uint16_t right[6] = {4, 5, 6, 4, 6, 7};
    const uint16_t left[6] = {0, 1, 2, 0, 2, 3};

    // The counter belongs to the manager and may already include other buffers, so the test looks
    // at its growth: 8 vertices of 24 bytes add 192.
    const int64_t vertexBytesBefore = m_manager->GetMemory().staticVertex.load();
    auto* vb = new RenderVertexBuffer();
    vb->SetVertexDecl(decl);
    auto* ib = new RenderIndexBuffer();
    ASSERT_TRUE(vb->Load(reinterpret_cast<const uint8_t*>(vertices), 8, sizeof(Vertex), true, 1, false, true, nullptr,
                         nullptr));
    ASSERT_TRUE(ib->Load(reinterpret_cast<const uint8_t*>(right), 6, 2, true, 1, false, true, nullptr, nullptr));
    EXPECT_EQ(vb->GetLoadStatus(), 1);
    EXPECT_EQ(ib->GetLoadStatus(), 1);
    auto* vDevice = dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(vb->GetDeviceBuffer());
    auto* iDevice = dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(ib->GetDeviceBuffer());
    ASSERT_NE(vDevice, nullptr);
    ASSERT_NE(iDevice, nullptr);
    EXPECT_NE(vDevice->GetName(), 0u);
    EXPECT_EQ(vDevice->GetSize(), 8u * sizeof(Vertex));
    EXPECT_EQ(iDevice->GetSize(), 12u);
    EXPECT_EQ(m_manager->GetMemory().staticVertex.load() - vertexBytesBefore, int64_t(8 * sizeof(Vertex)));

    const Zel::PString tintName("Tint");
    auto* tint = new GLSLUniformBlockTemplate<float[4]>();
    // Registered before the first draw, because UpdateSharedBlock finds the block by this name.
    // Point 19 is the one MakeProgram gives the shader's block.
    ASSERT_TRUE(m_manager->RegisterSharedBlock(tintName, 0, 19, tint));
    tint->Release(); // the registry keeps it

    auto* cache = dynamic_cast<VertexBindCacheOpenGL*>(m_server.CreateVertexBindCache());
    ASSERT_NE(cache, nullptr);

    auto draw = [&](const float colour[4], std::vector<Pixel>& pixels, std::vector<uint8_t>& indexBytes) {
        // A fatal assertion inside this lambda returns from the lambda and not from the test. The
        // results therefore leave through the two reference parameters and are checked outside.
        return m_server.RunOnDeviceThread([&] {
            ASSERT_TRUE(m_context.Initialize(nullptr, 0));
            // The program can be built only with a context current, so it is made here rather than
            // in SetUp. Later calls find it already there.
            if (!m_program)
                m_program = MakeProgram();
            ASSERT_NE(m_program, 0u);
            RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(
                &m_server, RenderViewManager::GetPresetDescription(4, kSize, kSize, false, 1));
            ASSERT_NE(frame, nullptr);
            ASSERT_TRUE(Frames()->BindAttachments(&m_context, frame));
            // Opaque black is also what the pixels of the undrawn half are compared with.
            const float clear[4] = {0, 0, 0, 1};
            FrameBufferManagerOpenGL::ClearTargets(&m_context, frame, 1, clear);
            // The state that could clip, cull, blend or mask the quad is set outright, so earlier
            // drawing on this context cannot change the pixels.
            glViewport(0, 0, kSize, kSize);
            glDisable(GL_SCISSOR_TEST);
            glDisable(GL_CULL_FACE);
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glUseProgram(m_program);
            // The tint must be in the buffer before the draw reads it. Its 16 bytes are four
            // floats, which is one vec4 in std140 layout.
            EXPECT_TRUE(m_manager->UpdateSharedBlock(&m_context, tintName, colour, 16, false, true));
            EXPECT_TRUE(cache->BindGeometry(&m_context, vb, ib, decl));
            // With an index buffer held by the vertex array, the null pointer is a byte offset of
            // 0 into that buffer. The six indices start at its beginning.
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            // Unbound before BufferBytes runs below, since that binds and then clears the element
            // array target and would otherwise edit the cache's array.
            EXPECT_TRUE(cache->UnbindGeometry(&m_context));
            glUseProgram(0);
            // Read while the frame is still attached; it is released at the end of the call.
            pixels = ReadBack(kSize, kSize);
            indexBytes = BufferBytes(GL_ELEMENT_ARRAY_BUFFER, iDevice->GetName(), 12);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            frame->Release();
        });
    };

    // The order of the cases matters, since the first two rely on the indices loaded at the start
    // and the third replaces them. Half a blue tint gives 255 * 0.5, close to 128. In the third
    // case the halved green changes nothing, because the left vertices have no green.
    const struct
    {
        const char* name;
        const uint16_t* indices; // null: the ones loaded before
        float tint[4];
        bool leftDrawn;
        Pixel colour;
    } cases[] = {
        {"right quad, full tint", nullptr, {1, 1, 1, 1}, false, {0, 0, 255, 255}},
        {"right quad, half tint", nullptr, {1, 1, 0.5f, 1}, false, {0, 0, 128, 255}},
        {"new indices draw the left quad", left, {1, 0.5f, 1, 1}, true, {255, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.indices) {
            // The whole buffer again: the device storage is orphaned, not
            // written under a draw that may still read it.
            const int32_t orphans = iDevice->GetOrphanCount();
            // Six indices of two bytes cover all 12 bytes of the buffer, and a write of the whole
            // buffer is what raises the orphan count. The update goes to the device buffer
            // directly, and the cache still draws from it without another setup.
            ASSERT_TRUE(iDevice->Update(reinterpret_cast<const uint8_t*>(c.indices), 0, 6, 2, false));
            EXPECT_EQ(iDevice->GetOrphanCount(), orphans + 1);
        }
        std::vector<Pixel> pixels;
        std::vector<uint8_t> indexBytes;
        ASSERT_TRUE(draw(c.tint, pixels, indexBytes));
        // Comparing the stored bytes as well as the pixels separates an upload that failed from a
        // draw that used the wrong buffer.
        const uint16_t* expected = c.indices ? c.indices : right;
        EXPECT_EQ(std::memcmp(indexBytes.data(), expected, 12), 0);
        ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
        int wrong = 0;
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                // The comparison of two flags picks the drawn half. With leftDrawn false, x = 1
                // gives true == false, so black is wanted, while x = 5 gives false == false, so
                // the quad's colour is wanted.
                const bool drawn = (x < kSize / 2) == c.leftDrawn;
                const Pixel want = drawn ? c.colour : Pixel{0, 0, 0, 255};
                const Pixel& got = pixels[size_t(y * kSize + x)];
                // Because of the short circuit, wrong grows only for pixels that differ. The first
                // four are printed and the rest are just counted, which keeps a fully wrong image
                // from flooding the log.
                if (!Near(got, want) && ++wrong <= 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Text(got) << ", not " << Text(want);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // The same buffers and declaration kept one vertex array set up once.
    EXPECT_EQ(cache->GetSetupCount(), 1);

    cache->Release();
    ib->Release();
    vb->Release();
}

// Restores the process's vertex array path when a test leaves.
struct VertexArrayPath
{
    // The old setting is stored in the initialiser, before the body changes it. As the destructor
    // puts it back, a fatal assertion that leaves the test early does not hand the changed path to
    // the next test.
    explicit VertexArrayPath(bool directStateAccess) : was(VertexArrayObject::UsesDirectStateAccess())
    {
        VertexArrayObject::SetDirectStateAccess(directStateAccess);
    }
    ~VertexArrayPath() { VertexArrayObject::SetDirectStateAccess(was); }
    bool was;
};

// A second bind of unchanged geometry binds nothing; a changed buffer sets
// the array up again; the array of another thread is not used. Both paths
// set up the same array, the one by name without binding the buffers.
TEST_F(OpenGLBufferTest, TheBindCacheSkipsWhatIsAlreadyBound)
{
    for (const bool dsa : {false, true}) {
    SCOPED_TRACE(dsa ? "direct state access" : "bind to edit");
    // Set before the cache exists, so that its array is built on the chosen path. It lasts to the
    // end of the loop body and so covers the releases as well.
    VertexArrayPath path(dsa);
    VertexDecl* decl = GetVertexDeclP3fC01CT02f();
    const Vertex vertices[3] = {V(-1, -1, 1, 2, 3), V(1, -1, 1, 2, 3), V(0, 1, 1, 2, 3)};
    const uint16_t indices[3] = {0, 1, 2};
    auto* vb = new RenderVertexBuffer();
    // Holds the same vertices as vb, so a second setup can come only from the buffer being a
    // different one and not from its contents.
    auto* other = new RenderVertexBuffer();
    auto* ib = new RenderIndexBuffer();
    ASSERT_TRUE(vb->Load(reinterpret_cast<const uint8_t*>(vertices), 3, sizeof(Vertex), true, 1, false, true,
                         nullptr, nullptr));
    ASSERT_TRUE(other->Load(reinterpret_cast<const uint8_t*>(vertices), 3, sizeof(Vertex), false, 1, false, true,
                            nullptr, nullptr));
    ASSERT_TRUE(ib->Load(reinterpret_cast<const uint8_t*>(indices), 3, 2, true, 1, false, true, nullptr, nullptr));
    auto* cache = new VertexBindCacheOpenGL(m_server.GetDeviceQueue());
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        ASSERT_TRUE(cache->BindGeometry(&m_context, vb, ib, decl));
        // Kept to show later that a change of buffer sets up this array again instead of making
        // another.
        const uint32_t array = cache->GetVertexArray()->GetName();
        EXPECT_NE(array, 0u);
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(uint32_t(bound), array);
        // The array holds the layout: position at 0, the packed colour at 1.
        GLint enabled = 0, components = 0, type = 0, normalised = 0, stride = 0;
        glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
        glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
        // Set up by name, the stride is the buffer binding's.
        if (dsa)
            glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, 0, &stride);
        else
            glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        // The attribute queries read the array that is bound now. One packed colour counts as four
        // byte components, and normalising makes a byte of 255 arrive in the shader as 1.0.
        EXPECT_EQ(enabled, GL_TRUE);
        EXPECT_EQ(components, 4);
        EXPECT_EQ(type, GL_UNSIGNED_BYTE);
        EXPECT_EQ(normalised, GL_TRUE);
        EXPECT_EQ(stride, 24);
        // The index buffer is part of the vertex array's state, so this query shows what the array
        // itself recorded.
        GLint element = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
        EXPECT_EQ(uint32_t(element),
                  dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(ib->GetDeviceBuffer())->GetName());

        // The count is static and so shared by all arrays; the same number after the next bind
        // means that the bind made no GL call to bind an array.
        const int32_t calls = VertexArrayObject::GetBindCallCount();
        EXPECT_TRUE(cache->BindGeometry(&m_context, vb, ib, decl));
        EXPECT_EQ(VertexArrayObject::GetBindCallCount(), calls); // already bound
        EXPECT_EQ(cache->GetSetupCount(), 1);
        // Changing only the vertex buffer is enough to raise the setup count from 1 to 2.
        EXPECT_TRUE(cache->BindGeometry(&m_context, other, ib, decl));
        EXPECT_EQ(cache->GetSetupCount(), 2);
        EXPECT_EQ(cache->GetVertexArray()->GetName(), array); // the same array, set up again
        GLint arrayBuffer = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        // The general array buffer target is not part of a vertex array, so it shows how the setup
        // was done. Binding to edit leaves the vertex buffer on the target, while setting up by
        // name does not touch it.
        if (dsa) {
            EXPECT_EQ(arrayBuffer, 0) << "set up by name, the vertex buffer was never bound";
        } else {
            EXPECT_NE(arrayBuffer, 0);
        }
        EXPECT_TRUE(cache->UnbindGeometry(&m_context));
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(bound, 0);

        // A quad drawn in between binds its own array: the next bind of the
        // unchanged geometry must bind the cache's again.
        EXPECT_TRUE(cache->BindGeometry(&m_context, other, ib, decl));
        DrawInterfaceOpenGL quads{VOSK_SOURCE_DIR "/data"};
        const float white[4] = {1, 1, 1, 1}, lower[2] = {0, 0}, upper[2] = {1, 1};
        // The quad needs a target of its own to be drawn into, so a small one is made and attached
        // before DrawQuad.
        RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(
            &m_server, RenderViewManager::GetPresetDescription(4, 4, 4, false, 1));
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(m_context.Initialize(nullptr, 0));
        ASSERT_TRUE(Frames()->BindAttachments(&m_context, frame));
        EXPECT_TRUE(quads.DrawQuad(&m_context, nullptr, false, white, lower, upper, 0));
        EXPECT_TRUE(cache->BindGeometry(&m_context, other, ib, decl));
        // The binding is read from GL itself, because a cache that trusted its own memory alone
        // would report success with the quad's array still bound.
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(uint32_t(bound), array);
        EXPECT_TRUE(cache->UnbindGeometry(&m_context));
        // Released inside the device thread's lambda, where the context in which the quad's GL
        // objects were made is still current.
        quads.Release();
        m_context.Release();
        frame->Release();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }));
    // Another thread: the array stays its owner's and a new one is made.
    VertexArrayObject* first = cache->GetVertexArray();
    // The extra reference keeps the array alive while the other thread asks about it, and is given
    // back before the cache is released.
    first->AddRef();
    // Ownership depends on the calling thread. The array was made on the device thread, so this
    // new thread must be told no. Joining at once keeps the captured reference valid.
    std::thread([&] { EXPECT_FALSE(first->IsOwnedHere()); }).join();
    first->Release();
    cache->Release();
    ib->Release();
    other->Release();
    vb->Release();
    }
}

// The binder of geometry drawn without a chunk proxy sets its array up for
// the first buffers and again only when a buffer changes; binding it again
// after an unbind binds the kept array.
TEST_F(OpenGLBufferTest, TheChunkBinderSetsItsArrayUpOnlyForNewBuffers)
{
    VertexDecl* decl = GetVertexDeclP3fC01CT02f();
    const Vertex vertices[3] = {V(-1, -1, 1, 2, 3), V(1, -1, 1, 2, 3), V(0, 1, 1, 2, 3)};
    const uint16_t indices[3] = {0, 1, 2};
    auto* vb = new RenderVertexBuffer();
    // The same vertices in a second buffer, so that a new setup below is due to the buffer and not
    // to its data.
    auto* other = new RenderVertexBuffer();
    auto* ib = new RenderIndexBuffer();
    ASSERT_TRUE(vb->Load(reinterpret_cast<const uint8_t*>(vertices), 3, sizeof(Vertex), true, 1, false, true,
                         nullptr, nullptr));
    ASSERT_TRUE(other->Load(reinterpret_cast<const uint8_t*>(vertices), 3, sizeof(Vertex), false, 1, false, true,
                            nullptr, nullptr));
    ASSERT_TRUE(ib->Load(reinterpret_cast<const uint8_t*>(indices), 3, 2, true, 1, false, true, nullptr, nullptr));
    auto* binder = dynamic_cast<VertexCacheChunkAPIInfoOpenGL*>(m_server.CreateVertexCacheChunkInfo());
    ASSERT_NE(binder, nullptr);
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        // Starts at -1, which becomes the largest unsigned value, so a query that wrote nothing
        // cannot be mistaken for an unbound array.
        auto bound = [] {
            GLint name = -1;
            glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &name);
            return uint32_t(name);
        };
        // A binder without a setup answers true and leaves array 0 bound, so a caller need not
        // treat it as an error.
        EXPECT_TRUE(binder->Bind(&m_context)) << "nothing to bind yet";
        EXPECT_EQ(bound(), 0u);
        // The first setup also binds the array, as the checks below show without a separate call
        // to Bind.
        ASSERT_TRUE(binder->Setup(&m_context, decl, vb, ib));
        ASSERT_NE(binder->GetVertexArray(), nullptr);
        const uint32_t array = binder->GetVertexArray()->GetName();
        EXPECT_NE(array, 0u);
        EXPECT_EQ(bound(), array);
        GLint element = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
        EXPECT_EQ(uint32_t(element),
                  dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(ib->GetDeviceBuffer())->GetName());

        const int32_t calls = VertexArrayObject::GetBindCallCount();
        // The same declaration and buffers again: the setup count stays at 1 and the bind count
        // does not move.
        EXPECT_TRUE(binder->Setup(&m_context, decl, vb, ib));
        EXPECT_EQ(binder->GetSetupCount(), 1);
        EXPECT_EQ(VertexArrayObject::GetBindCallCount(), calls); // already bound
        // After the unbind, Bind alone must bring back the kept array with its earlier setup,
        // which is why the setup count is not expected to rise here.
        EXPECT_TRUE(binder->Unbind(&m_context));
        EXPECT_EQ(bound(), 0u);
        EXPECT_TRUE(binder->Bind(&m_context));
        EXPECT_EQ(bound(), array);

        // Another vertex buffer, then no index buffer: set up again, same array.
        EXPECT_TRUE(binder->Setup(&m_context, decl, other, ib));
        EXPECT_TRUE(binder->Setup(&m_context, decl, other, nullptr));
        // One setup for the first buffers, one for the other vertex buffer and one for dropping
        // the index buffer make 3. A null index buffer counts as a change, and the array's element
        // binding must go back to 0 so that the old indices do not linger.
        EXPECT_EQ(binder->GetSetupCount(), 3);
        EXPECT_EQ(binder->GetVertexArray()->GetName(), array);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &element);
        EXPECT_EQ(element, 0);
        EXPECT_TRUE(binder->Unbind(&m_context));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }));
    // Borrowed from the binder without a reference, so the thread must be joined before the binder
    // is released.
    VertexArrayObject* array = binder->GetVertexArray();
    std::thread([&] { EXPECT_FALSE(array->IsOwnedHere()); }).join();
    binder->Release();
    ib->Release();
    other->Release();
    vb->Release();
}

// Runs a row of updates against one buffer of 4 * 12 = 48 bytes. Offsets are in bytes and counts
// in elements, and a write is accepted when its stride matches and it ends inside the buffer. The
// orphan count adds up over the rows, which is why the last row alone expects 1.
TEST_F(OpenGLBufferTest, StaticBuffersRefuseWritesThatDoNotFit)
{
    const uint8_t bytes[48] = {1, 2, 3, 4, 5, 6, 7, 8};
    RenderStaticBuffer* made = m_manager->CreateVertexBuffer(nullptr, 4, 12, false, 1, bytes, false);
    auto* buffer = dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(made);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetFlags(), RenderBufferManagerOpenGL::StaticBufferData::kHoldsData |
                                      RenderBufferManagerOpenGL::StaticBufferData::kVertex);
    // Compared with the full 48, so no other buffer may be on this counter while the test runs. It
    // must be back at 0 once the buffer is released.
    EXPECT_EQ(m_manager->GetMemory().dynamicVertex.load(), 48);
    const uint8_t next[24] = {9, 9, 9, 9};
    // Two elements of 16 bytes would fit in 48 and are refused for the stride alone. Three of 12
    // from offset 24 would end at 60, and an offset of 60 already lies outside. Two of 12 from
    // offset 12 end at 36 and are written in place. Four from 0 replace everything and orphan the
    // storage.
    const struct
    {
        const char* name;
        uint32_t offset, count, stride;
        bool ok;
        int32_t orphans;
    } cases[] = {
        {"another stride", 0, 2, 16, false, 0},
        {"past the end", 24, 3, 12, false, 0},
        {"an offset past the end", 60, 1, 12, false, 0},
        {"a part", 12, 2, 12, true, 0},
        {"the whole buffer", 0, 4, 12, true, 1},
    };
    std::vector<uint8_t> whole(48, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The full write takes its data from the 48-byte vector, as the shorter array has 24
        // bytes.
        EXPECT_EQ(buffer->Update(c.count == 4 ? whole.data() : next, c.offset, c.count, c.stride, false), c.ok);
        EXPECT_EQ(buffer->GetOrphanCount(), c.orphans);
    }
    std::vector<uint8_t> held;
    // The last row overwrote the partial write before it, so all 48 bytes must now be 7.
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { held = BufferBytes(GL_ARRAY_BUFFER, buffer->GetName(), 48); }));
    EXPECT_EQ(held, whole);
    // An empty buffer is refused with null rather than created with no storage.
    EXPECT_EQ(m_manager->CreateIndexBuffer(nullptr, 0, true, 1, nullptr, false), nullptr);
    // 0x40000000 elements of 64 bytes are 2^36 bytes. Cut down to 32 bits that product would be 0,
    // so the size has to be judged before it is narrowed.
    EXPECT_EQ(m_manager->CreateVertexBuffer(nullptr, 0x40000000u, 64, true, 1, nullptr, false), nullptr);
    made->Release();
    EXPECT_EQ(m_manager->GetMemory().dynamicVertex.load(), 0);
}

// Uniform data goes to pooled GL buffers: a released block's name is handed
// out again, and updates replace the contents.
TEST_F(OpenGLBufferTest, UniformDataLivesInPooledBuffers)
{
    // The patterns run from 0 up to 63 and from 200 down to 137, so they differ in each byte and a
    // read back shows at once which upload the buffer holds.
    std::vector<uint8_t> first(64), second(64);
    for (size_t i = 0; i < 64; ++i) {
        first[i] = uint8_t(i);
        second[i] = uint8_t(200 - i);
    }
    auto* block = new GLSLUniformBlock();
    // The first 64 is the size of the block's buffer and the second the number of bytes sent. The
    // flag after them says whether to send, as the calls below show by changing one at a time.
    ASSERT_TRUE(m_manager->CreateUniformData(nullptr, RenderBufferManager::kKindUniformBuffer, block, first.data(), 64,
                                             64, true, false));
    const uint32_t name = RenderBufferManagerOpenGL::GetBlockBufferName(block);
    ASSERT_NE(name, 0u);
    // This kind of block is counted in entry 2, while the influence matrices further down are
    // counted in entry 0.
    EXPECT_EQ(m_manager->GetMemory().uniform[2].load(), 64);
    std::vector<uint8_t> held;
    GLint size = 0;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        held = BufferBytes(GL_UNIFORM_BUFFER, name, 64);
        // Bound again for the size query, because BufferBytes leaves the target empty.
        glBindBuffer(GL_UNIFORM_BUFFER, name);
        glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }));
    EXPECT_EQ(held, first);
    EXPECT_EQ(size, 64);

    // Without the copy flag nothing is sent; with it the bytes are replaced.
    ASSERT_TRUE(m_manager->CreateUniformData(nullptr, RenderBufferManager::kKindUniformBuffer, block, second.data(),
                                             64, 64, false, false));
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { held = BufferBytes(GL_UNIFORM_BUFFER, name, 64); }));
    EXPECT_EQ(held, first);
    // Sends 32 bytes into the 64-byte buffer, so only the front half is compared with the new
    // pattern. The name checked afterwards shows that the update kept the buffer it had.
    ASSERT_TRUE(m_manager->CreateUniformData(nullptr, RenderBufferManager::kKindUniformBuffer, block, second.data(),
                                             64, 32, true, false));
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { held = BufferBytes(GL_UNIFORM_BUFFER, name, 32); }));
    EXPECT_EQ(held, std::vector<uint8_t>(second.begin(), second.begin() + 32));
    EXPECT_EQ(RenderBufferManagerOpenGL::GetBlockBufferName(block), name);

    // Refused sizes make nothing.
    auto* refused = new GLSLUniformBlock();
    // The three refusals are a size of 0, 32 bytes to send into a block of 16, and a copy with no
    // data. The block must come out without API info, so that nothing has to be undone.
    EXPECT_FALSE(m_manager->CreateUniformData(nullptr, 4, refused, first.data(), 0, 0, true, false));
    EXPECT_FALSE(m_manager->CreateUniformData(nullptr, 4, refused, first.data(), 16, 32, true, false));
    EXPECT_FALSE(m_manager->CreateUniformData(nullptr, 4, refused, nullptr, 16, 16, true, false));
    EXPECT_EQ(refused->GetAPIInfo(), nullptr);
    // Binding a block that has no buffer fails and also raises the flag that the next line reads.
    EXPECT_FALSE(m_manager->BindUniformBlock(&m_context, refused, 4)); // no buffer to bind
    EXPECT_TRUE(RenderBufferManagerOpenGL::WasBufferMissing());
    refused->Release();

    block->Release(); // the name goes back to its sub-pool
    EXPECT_EQ(m_manager->GetMemory().uniform[2].load(), 0);
    auto* again = new GLSLUniformBlock();
    ASSERT_TRUE(m_manager->CreateUniformData(nullptr, RenderBufferManager::kKindUniformBuffer, again, first.data(), 64,
                                             64, true, false));
    // Same kind and same size as the block just released, so the pool hands out the same GL name.
    // The new contents are read back because the buffer still held the earlier owner's bytes.
    EXPECT_EQ(RenderBufferManagerOpenGL::GetBlockBufferName(again), name);
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { held = BufferBytes(GL_UNIFORM_BUFFER, name, 64); }));
    EXPECT_EQ(held, first);

    // Influence matrices take the streamed kind and their own counter.
    auto* influences = new RenderInfluenceBuffer();
    // Two matrices of 16 floats take 2 * 16 * 4 = 128 bytes, the number expected on the counter
    // below.
    std::vector<float> matrices(2 * 16, 0.5f);
    // The call answers kPending, yet the status asked for right after it is already kLoaded, so
    // the return value alone does not say whether the data has arrived.
    EXPECT_EQ(influences->LoadInfluences(matrices.data(), 2, nullptr), RenderInfluenceBuffer::kPending);
    EXPECT_EQ(influences->GetLoadStatus(), RenderInfluenceBuffer::kLoaded);
    const uint32_t matrixName = RenderBufferManagerOpenGL::GetBlockBufferName(influences->GetBlock());
    EXPECT_NE(matrixName, 0u);
    // The block named again is still alive and holds its name, so the matrices must have received
    // another buffer.
    EXPECT_NE(matrixName, name);
    EXPECT_EQ(m_manager->GetMemory().uniform[0].load(), 128);
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { held = BufferBytes(GL_UNIFORM_BUFFER, matrixName, 128); }));
    EXPECT_EQ(std::memcmp(held.data(), matrices.data(), 128), 0);
    influences->Release();
    again->Release();
}

// An upload made on a loading context (index -1) leaves a fence; the first
// bind waits for it once and deletes it. Uploads of the drawing contexts
// leave none.
TEST_F(OpenGLBufferTest, AnUploadFromALoadingContextIsFencedUntilItsFirstBind)
{
    std::vector<uint8_t> bytes(32, 7);
    RenderContextOpenGL loading(2, &m_server);
    // The context is initialised on the device thread and must later be released there too. The
    // index -1 is what marks it as a loading context for the uploads below.
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { ASSERT_TRUE(loading.Initialize(nullptr, -1)); }));
    // Gives null both for a block without API info and for one without a pending fence.
    auto fenceOf = [](GLSLUniformBlock* block) {
        auto* info = dynamic_cast<RenderBufferManagerOpenGL::UniformBlockAPIInfoOpenGL*>(block->GetAPIInfo());
        return info ? info->fence : nullptr;
    };
    auto* block = new GLSLUniformBlock();
    ASSERT_TRUE(m_manager->CreateUniformData(&loading, RenderBufferManager::kKindUniformBuffer, block, bytes.data(),
                                             32, 32, true, false));
    EXPECT_NE(fenceOf(block), nullptr);
    // Nothing sent, nothing fenced anew; a second upload replaces the fence.
    void* first = fenceOf(block);
    // With the copy flag off there are no new bytes to guard, so the earlier fence must stay
    // exactly as it was.
    ASSERT_TRUE(m_manager->CreateUniformData(&loading, RenderBufferManager::kKindUniformBuffer, block, bytes.data(),
                                             32, 32, false, false));
    EXPECT_EQ(fenceOf(block), first);
    ASSERT_TRUE(m_manager->CreateUniformData(&loading, RenderBufferManager::kKindUniformBuffer, block, bytes.data(),
                                             32, 32, true, false));
    // Only the presence of a fence is checked. Comparing it with the earlier one would prove
    // little, since GL may hand out the value of a deleted fence again.
    EXPECT_NE(fenceOf(block), nullptr);
    // The number of waits is read before the first bind, which must add exactly one. The second
    // bind finds no fence and adds nothing.
    const uint64_t waits = m_manager->GetFenceWaits();
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { ASSERT_TRUE(m_context.Initialize(nullptr, 0)); }));
    EXPECT_TRUE(m_manager->BindUniformBlock(&m_context, block, 4));
    EXPECT_EQ(fenceOf(block), nullptr);
    EXPECT_EQ(m_manager->GetFenceWaits(), waits + 1);
    EXPECT_TRUE(m_manager->BindUniformBlock(&m_context, block, 4));
    EXPECT_EQ(m_manager->GetFenceWaits(), waits + 1); // waited once

    // The draw context's own uploads need no fence.
    auto* drawn = new GLSLUniformBlock();
    // Index 0 was given to this context, so the same kind of upload leaves no fence behind.
    ASSERT_TRUE(m_manager->CreateUniformData(&m_context, RenderBufferManager::kKindUniformBuffer, drawn, bytes.data(),
                                             32, 32, true, false));
    EXPECT_EQ(fenceOf(drawn), nullptr);
    // A block let go with its fence still pending deletes it.
    auto* dropped = new GLSLUniformBlock();
    ASSERT_TRUE(m_manager->CreateUniformData(&loading, RenderBufferManager::kKindUniformBuffer, dropped, bytes.data(),
                                             32, 32, true, false));
    EXPECT_NE(fenceOf(dropped), nullptr);
    dropped->Release();
    drawn->Release();
    block->Release();
    // Released on the thread that initialised it, after the blocks it uploaded have been let go.
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { loading.Release(); }));
}

// Maps, fills, unmaps, binds and reads back three rows in each of two frames. The second frame
// must get the indices 0 to 2 again and the same number of buffers, which shows that BeginFrame
// makes the rows of the previous frame available.
TEST_F(OpenGLBufferTest, StreamingRowsKeepTheirBuffersFromFrameToFrame)
{
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        for (int32_t frame = 1; frame <= 2; ++frame) {
            SCOPED_TRACE(frame);
            m_manager->BeginFrame(frame);
            for (int32_t i = 0; i < 3; ++i) {
                uint32_t size = 0;
                int32_t index = -1;
                auto* at = static_cast<uint8_t*>(m_manager->MapTransientBuffer(&m_context, 0, &size, &index));
                ASSERT_NE(at, nullptr);
                EXPECT_EQ(size, RenderBufferManagerOpenGL::kRowBytes);
                EXPECT_EQ(index, i);
                // The fill value names both frame and row: row 1 is 11 in the first frame and 21
                // in the second, so bytes left over from the reused buffer would be noticed.
                std::memset(at, frame * 10 + i, 240);
                m_manager->UnmapTransientBuffer(&m_context, 0, index, 240);
                // The row must be unmapped before it is bound and read. Rows of kind 0 are
                // expected at binding point 3, where the next query finds the buffer's name.
                m_manager->BindTransientRange(&m_context, 0, index, 0, 240);
                GLint bound = 0;
                glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
                EXPECT_NE(bound, 0);
                const std::vector<uint8_t> held = BufferBytes(GL_UNIFORM_BUFFER, uint32_t(bound), 240);
                EXPECT_EQ(held, std::vector<uint8_t>(240, uint8_t(frame * 10 + i)));
            }
            EXPECT_EQ(m_manager->GetRowBufferCount(0), 3u); // made once, reused in frame 2
            // No row of kind 1 was mapped, so none was made: buffers appear on demand, separately
            // for each kind.
            EXPECT_EQ(m_manager->GetRowBufferCount(1), 0u);
        }
        // Three buffers of kRowBytes and not six, because the second frame added no storage.
        EXPECT_EQ(m_manager->GetMemory().streaming.load(), 3 * int64_t(RenderBufferManagerOpenGL::kRowBytes));
        uint32_t size = 0;
        // Kind 3 is outside the accepted kinds and gives null without raising a GL error.
        EXPECT_EQ(m_manager->MapTransientBuffer(&m_context, 3, &size, nullptr), nullptr);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }));
}

namespace {
// A device with fewer binding points than the engine's layout needs.
class FewBindings : public RenderBufferManagerOpenGL
{
public:
    FewBindings(RenderServerManager* server, GLDeviceQueueRef queue, int32_t count)
        : RenderBufferManagerOpenGL(server, std::move(queue)), m_count(count)
    {
    }

protected:
    // Answers in place of the base class's query. This works because the count is asked for during
    // Initialize: a call from the base constructor would not reach this override, and m_count
    // would not be set yet.
    int32_t QueryUniformBindings() override { return m_count; }

private:
    int32_t m_count;
};
} // namespace

TEST_F(OpenGLBufferTest, InitializeNeedsTwentyNineBindingPoints)
{
    // Failures queue up on the server, so leftovers are taken out first; otherwise the check below
    // could pop an older one. Each popped failure is released by whoever popped it.
    while (RenderIface::RenderFailure* old = m_server.PopFailure())
        old->Release();
    {
        // One point short of the limit. Initialize must refuse, report both numbers and leave the
        // manager without a pool.
        FewBindings few(&m_server, m_server.GetDeviceQueue(), 28);
        EXPECT_FALSE(few.Initialize());
        RenderIface::RenderFailure* failure = m_server.PopFailure();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->kind, 6);
        EXPECT_EQ(failure->summary, "Initialize: Not enough uniform buffer bind points on this platform.");
        EXPECT_EQ(failure->details, "We need: 29; Platform has: 28");
        failure->Release();
        EXPECT_EQ(few.GetPool(), nullptr);
    }
    // Exactly the limit, which must be accepted. Together with the case above, this pins the
    // comparison to fewer than 29.
    FewBindings enough(&m_server, m_server.GetDeviceQueue(), 29);
    EXPECT_TRUE(enough.Initialize());
    EXPECT_NE(enough.GetPool(), nullptr);
    EXPECT_GT(enough.GetBackEndValue(), 0); // the offset alignment
    EXPECT_EQ(m_server.PopFailure(), nullptr);
    // Shut down explicitly, so the test can see the pool gone while the object still exists.
    enough.ShutdownBuffers();
    EXPECT_EQ(enough.GetPool(), nullptr);
}

// Each quad's "BlitData" and "SizeData" go to places of their own in the
// buffer manager's draw ring, bound by range: two quads of one frame with
// different colours each read their own bytes, whichever context index
// draws. With no buffer manager the quad uses its own buffers.
TEST_F(OpenGLBufferTest, QuadsDrawTheirBlocksFromPlacesOfTheirOwnInTheDrawRing)
{
    constexpr int32_t kSize = 4;
    // One object serves all the cases. Its GL objects are released at the end of each, but the
    // count of ring quads goes on growing, so each case compares it with its own starting value.
    DrawInterfaceOpenGL quads{VOSK_SOURCE_DIR "/data"};
    const struct
    {
        const char* name;
        int32_t slot;
        bool manager;
        float left[4];
        float right[4];
    } cases[] = {
        {"draw context", 0, true, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"swap context", 1, true, {0, 0, 1, 1}, {1, 1, 0, 1}},
        {"other context", -1, true, {0, 1, 1, 1}, {1, 0, 1, 1}},
        {"no buffer manager", 0, false, {1, 0, 1, 1}, {0, 1, 0, 1}},
    };
    // Holds what was bound right after one quad: buffer names at points 19 and 18 and the byte
    // offsets where the ranges start. A name of 0 means nothing was bound, and the vectors then
    // stay empty.
    struct Bound
    {
        GLint blit = 0, size = 0;
        GLint64 blitStart = -1, sizeStart = -1;
        std::vector<uint8_t> colour, rect;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderContextOpenGL context(2, &m_server);
        std::vector<Pixel> pixels;
        Bound bound[2];
        bool drawn[2] = {};
        uint32_t ring = 0;
        const uint64_t ringQuads = quads.GetRingQuads();
        // Withdrawn where the quads draw: the server's own threads see its own.
        if (!c.manager) {
            // Only the publication is withdrawn. The manager itself lives on through m_manager,
            // which is still asked for the ring's name below.
            ASSERT_TRUE(m_server.RunOnDeviceThread([] { RenderBufferManager::Publish(nullptr); }));
        }
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            ASSERT_TRUE(context.Initialize(nullptr, c.slot));
            RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(
                &m_server, RenderViewManager::GetPresetDescription(4, kSize, kSize, false, 1));
            ASSERT_NE(frame, nullptr);
            ASSERT_TRUE(Frames()->BindAttachments(&context, frame));
            const float clear[4] = {0, 0, 0, 1};
            FrameBufferManagerOpenGL::ClearTargets(&context, frame, 1, clear);
            const float* colours[2] = {c.left, c.right};
            for (int half = 0; half < 2; ++half) {
                // The first quad covers x from 0 to 0.5 and the second from 0.5 to 1, both over
                // the full height.
                const float lower[2] = {half * 0.5f, 0}, upper[2] = {half * 0.5f + 0.5f, 1};
                drawn[half] = quads.DrawQuad(&context, nullptr, false, colours[half], lower, upper, 0);
                // The bindings are noted straight after each draw, since the next quad binds its
                // own ranges over them.
                Bound& b = bound[half];
                glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 19, &b.blit);
                glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 18, &b.size);
                glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 19, &b.blitStart);
                glGetInteger64i_v(GL_UNIFORM_BUFFER_START, 18, &b.sizeStart);
            }
            // Read once both are drawn: the first quad's bytes are still its own.
            for (Bound& b : bound) {
                if (b.blit)
                    b.colour = BufferBytesAt(uint32_t(b.blit), b.blitStart, 16);
                if (b.size)
                    b.rect = BufferBytesAt(uint32_t(b.size), b.sizeStart, 16);
            }
            // Read on the device thread along with the other results, and compared with the bound
            // names once the lambda has returned.
            ring = m_manager->GetDrawRingName();
            std::vector<uint8_t> bytes(size_t(kSize) * kSize * 4);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, context.GetDrawFramebuffer());
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            for (size_t i = 0; i < bytes.size(); i += 4)
                pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
            frame->Release();
            // Released for each case while its context is still current, so the next case starts
            // with new GL objects on a new context.
            quads.Release();
            context.Release();
        }));
        // Published again ahead of the assertions on the results, so that one of those failing
        // cannot leave the device thread without a manager for the tests that follow. In the cases
        // that did not withdraw it, this sets the same pointer again.
        ASSERT_TRUE(m_server.RunOnDeviceThread([this] { RenderBufferManager::Publish(m_manager); }));
        ASSERT_TRUE(drawn[0] && drawn[1]);
        const float* colours[2] = {c.left, c.right};
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x) {
                const float* want = colours[x < kSize / 2 ? 0 : 1];
                // The channels in the table are 0 or 1, so the products are exactly 0 or 255.
                const Pixel expected{int(want[0] * 255), int(want[1] * 255), int(want[2] * 255), 255};
                const Pixel& got = pixels[size_t(y * kSize + x)];
                EXPECT_TRUE(Near(got, expected)) << x << "," << y << ": " << Text(got) << " not " << Text(expected);
            }
        for (int half = 0; half < 2; ++half) {
            SCOPED_TRACE(half == 0 ? "left quad" : "right quad");
            const Bound& b = bound[half];
            // Without the ring both quads write to the same buffers, and by the time of the
            // reading the second quad has replaced the first one's bytes. For the left quad,
            // therefore, only the shared name can be checked.
            if (!c.manager && half == 0) {
                // The quad's own buffers hold the last quad's blocks.
                EXPECT_EQ(b.blit, bound[1].blit);
                continue;
            }
            ASSERT_EQ(b.colour.size(), 16u);
            EXPECT_EQ(std::memcmp(b.colour.data(), colours[half], 16), 0); // its colour, where it was bound
            // The rectangle is stored in clip space, where a coordinate p from 0 to 1 becomes 2p -
            // 1. The left quad's 0 to 0.5 turns into -1 to 0, and the right quad's 0.5 to 1 into 0
            // to 1.
            const float rect[4] = {half * 1.0f - 1.0f, -1.0f, half * 1.0f, 1.0f};
            ASSERT_EQ(b.rect.size(), 16u);
            EXPECT_EQ(std::memcmp(b.rect.data(), rect, 16), 0);
            if (c.manager) {
                EXPECT_EQ(uint32_t(b.blit), ring);
                EXPECT_EQ(uint32_t(b.size), ring);
            } else {
                EXPECT_NE(b.blit, 0);
                EXPECT_NE(uint32_t(b.blit), ring);
            }
        }
        if (c.manager) {
            // Four places, none shared.
            EXPECT_NE(bound[0].blitStart, bound[1].blitStart);
            EXPECT_NE(bound[0].blitStart, bound[0].sizeStart);
            EXPECT_NE(bound[1].blitStart, bound[1].sizeStart);
            // The count goes up once per quad, although each quad takes two places in the ring.
            EXPECT_EQ(quads.GetRingQuads(), ringQuads + 2);
        } else {
            EXPECT_EQ(quads.GetRingQuads(), ringQuads);
        }
    }
}

// The interface's "ScaleOffset" of each draw goes to a place of its own in
// the draw ring: two loads in a row leave both values where they were bound.
TEST_F(OpenGLBufferTest, EachInterfaceDrawsScaleOffsetHasAPlaceOfItsOwnInTheDrawRing)
{
    DrawInterfaceOpenGL ui{VOSK_SOURCE_DIR "/data"};
    RenderContextOpenGL context(2, &m_server);
    // The two sets differ in each value, so bytes read from the other draw's place cannot match.
    const float first[4] = {0.5f, 0.25f, -1.0f, 1.0f}, second[4] = {2.0f, 1.0f, 0.0f, -0.5f};
    GLint bound[2] = {};
    GLint64 start[2] = {-1, -1};
    std::vector<uint8_t> bytes[2];
    bool loaded[2] = {};
    uint32_t ring = 0;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        ASSERT_TRUE(context.Initialize(nullptr, 0));
        const float* values[2] = {first, second};
        for (int i = 0; i < 2; ++i) {
            // The binding is read immediately after each load, because the second load replaces it
            // at the same point.
            loaded[i] = ui.LoadScaleOffset(&context, values[i]);
            glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, DrawInterfaceOpenGL::kScaleOffsetBinding, &bound[i]);
            glGetInteger64i_v(GL_UNIFORM_BUFFER_START, DrawInterfaceOpenGL::kScaleOffsetBinding, &start[i]);
        }
        // Read only after both loads: if they shared one place, the first entry would now show the
        // second one's values.
        for (int i = 0; i < 2; ++i)
            if (bound[i])
                bytes[i] = BufferBytesAt(uint32_t(bound[i]), start[i], 16);
        ring = m_manager->GetDrawRingName();
        ui.Release();
        context.Release();
    }));
    const float* values[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first" : "second");
        EXPECT_TRUE(loaded[i]);
        EXPECT_EQ(uint32_t(bound[i]), ring);
        ASSERT_EQ(bytes[i].size(), 16u);
        EXPECT_EQ(std::memcmp(bytes[i].data(), values[i], 16), 0);
    }
    EXPECT_NE(start[0], start[1]);
}

// A white quad without a texture reads no "BlitData"; every thread that
// draws quads gets a vertex array of its own, and once they are released a
// thread's next quad makes a new one instead of using the one that went.
TEST_F(OpenGLBufferTest, QuadsKeepAVertexArrayPerThreadUntilTheyAreReleased)
{
    constexpr int32_t kSize = 4;
    // The device queue is passed in so that an array released by a different thread can be sent
    // back and deleted where it belongs.
    DrawInterfaceOpenGL quads{VOSK_SOURCE_DIR "/data", m_server.GetDeviceQueue()};
    RenderContextOpenGL context(2, &m_server);
    RenderTargetFrame* frame = nullptr;
    // Draws one quad over the whole target and returns the pixel at its centre. It captures frame
    // by reference and so must not be called before the block below has made and attached the
    // frame.
    auto drawOnDevice = [&](const float colour[4]) {
        Pixel centre{};
        bool drawn = false;
        EXPECT_TRUE(m_server.RunOnDeviceThread([&] {
            const float clear[4] = {0, 0, 0, 1};
            // Cleared to black each time, so the colour of an earlier quad cannot pass for that of
            // this one.
            FrameBufferManagerOpenGL::ClearTargets(&context, frame, 1, clear);
            const float lower[2] = {0, 0}, upper[2] = {1, 1};
            drawn = quads.DrawQuad(&context, nullptr, false, colour, lower, upper, 0);
            uint8_t bytes[4] = {};
            glBindFramebuffer(GL_READ_FRAMEBUFFER, context.GetDrawFramebuffer());
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
            centre = {bytes[0], bytes[1], bytes[2], bytes[3]};
        }));
        EXPECT_TRUE(drawn);
        return centre;
    };
    // Runs a question on the device thread and brings the answer back. The names of thread arrays
    // depend on who asks, so asking from the test's own thread would give a different result.
    auto onDevice = [&](auto ask) {
        decltype(ask()) answer{};
        EXPECT_TRUE(m_server.RunOnDeviceThread([&] { answer = ask(); }));
        return answer;
    };
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        ASSERT_TRUE(context.Initialize(nullptr, 0));
        frame = RenderViewManager::CreateTargetFrame(&m_server,
                                                     RenderViewManager::GetPresetDescription(4, kSize, kSize, false, 1));
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(Frames()->BindAttachments(&context, frame));
    }));
    const float white[4] = {1, 1, 1, 1}, red[4] = {1, 0, 0, 1};
    EXPECT_TRUE(Near(drawOnDevice(white), Pixel{255, 255, 255, 255}));
    EXPECT_EQ(quads.GetBlitUploads(), 0u);
    EXPECT_TRUE(Near(drawOnDevice(red), Pixel{255, 0, 0, 255}));
    EXPECT_EQ(quads.GetBlitUploads(), 1u);
    // Two quads were drawn on the device thread and they share one array, so the count follows
    // threads and not draws.
    EXPECT_EQ(quads.GetThreadVertexArrayCount(), 1);
    const uint32_t first = onDevice([&] { return quads.GetThreadVertexArrayName(); });
    EXPECT_NE(first, 0u);
    EXPECT_EQ(quads.GetThreadVertexArrayName(), 0u); // this thread drew none

    // A thread with a context of its own gets its own array.
    std::string failure;
    uint32_t theirs = 0;
    int32_t recorded = 0;
    // GL does not share vertex arrays between contexts, so a thread with its own context cannot
    // use the device thread's array. The worker reports through the locals above, which are read
    // after the join.
    std::thread worker([&] {
        PlatformGL::HGLDC window = PlatformGL::CreateDeviceWindow(PlatformGL::Driver::Egl, 16, 16, "quads");
        PlatformGL::PIXELFORMATDESCRIPTOR pfd;
        pfd.dwFlags = PlatformGL::PFD_DRAW_TO_WINDOW | PlatformGL::PFD_SUPPORT_OPENGL | PlatformGL::PFD_DOUBLEBUFFER;
        // Each step runs only if the one before it succeeded, so a missing window or pixel format
        // leaves own null and ends up in the error branch.
        const int32_t format = window ? PlatformGL::ChoosePixelFormat(window, &pfd) : 0;
        PlatformGL::HGLRC own = nullptr;
        if (format && PlatformGL::SetPixelFormat(window, format, &pfd))
            own = PlatformGL::wglCreateContext(window, m_server.GetDeviceContext());
        if (!own || !PlatformGL::wglMakeCurrent(window, own)) {
            failure = PlatformGL::GetLastErrorText();
        } else {
            RenderContextOpenGL mine(2, &m_server);
            mine.Initialize(nullptr, -1);
            const float lower[2] = {0, 0}, upper[2] = {1, 1};
            if (!quads.DrawQuad(&mine, nullptr, false, red, lower, upper, 0))
                failure = "the quad was not drawn on the second thread";
            glFinish();
            // Both values are taken before the release below empties the table. Two arrays are
            // recorded, one for the device thread and one for this thread.
            theirs = quads.GetThreadVertexArrayName();
            recorded = quads.GetThreadVertexArrayCount();
            // Released while this context is there: its array goes here, the
            // device thread's through the device queue.
            quads.ReleaseThreadVertexArrays();
            // The context object is released while its GL context is still current. After that GL
            // is detached, and the GL context is deleted before the window it was made for.
            mine.Release();
            PlatformGL::wglMakeCurrent(window, nullptr);
        }
        if (own)
            PlatformGL::wglDeleteContext(own);
        if (window)
            PlatformGL::DestroyDeviceWindow(window);
        PlatformGL::ReleaseThreadState();
    });
    worker.join();
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_NE(theirs, 0u);
    EXPECT_EQ(recorded, 2);

    // After the release the table is empty and the device thread's slot is
    // stale: its next quad draws with a new array.
    EXPECT_EQ(quads.GetThreadVertexArrayCount(), 0);
    // The device thread still remembers its old array, yet must answer 0 for it. Otherwise its
    // next quad would bind a name that has been deleted.
    EXPECT_EQ(onDevice([&] { return quads.GetThreadVertexArrayName(); }), 0u);
    EXPECT_TRUE(Near(drawOnDevice(red), Pixel{255, 0, 0, 255}));
    EXPECT_EQ(quads.GetThreadVertexArrayCount(), 1);
    // The new name is only required to be non-zero. GL may give out the deleted name again, so
    // comparing it with the first one would not be reliable.
    EXPECT_NE(onDevice([&] { return quads.GetThreadVertexArrayName(); }), 0u);
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        frame->Release();
        quads.Release();
        context.Release();
    }));
    EXPECT_EQ(quads.GetThreadVertexArrayCount(), 0);
}

// A draw thread draws a quad on its own context of the device's share
// group (its blocks through the draw ring, its target made by the device).
// Its quad vertex array, released from another thread, waits on the draw
// thread's lane and is deleted there at its frame end, on the context that
// made it.
TEST_F(OpenGLBufferTest, ADrawThreadsVertexArrayReleasedElsewhereIsDeletedAtItsFrameEnd)
{
    constexpr int32_t kSize = 4;
    const GLDeviceQueueRef& queue = m_server.GetDeviceQueue();
    DrawInterfaceOpenGL quads{VOSK_SOURCE_DIR "/data", queue};
    // These two signals fix the order of the threads: the draw thread draws and signals drawn,
    // this thread releases the arrays and signals released, and then the draw thread looks at its
    // lane and ends the frame.
    std::promise<void> drawn, released;
    std::future<void> drawnSeen = drawn.get_future();
    std::shared_future<void> releasedSeen = released.get_future().share();
    // Filled in by the draw thread and read after the join. The two fields about the frame's end
    // start with values that fail the checks, so a step that was skipped cannot look like a
    // success.
    struct Seen
    {
        bool own = false, drawing = false, quad = false;
        Pixel centre{};
        uint32_t array = 0;
        bool arrayBefore = false;
        size_t pendingAfterRelease = 0;
        bool arrayAfterRelease = false;
        bool arrayAfterFrameEnd = true;
        size_t pendingAfterFrameEnd = 1;
    } seen;
    const uint64_t ringQuads = quads.GetRingQuads();
    std::thread drawThread([&] {
        RenderContextOpenGL context(3, &m_server);
        // Initialised from m_context, which is how it joins the device's share group. Whether it
        // has a GL context of its own is asked only once initialising has worked.
        seen.own = context.Initialize(&m_context, 0) && context.HasGLContextOfItsOwn();
        seen.drawing = queue->OnDrawingThread();
        if (!seen.own) {
            // Signalled on the early way out as well, since the test thread would otherwise wait
            // for it forever.
            drawn.set_value();
            context.Release();
            return;
        }
        RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(
            &m_server, RenderViewManager::GetPresetDescription(4, kSize, kSize, false, 1));
        if (frame && Frames()->BindAttachments(&context, frame)) {
            const float clear[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1};
            FrameBufferManagerOpenGL::ClearTargets(&context, frame, 1, clear);
            const float lower[2] = {0, 0}, upper[2] = {1, 1};
            seen.quad = quads.DrawQuad(&context, nullptr, false, red, lower, upper, 0);
            uint8_t bytes[4] = {};
            glBindFramebuffer(GL_READ_FRAMEBUFFER, context.GetDrawFramebuffer());
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
            seen.centre = {bytes[0], bytes[1], bytes[2], bytes[3]};
        }
        seen.array = quads.GetThreadVertexArrayName();
        // glIsVertexArray answers for the context current on the calling thread, so the array's
        // existence has to be checked here and not from the test thread.
        seen.arrayBefore = seen.array && glIsVertexArray(seen.array);
        drawn.set_value();
        // Holds the frame open until the other thread has released the arrays, so the release
        // reaches an array whose context is still alive and in the middle of a frame.
        releasedSeen.wait();
        std::shared_ptr<GLThreadLane> lane = queue->GetThreadLane();
        // One deletion must be waiting here while the array still exists. A missing lane is
        // recorded as 0 and so fails the check for 1.
        seen.pendingAfterRelease = lane ? lane->GetPending() : 0;
        seen.arrayAfterRelease = seen.array && glIsVertexArray(seen.array);
        // Ending the frame works off the lane: the pending count goes from 1 to 0 and the array is
        // gone, deleted on the context that made it.
        context.EndFrame();
        seen.pendingAfterFrameEnd = lane ? lane->GetPending() : 0;
        seen.arrayAfterFrameEnd = seen.array && glIsVertexArray(seen.array);
        if (frame)
            frame->Release();
        context.Release();
    });
    drawnSeen.wait();
    // Not the owner: the array goes to the draw thread's lane.
    quads.ReleaseThreadVertexArrays();
    // Signalled after the release, so the draw thread is sure to find the deletion already waiting
    // in its lane.
    released.set_value();
    drawThread.join();
    // Checked first and fatally, because without a context of its own the draw thread left early
    // and the other fields hold only their starting values.
    ASSERT_TRUE(seen.own) << "the draw thread's context has no GL context of its own";
    EXPECT_TRUE(seen.drawing);
    EXPECT_TRUE(seen.quad);
    EXPECT_TRUE(Near(seen.centre, Pixel{255, 0, 0, 255})) << Text(seen.centre);
    EXPECT_EQ(quads.GetRingQuads(), ringQuads + 1);
    ASSERT_NE(seen.array, 0u);
    EXPECT_TRUE(seen.arrayBefore);
    EXPECT_EQ(seen.pendingAfterRelease, 1u);
    EXPECT_TRUE(seen.arrayAfterRelease) << "deleted before the frame's end";
    EXPECT_EQ(seen.pendingAfterFrameEnd, 0u);
    EXPECT_FALSE(seen.arrayAfterFrameEnd) << "still there after the frame's end";
    // Being a drawing thread is a property of the thread that asks: the draw thread was told yes,
    // this one must be told no.
    EXPECT_FALSE(queue->OnDrawingThread());
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] { quads.Release(); }));
}

namespace glbindcache {

using OpenGLBindCacheTest = gltest::OpenGLServerTest;

// The context state must tell a binding apart by point and by buffer name, not by the block's
// address. Otherwise a block that received a new buffer would count as bound while GL still used
// the old one.
TEST_F(OpenGLBindCacheTest, AUniformBlockWhoseBufferWasRemadeIsNoLongerBound)
{
    auto* manager = dynamic_cast<E2::RenderBufferManagerOpenGL*>(E2::RenderBufferManager::GetPublished());
    ASSERT_NE(manager, nullptr);
    std::vector<uint8_t> bytes(64, 7);
    auto* block = new E2::GLSLUniformBlock();
    ASSERT_TRUE(manager->CreateUniformData(nullptr, E2::RenderBufferManager::kKindUniformBuffer, block, bytes.data(),
                                           64, 64, true, false));
    auto* info = dynamic_cast<E2::RenderBufferManagerOpenGL::UniformBlockAPIInfoOpenGL*>(block->GetAPIInfo());
    ASSERT_NE(info, nullptr);
    E2::RenderContextStateOpenGL* state = m_context.GetStateOpenGL();
    // Point 9 is taken and then point 10 is asked about, so a match on the block alone would be
    // caught.
    state->Bind(info, 9);
    EXPECT_TRUE(state->IsBound(info, 9));
    EXPECT_FALSE(state->IsBound(info, 10));
    // Kept so that the real name can be put back before the block is released, when its name
    // returns to the pool.
    const uint32_t name = info->name;
    info->name = name + 1000; // what the manager does when it makes the block a new buffer
    EXPECT_FALSE(state->IsBound(info, 9));
    // Binding again records the new name, and the same block at the same point counts as bound
    // once more.
    state->Bind(info, 9);
    EXPECT_TRUE(state->IsBound(info, 9));
    info->name = name;
    state->ForgetBindings();
    EXPECT_FALSE(state->IsBound(info, 9));
    block->Release();
}

} // namespace glbindcache
