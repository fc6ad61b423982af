#pragma once

#include "origin/W2RenderCell.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

class HolvarRenderCommandThread;
class W2RenderOriginObserver;
class W2RenderWorld;

// A world's floating render origin. Everything sent to the render server is
// placed relative to the origin cell, so single-precision floats stay precise
// on large routes. When the world's focus moves more than three cells away,
// the origin jumps to the focus cell and every observer is told, each on the
// command thread it belongs to: the threads meet at a barrier first, and one
// render fence named "RenderOrigin" makes the server see the shift as one
// step (no frame shows only some objects moved).
//
// Observers register by owning thread; only fenced threads take part.
//
// Lock order: m_lock, then a thread's queue lock (posting); the shift's own
// barrier lock is taken alone.
class W2RenderOrigin
{
public:
    static constexpr int32_t kShiftCells = 3;

    explicit W2RenderOrigin(W2RenderWorld* owner);
    virtual ~W2RenderOrigin();
    W2RenderOrigin(const W2RenderOrigin&) = delete;
    W2RenderOrigin& operator=(const W2RenderOrigin&) = delete;

    // Nothing for a null thread; an unfenced thread's observers are never told.
    void AddObserver(HolvarRenderCommandThread* thread, W2RenderOriginObserver* observer);
    void RemoveObserver(HolvarRenderCommandThread* thread, W2RenderOriginObserver* observer);
    // The world's focus cell (normalised), once per in-fence update on the
    // world's command thread. Shifts when it is more than three cells away;
    // never while loading is suspended.
    void UpdateFocus(const W2RenderCell& focus);

    W2RenderCell GetOriginCell() const { return W2RenderCell::FromWord(m_cell.load()); }
    W2RenderWorld* GetOwner() const { return m_owner; }
    size_t GetThreadCount();

private:
    void Shift();

    W2RenderWorld* m_owner;
    std::mutex m_lock;
    std::map<HolvarRenderCommandThread*, std::set<W2RenderOriginObserver*>> m_registry;
    std::atomic<uint32_t> m_cell{0};
};
