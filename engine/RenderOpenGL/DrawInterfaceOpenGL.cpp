/*
 * Draws arrays, indexed primitives and screen quads with OpenGL, and builds the shader programs
 * for quads and interface draws. Programs are read from files, linked on first request and cached
 * by variant. A quad goes from resource creation and program choice through its uniform blocks to
 * a four-vertex strip. Uniform data tries the buffer manager's draw ring first, then the shared
 * blocks, then buffers owned here. Each thread has its own vertex array, matched by interface id
 * and generation under m_arrayLock. The GL calls need a current context on the calling thread.
 */
#include "DrawInterfaceOpenGL.h"

#include "RenderBufferManagerOpenGL.h"

#include "RenderContextOpenGL.h"
#include "RenderTextureBufferOpenGL.h"
#include "VertexArrayOpenGL.h"
#include "buffers/RenderBufferManager.h"
#include "context/RenderStateTables.h"
#include "log/ZelLogChannel.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace E2 {

namespace {

// Serves both as the base name of the shader files and as the start of each quad program's name.
constexpr const char* kQuadName = "QuadBlit";

struct VariantDefine
{
    // The same bits that QuadVariant sets; the two have to agree, or a program is built with the
    // wrong defines.
    int32_t bit;
    const char* define;
};
// In the order the program name carries them.
constexpr VariantDefine kDefines[] = {{8, "MULTISAMPLED"}, {4, "DO_COLOR"}, {2, "DO_MASKED"}, {1, "USE_LAYERS"}};

// On failure the shader is deleted and 0 returned, so the caller has nothing to free; on success
// the caller owns the shader.
GLuint Compile(GLenum stage, const std::string& text, const std::string& name, const char* caller)
{
    GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        Zel::LogError("%s> %s did not compile: %s", caller, name.c_str(), log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Ids start at 1 and are handed out once, so a slot left behind by a destroyed interface cannot
// match a new one made at the same address.
std::atomic<uint64_t> g_nextInterface{1};

// A thread's quad vertex array of one interface, valid while the interface's
// generation is the one it was made in.
struct ThreadArraySlot
{
    uint64_t interface;
    uint64_t generation;
    VertexArrayObject* array;
};
// The slots hold plain pointers without a reference of their own; the interface's table owns it. A
// slot's array may be used only after its generation has been compared under m_arrayLock.
thread_local std::vector<ThreadArraySlot> t_arraySlots;

// The pointer goes into the thread's vector, so it is good only until the next push_back.
ThreadArraySlot* FindSlot(uint64_t interface)
{
    for (ThreadArraySlot& slot : t_arraySlots)
        if (slot.interface == interface)
            return &slot;
    return nullptr;
}

} // namespace

DrawInterfaceOpenGL::DrawInterfaceOpenGL(std::string shaderFolder, GLDeviceQueueRef queue)
    : m_folder(std::move(shaderFolder)), m_queue(std::move(queue)), m_id(g_nextInterface.fetch_add(1))
{
}

DrawInterfaceOpenGL::~DrawInterfaceOpenGL()
{
    // Only the vertex arrays go here; programs, buffers and the white texture are deleted in
    // Release.
    ReleaseThreadVertexArrays();
}

void DrawInterfaceOpenGL::ReleaseThreadVertexArrays()
{
    // The table is swapped out under the lock and released after it, so no array is released while
    // the lock is held. An array that a draw still holds lives on until that draw drops its own
    // reference.
    std::vector<VertexArrayObject*> arrays;
    {
        std::lock_guard<std::mutex> hold(m_arrayLock);
        arrays.swap(m_threadArrays);
        ++m_generation; // every thread's slot is stale from now on
    }
    for (VertexArrayObject* array : arrays)
        array->Release();
}

int32_t DrawInterfaceOpenGL::GetThreadVertexArrayCount() const
{
    std::lock_guard<std::mutex> hold(m_arrayLock);
    return int32_t(m_threadArrays.size());
}

// Answers for the calling thread only: 0 when it has no array for this interface or the one it had
// is from an earlier generation.
uint32_t DrawInterfaceOpenGL::GetThreadVertexArrayName() const
{
    std::lock_guard<std::mutex> hold(m_arrayLock);
    const ThreadArraySlot* slot = FindSlot(m_id);
    return slot && slot->generation == m_generation ? slot->array->GetName() : 0;
}

// Returns the calling thread's array with a reference the caller must release, or null when set-up
// fails. A thread's first call, or its first after ReleaseThreadVertexArrays, makes a new array;
// later ones find it through the slot.
VertexArrayObject* DrawInterfaceOpenGL::AcquireThreadVertexArray()
{
    {
        std::lock_guard<std::mutex> hold(m_arrayLock);
        ThreadArraySlot* slot = FindSlot(m_id);
        if (slot && slot->generation == m_generation) {
            slot->array->AddRef();
            return slot->array;
        }
    }
    // Made outside the lock: set-up is GL work on this thread's context.
    auto* array = new VertexArrayObject(m_queue);
    array->Claim();
    // No buffers and no declaration: the quad reads no vertex attributes, but a core profile
    // context still needs a vertex array bound to draw.
    if (!array->Setup(0, 0, nullptr)) {
        array->Release();
        return nullptr;
    }
    // The generation is read again under this second lock. If ReleaseThreadVertexArrays ran during
    // the set-up, the array joins the new table with the new generation and is not taken for a
    // stale one.
    std::lock_guard<std::mutex> hold(m_arrayLock);
    array->AddRef(); // the table's
    m_threadArrays.push_back(array);
    ThreadArraySlot* slot = FindSlot(m_id);
    if (!slot) {
        // The zero generation and null array are placeholders, filled in below before the lock is
        // let go.
        t_arraySlots.push_back({m_id, 0, nullptr});
        slot = &t_arraySlots.back();
    }
    slot->generation = m_generation;
    slot->array = array;
    return array;
}

// Lists the folders from the most specific to the plainest, the last being the shader folder
// itself. Code 40600 gives all four, 30300 leaves out OpenGL41, and 30200 gives only "OpenGL" and
// the empty name.
std::vector<std::string> DrawInterfaceOpenGL::ApiFolders(int32_t versionCode)
{
    std::vector<std::string> folders;
    if (versionCode >= 40100)
        folders.push_back("OpenGL/OpenGL41");
    if (versionCode >= 30300)
        folders.push_back("OpenGL/OpenGL33");
    folders.push_back("OpenGL");
    folders.push_back("");
    return folders;
}

uint32_t DrawInterfaceOpenGL::PrimitiveMode(int32_t primitive)
{
    return static_cast<uint32_t>(PrimitiveTable().Value(primitive));
}

// Packs the four choices into 0 to 15. A coloured, layered quad that is neither masked nor
// multisampled is 4 | 1 = 5.
int32_t DrawInterfaceOpenGL::QuadVariant(bool colour, bool masked, bool multisampled, bool layered)
{
    return (multisampled ? 8 : 0) | (colour ? 4 : 0) | (masked ? 2 : 0) | (layered ? 1 : 0);
}

// The first file that opens decides the result: if it is empty, too large or unreadable, the
// search ends with false and does not go on to a plainer folder.
bool DrawInterfaceOpenGL::ReadSource(const char* name, const char* extension, std::string& out) const
{
    int32_t major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Builds the code ApiFolders expects: version 4.1 becomes (4 * 100 + 1) * 100 = 40100.
    for (const std::string& api : ApiFolders((major * 100 + minor) * 100)) {
        std::string path = m_folder + "/Shaders/NonMaterial/";
        if (!api.empty())
            path += api + "/";
        path += std::string(name) + extension;
        std::ifstream file(path, std::ios::binary);
        if (!file)
            continue;
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        // tellg gives -1 on failure, which the signed test catches before the cast to unsigned.
        if (size <= 0 || uint64_t(size) > kMaxShaderBytes) {
            Zel::LogError("DrawInterfaceOpenGL::GetQuadProgram> %s is empty or too large", path.c_str());
            return false;
        }
        file.seekg(0);
        out.assign(size_t(size), '\0');
        if (!file.read(out.data(), size)) {
            Zel::LogError("DrawInterfaceOpenGL::GetQuadProgram> %s could not be read", path.c_str());
            return false;
        }
        return true;
    }
    Zel::LogError("DrawInterfaceOpenGL::GetQuadProgram> no %s%s under %s/Shaders/NonMaterial", name, extension,
                  m_folder.c_str());
    return false;
}

// Both stages share one base name and one set of defines. Returns 0 when either file cannot be
// read or the program does not build; the name serves only for log messages.
uint32_t DrawInterfaceOpenGL::BuildProgram(const char* baseName, const std::string& name,
                                           const std::vector<const char*>& defines)
{
    std::string vertexText, fragmentText;
    if (!ReadSource(baseName, ".vsh", vertexText) || !ReadSource(baseName, ".fsh", fragmentText))
        return 0;
    // GLSL wants #version ahead of everything else, so it opens the text and the shader files must
    // not carry one. Line numbers in a compile log count these lines too: with two defines they
    // run three ahead of the file's.
    std::string preamble = "#version 330 core\n";
    for (const char* define : defines) {
        preamble += "#define ";
        preamble += define;
        preamble += " 1\n";
    }
    return LinkProgram(preamble + vertexText, preamble + fragmentText, name, "DrawInterfaceOpenGL::BuildProgram");
}

// Returns a program the caller owns, or 0 after logging. The fragment stage is not compiled when
// the vertex stage failed, so one broken shader gives one message.
uint32_t DrawInterfaceOpenGL::LinkProgram(const std::string& vertexText, const std::string& fragmentText,
                                          const std::string& name, const char* caller)
{
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexText, name + ".vsh", caller);
    const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragmentText, name + ".fsh", caller) : 0;
    GLuint program = 0;
    if (vs && fs) {
        program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(program, sizeof log, nullptr, log);
            Zel::LogError("%s> %s did not link: %s", caller, name.c_str(), log);
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Deleting a shader that is attached only marks it: OpenGL frees it together with the program.
    // After a failed link this removes it at once.
    if (vs)
        glDeleteShader(vs);
    if (fs)
        glDeleteShader(fs);
    return program;
}

// Returns the cached program of a variant, building it on the first request; 0 for a variant out
// of range or one that did not build.
uint32_t DrawInterfaceOpenGL::GetQuadProgram(int32_t variant)
{
    if (variant < 0 || variant >= kVariants)
        return 0;
    // A recorded failure returns the 0 in m_programs, so a broken shader is not read, compiled and
    // logged again for every quad.
    if (m_programs[variant] || m_failed[variant])
        return m_programs[variant];
    std::string name = kQuadName;
    std::vector<const char*> defines;
    for (const VariantDefine& d : kDefines)
        if (variant & d.bit)
            defines.push_back(d.define);
    // The suffixes follow the order of kDefines. Variant 6 becomes "QuadBlit-color-mask", with
    // DO_COLOR and DO_MASKED defined.
    if (variant & 8)
        name += "-ms";
    if (variant & 4)
        name += "-color";
    if (variant & 2)
        name += "-mask";
    if (variant & 1)
        name += "-lyr";
    const GLuint program = BuildProgram(kQuadName, name, defines);
    if (!program) {
        m_failed[variant] = true;
        return 0;
    }
    const GLuint size = glGetUniformBlockIndex(program, "SizeData");
    // A block that the variant does not use can be missing from the linked program, which is no
    // error.
    if (size != GL_INVALID_INDEX)
        glUniformBlockBinding(program, size, kSizeDataBinding);
    const GLuint blit = glGetUniformBlockIndex(program, "BlitData");
    if (blit != GL_INVALID_INDEX)
        glUniformBlockBinding(program, blit, kBlitDataBinding);
    // glUniform1i writes to the program in use, so the program is made current for it. Afterwards
    // none is, and a draw has to call glUseProgram itself.
    glUseProgram(program);
    const GLint sampler = glGetUniformLocation(program, "texture0");
    if (sampler >= 0)
        glUniform1i(sampler, 0);
    glUseProgram(0);
    m_programs[variant] = program;
    return program;
}

// Works as GetQuadProgram does, for interface draws with 0 to 2 textures; other counts give 0. The
// program is not left in use.
uint32_t DrawInterfaceOpenGL::GetUIProgram(int32_t textureCount, bool vertexOnlyAlpha)
{
    if (textureCount < 0 || textureCount > 2)
        return 0;
    // Two slots per texture count, the odd one for vertex-only alpha: one texture without it is 2,
    // two textures with it are 5.
    const int32_t index = textureCount * 2 + (vertexOnlyAlpha ? 1 : 0);
    if (m_uiPrograms[index] || m_uiFailed[index])
        return m_uiPrograms[index];
    std::string name = "UIShader";
    std::vector<const char*> defines;
    if (textureCount == 1) {
        name += "-tex";
        defines.push_back("USE_TEX0");
    } else if (textureCount == 2) {
        name += "-tex2";
        defines.push_back("USE_TEX0");
        defines.push_back("USE_TEX1");
    }
    if (vertexOnlyAlpha) {
        name += "-voa";
        defines.push_back("VERTEX_ONLY_ALPHA");
    }
    const GLuint program = BuildProgram("UIShader", name, defines);
    if (!program) {
        m_uiFailed[index] = true;
        return 0;
    }
    const GLuint block = glGetUniformBlockIndex(program, "ScaleOffset");
    if (block != GL_INVALID_INDEX)
        glUniformBlockBinding(program, block, kScaleOffsetBinding);
    glUseProgram(program);
    // Ties texture0 to unit 0 and texture1 to unit 1, the units where the caller has to bind its
    // textures.
    for (int32_t unit = 0; unit < textureCount; ++unit) {
        const GLint sampler = glGetUniformLocation(program, unit == 0 ? "texture0" : "texture1");
        if (sampler >= 0)
            glUniform1i(sampler, unit);
    }
    glUseProgram(0);
    m_uiPrograms[index] = program;
    return program;
}

// Sends the four floats, 16 bytes, by the first route that works: the draw ring, the shared block
// of this context, or a buffer of this interface. Only the shared block route can return false.
bool DrawInterfaceOpenGL::LoadScaleOffset(RenderContextOpenGL* context, const float scaleOffset[4])
{
    static const Zel::PString kScaleOffsetName("ScaleOffset");
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    // Each interface draw's transform at a place of its own in the draw ring
    // (no device job, no rewrite of what an earlier draw reads).
    if (auto* ring = dynamic_cast<RenderBufferManagerOpenGL*>(buffers))
        if (ring->StreamDrawBlock(context, kScaleOffsetBinding, scaleOffset, 16))
            return true;
    // Without a context the index is -1 for the shared block lookup.
    const int32_t index = context ? context->GetContextIndex() : -1;
    if (buffers && buffers->FindSharedBlock(kScaleOffsetName, index))
        return buffers->UpdateSharedBlock(context, kScaleOffsetName, scaleOffset, 16, false, true);
    // The last route makes its buffer on first use and rewrites it for each draw, so it serves
    // where neither the ring nor a shared block is to be had.
    if (!m_scaleOffsetBuffer) {
        glGenBuffers(1, &m_scaleOffsetBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, m_scaleOffsetBuffer);
        glBufferData(GL_UNIFORM_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, m_scaleOffsetBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, 16, scaleOffset);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // The indexed binding point is what the program reads; the plain GL_UNIFORM_BUFFER binding
    // above only serves the upload.
    glBindBufferBase(GL_UNIFORM_BUFFER, kScaleOffsetBinding, m_scaleOffsetBuffer);
    return true;
}

bool DrawInterfaceOpenGL::DrawArrays(int32_t category, RenderContext* context, int32_t primitive, int32_t first,
                                     int32_t count)
{
    auto* own = dynamic_cast<RenderContextOpenGL*>(context);
    // A null context, one of another back end, or an empty range is refused before anything is
    // counted, so the statistics hold only draws that were issued.
    if (!own || count <= 0)
        return false;
    CountPrimitiveDraw(own->Statistics(), category, uint8_t(primitive), count, 1);
    DrawArrays(own, primitive, first, count);
    return true;
}

bool DrawInterfaceOpenGL::DrawIndexed(int32_t category, RenderContext* context, int32_t primitive, int32_t first,
                                      int32_t count)
{
    auto* own = dynamic_cast<RenderContextOpenGL*>(context);
    if (!own || count <= 0)
        return false;
    CountPrimitiveDraw(own->Statistics(), category, uint8_t(primitive), count, 1);
    DrawIndexed(own, primitive, first, count);
    return true;
}

// A null texture is allowed and draws the plain colour, but a texture of another back end is
// refused, since it would otherwise pass as null and be drawn untextured. The draw is counted only
// once it has succeeded.
bool DrawInterfaceOpenGL::DrawQuad(int32_t category, RenderContext* context, RenderTextureBuffer* texture, bool masked,
                                   const float colour[4], const float lower[2], const float upper[2], int32_t value)
{
    auto* own = dynamic_cast<RenderContextOpenGL*>(context);
    auto* glTexture = dynamic_cast<RenderTextureBufferOpenGL*>(texture);
    if (!own || (texture && !glTexture))
        return false;
    if (!DrawQuad(own, glTexture, masked, colour, lower, upper, value))
        return false;
    CountDraw(own->Statistics(), category, 2); // the strip's two triangles
    return true;
}

bool DrawInterfaceOpenGL::EnsureResources()
{
    // The white texture is created last, so its name stands for the whole set. Release zeroes it,
    // and the next quad makes everything again.
    if (m_white)
        return true;
    glGenBuffers(1, &m_sizeBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, m_sizeBuffer);
    // 16 bytes hold the quad's rectangle, four floats.
    glBufferData(GL_UNIFORM_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &m_blitBuffer);
    glBindBuffer(GL_UNIFORM_BUFFER, m_blitBuffer);
    // 28 bytes of data, rounded up for the block's std140 size.
    glBufferData(GL_UNIFORM_BUFFER, 32, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // What an untextured quad samples.
    const uint32_t white = 0xFFFFFFFFu;
    glGenTextures(1, &m_white);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    // The default minification filter expects mipmaps; with one level the texture would be
    // incomplete and not sample as white. The nearest filter and the maximum level of 0 avoid
    // that.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return m_sizeBuffer && m_blitBuffer && m_white;
}

void DrawInterfaceOpenGL::DrawArrays(RenderContextOpenGL* context, int32_t primitive, int32_t first, int32_t count)
{
    // Changes to the desired state reach the device only through Commit. Without a context the
    // draw uses the state the device already has.
    if (context)
        context->GetStateOpenGL()->Commit();
    glDrawArrays(PrimitiveMode(primitive), first, count);
}

void DrawInterfaceOpenGL::DrawIndexed(RenderContextOpenGL* context, int32_t primitive, int32_t first, int32_t count)
{
    if (context)
        context->GetStateOpenGL()->Commit();
    // The offset is in bytes and an index takes two: first = 6 starts at byte 12 of the bound
    // index buffer.
    glDrawElements(PrimitiveMode(primitive), count, GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(uintptr_t(first) * 2u));
}

// Picks the program from the colour, mask and texture, binds the texture to unit 0, sends the
// blocks and draws the strip. The colour and both corners are read without a null check. Corners
// are given as fractions of the target, from 0 to 1. False means that nothing was drawn.
bool DrawInterfaceOpenGL::DrawQuad(RenderContextOpenGL* context, const RenderTextureBufferOpenGL* texture, bool masked,
                                   const float colour[4], const float lower[2], const float upper[2], int32_t value)
{
    if (!context || !EnsureResources())
        return false;
    // An exact comparison: only a colour of four ones takes the variant without DO_COLOR, and the
    // slightest tint takes the coloured one.
    const bool white = colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
    // Without a texture there are 0 samples and no layers, so the quad uses the plain 2D variant
    // that the white texture fits.
    const int32_t samples = texture ? texture->GetSampleCount() : 0;
    const bool layered = texture && texture->GetLayers() > 1;
    const GLuint program = GetQuadProgram(QuadVariant(!white, masked, samples > 0, layered));
    if (!program)
        return false;
    if (texture) {
        if (!texture->BindToUnit(0)) {
            Zel::LogError("DrawInterfaceOpenGL::DrawQuad> the texture has no device texture");
            return false;
        }
    } else {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_white);
    }
    // Layout of the block: colour in bytes 0 to 15, a zero float at 16, the value as a float at
    // 20, the sample count as a raw 32-bit integer at 24. The shader's block has to declare the
    // same types in this order.
    unsigned char blit[28] = {};
    std::memcpy(blit, colour, 16);
    const float extra = 0.0f;
    const float parameter = float(value);
    std::memcpy(blit + 16, &extra, 4);
    std::memcpy(blit + 20, &parameter, 4);
    std::memcpy(blit + 24, &samples, 4);
    // Maps fractions of the target to clip space, where -1 to 1 spans it: a lower corner at 0.25
    // becomes -0.5 and an upper one at 0.75 becomes 0.5.
    const float rect[4] = {lower[0] * 2.0f - 1.0f, lower[1] * 2.0f - 1.0f, upper[0] * 2.0f - 1.0f,
                           upper[1] * 2.0f - 1.0f};
    // Each quad's blocks go to the next places of the buffer manager's draw
    // ring, so no quad rewrites bytes an earlier one (still queued) reads.
    // Off the drawing thread, or without the ring: the context's shared
    // "BlitData" and "SizeData" blocks when the manager has them for it, the
    // quad's own buffers otherwise.
    static const Zel::PString kBlitName("BlitData");
    static const Zel::PString kSizeName("SizeData");
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    const int32_t index = context->GetContextIndex();
    // A plain white quad without a texture reads no "BlitData": what is
    // bound stays.
    const bool sendBlit = texture || masked || !white;
    // Counts the quads that need "BlitData", whichever route the block then takes.
    if (sendBlit)
        m_blitUploads.fetch_add(1);
    auto* ring = dynamic_cast<RenderBufferManagerOpenGL*>(buffers);
    // The block is 32 bytes in std140: the whole of it is bound.
    unsigned char blitBlock[32] = {};
    std::memcpy(blitBlock, blit, sizeof blit);
    const bool streamed =
        ring && (!sendBlit || ring->StreamDrawBlock(context, kBlitDataBinding, blitBlock, sizeof blitBlock)) &&
        ring->StreamDrawBlock(context, kSizeDataBinding, rect, sizeof rect);
    // Both blocks must have gone to the ring. If the second found no place, the quad falls through
    // and sends both again by another route, so the program does not read one new block beside an
    // old one.
    if (streamed) {
        m_ringQuads.fetch_add(1);
    } else if (buffers && buffers->FindSharedBlock(kBlitName, index) && buffers->FindSharedBlock(kSizeName, index)) {
        // The shared route sends only the 28 bytes of data. A failed update ends the quad here,
        // before it could be drawn with an earlier quad's rectangle or colour.
        if ((sendBlit && !buffers->UpdateSharedBlock(context, kBlitName, blit, sizeof blit, false, true)) ||
            !buffers->UpdateSharedBlock(context, kSizeName, rect, sizeof rect, false, true)) {
            Zel::LogError("DrawInterfaceOpenGL::DrawQuad> the quad's blocks did not reach the device");
            return false;
        }
    } else {
        if (sendBlit) {
            glBindBuffer(GL_UNIFORM_BUFFER, m_blitBuffer);
            glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof blit, blit);
        }
        glBindBufferBase(GL_UNIFORM_BUFFER, kBlitDataBinding, m_blitBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, m_sizeBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof rect, rect);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        glBindBufferBase(GL_UNIFORM_BUFFER, kSizeDataBinding, m_sizeBuffer);
    }
    return DrawProgramStrip(context, program);
}

// Draws four vertices with the given program and the thread's attribute-less vertex array; the
// caller must have bound textures and uniform blocks. The program is set here because building one
// leaves none in use.
bool DrawInterfaceOpenGL::DrawProgramStrip(RenderContextOpenGL* context, uint32_t program)
{
    VertexArrayObject* array = AcquireThreadVertexArray();
    if (!array)
        return false; // no vertex array, no quad
    array->BindCached();
    glUseProgram(program);
    // Committed after the bindings and directly before the draw, so the strip is drawn in the
    // state the context last asked for.
    if (context)
        context->GetStateOpenGL()->Commit();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    VertexArrayObject::Unbind();
    // Gives back the reference from AcquireThreadVertexArray; the interface's table keeps its own
    // for the next quad.
    array->Release();
    return true;
}

// Deletes the GL objects and zeroes their names, so a second call finds nothing to delete. It
// needs a current context that shares these objects.
void DrawInterfaceOpenGL::Release()
{
    for (uint32_t& p : m_programs) {
        if (p)
            glDeleteProgram(p);
        p = 0;
    }
    // Threads still holding slots see the new generation on their next quad and make a fresh
    // array.
    ReleaseThreadVertexArrays();
    if (m_sizeBuffer)
        glDeleteBuffers(1, &m_sizeBuffer);
    if (m_blitBuffer)
        glDeleteBuffers(1, &m_blitBuffer);
    if (m_white)
        glDeleteTextures(1, &m_white);
    for (uint32_t& p : m_uiPrograms) {
        if (p)
            glDeleteProgram(p);
        p = 0;
    }
    if (m_scaleOffsetBuffer)
        glDeleteBuffers(1, &m_scaleOffsetBuffer);
    // The zeros also tell EnsureResources and LoadScaleOffset to create their buffers again if
    // drawing goes on.
    m_sizeBuffer = m_blitBuffer = m_white = m_scaleOffsetBuffer = 0;
}

} // namespace E2
