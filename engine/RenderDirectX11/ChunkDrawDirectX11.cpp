/*
 * Turns chunks, raw ranges and screen quads into Direct3D 11 draw calls. A chunk is prepared once,
 * then each draw binds its buffers, program and uniform blocks, applies the pending render state
 * and issues the call. The view's camera reaches the chunk draw through a per-thread record, so it
 * must be set on the drawing thread before any node is drawn. Separately, the bone matrices of a
 * skinned mesh are written into a caller's block. Draws count their statistics just before the
 * device call, and refuse with false when a needed object is absent.
 */
#include "ChunkDrawDirectX11.h"

#include "DeviceContextDirectX11.h"
#include "GLSLProgramDirectX11.h"
#include "InputLayoutDirectX11.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderContextStateDirectX11.h"
#include "TexturesDirectX11.h"
#include "buffers/RenderBuffer.h"
#include "drawlists/DrawListContext.h"
#include "frame/DrawLightRecord.h"
#include "stages/RenderDrawStage.h"
#include "frame/NodeInstanceRecord.h"
#include "frame/UniformBatch.h"
#include "interface/RenderInterfaceValues.h"
#include "materials/MaterialProxy.h"
#include "methods/DrawMethod.h"
#include "shaders/RenderShaderManager.h"
#include "stats/RenderStatistics.h"

#include <algorithm>
#include <cstring>

namespace E2 {

namespace {

// One copy per thread: a view set on one thread is not seen by another, which keeps the default
// camera until it sets its own.
thread_local ChunkViewDirectX11 t_view;

// Loaded passes; pending is loaded now; failed (or never loaded) refuses.
bool Loaded(RenderBuffer* buffer)
{
    // Status 2 loads the buffer on the spot, and the status is read again afterwards because a
    // load that returns true must also have ended in status 1.
    switch (buffer->GetLoadStatus()) {
    case 1:
        return true;
    case 2:
        return buffer->ForceBufferLoad() && buffer->GetLoadStatus() == 1;
    default:
        return false;
    }
}

void Count(DeviceContextDirectX11* context, int32_t category, uint8_t primitive, int32_t elements, int32_t instances)
{
    CountPrimitiveDraw(context->Statistics(), category, primitive, elements, instances);
}

// Column-major 4 x 4 product a x b.
void Multiply(const float a[16], const float b[16], float out[16])
{
    // Element (row r, column c) lies at c * 4 + r. Since out is written while a and b are still
    // being read, it must not be the same array as either.
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r) {
            float sum = 0;
            for (int32_t k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

} // namespace

void SetChunkViewDirectX11(const ChunkViewDirectX11& view)
{
    t_view = view;
}

const ChunkViewDirectX11& GetChunkViewDirectX11()
{
    return t_view;
}

ChunkProxy* ChunkProxyDirectX11::Copy() const
{
    // The prepared mark is not carried over, so the copy runs its own Prepare at its first draw.
    auto* copy = new ChunkProxyDirectX11();
    copy->SetVertexBuffer(GetVertexBuffer());
    copy->SetIndexBuffer(GetIndexBuffer());
    copy->SetVertexDecl(GetVertexDecl());
    copy->primitive = primitive;
    copy->intParam = intParam;
    copy->flags = flags;
    copy->overrides = overrides;
    return copy;
}

bool ChunkProxyDirectX11::CountOnly() const
{
    return GetVertexDecl() && GetVertexDecl()->GetKind() == 1;
}

bool ChunkProxyDirectX11::Prepare()
{
    RenderVertexBuffer* vertices = GetVertexBuffer();
    RenderIndexBuffer* indices = GetIndexBuffer();
    // A buffer of the attribute-less declaration holds no data: its vertex
    // count alone is drawn, without indices or an input layout.
    const bool countOnly = CountOnly();
    // Indices may be missing in two cases: the declaration is count-only, or the flags word allows
    // a draw without them. A vertex buffer and declaration are needed in every case, since even a
    // count-only draw takes its count from the buffer.
    if (!vertices || !GetVertexDecl() || (!indices && !countOnly && !(flags & kDrawWithoutIndices)))
        return false;
    if (!(flags & kNoLoadCheck)) {
        if (!countOnly && !Loaded(vertices))
            return false;
        // An index buffer that is present must load even for a count-only chunk, although
        // DrawChunk then ignores it.
        if (indices && !Loaded(indices))
            return false;
    }
    if (!countOnly && !EnsureInputLayout(*GetVertexDecl()))
        return false;
    // Nothing in this class clears the mark again, so the load checks and the layout creation are
    // not repeated. A failed Prepare leaves it unset, and the next draw tries again.
    m_prepared = true;
    return true;
}

void ChunkProxyDirectX11::Draw(DrawListContext& context, const DrawMethod& method, MaterialProxy* material,
                               NodeInstanceRecord* node, int32_t instances)
{
    // A point or spot pass's "ObjectLightData" was bound by the draw list.
    DrawChunk(DeviceContextOf(context.context), method, material, node, instances);
}

bool ChunkProxyDirectX11::DrawChunk(DeviceContextDirectX11* context, const DrawMethod& method, MaterialProxy* material,
                                    NodeInstanceRecord* node, int32_t instances)
{
    // The material implements the program source beside MaterialProxy, hence the cross cast. A
    // null material, or one without that interface, gives null and the chunk is refused below.
    auto* source = dynamic_cast<MaterialProgramSourceDirectX11*>(material);
    ID3D11DeviceContext* device = context ? context->GetDeviceContext() : nullptr;
    RenderContextStateDirectX11* state = context ? context->GetState() : nullptr;
    if (!device || !state || !source)
        return false;
    if (!m_prepared && !Prepare())
        return false;
    const bool countOnly = CountOnly();
    RenderIndexBuffer* indices = countOnly ? nullptr : GetIndexBuffer();
    VertexBindCacheDirectX11 binder;
    if (countOnly)
        device->IASetInputLayout(nullptr);
    else if (!binder.Bind(GetVertexBuffer(), indices, GetVertexDecl()))
        return false;
    GLSLProgramDirectX11* program = source->GetShaderFor(GetVertexDecl(), method);
    if (!program || !program->Use())
        return false;

    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    const UniformBatch* batch = UniformBatch::Current();
    // A node's transform has two routes. If the current batch binds it, no separate upload is
    // made; otherwise the block is built here from the thread's view record. Without a node
    // neither happens, and no transform is set by this draw.
    if (node && batch && batch->BindTransform(context, node)) {
        // The view's batch holds the node's record.
    } else if (node && buffers) {
        const ChunkViewDirectX11& view = t_view;
        ViewUniformData::NodeValues values;
        values.drawMatrix = node->drawMatrix;
        values.worldPosition = node->worldPosition;
        values.worldOrientation = node->worldOrientation;
        uint8_t transform[ViewUniformData::kTransformBytes];
        ViewUniformData::FillTransformBuffer(view.camera, view.mainPosition, view.ownMainView, values, transform);
        static const Zel::PString kTransformBuffer("TransformBuffer");
        buffers->UpdateSharedBlock(context, kTransformBuffer, transform, sizeof(transform), false, true);
    }
    // The debug-output pass: a stable colour of this proxy's own, from its address.
    if (buffers && method.GetDebugRenderMode() == 1 && method.GetDepthKind() == DrawMethod::kNoShadow) {
        // The object is at least 4-byte aligned, so the two lowest address bits carry nothing and
        // blue starts at bit 2. Address 0x12345678 gives red 0x34, green 0x56 and blue 0x9E, that
        // is about 0.20, 0.34 and 0.62. Nearby proxies differ mostly in blue and green.
        const uintptr_t identity = reinterpret_cast<uintptr_t>(this);
        const float colour[4] = {float((identity >> 16) & 255) / 255.0f, float((identity >> 8) & 255) / 255.0f,
                                 float((identity >> 2) & 255) / 255.0f, 1.0f};
        static const Zel::PString kDebugOutput("ObjectDebugOutputData");
        buffers->UpdateSharedBlock(context, kDebugOutput, colour, sizeof(colour), false, true);
    }
    source->BindForDraw(context, program, node);
    program->Validate();

    RenderContextState::Block& pending = state->Desired();
    // The pending state outlives this chunk, so the two values are saved before the overrides
    // touch them. From here to the restore below there must be no early return, or the next chunk
    // would inherit the overrides.
    const uint8_t wireframe = pending.wireframe;
    const int32_t cullMode = pending.cullMode;
    const bool overridden = (overrides & (kOverrideWireframe | kOverrideNoCull)) != 0;
    if (overrides & kOverrideWireframe)
        pending.wireframe = 1;
    if (overrides & kOverrideNoCull)
        pending.cullMode = 0;
    if (overridden)
        pending.rasterDirty = ~0u;
    state->SetPrimitive(primitive);
    state->Apply();

    // A zero count covers a count-only chunk, an allowed missing index buffer and an index buffer
    // with no elements; all three draw the vertices in order.
    const uint32_t indexCount = indices ? indices->GetElementCount() : 0;
    if (indexCount > 0) {
        Count(context, 0, primitive, int32_t(indexCount), instances);
        // Any instance count below 2, zero included, takes the plain call and draws once.
        if (instances >= 2)
            device->DrawIndexedInstanced(indexCount, UINT(instances), 0, 0, 0);
        else
            device->DrawIndexed(indexCount, 0, 0);
    } else {
        const uint32_t vertexCount = GetVertexBuffer()->GetElementCount();
        Count(context, 0, primitive, int32_t(vertexCount), instances);
        if (instances >= 2)
            device->DrawInstanced(vertexCount, UINT(instances), 0, 0);
        else
            device->Draw(vertexCount, 0);
    }
    // The device still holds the overridden values at this point. Marking the raster state dirty
    // again lets the next Apply put the restored ones in place.
    if (overridden) {
        pending.wireframe = wireframe;
        pending.cullMode = cullMode;
        pending.rasterDirty = ~0u;
    }
    return true;
}

bool DrawInterfaceDirectX11::DrawArrays(int32_t category, RenderContext* context, int32_t primitive, int32_t first,
                                        int32_t count)
{
    DeviceContextDirectX11* own = DeviceContextOf(context);
    if (!own || !own->GetState() || !own->GetDeviceContext() || count <= 0 || first < 0)
        return false;
    // Only primitive and state are handled here; the program, buffers and input layout must
    // already be bound by the caller.
    own->GetState()->SetPrimitive(uint8_t(primitive));
    own->GetState()->Apply();
    Count(own, category, uint8_t(primitive), count, 1);
    own->GetDeviceContext()->Draw(UINT(count), UINT(first));
    return true;
}

bool DrawInterfaceDirectX11::DrawIndexed(int32_t category, RenderContext* context, int32_t primitive, int32_t first,
                                         int32_t count)
{
    DeviceContextDirectX11* own = DeviceContextOf(context);
    if (!own || !own->GetState() || !own->GetDeviceContext() || count <= 0 || first < 0)
        return false;
    own->GetState()->SetPrimitive(uint8_t(primitive));
    own->GetState()->Apply();
    Count(own, category, uint8_t(primitive), count, 1);
    // The base vertex is 0, so index values are used as stored; first counts indices, not bytes.
    own->GetDeviceContext()->DrawIndexed(UINT(count), UINT(first), 0);
    return true;
}

bool DrawInterfaceDirectX11::DrawQuad(int32_t category, RenderContext* context, RenderTextureBuffer* texture,
                                      bool masked, const float colour[4], const float lower[2], const float upper[2],
                                      int32_t value)
{
    DeviceContextDirectX11* own = DeviceContextOf(context);
    auto* source = dynamic_cast<RenderTextureBufferDirectX11*>(texture);
    RenderShaderManager* shaders = RenderShaderManager::Get();
    // A null texture is allowed and gives an untextured quad, while a non-null texture of another
    // back end is refused.
    if (!own || !own->GetState() || !own->GetDeviceContext() || (texture && !source) || !shaders || !colour || !lower ||
        !upper)
        return false;
    // The comparison is exact: a component of 0.999 already selects the coloured variant and
    // uploads the colour.
    const bool white = colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
    auto* program = dynamic_cast<GLSLProgramDirectX11*>(shaders->GetQuadBlitShader(2, false, !white, masked, false));
    if (!program)
        return false;
    if (source)
        source->BindTexture(0);
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    if (buffers && (source || masked || !white)) {
        struct
        {
            float colour[4];
            float last;
            float value;
            int32_t samples;
        } blit{{colour[0], colour[1], colour[2], colour[3]}, 0.0f, float(value), 0};
        // The struct is copied to the block byte for byte: 16 bytes of colour, then three 4-byte
        // values. Changing a member means changing the shader's block as well.
        static_assert(sizeof(blit) == 28, "the block's bytes");
        static const Zel::PString kBlitData("BlitData");
        buffers->UpdateSharedBlock(context, kBlitData, &blit, sizeof(blit), false, true);
    }
    if (buffers) {
        // Corners come in as 0 to 1 and go out as -1 to 1. A lower corner of (0.25, 0) and an
        // upper corner of (1, 0.5) give (-0.5, -1) and (1, 0).
        const float size[4] = {2 * lower[0] - 1, 2 * lower[1] - 1, 2 * upper[0] - 1, 2 * upper[1] - 1};
        static const Zel::PString kSizeData("SizeData");
        buffers->UpdateSharedBlock(context, kSizeData, size, sizeof(size), false, true);
    }
    // With no input layout the vertex shader receives no attributes, so it has to make the four
    // corners from the vertex number and "SizeData".
    own->GetDeviceContext()->IASetInputLayout(nullptr);
    const bool used = program->Use() && program->Validate();
    if (used) {
        own->GetState()->SetPrimitive(4);
        own->GetState()->Apply();
        Count(own, category, 4, 4, 1);
        own->GetDeviceContext()->Draw(4, 0);
    }
    // Runs whether or not the program could be used, so a refused quad does not leave its texture
    // on unit 0.
    if (source)
        source->UnbindTexture(0);
    return used;
}

int32_t FillInfluenceMatrices(uint8_t* output, uint32_t outputBytes, const InfluenceMeshDirectX11& mesh,
                              const InfluenceDrawDirectX11& draw, int32_t drawKind, int32_t boneCount,
                              bool rangesEnabled)
{
    if (!output || outputBytes < 16)
        return 0;
    int64_t first = 0;
    int64_t last = int64_t(boneCount) - 1;
    if (drawKind != 2 && rangesEnabled && mesh.boneRanges && draw.chunkIndex >= 0 &&
        uint32_t(draw.chunkIndex) < mesh.boneRangeCount) {
        // The table holds single bytes, so a chunk's range can name bones 0 to 255 only.
        first = mesh.boneRanges[draw.chunkIndex * 2];
        last = mesh.boneRanges[draw.chunkIndex * 2 + 1];
    }
    // Never past the palette nor past the block.
    const int64_t roomFor = (int64_t(outputBytes) - 16) / 64;
    // With range 5..30, a palette of 40 and 1040 bytes of output, there is room for 16 matrices,
    // so last is min(30, 39, 20) = 20. A mesh without a palette gives last = -1, which is the
    // empty case.
    last = std::min({last, int64_t(mesh.palette ? mesh.paletteCount : 0) - 1, first + roomFor - 1});
    const int32_t header[2] = {int32_t(first), int32_t(last)};
    // The header is written before the empty check, so even an empty range leaves its bounds in
    // the block, with last below first.
    std::memcpy(output, header, sizeof header);
    if (last < first)
        return 0;
    float partial[16];
    float product[16];
    for (int64_t i = first; i <= last; ++i) {
        Multiply(mesh.palette[i], mesh.transform, partial);
        Multiply(partial, draw.transform, product);
        // Matrices are packed from the start of the range: bone i sits in slot i - first, so a
        // reader must subtract the header's first value. In the example above bone 5 is at byte 16
        // and bone 20 at byte 976, ending exactly at 1040.
        std::memcpy(output + 16 + (i - first) * 64, product, 64);
    }
    return int32_t(last - first + 1);
}

} // namespace E2
