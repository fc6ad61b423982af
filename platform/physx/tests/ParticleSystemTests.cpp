/*
 * Runs particles against static and dynamic boxes and a triangle mesh in a scene, and checks
 * resting heights, collision flags, index bookkeeping, locking and origin shifts. A test adds its
 * actors, makes the particle system, creates particles and then steps frames, feeding the velocity
 * it read back into the next one. The fixture owns the actors and the system while the scene holds
 * raw pointers to them, so they have to leave the scene before they are destroyed. Expected
 * heights come from geometry: surface height plus rest offset.
 */
#include "PlatformPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace vx;

// Particles touch everything but the actor whose id (words 0 and 1) they
// carry as their owner.
bool OwnerShader(uint32_t typeA, const FilterData& a, uint32_t typeB, const FilterData& b)
{
    const bool particlesA = typeA == kTypeParticleSystem;
    // True when both sides are particles or neither is; such pairs are not wanted here.
    if (particlesA == (typeB == kTypeParticleSystem))
        return false;
    // Sorted into particle and actor data, so the rule below does not depend on the argument
    // order.
    const FilterData& p = particlesA ? a : b;
    const FilterData& r = particlesA ? b : a;
    // Owner words of 0, 0 mean no owner and exclude nothing. Owner (0, 7) against actor (0, 7)
    // gives false, against (0, 8) true, and (0, 0) against (0, 0) true.
    return !(p.word0 == r.word0 && p.word1 == r.word1 && (p.word0 || p.word1));
}

class Fixture : public ::testing::Test
{
protected:
    Fixture() : scene(&OwnerShader), material(Ref<Material>::Adopt(new Material(0.5f, 0.5f, 0.1f))) {}
    // The actors and the system still exist here; members are destroyed after this body ends, so
    // the scene drops its pointers in time.
    ~Fixture() override
    {
        scene.LockWrite();
        for (auto& actor : actors)
            scene.RemoveActor(actor.get());
        if (system)
            scene.RemoveParticleSystem(system.get());
        scene.UnlockWrite();
    }

    // A box of the half extents centred at centre.
    RigidActor* AddBox(RigidActor::Kind kind, const Vec3& centre, const Vec3& half, uint32_t id = 0,
                       uint8_t shapeFlags = kSimulationShape | kSceneQueryShape)
    {
        auto actor = std::make_unique<RigidActor>(kind, Transform{Quat{}, centre});
        Shape* shape = actor->CreateShape(Geometry::Box(half), material, shapeFlags);
        // The same word in which MakeSystem puts the owner, so OwnerShader compares like with
        // like.
        shape->simulationFilter.word1 = id;
        scene.LockWrite();
        EXPECT_TRUE(scene.AddActor(actor.get()));
        scene.UnlockWrite();
        // Moving the unique_ptr leaves the actor at its address, so the pointer the scene got
        // stays good.
        actors.push_back(std::move(actor));
        return actors.back().get();
    }

    // Assigning system destroys an earlier one, so a caller that makes a second must first take
    // the old one out of the scene, as the loop over cases below does.
    ParticleSystem& MakeSystem(uint32_t max, float restOffset, uint32_t owner = 0)
    {
        system = std::make_unique<ParticleSystem>(max);
        system->SetRestOffset(restOffset);
        // Kept 5% above the rest offset: 0.25 gives 0.2625.
        system->SetContactOffset(restOffset * 1.05f);
        system->SetDynamicFriction(0.05f);
        system->SetRestitution(0.1f);
        system->SetMaxMotionDistance(5.0f);
        // Set before the system joins the scene; once it is inside, this call is refused without
        // the write lock.
        system->SetSimulationFilterData(FilterData{0, owner, 0, 0});
        scene.LockWrite();
        EXPECT_TRUE(scene.AddParticleSystem(system.get()));
        scene.UnlockWrite();
        return *system;
    }

    // One frame as its owner runs it: gravity into the velocity, the
    // velocity written, a step, the position read back.
    Vec3 Frame(uint32_t index, Vec3& velocity, float dt = 1.0f / 30)
    {
        // At the default 1/30 s this adds 0.327 m/s downwards. Simulate adds no gravity to
        // particles itself.
        velocity.z -= 9.81f * dt;
        scene.LockWrite();
        // Strides are in bytes: 4 for an index, 12 for three packed floats.
        EXPECT_TRUE(system->SetVelocities(1, &index, 4, &velocity.x, 12));
        EXPECT_TRUE(scene.Simulate(dt));
        scene.UnlockWrite();
        ParticleReadData data;
        scene.LockRead();
        EXPECT_TRUE(system->LockReadData(data));
        // Arrays are indexed by particle index. Both values are copied before the unlock, and the
        // velocity handed back is what the collision left, so gravity does not pile up on a
        // resting particle.
        const Vec3 at = data.positions[index];
        velocity = data.velocities[index];
        system->UnlockReadData();
        scene.UnlockRead();
        return at;
    }

    // Hands back the answer rather than asserting it, so that tests can expect refusals. Needs
    // MakeSystem first, as system is null until then.
    bool Create(uint32_t index, const Vec3& at, const Vec3& velocity)
    {
        scene.LockWrite();
        const bool made = system->CreateParticle(index, at, velocity);
        scene.UnlockWrite();
        return made;
    }

    // Declared first and so destroyed last, after the actors and the system.
    Scene scene;
    Ref<Material> material;
    std::vector<std::unique_ptr<RigidActor>> actors;
    std::unique_ptr<ParticleSystem> system;
};

// The fall from z = 4 to 1.25 takes about 0.75 s of the 4 s run, so the rest is spent in contact
// with the top.
TEST_F(Fixture, AParticleFallingOnAStaticBoxStaysOnItsTop)
{
    AddBox(RigidActor::Kind::kStatic, Vec3{0, 0, 0}, Vec3{2, 2, 1}); // top at z = 1
    MakeSystem(16, 0.25f);
    ASSERT_TRUE(Create(0, Vec3{0.5f, 0, 4}, Vec3{0.3f, 0, 0}));
    // Frame writes this over the particle's velocity before the step, so it starts at the created
    // value to keep the sideways motion.
    Vec3 velocity{0.3f, 0, 0};
    Vec3 at{};
    bool touched = false;
    for (int frame = 0; frame < 120; ++frame) {
        at = Frame(0, velocity);
        // Checked in each frame, so that even a brief sinking below top plus rest offset fails.
        ASSERT_GE(at.z, 1.25f - 1e-3f) << "frame " << frame;
        ParticleReadData data;
        system->LockReadData(data);
        // Gathered over the run: one frame with the flag is enough.
        touched = touched || (data.flags[0] & kParticleCollisionWithStatic);
        system->UnlockReadData();
    }
    EXPECT_TRUE(touched);
    EXPECT_NEAR(at.z, 1.25f, 1e-3f);
    EXPECT_LT(at.x, 2.0f);         // friction slowed it along the top
    EXPECT_GT(at.x, 0.5f);
    // In free fall 4 s of gravity would reach about -39 m/s.
    EXPECT_GT(velocity.z, -1.0f); // no speed into the box builds up
}

// Gravity is added before the step, so 30 frames fall 9.81 / 900 * (1 + ... + 30), about 5.07 m,
// and end near z = -1.07.
TEST_F(Fixture, WithoutABoxTheParticleFallsFreely)
{
    MakeSystem(4, 0.25f);
    ASSERT_TRUE(Create(0, Vec3{0, 0, 4}, Vec3{}));
    Vec3 velocity{};
    Vec3 at{};
    for (int frame = 0; frame < 30; ++frame)
        at = Frame(0, velocity);
    EXPECT_LT(at.z, 0.0f);
}

TEST_F(Fixture, DynamicActorsAreTouchedOnlyWhenAskedAndTheOwnerNever)
{
    // One row: the box's kind, whether dynamic actors are to be touched, the box's id against the
    // particles' owner, and whether the particle should come to rest on the box.
    struct Case
    {
        RigidActor::Kind kind;
        bool withDynamic;
        uint32_t boxId, owner;
        bool stops;
    };
    const Case cases[] = {
        {RigidActor::Kind::kDynamic, false, 0, 0, false},
        {RigidActor::Kind::kDynamic, true, 0, 0, true},
        {RigidActor::Kind::kStatic, false, 7, 7, false}, // its own object
        {RigidActor::Kind::kStatic, false, 7, 8, true},
        {RigidActor::Kind::kStatic, false, 0, 0, true}, // no owner: touches all
    };
    for (const Case& c : cases) {
        // The fixture lasts for the whole test, so what the previous case left has to leave the
        // scene first.
        for (auto& actor : actors) {
            scene.LockWrite();
            scene.RemoveActor(actor.get());
            scene.UnlockWrite();
        }
        // This destroys the actors, so it comes after their removal from the scene.
        actors.clear();
        // Null in the first case. Later the removed system lives on until MakeSystem replaces it.
        if (system) {
            scene.LockWrite();
            scene.RemoveParticleSystem(system.get());
            scene.UnlockWrite();
        }
        AddBox(c.kind, Vec3{0, 0, 0}, Vec3{2, 2, 1}, c.boxId);
        MakeSystem(4, 0.25f, c.owner);
        system->SetCollideWithDynamic(c.withDynamic);
        ASSERT_TRUE(Create(0, Vec3{0, 0, 3}, Vec3{}));
        Vec3 velocity{};
        Vec3 at{};
        for (int frame = 0; frame < 60; ++frame)
            at = Frame(0, velocity);
        // Stopped, it rests at 1 + 0.25. Falling through, it is near z = -17 after 60 frames, so
        // the outcomes cannot be confused.
        EXPECT_EQ(c.stops, std::fabs(at.z - 1.25f) < 1e-3f)
            << "dynamic " << int(c.kind) << " asked " << c.withDynamic << " owner " << c.owner << " z " << at.z;
    }
}

TEST_F(Fixture, AParticleInsideABoxIsPutOnItsNearestFace)
{
    AddBox(RigidActor::Kind::kStatic, Vec3{0, 0, 0}, Vec3{2, 2, 1});
    MakeSystem(4, 0.1f);
    ASSERT_TRUE(Create(0, Vec3{0.5f, 0, 0.9f}, Vec3{}));
    Vec3 velocity{};
    const Vec3 at = Frame(0, velocity);
    // The top face is 0.1 away, the nearest x side 1.5 and the y sides 2, so z alone is corrected,
    // to 1 + 0.1.
    EXPECT_FLOAT_EQ(0.5f, at.x);
    EXPECT_NEAR(1.1f, at.z, 1e-5f);
    EXPECT_GE(velocity.z, -1e-4f);
}

TEST_F(Fixture, ADrainFlagsTheParticle)
{
    AddBox(RigidActor::Kind::kStatic, Vec3{0, 0, 0}, Vec3{2, 2, 1}, 0, kParticleDrain);
    MakeSystem(4, 0.1f);
    // With one frame's gravity the speed is -3.327 m/s, a move of 0.111 m from 1.15 to about
    // 1.039, which is closer to the top than the rest offset of 0.1.
    ASSERT_TRUE(Create(2, Vec3{0, 0, 1.15f}, Vec3{0, 0, -3}));
    Vec3 velocity{0, 0, -3};
    Frame(2, velocity);
    ParticleReadData data;
    system->LockReadData(data);
    // The range is the highest index in use plus one. Slots 0 and 1 lie inside it without a
    // particle, so a reader has to consult the bitmap.
    EXPECT_EQ(3u, data.validRange);
    EXPECT_EQ(1u << 2, data.validBitmap[0]);
    EXPECT_TRUE(data.flags[2] & kParticleCollisionWithDrain);
    // The drain marks the particle but does not release it.
    EXPECT_TRUE(data.flags[2] & kParticleValid);
    system->UnlockReadData();
}

TEST_F(Fixture, IndicesAreCheckedReleasedAndReused)
{
    // Forty slots need two 32-bit bitmap words, which index 35 below makes use of.
    MakeSystem(40, 0.1f);
    EXPECT_TRUE(Create(0, Vec3{}, Vec3{}));
    EXPECT_FALSE(Create(0, Vec3{}, Vec3{}));  // in use
    EXPECT_FALSE(Create(40, Vec3{}, Vec3{})); // past the maximum
    EXPECT_FALSE(Create(1, Vec3{NAN, 0, 0}, Vec3{}));
    EXPECT_TRUE(Create(35, Vec3{1, 2, 3}, Vec3{}));
    // The refused calls have not been counted.
    EXPECT_EQ(2u, system->GetParticleCount());
    ParticleReadData data;
    system->LockReadData(data);
    EXPECT_EQ(36u, data.validRange);
    EXPECT_EQ(1u, data.validBitmap[0]);
    // 35 = 32 + 3, so bit 3 of the second word.
    EXPECT_EQ(1u << 3, data.validBitmap[1]);
    system->UnlockReadData();

    const uint32_t gone = 35;
    scene.LockWrite();
    EXPECT_TRUE(system->ReleaseParticles(1, &gone, 4));
    scene.UnlockWrite();
    system->LockReadData(data);
    // The range shrinks to the highest index left, 0, plus one, and the released slot's flags are
    // cleared.
    EXPECT_EQ(1u, data.validRange);
    EXPECT_EQ(0u, data.flags[35]);
    system->UnlockReadData();
    EXPECT_TRUE(Create(35, Vec3{}, Vec3{}));

    scene.LockWrite();
    EXPECT_TRUE(system->ReleaseAllParticles());
    scene.UnlockWrite();
    EXPECT_EQ(0u, system->GetParticleCount());
    EXPECT_TRUE(Create(0, Vec3{}, Vec3{}));
}

TEST_F(Fixture, ChangesInASceneNeedItsWriteLock)
{
    MakeSystem(4, 0.1f);
    // Called on the system directly, because the fixture's Create would take the write lock.
    EXPECT_FALSE(system->CreateParticle(0, Vec3{}, Vec3{}));
    EXPECT_EQ(0u, system->GetParticleCount());
    const uint32_t index = 0;
    const float v[3] = {1, 0, 0};
    EXPECT_FALSE(system->SetVelocities(1, &index, 4, v, 12));
    EXPECT_FALSE(system->SetSimulationFilterData(FilterData{1, 2, 3, 4}));
    // Outside a scene nothing is locked.
    ParticleSystem loose(4);
    EXPECT_TRUE(loose.CreateParticle(0, Vec3{}, Vec3{}));
}

TEST_F(Fixture, StridedWritesMoveOnlyTheirParticles)
{
    MakeSystem(8, 0.1f);
    ASSERT_TRUE(Create(1, Vec3{0, 0, 0}, Vec3{}));
    ASSERT_TRUE(Create(4, Vec3{0, 0, 0}, Vec3{}));
    // Index and velocity interleaved, so both strides are sizeof(Record), 20 bytes, and a stride
    // mistaken for packed data would read the wrong fields.
    struct Record
    {
        uint32_t index;
        float v[3];
        float pad;
    };
    // Index 4 comes before 1: records need not be in index order.
    const Record records[2] = {{4, {1, 0, 0}, 0}, {1, {0, 2, 0}, 0}};
    const float corrected[3] = {5, 5, 5};
    const uint32_t one = 1;
    scene.LockWrite();
    ASSERT_TRUE(system->SetVelocities(2, &records[0].index, sizeof(Record), records[0].v, sizeof(Record)));
    // Written before the step, which then moves the particle on from there: y = 5 + 2 * 0.5 = 6.
    ASSERT_TRUE(system->SetPositions(1, &one, 4, corrected, 12));
    ASSERT_TRUE(scene.Simulate(0.5f));
    scene.UnlockWrite();
    ParticleReadData data;
    system->LockReadData(data);
    EXPECT_FLOAT_EQ(0.5f, data.positions[4].x);
    EXPECT_FLOAT_EQ(0.0f, data.positions[4].y);
    EXPECT_FLOAT_EQ(5.0f, data.positions[1].x);
    EXPECT_FLOAT_EQ(6.0f, data.positions[1].y);
    system->UnlockReadData();
}

TEST_F(Fixture, MotionIsCappedAndTheOriginShiftMovesParticles)
{
    MakeSystem(2, 0.1f);
    ASSERT_TRUE(Create(0, Vec3{0, 0, 0}, Vec3{100, 0, 0}));
    scene.LockWrite();
    // 100 m/s for 1 s would be 100 m; the limit set in MakeSystem cuts it to 5.
    ASSERT_TRUE(scene.Simulate(1.0f));
    scene.ShiftOrigin(Vec3{1, 2, 3});
    scene.UnlockWrite();
    ParticleReadData data;
    system->LockReadData(data);
    EXPECT_FLOAT_EQ(4.0f, data.positions[0].x); // 5 m at most, less the shift
    EXPECT_FLOAT_EQ(-2.0f, data.positions[0].y);
    EXPECT_FLOAT_EQ(-3.0f, data.positions[0].z);
    system->UnlockReadData();
}

TEST_F(Fixture, ATriangleMeshGroundHoldsParticles)
{
    const std::vector<Vec3> points = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    // Both triangles run counter-clockwise seen from above, so their normals point up.
    Ref<TriangleMesh> mesh = CookTriangleMesh(points, {0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(mesh);
    auto actor = std::make_unique<RigidActor>(RigidActor::Kind::kStatic, Transform{});
    ASSERT_TRUE(actor->CreateShape(Geometry::Triangles(mesh, Vec3{1, 1, 1}), material, kSimulationShape));
    scene.LockWrite();
    ASSERT_TRUE(scene.AddActor(actor.get()));
    scene.UnlockWrite();
    // Handed to the fixture, whose destructor takes it out of the scene.
    actors.push_back(std::move(actor));
    MakeSystem(2, 0.2f);
    // (1, 1) lies on the diagonal that the two triangles share, so this also checks that nothing
    // slips through the common edge.
    ASSERT_TRUE(Create(0, Vec3{1, 1, 2}, Vec3{}));
    Vec3 velocity{};
    Vec3 at{};
    for (int frame = 0; frame < 90; ++frame)
        at = Frame(0, velocity);
    EXPECT_NEAR(0.2f, at.z, 1e-3f);
}

} // namespace
