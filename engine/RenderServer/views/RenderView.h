#pragma once

#include "scene/SceneView.h"
#include "views/RenderDrawListener.h"
#include "server/RenderResource.h"
#include "sync/ZelCriticalSection.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace E2 {

class PostProcChain;
class PostProcChainProxy;
class RenderCamera;
class RenderCompositor;
class RenderTextureBuffer;
class VertexBindCache;
class RenderShadowView;
class RenderTargetFrame;
class RenderScene;
class RenderUIComponent;
class RenderView;
class RenderWindow;

// The parameter record a client sends each frame (the environment's values).
struct ViewParameterRecord
{
    uint8_t flag = 1;
    float values[7] = {0.3f, 0.3f, 0.3f, 1.0f, 0.001f, 0.0f, 0.0f};
};

// One interface component as the draw stage reads it: its vertex and index
// buffers, the textures of its third and fourth sources, its flags and its
// bind cache, each held with a reference.
struct UIComponentSnapshot
{
    RenderResource* vertices = nullptr;
    RenderResource* indices = nullptr;
    RenderTextureBuffer* textures[2] = {};
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    VertexBindCache* bindCache = nullptr;
};

// What the draw stage reads of a view: a snapshot that never changes once
// built. It holds a reference to every object it names.
class ViewProxy : public Zel::ReferenceCount
{
public:
    ~ViewProxy() override;
    // The view's draw listeners when the snapshot was built, referenced.
    std::vector<RenderDrawListener*> drawListeners;
    // Adds the component's snapshot with references of its own.
    void AddComponentSnapshot(RenderUIComponent* component);
    std::vector<UIComponentSnapshot> uiComponents;
    RenderCompositor* compositor = nullptr;
    int32_t width = 0, height = 0;
    int32_t outputMode = 0;
    float clearColour[4] = {};
    bool d3d = false;
    bool floatDepth = false;
    std::vector<RenderUIComponent*> components;
    ViewParameterRecord parameters;
    float sceneTime = 0.0f;
    // Counted as a user of the window for the proxy's life.
    RenderWindow* window = nullptr;
    RenderTargetFrame* mainTarget = nullptr;
    RenderTargetFrame* ownTarget = nullptr;
    PostProcChainProxy* postProcChain = nullptr;

    // The read-back the view had waiting when the proxy was built, moved
    // into the proxy; the draw stage takes it once (the caller then holds
    // the proxy's reference). A proxy that goes with it still untaken tells
    // the extraction that its owner went.
    void SetExtraction(RenderResource* extraction) { m_extraction.store(extraction); }
    RenderResource* TakeExtraction() { return m_extraction.exchange(nullptr); }
    bool HasExtraction() const { return m_extraction.load() != nullptr; }

private:
    std::atomic<RenderResource*> m_extraction{nullptr};
};

// One camera looking into one scene, drawn into a window, a target of its
// own or a texture a client reads back. Its setters run on the queue thread;
// the cull reads it after the queue stage finished the frame, and the draw
// thread reads only proxies.
//
// Lock order: lock B (the feedback fields and the last cull query) is a leaf
// lock.
class RenderView : public RenderResource, public SceneView
{
public:
    enum UpdateMode : int32_t
    {
        kUpdateNone = 0,
        kUpdateOnDemand = 1,
        kUpdateOwnTarget = 2,
        kUpdateEveryFrame = 3
    };
    static constexpr int32_t kDeferredResizeFrames = 10;

    RenderView(int32_t width, int32_t height, bool ownTargetView, int32_t drawingOrder, bool deferredResize = false);
    ~RenderView() override;

    bool PrepareForDelete() override;
    // The last reference leaves the view list first, under the list's lock,
    // where the update stage takes its own references: a view that is going
    // is never taken again.
    bool Release() override;

    // Stores the mode flags, builds the targets and enables the view; false
    // when the targets cannot be made.
    bool Init(int32_t outputMode, int32_t width, int32_t height, int32_t modeFlags, bool d3dBackEnd);
    // Own-target views get a target frame of their own, other views their
    // main target; shadowLayers is the layer count of the shadow-map preset.
    bool CreateTargets(int32_t outputMode, int32_t width, int32_t height, int32_t shadowLayers = 1);
    // A window and an own target exclude each other.
    bool SetOwnTarget(RenderTargetFrame* target);
    bool SetWindow(RenderWindow* window);
    void SetCamera(RenderCamera* camera);
    void SetScene(RenderScene* scene);
    // The own target, when there is one, is told the mode too.
    void SetUpdateMode(int32_t mode);
    void SetEnabled(uint8_t enabled) { m_enabled = enabled; }
    bool RequestExtraction(RenderResource* extraction, int32_t currentFrame);
    void SetSize(int32_t width, int32_t height);
    void Resize(int32_t width, int32_t height);
    // The current snapshot (the caller takes a reference), rebuilt when dirty.
    ViewProxy* GetProxy();
    void SetClearColour(const float colour[4]);
    void SetLayer(int32_t layer) { m_layer = layer; }
    void SetShadowDistance(float distance) { m_shadowDistance = distance; }
    void SetShadowViewSwitch(uint8_t on) { m_shadowSwitch = on; }
    void SetModeFlags(int32_t flags);
    void SetMaskA(uint32_t value) { SetMask(m_maskA, value); }
    void AddMaskA(uint32_t bits) { SetMask(m_maskA, m_maskA | bits); }
    void ClearMaskA(uint32_t bits) { SetMask(m_maskA, m_maskA & ~bits); }
    void SetMaskB(uint32_t value) { SetMask(m_maskB, value); }
    void AddMaskB(uint32_t bits) { SetMask(m_maskB, m_maskB | bits); }
    void ClearMaskB(uint32_t bits) { SetMask(m_maskB, m_maskB & ~bits); }
    // Dirty only when something differs (a NaN always differs).
    void SetParameterRecord(const ViewParameterRecord& record);
    void SetFeedbackCull(uint8_t on, float marginH, float marginV);
    // The newest cull query (under lock B): the caller takes a reference.
    Zel::ReferenceCount* GetLastCullQuery() const;
    void SetLastCullQuery(Zel::ReferenceCount* query);
    // Replaces the chain (a reference taken); a changed chain rebuilds the
    // proxy.
    void SetPostProcChain(PostProcChain* chain);
    PostProcChain* GetPostProcChain() const { return m_postProcChain; }
    // Only records the request: the cull of that frame dumps the scene.
    void SetDumpRequest(uint8_t applyToChildren, uint8_t limitedToVisible, const Zel::PString& label,
                        int32_t currentFrame);
    void AddUIComponent(RenderUIComponent* component);
    void RemoveUIComponent(RenderUIComponent* component);
    void ReleaseViewResources();
    // Lets go of the view's dependent (shadow) view, which leaves the list.
    void DetachDependentView();
    void UpdateProjectionScale();

    // SceneView.
    uint32_t GetMaskA() const override { return m_maskA; }
    uint32_t GetMaskB() const override { return m_maskB; }
    int32_t GetLayer() const override { return m_layer; }
    int32_t GetViewKind() const override { return m_viewKind; }
    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    bool IsD3D() const override { return m_d3d != 0; }
    bool UsesFloatDepth() const override { return m_floatDepth != 0; }
    float GetFeedbackMarginH() const override;
    float GetFeedbackMarginV() const override;
    DumpRequest GetDumpRequest() const override;
    Zel::PString GetDumpLabel() const override { return m_dumpLabel; }
    void OnSceneNodeAdded(RenderSceneNode* node, int32_t index) override;
    void OnSceneNodeRemoved(int32_t index) override;

    // Taken this frame by the update stage: active, enabled, and drawn every
    // frame, presenting into a window or asked for this frame.
    bool WantsFrame(int32_t frame);

    bool IsEnabled() const { return m_enabled != 0; }
    bool IsActive() const { return m_active != 0; }
    bool IsDirty() const { return m_dirty != 0; }
    int32_t GetUpdateMode() const { return m_updateMode; }
    int32_t GetRequestedFrame() const { return m_requestedFrame; }
    int32_t GetDrawingOrder() const { return m_drawingOrder; }
    int32_t GetOutputMode() const { return m_outputMode; }
    int32_t GetModeFlags() const { return m_modeFlags; }
    bool GetShadowViewSwitch() const { return m_shadowSwitch != 0; }
    float GetShadowDistance() const { return m_shadowDistance; }
    float GetProjectionScale() const { return m_projectionScale; }
    const float* GetClearColour() const { return m_clearColour; }
    RenderCamera* GetCamera() const { return m_camera; }
    RenderScene* GetScene() const { return m_scene; }
    RenderWindow* GetWindow() const { return m_window; }
    RenderTargetFrame* GetOwnTarget() const { return m_ownTarget; }
    RenderTargetFrame* GetMainTarget() const { return m_mainTarget; }
    RenderCompositor* GetCompositor() const { return m_compositor; }
    // Replaces the compositor (a reference taken); dirty.
    void SetCompositor(RenderCompositor* compositor);
    // The view's shadow view, kept by the update stage.
    RenderShadowView*& ShadowViewSlot() { return m_shadowView; }
    bool IsFeedbackOn() const;
    const std::vector<int32_t>& GetNodeSlots() const { return m_nodeSlots; }
    // The level of detail last chosen for the scene member of the index in
    // this view (0 before any); culls of this view write it.
    int32_t GetLODMemory(int32_t sceneIndex) const;
    void SetLODMemory(int32_t sceneIndex, int32_t lod);
    // The view whose camera picks levels of detail: itself, or the main view
    // of a shadow view.
    virtual RenderView* GetLODView() { return this; }
    const std::vector<RenderUIComponent*>& GetUIComponents() const { return m_components; }
    // Listeners told after each drawing of the view (a reference each; a
    // null or already listening one is refused). Changes mark the view dirty.
    bool AddDrawListener(RenderDrawListener* listener);
    bool RemoveDrawListener(RenderDrawListener* listener);
    size_t GetDrawListenerCount() const { return m_drawListeners.size(); }
    int32_t GetResizeCountdown() const { return m_resizeCountdown; }
    int32_t GetResizeCount() const { return m_resizes; }

protected:
    void SetViewKind(int32_t kind) { m_viewKind = kind; }
    void SetInSceneList(bool on) { m_inSceneList = on; }

private:
    void SetMask(uint32_t& mask, uint32_t value)
    {
        mask = value;
        m_dirty = 1;
    }
    template <typename T>
    static void Replace(T*& field, T* value);
    void DropWindow();

    uint8_t m_enabled = 0;
    uint8_t m_active = 0;
    uint8_t m_ownTargetView;
    int32_t m_updateMode = kUpdateNone;
    int32_t m_requestedFrame = -1;
    int32_t m_viewKind = 0;
    int32_t m_drawingOrder;
    int32_t m_dumpFrame = -1;
    Zel::PString m_dumpLabel;
    uint8_t m_applyToChildren = 0;
    uint8_t m_limitedToVisible = 0;
    RenderWindow* m_window = nullptr;
    RenderTargetFrame* m_ownTarget = nullptr;
    RenderTargetFrame* m_mainTarget = nullptr;
    RenderCompositor* m_compositor = nullptr;
    RenderShadowView* m_shadowView = nullptr;
    RenderResource* m_pendingExtraction = nullptr;
    ViewProxy* m_proxy = nullptr;
    uint8_t m_dirty = 1;
    int32_t m_width, m_height;
    float m_clearColour[4] = {};
    float m_projectionScale = 1.0f;
    int32_t m_outputMode = 0;
    int32_t m_modeFlags = 0;
    int32_t m_layer = 0;
    uint8_t m_shadowSwitch = 0;
    float m_shadowDistance = 3.4028235e38f;
    RenderCamera* m_camera = nullptr;
    RenderScene* m_scene = nullptr;
    bool m_inSceneList = true;
    ViewParameterRecord m_parameters;
    std::vector<RenderUIComponent*> m_components;
    std::vector<RenderDrawListener*> m_drawListeners;
    uint32_t m_maskA = 0xFFFFFFFFu;
    uint32_t m_maskB = 0;
    uint8_t m_d3d = 0;
    uint8_t m_floatDepth = 0;
    std::vector<int32_t> m_nodeSlots;
    uint8_t m_deferredResize;
    int32_t m_resizeCountdown = 0;
    int32_t m_pendingWidth = 0, m_pendingHeight = 0;
    int32_t m_resizes = 0;
    PostProcChain* m_postProcChain = nullptr;
    mutable Zel::CriticalSection m_lockB{"RenderView::Feedback"};
    uint8_t m_feedback = 0;
    float m_feedbackMargins[2] = {};
    Zel::ReferenceCount* m_lastCullQuery = nullptr;
};

} // namespace E2
