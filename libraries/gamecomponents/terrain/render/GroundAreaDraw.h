#pragma once

#include "render/GroundRender.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class GroundArea;
class GroundGridSection;

// The drawn side of one ground area: up to five built levels, at most one
// shown. Each frame a shown area chooses the level its focus distance wants,
// builds it in the background (or at once after a height edit, once the
// stitched-mesh world has applied what the area handed it before), and
// switches to it once built. A texture or hole edit retires the shown level,
// which keeps drawing until the rebuilt one is shown.
//
// Lock order: the build gate alone; one slot mutex at a time, then a
// material entry's lock. Builds run on workers, everything else on the
// world thread.
class GroundAreaDraw
{
public:
    static constexpr int kLevels = 6; // quad areas have six, classic ones five
    // A level unused this long (of the ground's frame clock) may go.
    static constexpr double kLevelKeepSeconds = 10.0;

    GroundAreaDraw(GroundGridSection& section, GroundRenderClassic& render, int index);
    ~GroundAreaDraw();
    GroundAreaDraw(const GroundAreaDraw&) = delete;
    GroundAreaDraw& operator=(const GroundAreaDraw&) = delete;

    // The per-frame step of a shown area (now: the ground's frame clock).
    void Update(double now);
    void SetLevel(int level);
    int ShownLevel() const { return m_shownLevel.load(); }
    bool IsBuilding();
    bool IsLevelInUse(int level, double now);
    bool IsBuilt(int level);
    size_t PassCount(int level);
    void ReleaseLevel(int level);
    void ReleaseAllLevels();
    int PendingCompletions() const { return m_pending->load(); }
    // Drops the builds still queued for the area (one that runs finishes);
    // a dropped build gives its gate back.
    void CancelQueuedBuilds();

private:
    struct Slot
    {
        bool built = false;
        double lastUse = 0.0;
        std::shared_ptr<DisplayPass> grid;
        std::vector<std::shared_ptr<DisplayPass>> passes; // front first
        bool shown = false;
    };

    bool RequestBuild(int level);
    void BuildTask(int level);
    // Builds the level into its slot (the slot mutex held).
    bool BuildLevelLocked(int level);
    void RebuildNow(int level);
    void ResetLevels();
    void RetireShownLevel(int level, double now);
    void DropRetiredLevel();
    void AddPassLocked(const std::shared_ptr<DisplayPass>& pass, int level);
    void QueueCompletion();
    static void ReleaseSlot(Slot& slot);
    bool TakeBuildGate(bool wait);
    void GiveBuildGate();
    GroundArea& Area();

    GroundGridSection& m_section;
    GroundRenderClassic& m_render;
    const int m_index;
    Slot m_slots[kLevels];
    std::mutex m_slotLocks[kLevels];
    Slot m_retired;
    std::mutex m_retiredLock;
    std::atomic<int> m_shownLevel{-1};
    std::atomic<int> m_displayMode{0};
    // Completions the stitched-mesh world still holds; shared with them so
    // one that outlives the area is harmless.
    std::shared_ptr<std::atomic<int>> m_pending = std::make_shared<std::atomic<int>>(0);
    // Held from queuing a build until it has finished, and by a rebuild.
    std::mutex m_gateLock;
    std::condition_variable m_gateFreed;
    bool m_gateHeld = false;
};
