/*
 * Runs particles through a real physics scene and checks that the chunks' records and the scene's
 * particles stay in step. Each chunk with physics owns a particle system; a record refers to its
 * particle there by an index from the chunk's free list. Velocities and ground corrections go in
 * before a step, and positions and removals come back after it. The tests drive these passes by
 * hand on one thread. The maximum of particles per chunk is shared by all chunks of the process,
 * so it is reset around each test that uses physics managers.
 */
#include "ParticleTestSupport.h"
#include "PFXEmitterSmoke.h"
#include "origin/W2RenderOrigin.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace particletest;

// Overrides nothing: PhysxWorld's own behaviour is enough for these tests.
class QuietPhysxWorld : public PhysxWorld
{
};

// A world with physics on: a real scene, stepped by hand in the order the
// physics thread runs the passes.
struct PhysicsFixture
{
    // The order of the members matters. Each is built after what it refers to, the manager after
    // both the physics and the world, and destruction runs backwards, so the manager goes before
    // them.
    RecordingServerInterface server;
    QuietPhysxWorld physxWorld;
    PhysxManager physics{physxWorld, 1};
    TestWorld world;
    // The batch size divided by 64 gives the particles per chunk: 64 * 256 allows 256.
    PFXManager manager{world, &physics, nullptr, 64 * 256};
    std::vector<std::unique_ptr<vx::RigidActor>> actors;

    PhysicsFixture()
    {
        // The first chunk fixes the maximum for the whole process, so a value left by an earlier
        // test has to be cleared before this manager makes chunks.
        PFXChunk::ResetMaxParticlesForTests();
        manager.StartWorld();
    }
    ~PhysicsFixture()
    {
        // The world ends first, taking the chunks' particle systems out of the scene. The actors
        // are then removed while they still exist, since the scene was given plain pointers that
        // the vector's destruction would leave dangling.
        manager.EndWorld();
        for (auto& actor : actors)
            physics.RemoveActor(actor.get());
        PFXChunk::ResetMaxParticlesForTests();
    }

    // A static box of the half extents around centre, its filter words 0
    // and 1 the id's halves.
    void AddBox(const vx::Vec3& centre, const vx::Vec3& half, uint64_t id = 0,
                uint8_t shapeFlags = vx::kSimulationShape | vx::kSceneQueryShape)
    {
        auto actor = std::make_unique<vx::RigidActor>(vx::RigidActor::Kind::kStatic, vx::Transform{vx::Quat{}, centre});
        vx::Shape* shape = actor->CreateShape(vx::Geometry::Box(half),
                                              vx::Ref<vx::Material>::Share(physics.GetDefaultMaterial()), shapeFlags);
        // For the id (3 << 32) | 9 the words are 3 and 9. A box with the id of an emitter's owner
        // is ignored by that emitter's particles.
        shape->simulationFilter = vx::FilterData{uint32_t(id >> 32), uint32_t(id), 0, 0};
        // A failed ASSERT leaves only this helper, not the calling test, and the actor is then
        // freed without being kept.
        ASSERT_TRUE(physics.AddActor(actor.get()));
        actors.push_back(std::move(actor));
    }

    // One frame: emit, hand the particles to physics, step the scene, fetch the results.
    // PostSimulate has to follow the step, as the tests expect a frame's movement and removals in
    // the records when Frame returns. The write lock is held for the step alone.
    void Frame(float dt = 1.0f / 30)
    {
        manager.TickEmitters(dt);
        manager.PreSimulate(dt);
        physics.GetScene()->LockWrite();
        physics.GetScene()->Simulate(dt);
        physics.GetScene()->UnlockWrite();
        manager.PostSimulate();
    }
};

// A base emitter that only collides with static shapes, at z.
PFXEmitter* AddStaticEmitter(PFXManager& manager, uint64_t key, float z, float rate = 0)
{
    // The key doubles as the owner's id, which is what the collision filter compares with a box's
    // id.
    auto emitter = CXAutoReference<PFXEmitter>::Adopt(new PFXEmitter(&manager, nullptr, key));
    emitter->collisionFlags = PFXEmitter::kCollideStatic;
    // The physics flag has to be refreshed after the collision flags are changed by hand. In a
    // world without physics the static bit is gone again by the time the emitter is registered.
    emitter->RefreshPhysicsFlag();
    // At the default rate of 0 nothing is emitted, so a chunk holds just the particles a test
    // adds.
    emitter->rate = rate;
    emitter->SetPosition(WorldCoordinate(0, 0, 0, 0, z));
    // Taken before the reference is moved away; it stays usable as long as the manager keeps the
    // emitter.
    PFXEmitter* raw = emitter.Get();
    manager.RegisterEmitter(key, std::move(emitter));
    return raw;
}

// The position is relative to the chunk's origin, not to the world. The lifetime of 100 s outlasts
// every test here, so no particle disappears through age.
PFXParticle Record(float x, float y, float z, float vz)
{
    PFXParticle p;
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    p.velocity[2] = vz;
    p.lifetime = 100;
    return p;
}

// Wraps the given tag lines in a smoke container. The attachment line is always added, because a
// container that has other tags but no attachment is refused.
CXAutoReference<PFXEmitterSmokeSpec> SmokeSpec(const std::string& tags)
{
    const std::string text = "smoke0\n{\n  attachment \"a.exhaust\"\n" + tags + "}\n";
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    auto spec = CXAutoReference<PFXEmitterSmokeSpec>::Adopt(new PFXEmitterSmokeSpec());
    EXPECT_TRUE(spec->Init(config.GetSoup(TagContainer::MakeTagName("smoke0")), SpecReference())) << text;
    return spec;
}

TEST(PFXPhysics, SmokeParticlesHitAStaticBoxAndStayAboveIt)
{
    PhysicsFixture f;
    f.AddBox(vx::Vec3{0, 0, -1}, vx::Vec3{30, 30, 1}); // top at z = 0
    // The owner's id 77 differs from the box's id 0, so the filter lets the two collide.
    auto smoke = CXAutoReference<PFXEmitter>::Adopt(new PFXEmitterSmoke(
        &f.manager, nullptr, SmokeSpec("  collision-static 1\n  accel -6\n  rate 20\n"), nullptr, 77));
    smoke->SetPosition(WorldCoordinate(0, 0, 0, 0, 2));
    PFXEmitter* emitter = smoke.Get();
    f.manager.RegisterEmitter(5, std::move(smoke));
    EXPECT_EQ(PFXEmitter::kCollideStatic, emitter->collisionFlags & PFXEmitter::kCollideStatic);
    EXPECT_TRUE(emitter->flags & PFXEmitter::kPhysicsDriven);

    size_t resting = 0, seen = 0;
    for (int frame = 0; frame < 150; ++frame) {
        f.Frame();
        for (PFXChunk* chunk : f.manager.ChunksOf(emitter)) {
            ASSERT_TRUE(chunk->GetParticleSystem());
            // A particle at rest lies the rest offset above the surface, here above z = 0; the
            // millimetre allows for rounding.
            const float lowest = chunk->GetParticleSystem()->GetRestOffset() - 1e-3f;
            for (const PFXParticle& p : chunk->particles) {
                const float z = chunk->origin.z + p.position[2];
                ASSERT_GE(z, lowest) << "frame " << frame;
                // Counts every particle again in each frame, so it shows that the check above
                // really ran, not how many were emitted.
                ++seen;
            }
        }
    }
    const std::vector<PFXChunk*> chunks = f.manager.ChunksOf(emitter);
    ASSERT_FALSE(chunks.empty());
    const float rest = chunks[0]->GetParticleSystem()->GetRestOffset();
    for (const PFXParticle& p : chunks[0]->particles)
        if (std::fabs(chunks[0]->origin.z + p.position[2] - rest) < 1e-3f)
            ++resting;
    EXPECT_GT(seen, 100u);
    EXPECT_GT(resting, 0u); // some lie on the box, none below its top
    EXPECT_EQ(1u, f.physics.GetScene()->GetParticleSystemCount());
}

TEST(PFXPhysics, WithoutTheBoxOrOnTheOwnersBoxParticlesFallThrough)
{
    struct Case
    {
        bool box;
        uint64_t boxId;
    };
    // Either there is no box, or the box carries the emitter's own id and is passed through.
    const Case cases[] = {{false, 0}, {true, (uint64_t(3) << 32) | 9}};
    for (const Case& c : cases) {
        PhysicsFixture f;
        if (c.box)
            f.AddBox(vx::Vec3{0, 0, -1}, vx::Vec3{30, 30, 1}, c.boxId);
        PFXEmitter* emitter = AddStaticEmitter(f.manager, (uint64_t(3) << 32) | 9, 2);
        PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 1);
        ASSERT_TRUE(chunk);
        ASSERT_TRUE(chunk->AddParticle(Record(0, 0, 0, -3)));
        // Sixty frames of 1/30 s are 2 s. From z = 2 at -3 m/s the particle gets to about -4,
        // whereas a collision would have held it near 0.
        for (int frame = 0; frame < 60; ++frame)
            f.Frame();
        ASSERT_EQ(1u, chunk->particles.size());
        EXPECT_LT(chunk->origin.z + chunk->particles[0].position[2], -1.0f) << "box " << c.box;
    }
}

TEST(PFXPhysics, IndicesStartAtZeroAreReusedAndAccountedFor)
{
    PhysicsFixture f;
    PFXEmitter* emitter = AddStaticEmitter(f.manager, 11, 5);
    PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 1);
    ASSERT_TRUE(chunk && chunk->physics && chunk->GetParticleSystem());
    const uint32_t maximum = PFXChunk::GetMaxParticles();
    EXPECT_EQ(256u, maximum);
    EXPECT_EQ(maximum, chunk->GetParticleSystem()->GetMaxParticles());
    EXPECT_EQ(maximum, chunk->GetFreeIndexCount());

    const PFXParticle caller = Record(0, 0, 0, 0);
    ASSERT_TRUE(chunk->AddParticle(caller));
    EXPECT_EQ(-1, caller.physicsIndex); // the caller's record is not changed
    EXPECT_EQ(0, chunk->particles[0].physicsIndex);
    ASSERT_TRUE(chunk->AddParticle(caller));
    EXPECT_EQ(1, chunk->particles[1].physicsIndex);
    // RemoveParticle frees the index and the scene's particle but leaves the record in place; the
    // caller closes the gap with the last record, as the next two lines do.
    chunk->RemoveParticle(chunk->particles[0]);
    chunk->particles[0] = chunk->particles[1];
    chunk->particles.pop_back();
    ASSERT_TRUE(chunk->AddParticle(caller));
    // The freed index 0 is used again although the record is the second in the vector: a record's
    // place and its index are unrelated.
    EXPECT_EQ(0, chunk->particles[1].physicsIndex);
    // Live records and free indices always add up to the maximum, here 2 + 254 = 256. An index
    // lost or freed twice would break the sum.
    EXPECT_EQ(maximum, chunk->particles.size() + chunk->GetFreeIndexCount());
    EXPECT_EQ(2u, chunk->GetParticleSystem()->GetParticleCount());

    chunk->ClearParticles();
    EXPECT_EQ(maximum, chunk->GetFreeIndexCount());
    EXPECT_EQ(0u, chunk->GetParticleSystem()->GetParticleCount());
    // Full: the maximum, then no more.
    for (uint32_t i = 0; i < maximum; ++i)
        ASSERT_TRUE(chunk->AddParticle(caller));
    EXPECT_FALSE(chunk->AddParticle(caller));
    EXPECT_EQ(0u, chunk->GetFreeIndexCount());
}

TEST(PFXPhysics, ADrainedParticleGoesWithItsRecordInTheSameFrame)
{
    PhysicsFixture f;
    // The shape has the drain flag alone, without the simulation flag, so it removes particles
    // instead of stopping them.
    f.AddBox(vx::Vec3{0, 0, -1}, vx::Vec3{30, 30, 1}, 0, vx::kParticleDrain);
    PFXEmitter* emitter = AddStaticEmitter(f.manager, 12, 0.3f);
    PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 2);
    ASSERT_TRUE(chunk);
    ASSERT_TRUE(chunk->AddParticle(Record(0, 0, 0, -6)));   // reaches the drain
    ASSERT_TRUE(chunk->AddParticle(Record(5, 0, 10, 0)));   // stays up
    // In 0.1 s at -6 m/s the first particle falls 0.6 m, from 0.3 to -0.3, past the box's top at
    // 0.
    f.Frame(0.1f);
    ASSERT_EQ(1u, chunk->particles.size());
    EXPECT_FLOAT_EQ(10.0f, chunk->particles[0].position[2]);
    // The survivor moved to the front of the vector but keeps index 1, since that index still
    // names its particle in the scene.
    EXPECT_EQ(1, chunk->particles[0].physicsIndex);
    EXPECT_EQ(PFXChunk::GetMaxParticles() - 1, chunk->GetFreeIndexCount());
    EXPECT_EQ(1u, chunk->GetParticleSystem()->GetParticleCount());
}

TEST(PFXPhysics, GroundCorrectionsAndVelocitiesGoInAndPositionsComeBack)
{
    PhysicsFixture f;
    PFXEmitter* emitter = AddStaticEmitter(f.manager, 13, 1);
    PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 1);
    ASSERT_TRUE(chunk);
    ASSERT_TRUE(chunk->AddParticle(Record(0, 0, 0, 0)));
    chunk->particles[0].velocity[0] = 2;
    chunk->particles[0].position[1] = 4; // as a ground test would move it
    // Queues the corrected position; it reaches the scene when WriteBackPhysics runs, which also
    // empties the queue.
    chunk->RecordGroundContact(chunk->particles[0]);
    EXPECT_EQ(1u, chunk->pendingCount);
    chunk->WriteBackPhysics();
    EXPECT_EQ(0u, chunk->pendingCount);
    f.physics.GetScene()->LockWrite();
    // Half a second at 2 m/s moves x from 0 to 1, while y comes back as the corrected 4. That
    // shows both the velocity and the correction went in.
    f.physics.GetScene()->Simulate(0.5f);
    f.physics.GetScene()->UnlockWrite();
    chunk->ReadBackPhysics();
    EXPECT_FLOAT_EQ(1.0f, chunk->particles[0].position[0]);
    EXPECT_FLOAT_EQ(4.0f, chunk->particles[0].position[1]);
    EXPECT_FLOAT_EQ(0.0f, chunk->particles[0].position[2]);
    EXPECT_FLOAT_EQ(2.0f, chunk->particles[0].velocity[0]);
}

TEST(PFXPhysics, ATerrainVolumeGoesIntoTheSystemsFilterWords)
{
    PhysicsFixture f;
    PFXEmitter* emitter = AddStaticEmitter(f.manager, (uint64_t(1) << 32) | 2, 1);
    PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 1);
    ASSERT_TRUE(chunk);
    chunk->SetTerrainVolume(CXAutoReference<PFXTerrainVolume>::Adopt(new FlatGround(0, (uint64_t(7) << 32) | 8)));
    // Words 0 and 1 are the halves of the emitter's id, words 2 and 3 those of the volume's id.
    // Setting the volume must update a particle system that already exists.
    const vx::FilterData data = chunk->GetParticleSystem()->GetSimulationFilterData();
    EXPECT_EQ(1u, data.word0);
    EXPECT_EQ(2u, data.word1);
    EXPECT_EQ(7u, data.word2);
    EXPECT_EQ(8u, data.word3);
}

TEST(PFXPhysics, AWorldWithoutPhysicsKeepsChunksOffTheScene)
{
    RecordingServerInterface server;
    QuietPhysxWorld physxWorld;
    // The fixture passes 1 here; with 2 the manager reports no physics particles, and its chunks
    // work without a particle system.
    PhysxManager physics(physxWorld, 2);
    TestWorld world;
    PFXChunk::ResetMaxParticlesForTests();
    PFXManager manager(world, &physics, nullptr, 64 * 256);
    manager.StartWorld();
    EXPECT_FALSE(manager.HasPhysicsParticles());
    PFXEmitter* emitter = AddStaticEmitter(manager, 14, 1);
    EXPECT_EQ(0u, emitter->collisionFlags & PFXEmitter::kCollideStatic);
    PFXChunk* chunk = manager.GetChunkForEmitter(emitter, 1);
    ASSERT_TRUE(chunk);
    EXPECT_FALSE(chunk->physics);
    EXPECT_EQ(nullptr, chunk->GetParticleSystem());
    manager.EndWorld();
    PFXChunk::ResetMaxParticlesForTests();
}

TEST(PFXPhysics, DestroyedChunksLeaveTheScene)
{
    PhysicsFixture f;
    PFXEmitter* emitter = AddStaticEmitter(f.manager, 15, 1);
    ASSERT_TRUE(f.manager.GetChunkForEmitter(emitter, 1));
    EXPECT_EQ(1u, f.physics.GetScene()->GetParticleSystemCount());
    // The fixture's destructor ends the world a second time, so EndWorld has to tolerate being
    // repeated.
    f.manager.EndWorld();
    EXPECT_EQ(0u, f.physics.GetScene()->GetParticleSystemCount());
}

class OriginWorld : public TestWorld
{
public:
    // Not owned. It must be set before the manager is constructed, because the manager has already
    // taken it when the constructor returns.
    W2RenderOrigin* origin = nullptr;
    W2RenderOrigin* GetRenderOrigin() const override { return origin; }
};

TEST(PFXPhysics, TheManagerFollowsTheRenderOriginOnThePhysicsThread)
{
    RecordingServerInterface server;
    W2RenderOrigin origin(nullptr);
    QuietPhysxWorld physxWorld;
    PhysxManager physics(physxWorld, 1);
    OriginWorld world;
    world.origin = &origin;
    PFXChunk::ResetMaxParticlesForTests();
    {
        // The inner scope destroys the manager before the origin's thread count is read again,
        // which shows that it signed off.
        PFXManager manager(world, &physics, nullptr, 64 * 256);
        // Given a physics manager, the particle manager uses that thread as its own and registers
        // it with the origin.
        EXPECT_EQ(&physics, manager.GetThread());
        EXPECT_EQ(&origin, manager.GetOrigin());
        EXPECT_EQ(1u, origin.GetThreadCount());
        manager.StartWorld();
        PFXEmitter* emitter = AddStaticEmitter(manager, 16, 1);
        ASSERT_TRUE(manager.GetChunkForEmitter(emitter, 1));
        ASSERT_EQ(1u, manager.Nodes().size());
        // Cleared by hand, so that the flag checked below can only have been set by the move.
        manager.Nodes()[0]->positionDirty = false;
        static_cast<W2RenderOriginObserver&>(manager).OnRenderOriginMoved(Zel::Vector3(-720, 0, 0));
        EXPECT_TRUE(manager.Nodes()[0]->positionDirty);
        manager.EndWorld();
    }
    EXPECT_EQ(0u, origin.GetThreadCount());
    PFXChunk::ResetMaxParticlesForTests();
}

} // namespace
