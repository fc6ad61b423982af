/*
 * Lets the test run read and set the displayed world, and carries the worker's results onto that
 * world's job queue. Clock calls go straight to the world clock, while the mode, focus train and
 * graphs come through hooks, each tested before its call, so an unset one gives a plain default.
 * Queued jobs find the run through a shared, locked pointer, which is null until Attach and again
 * after Detach; a job that runs while it is null drops its load.
 */
#include "run/TestTrackDisplayedState.h"

#include "controls/TrainControlsBase.h"
#include "log/ZelLogChannel.h"
#include "state/W2WorldState.h"
#include "state/WorldClock.h"

#include <utility>

TestTrackControls TestTrackDisplayedState::ReadControls(const TrainControlsBase& c, int32_t controlMode)
{
    TestTrackControls out;
    out.controlMode = controlMode;
    out.control0 = uint32_t(c.epBrakeMode);
    out.throttle = c.throttle;
    out.controlByte = c.sanding;
    out.trainBrake = c.trainBrakeSetting;
    out.independentBrake = c.locoBrakeSetting;
    out.dynamicBrake = c.dynamicBrakeMode;
    out.control1 = uint32_t(c.epBrakeCommand);
    out.control2 = uint32_t(c.trainBrakeModeWord);
    out.control3 = uint32_t(c.trainBrakeState);
    out.reverser = c.reverser;
    out.control4 = c.stopGently;
    return out;
}

float TestTrackDisplayedState::GetClockTime()
{
    return float(m_clock.GetGameTime());
}

void TestTrackDisplayedState::SetClockTime(float t)
{
    m_clock.SetGameTime(double(t));
}

bool TestTrackDisplayedState::IsClockRunning()
{
    return m_clock.IsRunning();
}

bool TestTrackDisplayedState::GetFocusControls(TestTrackControls& controls)
{
    int32_t controlMode = 0;
    // The hook fills controlMode as well as returning the controls, so it must run before
    // ReadControls. On false the caller's controls are left untouched.
    TrainControlsBase* focus = m_hooks.focus ? m_hooks.focus(controlMode) : nullptr;
    if (!focus)
        return false;
    controls = ReadControls(*focus, controlMode);
    return true;
}

void TestTrackDisplayedState::ApplySnapshot(const TestTrackSnapshot& snapshot)
{
    if (!TestTrackApplySnapshot(*this, snapshot))
        Zel::LogWarning("TestTrackDisplayedState::ApplySnapshot> the snapshot at %.3f did not load whole", snapshot.time);
}

TagContainer TestTrackDisplayedState::SaveGraphList()
{
    return m_hooks.saveGraphs ? m_hooks.saveGraphs() : TagContainer::MakeNew();
}

void TestTrackDisplayedState::ClearGraphs()
{
    if (m_hooks.clearGraphs)
        m_hooks.clearGraphs();
}

void TestTrackDisplayedState::LoadGraphList(const TagContainer& list)
{
    if (m_hooks.loadGraphs)
        m_hooks.loadGraphs(list);
}

TestTrackDisplayedQueue::TestTrackDisplayedQueue(W2WorldState& displayed)
    : m_displayed(displayed), m_target(std::make_shared<Target>())
{
}

void TestTrackDisplayedQueue::Attach(TestTrackRun& run)
{
    std::lock_guard<std::mutex> lock(m_target->lock);
    m_target->run = &run;
}

TestTrackDisplayedQueue::~TestTrackDisplayedQueue()
{
    Detach();
}

void TestTrackDisplayedQueue::Detach()
{
    // Waits for a job that is inside the run to finish, so once this returns no job uses the run
    // again. The mutex is not recursive: a call from within such a job would lock it twice on one
    // thread.
    std::lock_guard<std::mutex> lock(m_target->lock);
    m_target->run = nullptr;
}

bool TestTrackDisplayedQueue::PostApply(uint64_t generation, std::unique_ptr<TestTrackSnapshot> snapshot)
{
    // The shared holder keeps the lambda copyable, which a captured unique_ptr would not.
    auto held = std::make_shared<std::unique_ptr<TestTrackSnapshot>>(std::move(snapshot));
    // The job captures the target and not this queue, so it can still run after the queue is
    // destroyed.
    std::shared_ptr<Target> target = m_target;
    return m_displayed.PostJob([target, generation, held] {
        std::lock_guard<std::mutex> lock(target->lock);
        if (target->run)
            target->run->ApplySnapshot(generation, std::move(*held));
    });
}

bool TestTrackDisplayedQueue::PostGraphsReady(uint64_t generation, TagContainer selection)
{
    auto list = std::make_shared<TagContainer>(std::move(selection));
    std::shared_ptr<Target> target = m_target;
    return m_displayed.PostJob([target, generation, list] {
        std::lock_guard<std::mutex> lock(target->lock);
        if (target->run)
            target->run->OnWorkerGraphsReady(generation, std::move(*list));
    });
}
