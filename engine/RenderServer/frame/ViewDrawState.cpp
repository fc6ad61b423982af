#include "frame/ViewDrawState.h"

#include "drawlists/DrawListGroup.h"
#include "log/ZelLogChannel.h"
#include "scene/RenderLight.h"
#include "textures/TextureExtractor.h"
#include "views/RenderView.h"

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
    if (m_lights)
        m_lights->Release();
    if (m_proxy)
        m_proxy->Release();
    if (m_view)
        m_view->Release();
}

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

void ViewDrawState::SetSceneLight(const Vector3& sunDirection, const float sunColour[4], const float ambient[4])
{
    m_sceneLight.sunDirection = sunDirection;
    for (int i = 0; i < 4; ++i) {
        m_sceneLight.sunColour[i] = sunColour[i];
        m_sceneLight.ambientColour[i] = ambient[i];
    }
}

} // namespace E2
