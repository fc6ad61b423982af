#pragma once

#include "memory/DynamicReferenceCount.h"

#include <atomic>
#include <cstdint>
#include <map>

// A counted group of stitched-mesh changes that must become visible
// together: a node of a union-find forest. Groups merge (Merge) when their
// changes meet in one buffer, and a merged tree is ready, complete or
// settled as its root is. Objects hold a group (Hold/Drop): a buffer from
// the change's arrival until the server has loaded the build holding it, an
// unfired completion until its owner's condition holds. A merged group that
// is open or holds anything is held by its parent in turn, so the root holds
// nothing only once every object of the whole tree has let go and every
// merged group has closed.
//
// A buffer shows a build only once every group of its changes IsReady: all
// closed, the root holding nothing, seen so for a whole service pass. So the
// changes of one tree show in the same pass in every buffer they touch. A
// build's groups await their showing (AwaitShow .. Shown, which completes
// the root); a completion fires once its group IsSettled: ready, nothing left
// to show, seen so for a whole pass, hence a frame after the last showing.
//
// Lock order: one process-wide lock guards every group; nothing is taken
// under it, and no group is released under it.
class StitchWorldBatch : public DynamicReferenceCount
{
public:
    StitchWorldBatch();
    ~StitchWorldBatch() override;

    // One more of the object (a buffer's pending change, a completion).
    void Hold(const void* object);
    // One less; the object's entry goes at 0.
    void Drop(const void* object);
    // The two trees become one under this group's root.
    void Merge(StitchWorldBatch* other);
    static bool SameRoot(const StitchWorldBatch* a, const StitchWorldBatch* b);

    // The owner's batch is finished: no more changes join it.
    void Close();
    bool IsClosed() const;
    // No group from here to the root open and the root holding nothing,
    // found so in an earlier pass than servicePass.
    bool IsReady(uint32_t servicePass);
    // A buffer built the group's changes, and later showed them (which
    // completes the root).
    void AwaitShow();
    void Shown(uint32_t servicePass);
    void MarkCompleted(uint32_t servicePass);
    bool IsComplete() const;
    // Ready and nothing left to show, found so in an earlier pass than
    // servicePass, and later than the last showing (so a pass read before
    // the showing never counts).
    bool IsSettled(uint32_t servicePass);
    // The root holds something or has changes still to show.
    bool HasWork() const;
    bool IsHeldBy(const void* object) const;
    bool IsOnlyHolder() const { return ReferenceCount() < 2; }

    // Processing passes of the owner that are using the batch.
    std::atomic<int32_t> busy{0};

private:
    // Under the lock.
    StitchWorldBatch* Root();
    const StitchWorldBatch* Root() const;
    bool PathOpen() const;
    void HoldLocked(const void* object);
    void DropLocked(const void* object);

    StitchWorldBatch* m_parent = nullptr; // a reference, null for a root
    std::map<const void*, int32_t> m_holds;
    bool m_open = true;
    // The root's.
    bool m_readySeen = false;
    uint32_t m_readyPass = 0;
    bool m_settledSeen = false;
    uint32_t m_settledPass = 0;
    uint32_t m_completedPass = 0;
    uint32_t m_lastShownPass = 0;
    int64_t m_showing = 0;
};
