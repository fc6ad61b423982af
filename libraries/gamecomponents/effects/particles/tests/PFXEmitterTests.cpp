#include "ParticleTestSupport.h"
#include "PFXWeather.h"
#include "system/CXRandomGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace particletest;

TEST(PFXEmitter, TheRateCarriesItsFractionFromFrameToFrame)
{
    Fixture f;
    PFXEmitter emitter(&f.manager, nullptr, 1);
    emitter.rate = 100;
    int total = 0;
    for (int frame = 0; frame < 100; ++frame) {
        const int n = emitter.GetEmitCount(0.016f);
        EXPECT_TRUE(n == 1 || n == 2) << n;
        total += n;
    }
    EXPECT_GE(total, 159);
    EXPECT_LE(total, 160);
    EXPECT_GE(emitter.rateCarry, 0.0f);
    EXPECT_LT(emitter.rateCarry, 1.0f);
}

TEST(PFXEmitter, AManagerWithoutPhysicsParticlesDropsTheEmittersPhysicsCollisions)
{
    Fixture f;
    PFXEmitter emitter(&f.manager, nullptr, 1);
    EXPECT_EQ(emitter.flags & PFXEmitter::kPhysicsDriven, 0);
    EXPECT_EQ(emitter.collisionFlags, PFXEmitter::kCollideGround);
}

TEST(PFXEmitter, ParticlesOfOneFrameSpreadAlongThePathAndArePreAged)
{
    Fixture f;
    PFXEmitter* emitter = AddEmitter(f.manager, 1, 250);
    f.manager.TickEmitters(0.004f); // one particle: the path starts here
    PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 1);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->particles.size(), 1u);
    chunk->particles.clear();

    emitter->position.x = 10;
    emitter->Emit(0.04f, 4, chunk);
    ASSERT_EQ(chunk->particles.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const PFXParticle& p = chunk->particles[i];
        const float t = float(i) / 4;
        EXPECT_FLOAT_EQ(p.age, float(i) * 0.01f);
        // Where it was released, before its pre-ageing moved it on.
        EXPECT_NEAR(p.position[0] - p.velocity[0] * p.age, 10 + (0 - 10) * t, 1e-4f);
        EXPECT_NEAR(p.position[2] - p.velocity[2] * p.age, 0, 1e-4f);
        EXPECT_GE(p.size, 1.0f);
        EXPECT_LE(p.size, 2.0f);
        EXPECT_EQ(p.size, p.radius);
        EXPECT_EQ(p.lifetime, 10.0f);
    }
    EXPECT_FLOAT_EQ(emitter->lastSpawnPosition[0], 10);
}

// An emitter turned a quarter about x (y to z, z to -y) sends its particles
// and places its offset as its attachment point turns its children, not by
// the inverse turn.
TEST(PFXEmitter, ATurnedEmitterSendsItsParticlesAndItsOffsetAsItsPointTurns)
{
    Fixture f;
    PFXEmitter* emitter = AddEmitter(f.manager, 1, 250);
    const float h = std::sqrt(0.5f);
    emitter->orientation = Zel::Quaternion{h, 0, 0, h};
    emitter->offset[1] = 2; // 2 m along y: 2 m up
    PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 8);
    ASSERT_NE(chunk, nullptr);
    emitter->Emit(0.0f, 8, chunk);
    ASSERT_EQ(chunk->particles.size(), 8u);
    for (const PFXParticle& p : chunk->particles) {
        // Local (+-1, +-1, 10 to 50): z, the strong part, goes to -y.
        EXPECT_LE(p.velocity[1], -10.0f + 1e-3f);
        EXPECT_LE(std::fabs(p.velocity[0]), 1.0f);
        EXPECT_LE(std::fabs(p.velocity[2]), 1.0f + 1e-3f);
        EXPECT_NEAR(p.position[2], 2.0f, 1e-4f);
        EXPECT_NEAR(p.position[1], 0.0f, 1e-4f);
    }
}

// Two emitters made alike release the same particles, whatever the
// process-wide generator gives others between their frames (another
// thread's draws): a picture of them does not hang on a thread's timing.
TEST(PFXEmitter, EmittersMadeAlikeReleaseTheSameParticlesWhateverElseDraws)
{
    Fixture quietWorld, busyWorld;
    PFXEmitter* quiet = AddEmitter(quietWorld.manager, 1, 250);
    PFXEmitter* busy = AddEmitter(busyWorld.manager, 1, 250);
    PFXChunk* quietChunk = quietWorld.manager.GetChunkForEmitter(quiet, 64);
    PFXChunk* busyChunk = busyWorld.manager.GetChunkForEmitter(busy, 64);
    ASSERT_NE(quietChunk, nullptr);
    ASSERT_NE(busyChunk, nullptr);
    for (int frame = 0; frame < 8; ++frame) {
        for (int other = 0; other <= frame; ++other)
            CXRandomNext();
        quiet->Emit(0.02f, 4, quietChunk);
        busy->Emit(0.02f, 4, busyChunk);
    }
    ASSERT_EQ(quietChunk->particles.size(), 32u);
    ASSERT_EQ(busyChunk->particles.size(), 32u);
    for (size_t i = 0; i < 32; ++i) {
        const PFXParticle& a = quietChunk->particles[i];
        const PFXParticle& b = busyChunk->particles[i];
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(a.velocity[k], b.velocity[k]) << i;
        EXPECT_EQ(a.size, b.size) << i;
        EXPECT_EQ(a.spin, b.spin) << i;
        EXPECT_EQ(a.rotation, b.rotation) << i;
    }
    // Random still: the particles of one emitter differ from each other.
    EXPECT_NE(quietChunk->particles[0].velocity[2], quietChunk->particles[1].velocity[2]);
}

TEST(PFXEmitter, AParticlePastItsLifetimeIsRemovedInThatUpdate)
{
    Fixture f;
    PFXEmitter* emitter = AddEmitter(f.manager, 1);
    PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 1);
    PFXParticle old, young;
    old.lifetime = young.lifetime = 1;
    old.age = 0.95f;
    young.age = 0.1f;
    old.velocity[0] = young.velocity[0] = 10;
    old.position[1] = 7; // tells them apart
    ASSERT_TRUE(chunk->AddParticle(old));
    ASSERT_TRUE(chunk->AddParticle(young));
    emitter->UpdateParticles(chunk->particles, 0.1f, chunk);
    ASSERT_EQ(chunk->particles.size(), 1u);
    EXPECT_EQ(chunk->particles[0].position[1], 0);
    EXPECT_FLOAT_EQ(chunk->particles[0].position[0], 1);
    EXPECT_FLOAT_EQ(chunk->particles[0].lastStep, 0.1f);
    // A step of zero does nothing.
    emitter->UpdateParticles(chunk->particles, 0, chunk);
    EXPECT_FLOAT_EQ(chunk->particles[0].age, 0.2f);
}

TEST(PFXEmitter, GroundContactBouncesOrKillsByTheEmittersFlags)
{
    Fixture f;
    PFXEmitter* emitter = AddEmitter(f.manager, 1);
    PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 1);
    chunk->SetTerrainVolume(CXAutoReference<PFXTerrainVolume>::Adopt(new FlatGround(0)));
    emitter->chunk = chunk;

    // Plain bounce: out at ground + radius, normal speed reversed x 0.6,
    // tangential x 0.9.
    PFXParticle p;
    p.radius = 1;
    p.position[2] = 0.5f;
    p.velocity[0] = 2;
    p.velocity[2] = -3;
    emitter->CollideWithGround(p);
    EXPECT_FLOAT_EQ(p.position[2], 1);
    EXPECT_NEAR(p.velocity[0], 1.8f, 1e-5f);
    EXPECT_NEAR(p.velocity[2], 1.8f, 1e-5f);

    // Above its clearance nothing happens.
    PFXParticle high = p;
    high.position[2] = 1.5f;
    emitter->CollideWithGround(high);
    EXPECT_FLOAT_EQ(high.position[2], 1.5f);

    // Dying on contact: transparent now, gone at the next update.
    emitter->flags |= PFXEmitter::kDieOnGround;
    PFXParticle drop;
    drop.radius = 1;
    drop.lifetime = 5;
    drop.position[2] = 0.2f;
    ASSERT_TRUE(chunk->AddParticle(drop));
    emitter->UpdateParticles(chunk->particles, 0.01f, chunk);
    ASSERT_EQ(chunk->particles.size(), 1u);
    EXPECT_EQ(chunk->particles[0].colour[3], 0);
    emitter->UpdateParticles(chunk->particles, 0.01f, chunk);
    EXPECT_TRUE(chunk->particles.empty());
}

TEST(PFXEmitter, AnOwnSpaceEmitterMovedCarriesItsChunkAndParticles)
{
    Fixture f;
    auto rain = CXAutoReference<PFXEmitter>::Adopt(new PFXEmitterRain(&f.manager, 10));
    f.world.rain = 100;
    f.manager.RegisterEmitter(1, rain);
    f.manager.TickEmitters(0.1f);
    std::vector<PFXChunk*> chunks = f.manager.ChunksOf(rain.Get());
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_GE(chunks[0]->particles.size(), 9u);
    const std::vector<PFXParticle> before = chunks[0]->particles;
    rain->chunk = chunks[0];
    rain->SetPosition(WorldCoordinate(0, 0, 500, 0, 0, false));
    EXPECT_EQ(chunks[0]->origin.x, 500);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(chunks[0]->particles[i].position[0], before[i].position[0]);
}

} // namespace
