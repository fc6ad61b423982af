#pragma once

#include <cstdint>

class StitchedMeshRequest;
class StitchedMeshCompletionRequest;

// The world's stitched-mesh world as the geometry producers reach it: hand
// a request over (ownership passes; the identifier comes back, 0 when the
// world is stopping), withdraw one by identifier, queue a completion
// (ownership passes) and read the frame counter it raises once per in-fence
// update. The render client's stitched-mesh world is put behind it by
// StitchedMeshWorldSink, in a world with a scene or in a StitchedMeshDrivenWorld.
class StitchedMeshSink
{
public:
    virtual ~StitchedMeshSink() = default;
    virtual uint64_t AddRequest(StitchedMeshRequest* request) = 0;
    virtual void RemoveRequest(uint64_t identifier) = 0;
    virtual void AddCompletion(StitchedMeshCompletionRequest* completion) = 0;
    virtual uint32_t GetFrameCounter() const = 0;
};
