/*
 * Runs a second world on its own thread, seeded from the displayed train, and carries play, seek
 * and restart requests to it as jobs. Start saves the displayed train, leaves the bytes as a
 * pending start and posts the job that makes the module; after that the displayed side reaches the
 * module through Post. Each frame the module lets the worker record and then steps the train, and
 * its finish report comes back through OnFinished to a thread in WaitUntilFinished. UseBuffers has
 * to come before Start.
 */
#include "worker/TestTrackWorkerWorldState.h"

#include "graphs/TestTrackPhysicsBuffers.h"
#include "worker/TestTrackWorkerJobs.h"

#include "log/ZelLogChannel.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <chrono>
#include <future>
#include <utility>
#include <vector>

float TestTrackWorkerWorldState::GetClockTime()
{
    WorldClock* clock = m_world.GetWorldClock();
    return clock ? float(clock->GetGameTime()) : 0.0f;
}

std::unique_ptr<TestTrackSnapshot> TestTrackWorkerWorldState::TakeSnapshot(uint8_t kind)
{
    return TestTrackTakeSnapshot(*this, kind);
}

void TestTrackWorkerWorldState::ApplySnapshot(const TestTrackSnapshot& snapshot)
{
    if (!TestTrackApplySnapshot(*this, snapshot))
        Zel::LogWarning("TestTrackWorkerWorldState::ApplySnapshot> the snapshot at %.3f did not load whole", snapshot.time);
}

// The adapter's address is the key in the clock's pause registry, so a hold and its release must
// come from the same adapter.
void TestTrackWorkerWorldState::HoldPause(bool hold)
{
    WorldClock* clock = m_world.GetWorldClock();
    if (!clock)
        return;
    if (hold)
        clock->AddPauser(this);
    else
        clock->RemovePauser(this);
}

bool TestTrackWorkerWorldState::IsWorkerThread()
{
    return m_world.IsCurrentThread();
}

void TestTrackWorkerWorldState::SaveNodeList(CXStream& stream, uint8_t)
{
    m_train.Save(stream);
}

bool TestTrackWorkerWorldState::LoadNodeList(CXStream& stream, uint8_t)
{
    return m_train.Load(stream);
}

void TestTrackWorkerWorldState::SetClockTime(float t)
{
    if (WorldClock* clock = m_world.GetWorldClock())
        clock->SetGameTime(double(t));
}

// The adapter is bound to *m_train because the parameter is empty once moved from. m_train is
// declared ahead of m_adapter and m_worker, so it exists when they are built and outlives both.
TestTrackWorkerModule::TestTrackWorkerModule(W2WorldState& world, std::unique_ptr<TestTrackTrainState> train,
                                             TestTrackDisplayedJobs& displayed, TestTrackPhysicsBuffers& buffers,
                                             float duration, uint64_t generation,
                                             std::function<void(uint64_t, bool)> onFinished)
    : HolvarInterfaceModule(&world), m_worldState(world), m_train(std::move(train)), m_adapter(world, *m_train),
      m_onFinished(std::move(onFinished))
{
    m_worker = std::make_unique<TestTrackWorker>(m_adapter, displayed, buffers, duration, generation);
}

TestTrackWorkerModule::~TestTrackWorkerModule()
{
    // The world's pause registry outlives no pauser.
    m_adapter.HoldPause(false);
}

void TestTrackWorkerModule::UpdateInFence(float step)
{
    HolvarInterfaceModule::UpdateInFence(step);
    const float s = m_worldState.ScaledStep(step);
    if (s > 0.0f && !m_worker->IsFinished()) {
        // Update can itself reach the duration, hence the second check: the train does not step
        // once the worker has finished.
        m_worker->Update(s);
        if (!m_worker->IsFinished())
            m_train->Step(s);
    }
    Report();
}

void TestTrackWorkerModule::Report()
{
    // Only a change is told: finishing sends true once, and a restart that clears IsFinished sends
    // false once.
    if (m_worker->IsFinished() == m_reported)
        return;
    m_reported = m_worker->IsFinished();
    if (m_onFinished)
        m_onFinished(m_worker->GetGeneration(), m_reported);
}

TestTrackWorkerThread::TestTrackWorkerThread(TestTrackTrainState& displayedTrain, MakeTrain makeTrain,
                                             TestTrackDisplayedJobs& displayed, float fixedStep)
    : m_displayedTrain(displayedTrain), m_makeTrain(std::move(makeTrain)), m_displayed(displayed),
      m_fixedStep(fixedStep), m_jobs(TestTrackWorkerJobs::Install())
{
}

// The world has to go before the members do: m_finishLock and m_finishChanged are declared after
// m_world, so they would be destroyed first while a job could still call OnFinished.
TestTrackWorkerThread::~TestTrackWorkerThread()
{
    Destroy();
}

// Read at the next Start; a running worker keeps the buffers and duration it was started with. The
// buffers are not owned.
void TestTrackWorkerThread::UseBuffers(TestTrackPhysicsBuffers* buffers, float duration)
{
    m_buffers = buffers;
    m_duration = duration;
}

bool TestTrackWorkerThread::Start(uint64_t generation)
{
    // The old worker goes even when the check below refuses a new one.
    Destroy();
    if (!m_buffers || !m_makeTrain) {
        Zel::LogWarning("TestTrackWorkerThread::Start> no recorded graphs or train to start a worker with");
        return false;
    }
    CXStreamDynamicBuffer saved;
    m_displayedTrain.Save(saved);
    TestTrackWorkerJobs::Start start;
    start.makeTrain = m_makeTrain;
    start.seed.assign(saved.GetData(), saved.GetData() + saved.GetSize());
    start.displayed = &m_displayed;
    start.buffers = m_buffers;
    start.duration = m_duration;
    start.generation = generation;
    start.onFinished = [this](uint64_t done, bool finished) { OnFinished(done, finished); };

    m_world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("TestTrackWorker"));
    m_world->SetFixedStep(m_fixedStep);
    // Headless and never waiting for jobs between frames: the worker runs ahead.
    m_world->SetRunMode(false, 0);
    W2WorldState* world = m_world.get();
    // The world's own job makes the worker module through the job services.
    m_jobs.SetPendingStart(*world, std::move(start));
    // The pending start is set before this post because the job may run at once on the other
    // thread. A refused job withdraws both the start and the world.
    const bool posted = world->PostJob([world] { world->LoadTestTrackWorkerInterface(CXString(), nullptr); });
    if (!posted) {
        m_jobs.ClearPendingStart(*world);
        m_world.reset();
        return false;
    }
    return true;
}

void TestTrackWorkerThread::Destroy()
{
    if (!m_world)
        return;
    // The module goes on the worker's own thread, and only once that job has
    // run does this thread stop the world, which reads the module slot the job wrote.
    W2WorldState* world = m_world.get();
    // Shared with the job, so the promise still exists if the job runs after the wait has given
    // up.
    auto gone = std::make_shared<std::promise<void>>();
    std::future<void> removed = gone->get_future();
    if (world->PostJob([world, gone] {
            world->SetInterfaceModule(nullptr);
            gone->set_value();
        }) &&
        removed.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        Zel::LogWarning("TestTrackWorkerThread::Destroy> the worker world did not take its module off in time");
    // Starts are keyed by the world's address, which a later world could be given again, so one
    // not taken is dropped before the world is freed.
    m_jobs.ClearPendingStart(*world);
    m_world.reset();
}

bool TestTrackWorkerThread::Post(std::function<void(TestTrackWorkerModule*)> body)
{
    if (!m_world)
        return false;
    W2WorldState* world = m_world.get();
    return world->PostJob([world, body = std::move(body)] {
        // Null also when the slot holds some other kind of module; the body is called either way
        // and must check.
        TestTrackWorkerModule* module = dynamic_cast<TestTrackWorkerModule*>(world->GetInterfaceModule());
        body(module);
        if (module)
            module->Report();
    });
}

bool TestTrackWorkerThread::PostPlay(float from, float to)
{
    return Post([from, to](TestTrackWorkerModule* module) {
        if (module)
            module->GetWorker().PlaySnapshots(from, to);
    });
}

bool TestTrackWorkerThread::PostSeek(float time)
{
    return Post([time](TestTrackWorkerModule* module) {
        if (module)
            module->GetWorker().SeekSnapshot(time);
    });
}

bool TestTrackWorkerThread::PostRestart(std::unique_ptr<TestTrackSnapshot> snapshot, bool fromZero,
                                        TagContainer selection)
{
    // A std::function needs a copyable callable, and the lambda's captures are const, so the
    // move-only snapshot and the selection ride in shared holders that the body empties on its
    // single run.
    auto held = std::make_shared<std::unique_ptr<TestTrackSnapshot>>(std::move(snapshot));
    auto list = std::make_shared<TagContainer>(std::move(selection));
    return Post([held, list, fromZero](TestTrackWorkerModule* module) {
        if (module)
            module->GetWorker().RestartFrom(std::move(*held), fromZero, std::move(*list));
    });
}

void TestTrackWorkerThread::OnFinished(uint64_t generation, bool finished)
{
    {
        std::lock_guard<std::mutex> lock(m_finishLock);
        // 0 stands for no finished worker, so a restart withdraws the earlier finish.
        m_finished = finished ? generation : 0;
    }
    m_finishChanged.notify_all();
}

bool TestTrackWorkerThread::WaitUntilFinished(uint64_t generation, int64_t limitMs)
{
    // The predicate is tested before the first wait, so a finish reported earlier returns at once;
    // another generation's finish wakes the waiter without satisfying it.
    std::unique_lock<std::mutex> lock(m_finishLock);
    return m_finishChanged.wait_for(lock, std::chrono::milliseconds(limitMs),
                                    [&] { return m_finished == generation; });
}
