#pragma once

#include "containers/BCSRawDataCore.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "memory/DynamicReferenceCount.h"
#include "PlatformPhysics.h"
#include "text/CXString.h"

#include <cstdint>
#include <memory>
#include <vector>

class ClientLOD;
namespace Zel {
class Ray;
}

// The collision shape of one mesh asset: one kinematic source actor that
// carries every shape (convex hulls, triangle meshes, boxes) with one
// material. A mesh spec builds it once while precaching, keeps its raw
// data with the spec's cached data and restores it from there on later
// runs; placed objects get copies of the source actor in the world's
// physics scene, and mesh objects ray-test against it.
//
// Raw data: "HMCD", the bytes 1 2 3 3 2 0, then the layer's own binary
// form of the actor (magic, version, length, checksum). Cached data may
// come from a package: anything that does not check out is refused whole
// and the spec cooks again.
//
// No lock: built and serialised on one thread, afterwards only read.
class HolvarMeshCollisionData : public DynamicReferenceCount
{
public:
    enum Mode : int32_t
    {
        kMergePoints = 0,
        kConvexHull = 1,
        kTriangleMesh = 2,
    };
    static constexpr uint32_t kHullVertexLimit = 100;
    static constexpr uint32_t kQuantizeAbove = 256;
    static constexpr float kMaxRayDistance = 10000.0f;

    HolvarMeshCollisionData() = default;
    ~HolvarMeshCollisionData() override;

    void AddMesh(const Zel::Vector3& position, const Zel::Quaternion& orientation, const ClientLOD* lod,
                 const Zel::Vector3& scale, int32_t mode, int32_t shapeId);
    void AddBox(const Zel::Vector3& position, const Zel::Quaternion& orientation, const Zel::Vector3& minimum,
                const Zel::Vector3& maximum);
    void SetFromBounds(const float centre[3], const float axes[3][3], const float halfExtents[3]);
    // Null (logged) when there is nothing to store.
    BCSRawDataPtr GetRawData();
    bool InitFromRawData(const BCSRawDataPtr& raw);
    // A new actor with scaled copies of the source shapes (filter >= 0: only
    // those of that id), owned by the caller; null when none would be made.
    std::unique_ptr<vx::RigidActor> InstantiatePhysxActor(uint64_t key, const Zel::Vector3& position,
                                                          const Zel::Quaternion& orientation, const Zel::Vector3& scale,
                                                          bool kinematic, int32_t shapeFilter, const CXString& name);
    // The nearest hit in the object's frame; distance is left at the largest
    // float when nothing is hit.
    bool IntersectRay(const Zel::Ray& ray, float& distance, int32_t shapeFilter) const;
    void Clear();

    float GetBoundingRadiusSquared() const { return m_radiusSquared; }
    vx::RigidActor* GetSourceActor() const { return m_actor.get(); }
    vx::Material* GetMaterial() const { return m_material.Get(); }
    size_t GetPendingPointCount() const { return m_pending.size(); }

    // Header checks: "HMCD", byte 4 at most 1 (unsigned), 2, 3, 3, byte 8
    // 1 or 2, byte 9 0.
    static bool CheckRawDataHeader(const uint8_t* bytes, uint64_t length);

    enum class ShapeKind
    {
        kConvex,
        kTriangles,
    };

private:
    void EnsureActor();
    void CookShape(ShapeKind kind, const std::vector<vx::Vec3>& points, const std::vector<uint32_t>& indices,
                   const Zel::Vector3& position, const Zel::Quaternion& orientation, const Zel::Vector3& scale,
                   int32_t shapeId);
    void AddShape(const vx::Geometry& geometry, const Zel::Vector3& position, const Zel::Quaternion& orientation,
                  int32_t shapeId);
    void AddBoxOfPoints(const std::vector<vx::Vec3>& points, const Zel::Vector3& position,
                        const Zel::Quaternion& orientation, const Zel::Vector3& scale, int32_t shapeId);
    void FlushPending();

    std::unique_ptr<vx::RigidActor> m_actor;
    vx::Ref<vx::Material> m_material;
    std::vector<vx::Vec3> m_pending;
    float m_radiusSquared = 0.0f;
};
