#pragma once

#include "stitched/StitchedMeshBuffers.h"

#include <memory>

class StitchedMeshSink;
class StitchedMeshWorld;
class StitchedMeshWorldSink;

// A stitched-mesh world of a world's own that draws through no scene: the
// render client's StitchedMeshWorld, driven by its owner (no command thread:
// Update runs one of its turns, Settle turns until everything handed over
// is placed, built and published and every completion has run), in a render
// world of its own without a scene (its origin at cell (0, 0)), reached by
// the producers through a StitchedMeshWorldSink (so its pieces are keyed by
// materials no server knows) and read through the sink's buffers. Its
// buffers are StitchWorldVertexBuffers, whatever factory the process
// installed, one a cell (not a 5 x 5 block): its readers copy them a cell at
// a time, in that cell's metres.
//
// The producers hand requests over from any thread; Update, Settle, IsSettled
// and Stop run on the owner's thread. The buffers read from any thread.
class StitchedMeshDrivenWorld final
{
public:
    // Settle gives up after this long (a piece that never builds does not
    // hold its owner for ever).
    static constexpr int kSettleMilliseconds = 60000;

    StitchedMeshDrivenWorld();
    // Stop, then the worlds go.
    ~StitchedMeshDrivenWorld();
    StitchedMeshDrivenWorld(const StitchedMeshDrivenWorld&) = delete;
    StitchedMeshDrivenWorld& operator=(const StitchedMeshDrivenWorld&) = delete;

    StitchedMeshSink& Sink();
    const StitchedMeshBuffers& Buffers() const;
    StitchedMeshWorld& World();

    // One turn of the stitched world on the caller's thread: posted work
    // runs, everything handed over so far is placed and its buffers rebuilt
    // and shown, and completions due run.
    void Update();
    // Turns until IsSettled (false, logged, after kSettleMilliseconds).
    bool Settle();
    bool IsSettled();
    // Every request is withdrawn and deleted and every buffer goes; pending
    // completions run. Later requests are refused. Once; the destructor's.
    void Stop();

private:
    class RenderWorld;
    std::unique_ptr<RenderWorld> m_render;
    std::unique_ptr<StitchedMeshWorld> m_world;
    std::unique_ptr<StitchedMeshWorldSink> m_sink;
    bool m_stopped = false;
};
