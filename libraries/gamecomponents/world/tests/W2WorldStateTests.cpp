/*
 * Drives a real world object against a recorder that stands in for the member and script services,
 * then compares its text log with fixed lists of expected lines. Fake members report their calls
 * and their own deletion to the recorder, which keeps lifetime events apart from frame calls and
 * notes the thread of each. Tests mostly touch a running world by posting a job and waiting for
 * it, because calls such as the updates do nothing from another thread. A recorder is declared
 * before its world so that it outlives it: the world's destruction still writes to the log.
 */
#include "state/VehicleRegistry.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldSettings.h"
#include "state/W2WorldState.h"
#include "state/W2WorldStateCull.h"
#include "state/WorldClock.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A thread with no CXThread object reports as "test". That is how the log checks tell the thread
// running the test from the world's own named threads.
std::string CurrentThreadName()
{
    CXThread* thread = CXThreadCurrent();
    return thread ? thread->GetName().Text() : "test";
}

// The expected strings depend on %g: it drops trailing zeros and rounds to six significant digits,
// so 0.02f prints as "0.02", 1.0f as "1", and 0.02f times 10 as "0.2" in spite of the float error.
std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The two classes need each other: a member logs to the recorder and the recorder creates members.
// So the member's destructor and Call are defined further down, where Recorder is complete.
class Recorder;

// One part of the world with no behaviour of its own. It does not own the recorder, which must
// stay alive until the member is deleted, because the destructor writes a last line to it.
class FakeMember : public W2WorldMember
{
public:
    FakeMember(Recorder* recorder, W2WorldMemberKind kind) : m_recorder(recorder), m_kind(kind) {}
    ~FakeMember() override;
    void Call(W2MemberCall call, float step, int32_t frame) override;

private:
    Recorder* m_recorder;
    W2WorldMemberKind m_kind;
};

// The parts of a world, the script runtime and the shell, as one log of
// what the world made, called and deleted, on which thread.
class Recorder : public W2WorldMemberServices, public W2WorldScriptServices
{
public:
    // Installing in the constructor matters for the order in a test: the world's constructor
    // already creates members, so the recorder has to be in place before the world is built.
    Recorder()
    {
        W2WorldMemberServices::Install(this);
        W2WorldScriptServices::Install(this);
    }
    // Takes both pointers back, so that a world made by a later test does not call into a
    // destroyed recorder.
    ~Recorder() override
    {
        W2WorldMemberServices::Install(nullptr);
        W2WorldScriptServices::Install(nullptr);
    }

    // Logs first and then hands out a raw pointer that the recorder does not keep. The world
    // deletes it later, which produces the matching "delete" line.
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        Life(std::string("create ") + W2WorldMemberName(kind));
        return new FakeMember(this, kind);
    }
    // Reports parts that the world makes and deletes by itself, so nothing is returned here. The
    // "own" prefix sets them apart while they stay in one sequence with the members from
    // CreateMember.
    void OnOwnMember(W2WorldMemberKind kind, bool created, W2WorldState&) override
    {
        Life(std::string(created ? "own create " : "own delete ") + W2WorldMemberName(kind));
    }
    // The answer decides whether the start goes on. With false, none of the members that normally
    // follow this line in the start are created.
    bool InitScriptClasses() override
    {
        Life("script InitScriptClasses");
        return scriptClassesLoad;
    }
    void RegisterStaticObject(W2WorldState&, const char* scriptClass) override
    {
        Life(std::string("script RegisterStaticObject ") + scriptClass);
    }
    // The one script call that belongs to a frame; the other script calls go to the life log.
    void UpdateContext(W2WorldState&, float step) override { Frame("script Update " + Number(step)); }
    void ReleaseScriptObjects(W2WorldState&) override { Life("script ReleaseScriptObjects"); }
    void DropLibraries(W2WorldState&, bool all) override
    {
        Life(all ? "script DropLibraries all" : "script DropLibraries");
    }
    void ShutdownObjectTables(W2WorldState&) override { Life("script ShutdownObjectTables"); }
    void TakeOwnerThread(W2WorldState&) override { Life("script TakeOwnerThread"); }

    // Line and thread name are pushed under one lock, so the same index in both vectors describes
    // the same event even when two threads log at once. The thread checks pair them by that index.
    void Life(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_life.push_back(line);
        m_lifeThreads.push_back(CurrentThreadName());
    }
    // Kept apart from the life log so that frames, whose number depends on timing, cannot disturb
    // the exact comparison of creation and teardown order.
    void Frame(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_frames.push_back(line);
        m_frameThreads.push_back(CurrentThreadName());
    }
    // Returns a copy made under the lock, so a caller can compare it while a world thread is still
    // logging.
    std::vector<std::string> LifeLog()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_life;
    }
    std::vector<std::string> LifeThreads()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lifeThreads;
    }
    // Hands over the lines and empties both frame vectors together, which keeps their indices in
    // step. Calling it just before a manual update throws away what earlier frames logged.
    std::vector<std::string> TakeFrames()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> frames;
        frames.swap(m_frames);
        m_frameThreads.clear();
        return frames;
    }
    std::vector<std::string> FrameThreads()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_frameThreads;
    }

    // Has no lock of its own and is read on the world thread during the start, so set it before
    // constructing the world.
    bool scriptClassesLoad = true;

private:
    // Guards the four vectors below, which the test thread and the world's thread both write.
    std::mutex m_lock;
    std::vector<std::string> m_life;
    std::vector<std::string> m_lifeThreads;
    std::vector<std::string> m_frames;
    std::vector<std::string> m_frameThreads;
};

// Logs on whichever thread deletes the member, which is how the teardown tests learn who did the
// work.
FakeMember::~FakeMember()
{
    m_recorder->Life(std::string("delete ") + W2WorldMemberName(m_kind));
}

// Lifetime calls are logged with their integer argument, the rest with their step: "Physics
// StartThread 2" goes to the life log and "Ground Update 0.02" to the frame log. The integer need
// not be a frame number, as "VolumeWorld WireVolumes -1" shows.
void FakeMember::Call(W2MemberCall call, float step, int32_t frame)
{
    const std::string name = std::string(W2WorldMemberName(m_kind)) + " " + W2MemberCallName(call);
    switch (call) {
    case W2MemberCall::StartThread:
    case W2MemberCall::Initialise:
    case W2MemberCall::SetGround:
    case W2MemberCall::WireVolumes:
    case W2MemberCall::Set3D:
    case W2MemberCall::StopThread:
    case W2MemberCall::Clear:
    case W2MemberCall::RemoveAll:
    case W2MemberCall::Drain:
    case W2MemberCall::ShuttingDown:
    case W2MemberCall::Shutdown:
    case W2MemberCall::Stop:
        m_recorder->Life(name + " " + std::to_string(frame));
        break;
    // A new lifetime call that is not listed above ends up here. It would then be missing from the
    // life log and the ordered lists could not check it.
    default:
        m_recorder->Frame(name + " " + Number(step));
        break;
    }
}

// Runs the body as a posted job; callers assert the result before they read locals that the body
// filled in. With an empty body it serves as a barrier: jobs run in the order posted and after the
// start, so on success the start and earlier jobs are done.
template <typename F>
bool OnWorldThread(W2WorldState& world, F&& body)
{
    return vosktest::RunPostedJob(world, body);
}

// Builds the expected thread name from the world's address, so two live worlds with the same label
// still differ. The format must take a string and then a pointer.
std::string Named(const char* format, const char* name, const void* world)
{
    char text[256];
    std::snprintf(text, sizeof text, format, name, world);
    return text;
}

// Made inside the world's constructor, on the thread that constructs it and ahead of anything the
// world thread logs. These are also the only parts that exist when the start fails.
const std::vector<std::string> kConstruction = {
    "create WorldSound",     "create VolumeMaster",   "create VolumeWorld",
    "create VolumeChannel0", "create VolumeChannel2", "create ExceptionLog",
};

// What the world thread logs while starting, compared line by line, so a member added to the start
// needs its line at the same position here. Script classes come first because their failure ends
// the start. Users follow what they use: MapObjects gets its SetGround call only after Ground has
// been created and initialised.
const std::vector<std::string> kStart = {
    "script InitScriptClasses",
    "script RegisterStaticObject Interface",
    "script RegisterStaticObject ConstructorsBase",
    "script RegisterStaticObject Constructors",
    "script RegisterStaticObject World",
    "script RegisterStaticObject World1",
    "script RegisterStaticObject NavPoints",
    "script RegisterStaticObject BrowserInterface",
    "script RegisterStaticObject HolvarAssetSearch",
    "WorldSound Initialise 0",
    "WorldSound Set3D 1",
    "create DelayedDeletions",
    "create SplineCache",
    "own create GameMutexes",
    "own create WorldSettings",
    "own create Signals",
    "own create Turntables",
    "own create Triggers",
    "own create StringTables",
    "own create WorldClock",
    "own create Culling",
    "own create LoadSave",
    "create StitchedMeshes",
    "create Replication",
    "create Coronas",
    "Coronas StartThread 0",
    "create Environment",
    "create Particles",
    "create Physics",
    "Physics StartThread 2",
    "Particles StartThread 0",
    "create SpatialGrid",
    "create ObjectLayers",
    "create Ground",
    "Ground Initialise 0",
    "create TrackCircuits",
    "create WorldCell",
    "create MapObjects",
    "MapObjects SetGround 0",
    "create RoadTraffic",
    "create Actors",
    "create Rulers",
    "create Trains",
    "own create Vehicles",
    "create SessionRules",
    "create AssetRestrictions",
    "create Drivers",
    "create DriverCommands",
    "create Animations",
    "create NavPoints",
    "create PerformanceOverlay",
    "create InterfaceObject",
    "create WorldObject",
    "create AssetSearch",
    "create Display2D",
    "VolumeWorld WireVolumes -1",
    "VolumeChannel0 WireVolumes 0",
    "VolumeChannel2 WireVolumes 2",
    "own create Undo",
    "own create JunctionOverlays",
    "create TextLabels",
};

// Logged between the start and the teardown by the thread that destroys the world. The three
// StopThread calls come again in the teardown list, so a member must accept being stopped twice.
const std::vector<std::string> kStop = {
    "StitchedMeshes Stop 0",
    "Particles StopThread 0",
    "Physics StopThread 0",
    "Coronas StopThread 0",
};

// Not the start order reversed. Containers are emptied before script objects are released and
// before their members are deleted. DelayedDeletions is drained twice, the second time after the
// object tables shut down, and only then deleted. ExceptionLog goes last, so it exists for the
// whole teardown.
const std::vector<std::string> kTeardown = {
    "SpatialGrid ShuttingDown 0",
    "own delete Undo",
    "delete Rulers",
    "MapObjects RemoveAll 0",
    "Trains RemoveAll 0",
    "WorldCell Clear 0",
    "StitchedMeshes Clear 0",
    "DelayedDeletions Drain 0",
    "script ReleaseScriptObjects",
    "RoadTraffic Clear 0",
    "delete RoadTraffic",
    "delete MapObjects",
    "own delete Vehicles",
    "delete Trains",
    "delete SessionRules",
    "delete Drivers",
    "delete DriverCommands",
    "delete AssetRestrictions",
    "delete Actors",
    "delete WorldCell",
    "delete Animations",
    "delete TrackCircuits",
    "script DropLibraries all",
    "Replication Shutdown 0",
    "delete Replication",
    "delete Ground",
    "delete ObjectLayers",
    "delete SpatialGrid",
    "Physics StopThread 0",
    "Particles StopThread 0",
    "delete Particles",
    "delete Physics",
    "delete Environment",
    "Coronas StopThread 0",
    "delete Coronas",
    "delete StitchedMeshes",
    "own delete LoadSave",
    "own delete WorldClock",
    "own delete JunctionOverlays",
    "delete TextLabels",
    "script ShutdownObjectTables",
    "DelayedDeletions Drain 0",
    "own delete Culling",
    "delete DelayedDeletions",
    "delete NavPoints",
    "delete PerformanceOverlay",
    "own delete GameMutexes",
    "SplineCache Clear 0",
    "delete SplineCache",
    "delete InterfaceObject",
    "delete WorldObject",
    "own delete WorldSettings",
    "own delete Signals",
    "own delete Turntables",
    "own delete Triggers",
    "own delete StringTables",
    "delete AssetSearch",
    "delete Display2D",
    "delete VolumeChannel2",
    "delete VolumeChannel0",
    "delete VolumeWorld",
    "delete VolumeMaster",
    "WorldSound Stop 0",
    "delete WorldSound",
    "delete ExceptionLog",
};

// Takes pointers because an initializer list of vectors would copy each one. The order of the
// arguments is the order of the phases in the log.
std::vector<std::string> Join(std::initializer_list<const std::vector<std::string>*> parts)
{
    std::vector<std::string> all;
    for (const auto* part : parts)
        all.insert(all.end(), part->begin(), part->end());
    return all;
}

// With null for the first three constructor arguments the world has no PostProcessing member, yet
// both of its threads run and the other parts, such as Ground, are made.
TEST(W2WorldState, HeadlessWorldStartsBothNamedThreadsAndRunsJobsInOrderOnTheWorldThread)
{
    Recorder recorder;
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("PrecacheManager"));
    EXPECT_FALSE(world->IsFenced());
    EXPECT_EQ(world->CommandWaitMs(), 1000);
    EXPECT_FALSE(world->AsyncThread().IsFenced());
    EXPECT_EQ(world->AsyncThread().CommandWaitMs(), 1000);

    std::mutex lock;
    std::vector<int> order;
    std::vector<std::string> threads;
    bool initialisedFirst = false;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(world->PostJob([&, i] {
            std::lock_guard<std::mutex> hold(lock);
            // Only the first job looks, because it is posted right after construction and so has
            // the best chance of being queued while the start is still under way.
            if (i == 0)
                initialisedFirst = world->IsInitialised();
            order.push_back(i);
            threads.push_back(CurrentThreadName());
        }));
    }
    std::string asyncName;
    // The job holds a share of the promise, so the promise survives if the test returns early
    // while the job is still queued.
    auto asyncDone = std::make_shared<std::promise<void>>();
    ASSERT_TRUE(world->PostAsync([&, asyncDone] {
        asyncName = CurrentThreadName();
        asyncDone->set_value();
    }));
    ASSERT_EQ(asyncDone->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Queued behind the forty jobs, so once this empty one has run they have all run and the
    // vectors are complete.
    ASSERT_TRUE(OnWorldThread(*world, [] {}));

    const std::string worldName = Named("W2WorldState %s %p", "PrecacheManager", world.get());
    EXPECT_EQ(asyncName, Named("W2WorldStateAsync %s %p", "PrecacheManager", world.get()));
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(order[size_t(i)], i);
        EXPECT_EQ(threads[size_t(i)], worldName);
    }
    EXPECT_TRUE(initialisedFirst) << "jobs posted before the start run after it";
    EXPECT_EQ(world->GetMember(W2WorldMemberKind::PostProcessing), nullptr);
    EXPECT_NE(world->GetMember(W2WorldMemberKind::Ground), nullptr);
}

// The world lives in an inner scope so that its whole teardown is in the log by the time the log
// is read.
TEST(W2WorldState, MembersAreMadeAndTornDownInTheirOrderOnTheWorldThread)
{
    Recorder recorder;
    std::string worldThread;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TestTrackWorker"));
        worldThread = Named("W2WorldState %s %p", "TestTrackWorker", &world);
        // Lets the start finish first; otherwise the end of the scope could begin the stop while
        // members are still being made.
        ASSERT_TRUE(OnWorldThread(world, [] {}));
    }
    const std::vector<std::string> life = recorder.LifeLog();
    EXPECT_EQ(life, Join({&kConstruction, &kStart, &kStop, &kTeardown}));

    const std::vector<std::string> threads = recorder.LifeThreads();
    ASSERT_EQ(threads.size(), life.size());
    for (size_t i = 0; i < life.size(); ++i) {
        const bool constructorOrDestructor = i < kConstruction.size() || i + 1 == life.size();
        const bool stopping =
            i >= kConstruction.size() + kStart.size() && i < kConstruction.size() + kStart.size() + kStop.size();
        if (constructorOrDestructor || stopping)
            EXPECT_EQ(threads[i], "test") << life[i];
        else
            EXPECT_EQ(threads[i], worldThread) << life[i];
    }
}

// After PrepareAsMergeWorldState the world thread ends but leaves the parts in place for another
// thread to read. The teardown then falls to the thread that destroys the world.
TEST(W2WorldState, AMergeSourceIsTornDownByTheThreadThatDestroysIt)
{
    Recorder recorder;
    std::string worldThread;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("DlgMergeRoute"));
        worldThread = Named("W2WorldState %s %p", "DlgMergeRoute", &world);
        std::atomic<bool> afterPrepare{false};
        // The world thread waits at a gate while both jobs are queued.
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        // Without the gate the world thread could run the prepare job, and close the queue, before
        // the job after it was posted; that post would then be refused and the test would depend
        // on timing.
        ASSERT_TRUE(world.PostJob([open] { open.wait_for(std::chrono::seconds(10)); }));
        ASSERT_TRUE(world.PostJob([&] { world.PrepareAsMergeWorldState(); }));
        ASSERT_TRUE(world.PostJob([&] { afterPrepare.store(true); }));
        gate.set_value();
        world.PrepareAsMergeWorldState(); // from another thread: nothing
        // The parts are read from the test thread below, so the world thread must have ended
        // first.
        world.WaitUntilEnded();
        EXPECT_TRUE(afterPrepare.load()) << "queued before the queue closed: it runs";
        EXPECT_TRUE(world.IsMergeSource());
        EXPECT_FALSE(world.PostJob([] {}));
        // Its parts stay for the reader.
        EXPECT_TRUE(world.IsInitialised());
        EXPECT_NE(world.GetMember(W2WorldMemberKind::MapObjects), nullptr);
        EXPECT_NE(world.GetWorldClock(), nullptr);
    }
    const std::vector<std::string> life = recorder.LifeLog();
    // The one line a merge source adds to the usual sequence: the script runtime is handed to the
    // destroying thread before anything is stopped, since that thread will release the script
    // objects.
    std::vector<std::string> stop = {"script TakeOwnerThread"};
    stop.insert(stop.end(), kStop.begin(), kStop.end());
    EXPECT_EQ(life, Join({&kConstruction, &kStart, &stop, &kTeardown}));
    const std::vector<std::string> threads = recorder.LifeThreads();
    ASSERT_EQ(threads.size(), life.size());
    // Only the start, indices 6 to 66, belongs to the world thread here; the whole teardown is
    // logged as "test".
    for (size_t i = 0; i < life.size(); ++i)
        EXPECT_EQ(threads[i],
                  i >= kConstruction.size() && i < kConstruction.size() + kStart.size() ? worldThread : "test")
            << life[i];
}

TEST(W2WorldState, FailedScriptClassStartLeavesNoMembersAndRunsNoJobs)
{
    Recorder recorder;
    recorder.scriptClassesLoad = false;
    std::atomic<bool> ran{false};
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("DlgMergeRoute"));
        EXPECT_TRUE(world.PostJob([&] { ran.store(true); })) << "the queue is open; the job just never runs";
        // The start fails on the world thread at a time unknown here, so this polls for up to
        // about two seconds (1000 waits of 2 ms). A start that never reports failure fails the
        // check below and does not hang the test.
        for (int i = 0; i < 1000 && !world.StartFailed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(world.StartFailed());
        EXPECT_FALSE(world.IsInitialised());
        EXPECT_EQ(world.GetWorldClock(), nullptr);
        EXPECT_EQ(world.GetMember(W2WorldMemberKind::Ground), nullptr);
    }
    EXPECT_FALSE(ran.load());
    // The constructor's six parts go in exact reverse order, so ExceptionLog is deleted first here
    // and not last as after a full start. There are no stop or teardown lines for members that
    // were never made.
    EXPECT_EQ(recorder.LifeLog(),
              (std::vector<std::string>{"create WorldSound", "create VolumeMaster", "create VolumeWorld",
                                        "create VolumeChannel0", "create VolumeChannel2", "create ExceptionLog",
                                        "script InitScriptClasses", "delete ExceptionLog", "delete VolumeChannel2",
                                        "delete VolumeChannel0", "delete VolumeWorld", "delete VolumeMaster",
                                        "delete WorldSound"}));
}

// Checks presence only, not order or count, so further lines in a frame do not break the tests
// that use it.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each case gives pause, speed and the scaled step expected as text: 0.02 at speed 10 gives "0.2",
// and a pauser gives "0" whatever the speed. Parts driven by the elapsed step must see 0.02 in all
// four.
TEST(W2WorldState, PauserGivesScaledStepZeroAndSpeedTenGivesTenTimesTheStep)
{
    Recorder recorder;
    W2WorldState world(nullptr, nullptr, nullptr, CXString("IView3D"));
    struct Case
    {
        bool paused;
        float speed;
        const char* scaled;
    };
    for (const Case& c :
         {Case{false, 1.0f, "0.02"}, Case{true, 1.0f, "0"}, Case{false, 10.0f, "0.2"}, Case{true, 10.0f, "0"}}) {
        std::vector<std::string> frames;
        double gameTime = -1.0;
        // The world's own culling: its time updaters take the scaled step,
        // its LOD pass runs whatever the clock says.
        struct Updater : W2WorldStateCull::TimeUpdater, W2WorldStateCull::VisibleMeshObject
        {
            Recorder* recorder = nullptr;
            bool UpdateTime(float step) override
            {
                recorder->Frame("Culling UpdateTime " + Number(step));
                return true;
            }
            void VisitVisible() override { recorder->Frame("Culling VisitVisible"); }
        } updater;
        struct Lod : W2WorldStateCull::LODUpdater
        {
            Recorder* recorder = nullptr;
            void UpdateLOD() override { recorder->Frame("Culling UpdateLOD"); }
        } lod;
        updater.recorder = &recorder;
        lod.recorder = &recorder;
        // The whole case is one job, so the world thread cannot run a frame of its own between
        // setting the clock, updating and taking the log.
        ASSERT_TRUE(OnWorldThread(world, [&] {
            world.GetCull()->AddTimeUpdater(&updater);
            world.GetCull()->AddVisibleMeshObject(&updater);
            world.GetCull()->AddLODUpdater(&lod);
            WorldClock& clock = *world.GetWorldClock();
            // Never given a value: its address alone names the pauser, and the same address
            // removes it again.
            int pauser;
            if (c.paused)
                clock.AddPauser(&pauser);
            clock.SetSpeedFactor(c.speed);
            const double before = clock.GetGameTime();
            // Drops lines from frames the world ran earlier, which would carry other steps.
            recorder.TakeFrames();
            world.UpdateInFence(0.02f, 7);
            world.UpdateOutsideFence(0.02f, 7);
            frames = recorder.TakeFrames();
            gameTime = clock.GetGameTime() - before;
            // The next case uses the same world, so the clock is put back whether or not a pauser
            // was added. The updaters are unregistered because they are locals of this loop pass
            // and the world outlives them.
            clock.RemovePauser(&pauser);
            clock.SetSpeedFactor(1.0f);
            world.GetCull()->RemoveTimeUpdater(&updater);
            world.GetCull()->RemoveVisibleMeshObject(&updater);
            world.GetCull()->RemoveLODUpdater(&lod);
        }));
        EXPECT_TRUE(Contains(frames, "Culling UpdateLOD"));
        EXPECT_TRUE(Contains(frames, "Culling VisitVisible"));
        const std::string s = c.scaled;
        // Simulation on the scaled step.
        for (const char* scaled :
             {"Animations Update ", "RoadTraffic Update ", "Environment UpdateInFence ",
              "Coronas UpdateCoronas ", "script Update ", "Trains Update ", "Culling UpdateTime "})
            EXPECT_TRUE(Contains(frames, scaled + s)) << scaled << s;
        // Drawing, ground, culling and cameras on the elapsed step.
        for (const char* unscaled : {"Ground Update ", "Ground RenderUpdate ", "Actors Update ",
                                     "Actors LateUpdate ", "Replication Update ", "VolumeMaster Fade "})
            EXPECT_TRUE(Contains(frames, std::string(unscaled) + "0.02")) << unscaled;
        EXPECT_NEAR(gameTime, c.paused ? 0.0 : 0.02, 1e-6) << "game time adds the unscaled step";
    }
}

TEST(W2WorldState, CallsFromOtherThreadsDoNothing)
{
    Recorder recorder;
    W2WorldState world(nullptr, nullptr, nullptr, CXString("PrecacheManager"));
    ASSERT_TRUE(OnWorldThread(world, [] {}));
    recorder.TakeFrames();
    world.UpdateInFence(0.02f, 1);
    world.UpdateOutsideFence(0.02f, 1);
    // The world may log frames of its own meanwhile, so the log need not be empty; it must only
    // hold no line from the test thread.
    for (const std::string& thread : recorder.FrameThreads())
        EXPECT_NE(thread, "test");
    struct Module : W2InterfaceModuleHooks
    {
        std::atomic<int> changed{0};
        void OnSettingsChanged(uint32_t) override { ++changed; }
    };
    auto module = std::make_unique<Module>();
    // Ownership moves to the world in the next step, so the counter is read through this plain
    // pointer, which is valid while the module stays installed.
    Module* hooks = module.get();
    ASSERT_TRUE(OnWorldThread(world, [&] { world.SetInterfaceModule(std::move(module)); }));
    world.OnSettingsChanged(4);
    EXPECT_EQ(hooks->changed.load(), 0);
    ASSERT_TRUE(OnWorldThread(world, [&] { world.OnSettingsChanged(4); }));
    EXPECT_EQ(hooks->changed.load(), 1);
}

// A module its owner deletes is forgotten as the world's editor or driver
// module too, so nothing asks a deleted module what it is.
TEST(W2WorldState, AModuleItsOwnerDeletesIsNoLongerTheEditorOrDriverModule)
{
    using Role = W2InterfaceModuleHooks::Role;
    struct Module : W2InterfaceModuleHooks
    {
        explicit Module(Role role) : role(role) {}
        Role GetRole() const override { return role; }
        Role role;
    };
    struct Case
    {
        Role role;
        bool editor, driver;
    };
    const Case cases[] = {{Role::Editor, true, false}, {Role::Driver, false, true}, {Role::Other, false, false}};
    W2WorldState world(nullptr, nullptr, nullptr, CXString("IView3D"));
    for (const Case& c : cases) {
        ASSERT_TRUE(OnWorldThread(world, [&] {
            world.SetInterfaceModule(std::make_unique<Module>(c.role));
            W2InterfaceModuleHooks* current = world.GetInterfaceModule();
            EXPECT_EQ(world.GetEditorModule() == current, c.editor) << int(c.role);
            EXPECT_EQ(world.GetDriverModule() == current, c.driver) << int(c.role);
            // The world owns the module through the unique pointer it was given. It has to be told
            // before the delete, so that it drops its pointers and does not delete the module
            // again.
            world.OnInterfaceModuleDestroyed(current);
            delete current;
            EXPECT_EQ(world.GetInterfaceModule(), nullptr) << int(c.role);
            EXPECT_EQ(world.GetEditorModule(), nullptr) << int(c.role);
            EXPECT_EQ(world.GetDriverModule(), nullptr) << int(c.role);
        }));
    }
}

TEST(W2WorldState, ScreenSizeHalfVolumeAndTheModuleHooks)
{
    Recorder recorder;
    W2WorldState world(nullptr, nullptr, nullptr, CXString("IView3D"));
    struct Module : W2InterfaceModuleHooks
    {
        std::vector<std::string>* log = nullptr;
        void OnResize(int32_t w, int32_t h) override { log->push_back(std::to_string(w) + "x" + std::to_string(h)); }
        void UpdateInFence(float) override { log->push_back("in"); }
        void LateUpdateInFence(float) override { log->push_back("late"); }
        void UpdateOutsideFence() override { log->push_back("out"); }
    };
    std::vector<std::string> log;
    std::vector<std::string> frames;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(OnWorldThread(world, [&] {
        world.GetScreenSize(w, h);
        auto module = std::make_unique<Module>();
        // Must be set before the module is handed over, because SetInterfaceModule calls OnResize
        // at once and that writes through this pointer.
        module->log = &log;
        world.SetInterfaceModule(std::move(module));
        world.SetScreenSize(640, 480);
        recorder.TakeFrames();
        world.UpdateInFence(0.02f, 1);
        world.UpdateOutsideFence(0.02f, 1);
        // The volume change reaches WorldSound as a call that is not a lifetime call, so it
        // appears in the frame log: 0.5 for half volume, then 1 when it is switched back.
        world.GetWorldSettings()->SetHalfVolume(true);
        world.GetWorldSettings()->SetHalfVolume(false);
        frames = recorder.TakeFrames();
        // A module deleted by someone else is forgotten, not deleted twice.
        W2InterfaceModuleHooks* current = world.GetInterfaceModule();
        world.OnInterfaceModuleDestroyed(current);
        EXPECT_EQ(world.GetInterfaceModule(), nullptr);
        delete current;
    }));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    // A new module is sized to the screen at once.
    EXPECT_EQ(log, (std::vector<std::string>{"1024x768", "640x480", "in", "late", "out"}));
    EXPECT_TRUE(Contains(frames, "WorldSound SetGroupVolume 0.5"));
    EXPECT_TRUE(Contains(frames, "WorldSound SetGroupVolume 1"));
    // Read from the test thread this time: unlike the updates, this getter answers other threads
    // too.
    world.GetScreenSize(w, h);
    EXPECT_EQ(w, 640);
}

TEST(W2WorldState, JobsAreRefusedOnceTheQueueIsClosedAndRefreshesRunOnce)
{
    W2WorldState world(nullptr, nullptr, nullptr, CXString("PrecacheManager"));
    struct Renderable : W2RefreshRenderable
    {
        int refreshed = 0;
        void Refresh() override { ++refreshed; }
    } renderable;
    // The same object queued twice before one update is refreshed once. The update has a step of
    // zero, so refreshes do not depend on time passing.
    ASSERT_TRUE(OnWorldThread(world, [&] {
        world.QueueRefresh(&renderable);
        world.QueueRefresh(&renderable);
        world.UpdateInFence(0.0f, 1);
        world.GetWorldSettings()->SetHalfVolume(true);
    }));
    EXPECT_EQ(renderable.refreshed, 1);
    world.RequestStop();
    world.CloseQueue();
    EXPECT_FALSE(world.PostJob([] {}));
}

// A job on the world thread may still replace the module while another thread
// stops a world that runs no frames of its own: the stop tells at most one
// module, never one that is gone, and every module made is destroyed once.
TEST(W2WorldState, AModuleReplacedByAJobWhileTheWorldStopsIsNeverToldOnceGone)
{
    Recorder recorder;
    // Declared outside the world's scope because the last module is destroyed with the world and
    // still counts itself. The counters are atomic since two threads change them.
    struct Counts
    {
        std::atomic<int> made{0};
        std::atomic<int> destroyed{0};
        std::atomic<int> told{0};
        std::atomic<int> toldGone{0};
    } counts;
    struct Module : W2InterfaceModuleHooks
    {
        explicit Module(Counts& c) : counts(c) { ++counts.made; }
        ~Module() override
        {
            // Cleared at the start of destruction, so a stop notice that comes once destruction
            // has begun is counted in toldGone.
            alive.store(false);
            ++counts.destroyed;
        }
        void OnWorldStopping() override
        {
            ++counts.told;
            if (!alive.load())
                ++counts.toldGone;
        }
        Counts& counts;
        std::atomic<bool> alive{true};
    };
    std::atomic<int> replacements{0};
    std::atomic<int> afterStop{0};
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("Stopping"));
        world.SetRunMode(true, 1000);
        world.SetSpeedFactor(0.0f);
        std::atomic<bool> stopped{false};
        // Needs a name because the job posts itself again, through a reference to this variable.
        std::function<void()> replace;
        replace = [&] {
            world.SetInterfaceModule(std::make_unique<Module>(counts));
            ++replacements;
            // The run that finds the flag set ends the chain and reports it through afterStop;
            // until then each run posts the next.
            if (stopped.load())
                ++afterStop;
            else
                world.PostJob(replace);
        };
        ASSERT_TRUE(world.PostJob(replace));
        // Waits until the chain is well under way, so that the stop request meets a world whose
        // module keeps changing.
        while (replacements.load() < 16)
            std::this_thread::yield();
        world.RequestStop();
        // Set only after RequestStop has returned, so a run that counts in afterStop was still
        // going after the request.
        stopped.store(true);
        // The chain of jobs outlives the stop of the frame loop.
        while (afterStop.load() == 0)
            std::this_thread::yield();
    }
    EXPECT_GE(replacements.load(), 17);
    EXPECT_LE(counts.told.load(), 1);
    EXPECT_EQ(counts.toldGone.load(), 0);
    // Each replacement makes one module. The two checks together show that none leaked or was
    // destroyed twice, including the last one, which the world still held when it was destroyed.
    EXPECT_EQ(counts.made.load(), replacements.load());
    EXPECT_EQ(counts.destroyed.load(), counts.made.load());
}

} // namespace
