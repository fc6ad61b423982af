/*
 * Gathers mesh points, boxes or bounds into shapes on one source actor, turns that actor into
 * bytes and back, and builds placed copies of it or casts rays at it. AddMesh either cooks a shape
 * at once or, like AddBox, leaves placed points in m_pending, which GetRawData cooks into a single
 * hull before it serialises. Until then those points belong to no shape, so InstantiatePhysxActor
 * and IntersectRay do not see them. Source shapes are built through CookShape, which falls back to
 * a box when cooking fails. SetFromBounds and InitFromRawData drop the earlier contents first.
 */
#include "HolvarMeshCollisionData.h"

#include "containers/BCSRawData.h"
#include "geometry/ZelGeometry.h"
#include "interface/VertexDecl.h"
#include "mesh/ClientLOD.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace meshcollision {

// GetRawData puts these ten bytes before the serialised actor. CheckRawDataHeader has to accept
// them, so a change here needs a matching change there, or stored data is refused on the next
// load.
constexpr uint8_t kHeader[10] = {'H', 'M', 'C', 'D', 1, 2, 3, 3, 2, 0};
// Chunk parameter bit of a double-sided material.
constexpr uint32_t kDoubleSided = 2;
constexpr uint8_t kShapeFlags = vx::kSimulationShape | vx::kSceneQueryShape | vx::kVisualization;

vx::Vec3 V(const Zel::Vector3& v)
{
    return vx::Vec3{v.x, v.y, v.z};
}

vx::Quat Q(const Zel::Quaternion& q)
{
    return vx::Quat{q.x, q.y, q.z, q.w};
}

vx::Vec3 Mul(const vx::Vec3& a, const vx::Vec3& b)
{
    return vx::Vec3{a.x * b.x, a.y * b.y, a.z * b.z};
}

vx::Vec3 Add(const vx::Vec3& a, const vx::Vec3& b)
{
    return vx::Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}

float Length2(const vx::Vec3& a)
{
    return a.x * a.x + a.y * a.y + a.z * a.z;
}

// p rotated and moved after scaling.
vx::Vec3 Place(const vx::Vec3& p, const Zel::Vector3& position, const Zel::Quaternion& orientation,
               const Zel::Vector3& scale)
{
    // The order matters: scale acts along the mesh's own axes, then comes the rotation, then the
    // move. With no rotation, scale 2 and position (10, 0, 0), the point (1, 2, 3) becomes (12, 4,
    // 6).
    return Add(vx::Rotate(Q(orientation), Mul(p, V(scale))), V(position));
}

} // namespace meshcollision

HolvarMeshCollisionData::~HolvarMeshCollisionData()
{
    Clear();
}

void HolvarMeshCollisionData::Clear()
{
    m_actor.reset();
    m_material = vx::Ref<vx::Material>();
    m_pending.clear();
    m_radiusSquared = 0.0f;
}

// Creates whichever of the actor and the material is absent, so repeated calls keep the shapes
// already added. The kind must stay dynamic, because InitFromRawData refuses a stored actor of
// another kind.
void HolvarMeshCollisionData::EnsureActor()
{
    if (!m_actor) {
        m_actor = std::make_unique<vx::RigidActor>(vx::RigidActor::Kind::kDynamic, vx::Transform());
        m_actor->SetRigidBodyFlag(vx::RigidActor::kKinematic, true);
    }
    if (!m_material)
        m_material = vx::Ref<vx::Material>::Adopt(new vx::Material(0.5f, 0.5f, 0.1f));
}

// Collects the points and indices of all chunks first and cooks only after the loop, so a return
// inside the loop adds no shape, not even from the chunks already read. The points stay in mesh
// space; only the radius and the merge mode use placed ones.
void HolvarMeshCollisionData::AddMesh(const Zel::Vector3& position, const Zel::Quaternion& orientation,
                                      const ClientLOD* lod, const Zel::Vector3& scale, int32_t mode, int32_t shapeId)
{
    using meshcollision::Place;
    if (!lod)
        return;
    std::vector<vx::Vec3> points;
    std::vector<uint32_t> indices;
    for (uint32_t c = 0; c < lod->GetChunkCount(); ++c) {
        const ClientChunk* chunk = lod->GetChunk(c).Get();
        if (!chunk)
            return;
        const uint8_t* vertices = nullptr;
        uint64_t vertexCount = 0;
        int32_t stride = 0, offset = -1;
        const uint16_t* chunkIndices = nullptr;
        uint64_t indexCount = 0;
        if (chunk->GetPendingDecl() && chunk->GetPendingVertices()) {
            E2::VertexDecl* decl = chunk->GetPendingDecl();
            offset = decl->FindElementOffset(VIT_Position);
            if (offset < 0 || decl->GetStreamCount() == 0)
                return;
            stride = decl->GetStream(0).stride;
            vertices = chunk->GetPendingVertices();
            vertexCount = chunk->GetPendingVertexCount();
            chunkIndices = reinterpret_cast<const uint16_t*>(chunk->GetPendingIndices());
            indexCount = chunkIndices ? chunk->GetPendingIndexCount() : 0;
        } else {
            // Only levels with client-side data are read: a chunk without it
            // stops the call as a missing position element would.
            return;
        }
        // A position is three floats, so its 12 bytes must end within one vertex: at offset 12 a
        // stride of 24 passes and a stride of 20 ends the call.
        if (stride < int32_t(offset + 12))
            return;
        // Indices count from the start of their own chunk, while points holds all chunks in a row.
        // If the first chunk had 40 points, index 3 of the second becomes 43. The sum is 32 bits
        // wide, so it may exceed the 16-bit range of the source.
        const uint32_t base = uint32_t(points.size());
        for (uint64_t i = 0; i < vertexCount; ++i) {
            vx::Vec3 p;
            std::memcpy(&p, vertices + i * uint64_t(stride) + uint64_t(offset), 12);
            points.push_back(p);
            m_radiusSquared = std::max(m_radiusSquared, meshcollision::Length2(Place(p, position, orientation, scale)));
        }
        for (uint64_t i = 0; i < indexCount; ++i)
            indices.push_back(uint32_t(chunkIndices[i]) + base);
        // Appending the same indices backwards adds every triangle again with the opposite
        // winding: 0 1 2 3 4 5 is followed by 5 4 3 2 1 0. This relies on the count being a
        // multiple of three.
        if (chunk->GetIntParam() & meshcollision::kDoubleSided)
            for (uint64_t i = indexCount; i-- > 0;)
                indices.push_back(uint32_t(chunkIndices[i]) + base);
    }
    // Merged points are placed right away, since they share one hull with points from other calls
    // that may have other placements. The cooked modes hand over raw points and let the shape
    // carry placement and scale. Merging ignores shapeId; the joint hull gets -1.
    switch (mode) {
    case kMergePoints:
        for (const vx::Vec3& p : points)
            m_pending.push_back(Place(p, position, orientation, scale));
        break;
    case kConvexHull:
        CookShape(ShapeKind::kConvex, points, {}, position, orientation, scale, shapeId);
        break;
    case kTriangleMesh:
        CookShape(ShapeKind::kTriangles, points, indices, position, orientation, scale, shapeId);
        break;
    default:
        break;
    }
}

// Adds the eight placed corners to the waiting points, so the box is not a shape of its own: the
// hull cooked later spans these corners together with all other merged points.
void HolvarMeshCollisionData::AddBox(const Zel::Vector3& position, const Zel::Quaternion& orientation,
                                     const Zel::Vector3& minimum, const Zel::Vector3& maximum)
{
    using meshcollision::V;
    m_radiusSquared = std::max({m_radiusSquared, meshcollision::Length2(V(maximum)), meshcollision::Length2(V(minimum))});
    const float xs[2] = {minimum.x, maximum.x}, ys[2] = {minimum.y, maximum.y}, zs[2] = {minimum.z, maximum.z};
    // Each pair picks minimum (0) or maximum (1) for x and y and walks once round the rectangle;
    // the outer loop does this at the low z and then at the high z.
    static constexpr int kOrder[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int z = 0; z < 2; ++z)
        for (const auto& xy : kOrder)
            m_pending.push_back(meshcollision::Place(vx::Vec3{xs[xy[0]], ys[xy[1]], zs[z]}, position, orientation,
                                                     Zel::Vector3{1, 1, 1}));
}

// Replaces all earlier contents with one hull around an oriented box. It is cooked at once, so
// nothing is left waiting for GetRawData.
void HolvarMeshCollisionData::SetFromBounds(const float centre[3], const float axes[3][3], const float half[3])
{
    Clear();
    static constexpr int kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    // Only when all three half extents are exactly zero does a unit cube around the origin stand
    // in, with the centre ignored and a squared radius of 0.75. A box that is flat along one or
    // two axes keeps its real corners.
    const bool empty = half[0] == 0.0f && half[1] == 0.0f && half[2] == 0.0f;
    std::vector<vx::Vec3> corners;
    for (const auto& s : kSigns) {
        vx::Vec3 c;
        if (empty) {
            c = vx::Vec3{0.5f * float(s[0]), 0.5f * float(s[1]), 0.5f * float(s[2])};
        } else {
            // Each corner is the centre plus or minus each half extent along its axis. With centre
            // (1, 0, 0), half (2, 1, 1) and the unit axes, the signs -1 -1 -1 give (-1, -1, -1).
            float v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = centre[k] + float(s[0]) * half[0] * axes[0][k] + float(s[1]) * half[1] * axes[1][k] +
                       float(s[2]) * half[2] * axes[2][k];
            c = vx::Vec3{v[0], v[1], v[2]};
        }
        m_radiusSquared = std::max(m_radiusSquared, meshcollision::Length2(c));
        corners.push_back(c);
    }
    CookShape(ShapeKind::kConvex, corners, {}, Zel::Vector3{0, 0, 0}, Zel::Quaternion(), Zel::Vector3{1, 1, 1}, -1);
}

// Needs m_actor and m_material to exist, which CookShape ensures by calling EnsureActor first. The
// id goes into userData, where the shape filters look for it; a shape with id -1 is met only by
// calls with a negative filter.
void HolvarMeshCollisionData::AddShape(const vx::Geometry& geometry, const Zel::Vector3& position,
                                       const Zel::Quaternion& orientation, int32_t shapeId)
{
    vx::Shape* shape = m_actor->CreateShape(geometry, m_material, meshcollision::kShapeFlags);
    if (!shape)
        return;
    shape->SetLocalPose(vx::Transform{meshcollision::Q(orientation), meshcollision::V(position)});
    shape->userData = shapeId;
}

// Last resort of CookShape: a box around the points. The points are scaled before the minimum and
// maximum are taken, so a negative scale still gives ordered bounds.
void HolvarMeshCollisionData::AddBoxOfPoints(const std::vector<vx::Vec3>& points, const Zel::Vector3& position,
                                             const Zel::Quaternion& orientation, const Zel::Vector3& scale,
                                             int32_t shapeId)
{
    if (points.empty())
        return;
    vx::Vec3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max()};
    vx::Vec3 hi{-lo.x, -lo.y, -lo.z};
    for (const vx::Vec3& p : points) {
        const vx::Vec3 s = meshcollision::Mul(p, meshcollision::V(scale));
        lo = vx::Vec3{std::min(lo.x, s.x), std::min(lo.y, s.y), std::min(lo.z, s.z)};
        hi = vx::Vec3{std::max(hi.x, s.x), std::max(hi.y, s.y), std::max(hi.z, s.z)};
    }
    float* l[3] = {&lo.x, &lo.y, &lo.z};
    float* h[3] = {&hi.x, &hi.y, &hi.z};
    // Flat input has no thickness along some axis, and a box needs a positive extent on each.
    // Points all at z = 2 give 1.995 to 2.005, a half extent of 0.005.
    for (int k = 0; k < 3; ++k)
        if (*h[k] - *l[k] < 0.0001f)
            *l[k] -= 0.005f, *h[k] += 0.005f;
    const vx::Vec3 half{(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
    // Written as !(e > 0) so that NaN is refused along with zero and negative values. Zero can
    // still occur here: near a coordinate of a million a float is too coarse to take up the 0.005.
    for (float e : {half.x, half.y, half.z})
        if (!std::isfinite(e) || !(e > 0.0f))
            return;
    const Zel::Vector3 centre{position.x + (lo.x + hi.x) / 2, position.y + (lo.y + hi.y) / 2,
                              position.z + (lo.z + hi.z) / 2};
    AddShape(vx::Geometry::Box(half), centre, orientation, shapeId);
}

// Adds at most one shape. The mesh is cooked from unscaled points and the scale goes into the
// geometry, while the box fallback has to apply the scale to the points itself.
void HolvarMeshCollisionData::CookShape(ShapeKind kind, const std::vector<vx::Vec3>& points,
                                        const std::vector<uint32_t>& indices, const Zel::Vector3& position,
                                        const Zel::Quaternion& orientation, const Zel::Vector3& scale, int32_t shapeId)
{
    EnsureActor();
    const vx::Vec3 s = meshcollision::V(scale);
    if (kind == ShapeKind::kConvex) {
        // Exactly 256 points still go in unchanged; reduction starts at 257. The fallback below
        // uses the full list, not the reduced one.
        const std::vector<vx::Vec3> input =
            points.size() > kQuantizeAbove ? vx::QuantizePoints(points, kQuantizeAbove) : points;
        // The plain hull is tried first and the inflated one only if that fails. When both fail,
        // control leaves this branch and reaches the box fallback, as it does after a failed
        // triangle mesh.
        for (bool inflate : {false, true}) {
            if (vx::Ref<vx::ConvexMesh> mesh = vx::CookConvexMesh(input, kHullVertexLimit, inflate)) {
                AddShape(vx::Geometry::Convex(mesh, s), position, orientation, shapeId);
                return;
            }
        }
    } else if (vx::Ref<vx::TriangleMesh> mesh = vx::CookTriangleMesh(points, indices)) {
        AddShape(vx::Geometry::Triangles(mesh, s), position, orientation, shapeId);
        return;
    }
    AddBoxOfPoints(points, position, orientation, scale, shapeId);
}

void HolvarMeshCollisionData::FlushPending()
{
    if (!m_pending.empty()) {
        // Taking the points out keeps a second GetRawData from cooking the same hull again. They
        // were placed when added, so they are cooked with no further position, rotation or scale.
        const std::vector<vx::Vec3> points = std::move(m_pending);
        CookShape(ShapeKind::kConvex, points, {}, Zel::Vector3{0, 0, 0}, Zel::Quaternion(), Zel::Vector3{1, 1, 1}, -1);
    }
    m_pending.clear();
}

// The null and length tests come first because the later ones read up to byte 9. More is accepted
// than GetRawData writes: byte 4 may also be 0 and byte 8 may also be 1.
bool HolvarMeshCollisionData::CheckRawDataHeader(const uint8_t* b, uint64_t length)
{
    return b && length >= 10 && std::memcmp(b, "HMCD", 4) == 0 && b[4] <= 1 && b[5] == 2 && b[6] == 3 && b[7] == 3 &&
           (b[8] == 1 || b[8] == 2) && b[9] == 0;
}

BCSRawDataPtr HolvarMeshCollisionData::GetRawData()
{
    // Has to come before the actor test: when only merged points were added, this is the step that
    // creates the actor.
    FlushPending();
    if (!m_actor) {
        VoskLog::LogToCurrent(3, "HolvarMeshCollisionData::GetRawData> No PhysX actor.");
        return {};
    }
    const std::vector<uint8_t> body = vx::SerializeActor(*m_actor, *m_material);
    if (body.empty()) {
        VoskLog::LogToCurrent(3, "HolvarMeshCollisionData::GetRawData> Failed to serialize collection.");
        return {};
    }
    std::vector<uint8_t> bytes(meshcollision::kHeader, meshcollision::kHeader + 10);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return BCSRawData::CreateCopy(bytes.data(), bytes.size());
}

bool HolvarMeshCollisionData::InitFromRawData(const BCSRawDataPtr& raw)
{
    // Runs before any check, so a refused input leaves the object empty and not with its former
    // shapes.
    Clear();
    if (!raw || raw->GetLength() == 0 || !raw->GetBytes()) {
        VoskLog::LogToCurrent(3, "HolvarMeshCollisionData::InitFromRawData> no input data");
        return false;
    }
    if (!CheckRawDataHeader(raw->GetBytes(), raw->GetLength())) {
        VoskLog::LogToCurrent(3, "HolvarMeshCollisionData::InitFromRawData> bad version format");
        return false;
    }
    // Results go into locals and are taken over only after every check has passed, so the members
    // are never half set. The header check guarantees at least 10 bytes, which keeps the length
    // below from wrapping.
    std::unique_ptr<vx::RigidActor> actor;
    vx::Ref<vx::Material> material;
    if (!vx::DeserializeActor(raw->GetBytes() + 10, size_t(raw->GetLength() - 10), actor, material) ||
        actor->GetKind() != vx::RigidActor::Kind::kDynamic) {
        // Cached data of another build, or damaged: the spec cooks again.
        VoskLog::LogToCurrent(3, "HolvarMeshCollisionData::InitFromRawData> bad version format");
        return false;
    }
    m_actor = std::move(actor);
    m_material = std::move(material);
    return true;
}

// Builds a separate actor from the source shapes and leaves the source as it was. The copies use
// the same material object as the source.
std::unique_ptr<vx::RigidActor> HolvarMeshCollisionData::InstantiatePhysxActor(
    uint64_t key, const Zel::Vector3& position, const Zel::Quaternion& orientation, const Zel::Vector3& scale,
    bool kinematic, int32_t shapeFilter, const CXString& name)
{
    if (!m_actor || !m_material) {
        VoskLog::LogToCurrent(3, CXString::Format("HolvarMeshCollisionData::InstantiatePhysxActor> no source actor or "
                                                  "material for %s",
                                                  name.Text())
                                     .Text());
        return nullptr;
    }
    if (m_actor->GetShapeCount() == 0) {
        VoskLog::LogToCurrent(
            3, CXString::Format("HolvarMeshCollisionData::InstantiatePhysxActor> actor has no shapes for %s", name.Text())
                   .Text());
        return nullptr;
    }
    const vx::Transform pose{meshcollision::Q(orientation), meshcollision::V(position)};
    auto actor = std::make_unique<vx::RigidActor>(kinematic ? vx::RigidActor::Kind::kDynamic
                                                            : vx::RigidActor::Kind::kStatic,
                                                  pose);
    // A kinematic copy is a dynamic actor with the kinematic flag, so its pose can be driven
    // later; otherwise the copy is static.
    if (kinematic) {
        actor->SetRigidBodyFlag(vx::RigidActor::kKinematic, true);
        actor->SetRigidBodyFlag(vx::RigidActor::kKinematicTargetForQueries, true);
    }
    const vx::Vec3 s = meshcollision::V(scale);
    for (size_t i = 0; i < m_actor->GetShapeCount(); ++i) {
        const vx::Shape& source = *m_actor->GetShape(i);
        if (shapeFilter >= 0 && source.userData != shapeFilter)
            continue;
        vx::Geometry g = source.GetGeometry();
        // A box stores its size directly, so the scale goes into its half extents. Hulls and
        // triangle meshes carry a scale, which is multiplied: a shape cooked at 2 and placed at 3
        // ends at 6.
        if (g.type == vx::GeometryType::kBox)
            g.halfExtents = meshcollision::Mul(g.halfExtents, s);
        else
            g.scale = meshcollision::Mul(g.scale, s);
        vx::Shape* shape = actor->CreateShape(g, m_material, meshcollision::kShapeFlags);
        if (!shape)
            continue;
        shape->SetLocalPose(source.GetLocalPose());
        // Splits the 64-bit key into its high half in word0 and low half in word1, so
        // 0x0000000500000007 gives 5 and 7. PhysxManager::FilterShader compares these two words
        // with those of a particle system.
        shape->simulationFilter = vx::FilterData{uint32_t(key >> 32), uint32_t(key), 0, 0};
    }
    // Reached with no shapes when the filter matches none or every creation failed; the caller
    // gets null instead of an empty actor.
    if (actor->GetShapeCount() == 0)
        return nullptr;
    return actor;
}

// Each shape is tested at its local pose alone, so the ray must already be in the object's frame
// and scale. Without an actor distance is not written, so callers have to go by the return value.
bool HolvarMeshCollisionData::IntersectRay(const Zel::Ray& ray, float& distance, int32_t shapeFilter) const
{
    if (!m_actor)
        return false;
    distance = std::numeric_limits<float>::max();
    bool hit = false;
    for (size_t i = 0; i < m_actor->GetShapeCount(); ++i) {
        const vx::Shape& shape = *m_actor->GetShape(i);
        if (shapeFilter >= 0 && shape.userData != shapeFilter)
            continue;
        float d = 0.0f;
        if (vx::Raycast(meshcollision::V(ray.origin), meshcollision::V(ray.direction), shape, shape.GetLocalPose(),
                        kMaxRayDistance, d)) {
            // Shapes are not sorted along the ray, so all of them are tested: hits at 5 and then 3
            // leave 3.
            distance = std::min(distance, d);
            hit = true;
        }
    }
    return hit;
}
