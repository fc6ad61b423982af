#pragma once

#include "GLDeviceQueue.h"
#include "buffers/RenderChunk.h"
#include "frame/ViewUniformData.h"

#include <cstdint>

namespace E2 {

class DrawMethod;
class GLSLProgramOpenGL;
class RenderContextOpenGL;
class VertexArrayObject;
struct NodeInstanceRecord;

// What a material gives the OpenGL chunk draw: the program for a vertex
// layout and draw method (none: the chunk is not drawn), and the binding of
// its parameter blocks, textures and buffer blocks before the draw. The
// material proxies of the back end implement it beside MaterialProxy.
class MaterialProgramSourceOpenGL
{
public:
    virtual ~MaterialProgramSourceOpenGL() = default;
    virtual GLSLProgramOpenGL* GetShaderFor(const VertexDecl* decl, const DrawMethod& method) = 0;
    virtual void BindForDraw(RenderContextOpenGL* context, GLSLProgramOpenGL* program, NodeInstanceRecord* node) = 0;
};

// The camera of the view being drawn, which a node's "TransformBuffer" is
// made from: set by the view's draw before its lists run, on the thread
// that draws.
struct ChunkViewCamera
{
    ViewUniformData::CameraValues camera;
    Vector3 mainPosition;
    bool ownMainView = true;
};
void SetChunkViewCamera(const ChunkViewCamera& camera);
const ChunkViewCamera& GetChunkViewCamera();

// The OpenGL chunk proxy the draw lists call for every visible chunk: makes
// sure its buffers are loaded, keeps a vertex array for the chunk (on the
// thread that made it), takes the material's program for the draw method,
// sends the node's "TransformBuffer" (and in the debug-output pass a colour
// of the proxy's own in "ObjectDebugOutputData"), lets the material bind its
// inputs and draws, instanced for two or more instances. Runs where the device context
// is current.
class ChunkProxyOpenGL : public ChunkProxy
{
public:
    // Flag bits: the geometry changed (0 to 2), the chunk may be drawn
    // without an index buffer (16), the vertex buffer needs no load check (17).
    static constexpr uint32_t kGeometryChanged = 0x7;
    static constexpr uint32_t kDrawWithoutIndices = 1u << 16;
    static constexpr uint32_t kNoLoadCheck = 1u << 17;
    // Override bits: wireframe (0), no culling (1).
    static constexpr uint8_t kOverrideWireframe = 1;
    static constexpr uint8_t kOverrideNoCull = 2;

    explicit ChunkProxyOpenGL(GLDeviceQueueRef queue);
    ~ChunkProxyOpenGL() override;

    void Draw(DrawListContext& context, const DrawMethod& method, MaterialProxy* material, NodeInstanceRecord* node,
              int32_t instances) override;
    // The same draw for a render context of this back end; false when
    // nothing was drawn.
    bool DrawChunk(RenderContextOpenGL* context, const DrawMethod& method, MaterialProxy* material,
                   NodeInstanceRecord* node, int32_t instances);
    // Loads the buffers when needed and sets the vertex array up; false when
    // the chunk cannot be drawn.
    bool Prepare(RenderContextOpenGL* context);
    // A proxy sharing the vertex array; it prepares itself on its first draw.
    ChunkProxyOpenGL* Clone() const;
    ChunkProxy* Copy() const override { return Clone(); }

    bool IsPrepared() const { return m_prepared; }
    VertexArrayObject* GetVertexArray() const { return m_array; }
    uint8_t overrides = 0;

private:
    GLDeviceQueueRef m_queue;
    VertexArrayObject* m_array = nullptr;
    bool m_prepared = false;
};

} // namespace E2
