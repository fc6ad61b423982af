#pragma once

#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <memory>

// One drawable chunk of a loaded mesh level as the render client's chunk is
// to be given it: the vertex block in a shared vertex format, the u16 index
// list and the three drawing parameters. The loaders build and change it on
// one thread; once the level is shared it is only read (the collision data,
// the render client's commit).
class MeshChunkData : public DynamicReferenceCount
{
public:
    static constexpr uint32_t kDoubleSided = 2; // bit of the integer parameter
    static constexpr uint8_t kBlendedFlags = 14;

    static CXAutoReference<MeshChunkData> Create();

    // Replace the blocks (the previous ones are freed). The vertex block is
    // count x the declaration's stream-0 stride bytes.
    void SetVertexData(const E2::VertexDecl* decl, uint32_t count, std::unique_ptr<uint8_t[]> bytes);
    void SetIndexData(uint32_t count, std::unique_ptr<uint16_t[]> indices);
    // The blocks leave the chunk (for the render client's buffers).
    std::unique_ptr<uint8_t[]> TakeVertexBytes();
    std::unique_ptr<uint16_t[]> TakeIndices();

    const E2::VertexDecl* GetVertexDecl() const { return m_decl; }
    uint32_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetStride() const;
    uint8_t* GetVertexBytes() const { return m_vertices.get(); }
    uint32_t GetIndexCount() const { return m_indexCount; }
    const uint16_t* GetIndices() const { return m_indices.get(); }
    // {stride, first vertex's element}, or {0, null} without the element or data.
    E2::ElementCursor GetVertexElement(int32_t usage) const;
    // The element's component count, -1 without it or without a format.
    int32_t GetElementComponents(int32_t usage) const;

    void SetIntParam(uint32_t value) { m_intParam = value; }
    void SetFlags(uint8_t value) { m_flags = value; }
    void SetFloatParam(float value) { m_floatParam = value; }
    uint32_t GetIntParam() const { return m_intParam; }
    uint8_t GetFlags() const { return m_flags; }
    float GetFloatParam() const { return m_floatParam; }

private:
    MeshChunkData() = default;

    const E2::VertexDecl* m_decl = nullptr;
    uint32_t m_vertexCount = 0;
    std::unique_ptr<uint8_t[]> m_vertices;
    uint32_t m_indexCount = 0;
    std::unique_ptr<uint16_t[]> m_indices;
    uint32_t m_intParam = 0;
    uint8_t m_flags = 0;
    float m_floatParam = 1.0f;
};

// The world size of one texture-coordinate unit, averaged over the chunk's
// triangles by area; 0 for a null chunk or one without positions or first
// texture coordinates.
float ComputeChunkUVScale(const MeshChunkData* chunk);
// The same over bare arrays: vertexBytes holds vertices of the format's
// stream-0 stride.
float ComputeUVScale(const E2::VertexDecl& decl, const uint8_t* vertexBytes, uint32_t vertices, const uint16_t* indices,
                     uint32_t indexCount);
