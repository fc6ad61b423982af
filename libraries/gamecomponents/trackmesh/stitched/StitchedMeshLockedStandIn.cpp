#include "stitched/StitchedMeshLockedStandIn.h"

uint64_t StitchedMeshLockedStandIn::AddRequest(StitchedMeshRequest* request)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_stitched.AddRequest(request);
}

void StitchedMeshLockedStandIn::RemoveRequest(uint64_t identifier)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_stitched.RemoveRequest(identifier);
}

void StitchedMeshLockedStandIn::AddCompletion(StitchedMeshCompletionRequest* completion)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_stitched.AddCompletion(completion);
}

uint32_t StitchedMeshLockedStandIn::GetFrameCounter() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_stitched.GetFrameCounter();
}

void StitchedMeshLockedStandIn::Update()
{
    // Completions deleted by this update run their actions with the lock held, on the updating
    // thread.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_stitched.Update();
}

void StitchedMeshLockedStandIn::Stop()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_stitched.Stop();
}

void StitchedMeshLockedStandIn::Read(const std::function<void(const StitchedMeshStandIn&)>& body) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    body(m_stitched);
}

void StitchedMeshLockedStandIn::ReadBuffers(const std::function<void(std::span<const StitchedBufferRead>)>& body) const
{
    // The lock keeps out other threads only. Being recursive, it would let the body itself call
    // AddRequest or RemoveRequest, which can move the arrays its spans point into.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_stitched.ReadBuffers(body);
}
