#pragma once

#include "frame/UniformBatch.h"
#include "frame/ViewUniformData.h"
#include "stages/RenderWorkStage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace E2 {

class DebugItemCheckBox;
class DebugItemSpinnerBase;
class DrawListContext;
class DrawMethod;
class RenderContext;
class RenderServerManager;
class RenderTextureBuffer;
class RenderTextureSampler;
class ViewDrawState;
struct DrawLightRecord;
struct NodeInstanceRecord;

// The draw thread's stage: draws the views of each frame's draw payload in
// the order the cull delivers them (their lists pass by pass, the compositor
// and the interface components over the finished picture), hands the views
// that present into windows to the swap stage as soon as the first is drawn,
// and afterwards runs the draw lane of the load queue, the deletions and the
// shader cache's save. Back ends derive it for their back-buffer wait and
// the end of a view that is not composited.
class RenderDrawStage : public RenderWorkStage
{
public:
    static constexpr uint32_t kDeleteBudgetMs = 20;
    static constexpr uint32_t kCacheSaveFrames = 5000;
    // The listener's phases: before and after a frame.
    static constexpr int32_t kPhaseStart = 0;
    static constexpr int32_t kPhaseEnd = 1;

    explicit RenderDrawStage(RenderServerManager* server = nullptr);
    ~RenderDrawStage() override;

    bool Init() override;
    bool IsOwnedByManager() override { return true; }
    void OnThreadEnter(RenderThread* thread, bool ownThread, int32_t startFrame) override;
    void OnThreadExit(RenderThread* thread, bool ownThread) override;
    bool WaitForWork(int32_t& frame) override;
    bool DoFrame(RenderThread* thread, bool ownThread, int32_t frame) override;
    bool PostFrame(RenderThread* thread, int32_t frame) override;

    // Told (phase, frame, payload frame) before and after every frame.
    void SetFrameCallback(const std::function<void(int32_t, uint32_t, int32_t)>& callback);
    // Told of every draw state the stage takes, on the draw thread, before
    // the view is drawn.
    void SetStateObserver(const std::function<void(DrawStateCache*)>& observer);
    // Where the shader cache is saved after a quiet stretch of frames (the
    // material manager installs it).
    void SetCacheSaver(const std::function<void()>& saver);

    // Draws one view: its targets bound, its lists by output mode, then the
    // compositor and the interface layer, and its read-back served.
    virtual void Render(RenderContext* context, ViewDrawState* state, int32_t frame, bool& firstSync);
    // Before a view's lists are drawn, with its targets bound: sends the
    // view's "ViewParameters" block from the camera it was culled with. Back
    // ends extend it with what their chunk draws need of the view.
    virtual void BeginViewUniforms(RenderContext* context, ViewDrawState* state);
    // False abandons the view's composite (the back buffer is not free).
    virtual bool WaitForSync(int32_t frame)
    {
        (void)frame;
        return true;
    }
    // After a view that is not composited.
    virtual void FinishView(RenderContext* context, ViewDrawState* state)
    {
        (void)context;
        (void)state;
    }

    // Views drawn and interface components drawn since the stage began.
    uint64_t GetViewsDrawn() const { return m_viewsDrawn.load(); }
    uint64_t GetComponentsDrawn() const { return m_componentsDrawn.load(); }
    // How long the last frame's drawing took, in microseconds.
    uint64_t GetLastFrameMicroseconds() const { return m_lastFrameMicroseconds.load(); }
    // The last frame that had a view to draw and how long the frame took;
    // false before the first. Frames without a view leave it, so a client
    // that waits for its view's frame still finds that frame's time.
    bool GetLastViewFrame(uint32_t& frame, uint64_t& microseconds) const;
    uint32_t GetPostFrameCounter() const { return m_postFrames; }
    RenderTextureSampler* GetComparisonSampler() const { return m_comparisonSampler; }
    RenderTextureSampler* GetPlainSampler() const { return m_plainSampler; }
    // A point or spot pass's "ObjectLightData": the light's position and
    // direction in the node's object space, sent (and bound) for the draw.
    // False, nothing sent, for the main light, without a camera or when the
    // block could not be sent or bound.
    bool BindObjectLightData(RenderContext* context, DrawListContext& lists, const DrawLightRecord& light,
                             const NodeInstanceRecord& node);

    // A PSSM depth pass's "PSSMGenPerObjectData" for the node: its batched
    // range when the view's records were batched, else a fresh block of
    // 16 + 64 bytes a split of the method, filled from the view's shadow
    // crops, sent and bound. False, nothing bound, for any other method, a
    // view without splits, or when the block could not be sent or bound.
    bool BindShadowGenData(RenderContext* context, DrawListContext& lists, const DrawMethod& method,
                           const NodeInstanceRecord& node);

protected:
    // The interface components' program for the texture count and the
    // component's vertex-only alpha flag, made current; the back end's.
    virtual bool ApplyUIProgram(RenderContext* context, int32_t textureCount, bool vertexOnlyAlpha);
    // Binds the texture (null: unbinds) at the unit; the back end's.
    virtual void BindTexture(RenderContext* context, int32_t unit, RenderTextureBuffer* texture);
    // The "ScaleOffset" block of the interface pass; the back end's.
    virtual bool LoadScaleOffset(RenderContext* context, const float scaleOffset[4]);

    // Applies the committed uniform updates up to the frame (before every
    // view and once after the last).
    void PropagateData(RenderContext* context, int32_t frame);
    void DrawDepth(RenderContext* context, ViewDrawState* state);
    void DrawScene(RenderContext* context, ViewDrawState* state);
    void DrawUIComponents(RenderContext* context, ViewDrawState* state);
    // Tells each of the view's draw listeners that the view was drawn.
    void NotifyDrawListeners(RenderContext* context, ViewDrawState* state, int32_t frame);
    // The scene's main light into "GlobalLightData"; then each point and
    // spot light's data before its additive pass.
    void WriteMainLight(RenderContext* context, ViewDrawState* state);
    void DrawLights(RenderContext* context, ViewDrawState* state, DrawListContext& lists);
    void BindShadowSampler(RenderContext* context, RenderTextureBuffer* shadow, DrawMethod& method);
    void UnbindShadowSampler(RenderContext* context, RenderTextureBuffer* shadow);
    RenderServerManager* GetServer() const;
    // The per-object records written per view; a back end whose chunk draw
    // binds their ranges enables it (on the draw thread, before drawing).
    UniformBatch& GetUniformBatch() { return m_batch; }

private:
    void CreateSamplers();
    void ReleaseSamplers();
    void SaveShaderCache();

    RenderServerManager* m_server;
    UniformBatch m_batch;
    uint32_t m_postFrames = 0;
    RenderTextureSampler* m_comparisonSampler = nullptr;
    RenderTextureSampler* m_plainSampler = nullptr;
    RenderTextureSampler* m_boundShadowSampler = nullptr;
    ViewUniformData::ShadowBias m_shadowBias;
    bool m_biasDirect3D = false;
    bool m_comparisonSampling = true;
    std::atomic<uint64_t> m_viewsDrawn{0};
    std::atomic<uint64_t> m_componentsDrawn{0};
    std::atomic<uint64_t> m_lastFrameMicroseconds{0};
    // The frame in the high half, its microseconds (at most 0xFFFFFFFF) in
    // the low half, so that a reader never pairs one frame with another's time.
    std::atomic<uint64_t> m_lastViewFrame{0};
    std::atomic<bool> m_anyViewFrame{false};
    std::mutex m_callbackLock;
    std::function<void(int32_t, uint32_t, int32_t)> m_callback;
    std::function<void(DrawStateCache*)> m_observer;
    std::function<void()> m_cacheSaver;
    // "LoadBufsDraw" and "NumBufLoads": background loads run while the stage
    // waits for its frame.
    std::atomic<bool> m_loadWhileWaiting{false};
    std::atomic<int32_t> m_loadsPerPoll{0};
};

} // namespace E2
