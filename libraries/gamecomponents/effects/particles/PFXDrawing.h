#pragma once

#include "material/ClientMaterial.h"
#include "memory/CXAutoReference.h"
#include "coordinates/WorldCoordinate.h"
#include "math/ZelQuaternion.h"

#include <cstdint>
#include <memory>
#include <vector>

class ClientGeometryNode;
class ClientLOD;
class ClientMesh;
class ClientScene;
class PFXChunk;
class PFXManager;

// A least-significant-digit radix sort of floats by their bit pattern, eight
// bits a pass, with rank buffers kept between sorts. Ascends for any mix of
// signs.
class PFXRadixSorter
{
public:
    // The ranks in ascending key order (owned by the sorter until the next
    // sort); null for no keys.
    const uint32_t* Sort(const float* keys, uint32_t n);
    void Reserve(uint32_t n);
    uint32_t Capacity() const { return m_capacity; }

private:
    uint32_t m_histogram[4][256] = {};
    uint32_t m_offsets[256] = {};
    uint32_t m_capacity = 0;
    std::unique_ptr<uint32_t[]> m_ranks;
    std::unique_ptr<uint32_t[]> m_ranks2;
};

// Draws every chunk of one particle material and one block of cells: a mesh
// of one level whose render chunks each carry one batch of particles, far to
// near, as records in a "PFXParticleData" uniform buffer; the vertex buffers
// hold no data (six vertices a particle, which the particle shaders turn into
// quads from the records). Rebuilt every frame under the manager's lock.
class PFXChunkNode
{
public:
    static constexpr uint32_t kBillboardBytes = 48;
    static constexpr uint32_t kStreakBytes = 64;

    PFXChunkNode(CXAutoReference<ClientMaterial> material, PFXManager* manager, uint32_t faceMode, ClientScene* scene);
    ~PFXChunkNode();
    PFXChunkNode(const PFXChunkNode&) = delete;
    PFXChunkNode& operator=(const PFXChunkNode&) = delete;

    void AddChunk(PFXChunk* chunk) { chunks.push_back(chunk); }
    // True when no chunk is left.
    bool RemoveChunk(PFXChunk* chunk);
    void ShiftPosition(const float shift[3]);
    void UpdateRenderData(WorldCoordinate::CellPair originCell, const WorldCoordinate& camera,
                          const Zel::Quaternion& cameraOrientation);

    ClientLOD* GetLOD() const { return m_lod.Get(); }
    ClientMesh* GetMesh() const { return m_mesh.Get(); }
    ClientGeometryNode* GetGeometryNode() const { return m_node.Get(); }

    CXAutoReference<ClientMaterial> material;
    std::vector<PFXChunk*> chunks;
    uint32_t faceMode = 0;
    bool streaks = false;
    bool positionDirty = false;
    std::vector<uint32_t> vertexCounts;

private:
    void AddRenderChunk();
    CXAutoReference<ClientMaterial> CreateChunkMaterial();

    PFXManager* m_manager;
    ClientScene* m_scene;
    CXAutoReference<ClientMesh> m_mesh;
    CXAutoReference<ClientGeometryNode> m_node;
    CXAutoReference<ClientLOD> m_lod;
};
