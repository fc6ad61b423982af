#pragma once

#include "stitched/StitchedMeshStandIn.h"

#include <functional>
#include <mutex>

// A stitched-mesh world without a worker that any thread may hand requests
// to: the ground builds its areas' passes on the process's worker and shows
// them from there, while the world's thread publishes and reads the
// buffers. Every call runs under one lock, so a request is stitched on the
// thread that hands it over, whole, before another call sees the buffers.
//
// Lock order: the lock, then whatever a request's material lookup takes (a
// ground draw's own lock is a leaf). Recursive: a request deleted under it
// may withdraw another (a pass's last holder gone).
class StitchedMeshLockedStandIn final : public StitchedMeshSink, public StitchedMeshBuffers
{
public:
    uint64_t AddRequest(StitchedMeshRequest* request) override;
    void RemoveRequest(uint64_t identifier) override;
    void AddCompletion(StitchedMeshCompletionRequest* completion) override;
    uint32_t GetFrameCounter() const override;

    // One update of the stand-in (publish, completions, deferred deletes).
    void Update();
    // Every request and buffer goes; pending completions run.
    void Stop();
    // The buffers as they stand, read under the lock.
    void Read(const std::function<void(const StitchedMeshStandIn&)>& body) const;
    void ReadBuffers(const std::function<void(std::span<const StitchedBufferRead>)>& body) const override;

private:
    mutable std::recursive_mutex m_lock;
    StitchedMeshStandIn m_stitched;
};
