#pragma once

#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "origin/W2RenderCell.h"

#include <cstdint>

class W2AttachmentPoint;
class W2RenderWorld;

// A point's state for threads other than the world's (particles, sound):
// two buffers flipped once per world frame, so a reader asking for the
// previous frame sees a consistent state while the world writes the next.
// Every snapshot, buffer and point's snapshot set is guarded by one
// process-wide lock, held only while copying. A snapshot outlives its point
// (later captures say "no point"); its creator destroys it with Destroy.
class W2AttachmentPointSnapshot
{
public:
    struct State
    {
        uint32_t frame = 0; // 0: never captured
        W2RenderCell originCell;
        Zel::Vector3 worldPosition;
        bool noPoint = true;
        Zel::Quaternion worldOrientation;
        bool shown = false;
        bool parentInWorld = false;
    };

    W2AttachmentPointSnapshot(W2AttachmentPoint* point, W2RenderWorld* world);
    W2AttachmentPointSnapshot(const W2AttachmentPointSnapshot&) = delete;
    W2AttachmentPointSnapshot& operator=(const W2AttachmentPointSnapshot&) = delete;

    // Leaves the point and the registry, and deletes the snapshot.
    void Destroy();
    // The state of the wanted frame: the previous buffer when it holds that
    // frame or the wanted one is older than the current; else the current.
    State Read(uint32_t frame);
    State ReadLatest();

    // Every snapshot of the world flips and captures; at the end of the
    // world's out-of-fence update.
    static void FlipAll(const W2RenderWorld* world, uint32_t frame);
    // The point is going: its snapshots lose it.
    static void ForgetPoint(W2AttachmentPoint* point);
    static size_t CountForWorld(const W2RenderWorld* world);

private:
    ~W2AttachmentPointSnapshot() = default;
    // Under the lock.
    void Capture(uint32_t frame);

    W2AttachmentPoint* m_point;
    const W2RenderWorld* m_world;
    State m_buffers[2];
    uint32_t m_current = 0;
};
