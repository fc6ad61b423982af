/*
 * Implements a small physics layer on top of Bullet: point sets are cooked into shared meshes,
 * shapes wrap them and build a Bullet counterpart, and actors own shapes while a scene lists the
 * actors. Scene changes and simulation need the scene's write lock; they compare the calling
 * thread with the recorded writer and do nothing when it differs. A simulation step moves
 * particles only, sweeping each along its velocity against the shapes of the scene's actors.
 * Actors can also be written to and rebuilt from a checksummed byte form. A separate free body
 * falls and slides by itself, over ground found by ray casts or by a caller's query.
 */
#include "PlatformPhysics.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <shared_mutex>

namespace vx {

namespace {

btVector3 Bt(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}

btTransform Bt(const Transform& t)
{
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), Bt(t.p));
}

Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Length2(const Vec3& a)
{
    return Dot(a, a);
}

bool Finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether the points span a volume: the farthest point from the plane of
// three well-spread points lies clear of it.
bool SpansVolume(const std::vector<Vec3>& points)
{
    // Fewer than four points cannot enclose a volume, and this test also covers the empty set
    // before points[0] is read.
    if (points.size() < 4)
        return false;
    const Vec3& a = points[0];
    size_t bi = 0;
    // Picks the point farthest from a, so that the baseline ab is long and the cross products
    // below lose little precision.
    for (size_t i = 1; i < points.size(); ++i)
        if (Length2(Sub(points[i], a)) > Length2(Sub(points[bi], a)))
            bi = i;
    const Vec3 ab = Sub(points[bi], a);
    const float extent2 = Length2(ab);
    // Written as a negated comparison so that NaN fails as well as zero. Zero means every point
    // coincides with the first.
    if (!(extent2 > 0.0f))
        return false;
    size_t ci = 0;
    float best = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        // The squared length of ab x ap is the squared distance of p from the line ab times a
        // constant, so the largest value marks the point farthest from that line.
        const float d = Length2(Cross(ab, Sub(points[i], a)));
        if (d > best)
            best = d, ci = i;
    }
    const Vec3 normal = Cross(ab, Sub(points[ci], a));
    const float n2 = Length2(normal);
    // A zero normal means all points lie on one line, which leaves no plane to measure from.
    if (!(n2 > 0.0f))
        return false;
    // Dot(normal, p - a) is the distance from the plane times the normal's length, hence the
    // division by sqrt(n2) at the end. The threshold scales with the set: with a baseline of 10
    // units the points must rise more than 0.0001 from the plane.
    float far = 0.0f;
    for (const Vec3& p : points)
        far = std::max(far, std::fabs(Dot(normal, Sub(p, a))));
    // Distance from the plane relative to the extent.
    return far / std::sqrt(n2) > 1e-5f * std::sqrt(extent2);
}

// Farthest-point selection: count points spread over the set.
std::vector<Vec3> Spread(const std::vector<Vec3>& points, uint32_t count)
{
    // A set already within the limit comes back unchanged and in its own order.
    if (points.size() <= count)
        return points;
    std::vector<Vec3> out;
    out.reserve(count);
    // Squared distance from each point to the closest point picked so far; the maximum stands for
    // "nothing picked yet".
    std::vector<float> nearest(points.size(), std::numeric_limits<float>::max());
    // The first point is always picked first, so the result depends on the input order but is
    // repeatable.
    size_t next = 0;
    for (uint32_t k = 0; k < count; ++k) {
        out.push_back(points[next]);
        size_t far = 0;
        float farDistance = -1.0f;
        for (size_t i = 0; i < points.size(); ++i) {
            // Only the newest pick can lower a distance, so one comparison per point and round is
            // enough. For x = 0, 1, 10 and a count of 2, the first round leaves 0, 1, 100 and the
            // second pick is 10.
            nearest[i] = std::min(nearest[i], Length2(Sub(points[i], points[next])));
            if (nearest[i] > farDistance)
                farDistance = nearest[i], far = i;
        }
        next = far;
    }
    return out;
}

// Returns the corners of the convex hull; points inside it drop out. The first element is read
// unchecked, so the set must not be empty. CookConvexMesh ensures this by calling it only after
// SpansVolume has required four points.
std::vector<Vec3> Hull(const std::vector<Vec3>& points)
{
    btConvexHullComputer computer;
    // The stride lets Bullet read the Vec3 array in place. The two zeros are the shrink distance
    // and its clamp, so the hull keeps its full size.
    computer.compute(&points[0].x, int(sizeof(Vec3)), int(points.size()), 0, 0);
    std::vector<Vec3> out;
    out.reserve(size_t(computer.vertices.size()));
    for (int i = 0; i < computer.vertices.size(); ++i) {
        const btVector3& v = computer.vertices[i];
        out.push_back(Vec3{float(v.x()), float(v.y()), float(v.z())});
    }
    return out;
}

} // namespace

// Uses v + 2w(u x v) + 2u x (u x v), with u the vector part of q, which avoids building a matrix.
// It is a pure rotation only for a unit quaternion; q is not normalised here. A quarter turn about
// z, q = (0, 0, 0.7071, 0.7071), on (1, 0, 0) gives t2 = (0, 1.4142, 0) and c = (-1, 0, 0), so the
// result is (0, 1, 0).
Vec3 Rotate(const Quat& q, const Vec3& v)
{
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = Cross(u, v);
    const Vec3 t2{2 * t.x, 2 * t.y, 2 * t.z};
    const Vec3 c = Cross(u, t2);
    return Vec3{v.x + q.w * t2.x + c.x, v.y + q.w * t2.y + c.y, v.z + q.w * t2.z + c.z};
}

// Stores the vertices as given and computes no hull; CookConvexMesh does that reduction
// beforehand.
ConvexMesh::ConvexMesh(std::vector<Vec3> vertices) : m_vertices(std::move(vertices)) {}
ConvexMesh::~ConvexMesh() = default;

// Bullet's index array keeps pointers into the vertex and index buffers instead of copying them.
// They are therefore taken from the members, not from the moved-from parameters, and both vectors
// must stay unchanged for as long as m_shape exists.
TriangleMesh::TriangleMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices)
    : m_vertices(std::move(vertices)), m_indices(std::move(indices))
{
    btIndexedMesh part;
    // Integer division drops an incomplete last triangle: 7 indices make 2 triangles.
    part.m_numTriangles = int(m_indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_indices.data());
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = int(m_vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_vertices.data());
    part.m_vertexStride = sizeof(Vec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    m_array = std::make_unique<btTriangleIndexVertexArray>();
    m_array->addIndexedMesh(part, PHY_INTEGER);
    // The first flag asks for quantized bounds in the tree, the second for the tree to be built at
    // once, so later ray tests only read it.
    m_shape = std::make_unique<btBvhTriangleMeshShape>(m_array.get(), true, true);
}

TriangleMesh::~TriangleMesh()
{
    // The shape refers to the array and the array to the vectors, so they are released in that
    // order.
    m_shape.reset();
    m_array.reset();
}

// The three factories fill in the fields their type uses and check nothing. Bad extents, a null
// mesh or a non-finite scale are turned away later by RigidActor::CreateShape.
Geometry Geometry::Box(const Vec3& halfExtents)
{
    Geometry g;
    g.type = GeometryType::kBox;
    g.halfExtents = halfExtents;
    return g;
}

Geometry Geometry::Convex(Ref<ConvexMesh> mesh, const Vec3& scale)
{
    Geometry g;
    g.type = GeometryType::kConvexMesh;
    g.convex = std::move(mesh);
    g.scale = scale;
    return g;
}

Geometry Geometry::Triangles(Ref<TriangleMesh> mesh, const Vec3& scale, uint32_t flags)
{
    Geometry g;
    g.type = GeometryType::kTriangleMesh;
    g.mesh = std::move(mesh);
    g.scale = scale;
    g.meshFlags = flags;
    return g;
}

Shape::Shape(const Geometry& geometry, Ref<Material> material, uint8_t flags)
    : m_geometry(geometry), m_material(std::move(material)), m_flags(flags)
{
}

Shape::~Shape() = default;

// Builds the Bullet shape on the first call and returns the same one afterwards; m_bullet keeps
// ownership. The cache is filled without a lock although the method is const, so the first call
// has to happen before other threads can see the shape.
btCollisionShape* Shape::GetBulletShape() const
{
    if (m_bullet)
        return m_bullet.get();
    switch (m_geometry.type) {
    case GeometryType::kBox: {
        auto box = std::make_unique<btBoxShape>(Bt(m_geometry.halfExtents));
        box->setMargin(0);
        m_bullet = std::move(box);
        break;
    }
    case GeometryType::kConvexMesh: {
        const auto& vertices = m_geometry.convex->GetVertices();
        // Bullet copies the points into the hull shape. Reading vertices[0] requires a mesh with
        // at least one vertex.
        auto hull = std::make_unique<btConvexHullShape>(&vertices[0].x, int(vertices.size()), int(sizeof(Vec3)));
        hull->setLocalScaling(Bt(m_geometry.scale));
        // Bullet adds the margin around a hull's points, so any other value would make the shape
        // larger than its vertices.
        hull->setMargin(0);
        m_bullet = std::move(hull);
        break;
    }
    case GeometryType::kTriangleMesh:
        // The wrapper only refers to the mesh's tree, so shapes with different scales can share
        // one mesh. The reference held in m_geometry keeps that mesh alive.
        m_bullet = std::make_unique<btScaledBvhTriangleMeshShape>(m_geometry.mesh->GetBulletShape(),
                                                                  Bt(m_geometry.scale));
        break;
    }
    return m_bullet.get();
}

// Checks the geometry, then appends a shape that the actor owns; the returned pointer is only
// borrowed. On null the actor is unchanged. Shapes are held through unique_ptr, so earlier
// pointers stay valid when the vector grows.
Shape* RigidActor::CreateShape(const Geometry& geometry, Ref<Material> material, uint8_t flags)
{
    switch (geometry.type) {
    case GeometryType::kBox: {
        const Vec3& h = geometry.halfExtents;
        // NaN fails the comparisons and infinity fails Finite, so both are refused together with
        // zero and negative extents.
        if (!(h.x > 0 && h.y > 0 && h.z > 0) || !Finite(h))
            return nullptr;
        break;
    }
    case GeometryType::kConvexMesh:
        if (!geometry.convex || !Finite(geometry.scale))
            return nullptr;
        break;
    case GeometryType::kTriangleMesh:
        if (!geometry.mesh || !Finite(geometry.scale))
            return nullptr;
        break;
    default:
        return nullptr;
    }
    m_shapes.push_back(std::make_unique<Shape>(geometry, std::move(material), flags));
    // Made now, so that readers on several threads never build it.
    m_shapes.back()->GetBulletShape();
    return m_shapes.back().get();
}

// Thins the set to at most maxPoints of its own points. No position is rounded or averaged, so
// each returned point occurs in the input.
std::vector<Vec3> QuantizePoints(const std::vector<Vec3>& points, uint32_t maxPoints)
{
    return Spread(points, maxPoints);
}

// Checks the points, takes their hull, thins it if it has too many corners and checks the result
// again. Every refusal returns an empty reference. A limit below 4 is refused because no solid has
// fewer corners.
Ref<ConvexMesh> CookConvexMesh(const std::vector<Vec3>& points, uint32_t vertexLimit, bool inflate)
{
    (void)inflate; // a flat set stays flat when inflated: it spans no volume either way
    for (const Vec3& p : points)
        if (!Finite(p))
            return {};
    if (!SpansVolume(points) || vertexLimit < 4)
        return {};
    std::vector<Vec3> hull = Hull(points);
    // The hull is thinned rather than the raw points, so the limit is spent on corners. The second
    // hull then drops chosen points that are no longer corners, and a subset cannot yield more
    // corners than it has points.
    if (hull.size() > vertexLimit)
        hull = Hull(Spread(hull, vertexLimit));
    // Thinning and rounding can flatten a set that had volume before, so the finished hull has to
    // pass the same test.
    if (hull.size() < 4 || !SpansVolume(hull))
        return {};
    return Ref<ConvexMesh>::Adopt(new ConvexMesh(std::move(hull)));
}

// Returns an empty reference if any index is out of range or any point is not finite; the mesh is
// never repaired by leaving out single triangles.
Ref<TriangleMesh> CookTriangleMesh(const std::vector<Vec3>& points, const std::vector<uint32_t>& indices)
{
    if (points.empty() || indices.size() < 3)
        return {};
    // Bullet reads vertices through these indices without checking them, so one bad index rejects
    // the whole mesh.
    for (uint32_t i : indices)
        if (i >= points.size())
            return {};
    for (const Vec3& p : points)
        if (!Finite(p))
            return {};
    // Cuts the list to whole triangles: 8 indices give 8 / 3 * 3 = 6.
    std::vector<uint32_t> whole(indices.begin(), indices.begin() + indices.size() / 3 * 3);
    return Ref<TriangleMesh>::Adopt(new TriangleMesh(points, std::move(whole)));
}

// Tests one shape at the given pose, without any scene, and writes distance only on a hit. The
// direction should have unit length, because the result is the hit fraction times maxDistance: a
// fraction of 0.2 with a maxDistance of 50 gives 10.
bool Raycast(const Vec3& origin, const Vec3& direction, const Shape& shape, const Transform& pose, float maxDistance,
             float& distance)
{
    btCollisionShape* bullet = shape.GetBulletShape();
    if (!bullet || !(maxDistance > 0))
        return false;
    const btVector3 from = Bt(origin);
    const btVector3 to = from + Bt(direction) * maxDistance;
    btTransform fromT, toT;
    fromT.setIdentity();
    toT.setIdentity();
    fromT.setOrigin(from);
    toT.setOrigin(to);
    // The ray test takes a collision object, so a temporary one is made on the stack. It borrows
    // the shape and is added to no world.
    btCollisionObject object;
    object.setCollisionShape(bullet);
    const btTransform placed = Bt(pose);
    object.setWorldTransform(placed);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    btCollisionWorld::rayTestSingle(fromT, toT, &object, bullet, placed, result);
    if (!result.hasHit())
        return false;
    distance = float(result.m_closestHitFraction) * maxDistance;
    return true;
}

// ---------------------------------------------------------------- scene

struct Scene::Lock
{
    // A shared mutex cannot tell who holds it, which is why the writer's id is kept beside it.
    std::shared_mutex mutex;
    // Id of the thread that holds the write lock, or the empty id. It is atomic because other
    // threads compare it while the writer stores it.
    std::atomic<std::thread::id> writer{};
};

Scene::Scene(FilterShader shader) : m_shader(shader), m_lock(std::make_unique<Lock>()) {}

// The scene does not own what it lists and only clears the back pointers, so the listed objects
// must still exist here. Afterwards they count as detached and may join another scene.
Scene::~Scene()
{
    for (RigidActor* actor : m_actors)
        actor->m_scene = nullptr;
    for (ParticleSystem* system : m_systems)
        system->m_scene = nullptr;
}

// Readers are not recorded, so a thread with only the read lock still fails HoldsWriteLock.
void Scene::LockRead()
{
    m_lock->mutex.lock_shared();
}

void Scene::UnlockRead()
{
    m_lock->mutex.unlock_shared();
}

// The mutex is not recursive: a thread that already holds it in either mode must not call this
// again. The id is stored only once the mutex is held, so it never names a thread that is still
// waiting.
void Scene::LockWrite()
{
    m_lock->mutex.lock();
    m_lock->writer.store(std::this_thread::get_id());
}

void Scene::UnlockWrite()
{
    // Cleared before the mutex is released. In the other order, this store could erase the id that
    // the next writer had just set.
    m_lock->writer.store(std::thread::id());
    m_lock->mutex.unlock();
}

// The answer is reliable without further locking, because only the calling thread ever stores its
// own id.
bool Scene::HoldsWriteLock() const
{
    return m_lock->writer.load() == std::this_thread::get_id();
}

// An actor belongs to at most one scene, so adding it twice fails on the m_scene test. The scene
// keeps a plain pointer, so the actor must be removed before it is destroyed or must outlive the
// scene.
bool Scene::AddActor(RigidActor* actor)
{
    if (!actor || actor->m_scene || !HoldsWriteLock())
        return false;
    actor->m_scene = this;
    m_actors.push_back(actor);
    return true;
}

bool Scene::RemoveActor(RigidActor* actor)
{
    if (!actor || actor->m_scene != this || !HoldsWriteLock())
        return false;
    m_actors.erase(std::remove(m_actors.begin(), m_actors.end(), actor), m_actors.end());
    actor->m_scene = nullptr;
    return true;
}

// Follows the rules of AddActor. Once attached, the system's own setters also require this scene's
// write lock, through MayWrite.
bool Scene::AddParticleSystem(ParticleSystem* system)
{
    if (!system || system->m_scene || !HoldsWriteLock())
        return false;
    system->m_scene = this;
    m_systems.push_back(system);
    return true;
}

bool Scene::RemoveParticleSystem(ParticleSystem* system)
{
    if (!system || system->m_scene != this || !HoldsWriteLock())
        return false;
    m_systems.erase(std::remove(m_systems.begin(), m_systems.end(), system), m_systems.end());
    system->m_scene = nullptr;
    return true;
}

// Makes the point shift the new origin by subtracting it from every particle and actor position.
// Relative positions, rotations and velocities stay as they are: with a shift of 1000 along x, an
// object at 1003 ends up at 3.
void Scene::ShiftOrigin(const Vec3& shift)
{
    if (!HoldsWriteLock())
        return;
    for (ParticleSystem* system : m_systems)
        system->Shift(shift);
    for (RigidActor* actor : m_actors) {
        Transform pose = actor->GetGlobalPose();
        pose.p = Sub(pose.p, shift);
        actor->SetGlobalPose(pose);
    }
}

// Runs one step of the full dt for each system, in the order they were added. A dt that is zero,
// negative or NaN is refused, and m_steps counts only accepted steps.
bool Scene::Simulate(float dt)
{
    if (!HoldsWriteLock() || !(dt > 0))
        return false;
    // Rigid actors never move by themselves here: only particles move, and
    // they never push what they touch.
    for (ParticleSystem* system : m_systems)
        system->Step(dt, m_actors, m_shader);
    ++m_steps;
    return true;
}

size_t Scene::GetActorCount() const
{
    return m_actors.size();
}

// ---------------------------------------------------------------- particles

namespace {

Vec3 Add(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 Scale(const Vec3& a, float s)
{
    return Vec3{a.x * s, a.y * s, a.z * s};
}

Vec3 Read3(const float* at)
{
    return Vec3{at[0], at[1], at[2]};
}

// The stride is in bytes, so the values may sit inside larger records: with a stride of 16,
// element 3 is read at byte 48.
template <typename T>
const T& At(const T* base, size_t stride, uint32_t i)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(base) + size_t(i) * stride);
}

} // namespace

// The capacity is fixed here. The bitmap holds one bit per slot, rounded up to whole words, so 33
// particles take 2 words; widening to size_t first keeps the addition from wrapping near the
// largest count.
ParticleSystem::ParticleSystem(uint32_t maxParticles)
    : m_max(maxParticles), m_valid((size_t(maxParticles) + 31) / 32, 0u), m_positions(maxParticles),
      m_velocities(maxParticles), m_flags(maxParticles, 0u)
{
}

ParticleSystem::~ParticleSystem() = default;

// A detached system may be changed by any caller; an attached one only by the thread holding its
// scene's write lock.
bool ParticleSystem::MayWrite() const
{
    return !m_scene || m_scene->HoldsWriteLock();
}

// Keeps the bitmap, m_count, m_range and the flags in agreement for one slot. The index must be
// below m_max, which the callers check. Setting a slot to the state it already has does nothing,
// so repeated indices cannot upset the count.
void ParticleSystem::SetValid(uint32_t index, bool on)
{
    // The upper bits select the word and the lower five the bit: index 37 is bit 5 of word 1.
    uint32_t& word = m_valid[index >> 5];
    const uint32_t bit = 1u << (index & 31);
    if (on == bool(word & bit))
        return;
    word = on ? word | bit : word & ~bit;
    if (on) {
        ++m_count;
        m_range = std::max(m_range, index + 1);
        m_flags[index] = kParticleValid;
        return;
    }
    --m_count;
    m_flags[index] = 0;
    // m_range is one past the highest valid slot. Freeing that slot also steps over gaps below it:
    // with slots 0, 2 and 7 in use, freeing 7 takes the range from 8 down to 3.
    while (m_range > 0 && !IsValid(m_range - 1))
        --m_range;
}

bool ParticleSystem::SetSimulationFilterData(const FilterData& data)
{
    if (!MayWrite())
        return false;
    m_filter = data;
    return true;
}

// The caller chooses the slot, and a slot in use makes the call fail instead of being overwritten.
// Non-finite input is refused because it would spread into later steps.
bool ParticleSystem::CreateParticle(uint32_t index, const Vec3& position, const Vec3& velocity)
{
    if (!MayWrite() || index >= m_max || IsValid(index) || !Finite(position) || !Finite(velocity))
        return false;
    m_positions[index] = position;
    m_velocities[index] = velocity;
    SetValid(index, true);
    return true;
}

// Indices that are out of range or already free are passed over, and repeats are harmless. A true
// result means that the call was allowed, not that each index was in use.
bool ParticleSystem::ReleaseParticles(uint32_t count, const uint32_t* indices, size_t indexStride)
{
    if (!MayWrite() || (count && !indices))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = At(indices, indexStride, i);
        if (index < m_max)
            SetValid(index, false);
    }
    return true;
}

// Resets the bookkeeping in bulk. Old positions and velocities remain in their arrays, hidden by
// the cleared bits until a slot is created again.
bool ParticleSystem::ReleaseAllParticles()
{
    if (!MayWrite())
        return false;
    std::fill(m_valid.begin(), m_valid.end(), 0u);
    std::fill(m_flags.begin(), m_flags.end(), 0u);
    m_count = 0;
    m_range = 0;
    return true;
}

// Entries with a bad index, a free slot or a non-finite value are skipped one by one while the
// others still apply, and the call returns true.
bool ParticleSystem::SetVelocities(uint32_t count, const uint32_t* indices, size_t indexStride,
                                   const float* velocities, size_t velocityStride)
{
    if (!MayWrite() || (count && (!indices || !velocities)))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = At(indices, indexStride, i);
        const Vec3 v = Read3(&At(velocities, velocityStride, i));
        if (index < m_max && IsValid(index) && Finite(v))
            m_velocities[index] = v;
    }
    return true;
}

// Places particles directly, with no collision test on the way; the next step sweeps from the new
// position.
bool ParticleSystem::SetPositions(uint32_t count, const uint32_t* indices, size_t indexStride,
                                  const float* positions, size_t positionStride)
{
    if (!MayWrite() || (count && (!indices || !positions)))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = At(indices, indexStride, i);
        const Vec3 p = Read3(&At(positions, positionStride, i));
        if (index < m_max && IsValid(index) && Finite(p))
            m_positions[index] = p;
    }
    return true;
}

// Hands out pointers to the live arrays. It copies nothing and takes no lock, so later writes and
// steps show through them. Slots below validRange may still be free, which the bitmap tells.
bool ParticleSystem::LockReadData(ParticleReadData& data)
{
    data.validRange = m_range;
    data.validBitmap = m_valid.data();
    data.positions = m_positions.data();
    data.velocities = m_velocities.data();
    data.flags = m_flags.data();
    return true;
}

void ParticleSystem::UnlockReadData() {}

void ParticleSystem::Shift(const Vec3& shift)
{
    for (uint32_t i = 0; i < m_range; ++i)
        if (IsValid(i))
            m_positions[i] = Sub(m_positions[i], shift);
}

// Moves each valid particle in a straight line and stops it at the closest surface found over all
// actors and shapes. The variable nearest shrinks with each closer hit, so later shapes compete
// only for the remaining path. Motion left over after a contact is dropped for this step.
void ParticleSystem::Step(float dt, const std::vector<RigidActor*>& actors, Scene::FilterShader shader)
{
    for (uint32_t i = 0; i < m_range; ++i) {
        if (!IsValid(i))
            continue;
        // Static and dynamic contacts are reported for one step only, while a drain contact stays
        // set until the particle is released.
        m_flags[i] &= kParticleValid | kParticleCollisionWithDrain;
        Vec3& position = m_positions[i];
        Vec3& velocity = m_velocities[i];
        Vec3 motion = Scale(velocity, dt);
        float length = std::sqrt(Dot(motion, motion));
        // Guards the division by length below. A particle this slow keeps its place and is not
        // tested against any shape.
        if (!(length > 1e-9f))
            continue;
        // Only the distance covered is cut, not the velocity. With a cap of 1, a motion of 3 is
        // scaled by 1/3. A cap of zero or less turns the limit off.
        if (length > m_maxMotion && m_maxMotion > 0) {
            motion = Scale(motion, m_maxMotion / length);
            length = m_maxMotion;
        }
        const Vec3 direction = Scale(motion, 1.0f / length);
        // How far along the motion the particle may go before it comes
        // within the rest offset of a surface.
        float nearest = length;
        Vec3 start = position;
        btVector3 normal(0, 0, 1);
        uint32_t touched = 0;
        for (RigidActor* actor : actors) {
            const bool dynamic = actor->GetKind() == RigidActor::Kind::kDynamic;
            if (dynamic && !m_withDynamic)
                continue;
            const uint32_t type = dynamic ? kTypeRigidDynamic : kTypeRigidStatic;
            const btTransform actorPose = Bt(actor->GetGlobalPose());
            for (size_t s = 0; s < actor->GetShapeCount(); ++s) {
                const Shape* shape = actor->GetShape(s);
                if (!(shape->GetFlags() & (kSimulationShape | kParticleDrain)))
                    continue;
                // Without a shader every pair is tested; with one, a false result skips the shape
                // for this particle.
                if (shader && !shader(kTypeParticleSystem, m_filter, type, shape->simulationFilter))
                    continue;
                btCollisionShape* bullet = shape->GetBulletShape();
                if (!bullet)
                    continue;
                const btTransform placed = actorPose * Bt(shape->GetLocalPose());
                const btVector3 from = Bt(start);
                // The ray reaches one rest offset beyond the motion, because a surface just past
                // its end can still hold the particle back.
                const btVector3 to = from + Bt(direction) * (nearest + m_restOffset);
                btVector3 low, high;
                bullet->getAabb(placed, low, high);
                const btVector3 margin(m_restOffset, m_restOffset, m_restOffset);
                low -= margin;
                high += margin;
                // Cheap rejection before the exact tests: if the box around the ray and the
                // shape's grown bounds are apart on one axis, they cannot touch.
                if (std::min(from.x(), to.x()) > high.x() || std::max(from.x(), to.x()) < low.x() ||
                    std::min(from.y(), to.y()) > high.y() || std::max(from.y(), to.y()) < low.y() ||
                    std::min(from.z(), to.z()) > high.z() || std::max(from.z(), to.z()) < low.z())
                    continue;
                // The drain flag takes precedence, so a drain shape is reported as such whichever
                // kind of actor carries it.
                const uint32_t kind = (shape->GetFlags() & kParticleDrain)
                                          ? kParticleCollisionWithDrain
                                          : (dynamic ? kParticleCollisionWithDynamic : kParticleCollisionWithStatic);
                if (shape->GetGeometry().type == GeometryType::kBox) {
                    // Exact: the ray against the box grown by the rest offset,
                    // in the box's own frame; a particle already inside is
                    // put back on the nearest face.
                    const btTransform inverse = placed.inverse();
                    const btVector3 o = inverse * from;
                    // A rotation's transpose is its inverse, so the direction keeps unit length
                    // and distances along the ray are the same in the box's frame as in the world.
                    const btVector3 d = placed.getBasis().transpose() * Bt(direction);
                    const Vec3& h0 = shape->GetGeometry().halfExtents;
                    const float h[3] = {h0.x + m_restOffset, h0.y + m_restOffset, h0.z + m_restOffset};
                    bool inside = true;
                    int shallowAxis = 0;
                    float shallowest = std::numeric_limits<float>::max();
                    // Measures how deep the start lies behind the faces of each axis; one negative
                    // depth means outside. With grown half extents of 1.1 and a start at (0.9, 0,
                    // 0) the depths are 0.2, 1.1 and 1.1, so x is the shortest way out.
                    for (int k = 0; k < 3; ++k) {
                        const float depth = h[k] - std::fabs(float(o[k]));
                        if (depth < 0)
                            inside = false;
                        if (depth < shallowest) {
                            shallowest = depth;
                            shallowAxis = k;
                        }
                    }
                    if (inside) {
                        btVector3 out = o;
                        const float side = o[shallowAxis] < 0 ? -1.0f : 1.0f;
                        out[shallowAxis] = side * h[shallowAxis];
                        btVector3 local(0, 0, 0);
                        local[shallowAxis] = side;
                        const btVector3 world = placed * out;
                        start = Vec3{float(world.x()), float(world.y()), float(world.z())};
                        normal = placed.getBasis() * local;
                        // Ends the motion at the face. No later hit can be nearer than zero,
                        // though another box that contains the new start can still move it again.
                        nearest = 0;
                        touched = kind;
                        continue;
                    }
                    // Slab test: each axis gives the span of distances at which the ray is between
                    // its two faces, and the box is hit where all spans overlap. For a grown half
                    // extent of 1.1, a start at x = -3 heading along +x enters at 1.9 and leaves
                    // at 4.1, so the particle stops at -1.1.
                    float enter = -std::numeric_limits<float>::max();
                    float leave = std::numeric_limits<float>::max();
                    int enterAxis = -1;
                    bool miss = false;
                    for (int k = 0; k < 3 && !miss; ++k) {
                        const float ok = float(o[k]), dk = float(d[k]);
                        // A ray parallel to these faces cannot cross them: it misses if it starts
                        // outside them, otherwise this axis sets no limit. This also avoids
                        // dividing by zero.
                        if (std::fabs(dk) < 1e-12f) {
                            miss = std::fabs(ok) > h[k];
                            continue;
                        }
                        float t1 = (-h[k] - ok) / dk, t2 = (h[k] - ok) / dk;
                        if (t1 > t2)
                            std::swap(t1, t2);
                        if (t1 > enter) {
                            enter = t1;
                            enterAxis = k;
                        }
                        leave = std::min(leave, t2);
                    }
                    // An entry after the exit means the spans do not overlap, a negative entry
                    // means the box lies behind the start, and an entry at or beyond nearest loses
                    // to a closer hit or to the end of the motion.
                    if (miss || enterAxis < 0 || enter > leave || enter < 0 || enter >= nearest)
                        continue;
                    nearest = enter;
                    btVector3 local(0, 0, 0);
                    // The normal points out of the face that was entered, against the direction of
                    // travel.
                    local[enterAxis] = d[enterAxis] > 0 ? -1.0f : 1.0f;
                    normal = placed.getBasis() * local;
                    touched = kind;
                    continue;
                }
                btTransform fromT, toT;
                fromT.setIdentity();
                toT.setIdentity();
                fromT.setOrigin(from);
                toT.setOrigin(to);
                btCollisionObject object;
                object.setCollisionShape(bullet);
                object.setWorldTransform(placed);
                btCollisionWorld::ClosestRayResultCallback result(from, to);
                btCollisionWorld::rayTestSingle(fromT, toT, &object, bullet, placed, result);
                if (!result.hasHit())
                    continue;
                // The fraction counts along the lengthened ray, and the rest offset is then taken
                // back along the motion. With nearest 1, an offset of 0.1 and a fraction of 0.5,
                // the particle stops at 0.55 - 0.1 = 0.45. The clamp keeps it from moving
                // backwards when it starts within the offset.
                const float stop =
                    std::max(float(result.m_closestHitFraction) * (nearest + m_restOffset) - m_restOffset, 0.0f);
                if (stop >= nearest)
                    continue;
                nearest = stop;
                normal = result.m_hitNormalWorld;
                if (normal.dot(Bt(direction)) > 0)
                    normal = -normal; // a triangle's back face
                touched = kind;
            }
        }
        if (!touched) {
            position = Add(position, motion);
            continue;
        }
        // start differs from the old position only when a box pushed the particle out.
        position = Add(start, Scale(direction, nearest));
        m_flags[i] |= touched;
        if (normal.length2() > 0)
            normal.normalize();
        const Vec3 n{float(normal.x()), float(normal.y()), float(normal.z())};
        const float into = Dot(velocity, n);
        // A particle already leaving the surface keeps its velocity. Otherwise friction slows the
        // part along the surface and restitution reverses the part into it: (2, 0, -4) on a normal
        // of +z, with friction 0.25 and restitution 0.5, becomes (1.5, 0, 2).
        if (into < 0) {
            const Vec3 normalPart = Scale(n, into);
            const Vec3 along = Sub(velocity, normalPart);
            velocity = Sub(Scale(along, 1.0f - m_friction), Scale(normalPart, m_restitution));
        }
    }
}

// ---------------------------------------------------------------- binary form

namespace {

constexpr char kMagic[4] = {'V', 'X', 'P', 'C'};
constexpr size_t kHeader = 16; // magic, version, 3 reserved, length, checksum
// Upper bound, 16777216, for any count that Reader::Count accepts.
constexpr uint32_t kMaxCount = 1u << 24;

uint32_t Checksum(const uint8_t* bytes, size_t length)
{
    // FNV-1a over the payload.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return h;
}

class Writer
{
public:
    // Appends the raw bytes in the machine's own order, and the argument's type fixes the width;
    // hence the explicit casts in SerializeActor. Vec3 and Transform have overloads that write
    // field by field, so the layout of those structs does not enter the format.
    template <typename T>
    void Put(const T& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    }
    void Put(const Vec3& v) { Put(v.x), Put(v.y), Put(v.z); }
    void Put(const Transform& t) { Put(t.q.x), Put(t.q.y), Put(t.q.z), Put(t.q.w), Put(t.p); }
    std::vector<uint8_t> bytes;
};

// Walks a byte range that it does not own. Each read reports whether the value was there, and the
// Vec3 and Transform overloads also refuse non-finite numbers; plain values are passed on as read.
class Reader
{
public:
    Reader(const uint8_t* bytes, size_t length) : m_at(bytes), m_end(bytes + length) {}
    template <typename T>
    bool Get(T& value)
    {
        if (size_t(m_end - m_at) < sizeof value)
            return false;
        // Copied rather than read through a cast pointer, since values in the payload follow each
        // other without alignment.
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    bool Get(Vec3& v) { return Get(v.x) && Get(v.y) && Get(v.z) && Finite(v); }
    bool Get(Transform& t)
    {
        return Get(t.q.x) && Get(t.q.y) && Get(t.q.z) && Get(t.q.w) && Get(t.p) && std::isfinite(t.q.x) &&
               std::isfinite(t.q.y) && std::isfinite(t.q.z) && std::isfinite(t.q.w);
    }
    // A count whose items of itemSize bytes are all there.
    bool Count(uint32_t& count, size_t itemSize)
    {
        // Dividing the bytes left avoids a product that could overflow. It also bounds the
        // allocation that follows by the data at hand: with 100 bytes left and items of 12, a
        // count above 8 fails.
        return Get(count) && count <= kMaxCount && size_t(m_end - m_at) / itemSize >= count;
    }
    bool AtEnd() const { return m_at == m_end; }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

} // namespace

// Writes the payload first and then puts the header in front of it. The order and widths here must
// match the reads in DeserializeActor; a change to either needs the other, and kSerialVersion
// tells the layouts apart. One material is stored for the whole actor, and the shapes' filter data
// is not part of the format.
std::vector<uint8_t> SerializeActor(const RigidActor& actor, const Material& material)
{
    Writer w;
    w.Put(material.staticFriction);
    w.Put(material.dynamicFriction);
    w.Put(material.restitution);
    w.Put(uint8_t(actor.GetKind()));
    w.Put(actor.GetRigidBodyFlags());
    w.Put(actor.GetGlobalPose());
    w.Put(uint32_t(actor.GetShapeCount()));
    for (size_t i = 0; i < actor.GetShapeCount(); ++i) {
        const Shape& s = *actor.GetShape(i);
        const Geometry& g = s.GetGeometry();
        w.Put(uint8_t(g.type));
        w.Put(s.GetFlags());
        w.Put(s.userData);
        w.Put(s.GetLocalPose());
        switch (g.type) {
        case GeometryType::kBox:
            w.Put(g.halfExtents);
            break;
        case GeometryType::kConvexMesh:
            w.Put(g.scale);
            w.Put(uint32_t(g.convex->GetVertices().size()));
            for (const Vec3& v : g.convex->GetVertices())
                w.Put(v);
            break;
        case GeometryType::kTriangleMesh:
            w.Put(g.scale);
            w.Put(g.meshFlags);
            w.Put(uint32_t(g.mesh->GetVertices().size()));
            for (const Vec3& v : g.mesh->GetVertices())
                w.Put(v);
            w.Put(uint32_t(g.mesh->GetIndices().size()));
            for (uint32_t index : g.mesh->GetIndices())
                w.Put(index);
            break;
        }
    }
    // The vector starts out zeroed, which leaves bytes 5 to 7 at the zero that the reader demands.
    std::vector<uint8_t> out(kHeader + w.bytes.size());
    std::memcpy(out.data(), kMagic, 4);
    out[4] = kSerialVersion;
    const uint32_t length = uint32_t(w.bytes.size());
    const uint32_t sum = Checksum(w.bytes.data(), w.bytes.size());
    std::memcpy(out.data() + 8, &length, 4);
    std::memcpy(out.data() + 12, &sum, 4);
    std::copy(w.bytes.begin(), w.bytes.end(), out.begin() + kHeader);
    return out;
}

// Clears both outputs first and fills them only after the last check, so a failure at any point
// leaves the caller with neither an actor nor a material.
bool DeserializeActor(const uint8_t* bytes, size_t length, std::unique_ptr<RigidActor>& actorOut,
                      Ref<Material>& materialOut)
{
    actorOut.reset();
    materialOut = Ref<Material>();
    if (!bytes || length < kHeader || std::memcmp(bytes, kMagic, 4) != 0 || bytes[4] != kSerialVersion ||
        bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 0)
        return false;
    uint32_t payload = 0, sum = 0;
    std::memcpy(&payload, bytes + 8, 4);
    std::memcpy(&sum, bytes + 12, 4);
    // The stored length must match exactly, so both truncated and extended input fail before
    // anything is parsed.
    if (payload != length - kHeader || Checksum(bytes + kHeader, payload) != sum)
        return false;
    Reader r(bytes + kHeader, payload);
    float sf, df, re;
    uint8_t kind, bodyFlags;
    Transform pose;
    uint32_t shapes;
    // The sum is the fixed part of a shape: type, flags, user data and a pose of seven floats, 38
    // bytes. A shape count that the remaining bytes cannot hold is refused before the loop.
    if (!r.Get(sf) || !r.Get(df) || !r.Get(re) || !r.Get(kind) || kind > 1 || !r.Get(bodyFlags) || !r.Get(pose) ||
        !r.Count(shapes, 1 + 1 + 8 + 28))
        return false;
    auto material = Ref<Material>::Adopt(new Material(sf, df, re));
    auto actor = std::make_unique<RigidActor>(RigidActor::Kind(kind), pose);
    actor->SetRigidBodyFlag(bodyFlags, true);
    for (uint32_t i = 0; i < shapes; ++i) {
        uint8_t type, flags;
        int64_t user;
        Transform local;
        if (!r.Get(type) || !r.Get(flags) || !r.Get(user) || !r.Get(local))
            return false;
        Geometry g;
        if (type == uint8_t(GeometryType::kBox)) {
            Vec3 half;
            if (!r.Get(half))
                return false;
            g = Geometry::Box(half);
        } else if (type == uint8_t(GeometryType::kConvexMesh)) {
            Vec3 scale;
            uint32_t count;
            if (!r.Get(scale) || !r.Count(count, 12) || count < 4)
                return false;
            std::vector<Vec3> vertices(count);
            for (Vec3& v : vertices)
                if (!r.Get(v))
                    return false;
            g = Geometry::Convex(Ref<ConvexMesh>::Adopt(new ConvexMesh(std::move(vertices))), scale);
        } else if (type == uint8_t(GeometryType::kTriangleMesh)) {
            Vec3 scale;
            uint32_t meshFlags, count, indexCount;
            if (!r.Get(scale) || !r.Get(meshFlags) || !r.Count(count, 12))
                return false;
            std::vector<Vec3> vertices(count);
            for (Vec3& v : vertices)
                if (!r.Get(v))
                    return false;
            // CookTriangleMesh would quietly drop an incomplete last triangle; stored data with
            // one is refused instead.
            if (!r.Count(indexCount, 4) || indexCount % 3 != 0)
                return false;
            std::vector<uint32_t> indices(indexCount);
            for (uint32_t& index : indices)
                if (!r.Get(index) || index >= count)
                    return false;
            Ref<TriangleMesh> mesh = CookTriangleMesh(vertices, indices);
            if (!mesh)
                return false;
            g = Geometry::Triangles(mesh, scale, meshFlags);
        } else {
            return false;
        }
        // Applies the same checks as for shapes made by hand, so a stored box with a zero extent,
        // for example, fails the whole read.
        Shape* shape = actor->CreateShape(g, material, flags);
        if (!shape)
            return false;
        shape->SetLocalPose(local);
        shape->userData = user;
    }
    // Bytes left over mean the content does not match its counts, so the result is discarded.
    if (!r.AtEnd())
        return false;
    actorOut = std::move(actor);
    materialOut = std::move(material);
    return true;
}

// ---------------------------------------------------------------- free body

FreeBody::FreeBody(const Vec3& position, const Quat& orientation, const Vec3& velocity)
    : m_position(position), m_orientation(orientation), m_velocity(velocity)
{
    // Each non-finite input is replaced by its default value on its own, so the other arguments
    // keep their effect.
    if (!Finite(m_position))
        m_position = Vec3{};
    if (!Finite(m_velocity))
        m_velocity = Vec3{};
    if (!(std::isfinite(m_orientation.x) && std::isfinite(m_orientation.y) && std::isfinite(m_orientation.z) &&
          std::isfinite(m_orientation.w)))
        m_orientation = Quat{};
}

// Casts a ray straight down, with z up, from kProbe above the point, so ground slightly above the
// point is found too. Only static actors and shapes flagged for scene queries count. If kProbe
// were 1, a point at z = 5 with a hit after 3 would give a height of 5 + 1 - 3 = 3.
bool FreeBody::FindGround(const Vec3& point, const std::vector<const RigidActor*>& ground, float& height,
                          float& friction)
{
    const Vec3 from{point.x, point.y, point.z + kProbe};
    const Vec3 down{0.0f, 0.0f, -1.0f};
    // Serves as both the best distance so far and the length of the next ray, so a later shape
    // wins only when it is closer, that is, higher.
    float nearest = kDepth;
    bool found = false;
    for (const RigidActor* actor : ground) {
        if (!actor || actor->GetKind() != RigidActor::Kind::kStatic)
            continue;
        const btTransform actorPose = Bt(actor->GetGlobalPose());
        for (size_t i = 0; i < actor->GetShapeCount(); ++i) {
            const Shape* shape = actor->GetShape(i);
            if (!(shape->GetFlags() & kSceneQueryShape))
                continue;
            const btTransform placed = actorPose * Bt(shape->GetLocalPose());
            const btQuaternion r = placed.getRotation();
            Transform pose;
            pose.q = Quat{float(r.x()), float(r.y()), float(r.z()), float(r.w())};
            pose.p = Vec3{float(placed.getOrigin().x()), float(placed.getOrigin().y()), float(placed.getOrigin().z())};
            float distance = 0.0f;
            if (Raycast(from, down, *shape, pose, nearest, distance) && distance < nearest) {
                nearest = distance;
                found = true;
                friction = shape->GetMaterial() ? shape->GetMaterial()->dynamicFriction : kFriction;
            }
        }
    }
    // On a miss the height falls back to the point's own z, and friction keeps the value the
    // caller passed in.
    height = found ? from.z - nearest : point.z;
    return found;
}

void FreeBody::Step(float dt, const std::vector<const RigidActor*>& ground)
{
    Step(dt, [&ground](const Vec3& point, float& height, float& friction) {
        return FindGround(point, ground, height, friction);
    });
}

// Advances the body in short pieces until dt is used up or it comes to rest. Time beyond
// kLongestStep is dropped, not carried over. A resting body returns at once, and nothing in this
// method wakes it.
void FreeBody::Step(float dt, const GroundQuery& query)
{
    if (!(dt > 0.0f) || !std::isfinite(dt) || m_resting)
        return;
    // Gives the rest of the method one meaning for "no ground": an empty query, a query that finds
    // nothing and a non-finite height all return false with the point's own z as height.
    const auto ground = [&query](const Vec3& point, float& height, float& friction) {
        if (query && query(point, height, friction) && std::isfinite(height)) {
            if (!std::isfinite(friction))
                friction = kFriction;
            return true;
        }
        height = point.z;
        return false;
    };
    float left = std::min(dt, kLongestStep);
    while (left > 0.0f && !m_resting) {
        // The last piece takes what remains: if kPiece were 0.02, a step of 0.05 would run as
        // 0.02, 0.02 and 0.01.
        const float h = std::min(left, kPiece);
        left -= h;
        float floor = 0.0f, friction = kFriction;
        if (!ground(m_position, floor, friction)) {
            // Nothing below: it cannot be placed better than where it is.
            m_velocity = Vec3{};
            m_resting = true;
            break;
        }
        // The ray's hit is good to about a millimetre.
        m_onGround = m_position.z <= floor + 0.01f;
        if (!m_onGround) {
            // The speed changes before the position is advanced with it further down, so gravity
            // acts within the same piece.
            m_velocity.z -= kGravity * h;
        } else {
            // Lowers a body that hovers within the tolerance onto the floor. One that is below the
            // floor is not raised here but by the check after the move.
            m_position.z = std::min(m_position.z, floor);
            m_velocity.z = std::max(m_velocity.z, 0.0f);
            // Sliding: friction takes up to mu g h of the speed along the ground.
            const float speed = std::sqrt(m_velocity.x * m_velocity.x + m_velocity.y * m_velocity.y);
            // Clamping at zero makes friction stop the body instead of reversing it. If friction
            // can take 0.5 in this piece, a speed of 3 drops to 2.5, while a speed of 0.3 becomes
            // 0.
            const float slower = std::max(speed - std::clamp(friction, 0.0f, 1.0f) * kGravity * h, 0.0f);
            const float k = speed > 0.0f ? slower / speed : 0.0f;
            m_velocity.x *= k;
            m_velocity.y *= k;
        }
        Vec3 next{m_position.x + m_velocity.x * h, m_position.y + m_velocity.y * h, m_position.z + m_velocity.z * h};
        float below = floor, unused = 0.0f;
        // Asks again at the destination, because the ground there may be higher or lower than
        // under the old position. With nothing below, the height equals next.z, so the following
        // test holds and the body keeps its height with no vertical speed.
        ground(next, below, unused);
        if (next.z <= below) {
            next.z = below;
            m_velocity.z = 0.0f;
            m_onGround = true;
        }
        // Tested before m_position is assigned, so an overflow leaves the body at rest in its last
        // finite position.
        if (!Finite(next) || !Finite(m_velocity)) {
            m_velocity = Vec3{};
            m_resting = true;
            break;
        }
        m_position = next;
        // Requires ground contact, since a body at the top of its flight can also be slow without
        // being at rest.
        if (m_onGround && std::sqrt(m_velocity.x * m_velocity.x + m_velocity.y * m_velocity.y) < kRestSpeed) {
            m_velocity = Vec3{};
            m_resting = true;
        }
    }
}

} // namespace vx
