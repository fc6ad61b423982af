#pragma once

#include "stitched/StitchedMeshBuffers.h"
#include "stitched/StitchedMeshSink.h"

#include <memory>

class StitchedMeshWorld;

// The render client's stitched-mesh world behind the producers' sink. Each
// request goes to the world wrapped in a StitchWorldRequest that owns it:
// its chunks become the world's pieces (stitch class as kind, its cell,
// owner and asset), each chunk's mesh material the client material loaded
// meshes get (MakeClientMaterial, so requests sharing a mesh material share
// one client material and so one buffer). Its draw options A and B become
// the piece's. A piece's geometry is the request's own arrays, copied by the
// buffer that builds it on the world's worker; the buffer then runs the
// request's finishing hooks over its whole new arrays with the piece's real
// first vertex and index, moves it by the request's transform, and takes the
// request's float parameter. In a world without a
// scene nothing is drawn through a server: each mesh material is keyed by a
// client material of its own that has no server object
// (ClientMaterial::MakeServerless, kept by the sink), so the worker that
// describes the pieces reaches no server (the drive's picture server draws
// meanwhile). A request asking for an id of its own (kOptionAsyncId) is
// withdrawn by the world deferred.
// Completions are wrapped the same way; the frame counter is the world's
// service pass. Its buffers read as StitchedMeshBuffers says: each real buffer's
// arrays and pieces as its last rebuild left them (its rebuild count as
// the publication), every buffer held still while the body runs.
//
// Any thread, as the world is. The world is not owned and outlives the sink's use.
class StitchedMeshWorldSink : public StitchedMeshSink, public StitchedMeshBuffers
{
public:
    explicit StitchedMeshWorldSink(StitchedMeshWorld& world);
    ~StitchedMeshWorldSink() override;

    uint64_t AddRequest(StitchedMeshRequest* request) override;
    void RemoveRequest(uint64_t identifier) override;
    void AddCompletion(StitchedMeshCompletionRequest* completion) override;
    uint32_t GetFrameCounter() const override;
    // The world's StitchWorldVertexBuffers holding geometry, in address order.
    void ReadBuffers(const std::function<void(std::span<const StitchedBufferRead>)>& body) const override;

    StitchedMeshWorld& GetWorld() const { return m_world; }
    // Whether the pieces' client materials are server-less keys (a world without a scene).
    bool KeysWithoutServer() const;

    class MaterialKeys;

private:
    StitchedMeshWorld& m_world;
    // Shared with the wrapped requests, which may outlive the sink in the world.
    std::shared_ptr<MaterialKeys> m_keys;
};
