/*
 * Gathers what drawing one view in one frame needs and holds references to the objects it draws
 * from until it is destroyed. Camera, light and split values are copied in, so later changes to
 * their sources do not reach this draw. SetCamera has to come before CaptureMainShadow, which
 * builds its matrices from the stored camera.
 */
#include "frame/ViewDrawState.h"

#include "drawlists/DrawListGroup.h"
#include "log/ZelLogChannel.h"
#include "scene/RenderCamera.h"
#include "scene/RenderLight.h"
#include "scene/SceneMath.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/TextureExtractor.h"
#include "views/RenderShadowView.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

#include <algorithm>

namespace E2 {

ViewDrawState::ViewDrawState(RenderView* view, ViewProxy* proxy, LightObjectData* lights, int32_t frame,
                             int32_t visible)
    : DrawStateCache(static_cast<uint32_t>(visible)), m_view(view), m_proxy(proxy), m_lights(lights), m_frame(frame),
      m_visible(visible)
{
    if (m_view)
        m_view->AddRef();
    if (m_proxy)
        m_proxy->AddRef();
    if (m_lights)
        m_lights->AddRef();
}

ViewDrawState::~ViewDrawState()
{
    AttachDrawLists(nullptr);
    if (m_shadowFrame)
        m_shadowFrame->Release();
    if (m_lights)
        m_lights->Release();
    if (m_proxy)
        m_proxy->Release();
    if (m_view)
        m_view->Release();
}

// The new group is referenced before the old one is released, so attaching the group already held
// cannot destroy it. Null detaches, which is how the destructor lets go.
void ViewDrawState::AttachDrawLists(DrawListGroup* group)
{
    if (group)
        group->AddRef();
    DrawListGroup* old = m_lists;
    m_lists = group;
    if (old)
        old->Release();
}

bool ViewDrawState::FinishExtraction(uint32_t tag)
{
    RenderResource* taken = m_proxy ? m_proxy->TakeExtraction() : nullptr;
    if (!taken)
        return false;
    bool done = false;
    // A taken resource of another type is released below without being used, and the result is
    // false.
    if (auto* extractor = dynamic_cast<TextureExtractorMain*>(taken)) {
        done = extractor->ExtractFrom(m_proxy->ownTarget, tag);
        if (!done)
            Zel::LogError("ViewDrawState::FinishExtraction> the view's read-back failed (code %d)",
                          extractor->GetResultCode());
    }
    taken->Release();
    return done;
}

void ViewDrawState::SetCamera(const ViewUniformData::CameraValues& camera, const Vector3& mainPosition,
                              bool ownMainView)
{
    m_camera = camera;
    m_mainPosition = mainPosition;
    m_ownMainView = ownMainView;
    m_hasCamera = true;
}

// The direction goes into both light blocks, which must agree on it; the two colours go only into
// the scene light.
void ViewDrawState::SetSceneLight(const Vector3& sunDirection, const float sunColour[4], const float ambient[4])
{
    m_sceneLight.sunDirection = sunDirection;
    m_mainLight.direction[0] = sunDirection.x;
    m_mainLight.direction[1] = sunDirection.y;
    m_mainLight.direction[2] = sunDirection.z;
    for (int i = 0; i < 4; ++i) {
        m_sceneLight.sunColour[i] = sunColour[i];
        m_sceneLight.ambientColour[i] = ambient[i];
    }
}

bool ViewDrawState::CaptureShadowSplits(const RenderShadowView& shadow)
{
    const std::vector<Matrix4>& crops = shadow.GetCropMatrices();
    // Crops beyond kMaxSplits are dropped, as the fixed array has no room for them. When the
    // capture fails, the crops and count from an earlier one stay.
    const int32_t splits = std::min(int32_t(crops.size()), ViewUniformData::kMaxSplits);
    if (!shadow.GetCamera() || splits < 1)
        return false;
    for (int32_t i = 0; i < splits; ++i)
        m_shadowCrops[i] = crops[size_t(i)];
    m_shadowSplits = splits;
    return true;
}

bool ViewDrawState::CaptureMainShadow(RenderShadowView& shadow)
{
    // The shadow view's own target wins over its main target; the shadow map is that frame's depth
    // texture.
    RenderTargetFrame* frame = shadow.GetOwnTarget() ? shadow.GetOwnTarget() : shadow.GetMainTarget();
    auto* texture = frame ? dynamic_cast<RenderTextureBuffer*>(frame->GetDepth().target) : nullptr;
    RenderCamera* camera = shadow.GetCamera();
    const int32_t splits = std::min(shadow.GetSplitCount(), ViewUniformData::kMaxSplits);
    // Every check comes before the first write, so a failed capture leaves the light values as
    // they were. Depths and crops must both cover all the splits, because the loop below indexes
    // them without checking.
    if (!texture || !camera || splits < 1 || shadow.GetSplitDepths().size() < size_t(splits) ||
        shadow.GetCropMatrices().size() < size_t(splits))
        return false;
    // Referenced before the old frame is released, so capturing the same frame again does not drop
    // it. The reference keeps the frame alive while the main light refers to its depth texture.
    frame->AddRef();
    if (m_shadowFrame)
        m_shadowFrame->Release();
    m_shadowFrame = frame;
    m_mainLight.shadowTexture = texture;
    m_mainLight.shadowLayers = splits;
    // From the main camera's view space (where the programs read a point)
    // through the world to the shadow camera's clip space.
    const Matrix4 fromView = Multiply(RigidMatrix(m_camera.position, m_camera.orientation),
                                      Multiply(camera->GetViewMatrix(), camera->GetProjectionMatrix()));
    ViewUniformData::MainLightValues& light = m_sceneLight;
    light.hasShadow = true;
    light.viewDirection = ViewUniformData::ViewDirection(m_camera.orientation);
    light.splitCount = splits;
    for (int32_t i = 0; i < splits; ++i) {
        const Matrix4& crop = shadow.GetCropMatrices()[size_t(i)];
        // Elements 0, 5 and 10 are the diagonal of the 4 x 4 crop, its scale along x, y and z.
        light.splitScale[i][0] = crop.m[0];
        light.splitScale[i][1] = crop.m[5];
        light.splitScale[i][2] = crop.m[10];
        light.splitDepth[i] = shadow.GetSplitDepths()[size_t(i)];
        // The crop comes last, so it narrows the shadow camera's clip space to this split.
        light.splitMatrix[i] = Multiply(fromView, crop);
        light.secondMatrix[i] = light.splitMatrix[i];
    }
    return true;
}

} // namespace E2
