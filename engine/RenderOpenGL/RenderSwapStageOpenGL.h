#pragma once

#include "stages/RenderStages.h"
#include "sync/ZelMultiBlock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace E2 {

class RenderDrawStageOpenGL;
class RenderServerManagerOpenGLWin32;
class RenderWindow;
class TickerOpenGL;

// The OpenGL swap stage: for each view of a frame drawn for a window it has
// the GPU wait for the fence the draw stage left behind the view (the swap
// thread itself does not block), and once the frame's views are all in it
// presents every window the frame drew into, once, so a window with two views
// never shows the first alone. Then it tells the draw stage the frame is
// presented, which lets the draw thread start the next one. Every window's own
// buffers are those of the device's drawable, so a present swaps that
// drawable. A swap thread with a GL context of its own that can be current on
// the drawable (sdl) waits and presents there; otherwise the GL work runs
// where the device's context is current.
//
// With the ticker switch on, the frame-timing ticker is drawn into the back
// buffer just before each present and told of the swap right after; a ticker
// that cannot be made switches itself off.
//
// Locks: the stage lock is a leaf lock, never held while a device job runs.
class RenderSwapStageOpenGL : public RenderSwapStage
{
public:
    RenderSwapStageOpenGL(RenderServerManagerOpenGLWin32* server, RenderDrawStageOpenGL* draw);
    ~RenderSwapStageOpenGL() override;
    RenderSwapStageOpenGL(const RenderSwapStageOpenGL&) = delete;
    RenderSwapStageOpenGL& operator=(const RenderSwapStageOpenGL&) = delete;

    // The GPU queue waits for the item's fence; an item without one goes on.
    void WaitForDraw(DrawStateCache* item) override;
    // Notes the item's window for the present at the end of the frame.
    void Swap(void* context, DrawStateCache* item, int32_t frame) override;
    // Presents the frame's windows, waits for the present gate (always open
    // here) and tells the draw stage the frame is presented.
    void EndSwapFrame(int32_t frame) override;

    // Presents the device's drawable (the ticker drawn first when on); on the
    // device thread. False when the drawable could not be swapped.
    bool Present();

    void SetTickerEnabled(bool on) { m_tickerOn.store(on); }
    bool IsTickerEnabled() const { return m_tickerOn.load(); }
    uint64_t GetPresentCount() const { return m_presents.load(); }
    // Presents made on the swap thread's own context.
    uint64_t GetPresentsOnSwapContext() const { return m_presentsHere.load(); }
    // The ticker made on the swap thread's own context goes with the thread.
    void OnThreadExit(RenderThread* thread, bool ownThread) override;
    // The thread's own context is made at its first frame where it waits.
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;
    uint64_t GetFenceWaits() const { return m_fenceWaits.load(); }
    // The draw stage it presents for.
    RenderDrawStageOpenGL* GetDrawStage() const { return m_draw; }
    // The ticker, once drawn.
    TickerOpenGL* GetTicker() const { return m_ticker.get(); }
    // On the device thread, before the device goes.
    void ReleaseDeviceObjects();

private:
    RenderServerManagerOpenGLWin32* m_gl;
    RenderDrawStageOpenGL* m_draw;
    Zel::MultiBlock m_gate; // open: nothing outstanding
    std::atomic<bool> m_tickerOn{false};
    std::unique_ptr<TickerOpenGL> m_ticker;
    // True on a thread whose own context waits and presents.
    bool PresentsHere() const;
    std::atomic<uint64_t> m_presents{0};
    std::atomic<uint64_t> m_presentsHere{0};
    std::atomic<uint64_t> m_fenceWaits{0};
    std::mutex m_lock;
    std::vector<RenderWindow*> m_windows; // this frame's, one reference each
};

} // namespace E2
