#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class btCollisionShape;
class btConvexHullShape;
class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

// The physics layer the world effects are written against: materials,
// cooked convex and triangle meshes, shapes with a local pose and a user
// id, rigid actors that carry them, single-shape ray casts and a binary
// form that restores an actor with its shapes, meshes and material. It is
// shaped after the calls the collision data and the physics manager make,
// and built on Bullet's collision library. No lock: an object is built on
// one thread and afterwards only read, or guarded by its owner.
namespace vx {

struct Vec3
{
    float x = 0, y = 0, z = 0;
};

struct Quat
{
    float x = 0, y = 0, z = 0, w = 1;
};

struct Transform
{
    Quat q;
    Vec3 p;
};

// Shared objects count their holders; a new one holds its creator's count.
class Counted
{
public:
    Counted() = default;
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    virtual ~Counted() = default;
    void AddRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int32_t GetRefCount() const { return m_count.load(); }

private:
    std::atomic<int32_t> m_count{1};
};

template <typename T>
class Ref
{
public:
    Ref() = default;
    static Ref Adopt(T* object)
    {
        Ref r;
        r.m_object = object;
        return r;
    }
    static Ref Share(T* object)
    {
        if (object)
            object->AddRef();
        return Adopt(object);
    }
    Ref(const Ref& other) : m_object(other.m_object)
    {
        if (m_object)
            m_object->AddRef();
    }
    Ref(Ref&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref()
    {
        if (m_object)
            m_object->Release();
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

class Material : public Counted
{
public:
    Material(float staticFriction, float dynamicFriction, float restitution)
        : staticFriction(staticFriction), dynamicFriction(dynamicFriction), restitution(restitution)
    {
    }
    const float staticFriction;
    const float dynamicFriction;
    const float restitution;
};

// A convex hull: its vertices, at most the limit it was cooked with.
class ConvexMesh : public Counted
{
public:
    explicit ConvexMesh(std::vector<Vec3> vertices);
    ~ConvexMesh() override;
    const std::vector<Vec3>& GetVertices() const { return m_vertices; }

private:
    std::vector<Vec3> m_vertices;
};

// Triangles over a vertex list, with a bounding-volume tree for queries.
class TriangleMesh : public Counted
{
public:
    TriangleMesh(std::vector<Vec3> vertices, std::vector<uint32_t> indices);
    ~TriangleMesh() override;
    const std::vector<Vec3>& GetVertices() const { return m_vertices; }
    const std::vector<uint32_t>& GetIndices() const { return m_indices; }
    uint32_t GetTriangleCount() const { return uint32_t(m_indices.size() / 3); }
    btBvhTriangleMeshShape* GetBulletShape() const { return m_shape.get(); }

private:
    std::vector<Vec3> m_vertices;
    std::vector<uint32_t> m_indices;
    std::unique_ptr<btTriangleIndexVertexArray> m_array;
    std::unique_ptr<btBvhTriangleMeshShape> m_shape;
};

enum class GeometryType : uint8_t
{
    kBox = 0,
    kConvexMesh = 1,
    kTriangleMesh = 2,
};

struct Geometry
{
    GeometryType type = GeometryType::kBox;
    Vec3 halfExtents;
    Ref<ConvexMesh> convex;
    Ref<TriangleMesh> mesh;
    Vec3 scale{1, 1, 1};
    uint32_t meshFlags = 0;

    static Geometry Box(const Vec3& halfExtents);
    static Geometry Convex(Ref<ConvexMesh> mesh, const Vec3& scale);
    static Geometry Triangles(Ref<TriangleMesh> mesh, const Vec3& scale, uint32_t flags = 0);
};

struct FilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
};

// Shape flags.
constexpr uint8_t kSimulationShape = 1;
constexpr uint8_t kSceneQueryShape = 2;
constexpr uint8_t kVisualization = 8;
// Particles touching the shape are drained: flagged and left for the owner to release.
constexpr uint8_t kParticleDrain = 16;

class Shape
{
public:
    Shape(const Geometry& geometry, Ref<Material> material, uint8_t flags);
    ~Shape();
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    const Geometry& GetGeometry() const { return m_geometry; }
    Material* GetMaterial() const { return m_material.Get(); }
    uint8_t GetFlags() const { return m_flags; }
    const Transform& GetLocalPose() const { return m_localPose; }
    void SetLocalPose(const Transform& pose) { m_localPose = pose; }
    int64_t userData = 0;
    FilterData simulationFilter;
    // The shape as the collision library holds it, scaled; made with the shape.
    btCollisionShape* GetBulletShape() const;

private:
    Geometry m_geometry;
    Ref<Material> m_material;
    uint8_t m_flags;
    Transform m_localPose;
    mutable std::unique_ptr<btCollisionShape> m_bullet;
};

class Scene;
class ParticleSystem;

class RigidActor
{
public:
    enum class Kind : uint8_t
    {
        kStatic = 0,
        kDynamic = 1,
    };
    // Rigid-body flags of dynamic actors.
    static constexpr uint8_t kKinematic = 1;
    static constexpr uint8_t kKinematicTargetForQueries = 2;

    RigidActor(Kind kind, const Transform& pose) : m_kind(kind), m_pose(pose) {}
    RigidActor(const RigidActor&) = delete;
    RigidActor& operator=(const RigidActor&) = delete;

    // Null when the geometry is not valid (a box not above 0, no mesh).
    Shape* CreateShape(const Geometry& geometry, Ref<Material> material, uint8_t flags);
    size_t GetShapeCount() const { return m_shapes.size(); }
    Shape* GetShape(size_t index) const { return m_shapes[index].get(); }
    Kind GetKind() const { return m_kind; }
    uint8_t GetRigidBodyFlags() const { return m_bodyFlags; }
    void SetRigidBodyFlag(uint8_t flag, bool on) { m_bodyFlags = uint8_t(on ? m_bodyFlags | flag : m_bodyFlags & ~flag); }
    const Transform& GetGlobalPose() const { return m_pose; }
    void SetGlobalPose(const Transform& pose) { m_pose = pose; }
    const char* GetName() const { return m_name; }
    // The text stays the caller's.
    void SetName(const char* name) { m_name = name; }
    Scene* GetScene() const { return m_scene; }

private:
    friend class Scene;
    Scene* m_scene = nullptr;
    Kind m_kind;
    Transform m_pose;
    uint8_t m_bodyFlags = 0;
    const char* m_name = nullptr;
    std::vector<std::unique_ptr<Shape>> m_shapes;
};

// Flags of a particle as read back.
constexpr uint32_t kParticleValid = 1;
constexpr uint32_t kParticleCollisionWithStatic = 2;
constexpr uint32_t kParticleCollisionWithDynamic = 4;
constexpr uint32_t kParticleCollisionWithDrain = 8;
constexpr uint32_t kParticleSpatialOverflow = 16;

// What a step left of the particles: positions, velocities and flags by
// particle index, and a bitmap of the valid indices below validRange (words
// of 32 bits, lowest bit first). Valid from LockReadData to UnlockReadData.
struct ParticleReadData
{
    uint32_t validRange = 0;
    const uint32_t* validBitmap = nullptr;
    const Vec3* positions = nullptr;
    const Vec3* velocities = nullptr;
    const uint32_t* flags = nullptr;
};

// Point particles by index, at most the count it was made for. The owner
// gives velocities (gravity and forces are its own); each step of the scene
// moves every valid particle by velocity x step, at most the maximum motion
// distance, and stops it the rest offset short of the first simulation
// shape of a static actor (and of a dynamic one when asked) that the scene's
// filter shader lets it touch; there the velocity loses its part into the
// surface, gains the restitution's rebound and keeps (1 - dynamic friction)
// of its part along it. A particle found inside a box is put back on its
// nearest face. Particles never touch each other; a drain shape flags the
// particles that reach it.
//
// In a scene, every change needs the scene's write lock and reading the
// step's data its read lock; a change refused for want of it returns false.
class ParticleSystem
{
public:
    explicit ParticleSystem(uint32_t maxParticles);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    uint32_t GetMaxParticles() const { return m_max; }
    bool GetCollideWithDynamic() const { return m_withDynamic; }
    void SetCollideWithDynamic(bool on) { m_withDynamic = on; }
    bool GetTwoWay() const { return m_twoWay; }
    // Particles never push actors here; the flag is only kept.
    void SetTwoWay(bool on) { m_twoWay = on; }
    float GetRestOffset() const { return m_restOffset; }
    void SetRestOffset(float value) { m_restOffset = value > 0 ? value : 0; }
    float GetContactOffset() const { return m_contactOffset; }
    void SetContactOffset(float value) { m_contactOffset = value > 0 ? value : 0; }
    float GetDynamicFriction() const { return m_friction; }
    void SetDynamicFriction(float value) { m_friction = std::clamp(value, 0.0f, 1.0f); }
    float GetRestitution() const { return m_restitution; }
    void SetRestitution(float value) { m_restitution = std::clamp(value, 0.0f, 1.0f); }
    float GetMaxMotionDistance() const { return m_maxMotion; }
    void SetMaxMotionDistance(float value) { m_maxMotion = value > 0 ? value : 0; }
    float GetGridSize() const { return m_gridSize; }
    void SetGridSize(float value) { m_gridSize = value > 0 ? value : 0; }
    const FilterData& GetSimulationFilterData() const { return m_filter; }
    bool SetSimulationFilterData(const FilterData& data);
    Scene* GetScene() const { return m_scene; }

    // False for an index past the maximum or already in use, or a
    // non-finite position or velocity.
    bool CreateParticle(uint32_t index, const Vec3& position, const Vec3& velocity);
    // Strided arrays of count entries; indices not in use are skipped.
    bool ReleaseParticles(uint32_t count, const uint32_t* indices, size_t indexStride);
    bool ReleaseAllParticles();
    bool SetVelocities(uint32_t count, const uint32_t* indices, size_t indexStride, const float* velocities,
                       size_t velocityStride);
    bool SetPositions(uint32_t count, const uint32_t* indices, size_t indexStride, const float* positions,
                      size_t positionStride);
    uint32_t GetParticleCount() const { return m_count; }

    // To be held under the scene's read lock; the data is the last step's.
    bool LockReadData(ParticleReadData& data);
    void UnlockReadData();

private:
    friend class Scene;
    bool MayWrite() const;
    bool IsValid(uint32_t index) const { return (m_valid[index >> 5] >> (index & 31)) & 1u; }
    void SetValid(uint32_t index, bool on);
    void Step(float dt, const std::vector<RigidActor*>& actors, bool (*shader)(uint32_t, const FilterData&, uint32_t, const FilterData&));
    void Shift(const Vec3& shift);

    Scene* m_scene = nullptr;
    uint32_t m_max;
    uint32_t m_count = 0;
    uint32_t m_range = 0;
    bool m_withDynamic = false;
    bool m_twoWay = false;
    float m_restOffset = 0.004f;
    float m_contactOffset = 0.008f;
    float m_friction = 0.05f;
    float m_restitution = 0.5f;
    float m_maxMotion = 0.06f;
    float m_gridSize = 0.6f;
    FilterData m_filter;
    std::vector<uint32_t> m_valid;
    std::vector<Vec3> m_positions;
    std::vector<Vec3> m_velocities;
    std::vector<uint32_t> m_flags;
};

// Object types the filter shader is told.
constexpr uint32_t kTypeRigidStatic = 0;
constexpr uint32_t kTypeRigidDynamic = 1;
constexpr uint32_t kTypeParticleSystem = 2;

// A scene of actors. Every access holds its read or write lock (the scene
// refuses, and says so, what is asked of it without the write lock); the
// filter shader decides which pairs of objects may touch.
class Scene
{
public:
    // True when the pair (type & 15, filter data) collides.
    using FilterShader = bool (*)(uint32_t typeA, const FilterData& a, uint32_t typeB, const FilterData& b);

    explicit Scene(FilterShader shader);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();
    bool HoldsWriteLock() const;

    // Under the write lock; false when refused (no lock, null, in a scene).
    bool AddActor(RigidActor* actor);
    bool RemoveActor(RigidActor* actor);
    // Under the write lock; false when refused (no lock, null, in a scene).
    bool AddParticleSystem(ParticleSystem* system);
    bool RemoveParticleSystem(ParticleSystem* system);
    size_t GetParticleSystemCount() const { return m_systems.size(); }
    // Every position loses the shift.
    void ShiftOrigin(const Vec3& shift);
    // Steps the scene's simulation by dt seconds.
    bool Simulate(float dt);
    size_t GetActorCount() const;
    uint64_t GetStepCount() const { return m_steps; }
    FilterShader GetFilterShader() const { return m_shader; }

private:
    FilterShader m_shader;
    std::vector<RigidActor*> m_actors;
    std::vector<ParticleSystem*> m_systems;
    uint64_t m_steps = 0;
    struct Lock;
    std::unique_ptr<Lock> m_lock;
};

// Cooking. A hull is the convex hull of the points, at most vertexLimit
// vertices; points that span no volume (all on one plane) give no hull,
// also inflated. Null on failure.
Ref<ConvexMesh> CookConvexMesh(const std::vector<Vec3>& points, uint32_t vertexLimit, bool inflate);
// At most maxPoints of the points, spread over their extent.
std::vector<Vec3> QuantizePoints(const std::vector<Vec3>& points, uint32_t maxPoints);
// Null for no triangles, or an index past the points.
Ref<TriangleMesh> CookTriangleMesh(const std::vector<Vec3>& points, const std::vector<uint32_t>& indices);

// The nearest hit of the ray with the geometry placed at pose, within
// maxDistance; the direction must be of unit length.
bool Raycast(const Vec3& origin, const Vec3& direction, const Shape& shape, const Transform& pose, float maxDistance,
             float& distance);

// The binary form of an actor with its shapes, meshes and one material:
// magic, a version of this build, the payload's length and checksum. Reading
// checks all of them and every count against the bytes there before any
// allocation, and refuses what does not fit.
std::vector<uint8_t> SerializeActor(const RigidActor& actor, const Material& material);
bool DeserializeActor(const uint8_t* bytes, size_t length, std::unique_ptr<RigidActor>& actor,
                      Ref<Material>& material);
constexpr uint8_t kSerialVersion = 1;

Vec3 Rotate(const Quat& q, const Vec3& v);

// A body off its rails: a point (its lowest) that falls under gravity, lands
// on the ground and slides to rest there, keeping its orientation. The
// ground is the scene-query shapes of the static actors it is given (the
// nearest face below the point, looked for from kProbe above it). Steps are
// taken in pieces of at most kPiece seconds, at most kLongestStep a call;
// a step that is not finite or not above 0 does nothing. Without ground
// under it the body stays where it is: there is nothing to fall onto.
class FreeBody
{
public:
    static constexpr float kGravity = 9.81f;
    static constexpr float kPiece = 1.0f / 60.0f;
    static constexpr float kLongestStep = 1.0f;
    static constexpr float kProbe = 2.0f;
    static constexpr float kDepth = 10000.0f;
    // Friction when the shape has no material.
    static constexpr float kFriction = 0.5f;
    // Slower than this on the ground it rests.
    static constexpr float kRestSpeed = 0.05f;

    // What the body lands on: the height of the nearest ground below the
    // point (looked for from kProbe above it) and that ground's friction;
    // false where there is none.
    using GroundQuery = std::function<bool(const Vec3& point, float& height, float& friction)>;

    FreeBody(const Vec3& position, const Quat& orientation, const Vec3& velocity);
    void Step(float dt, const std::vector<const RigidActor*>& ground);
    // A null query is no ground.
    void Step(float dt, const GroundQuery& ground);
    const Vec3& GetPosition() const { return m_position; }
    const Quat& GetOrientation() const { return m_orientation; }
    const Vec3& GetVelocity() const { return m_velocity; }
    bool IsResting() const { return m_resting; }
    bool IsOnGround() const { return m_onGround; }
    // The nearest ground below the point (the point's height when none).
    static bool FindGround(const Vec3& point, const std::vector<const RigidActor*>& ground, float& height,
                           float& friction);

private:
    Vec3 m_position;
    Quat m_orientation;
    Vec3 m_velocity;
    bool m_resting = false;
    bool m_onGround = false;
};

} // namespace vx
