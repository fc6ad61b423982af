/*
 * Times ten thousand downward rays against one triangle terrain, first through vx::Raycast and
 * then through Bullet's own ray test on the same cooked Bullet shape. Both benchmarks take the
 * mesh and the ray origins from one shared Terrain, so their times can be compared directly. The
 * hits of each pass are counted and handed to the benchmark library to keep the work alive.
 */
#include "PlatformPhysics.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A rolling grid of 224 x 224 squares: 100352 triangles.
struct Terrain
{
    Terrain()
    {
        const int n = 224;
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x)
                points.push_back(vx::Vec3{float(x), float(y), std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f)});
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // A row holds n + 1 = 225 points, so the first square has a = 0, b = 1, c = 225, d
                // = 226. Both triangles wind counter-clockwise seen from above, the side the rays
                // come from.
                const uint32_t a = uint32_t(y * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        mesh = vx::CookTriangleMesh(points, indices);
        actor = std::make_unique<vx::RigidActor>(vx::RigidActor::Kind::kStatic, vx::Transform());
        material = vx::Ref<vx::Material>::Adopt(new vx::Material(0.5f, 0.5f, 0.1f));
        shape = actor->CreateShape(vx::Geometry::Triangles(mesh, vx::Vec3{1, 1, 1}), material, vx::kSceneQueryShape);
        // Origins stay within 10.25 .. 209.5 on both axes, well inside the 0 .. 224 grid, and
        // start at height 50 over a surface no higher than 1.
        for (int i = 0; i < 10000; ++i)
            origins.push_back(vx::Vec3{float(i % 200) + 10.5f, float((i * 7) % 200) + 10.25f, 50.0f});
    }
    std::vector<vx::Vec3> points;
    std::vector<uint32_t> indices;
    vx::Ref<vx::TriangleMesh> mesh;
    std::unique_ptr<vx::RigidActor> actor;
    vx::Ref<vx::Material> material;
    vx::Shape* shape = nullptr;
    std::vector<vx::Vec3> origins;
};

Terrain& Shared()
{
    // Built on the first call, which both benchmarks make before their timed loop, so cooking is
    // not measured.
    static Terrain terrain;
    return terrain;
}

void BM_TenThousandRaysThroughTheLayer(benchmark::State& state)
{
    Terrain& t = Shared();
    const vx::Vec3 down{0, 0, -1};
    for (auto _ : state) {
        int hits = 0;
        for (const vx::Vec3& o : t.origins) {
            float d = 0;
            hits += vx::Raycast(o, down, *t.shape, vx::Transform(), 10000.0f, d) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_TenThousandRaysThroughTheLayer)->Unit(benchmark::kMillisecond);

void BM_TenThousandRaysThroughBulletDirectly(benchmark::State& state)
{
    Terrain& t = Shared();
    btBvhTriangleMeshShape* shape = t.mesh->GetBulletShape();
    btCollisionObject object;
    object.setCollisionShape(shape);
    btTransform identity;
    identity.setIdentity();
    object.setWorldTransform(identity);
    for (auto _ : state) {
        int hits = 0;
        for (const vx::Vec3& o : t.origins) {
            // Bullet takes end points instead of a direction; 10000 down matches the distance
            // limit given to vx::Raycast.
            const btVector3 from(o.x, o.y, o.z), to(o.x, o.y, o.z - 10000.0f);
            btTransform f, e;
            f.setIdentity();
            e.setIdentity();
            f.setOrigin(from);
            e.setOrigin(to);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            btCollisionWorld::rayTestSingle(f, e, &object, shape, identity, result);
            hits += result.hasHit() ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_TenThousandRaysThroughBulletDirectly)->Unit(benchmark::kMillisecond);

} // namespace
