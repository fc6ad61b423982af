#include "HolvarMeshCollisionData.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "PhysxManager.h"
#include "index/AssetIndex.h"
#include "system/VoskLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The flags are atomic because a test changes them while the manager's thread may be reading them.
class World : public PhysxWorld
{
public:
    bool IsPaused() const override { return paused.load(); }
    bool IsSingleStepping() const override { return single.load(); }
    std::atomic<bool> paused{false};
    std::atomic<bool> single{false};
};

// Counts the passes instead of doing any work; atomic, since the manager's thread counts while the
// test thread reads.
class Passes : public PhysxParticlePasses
{
public:
    void TickEmitters(float) override { ++ticks; }
    void PreSimulate(float) override { ++pre; }
    void PostSimulate() override { ++post; }
    void UpdateRenderData() override { ++draws; }
    std::atomic<int> ticks{0}, pre{0}, post{0}, draws{0};
};

// Runs fn on the manager's thread and waits for it.
template <typename Fn>
bool OnThread(PhysxManager& manager, Fn fn)
{
    // Gives up after 500 waits of 2 ms, about a second. Tests also use it as a barrier: they count
    // on earlier posted commands having run before fn does.
    std::atomic<bool> done{false};
    // The flag is set after fn returns, so what fn wrote is visible to the waiting thread once it
    // sees the flag.
    if (!manager.Post([&] {
            fn();
            done = true;
        }))
        return false;
    for (int i = 0; i < 500 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done;
}

CXAutoReference<HolvarMeshCollisionData> Box()
{
    auto data = CXAutoReference<HolvarMeshCollisionData>::Adopt(new HolvarMeshCollisionData());
    const float centre[3] = {0, 0, 0};
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float half[3] = {1, 1, 1};
    data->SetFromBounds(centre, axes, half);
    return data;
}

// Kept outside the tests because the log sink captures nothing and has to reach the list by a
// plain call.
std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}
std::mutex& LinesMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct Started
{
    explicit Started(int32_t mode, bool paused = false) : manager(world, mode, &passes)
    {
        // Set before Start, so even the first frame sees the wanted pause state.
        world.paused = paused;
        manager.SetRunMode(false, 1);
        manager.SetFixedStep(0.02f);
        manager.Start();
    }
    // The thread's frame clock and render server stand-ins.
    RecordingServerInterface server;
    ScriptedFrameClock clock;
    World world;
    Passes passes;
    // Declared last and so destroyed first, while the clock, the world and the passes it refers to
    // still exist.
    PhysxManager manager;
};

} // namespace

TEST(PhysxManager, ModesChooseTheScene)
{
    RecordingServerInterface server;
    ScriptedFrameClock clock;
    // Must come before any manager of mode 0 here, because the setting is read once and then kept
    // for the process.
    AssetIndex::Global().StartEmptySettings(); // the setting reads as its default
    World world;
    struct Case
    {
        int32_t mode;
        bool scene;
    };
    // Mode 0 follows the setting, which is off by default.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{0, PhysxManager::IsPhysxSimulationEnabled()}}) {
        PhysxManager manager(world, c.mode);
        EXPECT_EQ(manager.IsEnabled(), c.scene) << c.mode;
        EXPECT_EQ(manager.GetScene() != nullptr, c.scene) << c.mode;
        // The default material exists even when physics is off and there is no scene.
        ASSERT_NE(manager.GetDefaultMaterial(), nullptr);
        EXPECT_FLOAT_EQ(manager.GetDefaultMaterial()->staticFriction, 0.5f);
    }
}

TEST(PhysxManager, TheFilterLetsParticlesTouchOnlyWhatTheyMay)
{
    using F = vx::FilterData;
    const uint32_t P = vx::kTypeParticleSystem, R = vx::kTypeRigidStatic;
    struct Case
    {
        const char* what;
        uint32_t typeA;
        F a;
        uint32_t typeB;
        F b;
        bool collides;
    };
    // Words 0 and 1 carry the owner's id. On a rigid actor, 1 in word 3 marks a terrain volume; on
    // particles, words 2 and 3 name the volume they are assigned to. So the volume {7, 8, 0, 1}
    // meets the chunk {1, 2, 7, 8} but not {1, 2, 7, 9}. Two ids of zero do not count as the same
    // owner.
    const Case cases[] = {
        {"two particle systems", P, F{}, P, F{1, 2, 0, 0}, false},
        {"two rigid actors", R, F{1, 2, 0, 0}, R, F{3, 4, 0, 0}, false},
        {"particles and another object", P, F{1, 2, 0, 0}, R, F{3, 4, 0, 0}, true},
        {"particles and their own owner", P, F{1, 2, 0, 0}, R, F{1, 2, 0, 0}, false},
        {"owner-less particles and an id-less actor", P, F{0, 0, 0, 0}, R, F{0, 0, 0, 0}, true},
        {"a terrain volume and its chunk", R, F{7, 8, 0, 1}, P, F{1, 2, 7, 8}, true},
        {"a terrain volume and another chunk", R, F{7, 8, 0, 1}, P, F{1, 2, 7, 9}, false},
        {"type bits above 15 are ignored", P | 0x30, F{1, 2, 0, 0}, R, F{3, 4, 0, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhysxManager::FilterShader(c.typeA, c.a, c.typeB, c.b), c.collides) << c.what;
        // The engine may hand over a pair in either order, so the answer must not depend on it.
        EXPECT_EQ(PhysxManager::FilterShader(c.typeB, c.b, c.typeA, c.a), c.collides) << c.what << " (swapped)";
    }
}

TEST(PhysxManager, ActorCommandsRunOnTheManagersThread)
{
    Started s(1);
    const VoskLog::Sink previous = VoskLog::SetSink([](int32_t, const char* text) {
        std::lock_guard<std::mutex> lock(LinesMutex());
        Lines().push_back(text);
    });
    CXAutoReference<HolvarMeshCollisionData> box = Box();
    // The id has 1 in its high half and 2 in its low half. The second add uses the same id at x =
    // 9 and must be refused, which is why x is expected to stay 5.
    ASSERT_TRUE(s.manager.PostAddRigidActor(0x100000002ull, box, Zel::Vector3(5, 0, 0), Zel::Quaternion(),
                                            Zel::Vector3(1, 1, 1), false, CXString("shed"), -1));
    s.manager.PostAddRigidActor(0x100000002ull, box, Zel::Vector3(9, 0, 0), Zel::Quaternion(), Zel::Vector3(1, 1, 1),
                                false, CXString("shed"), -1);
    s.manager.PostAddRigidActor(3, CXAutoReference<HolvarMeshCollisionData>(), Zel::Vector3(), Zel::Quaternion(),
                                Zel::Vector3(1, 1, 1), false, CXString("ghost"), -1);
    // No shape of the box carries 12, so no actor can be made from it.
    s.manager.PostAddRigidActor(4, box, Zel::Vector3(), Zel::Quaternion(), Zel::Vector3(1, 1, 1), false,
                                CXString("filtered"), 12);
    size_t count = 0;
    float x = 0;
    std::string name;
    uint32_t word0 = 0;
    // The actor map belongs to the manager's thread, so the values are copied out there and
    // checked here.
    ASSERT_TRUE(OnThread(s.manager, [&] {
        count = s.manager.GetActorCount();
        const vx::RigidActor* actor = s.manager.FindActor(0x100000002ull);
        x = actor ? actor->GetGlobalPose().p.x : -1;
        name = actor && actor->GetName() ? actor->GetName() : "";
        word0 = actor ? actor->GetShape(0)->simulationFilter.word0 : 0;
    }));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(x, 5.0f) << "the first actor stays";
    EXPECT_EQ(name, "shed");
    EXPECT_EQ(word0, 1u) << "the high half of the id";
    EXPECT_EQ(s.manager.GetScene()->GetActorCount(), 1u);
    s.manager.PostSetActorPose(0x100000002ull, Zel::Vector3(6, 1, 0), Zel::Quaternion());
    s.manager.PostRemoveActor(77); // not there: nothing
    ASSERT_TRUE(OnThread(s.manager, [&] { x = s.manager.FindActor(0x100000002ull)->GetGlobalPose().p.x; }));
    EXPECT_EQ(x, 6.0f);
    s.manager.PostRemoveActor(0x100000002ull);
    ASSERT_TRUE(OnThread(s.manager, [&] { count = s.manager.GetActorCount(); }));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(s.manager.GetScene()->GetActorCount(), 0u);
    // Restores the sink before the test takes the mutex that the sink locks.
    VoskLog::SetSink(previous);
    std::lock_guard<std::mutex> lock(LinesMutex());
    // Does not lock by itself: the mutex is already held above, and locking it twice on one thread
    // is not allowed.
    const auto has = [](const std::string& text) {
        for (const std::string& line : Lines())
            if (line == text)
                return true;
        return false;
    };
    EXPECT_TRUE(has("PhysxManager::AddRigidActorToScene> already existing actor: shed"));
    EXPECT_TRUE(has("PhysxManager::AddRigidActorToScene> no collision data for actor: ghost"));
    EXPECT_TRUE(has("PhysxManager::AddRigidActorToScene> failed to instantiate actor: filtered"));
}

TEST(PhysxManager, APausedWorldStepsNothingButStillDraws)
{
    Started s(1, true);
    // Waits until n draws are reached or about a second has passed; the caller checks the count
    // itself.
    auto waitDraws = [&](int n) {
        for (int i = 0; i < 500 && s.passes.draws < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    waitDraws(5);
    int ticks = 0;
    uint64_t steps = 0;
    // Both numbers are read in one call on the manager's thread, so they belong to the same moment
    // between frames.
    ASSERT_TRUE(OnThread(s.manager, [&] {
        ticks = s.passes.ticks;
        steps = s.manager.GetScene()->GetStepCount();
    }));
    EXPECT_GE(s.passes.draws.load(), 5);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(steps, 0u);
    s.world.paused = false;
    const int draws = s.passes.draws;
    // Waiting for five further draws gives the thread time for frames that begin after the pause
    // has ended.
    waitDraws(draws + 5);
    ASSERT_TRUE(OnThread(s.manager, [&] { steps = s.manager.GetScene()->GetStepCount(); }));
    EXPECT_GT(steps, 0u);
    EXPECT_GT(s.passes.ticks.load(), 0);
}

TEST(PhysxManager, AnOriginShiftMovesEveryActor)
{
    World world;
    // This manager is never started, so the test thread can take the part of its thread.
    PhysxManager manager(world, 1);
    vx::RigidActor actor(vx::RigidActor::Kind::kStatic, vx::Transform{vx::Quat(), vx::Vec3{10, 0, 0}});
    EXPECT_TRUE(manager.AddActor(&actor));
    EXPECT_FALSE(manager.AddActor(&actor)) << "already in the scene";
    vx::Scene& scene = *manager.GetScene();
    EXPECT_FALSE(scene.AddActor(&actor)) << "without the write lock the scene refuses";
    PhysxManager* observer = &manager;
    // OnRenderOriginMoved is protected in the manager, so it is reached through the observer base.
    // The shift is added to each pose: 10 - 720 = -710.
    static_cast<W2RenderOriginObserver*>(observer)->OnRenderOriginMoved(Zel::Vector3(-720, 0, 0));
    EXPECT_EQ(actor.GetGlobalPose().p.x, 10.0f - 720.0f);
    EXPECT_TRUE(manager.RemoveActor(&actor));
    EXPECT_EQ(actor.GetScene(), nullptr);
}
