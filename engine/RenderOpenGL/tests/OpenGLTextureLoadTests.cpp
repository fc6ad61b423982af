/*
 * Loads textures through the render server and checks the GL objects that come out: format,
 * counted memory, level contents, sampler parameters, and what remains once the largest levels are
 * streamed out. MakeSource fills levels with bytes that tell face and level apart, so a texel read
 * back shows which image it came from. Loads are called from the test thread, while direct GL
 * queries go through RunOnDeviceThread. Tests that cover both upload paths switch a static setting
 * through TexturePath. Memory counters keep running, so cases compare them with values read
 * beforehand.
 */
#include "OpenGLServerFixture.h"
#include "RenderTextureBufferOpenGL.h"
#include "RenderTextureManagerOpenGL.h"
#include "TextureFormatsOpenGL.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace gltextureload {

using namespace E2;

// Level data a test keeps while a load runs: faces x levels of bytes.
struct Images
{
    // Indexed [face][level]. MakeSource passes on data() pointers into the innermost vectors, so
    // this object has to outlive the load that reads them.
    std::vector<std::vector<std::vector<uint8_t>>> faces;
};

// Every level of every face filled with its byte pattern (face * 16 + level
// + 1 per byte unless the caller gives texels).
MipSource* MakeSource(Images& keep, int32_t format, int32_t width, int32_t height, int32_t levels, int32_t faces,
                      TextureDesc& desc)
{
    InitTextureDesc(desc);
    // Six faces select the cube map kind, 2; other face counts give kind 0, a plain 2D texture in
    // these tests.
    desc.kind = faces == 6 ? 2 : 0;
    desc.width = width;
    desc.height = height;
    desc.mipCount = levels;
    desc.arrayCount = faces;
    desc.pixelFormat = format;
    auto* source = new MipSource(levels, levels, faces, width, height, nullptr);
    keep.faces.assign(size_t(faces), {});
    for (int32_t f = 0; f < faces; ++f) {
        for (int32_t l = 0; l < levels; ++l) {
            // A side halves per level but stops at 1: a 4x1 image is followed by 2x1, not 2x0,
            // which would have no bytes.
            const uint64_t bytes = TextureLevelBytes(GLTextureFormatOf(format), std::max(1, width >> l),
                                                     std::max(1, height >> l));
            // Face 5, level 2 gets 5 * 16 + 2 + 1 = 83. The + 1 keeps face 0, level 0 from being
            // zero, so an untouched buffer can't pass for uploaded data. Values stay distinct for
            // up to 16 levels a face; the longest chain here has 11.
            keep.faces[size_t(f)].emplace_back(size_t(bytes), uint8_t(f * 16 + l + 1));
        }
        // A second pass, so that pointers are taken only after the face's list of levels has
        // stopped growing.
        for (int32_t l = 0; l < levels; ++l)
            MipSource::SetLevel(MipSource::LevelAt(source->SliceAt(f), l), keep.faces[size_t(f)][size_t(l)].data());
    }
    return source;
}

// Adds load, query and release helpers to the server fixture. The helpers are called from the
// test's own thread; Parameter itself moves its GL calls to the device thread.
class OpenGLTextureLoadTest : public gltest::OpenGLServerTest
{
protected:
    // Creates a buffer and loads generated images into it, checking the result against expected. A
    // mismatch is recorded without ending the test, and the buffer is returned either way. The
    // caller has a reference to give up through Drop.
    RenderTextureBufferOpenGL* Load(int32_t format, int32_t width, int32_t height, int32_t levels, int32_t faces,
                                    const SamplerDesc& sampler, bool expected = true)
    {
        auto* buffer = dynamic_cast<RenderTextureBufferOpenGL*>(m_server.CreateTextureBuffer());
        EXPECT_NE(buffer, nullptr);
        // Lives only until Load returns, so LoadFromImages must have finished with the level bytes
        // by then.
        Images keep;
        TextureDesc desc;
        MipSource* source = MakeSource(keep, format, width, height, levels, faces, desc);
        EXPECT_EQ(buffer->LoadFromImages(source, desc, sampler, true, false, true), expected)
            << "format " << format << " " << width << "x" << height;
        return buffer;
    }

    // Reads one integer parameter of the buffer's texture. The lambda writes to a local by
    // reference, which relies on RunOnDeviceThread returning only after the lambda has run.
    GLint Parameter(RenderTextureBufferOpenGL* buffer, GLenum name)
    {
        // GL leaves the output alone when a query fails, and -1 matches none of the expected
        // values. Starting at 0 would let a failed query pass for GL_NONE or a maximum level of 0.
        GLint value = -1;
        m_server.RunOnDeviceThread([&] {
            glBindTexture(buffer->GetTextureTarget(), buffer->GetTextureName());
            glGetTexParameteriv(buffer->GetTextureTarget(), name, &value);
            glBindTexture(buffer->GetTextureTarget(), 0);
        });
        return value;
    }

    // Gives up the caller's reference and accepts null. The texture's memory may still be counted
    // when this returns; WaitForRelease covers the gap.
    void Drop(RenderTextureBuffer* buffer)
    {
        if (buffer)
            buffer->Release();
    }

    TextureMemoryOpenGL& Memory() { return *m_server.GetTextureMemory(); }

    // Released buffers go through the server's deletion queue.
    bool WaitForRelease(uint64_t releasedTotal)
    {
        // Polls every 2 ms for at most 5 seconds. The loop ends once the total reaches or passes
        // the target, but the result demands equality, so memory counted out twice fails at once
        // instead of being taken for success.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Memory().releasedTotal.load() < releasedTotal && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Memory().releasedTotal.load() == releasedTotal;
    }
};

// Sets the texture path for one pass of a test and puts the device's back.
struct TexturePath
{
    // The old setting is saved in the initializer list, before the body overwrites it.
    explicit TexturePath(bool directStateAccess) : was(RenderTextureBufferOpenGL::UsesDirectStateAccess())
    {
        RenderTextureBufferOpenGL::SetDirectStateAccess(directStateAccess);
    }
    // Runs on early exits too, so a failed ASSERT in a pass doesn't leave the static setting
    // changed for later tests.
    ~TexturePath() { RenderTextureBufferOpenGL::SetDirectStateAccess(was); }
    bool was;
};

// Both texture paths upload alike.
TEST_F(OpenGLTextureLoadTest, FormatsUploadWithTheMemoryTheyStand)
{
    for (const bool dsa : {false, true}) {
    SCOPED_TRACE(dsa ? "by name" : "bound");
    TexturePath path(dsa);
    // The memory column is worked out by hand. DXT formats count whole 4x4 blocks: 256x64 in DXT1
    // is 64 * 16 blocks of 8 bytes = 8192, and a 2x2 DXT5 image still takes one 16-byte block. The
    // 6x6 DXT1 case needs 2 * 2 blocks, then one for its 3x3 level: 32 + 8 = 40. The cube's 4x4,
    // 2x2 and 1x1 levels at 4 bytes a texel give 6 * 84 = 504.
    const struct
    {
        int32_t format;
        int32_t width, height, levels, faces;
        GLenum internal;
        uint64_t memory;
    } cases[] = {
        {kFormatR16F, 16, 8, 1, 1, GL_R16F, 16 * 8 * 2},
        {kFormatDXT1RGB, 256, 64, 1, 1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8192},
        {kFormatDXT5RGBA, 2, 2, 1, 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16},
        {kFormatDXT1RGBA, 6, 6, 2, 1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 4 * 8 + 8},
        {kFormatB8G8R8A8, 4, 4, 3, 6, GL_RGBA8, 6 * (64 + 16 + 4)},
        {kFormatB8G8R8X8, 8, 8, 1, 1, GL_RGB8, 8 * 8 * 3}, // kept without its undefined X byte
        {kFormatR32F, 4, 2, 2, 1, GL_R32F, 32 + 8},
    };
    for (const auto& c : cases) {
        // Read before the load, so that the difference below is this texture's share alone.
        const uint64_t before = Memory().countedTotal.load();
        RenderTextureBufferOpenGL* buffer = Load(c.format, c.width, c.height, c.levels, c.faces, SamplerDesc{});
        ASSERT_NE(buffer->GetTextureName(), 0u) << c.format;
        EXPECT_EQ(buffer->GetInternalFormat(), c.internal) << c.format;
        EXPECT_EQ(buffer->GetMemorySize(), c.memory) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(Memory().countedTotal.load() - before, c.memory);
        EXPECT_EQ(buffer->GetResidentLevels(), c.levels);
        EXPECT_EQ(buffer->GetFullLevelCount(), c.levels);
        // The device holds what was sent: the level's size, and for the
        // compressed formats the blocks' bytes.
        GLint width = 0;
        GLint compressedBytes = 0;
        std::vector<uint8_t> back;
        m_server.RunOnDeviceThread([&] {
            const GLenum target = buffer->GetTextureTarget();
            // Level queries and image reads take a single face of a cube map, not the cube map
            // target used for binding. Negative Z is the last of the six faces, so its width also
            // shows that the upload got to the end.
            const GLenum face = c.faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) : target;
            glBindTexture(target, buffer->GetTextureName());
            glGetTexLevelParameteriv(face, 0, GL_TEXTURE_WIDTH, &width);
            if (GLTextureFormatOf(c.format).compressed) {
                glGetTexLevelParameteriv(face, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &compressedBytes);
                // GL writes the whole compressed image without knowing the vector's length, so the
                // size has to be queried and the vector resized first.
                back.resize(size_t(compressedBytes));
                glGetCompressedTexImage(face, 0, back.data());
            }
            glBindTexture(target, 0);
        });
        EXPECT_EQ(width, c.width);
        if (GLTextureFormatOf(c.format).compressed) {
            EXPECT_EQ(uint64_t(compressedBytes), TextureLevelBytes(GLTextureFormatOf(c.format), c.width, c.height));
            // Face 0, level 0 is filled with 0 * 16 + 0 + 1 = 1. The expected vector copies the
            // length of back, so the length itself is covered by the check before this one.
            EXPECT_EQ(back, std::vector<uint8_t>(back.size(), uint8_t(1)));
        }
        // Must be read before Drop: the deletion queue works on its own time and could otherwise
        // have counted the texture out already.
        const uint64_t released = Memory().releasedTotal.load();
        Drop(buffer);
        EXPECT_TRUE(WaitForRelease(released + c.memory)) << "the texture counts itself out";
    }
    }
}

// Checks the stored values as well as the size: the halves are read in their own type and compared
// bit for bit.
TEST_F(OpenGLTextureLoadTest, AnR16FTextureHoldsItsHalfFloats)
{
    RenderTextureBufferOpenGL* buffer = Load(kFormatR16F, 4, 4, 1, 1, SamplerDesc{});
    std::vector<uint16_t> back(16, 0);
    m_server.RunOnDeviceThread([&] {
        glBindTexture(GL_TEXTURE_2D, buffer->GetTextureName());
        // Rows come back without padding, so 4 x 4 halves fill exactly the 16 entries of back.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_HALF_FLOAT, back.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    });
    // Two bytes of 1 make 0x0101 in either byte order. Its exponent bits are zero, so it is a
    // subnormal half and would not survive a conversion that flushes such values to zero.
    EXPECT_EQ(back, std::vector<uint16_t>(16, 0x0101)); // every byte of the level was 1
    Drop(buffer);
}

// The rows vary one field at a time: three format numbers that are refused with kind 0, then kinds
// 1 and 3 with a format that loads elsewhere in these tests.
TEST_F(OpenGLTextureLoadTest, LoadsThatCannotBeMadeAnswerFalseAndMakeNothing)
{
    const struct
    {
        int32_t format;
        int32_t kind;
    } cases[] = {{9, 0}, {0, 0}, {-3, 0}, {kFormatB8G8R8A8, 1}, {kFormatB8G8R8A8, 3}};
    for (const auto& c : cases) {
        // Taken before the buffer is created, so neither creating it nor the refused load may
        // count an allocation.
        const uint64_t allocations = Memory().allocations.load();
        auto* buffer = dynamic_cast<RenderTextureBufferOpenGL*>(m_server.CreateTextureBuffer());
        ASSERT_NE(buffer, nullptr);
        Images keep;
        TextureDesc desc;
        MipSource* source = MakeSource(keep, kFormatB8G8R8A8, 4, 4, 1, 1, desc);
        // The bad value goes in after MakeSource, which needs a real format to work out level
        // sizes. The images stay valid 4x4 data, leaving the description as the only reason to
        // refuse.
        desc.pixelFormat = c.format;
        desc.kind = uint8_t(c.kind);
        EXPECT_FALSE(buffer->LoadFromImages(source, desc, SamplerDesc{}, true, false, true))
            << c.format << " kind " << c.kind;
        EXPECT_EQ(buffer->GetTextureName(), 0u);
        EXPECT_EQ(buffer->GetMemorySize(), 0u);
        EXPECT_EQ(Memory().allocations.load(), allocations);
        // A buffer that never got a texture is released in the same way as a loaded one.
        Drop(buffer);
    }
}

TEST_F(OpenGLTextureLoadTest, SamplerDescriptionsBecomeTextureParameters)
{
    for (const bool dsa : {false, true}) {
    SCOPED_TRACE(dsa ? "by name" : "bound");
    TexturePath path(dsa);
    SamplerDesc unset;
    // Zero marks a field as unset; this clears the values that SamplerDesc's own defaults put
    // there.
    unset.minFilter = unset.magFilter = unset.mipFilter = 0;
    unset.address[0] = unset.address[1] = unset.address[2] = 0;
    unset.maxAnisotropy = 0.0f;
    // Keeps the other defaults of SamplerDesc, which the table expects to come out as point
    // filters and repeat, unlike the zeroed description with its clamping.
    SamplerDesc compare;
    compare.comparison = 3;
    SamplerDesc linear;
    linear.minFilter = linear.magFilter = linear.mipFilter = 2;
    linear.address[0] = 3;
    linear.address[1] = 4;
    // Differs from the code 3 that gives repeat on S, yet the rows expect GL_REPEAT for wrap R.
    // That is GL's initial value, so the third address is expected not to reach the texture.
    linear.address[2] = 2;
    const struct
    {
        const char* what;
        SamplerDesc sampler;
        int32_t levels, faces;
        // maxLevel is the level count less one, 2 for three levels. GL starts at 1000, and with a
        // mipmap filter a texture lacking levels up to its maximum is incomplete and doesn't
        // sample properly.
        GLint minFilter, magFilter, maxLevel, wrapS, wrapT, wrapR, compareMode, compareFunction;
    } cases[] = {
        // Unset fields take the start-up defaults: point filters, clamped.
        {"unset with levels", unset, 3, 1, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 2, GL_CLAMP_TO_EDGE,
         GL_CLAMP_TO_EDGE, GL_REPEAT, GL_NONE, GL_LEQUAL},
        // One level: no mip filter, and the texture ends at level 0.
        {"linear, one level", linear, 1, 1, GL_LINEAR, GL_LINEAR, 0, GL_REPEAT, GL_MIRRORED_REPEAT, GL_REPEAT,
         GL_NONE, GL_LEQUAL},
        {"linear with levels", linear, 3, 1, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 2, GL_REPEAT, GL_MIRRORED_REPEAT,
         GL_REPEAT, GL_NONE, GL_LEQUAL},
        {"compare", compare, 1, 1, GL_NEAREST, GL_NEAREST, 0, GL_REPEAT, GL_REPEAT, GL_REPEAT,
         GL_COMPARE_REF_TO_TEXTURE, GL_LEQUAL},
        // A cube map gets wrap S and T, never R.
        {"cube", linear, 1, 6, GL_LINEAR, GL_LINEAR, 0, GL_REPEAT, GL_MIRRORED_REPEAT, GL_REPEAT, GL_NONE,
         GL_LEQUAL},
    };
    for (const auto& c : cases) {
        RenderTextureBufferOpenGL* buffer = Load(kFormatB8G8R8A8, 4, 4, c.levels, c.faces, c.sampler);
        EXPECT_EQ(Parameter(buffer, GL_TEXTURE_MIN_FILTER), c.minFilter) << c.what;
        EXPECT_EQ(Parameter(buffer, GL_TEXTURE_MAG_FILTER), c.magFilter) << c.what;
        EXPECT_EQ(Parameter(buffer, GL_TEXTURE_MAX_LEVEL), c.maxLevel) << c.what;
        EXPECT_EQ(Parameter(buffer, GL_TEXTURE_WRAP_S), c.wrapS) << c.what;
        EXPECT_EQ(Parameter(buffer, GL_TEXTURE_WRAP_T), c.wrapT) << c.what;
        EXPECT_EQ(Parameter(buffer, GL_TEXTURE_WRAP_R), c.wrapR) << c.what;
        EXPECT_EQ(Parameter(buffer, GL_TEXTURE_COMPARE_MODE), c.compareMode) << c.what;
        EXPECT_EQ(Parameter(buffer, GL_TEXTURE_COMPARE_FUNC), c.compareFunction) << c.what;
        Drop(buffer);
    }
    // Without the extension only the anisotropy part is left out; the loop goes on to the other
    // texture path.
    if (!GLEW_ARB_texture_filter_anisotropic && !GLEW_EXT_texture_filter_anisotropic)
        continue;
    GLfloat most = 1.0f;
    m_server.RunOnDeviceThread([&] { glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most); });
    // With a device limit of 16, the three requests should read back as 1, 4 and 16: at the
    // default, within the limit and cut down to it.
    for (const float asked : {1.0f, 4.0f, 64.0f}) {
        SamplerDesc s;
        s.maxAnisotropy = asked;
        RenderTextureBufferOpenGL* buffer = Load(kFormatB8G8R8A8, 4, 4, 1, 1, s);
        GLfloat set = 0.0f;
        m_server.RunOnDeviceThread([&] {
            glBindTexture(GL_TEXTURE_2D, buffer->GetTextureName());
            glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &set);
            glBindTexture(GL_TEXTURE_2D, 0);
        });
        EXPECT_FLOAT_EQ(set, asked > 1.0f && most > 1.0f ? std::min(asked, most) : 1.0f) << asked;
        Drop(buffer);
    }
    }
}

// Texel (0, 0) of a level of a face, as RGBA bytes.
uint32_t FirstTexel(gltest::OpenGLServerTest&, RenderTextureBufferOpenGL* buffer, GLenum face, GLint level,
                    int32_t texels)
{
    // glGetTexImage writes the entire level, so texels must be the level's full count even though
    // one texel is returned. The GL calls here are direct, so callers have to be on the device
    // thread already.
    std::vector<uint32_t> back(size_t(texels), 0);
    glBindTexture(buffer->GetTextureTarget(), buffer->GetTextureName());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The fill gives all four bytes of a texel the same value, so the channel order of the read
    // doesn't affect the comparisons.
    glGetTexImage(face, level, GL_BGRA, GL_UNSIGNED_BYTE, back.data());
    glBindTexture(buffer->GetTextureTarget(), 0);
    return back[0];
}

// Both texture paths: bound on the reserved unit, and by name.
TEST_F(OpenGLTextureLoadTest, StreamingOutKeepsTheSmallerLevelsWithTheOldFilters)
{
    if (!GLEW_ARB_copy_image)
        GTEST_SKIP() << "the device cannot copy images";
    for (const bool dsa : {false, true}) {
    SCOPED_TRACE(dsa ? "by name" : "bound");
    TexturePath path(dsa);
    ASSERT_NE(dynamic_cast<RenderTextureManagerOpenGL*>(m_server.GetTextureManager()), nullptr);
    SamplerDesc sampler;
    sampler.minFilter = sampler.magFilter = sampler.mipFilter = 2;
    sampler.address[0] = 3;
    sampler.address[1] = 4;
    sampler.maxAnisotropy = 4.0f;
    // Eleven levels are the full chain from 1024 down to 1, since 1024 >> 10 is 1.
    RenderTextureBufferOpenGL* buffer = Load(kFormatB8G8R8A8, 1024, 1024, 11, 1, sampler);
    const uint32_t old = buffer->GetTextureName();
    ASSERT_NE(old, 0u);
    // Sums 4 bytes a texel over the eleven levels: 5592404 bytes.
    uint64_t full = 0;
    for (int32_t l = 0; l < 11; ++l)
        full += uint64_t(1024 >> l) * uint64_t(1024 >> l) * 4;
    ASSERT_EQ(buffer->GetMemorySize(), full);
    // These three are read between the load and the streaming call, so the differences below
    // belong to that call alone.
    const uint64_t releases = Memory().releases.load();
    const uint64_t allocations = Memory().allocations.load();
    const uint64_t released = Memory().releasedTotal.load();

    // Keeping 8 of 11 levels drops the 3 largest, so old level 3, 1024 >> 3 = 128 texels wide,
    // becomes level 0 of a new texture. The new name is returned; 0 means nothing changed.
    const uint32_t made = buffer->SetResidentMipCount(8);
    ASSERT_NE(made, 0u);
    EXPECT_NE(made, old);
    EXPECT_EQ(buffer->GetTextureName(), made);
    EXPECT_EQ(buffer->GetResidentLevels(), 8);
    EXPECT_EQ(buffer->GetFullLevelCount(), 11);
    // The remaining levels, 128 down to 1, add up to 87380 bytes.
    uint64_t kept = 0;
    for (int32_t l = 3; l < 11; ++l)
        kept += uint64_t(1024 >> l) * uint64_t(1024 >> l) * 4;
    EXPECT_EQ(buffer->GetMemorySize(), kept);
    EXPECT_EQ(Memory().releases.load() - releases, 1u);
    EXPECT_EQ(Memory().allocations.load() - allocations, 1u);
    // Checked without waiting: the old texture has to be counted out in full by the time the call
    // returns, unlike a dropped buffer.
    EXPECT_EQ(Memory().releasedTotal.load() - released, full);

    GLint width = 0, height = 0, minFilter = 0, wrapS = 0, wrapT = 0, maxLevel = 0;
    // Holds glIsTexture's answer, so GL_FALSE means the old name is deleted. Starting at GL_TRUE
    // keeps a lambda that never ran from passing.
    GLboolean oldGone = GL_TRUE;
    uint32_t top = 0, last = 0;
    GLfloat anisotropy = 0.0f;
    m_server.RunOnDeviceThread([&] {
        glBindTexture(GL_TEXTURE_2D, made);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        if (GLEW_ARB_texture_filter_anisotropic || GLEW_EXT_texture_filter_anisotropic)
            glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
        // FirstTexel unbinds the texture when it is done, so the parameter queries have to come
        // before it.
        top = FirstTexel(*this, buffer, GL_TEXTURE_2D, 0, 128 * 128);
        last = FirstTexel(*this, buffer, GL_TEXTURE_2D, 7, 1);
        oldGone = glIsTexture(old);
    });
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 128);
    EXPECT_EQ(top, 0x04040404u);  // old level 3
    EXPECT_EQ(last, 0x0B0B0B0Bu); // old level 10
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_MIRRORED_REPEAT);
    EXPECT_EQ(maxLevel, 7);
    if (GLEW_ARB_texture_filter_anisotropic || GLEW_EXT_texture_filter_anisotropic) {
        EXPECT_FLOAT_EQ(anisotropy, 4.0f);
    }
    EXPECT_EQ(oldGone, GL_FALSE);

    // Counts not below the resident count change nothing.
    for (const int32_t count : {8, 9, 0, -1})
        EXPECT_EQ(buffer->SetResidentMipCount(count), 0u) << count;
    // The refused counts must leave the same texture in place, not swap in an equal copy.
    EXPECT_EQ(buffer->GetTextureName(), made);
    // The deletion queue releases the buffer later: the next pass counts
    // from after that.
    const uint64_t beforeDrop = Memory().releasedTotal.load();
    Drop(buffer);
    EXPECT_TRUE(WaitForRelease(beforeDrop + kept));
    }
}

// A cube map adds the risk of copying one face only, or one face into another; the fill value
// differs by face, so either shows up.
TEST_F(OpenGLTextureLoadTest, StreamingACubeMapCopiesEveryFace)
{
    if (!GLEW_ARB_copy_image)
        GTEST_SKIP() << "the device cannot copy images";
    for (const bool dsa : {false, true}) {
    SCOPED_TRACE(dsa ? "by name" : "bound");
    TexturePath path(dsa);
    RenderTextureBufferOpenGL* buffer = Load(kFormatB8G8R8A8, 8, 8, 3, 6, SamplerDesc{});
    ASSERT_NE(buffer->SetResidentMipCount(2), 0u);
    // The 8x8 level goes and 4x4 and 2x2 stay: 6 faces * 20 texels * 4 bytes = 480.
    EXPECT_EQ(buffer->GetMemorySize(), uint64_t(6 * (16 + 4) * 4));
    std::vector<uint32_t> faces;
    m_server.RunOnDeviceThread([&] {
        for (int32_t f = 0; f < 6; ++f)
            faces.push_back(FirstTexel(*this, buffer, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, 16));
    });
    for (int32_t f = 0; f < 6; ++f) {
        // For face 5 this is 5 * 16 + 2 = 82, or 0x52; multiplying by 0x01010101 repeats it into
        // all four bytes, 0x52525252.
        const uint8_t b = uint8_t(f * 16 + 2); // old level 1 of the face
        EXPECT_EQ(faces[size_t(f)], uint32_t(b) * 0x01010101u) << f;
    }
    Drop(buffer);
    }
}

} // namespace gltextureload
