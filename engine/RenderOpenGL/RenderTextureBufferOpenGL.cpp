/*
 * Makes GL textures, render targets and sampler objects for the engine and keeps their memory
 * count. Public calls hand their GL work to the device queue and wait for its result; an upload
 * may instead run on a loading thread's own context. Each job builds a complete new object, checks
 * it for GL errors, and then puts its name into an atomic member that the bind calls read. The
 * replaced texture is deleted on the device. Textures are handled either by name or through a
 * binding on a reserved unit, depending on one process-wide switch and the texture storage
 * extension.
 */
#include "RenderTextureBufferOpenGL.h"

#include "context/RenderStateTables.h"
#include "interface/RenderInterfaceValues.h"
#include "log/ZelLogChannel.h"
#include "textures/SharedTextureManager.h"
#include "views/RenderViewManager.h"

#include <GL/glew.h>

#include <algorithm>

namespace E2 {

namespace {

// The unit textures are bound on while they are made: the reserved
// "textureInit" unit, so the draw code's units keep their textures.
GLenum InitUnit()
{
    // Without a published map, or with a negative unit in it, unit 0 is used. Callers make this
    // unit active and leave it so.
    const SystemTextureMap* map = SystemTextureMap::GetPublished();
    const int32_t unit = map ? map->Get(0).unit : -1;
    return GL_TEXTURE0 + GLenum(unit >= 0 ? unit : 0);
}

// Clears errors left by earlier calls, so that the check at the end of a job reports that job's
// own. The count is bounded because glGetError can go on returning errors when no context is
// usable.
void DrainErrors()
{
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// 1 is nearest and 2 is linear; any other value takes the fallback, and a fallback that is not 2
// means nearest.
GLint Filter(int32_t value, int32_t fallback)
{
    const int32_t f = value == 1 || value == 2 ? value : fallback;
    return f == 2 ? GL_LINEAR : GL_NEAREST;
}

// Joins the two engine filters into GL's single minification value: 2 within a level and 1 between
// levels give GL_LINEAR_MIPMAP_NEAREST. A texture without levels must get a plain filter, as a
// mipmap filter would make GL demand a full chain.
GLint MinFilter(int32_t minFilter, int32_t mipFilter, bool hasLevels, const SamplerDefaults& d)
{
    const bool linear = Filter(minFilter, d.minFilter) == GL_LINEAR;
    if (!hasLevels)
        return linear ? GL_LINEAR : GL_NEAREST;
    const bool mipLinear = Filter(mipFilter, d.mipFilter) == GL_LINEAR;
    if (linear)
        return mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

// 1 is clamp to edge, which also serves when the value and the fallback are both outside 1 to 4.
GLint Address(int32_t value, int32_t fallback)
{
    const int32_t a = value >= 1 && value <= 4 ? value : fallback;
    switch (a) {
    case 2:
        return GL_CLAMP_TO_BORDER;
    case 3:
        return GL_REPEAT;
    case 4:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_CLAMP_TO_EDGE;
    }
}

// Either extension will do, since both use the same parameter names and values.
bool HasAnisotropy()
{
    return GLEW_ARB_texture_filter_anisotropic || GLEW_EXT_texture_filter_anisotropic;
}

// The sampler description on the bound texture of the target (or on the
// named texture by name). Without levels the texture ends at level 0
// whatever mip filter was asked for; a compare
// index of 0 leaves the texture's compare state alone; wrap T is set on
// two-dimensional, volume and cube textures, wrap R on volumes only.
void ApplySampler(GLenum target, const SamplerDesc& s, bool hasLevels, GLuint byName = 0)
{
    const SamplerDefaults d = GetSamplerDefaults();
    // The bound texture's, or (with a name) that texture's by name.
    auto seti = [&](GLenum parameter, GLint value) {
        if (byName)
            glTextureParameteri(byName, parameter, value);
        else
            glTexParameteri(target, parameter, value);
    };
    seti(GL_TEXTURE_MIN_FILTER, MinFilter(s.minFilter, s.mipFilter, hasLevels, d));
    if (!hasLevels)
        seti(GL_TEXTURE_MAX_LEVEL, 0);
    seti(GL_TEXTURE_MAG_FILTER, Filter(s.magFilter, d.magFilter));
    if (HasAnisotropy()) {
        // Zero or less means the default, and the result is capped at the device's limit: 16 on a
        // device that allows 8 sets 8. Values up to 1 are not written, since 1 is GL's initial
        // state and means no anisotropy.
        const float anisotropy = s.maxAnisotropy > 0.0f ? s.maxAnisotropy : d.maxAnisotropy;
        float most = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
        if (anisotropy > 1.0f && most > 1.0f)
            byName ? glTextureParameterf(byName, GL_TEXTURE_MAX_ANISOTROPY, std::min(anisotropy, most))
                   : glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, std::min(anisotropy, most));
    }
    // The engine's index counts from 1 and the table's from 0, so index 3 reads entry 2.
    if (s.comparison != 0) {
        // An index past the table compares with 0, as the table gives.
        const GLint function =
            s.comparison >= 1 && s.comparison <= 8 ? GLint(CompareFunctionTable().Value(s.comparison - 1)) : 0;
        seti(GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        seti(GL_TEXTURE_COMPARE_FUNC, function);
    }
    seti(GL_TEXTURE_WRAP_S, Address(s.address[0], d.address[0]));
    if (target == GL_TEXTURE_2D || target == GL_TEXTURE_3D || target == GL_TEXTURE_CUBE_MAP)
        seti(GL_TEXTURE_WRAP_T, Address(s.address[1], d.address[1]));
    if (target == GL_TEXTURE_3D)
        seti(GL_TEXTURE_WRAP_R, Address(s.address[2], d.address[2]));
}

// The seven parameters a texture that drops levels carries over, in the
// order they are read.
struct SavedParameters
{
    // These are GL's own initial values for a texture. Anisotropy stays at 1 if the device lacks
    // the extension, because it is then neither read nor written.
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
    GLint maxLevel = 1000;
    GLint magFilter = GL_LINEAR;
    GLfloat anisotropy = 1.0f;
    GLint wrap[3] = {GL_REPEAT, GL_REPEAT, GL_REPEAT};
};

// Reads from the texture bound to the target on the active unit, so it has to run before the new
// texture is bound there.
SavedParameters SaveParameters(GLenum target)
{
    SavedParameters p;
    glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &p.minFilter);
    glGetTexParameteriv(target, GL_TEXTURE_MAX_LEVEL, &p.maxLevel);
    glGetTexParameteriv(target, GL_TEXTURE_MAG_FILTER, &p.magFilter);
    if (HasAnisotropy())
        glGetTexParameterfv(target, GL_TEXTURE_MAX_ANISOTROPY, &p.anisotropy);
    glGetTexParameteriv(target, GL_TEXTURE_WRAP_S, &p.wrap[0]);
    glGetTexParameteriv(target, GL_TEXTURE_WRAP_T, &p.wrap[1]);
    glGetTexParameteriv(target, GL_TEXTURE_WRAP_R, &p.wrap[2]);
    return p;
}

// The saved parameters on the bound texture of `levels` levels; its top
// level is never past its last, so a mutable texture stays complete.
void RestoreParameters(GLenum target, const SavedParameters& p, int32_t levels)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, p.minFilter);
    // A texture of 10 levels saves a last level of 9; cut to 4 levels it gets min(9, 3) = 3. A
    // lower limit that was set on purpose is kept.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, std::min<GLint>(p.maxLevel, levels - 1));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, p.magFilter);
    if (HasAnisotropy())
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, p.anisotropy);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, p.wrap[0]);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, p.wrap[1]);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, p.wrap[2]);
}

// The same by name, for the direct-state-access path.
SavedParameters SaveParametersOf(GLuint texture)
{
    SavedParameters p;
    glGetTextureParameteriv(texture, GL_TEXTURE_MIN_FILTER, &p.minFilter);
    glGetTextureParameteriv(texture, GL_TEXTURE_MAX_LEVEL, &p.maxLevel);
    glGetTextureParameteriv(texture, GL_TEXTURE_MAG_FILTER, &p.magFilter);
    if (HasAnisotropy())
        glGetTextureParameterfv(texture, GL_TEXTURE_MAX_ANISOTROPY, &p.anisotropy);
    glGetTextureParameteriv(texture, GL_TEXTURE_WRAP_S, &p.wrap[0]);
    glGetTextureParameteriv(texture, GL_TEXTURE_WRAP_T, &p.wrap[1]);
    glGetTextureParameteriv(texture, GL_TEXTURE_WRAP_R, &p.wrap[2]);
    return p;
}

// Keep this in step with RestoreParameters: the same seven parameters and the same cap on the last
// level, so that both paths give equal textures.
void RestoreParametersOf(GLuint texture, const SavedParameters& p, int32_t levels)
{
    glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, p.minFilter);
    glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, std::min<GLint>(p.maxLevel, levels - 1));
    glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, p.magFilter);
    if (HasAnisotropy())
        glTextureParameterf(texture, GL_TEXTURE_MAX_ANISOTROPY, p.anisotropy);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_S, p.wrap[0]);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_T, p.wrap[1]);
    glTextureParameteri(texture, GL_TEXTURE_WRAP_R, p.wrap[2]);
}

// Shared by all texture buffers and atomic because upload jobs on several threads read it. The
// jobs also require texture storage before they work by name.
std::atomic<bool> g_textureDirectStateAccess{false};

// GL's size rule for a level, halving and rounding down but not below 1: 300 x 5 at level 3 is 37
// x 1.
int32_t LevelExtent(int32_t size, int32_t level)
{
    return std::max(1, size >> level);
}

} // namespace

RenderTextureBufferOpenGL::RenderTextureBufferOpenGL(GLDeviceQueueRef queue,
                                                     std::shared_ptr<TextureMemoryOpenGL> memory)
    : m_queue(std::move(queue)), m_memory(std::move(memory))
{
}

// Both calls pass zero: the first sends the texture's name to the device for deletion, the second
// takes its bytes off the shared count.
RenderTextureBufferOpenGL::~RenderTextureBufferOpenGL()
{
    ReplaceTexture(0, 0);
    CountMemory(0);
}

// The exchange hands the old size to one caller, so the same bytes are not released twice. A size
// of zero records nothing, which lets the destructor use the same path.
void RenderTextureBufferOpenGL::CountMemory(uint64_t bytes, bool counted)
{
    const uint64_t before = m_memorySize.exchange(bytes);
    if (!m_memory)
        return;
    if (before)
        m_memory->RecordRelease(before);
    if (bytes)
        m_memory->RecordAllocation(bytes, counted);
}

// Publishes the new name before the old one is queued for deletion. The job holds the old name by
// value and so does not depend on this object, which may be gone when it runs. Name 0 drops the
// texture without a successor.
void RenderTextureBufferOpenGL::ReplaceTexture(uint32_t name, uint32_t target)
{
    const uint32_t old = m_texture.exchange(name);
    m_textureTarget.store(target);
    if (old == 0 || !m_queue)
        return;
    // A closed queue means the context went, and its textures with it.
    m_queue->Post([old] {
        const GLuint n = old;
        glDeleteTextures(1, &n);
    });
}

void RenderTextureBufferOpenGL::SetDirectStateAccess(bool arb)
{
    g_textureDirectStateAccess.store(arb);
}

bool RenderTextureBufferOpenGL::UsesDirectStateAccess()
{
    return g_textureDirectStateAccess.load();
}

// Zero means the combination has no device format, and callers must treat it as a refusal. Colour
// formats are looked up by index, where 6 gives GL_RGBA8, and index 0 or one past the table gives
// zero. A kind other than colour or depth with stencil is taken as plain depth.
uint32_t RenderTextureBufferOpenGL::TargetInternalFormat(int32_t kind, const RenderTargetDesc& desc)
{
    if (kind == kTargetColour) {
        static constexpr GLenum kColour[] = {0,        GL_R8,     GL_R16F,    GL_R32F,   GL_RGB565, GL_RGB8,
                                             GL_RGBA8, GL_RGB16F, GL_RGBA16F, GL_RGB32F, GL_RGBA32F};
        return desc.colourFormat < std::size(kColour) ? kColour[desc.colourFormat] : 0;
    }
    const bool stencil = kind == kTargetDepthStencil;
    switch (desc.depthFormat) {
    case 1:
        return stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    case 2:
        // 32-bit integer depth has no stencil variant.
        return stencil ? 0 : GL_DEPTH_COMPONENT32;
    case 3:
        return stencil ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
    default:
        return 0;
    }
}

bool RenderTextureBufferOpenGL::LoadTextureData(const MipSource& images, const TextureDesc& desc,
                                                const SamplerDesc& sampler, bool background)
{
    (void)background;
    if (!m_queue) {
        Zel::LogError("RenderTextureBufferOpenGL::LoadTextureData> no device");
        return false;
    }
    // A loading thread uploads on its own context; any other on the device.
    const bool ok = m_queue->CallLoad([&] { return Upload(images, desc, sampler); }, kDeviceWaitMs);
    if (!ok)
        Zel::LogError("RenderTextureBufferOpenGL::LoadTextureData> \"%s\" was not made on the device",
                      GetDebugName().TextOrEmpty());
    return ok;
}

// Runs with a GL context current. A failure at any check returns before the members change, so a
// texture made earlier stays in use.
bool RenderTextureBufferOpenGL::Upload(const MipSource& images, const TextureDesc& desc, const SamplerDesc& sampler)
{
    const GLTextureFormat& format = GLTextureFormatOf(desc.pixelFormat);
    if (format.internalFormat == 0) {
        Zel::LogError("RenderTextureBufferOpenGL::Upload> format %d has no device format", desc.pixelFormat);
        return false;
    }
    // Compressed data is passed on as it is and not unpacked in software, so the device has to
    // support the format itself.
    if (format.compressed && !GLEW_EXT_texture_compression_s3tc) {
        Zel::LogError("RenderTextureBufferOpenGL::Upload> the device has no compressed format %s", format.engineName);
        return false;
    }
    GLenum target = 0;
    int32_t faces = 1;
    GLint most = 0;
    if (desc.kind == 0) {
        target = GL_TEXTURE_2D;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    } else if (desc.kind == 2) {
        target = GL_TEXTURE_CUBE_MAP;
        faces = 6;
        glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &most);
    } else {
        // Volumes (kind 1) have no upload of their slices here.
        Zel::LogError("RenderTextureBufferOpenGL::Upload> texture kind %d is not made here", desc.kind);
        return false;
    }
    // The limit was read for this kind of texture, as cube maps have their own. GL also requires
    // the faces of a cube map to be square.
    if (desc.width <= 0 || desc.height <= 0 || desc.width > most || desc.height > most ||
        (faces == 6 && desc.width != desc.height)) {
        Zel::LogError("RenderTextureBufferOpenGL::Upload> size %d x %d does not fit the device (at most %d)",
                      desc.width, desc.height, most);
        return false;
    }
    if (!images.HasSlices() || images.sliceCount < faces || images.levelsProvided < 1) {
        Zel::LogError("RenderTextureBufferOpenGL::Upload> the image set has %d faces and %d levels, %d faces needed",
                      images.sliceCount, images.levelsProvided, faces);
        return false;
    }
    // Counts the levels down to 1 x 1 along the larger side: 300 x 5 gives 9, since 300 >> 8 is 1
    // and 300 >> 9 is 0.
    int32_t chain = 1;
    while ((std::max(desc.width, desc.height) >> chain) > 0)
        ++chain;
    // The smallest count wins, so a set that announces 9 levels but provides 4 makes a texture of
    // 4. GL rejects storage with more levels than the size allows.
    const int32_t levels = std::min({images.levelsProvided, std::max(images.levelCount, 1), chain});
    const bool storage = GLEW_ARB_texture_storage;
    // By name where the device can (it then has texture storage too).
    const bool dsa = g_textureDirectStateAccess.load() && storage;
    const GLenum type = PixelTypeOf(format.internalFormat);

    DrainErrors();
    GLuint name = 0;
    if (dsa)
        glCreateTextures(target, 1, &name);
    else
        glGenTextures(1, &name);
    if (name == 0) {
        Zel::LogError("RenderTextureBufferOpenGL::Upload> the device gave no texture name");
        return false;
    }
    // The bound path works through this unit until the texture is unbound at the end; the named
    // path leaves the unit bindings as they are.
    if (!dsa) {
        glActiveTexture(InitUnit());
        glBindTexture(target, name);
    }
    // Image rows are packed without gaps. GL's initial alignment of 4 would read a row of five
    // 3-byte pixels as 16 bytes instead of 15 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Storage for all levels and faces is fixed here in one call, and the loop then fills it.
    // Without the extension the loop allocates each level as it uploads it.
    if (dsa)
        glTextureStorage2D(name, levels, format.internalFormat, desc.width, desc.height);
    else if (storage)
        glTexStorage2D(target, levels, format.internalFormat, desc.width, desc.height);
    uint64_t memory = 0;
    // Level by level, every face of a level before the next level.
    for (int32_t l = 0; l < levels; ++l) {
        const GLsizei w = LevelExtent(desc.width, l);
        const GLsizei h = LevelExtent(desc.height, l);
        const uint64_t bytes = TextureLevelBytes(format, w, h);
        for (int32_t f = 0; f < faces; ++f) {
            uint8_t** slice = images.SliceAt(f);
            const uint8_t* data = slice ? *MipSource::LevelAt(slice, l) : nullptr;
            // GL numbers the six face targets consecutively from positive X, so the face index can
            // be added.
            const GLenum face = faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f) : target;
            // Counted before the test for data, because storage is allocated for a level even when
            // no pixels are supplied.
            memory += bytes;
            if (dsa) {
                if (!data)
                    continue;
                // A cube map's faces are the layers of its levels.
                if (faces == 6 && format.compressed)
                    glCompressedTextureSubImage3D(name, l, 0, 0, f, w, h, 1, format.internalFormat, GLsizei(bytes),
                                                  data);
                else if (faces == 6)
                    glTextureSubImage3D(name, l, 0, 0, f, w, h, 1, format.pixelFormat, type, data);
                else if (format.compressed)
                    glCompressedTextureSubImage2D(name, l, 0, 0, w, h, format.internalFormat, GLsizei(bytes), data);
                else
                    glTextureSubImage2D(name, l, 0, 0, w, h, format.pixelFormat, type, data);
            } else if (storage) {
                if (!data)
                    continue; // allocated, left undefined
                if (format.compressed)
                    glCompressedTexSubImage2D(face, l, 0, 0, w, h, format.internalFormat, GLsizei(bytes), data);
                else
                    glTexSubImage2D(face, l, 0, 0, w, h, format.pixelFormat, type, data);
            } else if (format.compressed) {
                // Each call here allocates and fills one face of one level. With no data the
                // uncompressed call below still allocates the level and leaves its contents
                // undefined.
                glCompressedTexImage2D(face, l, format.internalFormat, w, h, 0, GLsizei(bytes), data);
            } else {
                glTexImage2D(face, l, GLint(format.internalFormat), w, h, 0, format.pixelFormat, type, data);
            }
        }
    }
    // The level range has to end at the last level made. GL's initial limit of 1000 would count a
    // mutable texture with a shortened chain as incomplete, and it would not sample properly.
    if (dsa) {
        glTextureParameteri(name, GL_TEXTURE_BASE_LEVEL, 0);
        glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, levels - 1);
    } else {
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    }
    if (m_debugLabels && GLEW_KHR_debug) {
        // The length of -1 tells GL that the label ends with a zero. An unnamed texture gets a
        // fixed label.
        const char* label = GetDebugName().TextOrEmpty();
        glObjectLabel(GL_TEXTURE, name, -1, *label ? label : "loadedTexture");
    }
    // Comes after the level range on purpose: a texture with one level has its range cut to level
    // 0 and gets a filter without mipmaps.
    ApplySampler(target, sampler, levels > 1, dsa ? name : 0);
    if (!dsa)
        glBindTexture(target, 0);
    // One check covers everything since the errors were drained. The new name is not published
    // yet, so it can be deleted directly in this context.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        Zel::LogError("RenderTextureBufferOpenGL::Upload> the device refused the texture (0x%x)", unsigned(error));
        glDeleteTextures(1, &name);
        return false;
    }
    // Whole before any context can bind it.
    m_queue->SettleLoad();
    m_internalFormat.store(format.internalFormat);
    ReplaceTexture(name, target);
    CountMemory(memory);
    // Full levels are those the image set announces, resident levels those on the device. A set
    // that announces 9 and provides 4 gives 9 and 4.
    m_fullLevels.store(std::max(images.levelCount, levels));
    m_resident.exchange(levels);
    return true;
}

bool RenderTextureBufferOpenGL::CreateTarget(RenderContext* context, int32_t kind, const RenderTargetDesc& desc)
{
    if (!TargetFits(kind, desc))
        return false;
    // The device texture is made before the base class builds its target, because a target object
    // refuses a buffer without one.
    if (!m_queue || !m_queue->Call([&] { return MakeTargetTexture(kind, desc); }, kDeviceWaitMs)) {
        Zel::LogError("RenderTextureBufferOpenGL::CreateTarget> no device texture for a target of kind %d (%u x %u)",
                      kind, desc.width, desc.height);
        return false;
    }
    if (!RenderTextureBuffer::CreateTarget(context, kind, desc))
        return false;
    // Passes on the count the device granted, which may be lower than the description asked for.
    SetSampleCount(m_targetSamples);
    return true;
}

bool RenderTextureBufferOpenGL::MakeTargetTexture(int32_t kind, const RenderTargetDesc& desc)
{
    const GLenum internal = TargetInternalFormat(kind, desc);
    if (internal == 0)
        return false;
    GLint most = 0, layersMost = 0, colourSamples = 0, depthSamples = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layersMost);
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colourSamples);
    glGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depthSamples);
    // Both limits are held to the smaller, so colour and depth of one frame match.
    const GLint samplesMost = std::min(colourSamples, depthSamples);
    // A device without real multisampling makes every target single-sampled.
    const GLsizei samples =
        samplesMost < 2 ? 0 : std::min<GLsizei>(RenderTargetDesc::SampleCount(desc.multisampleIndex), samplesMost);
    // A layer count of zero or less means one layer, which gives a plain texture and not an array.
    const int32_t layers = std::max(desc.layers, 1);
    if (desc.width == 0 || desc.height == 0 || desc.width > uint32_t(most) || desc.height > uint32_t(most) ||
        layers > layersMost)
        return false;
    const GLsizei w = GLsizei(desc.width), h = GLsizei(desc.height);
    // The texture's target follows from samples and layers together; the creation call below and
    // later binds have to use the same one.
    GLenum target = 0;
    if (samples > 0)
        target = layers > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE;
    else
        target = layers > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    // The pixel format and type only matter for the empty upload's validity.
    GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    // GL checks that format and type suit the internal format even when no pixels are passed, so
    // depth formats need their matching pair. An internal format not named below is a plain
    // integer depth.
    if (kind != kTargetColour) {
        format = kind == kTargetDepthStencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
        type = internal == GL_DEPTH24_STENCIL8     ? GL_UNSIGNED_INT_24_8
               : internal == GL_DEPTH32F_STENCIL8  ? GL_FLOAT_32_UNSIGNED_INT_24_8_REV
               : internal == GL_DEPTH_COMPONENT32F ? GL_FLOAT
                                                   : GL_UNSIGNED_INT;
    }
    DrainErrors();
    GLuint name = 0;
    glGenTextures(1, &name);
    glActiveTexture(InitUnit());
    glBindTexture(target, name);
    switch (target) {
    case GL_TEXTURE_2D:
        glTexImage2D(target, 0, GLint(internal), w, h, 0, format, type, nullptr);
        break;
    case GL_TEXTURE_2D_ARRAY:
        glTexImage3D(target, 0, GLint(internal), w, h, layers, 0, format, type, nullptr);
        break;
    case GL_TEXTURE_2D_MULTISAMPLE:
        // The last argument asks for fixed sample positions. GL wants this setting to be equal
        // across the textures attached to one framebuffer, so every multisampled target uses the
        // same value.
        glTexImage2DMultisample(target, samples, internal, w, h, GL_TRUE);
        break;
    default:
        glTexImage3DMultisample(target, samples, internal, w, h, layers, GL_TRUE);
        break;
    }
    // Multisampled textures take no filter or wrap settings. Setting them would raise a GL error,
    // and the check below would then throw the target away.
    if (samples == 0) {
        // One level, sampled as it is.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
        // The filter must not use mipmaps, as the target has a single level.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(target, 0);
    // A refused size, format or sample count shows up here. The name is deleted at once and any
    // earlier texture stays in place.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return false;
    }
    if (m_debugLabels && GLEW_KHR_debug)
        glObjectLabel(GL_TEXTURE, name, -1, "renderTarget");
    m_targetSamples = uint8_t(samples);
    m_internalFormat.store(internal);
    // With 4 samples, one layer, 1024 x 512 and 4 bytes a pixel this counts 5 x 524288 x 4 =
    // 10485760 bytes. A target without multisampling has 0 samples and counts its pixels once.
    ReplaceTexture(name, target);
    // Every sample and layer of the storage, one more for the resolve.
    CountMemory(uint64_t(samples + 1) * uint64_t(layers) * uint64_t(w) * uint64_t(h) * BytesPerPixel(internal), false);
    m_resident.store(1);
    return true;
}

// Needs a context current on the calling thread and leaves the given unit active. A sampler object
// bound to the unit overrides the texture's own filter and wrap settings; with a null sampler the
// unit's sampler binding is not touched.
bool RenderTextureBufferOpenGL::BindToUnit(int32_t unit, RenderTextureSampler* sampler) const
{
    const GLuint name = m_texture.load();
    if (unit < 0 || name == 0)
        return false;
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(m_textureTarget.load(), name);
    if (sampler)
        sampler->BindSampler(unit);
    return true;
}

// The exchange takes the name out of the object, and the job carries it by value, since it may run
// after the object is gone.
RenderTextureSamplerOpenGL::~RenderTextureSamplerOpenGL()
{
    const GLuint name = m_sampler.exchange(0);
    if (name && m_queue)
        m_queue->Post([name] { glDeleteSamplers(1, &name); });
}

bool RenderTextureSamplerOpenGL::CreateSampler(bool hasLevels, const SamplerDesc& s)
{
    if (!m_queue)
        return false;
    const bool made = m_queue->Call(
        [&] {
            // The old sampler goes first, inside the device job. If no new name can be had, the
            // member stays 0 and BindSampler returns false.
            const GLuint old = m_sampler.exchange(0);
            if (old)
                glDeleteSamplers(1, &old);
            GLuint name = 0;
            glGenSamplers(1, &name);
            if (name == 0)
                return false;
            const SamplerDefaults d = GetSamplerDefaults();
            glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, MinFilter(s.minFilter, s.mipFilter, hasLevels, d));
            glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, Filter(s.magFilter, d.magFilter));
            // A sampler object overrides the texture's compare state, so comparing has to be
            // switched off explicitly when the index is outside 1 to 8. The function is then
            // unused and gets a fixed value.
            const bool compare = s.comparison >= 1 && s.comparison <= 8;
            glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, compare ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
            glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC,
                                compare ? GLint(CompareFunctionTable().Value(s.comparison - 1)) : GL_NEVER);
            // A sampler object is not tied to a kind of texture, so all three directions are set,
            // unlike in ApplySampler.
            glSamplerParameteri(name, GL_TEXTURE_WRAP_S, Address(s.address[0], d.address[0]));
            glSamplerParameteri(name, GL_TEXTURE_WRAP_T, Address(s.address[1], d.address[1]));
            glSamplerParameteri(name, GL_TEXTURE_WRAP_R, Address(s.address[2], d.address[2]));
            // Stored once all parameters are set, so a thread that binds it meanwhile does not see
            // a half-made sampler.
            m_sampler.store(name);
            return true;
        },
        RenderTextureBufferOpenGL::kDeviceWaitMs);
    if (!made)
        Zel::LogError("RenderTextureSamplerOpenGL::CreateSampler> no device sampler was made");
    return made;
}

bool RenderTextureSamplerOpenGL::BindSampler(int32_t unit)
{
    const GLuint name = m_sampler.load();
    if (unit < 0 || name == 0)
        return false;
    glBindSampler(GLuint(unit), name);
    return true;
}

// With sampler 0 the unit goes back to the settings held by the texture bound there.
bool RenderTextureSamplerOpenGL::UnbindSampler(int32_t unit)
{
    if (unit < 0)
        return false;
    glBindSampler(GLuint(unit), 0);
    return true;
}

// GL keeps one binding per target on each unit, so the texture's own target has to be cleared.
// Before a texture has been made, the two-dimensional one is used.
void RenderTextureBufferOpenGL::UnbindFromUnit(int32_t unit) const
{
    if (unit < 0)
        return;
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(m_textureTarget.load() ? m_textureTarget.load() : GL_TEXTURE_2D, 0);
}

// Returns the GL name of the new, smaller texture and not a level count. Zero means that nothing
// was changed.
uint32_t RenderTextureBufferOpenGL::SetResidentMipCount(int32_t count)
{
    uint32_t made = 0;
    if (!m_queue || !m_queue->Call([&] { return DropLevels(count, made); }, kDeviceWaitMs))
        return 0;
    return made;
}

// Builds a smaller texture from the last levels of the current one, copies them on the GPU and
// swaps the names. It runs on the device thread.
bool RenderTextureBufferOpenGL::DropLevels(int32_t count, uint32_t& made)
{
    const GLuint old = m_texture.load();
    const GLenum target = m_textureTarget.load();
    const GLenum internal = m_internalFormat.load();
    const int32_t resident = m_resident.load();
    // Levels can be dropped but not added here: the new count must be at least 1 and below the
    // resident count. Arrays, multisampled targets and empty buffers are refused.
    if (old == 0 || count < 1 || count >= resident || (target != GL_TEXTURE_2D && target != GL_TEXTURE_CUBE_MAP))
        return false;
    // GPU-side copies need copy image; without it the texture keeps its levels
    // (the framebuffer copy cannot carry compressed blocks).
    if (!GLEW_ARB_copy_image) {
        Zel::LogWarning("RenderTextureBufferOpenGL::SetResidentMipCount> the device cannot copy images; \"%s\" keeps "
                        "%d levels",
                        GetDebugName().TextOrEmpty(), resident);
        return false;
    }
    // The first level that survives. Going from 10 levels to 4 gives 6, so a 1024 x 1024 texture
    // keeps its levels of 16, 8, 4 and 2.
    const int32_t offset = resident - count;
    const int32_t faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    // Size queries through a binding need a single face of a cube map. Its faces are equal in
    // size, so the first one answers for all.
    const GLenum levelTarget = faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X) : target;

    // By name where the device can: no texture unit is touched.
    const bool dsa = g_textureDirectStateAccess.load() && GLEW_ARB_texture_storage;
    GLint width = 0;
    GLint height = 0;
    // Size and parameters are read while the old texture is still at hand; on the bound path the
    // new one replaces it on the unit further down.
    SavedParameters saved;
    if (dsa) {
        glGetTextureLevelParameteriv(old, offset, GL_TEXTURE_WIDTH, &width);
        glGetTextureLevelParameteriv(old, offset, GL_TEXTURE_HEIGHT, &height);
        saved = SaveParametersOf(old);
    } else {
        glActiveTexture(InitUnit());
        glBindTexture(target, old);
        glGetTexLevelParameteriv(levelTarget, offset, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(levelTarget, offset, GL_TEXTURE_HEIGHT, &height);
        saved = SaveParameters(target);
    }
    // A size of zero means that the level does not exist. Nothing has been created yet, so
    // unbinding is all there is to undo.
    if (width <= 0 || height <= 0) {
        if (!dsa)
            glBindTexture(target, 0);
        return false;
    }

    DrainErrors();
    GLuint name = 0;
    uint64_t memory = 0;
    if (dsa || GLEW_ARB_texture_storage) {
        if (dsa) {
            glCreateTextures(target, 1, &name);
            glTextureStorage2D(name, count, internal, width, height);
        } else {
            glGenTextures(1, &name);
            glBindTexture(target, name);
            glTexStorage2D(target, count, internal, width, height);
        }
        // The sum covers one face per level and is multiplied by the number of faces, to match the
        // per-face counting in the other branch.
        for (int32_t l = 0; l < count; ++l)
            memory += TextureLevelBytes(internal, LevelExtent(width, l), LevelExtent(height, l)) * uint64_t(faces);
    } else {
        glGenTextures(1, &name);
        glBindTexture(target, name);
        // Zero bytes per pixel marks a block-compressed format, which has to be allocated through
        // the compressed call with its size in bytes.
        const bool compressed = BytesPerPixel(internal) == 0;
        for (int32_t l = 0; l < count; ++l) {
            const GLsizei w = LevelExtent(width, l);
            const GLsizei h = LevelExtent(height, l);
            const uint64_t bytes = TextureLevelBytes(internal, w, h);
            for (int32_t f = 0; f < faces; ++f) {
                const GLenum face = faces == 6 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f) : target;
                if (compressed)
                    glCompressedTexImage2D(face, l, internal, w, h, 0, GLsizei(bytes), nullptr);
                else
                    glTexImage2D(face, l, GLint(internal), w, h, 0, PixelFormatOf(internal), PixelTypeOf(internal),
                                 nullptr);
                memory += bytes;
            }
        }
    }
    // Old level offset + l becomes new level l. The faces of a cube map count as layers for this
    // call, so one copy moves all six.
    for (int32_t l = 0; l < count; ++l)
        glCopyImageSubData(old, target, offset + l, 0, 0, 0, name, target, l, 0, 0, 0, LevelExtent(width, l),
                           LevelExtent(height, l), faces);
    // The old top level would leave a mutable texture incomplete: the new
    // one ends at its own last level.
    if (dsa) {
        RestoreParametersOf(name, saved, count);
    } else {
        RestoreParameters(target, saved, count);
        glBindTexture(target, 0);
    }
    // On an error only the new texture is deleted; the members still name the old one, which goes
    // on being used with its full set of levels.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        Zel::LogError("RenderTextureBufferOpenGL::SetResidentMipCount> the device refused the copy of \"%s\"",
                      GetDebugName().TextOrEmpty());
        return false;
    }
    // From here on the smaller texture counts as made. The old byte count is released before the
    // new one is recorded, so the total does not hold both.
    m_resident.exchange(count);
    const uint64_t before = m_memorySize.exchange(memory);
    if (m_memory) {
        if (before)
            m_memory->RecordRelease(before);
        m_memory->RecordAllocation(memory, true);
    }
    // The new name is published before the old texture is deleted, so a later bind does not pick
    // up a deleted name. This already runs on the device, so the deletion needs no queue. Target
    // and internal format stay as they were.
    m_texture.store(name);
    glDeleteTextures(1, &old);
    made = name;
    return true;
}

} // namespace E2
