/*
 * Puts itself in front of the installed world job services to create test-track worker modules. A
 * caller stores a Start for a world, and CreateModule later takes it out and builds the module
 * from it. Other kinds and worlds without a Start go to the inner services. m_lock guards the map
 * of starts.
 */
#include "worker/TestTrackWorkerJobs.h"

#include "worker/TestTrackWorkerWorldState.h"

#include "log/ZelLogChannel.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"
#include "streams/CXStreamDynamicBuffer.h"

TestTrackWorkerJobs& TestTrackWorkerJobs::Install()
{
    static TestTrackWorkerJobs* installed = [] {
        // The services in place are fetched before ours are installed; the other way round,
        // m_inner would be this object and forwarding would never end.
        static TestTrackWorkerJobs jobs(W2WorldJobServices::Get());
        W2WorldJobServices::Install(&jobs);
        return &jobs;
    }();
    return *installed;
}

void TestTrackWorkerJobs::SetPendingStart(const W2WorldState& world, Start start)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A second start for the same world replaces the first.
    m_pending[&world] = std::move(start);
}

void TestTrackWorkerJobs::ClearPendingStart(const W2WorldState& world)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_pending.erase(&world);
}

std::unique_ptr<HolvarInterfaceModule> TestTrackWorkerJobs::CreateModule(W2WorldState& world, W2ModuleKind kind)
{
    if (kind != W2ModuleKind::TestTrackWorker)
        return m_inner.CreateModule(world, kind);
    Start start;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_pending.find(&world);
        if (found == m_pending.end()) {
            // Not one of ours: the services before us may make it.
            return m_inner.CreateModule(world, kind);
        }
        // The start is moved out and erased, so it serves one module only, even if the load below
        // fails.
        start = std::move(found->second);
        m_pending.erase(found);
    }
    std::unique_ptr<TestTrackTrainState> train = start.makeTrain ? start.makeTrain(world) : nullptr;
    CXStreamDynamicBuffer copy;
    copy.Write(start.seed.data(), start.seed.size());
    // Rewound so that Load reads the seed from its beginning.
    copy.Seek(0, 0);
    // Load comes last, so it runs only when the train, displayed jobs and buffers are present.
    if (!train || !start.displayed || !start.buffers || !train->Load(copy)) {
        Zel::LogWarning("TestTrackWorkerJobs::CreateModule> the worker's copy of the train did not load");
        return nullptr;
    }
    // The test starts at 0 whatever frames ran before the module.
    if (WorldClock* clock = world.GetWorldClock())
        clock->SetGameTime(0.0);
    return std::make_unique<TestTrackWorkerModule>(world, std::move(train), *start.displayed, *start.buffers,
                                                   start.duration, start.generation, std::move(start.onFinished));
}

void TestTrackWorkerJobs::StartTestTrackWorker(HolvarInterfaceModule& module, const char* arguments)
{
    // A worker of ours has all it needs from its start.
    if (!dynamic_cast<TestTrackWorkerModule*>(&module))
        m_inner.StartTestTrackWorker(module, arguments);
}
