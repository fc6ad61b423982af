#pragma once

#include "math/ZelVector3.h"
#include "memory/CXNonCopyable.h"
#include "memory/CXSafePointer.h"
#include "origin/W2RenderCell.h"

class HolvarRenderCommandThread;
class W2RenderOrigin;

// Anything that keeps render-space positions. It is told of an origin shift
// on the command thread it is registered on, between that thread's other
// commands, and turns world positions into render positions with its own
// origin cell (never the origin's), so every object of one thread uses the
// origin that thread has applied.
class W2RenderOriginObserver : private CXNonCopyable, public CXSafePointerTarget
{
public:
    // Copies the origin's cell and registers (nothing without a thread).
    W2RenderOriginObserver(HolvarRenderCommandThread* thread, W2RenderOrigin* origin);
    virtual ~W2RenderOriginObserver();

    // Moves the render-space positions kept for the old origin by the offset.
    virtual void OnRenderOriginMoved(const Zel::Vector3& offset) { (void)offset; }

    void Register();
    void Unregister();
    W2RenderCell GetOriginCell() const { return W2RenderCell::FromWord(m_cell.load()); }
    HolvarRenderCommandThread* GetThread() const { return m_thread; }
    W2RenderOrigin* GetOrigin() const { return m_origin; }
    // Takes the origin's current cell; tells the observer the offset when it moved.
    void ApplyOriginShift();

private:
    HolvarRenderCommandThread* m_thread;
    W2RenderOrigin* m_origin;
    std::atomic<uint32_t> m_cell{0};
};
