#pragma once

#include "GLDeviceQueue.h"
#include "frame/DrawInterface.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace E2 {

class RenderContextOpenGL;
class RenderTextureBufferOpenGL;
class VertexArrayObject;

// Screen-space quads and raw primitive ranges on the OpenGL device. The quad
// programs ("QuadBlit" with its four variant defines) and the interface
// programs ("UIShader" by texture count and vertex-only alpha) are built from
// the non-material shader sources of the shader folder on first use; the
// quad's "SizeData" and "BlitData" blocks (points 18 and 19) go to the next
// places of the OpenGL buffer manager's draw ring, as a chunk's transform
// does, so a quad never rewrites what an earlier one reads; without the ring
// they are the context's shared blocks, or (no manager, or a context index
// that has none) small buffers of the interface's own. The interface's
// "ScaleOffset" (point 20) takes the ring the same way.
//
// The quad needs no vertex data, but a core context draws only with a vertex
// array bound, and vertex arrays are not shared between contexts: each thread
// that draws a quad gets an empty one of its own on its first quad, recorded
// in the interface's table. ReleaseThreadVertexArrays lets every recorded one
// go and starts a new generation, so a thread's slot from before is never
// used again: its next quad makes a new array.
//
// Locks: the array lock is a leaf lock; no GL call is made under it.
class DrawInterfaceOpenGL : public DrawInterface
{
public:
    static constexpr uint32_t kScaleOffsetBinding = 20;
    static constexpr int32_t kUIPrograms = 6;
    static constexpr uint32_t kSizeDataBinding = 18;
    static constexpr uint32_t kBlitDataBinding = 19;
    static constexpr int32_t kVariants = 16;
    static constexpr size_t kMaxShaderBytes = 1u << 20;

    // The shader folder holds "Shaders/NonMaterial/<API folder>/QuadBlit.vsh"
    // and ".fsh"; the API folders are tried most specific first.
    // The queue deletes a thread's vertex array released elsewhere.
    explicit DrawInterfaceOpenGL(std::string shaderFolder, GLDeviceQueueRef queue = nullptr);
    ~DrawInterfaceOpenGL() override;

    // The draw interface of the server's draw code (OpenGL contexts only).
    bool DrawArrays(int32_t category, RenderContext* context, int32_t primitive, int32_t first, int32_t count) override;
    bool DrawIndexed(int32_t category, RenderContext* context, int32_t primitive, int32_t first,
                     int32_t count) override;
    bool DrawQuad(int32_t category, RenderContext* context, RenderTextureBuffer* texture, bool masked,
                  const float colour[4], const float lower[2], const float upper[2], int32_t value) override;
    DrawInterfaceOpenGL(const DrawInterfaceOpenGL&) = delete;
    DrawInterfaceOpenGL& operator=(const DrawInterfaceOpenGL&) = delete;

    // The GL mode of an engine primitive index (0 for one beyond the table).
    static uint32_t PrimitiveMode(int32_t primitive);
    // multisampled 8, colour 4, masked 2, layered 1.
    static int32_t QuadVariant(bool colour, bool masked, bool multisampled, bool layered);

    // With the caller's program and vertex array bound: commits the context's
    // state and draws the range.
    void DrawArrays(RenderContextOpenGL* context, int32_t primitive, int32_t first, int32_t count);
    void DrawIndexed(RenderContextOpenGL* context, int32_t primitive, int32_t first, int32_t count);
    // One quad from lower to upper (0 to 1 across the bound frame) with the
    // texture on unit 0 (none: opaque white), scaled by the colour or, masked,
    // the colour through the texture's alpha. False when no program could be
    // built or the texture has no device texture.
    bool DrawQuad(RenderContextOpenGL* context, const RenderTextureBufferOpenGL* texture, bool masked,
                  const float colour[4], const float lower[2], const float upper[2], int32_t value);

    // The program of a variant, built on first use; 0 when it cannot be.
    uint32_t GetQuadProgram(int32_t variant);
    // The interface program for 0 to 2 textures, with or without vertex-only
    // alpha, built on first use; 0 when it cannot be.
    uint32_t GetUIProgram(int32_t textureCount, bool vertexOnlyAlpha);
    // Makes the interface's "ScaleOffset" block current at its binding: a
    // place of its own in the buffer manager's draw ring, else the context's
    // shared block, else a buffer of the interface's own.
    bool LoadScaleOffset(RenderContextOpenGL* context, const float scaleOffset[4]);
    // Compiles the two stages' full texts and links them, where a context is
    // current; 0 on failure, logged under the caller's name.
    static uint32_t LinkProgram(const std::string& vertexText, const std::string& fragmentText, const std::string& name,
                                const char* caller);
    // The folders relative to the shader root the sources are looked for in.
    static std::vector<std::string> ApiFolders(int32_t versionCode);
    // With the program current: the four-vertex strip the "QuadBlit" vertex
    // shader makes its quad from, on the calling thread's empty vertex array,
    // after the context's state is committed. False without a vertex array.
    bool DrawProgramStrip(RenderContextOpenGL* context, uint32_t program);
    // Frees the device objects (the device thread, context current).
    void Release();
    // Lets every thread's quad vertex array go (each is deleted on the thread
    // that made it, or by the device queue).
    void ReleaseThreadVertexArrays();
    // The vertex arrays recorded for the threads that drew quads.
    int32_t GetThreadVertexArrayCount() const;
    // The calling thread's quad vertex array name, 0 before its first quad.
    uint32_t GetThreadVertexArrayName() const;
    // Quads that sent their "BlitData" block.
    uint64_t GetBlitUploads() const { return m_blitUploads.load(); }
    // Quads whose blocks went through the buffer manager's draw ring.
    uint64_t GetRingQuads() const { return m_ringQuads.load(); }

private:
    bool ReadSource(const char* name, const char* extension, std::string& out) const;
    // The calling thread's quad vertex array with a reference for the caller,
    // made on its first quad; null when none could be made.
    VertexArrayObject* AcquireThreadVertexArray();
    bool EnsureResources();
    // Compiles and links the two stages with the defines; 0 on failure.
    uint32_t BuildProgram(const char* baseName, const std::string& programName,
                          const std::vector<const char*>& defines);

    std::string m_folder;
    GLDeviceQueueRef m_queue;
    uint32_t m_programs[kVariants] = {};
    bool m_failed[kVariants] = {};
    const uint64_t m_id; // tells this interface's thread slots from another's
    mutable std::mutex m_arrayLock;
    std::vector<VertexArrayObject*> m_threadArrays; // one reference each
    uint64_t m_generation = 1;
    std::atomic<uint64_t> m_blitUploads{0};
    std::atomic<uint64_t> m_ringQuads{0};
    uint32_t m_sizeBuffer = 0;
    uint32_t m_blitBuffer = 0;
    uint32_t m_white = 0;
    uint32_t m_uiPrograms[kUIPrograms] = {};
    bool m_uiFailed[kUIPrograms] = {};
    uint32_t m_scaleOffsetBuffer = 0;
};

} // namespace E2
