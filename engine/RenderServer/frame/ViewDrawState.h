#pragma once

#include "frame/DrawLightRecord.h"
#include "frame/ViewUniformData.h"
#include "stages/WorkStagePayload.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace E2 {

class DrawListGroup;
class LightObjectData;
class RenderShadowView;
class RenderTargetFrame;
class RenderView;
class ViewProxy;

// One culled view of one frame as the draw stage gets it: the view's proxy,
// its light data and what the cull found. It holds a reference to each.
class ViewDrawState : public DrawStateCache
{
public:
    ViewDrawState(RenderView* view, ViewProxy* proxy, LightObjectData* lights, int32_t frame, int32_t visible);
    ~ViewDrawState() override;
    RenderView* GetView() const { return m_view; }
    ViewProxy* GetProxy() const { return m_proxy; }
    LightObjectData* GetLights() const { return m_lights; }
    int32_t GetFrame() const { return m_frame; }
    int32_t GetVisibleCount() const { return m_visible; }
    uint8_t GetCameraSlot() const { return m_cameraSlot; }
    void SetCameraSlot(uint8_t slot) { m_cameraSlot = slot; }
    // The view's draw lists for this frame (a reference taken; null drops them).
    void AttachDrawLists(DrawListGroup* group);
    DrawListGroup* GetDrawLists() const { return m_lists; }
    // The camera the view was culled with, which its drawn nodes' uniform
    // data are made from, with the position of its main view's camera (the
    // view's own when it is its own main view).
    void SetCamera(const ViewUniformData::CameraValues& camera, const Vector3& mainPosition, bool ownMainView);
    bool HasCamera() const { return m_hasCamera; }
    const ViewUniformData::CameraValues& GetCamera() const { return m_camera; }
    const Vector3& GetMainPosition() const { return m_mainPosition; }
    bool IsOwnMainView() const { return m_ownMainView; }
    // A point or spot light of the view's light passes: its values, its type
    // (1 point, 2 spot) and its row in the view's light data.
    struct PassLight
    {
        int32_t type = 1;
        int32_t row = 0;
        ViewUniformData::PointLightValues values;
    };
    void AddPassLight(const PassLight& light) { m_passLights.push_back(light); }
    const std::vector<PassLight>& GetPassLights() const { return m_passLights; }
    // The scene's sun and ambient light, which the main light's data hold.
    void SetSceneLight(const Vector3& sunDirection, const float sunColour[4], const float ambient[4]);
    const ViewUniformData::MainLightValues& GetSceneLight() const { return m_sceneLight; }
    // Called by the draw stage once the view's targets are bound, before
    // anything of the view is drawn (with the state and the frame number).
    using ViewListener = std::function<void(ViewDrawState*, int32_t)>;
    void SetViewListener(ViewListener listener) { m_viewListener = std::move(listener); }
    const ViewListener& GetViewListener() const { return m_viewListener; }
    // The main light's shadow: the shadow view's depth target (its frame
    // referenced while the state lives) as the main light's shadow texture
    // with one layer per split, and its splits for the main light's data:
    // each split's depth, the diagonal of its crop matrix as its scale
    // triple, and as its matrix the main camera's view space to the shadow
    // camera's clip space times the crop (the second matrix the same). False, nothing changed, without
    // a depth texture or splits.
    bool CaptureMainShadow(RenderShadowView& shadow);
    // A shadow view's own state: the splits its depth pass projects into,
    // each split's crop matrix as the cull found it (one identity crop for a
    // single split). False, nothing kept, without a camera or crops.
    bool CaptureShadowSplits(const RenderShadowView& shadow);
    int32_t GetShadowSplitCount() const { return m_shadowSplits; }
    const Matrix4* GetShadowCrops() const { return m_shadowCrops; }
    // The main light's record, which the scene passes bind.
    DrawLightRecord& MainLight() { return m_mainLight; }
    // After the view was drawn: reads its own target back into the extraction
    // the proxy carries (once; a view without an own target fails it with 9).
    // False when there was none or the read-back failed.
    bool FinishExtraction(uint32_t tag);

private:
    RenderView* m_view;
    ViewProxy* m_proxy;
    LightObjectData* m_lights;
    int32_t m_frame;
    int32_t m_visible;
    uint8_t m_cameraSlot = 1;
    DrawListGroup* m_lists = nullptr;
    DrawLightRecord m_mainLight;
    ViewUniformData::CameraValues m_camera;
    Vector3 m_mainPosition;
    bool m_ownMainView = true;
    bool m_hasCamera = false;
    std::vector<PassLight> m_passLights;
    ViewListener m_viewListener;
    RenderTargetFrame* m_shadowFrame = nullptr;
    int32_t m_shadowSplits = 0;
    Matrix4 m_shadowCrops[ViewUniformData::kMaxSplits];
    ViewUniformData::MainLightValues m_sceneLight;
};

} // namespace E2
