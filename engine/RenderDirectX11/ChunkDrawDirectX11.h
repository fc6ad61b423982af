#pragma once

#include "buffers/RenderChunk.h"
#include "frame/DrawInterface.h"
#include "frame/ViewUniformData.h"

#include <cstdint>

namespace E2 {

class DeviceContextDirectX11;
class DrawMethod;
class GLSLProgramDirectX11;
class MaterialProxy;
class VertexDecl;
struct NodeInstanceRecord;

// What a material gives the Direct3D 11 chunk draw: the program for a
// vertex declaration and draw method (none: the chunk is not drawn), and
// the binding of its parameter blocks and textures before the draw. The
// back end's material proxies implement it beside MaterialProxy.
class MaterialProgramSourceDirectX11
{
public:
    virtual ~MaterialProgramSourceDirectX11() = default;
    virtual GLSLProgramDirectX11* GetShaderFor(const VertexDecl* decl, const DrawMethod& method) = 0;
    virtual void BindForDraw(DeviceContextDirectX11* context, GLSLProgramDirectX11* program,
                             NodeInstanceRecord* node) = 0;
};

// The camera of the view being drawn, which a node's "TransformBuffer" is
// made from: set by the view's draw before its lists run, on the drawing
// thread.
struct ChunkViewDirectX11
{
    ViewUniformData::CameraValues camera;
    Vector3 mainPosition;
    bool ownMainView = true;
};
void SetChunkViewDirectX11(const ChunkViewDirectX11& view);
const ChunkViewDirectX11& GetChunkViewDirectX11();

// The Direct3D 11 draw of one chunk: prepared once (buffers loaded, the
// declaration's input layout made), then per draw the input layout and
// buffers, the material's program, the node's "TransformBuffer" (and in the
// debug-output pass a colour of the proxy's own in "ObjectDebugOutputData"),
// the material's blocks and textures, the chunk's overrides and primitive
// through the render state, and the indexed or plain draw, instanced for
// two or more instances. The overrides are put back into the pending state
// afterwards. Runs on the drawing thread with its current device context.
class ChunkProxyDirectX11 : public ChunkProxy
{
public:
    // Flags word: may be drawn without an index buffer (16), the buffers
    // need no load check (17).
    static constexpr uint32_t kDrawWithoutIndices = 1u << 16;
    static constexpr uint32_t kNoLoadCheck = 1u << 17;
    // Override bits: wireframe (0), no culling (1).
    static constexpr uint8_t kOverrideWireframe = 1;
    static constexpr uint8_t kOverrideNoCull = 2;

    ChunkProxyDirectX11() = default;
    ChunkProxy* Copy() const override;

    void Draw(DrawListContext& context, const DrawMethod& method, MaterialProxy* material, NodeInstanceRecord* node,
              int32_t instances) override;
    // The same draw on a device context; false when nothing was drawn.
    bool DrawChunk(DeviceContextDirectX11* context, const DrawMethod& method, MaterialProxy* material,
                   NodeInstanceRecord* node, int32_t instances);
    // False (and unprepared) without a vertex buffer or declaration, without
    // an index buffer unless allowed, with a buffer that failed or cannot be
    // loaded now, or when the input layout cannot be made. A chunk of the
    // attribute-less declaration ("NoVertex") is drawn from its buffer's
    // vertex count alone: no data, indices or input layout.
    bool Prepare();
    bool IsPrepared() const { return m_prepared; }

    uint8_t overrides = 0;

private:
    bool CountOnly() const;

    bool m_prepared = false;
};

// The server's generic draws on Direct3D 11: the wanted primitive, the
// state applied, the statistics counted, then the draw on the context's
// device context.
class DrawInterfaceDirectX11 : public DrawInterface
{
public:
    bool DrawArrays(int32_t category, RenderContext* context, int32_t primitive, int32_t first, int32_t count) override;
    bool DrawIndexed(int32_t category, RenderContext* context, int32_t primitive, int32_t first,
                     int32_t count) override;
    // The texture on unit 0, the shader manager's quad program of the
    // variant, "BlitData" (unless an untextured, unmasked white quad: the
    // colour, 0, the value and the sample count) and "SizeData" (the corners
    // in clip space), no input layout, a four-vertex strip; then the unit is
    // cleared. False without a program of this back end or for a texture of
    // another.
    bool DrawQuad(int32_t category, RenderContext* context, RenderTextureBuffer* texture, bool masked,
                  const float colour[4], const float lower[2], const float upper[2], int32_t value) override;
};

// The bones one draw of a skinned mesh needs, as the depth draw list and
// draw method fill an "InfluenceMatrixArray" block: the mesh's palette
// (4 x 4 floats per bone, column-major), its transform and its per-chunk
// bone-range table (two bytes per chunk: first and last bone; none when the
// mesh has none), and the draw's chunk and transform.
struct InfluenceMeshDirectX11
{
    const float (*palette)[16] = nullptr;
    uint32_t paletteCount = 0;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint8_t* boneRanges = nullptr;
    uint32_t boneRangeCount = 0;
};
struct InfluenceDrawDirectX11
{
    int32_t chunkIndex = 0;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
// Writes first and last bone as two 32-bit integers at the start of output,
// then each bone's palette matrix x mesh transform x draw transform at
// 16 + (i - first) x 64; returns the number of matrices. The chunk's range
// (when rangesEnabled, the draw kind is not 2 and the table holds the
// chunk) or 0 .. boneCount - 1 is clamped to the palette and to what the
// output holds ((outputBytes - 16) / 64 matrices); an empty range stores no
// matrix and returns 0.
int32_t FillInfluenceMatrices(uint8_t* output, uint32_t outputBytes, const InfluenceMeshDirectX11& mesh,
                              const InfluenceDrawDirectX11& draw, int32_t drawKind, int32_t boneCount,
                              bool rangesEnabled);

} // namespace E2
