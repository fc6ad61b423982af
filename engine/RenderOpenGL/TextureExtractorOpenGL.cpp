#include "TextureExtractorOpenGL.h"

#include "RenderTextureBufferOpenGL.h"
#include "log/ZelLogChannel.h"
#include "textures/SharedTextureManager.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

namespace E2 {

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
    auto* source = dynamic_cast<RenderTextureBufferOpenGL*>(GetSource());
    if (!source || source->GetTextureName() == 0) {
        Fail(kNoSource);
        return false;
    }
    const uint32_t name = source->GetTextureName();
    const uint32_t target = source->GetTextureTarget();
    const int32_t requested = GetRequestedLevels();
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
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    const SystemTextureMap* map = SystemTextureMap::GetPublished();
    const int32_t unit = map && map->Get(0).unit >= 0 ? map->Get(0).unit : 0;
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(target, name);
    const GLenum face = target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X) : GLenum(target);
    auto level0 = [&](GLenum what) {
        GLint v = 0;
        glGetTexLevelParameteriv(face, 0, what, &v);
        return v;
    };
    auto finish = [&](bool ok, int32_t failure) {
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
    glGetTexParameteriv(target, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    const int32_t levels = std::min<int64_t>(requested, int64_t(maxLevel) + 1);
    if (levels < 1)
        return finish(false, kNoLevels);
    const GLint width = level0(GL_TEXTURE_WIDTH);
    const GLint height = level0(GL_TEXTURE_HEIGHT);
    const bool compressed = level0(GL_TEXTURE_COMPRESSED) != 0;
    std::vector<std::vector<uint8_t>> blocks;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int32_t l = 0; l < levels; ++l) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(face, l, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(face, l, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0)
            break; // a level the texture does not hold
        uint64_t bytes = 0;
        if (compressed) {
            GLint size = 0;
            glGetTexLevelParameteriv(face, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
            bytes = size > 0 ? uint64_t(size) : 0;
        } else {
            bytes = uint64_t(w) * uint64_t(h) * (format == kFormatR16F ? 2u : 4u);
        }
        if (bytes == 0 || bytes > (uint64_t{1} << 31))
            return finish(false, kCopyFailed);
        std::vector<uint8_t> block(static_cast<size_t>(bytes));
        if (compressed)
            glGetCompressedTexImage(face, l, block.data());
        else if (format == kFormatR16F)
            glGetTexImage(face, l, GL_RED, GL_HALF_FLOAT, block.data());
        else if (format == kFormatR32F)
            glGetTexImage(face, l, GL_RED, GL_FLOAT, block.data());
        else // the B, G, R, A bytes the format names
            glGetTexImage(face, l, GL_BGRA, GL_UNSIGNED_BYTE, block.data());
        blocks.push_back(std::move(block));
    }
    if (blocks.empty())
        return finish(false, kNoLevels);
    if (glGetError() != GL_NO_ERROR)
        return finish(false, kCopyFailed);
    SetLevels(std::move(blocks));
    SetFormat(format);
    SetSize(uint32_t(width), uint32_t(height));
    return finish(true, 0);
}

} // namespace E2
