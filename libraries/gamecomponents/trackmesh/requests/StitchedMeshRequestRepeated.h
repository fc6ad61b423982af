#pragma once

#include "memory/CXAutoReference.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "meshes/MeshChunkData.h"
#include "stitched/StitchedMeshRequest.h"
#include "ui/ResourceHandle.h"

class CustomSleeperChunk;
class MeshResource;
class TrackPart;

// A mesh repeated a number of times: chunk a is copy a / q of the mesh's
// chunk a mod q (q chunks in its first level of detail), each copy placed by
// BuildInstanceVertices as its chunk is built. Until the mesh has loaded it
// reports no chunks and asks again next time.
class StitchedMeshRequestIndexedMeshDefinitionMultiple : public StitchedMeshRequest
{
public:
    StitchedMeshRequestIndexedMeshDefinitionMultiple(const ResourceHandle& mesh, int16_t cellX, int16_t cellY,
                                                     const Zel::Vector3& offset, const Zel::Quaternion& orientation,
                                                     const Zel::Vector3& scale, uint64_t instances);

    uint64_t GetChunkCount() override;
    CXAutoReference<MeshRenderMaterial> GetMaterial(uint64_t chunk) override;
    const E2::VertexDecl* GetVertexDecl(uint64_t chunk) override;
    uint64_t GetVertexCount(uint64_t chunk) override;
    uint64_t GetIndexCount(uint64_t chunk) override;
    const uint8_t* GetVertexData(uint64_t chunk, uint64_t count, uint32_t stride) override;
    const uint16_t* GetIndexData(uint64_t chunk, uint64_t count) override;
    void FinishVertices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count) override;
    void FinishIndices(uint64_t chunk, const StitchBufferView& view, uint64_t first, uint64_t count) override;
    float GetChunkFloatParam(uint64_t chunk) override;

    virtual void BuildInstanceVertices(uint64_t, uint64_t, const StitchBufferView&, uint64_t, uint64_t) {}
    virtual void BuildInstanceIndices(uint64_t, uint64_t, const StitchBufferView&, uint64_t, uint64_t) {}
    uint64_t GetInstanceCount() const { return m_instances; }

protected:
    const MeshChunkData* ChunkOf(uint64_t chunk) const;

    CXAutoReference<HolvarIndexedMeshDefinition> m_lod;
    ResourceHandle m_mesh;
    uint64_t m_instances;
    uint64_t m_perInstance = 0;
};

// The sleepers of a custom sleeper run, one copy per sleeper: each is bent
// by the run's track part onto the run's reference line, one scaled sleeper
// width long about the sleeper's centre and stretched across the legs.
class StitchedMeshRequestCustomSleepers : public StitchedMeshRequestIndexedMeshDefinitionMultiple
{
public:
    StitchedMeshRequestCustomSleepers(TrackPart& part, const CXAutoReference<DynamicReferenceCount>& keepAlive);

    void BuildInstanceVertices(uint64_t instance, uint64_t chunk, const StitchBufferView& view, uint64_t first,
                               uint64_t count) override;

private:
    TrackPart* m_part;
    CXAutoReference<DynamicReferenceCount> m_keepAlive;
    uint64_t m_firstSleeper;
    CXAutoReference<CustomSleeperChunk> m_chunk;
    float m_sleeperWidth;
};

// The chairs of one rail of one leg on the sleepers of a custom sleeper run:
// one copy per sleeper, turned to the rail and set where it crosses the
// sleeper, its length scaled with the run's sleepers.
class StitchedMeshRequestTrackJunctionRailChairs : public StitchedMeshRequestIndexedMeshDefinitionMultiple
{
public:
    StitchedMeshRequestTrackJunctionRailChairs(const ResourceHandle& mesh, const Zel::Vector3& scale,
                                               const CXAutoReference<CustomSleeperChunk>& chunk, uint32_t legEntry,
                                               uint32_t side, uint64_t firstSleeper, uint64_t count, float chairLength,
                                               int16_t cellX, int16_t cellY, const void* owner);

    void BuildInstanceVertices(uint64_t instance, uint64_t chunk, const StitchBufferView& view, uint64_t first,
                               uint64_t count) override;
    // Where a chair point goes on sleeper k of the run.
    Zel::Vector3 Place(uint64_t k, const Zel::Vector3& p) const;

private:
    uint64_t m_firstSleeper;
    CXAutoReference<CustomSleeperChunk> m_chunk;
    uint32_t m_legEntry;
    uint32_t m_side;
    float m_chairLength;
};
