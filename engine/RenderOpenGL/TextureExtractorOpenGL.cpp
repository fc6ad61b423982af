/*
 * Reads the levels of an OpenGL texture back into CPU memory, with a format code and the size of
 * level 0. DoExtract checks the source and sends ReadLevels through the device queue, since the GL
 * calls need the current device context. ReadLevels queries the texture, copies level after level
 * into byte blocks and hands them over only when the whole read succeeded. A failure comes back
 * through the code reference, and DoExtract passes it to Fail.
 */
#include "TextureExtractorOpenGL.h"

#include "RenderTextureBufferOpenGL.h"
#include "log/ZelLogChannel.h"
#include "textures/SharedTextureManager.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

namespace E2 {

// Maps a GL internal format to the extractor's format code; 0 means unsupported and ends the read.
// GL_RGBA8 becomes a B, G, R, A code because ReadLevels asks for GL_BGRA. GL_RGB8 is read the same
// way, so it takes four bytes per texel and GL fills the fourth with 255.
int32_t TextureExtractorOpenGL::FormatOfInternal(uint32_t internalFormat)
{
    switch (internalFormat) {
    case GL_RGBA8:
        return kFormatB8G8R8A8;
    case GL_RGB8:
        return kFormatB8G8R8X8;
    case GL_R16F:
        return kFormatR16F;
    case GL_R32F:
        return kFormatR32F;
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        return kFormatDXT1RGB;
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        return kFormatDXT1RGBA;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        return kFormatDXT3RGBA;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        return kFormatDXT5RGBA;
    default:
        return 0;
    }
}

bool TextureExtractorOpenGL::DoExtract()
{
    // The cast gives null for a missing source as well as for a buffer of another back end.
    auto* source = dynamic_cast<RenderTextureBufferOpenGL*>(GetSource());
    if (!source || source->GetTextureName() == 0) {
        Fail(kNoSource);
        return false;
    }
    const uint32_t name = source->GetTextureName();
    const uint32_t target = source->GetTextureTarget();
    const int32_t requested = GetRequestedLevels();
    // Preset so that Fail gets a meaningful code even when there is no queue or the job never ran.
    int32_t code = kCopyFailed;
    const bool read = m_queue && m_queue->Call([&] { return ReadLevels(name, target, requested, code); },
                                              kDeviceWaitMs);
    if (!read) {
        Zel::LogError("TextureExtractorOpenGL::DoExtract> the texture was not read back (code %d)", code);
        Fail(code);
    }
    return read;
}

bool TextureExtractorOpenGL::ReadLevels(uint32_t name, uint32_t target, int32_t requested, int32_t& code)
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY) {
        code = kMultisampled;
        return false;
    }
    // GL errors stay pending until read, so an older one would make the check after the copies
    // fail. The count is capped because a broken context can report errors without end.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // By name where the device can, else bound on the reserved unit.
    const bool dsa = RenderTextureBufferOpenGL::UsesDirectStateAccess();
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    if (!dsa) {
        const SystemTextureMap* map = SystemTextureMap::GetPublished();
        // Falls back to unit 0 when no map is published or its first entry has a negative unit.
        const int32_t unit = map && map->Get(0).unit >= 0 ? map->Get(0).unit : 0;
        glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        glBindTexture(target, name);
    }
    // Level queries and image reads reject GL_TEXTURE_CUBE_MAP and need a single face; binding and
    // texture parameters still take the cube target itself.
    const GLenum face = cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X) : GLenum(target);
    auto levelValue = [&](int32_t level, GLenum what) {
        // A query that GL refuses leaves this at 0, which the callers treat as an absent level or
        // format.
        GLint v = 0;
        if (dsa)
            glGetTextureLevelParameteriv(name, level, what, &v);
        else
            glGetTexLevelParameteriv(face, level, what, &v);
        return v;
    };
    auto level0 = [&](GLenum what) { return levelValue(0, what); };
    // Each exit after the bind goes through here, so the unit is left unbound; the code is written
    // on failure only.
    auto finish = [&](bool ok, int32_t failure) {
        if (!dsa)
            glBindTexture(target, 0);
        if (!ok)
            code = failure;
        return ok;
    };
    const GLint internal = level0(GL_TEXTURE_INTERNAL_FORMAT);
    const int32_t format = FormatOfInternal(uint32_t(internal));
    if (format == 0)
        return finish(false, kFormatNotSupported);
    GLint maxLevel = 0;
    if (dsa)
        glGetTextureParameteriv(name, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    else
        glGetTexParameteriv(target, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    // Added in 64 bits because the maximum level may be as large as INT32_MAX. With 12 levels
    // requested and a maximum level of 8, 9 are tried.
    const int32_t levels = std::min<int64_t>(requested, int64_t(maxLevel) + 1);
    if (levels < 1)
        return finish(false, kNoLevels);
    const GLint width = level0(GL_TEXTURE_WIDTH);
    const GLint height = level0(GL_TEXTURE_HEIGHT);
    const bool compressed = level0(GL_TEXTURE_COMPRESSED) != 0;
    std::vector<std::vector<uint8_t>> blocks;
    // Rows must be packed tightly to match the byte counts below: a GL_R16F row of 3 texels is 6
    // bytes, but the default alignment of 4 would pad it to 8 and overrun the block.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int32_t l = 0; l < levels; ++l) {
        const GLint w = levelValue(l, GL_TEXTURE_WIDTH);
        const GLint h = levelValue(l, GL_TEXTURE_HEIGHT);
        if (w <= 0 || h <= 0)
            break; // a level the texture does not hold
        uint64_t bytes = 0;
        if (compressed) {
            // Asked of GL because block compression rounds up: a 2x2 DXT1 level still takes a
            // whole 8-byte block.
            const GLint size = levelValue(l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE);
            bytes = size > 0 ? uint64_t(size) : 0;
        } else {
            bytes = uint64_t(w) * uint64_t(h) * (format == kFormatR16F ? 2u : 4u);
        }
        if (bytes == 0 || bytes > (uint64_t{1} << 31))
            return finish(false, kCopyFailed);
        std::vector<uint8_t> block(static_cast<size_t>(bytes));
        const GLsizei room = GLsizei(block.size());
        // The B, G, R, A bytes the format names, or its one channel.
        const GLenum pixels = format == kFormatR16F || format == kFormatR32F ? GL_RED : GL_BGRA;
        const GLenum type = format == kFormatR16F   ? GL_HALF_FLOAT
                            : format == kFormatR32F ? GL_FLOAT
                                                    : GL_UNSIGNED_BYTE;
        // glGetTextureImage returns all six faces of a cube map, while the block has room for one.
        if (dsa && cube) {
            // Face +X, as on the other paths: the first layer of the cube.
            if (compressed)
                glGetCompressedTextureSubImage(name, l, 0, 0, 0, w, h, 1, room, block.data());
            else
                glGetTextureSubImage(name, l, 0, 0, 0, w, h, 1, pixels, type, room, block.data());
        } else if (dsa) {
            if (compressed)
                glGetCompressedTextureImage(name, l, room, block.data());
            else
                glGetTextureImage(name, l, pixels, type, room, block.data());
        } else if (compressed) {
            // These older calls take no buffer size, so the block must already be large enough.
            glGetCompressedTexImage(face, l, block.data());
        } else {
            glGetTexImage(face, l, pixels, type, block.data());
        }
        blocks.push_back(std::move(block));
    }
    if (blocks.empty())
        return finish(false, kNoLevels);
    // One check covers all the copies, since an error stays pending; a single failed level
    // discards the whole result.
    if (glGetError() != GL_NO_ERROR)
        return finish(false, kCopyFailed);
    SetLevels(std::move(blocks));
    SetFormat(format);
    SetSize(uint32_t(width), uint32_t(height));
    return finish(true, 0);
}

} // namespace E2
