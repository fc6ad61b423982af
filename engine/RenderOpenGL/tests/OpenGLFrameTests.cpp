/*
 * Draws, loads and reads back through a live OpenGL server, then compares pixels, formats and
 * device state with values worked out on the CPU. Objects are made through the server on the
 * test's thread or, for a view, on the queue thread; direct GL calls, draws and binds run in
 * functors given to RunOnDeviceThread, which write to captured locals that the test checks once
 * the call is back. A fatal assertion inside a functor leaves just that functor, so the outcome is
 * often checked again outside. The fixture's m_context is initialized on the device thread before
 * a frame is bound or state committed. Objects are counted by reference, so the tests release what
 * they create or acquire.
 */
#include "DrawInterfaceOpenGL.h"
#include "OpenGLServerFixture.h"
#include "FrameBufferManagerOpenGL.h"
#include "PlatformGL.h"
#include "RenderContextOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "RenderTargetOpenGL.h"
#include "RenderTextureBufferOpenGL.h"
#include "TextureExtractorOpenGL.h"
#include "context/RenderStateTables.h"
#include "events/ZelEventThreadManager.h"
#include "interface/RenderInterfaceValues.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "textures/SharedTextureManager.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"
#include "views/RenderWindow.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <future>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace E2;

namespace {

// VOSK_SOURCE_DIR has to be a string literal given by the build, since it is joined to "/data" at
// compile time. The quad drawer is constructed with this folder.
constexpr const char* kDataFolder = VOSK_SOURCE_DIR "/data";

using gltest::Pixel;

// 0xAARRGGBB as the bytes a read-back of an RGBA8 target gives.
Pixel FromTexel(uint32_t texel)
{
    // The texel has red above green above blue, while a Pixel is in r, g, b, a order: 0xFF102030
    // becomes 16, 32, 48, 255. Alpha needs no mask because the shift of an unsigned 32-bit value
    // leaves its top byte alone.
    return {int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF), int(texel >> 24)};
}

// Gives the 8-bit value expected of a colour written to an RGBA8 target. Channels are not clamped,
// so callers pass values from 0 to 1.
Pixel FromColour(const float c[4])
{
    // Adding 0.5 before the cast rounds to the nearest value where the cast alone would cut off:
    // 0.25 gives 63.75, then 64.25, then 64. A channel of 0.5 lies exactly between 127 and 128 and
    // comes out as 128 here; a device may round it the other way, which the tolerance of 1 in the
    // comparisons allows for.
    auto channel = [](float v) { return int(v * 255.0f + 0.5f); };
    return {channel(c[0]), channel(c[1]), channel(c[2]), channel(c[3])};
}

// The tolerance holds for each channel by itself, not for the sum, so with 1 a pixel may be off by
// one in all four channels and still match.
bool Near(const Pixel& a, const Pixel& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// The channels as "r,g,b,a" in decimal, for the failure messages.
std::string Text(const Pixel& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}

// The server fixture with the quad drawer.
class OpenGLFrameTest : public gltest::OpenGLServerTest
{
protected:
    void ReleaseDeviceObjects() override
    {
        // The drawer goes first, while the base fixture's own device objects still exist. The base
        // call has to stay: without it this override would replace the base's release instead of
        // adding to it.
        m_draw.Release();
        OpenGLServerTest::ReleaseDeviceObjects();
    }

    // Built anew with the fixture object of each test, so nothing the drawer holds carries over
    // from one test to the next.
    DrawInterfaceOpenGL m_draw{kDataFolder};
};

// A client's system window of a fixed size and name.
struct SizedWindow : E2SystemWindow
{
    // Keeps the pointer to the name and does not copy the text, so the text has to outlive the
    // window. The tests pass string literals, which live as long as the program.
    SizedWindow(int32_t width, int32_t height, const char* name) : m_width(width), m_height(height), m_name(name) {}
    void GetClientSize(int32_t& width, int32_t& height) override
    {
        width = m_width;
        height = m_height;
    }
    void GetName(Zel::String& out) override { out = Zel::String(m_name); }

    int32_t m_width, m_height;
    const char* m_name;
};

} // namespace

// The frame a view draws into: cleared to the view's colour, a textured quad
// over its middle, read back and compared pixel by pixel.
TEST_F(OpenGLFrameTest, AViewRendersAClearedTargetAndATexturedQuad)
{
    constexpr int32_t kSize = 64;
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    RenderView* view = nullptr;
    bool made = false;
    RenderTargetFrame* frame = nullptr;
    float viewClear[4] = {};
    // The view is made and set up on the queue thread, and its results are carried out through
    // captured locals. The clear colour is copied because GetClearColour returns a pointer, and
    // the copy is used later on the device thread. The extra reference on the frame keeps it alive
    // for this test apart from the view and is given back at the end.
    ASSERT_TRUE(OnQueueThread([&] {
        view = new RenderView(kSize, kSize, false, 0);
        made = view->Init(5, kSize, kSize, 0, false); // one RGBA8 colour target and 24-bit depth
        view->SetClearColour(clear);
        std::memcpy(viewClear, view->GetClearColour(), sizeof viewClear);
        frame = view->GetMainTarget();
        if (frame)
            frame->AddRef();
    }));
    ASSERT_TRUE(made);
    ASSERT_NE(frame, nullptr);
    auto* colour = dynamic_cast<RenderTextureBufferOpenGL*>(frame->GetColour(0).target);
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(colour->GetTextureName(), 0u);
    EXPECT_EQ(colour->GetInternalFormat(), uint32_t(GL_RGBA8));
    auto* depth = dynamic_cast<RenderTextureBufferOpenGL*>(frame->GetDepth().target);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetInternalFormat(), uint32_t(GL_DEPTH_COMPONENT24));
    ASSERT_NE(dynamic_cast<RenderTargetOpenGL*>(colour->GetRenderTarget()), nullptr);

    // The shared placeholder at 32 x 32 fills the middle half exactly, one
    // texel a pixel.
    RenderTextureBuffer* placeholder = m_server.GetSharedTextures()->CreateTexture(SharedTextureManager::kBleedingObvious,
                                                                            "BleedingObvious", 32, 32);
    auto* texture = dynamic_cast<RenderTextureBufferOpenGL*>(placeholder);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLoadStatus(), 1);
    EXPECT_NE(texture->GetTextureName(), 0u);
    EXPECT_EQ(texture->GetResidentLevels(), 1);
    // The same pattern at the same size generated on the CPU, as the reference for the pixels read
    // back below.
    SharedTextureManager::Image image;
    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kBleedingObvious, 32, 32, image));

    std::vector<Pixel> pixels;
    bool drawn = false;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        ASSERT_TRUE(m_context.Initialize(nullptr, 0));
        ASSERT_TRUE(Frames()->BindFrame(&m_context, nullptr, frame, FrameBufferManagerOpenGL::kModePush, false, true));
        // The mask picks what is cleared: 1 is the colour and 2 the depth. The frame of this
        // preset has both.
        FrameBufferManagerOpenGL::ClearTargets(&m_context, frame, 1 | 2, viewClear);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Corners are fractions of the target, so on 64 pixels 0.25 and 0.75 are the edges 16 and
        // 48. That makes the quad 32 pixels wide and high, as large as the texture.
        const float lower[2] = {0.25f, 0.25f};
        const float upper[2] = {0.75f, 0.75f};
        drawn = m_draw.DrawQuad(&m_context, texture, false, white, lower, upper, 0);
        pixels = ReadBack(m_context, kSize, kSize);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }));
    ASSERT_TRUE(drawn);
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
    int wrong = 0;
    for (int32_t y = 0; y < kSize; ++y) {
        for (int32_t x = 0; x < kSize; ++x) {
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            // The texel index counts from the quad's corner, not the frame's: pixel (20, 17) is
            // texel column 4 of row 1, index 1 * 32 + 4 = 36. Row 0 of the image is expected at
            // the lowest y of the read-back, so a flipped texture would fail.
            const Pixel want = inside ? FromTexel(image.texels32[size_t((y - 16) * 32 + (x - 16))]) : FromColour(clear);
            const Pixel& got = pixels[size_t(y * kSize + x)];
            // The count goes up for a mismatch alone, since && stops at a near pixel. Five
            // mismatches are printed at most, which keeps a wholly wrong frame from printing 4096
            // messages, but all of them are counted for the check after the loops.
            if (!Near(got, want, 1) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Text(got) << ", not " << Text(want);
        }
    }
    EXPECT_EQ(wrong, 0);
    texture->Release();
    frame->Release();
    // The view goes on the queue thread, where it was made, and lets go of its resources before
    // its last reference here is released. The frame's extra reference has been dropped by then.
    ASSERT_TRUE(OnQueueThread([view] {
        view->ReleaseViewResources();
        view->Release();
    }));
}

// Quads of other kinds over a cleared frame: the texture's rows and columns
// keep their places, the colour scales it, an untextured quad is its colour.
TEST_F(OpenGLFrameTest, QuadsKeepTheTexelOrderAndTheirColour)
{
    constexpr int32_t kSize = 8;
    std::vector<uint32_t> texels(kSize * kSize);
    // Red grows with the column and green with the row, so a swapped, mirrored or flipped texture
    // cannot pass. Column 3 of row 5 is 0xFF60A0C8: red 3 * 32 = 96, green 5 * 32 = 160, blue 200.
    // The largest value is 7 * 32 = 224, so no channel spills into its neighbour.
    for (int32_t i = 0; i < kSize; ++i)
        for (int32_t j = 0; j < kSize; ++j)
            texels[size_t(i * kSize + j)] = 0xFF000000u | uint32_t(j * 32) << 16 | uint32_t(i * 32) << 8 | 200u;
    RenderTextureBuffer* texture = LoadTexels(texels, kSize, kSize);
    ASSERT_EQ(texture->GetLoadStatus(), 1);
    auto* own = dynamic_cast<RenderTextureBufferOpenGL*>(texture);
    ASSERT_NE(own, nullptr);

    RenderTargetDesc desc = RenderViewManager::GetPresetDescription(4, kSize, kSize, false, 1); // RGBA8, no depth
    RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(&m_server, desc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetDepth().target, nullptr);

    const struct
    {
        const char* name;
        bool textured;
        float colour[4];
        // Corners as fractions of the target. The check below reads the upper corner alone because
        // all the cases start at 0, 0; a case with another lower corner needs that test extended.
        float lower[2], upper[2];
    } cases[] = {
        {"plain", true, {1, 1, 1, 1}, {0, 0}, {1, 1}},
        {"coloured", true, {1, 0.5f, 1, 1}, {0, 0}, {1, 1}},
        {"untextured", false, {1, 0, 0, 0.5f}, {0, 0}, {0.5f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Pixel> pixels;
        bool drawn = false;
        const float clear[4] = {0, 0, 0, 1};
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            m_context.Initialize(nullptr, 0);
            ASSERT_TRUE(Frames()->BindAttachments(&m_context, frame));
            // Clearing again for each case keeps the pixels of the quad before from showing
            // through. The untextured quad covers the left half only, and its right half has to
            // read as this black.
            FrameBufferManagerOpenGL::ClearTargets(&m_context, frame, 1, clear);
            drawn = m_draw.DrawQuad(&m_context, c.textured ? own : nullptr, false, c.colour, c.lower, c.upper, 0);
            pixels = ReadBack(m_context, kSize, kSize);
        }));
        ASSERT_TRUE(drawn);
        for (int32_t y = 0; y < kSize; ++y) {
            for (int32_t x = 0; x < kSize; ++x) {
                // For the untextured case 0.5 * 8 gives columns 0 to 3 and 1 * 8 gives all rows;
                // the other two cases cover the whole frame.
                const bool inside = x < int32_t(c.upper[0] * kSize) && y < int32_t(c.upper[1] * kSize);
                Pixel want = FromColour(clear);
                if (inside) {
                    // The expected colour is the texel times the quad's colour, with white
                    // standing in for a missing texture. In row 4 of the coloured case green is
                    // 128/255 * 0.5, which comes out as 64. The untextured case expects its colour
                    // unchanged, red 255 and alpha 128, so the quad has to replace the cleared
                    // pixel: blended over black by its alpha, red would be about 128.
                    const float texel[4] = {c.textured ? float(x * 32) / 255.0f : 1.0f,
                                            c.textured ? float(y * 32) / 255.0f : 1.0f,
                                            c.textured ? 200.0f / 255.0f : 1.0f, 1.0f};
                    const float scaled[4] = {texel[0] * c.colour[0], texel[1] * c.colour[1], texel[2] * c.colour[2],
                                             texel[3] * c.colour[3]};
                    want = FromColour(scaled);
                }
                const Pixel& got = pixels[size_t(y * kSize + x)];
                EXPECT_TRUE(Near(got, want, 1))
                    << "pixel (" << x << ", " << y << ") is " << Text(got) << ", not " << Text(want);
            }
        }
    }
    frame->Release();
    texture->Release();
}

// The state a context commits reaches the device, and a commit with nothing
// changed sends nothing.
TEST_F(OpenGLFrameTest, CommitSendsWhatChangedAndTheDeviceHoldsIt)
{
    using Block = RenderContextState::Block;
    auto integer = [](GLenum name) {
        GLint v = 0;
        glGetIntegerv(name, &v);
        return v;
    };
    const struct
    {
        const char* name;
        // A plain function pointer, which a lambda converts to only when it captures nothing. An
        // edit therefore works on the block it is given and nothing else.
        void (*edit)(Block&);
        GLenum query;
        GLint want;
        // The value queried after Pop, which has to be the one the device held before the edit.
        GLint restored;
    } cases[] = {
        {"cull front faces", [](Block& b) { b.cullMode = 2; }, GL_FRONT_FACE, GL_CW, GL_CCW},
        {"cull back faces flipped", [](Block& b) { b.frontFaceFlip = 1; }, GL_FRONT_FACE, GL_CW, GL_CCW},
        {"cull nothing", [](Block& b) { b.cullMode = 0; }, GL_CULL_FACE, GL_FALSE, GL_TRUE},
        {"depth greater", [](Block& b) { b.depthFunction = kCompareGreater; }, GL_DEPTH_FUNC, GL_GREATER, GL_LEQUAL},
        {"reversed depth", [](Block& b) { b.reversedDepth = 1; }, GL_DEPTH_FUNC, GL_GEQUAL, GL_LEQUAL},
        {"no depth writes", [](Block& b) { b.depthWrite = 0; }, GL_DEPTH_WRITEMASK, GL_FALSE, GL_TRUE},
        {"front stencil equal",
         [](Block& b) {
             // Two members change here, but the query looks at the front function alone. The next
             // case reads the reference, from the back face's state.
             b.frontStencilFunction = kCompareEqual;
             b.stencilReference = 3;
         },
         GL_STENCIL_FUNC, GL_EQUAL, GL_ALWAYS},
        {"stencil reference", [](Block& b) { b.stencilReference = 3; }, GL_STENCIL_BACK_REF, 3, 0},
        {"back stencil replace", [](Block& b) { b.backStencilOps[2] = kStencilReplace; },
         GL_STENCIL_BACK_PASS_DEPTH_PASS, GL_REPLACE, GL_KEEP},
        {"stencil on", [](Block& b) { b.stencilTest = 1; }, GL_STENCIL_TEST, GL_TRUE, GL_FALSE},
        {"blend off", [](Block& b) { b.blendEnable0 = 0; }, GL_BLEND, GL_FALSE, GL_TRUE},
        {"wireframe", [](Block& b) { b.wireframe = 1; }, GL_POLYGON_MODE, GL_LINE, GL_FILL},
        {"polygon offset", [](Block& b) { b.polygonOffsetUnits = 3; }, GL_POLYGON_OFFSET_UNITS, 3, 0},
        {"no scissor", [](Block& b) { b.scissorTest = 0; }, GL_SCISSOR_TEST, GL_FALSE, GL_TRUE},
        {"depth clamp", [](Block& b) { b.depthClamp = 1; }, GL_DEPTH_CLAMP, GL_TRUE, GL_FALSE},
        // An index beyond its table is sent as 0, which the device refuses:
        // the function stays.
        {"depth function out of range", [](Block& b) { b.depthFunction = 99; }, GL_DEPTH_FUNC, GL_LEQUAL, GL_LEQUAL},
    };
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        ASSERT_TRUE(m_context.Initialize(nullptr, 0));
        RenderContextStateOpenGL* state = m_context.GetStateOpenGL();
        // Every member differs from the complement the reset leaves applied.
        EXPECT_GE(state->Commit(), 21);
        // Commit returns how many pieces of state it sent, so 0 shows that it compares with what
        // it applied last instead of sending the block again.
        EXPECT_EQ(state->Commit(), 0);
        EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            state->Push();
            Block& b = state->Desired();
            c.edit(b);
            // The edit writes straight into the block and marks nothing, so the test marks all
            // three groups itself. The marks tell Commit where to look, not what to send:
            // unchanged members in a marked group are still skipped, as the push and pop without
            // an edit shows further down.
            b.depthDirty = b.blendDirty = b.rasterDirty = 0xFFFFFFFFu;
            EXPECT_GE(state->Commit(), 1);
            EXPECT_EQ(integer(c.query), c.want);
            state->Pop();
            // Going back has to send something too, since the device holds the edited value at
            // this point. The out-of-range case keeps to this as well: its refused function still
            // counts as sent, and GL_LEQUAL is sent anew after Pop although the device never left
            // it.
            EXPECT_GE(state->Commit(), 1);
            EXPECT_EQ(integer(c.query), c.restored);
            // Pop marks every group dirty; the device already holds the values.
            state->Push();
            state->Pop();
            EXPECT_EQ(state->Commit(), 0);
        }
        glGetError(); // the refused function of the last case
        // Blending of the second target and its colour mask.
        Block& b = state->Desired();
        b.targetBlend[1].colourSource = kFactorSrcAlpha;
        const uint8_t mask[4] = {1, 0, 1, 0};
        std::memcpy(b.writeMask1, mask, 4);
        b.blendDirty = 0xFFFFFFFFu;
        // Exactly two sends: the blend factors of target 1 and its colour mask. The other targets
        // and members are marked along with them but have not changed.
        EXPECT_EQ(state->Commit(), 2);
        GLint source = 0;
        // Target 1 is asked for by index because the plain query would answer for target 0, whose
        // state was not edited.
        glGetIntegeri_v(GL_BLEND_SRC_RGB, 1, &source);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        GLboolean written[4] = {};
        glGetBooleani_v(GL_COLOR_WRITEMASK, 1, written);
        EXPECT_EQ(written[0], GL_TRUE);
        EXPECT_EQ(written[1], GL_FALSE);
        // Viewport and scissor box move together.
        state->SetViewport({1, 2, 30, 40});
        GLint viewport[4] = {}, scissor[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_SCISSOR_BOX, scissor);
        EXPECT_EQ(viewport[2], 30);
        EXPECT_EQ(scissor[1], 2);
        EXPECT_EQ(scissor[3], 40);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }));
}

// Loads the device cannot hold fail and leave no device texture; the kinds it
// can are made with their own texture target and format.
TEST_F(OpenGLFrameTest, TextureLoadsMakeOrRefuseTheDeviceTexture)
{
    struct Case
    {
        const char* name;
        uint8_t kind;
        int32_t width, height, slices, format;
        bool loads;
        // Compared for the kinds that load; the refused ones leave both at 0.
        GLenum target, internal;
    };
    const Case cases[] = {
        {"two-dimensional", 0, 4, 4, 1, kFormatB8G8R8A8, true, GL_TEXTURE_2D, GL_RGBA8},
        {"no alpha", 0, 4, 4, 1, kFormatB8G8R8X8, true, GL_TEXTURE_2D, GL_RGB8},
        {"half floats", 0, 4, 1, 1, kFormatR16F, true, GL_TEXTURE_2D, GL_R16F},
        {"cube map", 2, 4, 4, 6, kFormatB8G8R8A8, true, GL_TEXTURE_CUBE_MAP, GL_RGBA8},
        {"cube map of one face", 2, 4, 4, 1, kFormatB8G8R8A8, false, 0, 0},
        {"cube map not square", 2, 4, 2, 6, kFormatB8G8R8A8, false, 0, 0},
        {"volume", 1, 4, 4, 1, kFormatB8G8R8A8, false, 0, 0},
        {"no format", 0, 4, 4, 1, kFormatUndefined, false, 0, 0},
        {"unknown format", 0, 4, 4, 1, 9, false, 0, 0},
        {"wider than the device", 0, 1 << 20, 1, 1, kFormatB8G8R8A8, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four bytes a texel is the most a format in the table takes, so the smaller half-float
        // texels fit as well. The factors are widened before they are multiplied to keep the
        // product from overflowing 32 bits.
        const uint64_t bytes = uint64_t(c.width) * uint64_t(c.height) * 4u;
        // The cap of 1 << 22 bytes bounds what a very large case may allocate. The widest case
        // meets it exactly: (1 << 20) * 1 * 4 = 4194304 bytes.
        std::vector<uint8_t> texels(size_t(std::min<uint64_t>(bytes, 1u << 22)), 0x7F);
        auto* images = new MipSource(1, 1, c.slices, c.width, c.height, nullptr);
        // All slices are given the same block of texels, so the six faces of the cube map are
        // alike. The vector lives to the end of the loop body, past the load.
        for (int32_t s = 0; s < c.slices; ++s)
            MipSource::SetLevel(MipSource::LevelAt(images->SliceAt(s), 0), texels.data());
        TextureDesc desc;
        InitTextureDesc(desc);
        desc.kind = c.kind;
        desc.width = c.width;
        desc.height = c.height;
        desc.arrayCount = c.slices;
        desc.mipCount = 1;
        desc.pixelFormat = c.format;
        auto* buffer = dynamic_cast<RenderTextureBufferOpenGL*>(m_server.CreateTextureBuffer());
        ASSERT_NE(buffer, nullptr);
        buffer->LoadFromImages(images, desc, SamplerDesc{}, true, false, true);
        // Read straight after the call with no wait, so the load has to be over, made or refused,
        // by the time LoadFromImages returns. A refusal shows both as status 0 and as texture name
        // 0.
        EXPECT_EQ(buffer->GetLoadStatus(), c.loads ? 1 : 0);
        EXPECT_EQ(buffer->GetTextureName() != 0, c.loads);
        if (c.loads) {
            EXPECT_EQ(buffer->GetTextureTarget(), uint32_t(c.target));
            EXPECT_EQ(buffer->GetInternalFormat(), uint32_t(c.internal));
            EXPECT_EQ(buffer->GetResidentLevels(), 1);
        }
        buffer->Release();
    }
}

// Targets of the presets get device textures of their formats; one the
// device cannot make is refused and the frame is not built.
TEST_F(OpenGLFrameTest, TargetFramesGetDeviceTexturesOfTheirFormats)
{
    const struct
    {
        int32_t mode;
        GLenum colour, depth, colourTarget;
        uint8_t samples;
        uint64_t colourBytes; // (samples + 1) x width x height x texel bytes
    } presets[] = {
        {4, GL_RGBA8, 0, GL_TEXTURE_2D, 0, 16 * 8 * 4},
        {5, GL_RGBA8, GL_DEPTH_COMPONENT24, GL_TEXTURE_2D, 0, 16 * 8 * 4},
        {9, GL_RGBA32F, GL_DEPTH_COMPONENT32, GL_TEXTURE_2D, 0, 16 * 8 * 16},
        {2, GL_RGBA16F, GL_DEPTH_COMPONENT32, GL_TEXTURE_2D_MULTISAMPLE, 4, 5 * 16 * 8 * 8},
    };
    for (const auto& p : presets) {
        SCOPED_TRACE(p.mode);
        const RenderTargetDesc desc = RenderViewManager::GetPresetDescription(p.mode, 16, 8, false, 1);
        RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(&m_server, desc);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(dynamic_cast<RenderTargetFrameOpenGL*>(frame), nullptr);
        auto* colour = dynamic_cast<RenderTextureBufferOpenGL*>(frame->GetColour(0).target);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->GetInternalFormat(), uint32_t(p.colour));
        EXPECT_EQ(colour->GetTextureTarget(), uint32_t(p.colourTarget));
        EXPECT_EQ(colour->GetSampleCount(), p.samples);
        EXPECT_EQ(colour->GetLoadStatus(), 1);
        // The size is that of the colour texture alone, without the depth. The multisampled preset
        // counts one texel more than its samples: (4 + 1) * 16 * 8 * 8 = 5120 bytes, against 16 *
        // 8 * 4 = 512 for a plain RGBA8 target.
        EXPECT_EQ(colour->GetMemorySize(), p.colourBytes);
        auto* depth = dynamic_cast<RenderTextureBufferOpenGL*>(frame->GetDepth().target);
        // The cast of a null target gives null, so the preset without depth compares 0 with the 0
        // in its row.
        EXPECT_EQ(depth ? depth->GetInternalFormat() : 0u, uint32_t(p.depth));
        bool bound = false;
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            m_context.Initialize(nullptr, 0);
            bound = Frames()->BindAttachments(&m_context, frame);
            // Takes the frame off the context again, so that the context is not left bound to a
            // frame the test is about to release.
            Frames()->BindAttachments(&m_context, nullptr);
        }));
        EXPECT_TRUE(bound);
        // A clone is a frame of its own with its own reference to release, but it shares the
        // colour target: the pointers are equal and no second texture is made.
        RenderTargetFrame* copy = frame->Clone();
        ASSERT_NE(dynamic_cast<RenderTargetFrameOpenGL*>(copy), nullptr);
        EXPECT_EQ(copy->GetColour(0).target, frame->GetColour(0).target);
        copy->Release();
        frame->Release();
    }
    // 32-bit integer depth has no stencil variant.
    RenderTargetDesc desc = RenderViewManager::GetPresetDescription(9, 16, 8, false, 1);
    desc.stencil = 1;
    desc.depthFormat = 2;
    EXPECT_EQ(RenderViewManager::CreateTargetFrame(&m_server, desc), nullptr);
    // Nor can the device hold a target wider than its limit.
    desc = RenderViewManager::GetPresetDescription(4, 1u << 20, 8, false, 1);
    EXPECT_EQ(RenderViewManager::CreateTargetFrame(&m_server, desc), nullptr);
}

// A texture read back by the OpenGL extractor: its levels come back on the
// load thread in the bytes of its format, and the completion hears it once.
TEST_F(OpenGLFrameTest, ExtractorsReadTexturesAndFramesBack)
{
    SharedTextureManager::Image image;
    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kBleedingObvious, 16, 8, image));
    RenderTextureBuffer* texture = LoadTexels(image.texels32, 16, 8);
    ASSERT_EQ(texture->GetLoadStatus(), 1);

    // One listener serves all three extractions and its count of calls keeps growing. The waits
    // therefore ask for 1, 2 and 3 calls in total, not for one more each time, and a new
    // extraction put between them shifts the numbers after it.
    ExtractionWait heard;
    const auto listen = heard.Completion();
    const auto waitFor = [&heard](int calls) { return heard.Wait(std::chrono::seconds(10), calls); };

    TextureExtractorMain* extractor = m_server.GetInterface()->CreateTextureExtractor();
    ASSERT_NE(dynamic_cast<TextureExtractorOpenGL*>(extractor), nullptr);
    // Request comes before the source: it sets the number of levels and the completion that the
    // read-back started by SetSource or ExtractFrom will use.
    ASSERT_TRUE(extractor->Request(4, listen));
    ASSERT_TRUE(extractor->SetSource(texture));
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(heard.Status(), 1);
    EXPECT_EQ(extractor->GetResultCode(), 0);
    EXPECT_EQ(extractor->GetFormat(), int32_t(kFormatB8G8R8A8));
    uint32_t width = 0, height = 0;
    extractor->GetSize(width, height);
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 8u);
    ASSERT_EQ(extractor->GetLevelCount(), 1); // the texture holds one level of the four asked
    const std::vector<uint8_t>* level = extractor->GetLevelData(0);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->size(), image.texels32.size() * 4);
    // Compared without tolerance, since nothing is drawn or converted on the way. On a
    // little-endian machine a 0xAARRGGBB texel lies in memory as blue, green, red, alpha, which is
    // the byte order of kFormatB8G8R8A8. The level belongs to the extractor, so it is read before
    // the Release below.
    EXPECT_EQ(std::memcmp(level->data(), image.texels32.data(), level->size()), 0);
    extractor->Release();

    // A frame's colour target, read back after a quad was drawn into it.
    RenderTargetDesc desc = RenderViewManager::GetPresetDescription(4, 16, 8, false, 1);
    RenderTargetFrame* frame = RenderViewManager::CreateTargetFrame(&m_server, desc);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        m_context.Initialize(nullptr, 0);
        ASSERT_TRUE(Frames()->BindAttachments(&m_context, frame));
        const float white[4] = {1, 1, 1, 1};
        const float lower[2] = {0, 0};
        const float upper[2] = {1, 1};
        EXPECT_TRUE(m_draw.DrawQuad(&m_context, dynamic_cast<RenderTextureBufferOpenGL*>(texture), false, white,
                                    lower, upper, 0));
        // Waits until the device has finished the quad, so the extraction that follows finds the
        // drawn pixels and not a target still being written.
        glFinish();
    }));
    TextureExtractorMain* fromFrame = m_server.GetInterface()->CreateTextureExtractor();
    ASSERT_TRUE(fromFrame->Request(1, listen));
    // The 42 is a tag of the caller's own, handed back unchanged by GetTag.
    EXPECT_TRUE(fromFrame->ExtractFrom(frame, 42));
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(heard.Status(), 1);
    EXPECT_EQ(fromFrame->GetTag(), 42u);
    const std::vector<uint8_t>* drawn = fromFrame->GetLevelData(0);
    ASSERT_NE(drawn, nullptr);
    ASSERT_EQ(drawn->size(), image.texels32.size() * 4);
    // An exact match is possible because the white quad covers the 16 x 8 target with a 16 x 8
    // texture, one texel a pixel, and so neither filtering nor scaling changes a byte.
    EXPECT_EQ(std::memcmp(drawn->data(), image.texels32.data(), drawn->size()), 0);
    fromFrame->Release();

    // A multisampled target is not read back.
    desc = RenderViewManager::GetPresetDescription(2, 16, 8, false, 1);
    RenderTargetFrame* sampled = RenderViewManager::CreateTargetFrame(&m_server, desc);
    ASSERT_NE(sampled, nullptr);
    TextureExtractorMain* refused = m_server.GetInterface()->CreateTextureExtractor();
    ASSERT_TRUE(refused->Request(1, listen));
    // A refusal is told twice: by the false returned here and by the completion, which is still
    // called, with status 0. Whoever waits for the completion is therefore not left waiting.
    EXPECT_FALSE(refused->ExtractFrom(sampled, 0));
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(heard.Status(), 0);
    EXPECT_EQ(refused->GetResultCode(), TextureExtractorMain::kMultisampled);
    refused->Release();
    sampled->Release();
    frame->Release();
    texture->Release();
}

// Bound on the reserved unit or by name, a read-back gives the same bytes.
TEST_F(OpenGLFrameTest, BothTexturePathsReadTheSameLevelsBack)
{
    SharedTextureManager::Image image;
    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kBleedingObvious, 16, 8, image));
    RenderTextureBuffer* texture = LoadTexels(image.texels32, 16, 8);
    // The setting is static and shared by all textures, so the value found here is put back after
    // the loop for the tests that run later in the same process.
    const bool device = RenderTextureBufferOpenGL::UsesDirectStateAccess();
    for (const bool dsa : {false, true}) {
        SCOPED_TRACE(dsa ? "by name" : "bound");
        RenderTextureBufferOpenGL::SetDirectStateAccess(dsa);
        std::mutex lock;
        std::condition_variable changed;
        // -1 means not heard yet. The wait below tests for 0 or more, so a completion that came
        // before the wait began is not missed, and a failure, status 0, ends the wait at once and
        // is reported by the check of the status instead of as a timeout.
        int32_t status = -1;
        TextureExtractorMain* extractor = m_server.GetInterface()->CreateTextureExtractor();
        ASSERT_TRUE(extractor->Request(1, [&](TextureExtractorMain*, int32_t s, uint32_t) {
            std::lock_guard<std::mutex> hold(lock);
            status = s;
            changed.notify_all();
        }));
        ASSERT_TRUE(extractor->SetSource(texture));
        {
            std::unique_lock<std::mutex> hold(lock);
            ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return status >= 0; }));
        }
        EXPECT_EQ(status, 1);
        const std::vector<uint8_t>* level = extractor->GetLevelData(0);
        ASSERT_NE(level, nullptr);
        ASSERT_EQ(level->size(), image.texels32.size() * 4);
        EXPECT_EQ(std::memcmp(level->data(), image.texels32.data(), level->size()), 0);
        // Released inside the loop body, before the lock, condition and status that the completion
        // captured by reference go out of scope.
        extractor->Release();
    }
    RenderTextureBufferOpenGL::SetDirectStateAccess(device);
    texture->Release();
}

// Read-backs the device cannot answer end with their code: a format outside
// the texel formats, no level asked for, or no device texture.
TEST_F(OpenGLFrameTest, ReadBacksThatCannotBeMadeEndWithTheirCode)
{
    RenderTextureBuffer* loaded = LoadTexels(std::vector<uint32_t>(16, 0xFF102030u), 4, 4);
    RenderTargetDesc wide = RenderViewManager::GetPresetDescription(4, 4, 4, false, 1);
    wide.colourFormat = 8; // GL_RGBA16F
    RenderTargetFrame* wideFrame = RenderViewManager::CreateTargetFrame(&m_server, wide);
    ASSERT_NE(wideFrame, nullptr);
    // Created but never loaded, so it is a valid source object with no device texture behind it.
    RenderTextureBuffer* empty = m_server.CreateTextureBuffer();
    const struct
    {
        const char* what;
        int32_t levels;
        RenderTextureBuffer* source;
        RenderTargetFrame* frame;
        int32_t code;
    } cases[] = {
        {"a format of no texel format", 1, nullptr, wideFrame, TextureExtractorMain::kFormatNotSupported},
        {"no level asked for", 0, loaded, nullptr, TextureExtractorMain::kNoLevels},
        {"no device texture", 1, empty, nullptr, TextureExtractorMain::kNoSource},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractionWait heard;
        TextureExtractorMain* extractor = m_server.GetInterface()->CreateTextureExtractor();
        ASSERT_TRUE(extractor->Request(c.levels, heard.Completion()));
        // Each case sets either a frame or a source, and that picks the call. What the call
        // returns is left aside: the completion and the result code are what this test is about,
        // and both are asked for in all three cases.
        if (c.frame)
            extractor->ExtractFrom(c.frame, 0);
        else
            extractor->SetSource(c.source);
        ASSERT_TRUE(heard.Wait(std::chrono::seconds(10)));
        EXPECT_EQ(heard.Status(), 0);
        EXPECT_EQ(extractor->GetResultCode(), c.code);
        // A failed read-back leaves no level behind, not even an empty one.
        EXPECT_EQ(extractor->GetLevelData(0), nullptr);
        extractor->Release();
    }
    empty->Release();
    wideFrame->Release();
    loaded->Release();
}

// A texture made a frame's target is drawn into, then sampled by the next
// quad as any texture: what comes back is the first quad's texture.
TEST_F(OpenGLFrameTest, ATextureTargetIsDrawnIntoAndSampledAfterwards)
{
    SharedTextureManager::Image image;
    ASSERT_TRUE(SharedTextureManager::Generate(SharedTextureManager::kBleedingObvious, 16, 8, image));
    RenderTextureBuffer* source = LoadTexels(image.texels32, 16, 8);
    RenderTextureBuffer* canvas = m_server.CreateTextureBuffer();
    const RenderTargetDesc desc = RenderViewManager::GetPresetDescription(4, 16, 8, false, 1);
    // The canvas has no texture of its own until here. Making it a target gives it one of the
    // description's size and format, which is why its load status is 1 afterwards although no
    // texels were loaded.
    RenderTargetFrame* into = RenderViewManager::CreateTextureTargetFrame(&m_server, desc, canvas);
    ASSERT_NE(into, nullptr);
    // The cast brings the canvas to the type the frame stores before the two are compared, since a
    // pointer to a base class need not hold the same address as one to the whole object.
    EXPECT_EQ(into->GetColour(0).target, static_cast<OffscreenRenderTarget*>(canvas));
    EXPECT_EQ(into->GetFlag(), 0);
    EXPECT_EQ(canvas->GetLoadStatus(), 1);
    EXPECT_EQ(RenderViewManager::CreateTextureTargetFrame(&m_server, desc, nullptr), nullptr);
    RenderTargetFrame* shown = RenderViewManager::CreateTargetFrame(&m_server, desc);
    ASSERT_NE(shown, nullptr);

    // A sampler object of its own on the second quad: point sampling, clamped.
    RenderTextureSampler* sampler = m_server.CreateTextureSampler();
    ASSERT_NE(dynamic_cast<RenderTextureSamplerOpenGL*>(sampler), nullptr);
    SamplerDesc point;
    point.minFilter = point.magFilter = 1;
    point.address[0] = point.address[1] = 1;
    ASSERT_TRUE(sampler->CreateSampler(false, point));

    std::vector<Pixel> pixels;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        m_context.Initialize(nullptr, 0);
        const float white[4] = {1, 1, 1, 1};
        const float lower[2] = {0, 0};
        const float upper[2] = {1, 1};
        ASSERT_TRUE(Frames()->BindAttachments(&m_context, into));
        ASSERT_TRUE(m_draw.DrawQuad(&m_context, dynamic_cast<RenderTextureBufferOpenGL*>(source), false, white, lower,
                                    upper, 0));
        // The context has to leave the first frame before the canvas is sampled. OpenGL gives no
        // defined result for a draw that reads a texture attached to the framebuffer it is drawing
        // into.
        ASSERT_TRUE(Frames()->BindFrame(&m_context, into, shown, FrameBufferManagerOpenGL::kModePush, true, false));
        auto* drawn = dynamic_cast<RenderTextureBufferOpenGL*>(canvas);
        // A sampler object bound to a unit takes the place of the texture's own sampling state
        // there, until it is unbound.
        ASSERT_TRUE(sampler->BindSampler(0));
        ASSERT_TRUE(m_draw.DrawQuad(&m_context, drawn, false, white, lower, upper, 0));
        GLint bound = 0;
        // The sampler binding is kept for each texture unit and the query answers for the active
        // one, so unit 0 is made active first. Asked after the draw, it also shows that DrawQuad
        // left the caller's sampler in place.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_SAMPLER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), dynamic_cast<RenderTextureSamplerOpenGL*>(sampler)->GetSamplerName());
        sampler->UnbindSampler(0);
        pixels = ReadBack(m_context, 16, 8);
    }));
    ASSERT_EQ(pixels.size(), image.texels32.size());
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (!Near(pixels[i], FromTexel(image.texels32[i]), 1) && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << i << " is " << Text(pixels[i]) << ", not " << Text(FromTexel(image.texels32[i]));
    EXPECT_EQ(wrong, 0);
    sampler->Release();
    shown->Release();
    into->Release();
    canvas->Release();
    source->Release();
}

// Sampler objects get the filters, compare state and wraps of their
// description, defaults where it leaves a field unset.
TEST_F(OpenGLFrameTest, SamplerObjectsHoldTheirDescription)
{
    const struct
    {
        const char* name;
        // Whether the texture has mip levels. Without them the filter between levels is dropped:
        // {2, 1, 2} gives plain GL_LINEAR for minifying, where {2, 2, 2} with levels gives
        // GL_LINEAR_MIPMAP_LINEAR.
        bool levels;
        SamplerDesc desc;
        // The wraps checked are those of the first and third address fields: {3, 4, 2} has to give
        // GL_REPEAT for S and GL_CLAMP_TO_BORDER for R. The second field, for T, is not queried. A
        // compare value of 3 turns comparing on with GL_LEQUAL, while 0 and the out-of-range 9
        // leave it off.
        GLint min, mag, wrapS, wrapR, compareMode, compareFunc;
    } cases[] = {
        {"unset fields take the defaults", true, {0, 0, 0, {0, 0, 0}, 1.0f, 0}, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST,
         GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NONE, GL_NEVER},
        {"linear between levels", true, {2, 2, 2, {3, 4, 2}, 1.0f, 0}, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT,
         GL_CLAMP_TO_BORDER, GL_NONE, GL_NEVER},
        {"no levels", false, {2, 1, 2, {1, 1, 1}, 1.0f, 0}, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
         GL_NONE, GL_NEVER},
        {"depth compare", false, {1, 1, 1, {1, 1, 1}, 1.0f, 3}, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
         GL_CLAMP_TO_EDGE, GL_COMPARE_REF_TO_TEXTURE, GL_LEQUAL},
        {"compare beyond the table", false, {1, 1, 1, {9, 9, 9}, 1.0f, 9}, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE,
         GL_CLAMP_TO_EDGE, GL_NONE, GL_NEVER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* sampler = dynamic_cast<RenderTextureSamplerOpenGL*>(m_server.CreateTextureSampler());
        ASSERT_NE(sampler, nullptr);
        ASSERT_TRUE(sampler->CreateSampler(c.levels, c.desc));
        const GLuint first = sampler->GetSamplerName();
        ASSERT_TRUE(sampler->CreateSampler(c.levels, c.desc)); // made again: a new device sampler
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
            const GLuint name = sampler->GetSamplerName();
            EXPECT_TRUE(glIsSampler(name));
            // The old sampler has to be gone after the second CreateSampler. The device may hand
            // out the freed name again, though, and then both names are equal and a live sampler
            // under it is no error.
            EXPECT_FALSE(glIsSampler(first) && first != name);
            auto get = [name](GLenum what) {
                GLint v = 0;
                glGetSamplerParameteriv(name, what, &v);
                return v;
            };
            EXPECT_EQ(get(GL_TEXTURE_MIN_FILTER), c.min);
            EXPECT_EQ(get(GL_TEXTURE_MAG_FILTER), c.mag);
            EXPECT_EQ(get(GL_TEXTURE_WRAP_S), c.wrapS);
            EXPECT_EQ(get(GL_TEXTURE_WRAP_R), c.wrapR);
            EXPECT_EQ(get(GL_TEXTURE_COMPARE_MODE), c.compareMode);
            EXPECT_EQ(get(GL_TEXTURE_COMPARE_FUNC), c.compareFunc);
        }));
        sampler->Release();
    }
}

// A window made for a client's system window carries the OpenGL window state
// and, as its output frame, the window's own buffers at the client's size: a
// frame drawn with no target of its own for that window lands in the
// window's buffers, inside the window's size and nowhere else.
TEST_F(OpenGLFrameTest, AFrameForAWindowIsDrawnIntoItsOwnBuffersAtItsSize)
{
    SizedWindow system(40, 24, "Cab view");
    ServerInterfaceMain* iface = m_server.GetInterface();
    ASSERT_NE(iface, nullptr);
    uint64_t handle = iface->CreateRenderWindow(&system);
    ASSERT_NE(handle, 0u);
    // Looked up through the handle, which stays the test's means of letting the window go; the
    // pointer itself is never released here. The info and the output frame below are different:
    // acquiring them adds a reference that has to be given back.
    auto* window = dynamic_cast<RenderWindow*>(iface->GetServerObject(&handle));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "Cab view");
    RenderWindow::APIInfo* info = window->AcquireAPIInfo();
    ASSERT_NE(dynamic_cast<APIInfoOpenGL*>(info), nullptr);
    EXPECT_EQ(info->GetRefCount(), 2); // the window's and ours
    RenderTargetFrame* output = window->AcquireOutputFrame();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetWidth(), 40u);
    EXPECT_EQ(output->GetHeight(), 24u);
    // With neither colour nor depth targets the frame describes the window's own buffers, and its
    // width and height are all it adds.
    for (int32_t i = 0; i < RenderTargetFrame::kColourAttachments; ++i)
        EXPECT_EQ(output->GetColour(i).target, nullptr) << i;
    EXPECT_EQ(output->GetDepth().target, nullptr);

    constexpr int32_t kDeviceWidth = 64, kDeviceHeight = 48; // the fixture's device window
    const float whole[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    const float middle[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    std::vector<uint8_t> bytes(size_t(kDeviceWidth) * kDeviceHeight * 4);
    GLint framebuffer = -1;
    GLint viewport[4] = {};
    bool bound = false, drawn = false;
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        ASSERT_TRUE(m_context.Initialize(nullptr, 0));
        // Everything the device window shows starts black.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // glClear keeps to the scissor box when the test is on, so it is switched off to reach the
        // whole 64 x 48 surface. Otherwise pixels outside an earlier box could keep old colours
        // and fail the comparison with black.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, kDeviceWidth, kDeviceHeight);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        bound = Frames()->BindFrame(&m_context, window, nullptr, nullptr, FrameBufferManagerOpenGL::kModePop, false,
                                    false);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        FrameBufferManagerOpenGL::ClearTargets(&m_context, nullptr, 2, whole); // the window's depth
        const float lower[2] = {0.0f, 0.0f}, upper[2] = {1.0f, 1.0f};
        const float inLower[2] = {0.25f, 0.25f}, inUpper[2] = {0.75f, 0.75f};
        // The order matters: the smaller quad is drawn over the larger one. Both take their
        // fractions from the window's size, not from the larger device window.
        drawn = m_draw.DrawQuad(&m_context, nullptr, false, whole, lower, upper, 0) &&
                m_draw.DrawQuad(&m_context, nullptr, false, middle, inLower, inUpper, 0);
        glFinish();
        // Draw and read framebuffers are bound apart from each other, so the earlier bind for
        // drawing does not settle what glReadPixels reads.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kDeviceWidth, kDeviceHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }));
    ASSERT_TRUE(bound);
    ASSERT_TRUE(drawn);
    // The variable started at -1, so 0 shows both that the query ran and that the window is drawn
    // through the default framebuffer, not through one made for it.
    EXPECT_EQ(framebuffer, 0);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 40);
    EXPECT_EQ(viewport[3], 24);
    int wrong = 0;
    for (int32_t y = 0; y < kDeviceHeight; ++y) {
        for (int32_t x = 0; x < kDeviceWidth; ++x) {
            const bool inWindow = x < 40 && y < 24;
            // A quarter and three quarters of 40 x 24 give columns 10 to 29 and rows 6 to 17.
            // glReadPixels starts with the bottom row, so the window's area is the lower left
            // corner of the device window.
            const bool inMiddle = x >= 10 && x < 30 && y >= 6 && y < 18;
            const float black[4] = {0, 0, 0, 1};
            Pixel want = FromColour(inMiddle ? middle : inWindow ? whole : black);
            const uint8_t* at = &bytes[size_t(y * kDeviceWidth + x) * 4];
            Pixel got{at[0], at[1], at[2], want.a}; // the window's buffers may keep no alpha
            if (!Near(got, want, 1) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << Text(got) << ", not " << Text(want);
        }
    }
    EXPECT_EQ(wrong, 0);

    output->Release();
    info->Release();
    iface->ReleaseServerObject(&handle);
}

// A draw thread's render context makes a GL context of the device's share
// group on its thread; SwitchWindow goes only from the window the context
// is on, does nothing between a window and itself, and (under egl, where the
// device's pbuffer is the control thread's) refuses a window's buffers,
// leaving the context where it was. The device's side records any window.
TEST_F(OpenGLFrameTest, SwitchWindowGoesOnlyFromTheWindowTheContextIsOn)
{
    SizedWindow system(16, 8, "Switch");
    ServerInterfaceMain* iface = m_server.GetInterface();
    uint64_t handle = iface->CreateRenderWindow(&system);
    auto* window = dynamic_cast<RenderWindow*>(iface->GetServerObject(&handle));
    ASSERT_NE(window, nullptr);
    // The refusal to switch to a window's buffers in the steps below holds under egl, so the test
    // stops here if another driver is the default.
    ASSERT_EQ(PlatformGL::DefaultDriver(), PlatformGL::Driver::Egl);

    struct Step
    {
        const char* what;
        RenderWindow* from;
        RenderWindow* to;
        bool answer;
        // The window the context has to report after the step. The steps run in order on one
        // context, each starting from where the one before left it.
        RenderWindow* after;
    };
    // A context of its own starts on no window. The first step still succeeds and leaves it there:
    // equal windows are answered before the current one is looked at. The second is refused
    // because the context is on none, not on the window it is asked to leave.
    const Step ownSteps[] = {
        {"a window to itself", window, window, true, nullptr},
        {"from a window it is not on", window, nullptr, false, nullptr},
        {"to a window's buffers under egl", nullptr, window, false, nullptr},
        {"none to none", nullptr, nullptr, true, nullptr},
    };
    bool own = false;
    PlatformGL::HGLRC madeHere = nullptr;
    std::vector<std::pair<bool, RenderWindow*>> answers;
    std::vector<bool> stillCurrent;
    // Starts as true so that a thread that returns early does not look as if it had released its
    // context. The thread writes these locals and the test reads them after the join, so no lock
    // is needed.
    bool currentAfterRelease = true;
    std::thread drawThread([&] {
        RenderContextOpenGL context(3, &m_server);
        // Given the fixture's context, Initialize makes a GL context for this thread. The device's
        // side further down passes nullptr and gets none of its own, as HasGLContextOfItsOwn tells
        // in both places.
        if (!context.Initialize(&m_context, 0))
            return;
        own = context.HasGLContextOfItsOwn();
        // The current GL context belongs to the calling thread, so it has to be asked for here and
        // not after the join. It is the mark against which each step is checked, including the
        // refused ones.
        madeHere = PlatformGL::wglGetCurrentContext();
        for (const Step& step : ownSteps) {
            const bool answer = context.SwitchWindow(step.from, step.to);
            answers.emplace_back(answer, context.GetCurrentWindow());
            stillCurrent.push_back(PlatformGL::wglGetCurrentContext() == madeHere);
        }
        // Released on the thread that made it, because a GL context is current on one thread and
        // the check on the next line sees this thread's alone.
        context.Release();
        currentAfterRelease = PlatformGL::wglGetCurrentContext() != nullptr;
    });
    drawThread.join();
    ASSERT_TRUE(own) << "the draw thread's context has no GL context of its own";
    EXPECT_NE(madeHere, nullptr);
    EXPECT_NE(madeHere, m_server.GetDeviceContext());
    // Makes sure that all four steps ran before answers and steps are matched by index.
    ASSERT_EQ(answers.size(), std::size(ownSteps));
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(ownSteps[i].what);
        EXPECT_EQ(answers[i].first, ownSteps[i].answer);
        EXPECT_EQ(answers[i].second, ownSteps[i].after);
        EXPECT_TRUE(stillCurrent[i]);
    }
    EXPECT_FALSE(currentAfterRelease) << "the thread's GL context goes with its render context";

    // The device's side: every window's buffers are the device's drawable.
    const Step deviceSteps[] = {
        {"none to the window", nullptr, window, true, window},
        {"from a window it is not on", nullptr, window, false, window},
        {"the window to itself", window, window, true, window},
        {"the window to none", window, nullptr, true, nullptr},
    };
    // On this side the GL context never changes: a switch records the window and the device's
    // context stays current through all four steps. The last step leaves the context on no window
    // before the window's handle is released.
    ASSERT_TRUE(m_server.RunOnDeviceThread([&] {
        RenderContextOpenGL device(3, &m_server);
        ASSERT_TRUE(device.Initialize(nullptr, 0));
        EXPECT_FALSE(device.HasGLContextOfItsOwn());
        for (const Step& step : deviceSteps) {
            SCOPED_TRACE(step.what);
            EXPECT_EQ(device.SwitchWindow(step.from, step.to), step.answer);
            EXPECT_EQ(device.GetCurrentWindow(), step.after);
            EXPECT_EQ(PlatformGL::wglGetCurrentContext(), m_server.GetDeviceContext());
        }
        device.Release();
    }));
    iface->ReleaseServerObject(&handle);
}
