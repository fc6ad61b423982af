#include "worldparts/EffectsWorldMembers.h"

#include "PFXEmitter.h"
#include "PostedJobSupport.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class EffectsWorldMembersTest : public ::testing::Test
{
protected:
    void SetUp() override { W2WorldMemberServices::Install(&services); }
    void TearDown() override { W2WorldMemberServices::Install(nullptr); }

    RecordingServerInterface server; // the fences of fenced frames wait for CompleteFences
    ScriptedFrameClock clock;        // the renderer is ready: command threads run their frames
    EffectsWorldMemberServices services;
};

// A world has its physics and particle managers, both threads running, the
// particle manager over the physics manager; without an owner window the
// physics runs no scene. The physics thread drives the particle passes: an
// emitter is ticked without anyone stepping it by hand.
TEST_F(EffectsWorldMembersTest, AWorldRunsPhysicsAndParticlesAndThePhysicsThreadDrivesTheParticles)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("EffectsWorld"));
    PhysxManager* physics = nullptr;
    PFXManager* particles = nullptr;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        if (WorldPhysicsMember* member = WorldPhysicsMember::Find(world))
            physics = member->GetManager();
        if (WorldParticlesMember* member = WorldParticlesMember::Find(world))
            particles = member->GetManager();
    }));
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->GetPhysics(), physics);
    EXPECT_TRUE(physics->IsRunning(true));
    EXPECT_TRUE(particles->IsRunning(true));
    EXPECT_EQ(physics->GetScene(), nullptr) << "mode 2: no owner window, no simulation";
    EXPECT_FALSE(particles->HasPhysicsParticles());

    // An emitter whose particles have no material: its first tick finds no
    // chunk to emit into and switches it off.
    PFXEmitter* emitter = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(particles->Lock());
        auto made = CXAutoReference<PFXEmitter>::Adopt(new PFXEmitter(particles, nullptr, 7));
        made->rate = 200;
        emitter = made.Get();
        particles->RegisterEmitter(7, std::move(made));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ticked = false;
    while (!ticked && std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::recursive_mutex> hold(particles->Lock());
            ticked = !emitter->enabled;
        }
        if (!ticked) {
            clock.AdvanceWorldFrame(); // the program's loop starts world frames
            server.CompleteFences();   // and the renderer passes the fenced ones
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_TRUE(ticked) << "the physics thread never ticked the emitter";
    EXPECT_EQ(particles->GetChunkCount(), 0u);
}

// Without the services the world has neither part and runs on.
TEST_F(EffectsWorldMembersTest, WithoutTheServicesAWorldHasNoPhysicsOrParticles)
{
    W2WorldMemberServices::Install(nullptr);
    bool none = false;
    W2WorldState world(nullptr, nullptr, nullptr, CXString("PlainWorld"));
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        none = WorldPhysicsMember::Find(world) == nullptr && WorldParticlesMember::Find(world) == nullptr;
    }));
    EXPECT_TRUE(none);
}

} // namespace
