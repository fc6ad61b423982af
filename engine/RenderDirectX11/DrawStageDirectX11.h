#pragma once

#include "frame/RenderCompositor.h"
#include "stages/RenderDrawStage.h"
#include "sync/ZelWEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace E2 {

class MaterialProxyMakersDirectX11;

// The Direct3D 11 draw stage: views are drawn on the draw thread itself,
// with its draw context current there (the device takes calls from any
// thread). It never waits for the swap stage: the swap thread only tells it
// which frame was presented last (SignalSwapped). While the stage lives,
// the server's chunks are drawn by this back end's chunk proxy and its
// material types make this back end's material proxies.
class RenderDrawStageDirectX11 : public RenderDrawStage
{
public:
    explicit RenderDrawStageDirectX11(RenderServerManager* server);
    ~RenderDrawStageDirectX11() override;

    // Makes the thread's context current, then the base's entry.
    void OnThreadEnter(RenderThread* thread, bool ownThread, int32_t startFrame) override;
    // The running flag follows; a stop wakes a waiter on the swapped frame.
    void SetActive(bool active) override;
    void SetRunning(bool running);
    bool IsRunning() const { return m_running.load() != 0; }
    // The view's camera for the chunk draws' "TransformBuffer".
    void BeginViewUniforms(RenderContext* context, ViewDrawState* state) override;
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;

    // Forgets the last drawn frame.
    void StartStage() { m_lastDrawn.store(-1); }
    // No back-buffer wait on this back end.
    bool SwapSync(int32_t frame)
    {
        (void)frame;
        return true;
    }
    void SetSwapFence(const DrawStateCache* item) { (void)item; }
    // The swap thread, after a frame's presents: stores the frame and wakes a
    // waiter, without waiting itself.
    void SignalSwapped(int32_t frame);
    int32_t GetSwappedFrame() const { return m_swapped.load(); }
    // Waits up to timeoutMs (in slices, leaving early when the stage stops)
    // until the swapped frame is frame or later.
    bool WaitForSwapped(int32_t frame, int32_t timeoutMs);
    int32_t GetLastDrawnFrame() const { return m_lastDrawn.load(); }

protected:
    // The shader manager's interface program for the component.
    bool ApplyUIProgram(RenderContext* context, int32_t textureCount, bool vertexOnlyAlpha) override;
    // A texture of this back end on the pixel unit, or the unit cleared.
    void BindTexture(RenderContext* context, int32_t unit, RenderTextureBuffer* texture) override;
    // The shared "ScaleOffset" block.
    bool LoadScaleOffset(RenderContext* context, const float scaleOffset[4]) override;

private:
    static constexpr int32_t kWaitSliceMs = 50;

    std::atomic<int32_t> m_lastDrawn{-1};
    Zel::WEvent m_swappedEvent{false, false};
    std::atomic<int32_t> m_swapped{0};
    std::atomic<int32_t> m_running{1};
    uint64_t m_chunkMaker = 0;
    std::unique_ptr<MaterialProxyMakersDirectX11> m_materialMakers;
};

// The server's compositor; this back end adds nothing to it.
class RenderCompositorDirectX11 : public RenderCompositor
{
public:
    using RenderCompositor::RenderCompositor;
};

} // namespace E2
