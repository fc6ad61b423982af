#pragma once

#include "GLDeviceQueue.h"
#include "drawlists/DepthDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "stages/RenderDrawStage.h"
#include "sync/ZelWEvent.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include <memory>

namespace E2 {

class DrawInterfaceOpenGL;
class RenderContextOpenGL;
class RenderServerManagerOpenGLWin32;
class ProxyMakersOpenGL;

// The OpenGL draw stage. A draw thread with a GL context of its own (in the
// device's share group) draws its views there, windows' views too where its
// context can be current on a window's buffers. Any other view is drawn on
// the control thread, where the device's context is current, in one device
// job per view, with a render context of the device's side (its state reset
// first: other work shares the device context); the device queue orders
// such a job with the draw thread's own commands both ways. With the engine
// setting "OpenGLDrawOnDeviceThread" (or SetDrawOnDevice) every view is a
// device job. The interface programs and blocks come from the OpenGL draw
// interface.
//
// Frame pacing with the OpenGL swap stage: a view drawn for a window leaves a
// GL fence behind it, which the swap stage has the GPU wait for before it
// presents; and the draw thread starts no frame while the frame it drew last
// has not been presented, so it is at most one frame ahead of the screen.
// Frames are compared by signed difference, so a wrap of the counter keeps
// their order.
//
// Locks: the fence lock is a leaf lock.
class RenderDrawStageOpenGL : public RenderDrawStage
{
public:
    // The swap-done wait is made in slices, so a stage that stops is never
    // left waiting for a present that will not come.
    static constexpr int32_t kSwapWaitSliceMs = 100;

    explicit RenderDrawStageOpenGL(RenderServerManagerOpenGLWin32* server);
    ~RenderDrawStageOpenGL() override;
    void Render(RenderContext* context, ViewDrawState* state, int32_t frame, bool& firstSync) override;
    void FinishView(RenderContext* context, ViewDrawState* state) override;
    // Also makes the view's camera the one the chunk draws make their
    // nodes' "TransformBuffer" from.
    void BeginViewUniforms(RenderContext* context, ViewDrawState* state) override;
    void OnThreadEnter(RenderThread* thread, bool ownThread, int32_t startFrame) override;
    void SetActive(bool active) override;
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;

    // The first frame after the stage starts does not wait.
    void StartStage();
    // On the draw thread before a frame is drawn: while the frame drawn last
    // has not been presented, waits for the swap stage. Then the frame is
    // recorded as the last drawn. True unless the stage stopped while waiting.
    // Only a stage that a swap stage of ours presents for waits.
    bool SwapSync(int32_t frame);
    // The swap stage, after the last present of a frame.
    void SignalSwapDone(int32_t frame);
    // On the device thread, after a view for a window is drawn: a fence the
    // swap stage waits for, flushed so that it reaches the GPU first.
    void SetSwapFence(const DrawStateCache* item);
    // The item's fence (a GLsync), or null; the caller deletes it.
    void* TakeSwapFence(const DrawStateCache* item);
    // Called by the swap stage that presents what this stage draws.
    void AttachSwapStage() { m_paced.store(true); }

    // Views are drawn as device jobs even by a draw thread with a context of
    // its own.
    void SetDrawOnDevice(bool on) { m_drawOnDevice.store(on); }
    // Views drawn on the draw thread's own context, and as device jobs
    // (counted as they start).
    uint64_t GetViewsOnDrawContext() const { return m_viewsOnDrawContext.load(); }
    uint64_t GetViewsOnDevice() const { return m_viewsOnDevice.load(); }

    int32_t GetLastDrawnFrame() const { return m_lastDrawn.load(); }
    int32_t GetLastPresentedFrame() const { return m_lastPresented.load(); }
    // Fences made so far (one per view drawn for a window).
    uint64_t GetFencesMade() const { return m_fencesMade.load(); }

protected:
    bool ApplyUIProgram(RenderContext* context, int32_t textureCount, bool vertexOnlyAlpha) override;
    void BindTexture(RenderContext* context, int32_t unit, RenderTextureBuffer* texture) override;
    bool LoadScaleOffset(RenderContext* context, const float scaleOffset[4]) override;

private:
    DrawInterfaceOpenGL* Draw() const;
    // On the device thread: the render context device jobs draw a view of a
    // context with a GL context of its own with (its framebuffer is the
    // device context's), made on first use.
    RenderContextOpenGL* DeviceSide(const RenderContextOpenGL* own);
    RenderServerManagerOpenGLWin32* m_gl;
    std::unique_ptr<RenderContextOpenGL> m_deviceSide; // the device thread's
    std::atomic<bool> m_drawOnDevice{false};
    std::atomic<uint64_t> m_viewsOnDrawContext{0};
    std::atomic<uint64_t> m_viewsOnDevice{0};
    // The back end's chunk and unlit material proxies, while the stage lives.
    std::unique_ptr<ProxyMakersOpenGL> m_makers;
    std::atomic<int32_t> m_lastDrawn{-1};
    std::atomic<bool> m_drewAny{false}; // m_lastDrawn holds a frame
    Zel::WEvent m_swapDone{false, false};
    std::atomic<int32_t> m_lastPresented{0};
    std::atomic<int32_t> m_running{1};
    std::atomic<bool> m_paced{false};
    std::atomic<uint64_t> m_fencesMade{0};
    std::mutex m_fenceLock;
    std::unordered_map<const DrawStateCache*, void*> m_fences;
};

// The pre-pass clears the bound targets of the drawing context.
class PrePassDrawListOpenGL : public PrePassDrawList
{
protected:
    void ClearTargets(DrawListContext& context, uint32_t clearFlags, const float colour[4]) override;
};

class DepthDrawListOpenGL : public DepthDrawList
{
protected:
    void ClearDepth(DrawListContext& context) override;
};

} // namespace E2
