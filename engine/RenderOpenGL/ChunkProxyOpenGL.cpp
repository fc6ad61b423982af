/*
 * Draws one geometry chunk with OpenGL. Prepare loads the buffers and sets up the chunk's vertex
 * array. DrawChunk then takes the material's program, sends the uniform blocks, applies the
 * proxy's state overrides and issues the draw call. The camera lives in a thread-local that
 * SetChunkViewCamera fills, so it has to be set on the drawing thread before chunks with a node
 * are drawn. Program and vertex array are bound before the material binds its inputs, and the
 * render state is committed last, just ahead of the draw.
 */
#include "ChunkProxyOpenGL.h"

#include "DrawInterfaceOpenGL.h"
#include "GLSLProgramOpenGL.h"
#include "RenderBufferManagerOpenGL.h"
#include "RenderContextOpenGL.h"
#include "VertexArrayOpenGL.h"
#include "buffers/RenderBuffer.h"
#include "drawlists/DrawListContext.h"
#include "frame/NodeInstanceRecord.h"
#include "interface/VertexDecl.h"
#include "materials/MaterialProxy.h"
#include "methods/DrawMethod.h"

#include <GL/glew.h>

namespace E2 {

namespace chunkdraw {

// One camera per thread: a thread that has not set it draws with the default-constructed one.
thread_local ChunkViewCamera t_camera;

// Gives 0 both for a null buffer and for device data that is not this back end's static kind, so
// Setup gets 0 for a chunk without indices.
uint32_t BufferName(RenderGeometryBuffer* buffer)
{
    auto* device = buffer ? dynamic_cast<RenderBufferManagerOpenGL::StaticBufferData*>(buffer->GetDeviceBuffer())
                          : nullptr;
    return device ? device->GetName() : 0;
}

// Loaded passes; pending is loaded now; failed (or never loaded) refuses.
bool Loaded(RenderBuffer* buffer)
{
    // A forced load has to return true and also leave the status at 1; either one alone is not
    // enough.
    switch (buffer->GetLoadStatus()) {
    case 1:
        return true;
    case 2:
        return buffer->ForceBufferLoad() && buffer->GetLoadStatus() == 1;
    default:
        return false;
    }
}

// A shared block of this draw alone, at the block's point: each draw its own
// place in the ring, since rewriting the one shared block would wait for the
// draws before it; the shared block where there is no ring.
void SendDrawBlock(RenderContextOpenGL* context, const Zel::PString& name, const void* data, uint32_t bytes)
{
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    if (!buffers)
        return;
    auto* own = dynamic_cast<RenderBufferManagerOpenGL*>(buffers);
    uint32_t point = 0;
    // The order of the tests matters: GetSharedBinding fills the point that StreamDrawBlock uses.
    // If any step fails, the shared block is updated instead.
    if (!own || !buffers->GetSharedBinding(name, &point) || !own->StreamDrawBlock(context, point, data, bytes))
        buffers->UpdateSharedBlock(context, name, data, bytes, false, true);
}

} // namespace chunkdraw

void SetChunkViewCamera(const ChunkViewCamera& camera)
{
    chunkdraw::t_camera = camera;
}

const ChunkViewCamera& GetChunkViewCamera()
{
    return chunkdraw::t_camera;
}

ChunkProxyOpenGL::ChunkProxyOpenGL(GLDeviceQueueRef queue) : m_queue(std::move(queue)) {}

ChunkProxyOpenGL::~ChunkProxyOpenGL()
{
    // Drops this proxy's reference only; clones hold their own on the same array.
    if (m_array)
        m_array->Release();
}

ChunkProxyOpenGL* ChunkProxyOpenGL::Clone() const
{
    auto* copy = new ChunkProxyOpenGL(m_queue);
    copy->SetVertexBuffer(GetVertexBuffer());
    copy->SetIndexBuffer(GetIndexBuffer());
    copy->SetVertexDecl(GetVertexDecl());
    copy->primitive = primitive;
    copy->intParam = intParam;
    copy->flags = flags;
    copy->overrides = overrides;
    // The clone takes its own reference, matching the Release in its destructor. Its m_prepared
    // stays false, so its first DrawChunk goes through Prepare.
    if (m_array) {
        m_array->AddRef();
        copy->m_array = m_array;
    }
    return copy;
}

bool ChunkProxyOpenGL::Prepare(RenderContextOpenGL*)
{
    RenderVertexBuffer* vertices = GetVertexBuffer();
    RenderIndexBuffer* indices = GetIndexBuffer();
    // A buffer of the attribute-less declaration holds no data: its vertex
    // count alone is drawn, without indices.
    const bool countOnly = GetVertexDecl() && GetVertexDecl()->GetKind() == 1;
    // A null index buffer passes only for the count-only declaration or with kDrawWithoutIndices;
    // a vertex buffer and a declaration are needed in every case.
    if (!vertices || !GetVertexDecl() || (!indices && !countOnly && !(flags & kDrawWithoutIndices)))
        return false;
    if (!countOnly && !(flags & kNoLoadCheck) && !chunkdraw::Loaded(vertices))
        return false;
    if (indices && !chunkdraw::Loaded(indices))
        return false;
    // Made on first use, so the array is claimed by the thread that prepares the chunk. OpenGL
    // does not share vertex arrays between contexts.
    if (!m_array)
        m_array = new VertexArrayObject(m_queue);
    if (m_array->GetName() == 0)
        m_array->Claim();
    if (!m_array->IsOwnedHere())
        return false; // another thread's vertex array is never bound here
    if (!m_array->Setup(chunkdraw::BufferName(vertices), chunkdraw::BufferName(indices), GetVertexDecl()))
        return false;
    // Reached only after a successful set-up: an earlier return leaves the geometry-changed bits
    // as they were, so a later draw tries again.
    m_prepared = true;
    flags &= ~kGeometryChanged;
    return true;
}

void ChunkProxyOpenGL::Draw(DrawListContext& context, const DrawMethod& method, MaterialProxy* material,
                            NodeInstanceRecord* node, int32_t instances)
{
    // A context of another back end casts to null, which DrawChunk refuses; its result is dropped
    // here.
    DrawChunk(dynamic_cast<RenderContextOpenGL*>(context.context), method, material, node, instances);
}

bool ChunkProxyOpenGL::DrawChunk(RenderContextOpenGL* context, const DrawMethod& method, MaterialProxy* material,
                                 NodeInstanceRecord* node, int32_t instances)
{
    // A cast across to the second interface of the material proxy; a null material gives null as
    // well and nothing is drawn.
    auto* source = dynamic_cast<MaterialProgramSourceOpenGL*>(material);
    if (!context || !source)
        return false;
    // Any one of the three geometry-changed bits is enough to prepare an already prepared proxy
    // again.
    if ((!m_prepared || (flags & kGeometryChanged)) && !Prepare(context))
        return false;
    GLSLProgramOpenGL* program = source->GetShaderFor(GetVertexDecl(), method);
    if (!program)
        return false;
    m_array->BindCached();
    program->Use();

    if (node) {
        const ChunkViewCamera& view = chunkdraw::t_camera;
        ViewUniformData::NodeValues values;
        values.drawMatrix = node->drawMatrix;
        values.worldPosition = node->worldPosition;
        values.worldOrientation = node->worldOrientation;
        uint8_t transform[ViewUniformData::kTransformBytes];
        ViewUniformData::FillTransformBuffer(view.camera, view.mainPosition, view.ownMainView, values, transform);
        static const Zel::PString kTransformBuffer("TransformBuffer");
        chunkdraw::SendDrawBlock(context, kTransformBuffer, transform, sizeof(transform));
    }
    // The debug-output pass: a stable colour of this proxy's own, from its address.
    if (method.GetDebugRenderMode() == 1 && method.GetDepthKind() == DrawMethod::kNoShadow) {
        // Three overlapping slices of the address give the colour. For 0x12345678 they are 0x34,
        // 0x56 and 0x9E, or 52, 86 and 158, which makes about 0.20, 0.34 and 0.62.
        const uintptr_t identity = reinterpret_cast<uintptr_t>(this);
        const float colour[4] = {float((identity >> 16) & 255) / 255.0f, float((identity >> 8) & 255) / 255.0f,
                                 float((identity >> 2) & 255) / 255.0f, 1.0f};
        static const Zel::PString kDebugOutput("ObjectDebugOutputData");
        chunkdraw::SendDrawBlock(context, kDebugOutput, colour, sizeof(colour));
    }
    source->BindForDraw(context, program, node);

    RenderContextStateOpenGL* state = context->GetStateOpenGL();
    RenderContextState::Block& pending = state->Desired();
    // Read after BindForDraw, so what is put back later includes anything the material set in the
    // desired state.
    const uint8_t wireframe = pending.wireframe;
    const int32_t cullMode = pending.cullMode;
    const bool overridden = (overrides & (kOverrideWireframe | kOverrideNoCull)) != 0;
    if (overrides & kOverrideWireframe)
        pending.wireframe = 1;
    if (overrides & kOverrideNoCull)
        pending.cullMode = 0;
    // The fields were written directly, so the raster state is marked dirty for Commit to take
    // them up.
    if (overridden)
        pending.rasterDirty = ~0u;
    state->Commit();

    const GLenum mode = DrawInterfaceOpenGL::PrimitiveMode(primitive);
    RenderIndexBuffer* indices = GetIndexBuffer();
    // A missing index buffer and one with no elements both give 0 and lead to the unindexed draw.
    const uint32_t indexCount = indices ? indices->GetElementCount() : 0;
    CountPrimitiveDraw(context->Statistics(), 0, primitive,
                       int32_t(indexCount > 0 ? indexCount : GetVertexBuffer()->GetElementCount()), instances);
    if (indexCount > 0) {
        // Counts below 2, zero included, draw a single plain instance.
        if (instances >= 2)
            glDrawElementsInstanced(mode, GLsizei(indexCount), GL_UNSIGNED_SHORT, nullptr, instances);
        else
            glDrawElements(mode, GLsizei(indexCount), GL_UNSIGNED_SHORT, nullptr);
    } else {
        const GLsizei vertexCount = GLsizei(GetVertexBuffer()->GetElementCount());
        if (instances >= 2)
            glDrawArraysInstanced(mode, 0, vertexCount, instances);
        else
            glDrawArrays(mode, 0, vertexCount);
    }

    // Only the desired state is put back here; the device keeps the overridden state until the
    // next Commit, which the dirty bits make apply it.
    if (overridden) {
        pending.wireframe = wireframe;
        pending.cullMode = cullMode;
        pending.rasterDirty = ~0u;
    }
    // The index buffer binding is part of a vertex array's state, so leaving this one bound would
    // let a later bind change it.
    VertexArrayObject::Unbind();
    return true;
}

} // namespace E2
