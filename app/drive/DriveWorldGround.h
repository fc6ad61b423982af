#pragma once

#include "ground/GroundHost.h"
#include "stitched/StitchedMeshDrivenWorld.h"

#include <functional>
#include <memory>
#include <span>

class Ground;
class GroundStitchedDraw;
class GroundWorkerHost;
class W2WorldState;

namespace drive {

// The ground of a drive's world drawn through its stitched passes: the draw
// sink of the world's ground, whose areas hand their texture layers (and far
// away the whole section's pass) to a stitched-mesh world of their own (the
// render client's, driven by this: StitchedMeshDrivenWorld), a frame copies
// those buffers to the picture's server.
//
// The areas build their passes on the process's worker and show them from
// there; the stitched world takes calls from any thread. Their materials carry no texture: the
// picture draws each ground texture in its colour, and a client texture
// opened on the worker would register with the picture server while it
// draws. The edge walls the sections hang under their borders towards no
// neighbour are taken too, in plain materials of the draw's own (drawn with
// their texture, seen from outside the ground).
//
// Made on the world's thread before the ground shows its first section; the
// ground's sections go with it (they hold its passes), then the buffers.
class DriveWorldGround final : public GroundDrawSink
{
public:
    // Settle gives up after this long (a pass that never gets built does not
    // hold a frame for ever).
    static constexpr int kSettleMilliseconds = 20000;

    // Null host sink, no ground part: attaches to nothing (Attached false).
    explicit DriveWorldGround(W2WorldState& world);
    ~DriveWorldGround() override;
    DriveWorldGround(const DriveWorldGround&) = delete;
    DriveWorldGround& operator=(const DriveWorldGround&) = delete;

    bool Attached() const { return m_draw != nullptr; }

    uint64_t SubmitGroundPass(const GroundPassRequest& request) override;
    uint64_t SubmitGroundWall(const GroundWallMesh& mesh) override;
    void ReleaseStitchedMesh(uint64_t handle) override;
    void QueueGroundCompletion(const void* area, std::function<void()> done) override;

    // The world's thread: runs the ground's posted calls (show passes from
    // the world's focus after them), its loaded sections' updates and a turn
    // of the stitched world; with wait, again until every area the world's
    // spatial hierarchy shows has the level its distance from the world's
    // focus chooses shown, with nothing building, every completion run and
    // everything handed over in the buffers (false when
    // kSettleMilliseconds went first). Without wait once, the stitched world
    // settled so that what the areas handed over so far is in the buffers (a
    // picture in a window takes the passes as they stand, as the areas build,
    // rather than hold its frames): whether it settled.
    bool Settle(bool wait = true);
    // Whether every shown area is settled now (as Settle waits for), none is
    // still queued to show and the stitched world holds nothing unshown.
    bool IsSettled();
    // The stitched buffers as they stand (any thread).
    void Read(const std::function<void(std::span<const StitchedBufferRead>)>& body) const
    {
        m_stitched.Buffers().ReadBuffers(body);
    }
    // The stitched buffers for the readers that draw their arrays (any thread).
    const StitchedMeshBuffers& Buffers() const { return m_stitched.Buffers(); }

    // The drive's ground draw of the ground, or null when another draws it.
    static DriveWorldGround* Find(Ground& ground);

private:
    // Whether an area of a shown section waits in the hierarchy's queue.
    bool AreasQueued();

    W2WorldState& m_world;
    Ground* m_ground = nullptr;
    GroundWorkerHost* m_host = nullptr;
    StitchedMeshDrivenWorld m_stitched;
    std::unique_ptr<GroundStitchedDraw> m_draw;
};

} // namespace drive
