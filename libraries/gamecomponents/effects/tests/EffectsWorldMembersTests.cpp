#include "worldparts/EffectsWorldMembers.h"

#include "PFXEmitter.h"
#include "PFXEmitterRegistry.h"
#include "PFXEmitterSmoke.h"
#include "kuid/NewUniqueID.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "PostedJobSupport.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

class EffectsWorldMembersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_membersBefore = W2WorldMemberServices::Get();
        W2WorldMemberServices::Install(&services);
    }
    // The services in place before, not none: a later suite's set-up made once relies on them.
    void TearDown() override { W2WorldMemberServices::Install(m_membersBefore); }
    W2WorldMemberServices* m_membersBefore = nullptr;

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

// A world's particle manager makes the emitters of the specs registered for
// every world: a smoke spec gives a smoke emitter under the key it was asked
// for, owned by the id it was given; an id with no spec makes nothing.
TEST_F(EffectsWorldMembersTest, AWorldsParticleManagerMakesTheEmittersOfRegisteredSpecs)
{
    const std::string text = "smoke0\n{\n  attachment \"a.chimney\"\n  rate 5\n}\n";
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    ASSERT_TRUE(config.LoadFromStream(stream, false));
    PFXManagerStatic& registry = PFXManagerStatic::Get();
    const uint64_t specId = NewUniqueID();
    ASSERT_TRUE(
        registry.CreateEmitterSpec(specId, config.GetSoup(TagContainer::MakeTagName("smoke0")), SpecReference()));

    W2WorldState world(nullptr, nullptr, nullptr, CXString("EmittingWorld"));
    PFXManager* particles = nullptr;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        if (WorldParticlesMember* member = WorldParticlesMember::Find(world))
            particles = member->GetManager();
    }));
    ASSERT_NE(particles, nullptr);
    ASSERT_TRUE(particles->IsRunning(true));
    const auto countOnItsThread = [particles] {
        std::promise<size_t> count;
        std::future<size_t> result = count.get_future();
        EXPECT_TRUE(particles->Post([&] { count.set_value(particles->GetEmitterCount()); }));
        return result.get();
    };
    const size_t before = countOnItsThread(); // the weather's own emitters
    const uint64_t key = NewUniqueID();
    ASSERT_TRUE(particles->PostCreateEmitter(key, specId, nullptr, nullptr, 77));
    ASSERT_TRUE(particles->PostCreateEmitter(NewUniqueID(), NewUniqueID(), nullptr, nullptr, 78));
    EXPECT_EQ(countOnItsThread(), before + 1);

    const CXAutoReference<PFXEmitter> made = particles->FindEmitter(key);
    ASSERT_TRUE(made.Get());
    EXPECT_NE(dynamic_cast<PFXEmitterSmoke*>(made.Get()), nullptr);
    EXPECT_EQ(made->GetSpecID(), specId);
    EXPECT_EQ(made->id, 77u);

    ASSERT_TRUE(particles->PostDestroyEmitter(key));
    EXPECT_EQ(countOnItsThread(), before);
    registry.RemoveEmitterSpec(specId);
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

// A KUID that names no texture asset gives no particle material (its
// emitters switch off), and asks again give the same.
TEST_F(EffectsWorldMembersTest, AParticleTextureThatIsNoAssetGivesNoMaterial)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("EffectsWorld"));
    WorldParticlesMember member(world);
    EXPECT_FALSE(member.MakeMaterial(KUID(), 0x101));
    EXPECT_FALSE(member.MakeMaterial(KUID(998877, 12345, 0), 0x202));
    for (const std::string& call : server.Matching("SetMaterialDescriptor"))
        EXPECT_EQ(call.find("PFXMaterial"), std::string::npos) << call;
}

// The particles see the world's camera as its last fenced update left it
// (its focus and direction), not as it changes in between. The focus is the
// world thread's to change: the world's own members read it there.
TEST_F(EffectsWorldMembersTest, TheParticlesTakeTheWorldsCameraAtItsFencedUpdate)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("EffectsWorld"));
    WorldParticlesMember member(world);
    const WorldCoordinate at(3, -2, 10.5f, 20.25f, 7);
    W2Quaternion turned;
    turned.z = 0.7071068f;
    turned.w = 0.7071068f;
    bool before = false, fenced = false, kept = false;
    Zel::Quaternion q;
    float unturnedW = 0.0f;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        world.SetFocusCoordinate(at);
        world.SetFocusDirection(turned);
        before = member.GetCameraPosition().Equals(WorldCoordinate());
        unturnedW = member.GetCameraOrientation().w;
        member.Call(W2MemberCall::UpdateInFence, 0.02f, 1);
        fenced = member.GetCameraPosition().Equals(at);
        q = member.GetCameraOrientation();
        world.SetFocusCoordinate(WorldCoordinate());
        kept = member.GetCameraPosition().Equals(at);
    }));
    EXPECT_TRUE(before);
    EXPECT_EQ(unturnedW, 1.0f);
    EXPECT_TRUE(fenced);
    EXPECT_EQ(q.z, turned.z);
    EXPECT_EQ(q.w, turned.w);
    EXPECT_TRUE(kept);
}

} // namespace
