/*
 * Posts a body as a job of the world and blocks the caller in two phases: up to the limit for the
 * job to start, then without one until it ends. The flags in the shared state, guarded by its
 * lock, settle which side wins when start and timeout meet.
 */
#include "EditorWorldJobs.h"

#include "log/ZelLogChannel.h"
#include "state/W2WorldState.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace editorworldjobs {

// Shared by the caller and the job, which may outlive the call.
struct State
{
    std::mutex lock;
    std::condition_variable changed;
    bool cancelled = false;
    bool started = false;
    bool done = false;
};

} // namespace editorworldjobs

bool RunOnWorld(W2WorldState& world, const std::function<void()>& body, std::chrono::milliseconds limit)
{
    using editorworldjobs::State;
    auto state = std::make_shared<State>();
    // Points at the caller's own function: the job follows it only once started is set, and from
    // then on the caller stays here until done.
    const std::function<void()>* run = &body;
    if (!world.PostJob([state, run] {
            {
                std::lock_guard<std::mutex> hold(state->lock);
                if (state->cancelled)
                    return;
                state->started = true;
                state->changed.notify_all();
            }
            (*run)();
            std::lock_guard<std::mutex> hold(state->lock);
            state->done = true;
            state->changed.notify_all();
        }))
        return false;
    std::unique_lock<std::mutex> hold(state->lock);
    if (!state->changed.wait_for(hold, limit, [&] { return state->started || state->done; })) {
        // Set with the lock still held after the last check, so a job that comes later sees it and
        // leaves the body alone.
        state->cancelled = true;
        Zel::LogWarning("RunOnWorld> the world's job did not start within %lld ms", static_cast<long long>(limit.count()));
        return false;
    }
    // Started: the body runs on the world's own thread and ends there.
    while (!state->changed.wait_for(hold, std::chrono::seconds(10), [&] { return state->done; }))
        Zel::LogWarning("RunOnWorld> still waiting for the world's job to end");
    return true;
}
