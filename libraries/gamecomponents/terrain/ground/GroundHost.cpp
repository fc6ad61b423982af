/*
 * Supplies the ground's host services: a queue of calls for the world thread, background tasks,
 * and drawing passed on to an optional drawer. Any thread may post under the queue's lock, and
 * RunWorldCalls runs the calls in order of posting. Each call carries an owner, by which it can be
 * withdrawn before it runs.
 */
#include "ground/GroundHost.h"

#include "log/ZelLogChannel.h"
#include "tasks/TCXCallback.h"
#include "workers/HolvarWorker.h"

#include "textures/GroundTextureSpec.h"

#include <memory>

bool GroundHost::GroundTextureColour(const KUID& kuid, float out[4])
{
    const SpecReference spec = GetGroundTextureSpec(kuid);
    const auto* texture = spec.As<GroundTextureAssetSpec>();
    // With no such texture, out is left as it was.
    if (texture == nullptr)
        return false;
    texture->GetColour(out);
    return true;
}

void GroundHost::ShowWarning(const char* key)
{
    Zel::LogWarning("GroundHost::ShowWarning> %s", key);
}

GroundWorkerHost::~GroundWorkerHost() = default;

void GroundWorkerHost::PostToWorldThread(const void* owner, std::function<void()> call)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_posted.push_back(Posted{owner, std::move(call)});
}

void GroundWorkerHost::WithdrawPosted(const void* owner)
{
    std::deque<Posted> dropped;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto it = m_posted.begin(); it != m_posted.end();) {
            if (it->owner == owner) {
                dropped.push_back(std::move(*it));
                it = m_posted.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed outside the lock: a call's captures may post again.
}

// Runs at most as many calls as were waiting at the start, so calls that post more cannot keep it
// going: with 3 waiting, one that posts another leaves 1 for the next run. Each runs without the
// lock and may therefore post or withdraw.
uint32_t GroundWorkerHost::RunWorldCalls()
{
    // One call at a time, so a call that deletes an owner also withdraws the
    // owner's later calls before they run.
    size_t budget = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        budget = m_posted.size();
    }
    uint32_t n = 0;
    for (; budget > 0; --budget) {
        Posted p{nullptr, {}};
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Withdrawals made by an earlier call can empty the queue before the budget is spent.
            if (m_posted.empty())
                break;
            p = std::move(m_posted.front());
            m_posted.pop_front();
        }
        p.call();
        ++n;
    }
    return n;
}

uint32_t GroundWorkerHost::PendingWorldCalls()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_posted.size());
}

// Without a worker the call runs here, before returning, so callers must not hold a lock that the
// call needs.
bool GroundWorkerHost::RunInBackground(const void* owner, std::function<void()> call)
{
    HolvarWorker* worker = HolvarWorker::Singleton();
    if (worker == nullptr) {
        call();
        return true;
    }
    // The callback may be copied, and the shared pointer lets all copies use one function and its
    // captures.
    auto shared = std::make_shared<std::function<void()>>(std::move(call));
    const TCXCallback callback = TCXCallback::FromFunction([shared](void*) { (*shared)(); });
    // The owner is passed as the task's argument, the same pointer CancelBackground hands to
    // CancelCalls.
    return worker->CallTask(HolvarWorker::kWorkerThread | HolvarWorker::kAsync | HolvarWorker::kTerrain, callback,
                            const_cast<void*>(owner));
}

void GroundWorkerHost::CancelBackground(const void* owner, bool wait)
{
    if (HolvarWorker* worker = HolvarWorker::Singleton())
        worker->CancelCalls(const_cast<void*>(owner), wait);
}

// Zero stands for no mesh when there is no drawer, and ReleaseStitchedMesh ignores it.
uint64_t GroundWorkerHost::SubmitGroundPass(const GroundPassRequest& request)
{
    return m_draw ? m_draw->SubmitGroundPass(request) : 0;
}

uint64_t GroundWorkerHost::SubmitGroundWall(const GroundWallMesh& mesh)
{
    return m_draw ? m_draw->SubmitGroundWall(mesh) : 0;
}

void GroundWorkerHost::ReleaseStitchedMesh(uint64_t handle)
{
    if (m_draw && handle != 0)
        m_draw->ReleaseStitchedMesh(handle);
}

// Without a drawer there is nothing to wait for, so the completion runs at once rather than being
// lost.
void GroundWorkerHost::QueueGroundCompletion(const void* area, std::function<void()> done)
{
    if (m_draw)
        m_draw->QueueGroundCompletion(area, std::move(done));
    else
        done();
}
