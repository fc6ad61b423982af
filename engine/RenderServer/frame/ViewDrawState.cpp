#include "frame/ViewDrawState.h"

#include "scene/RenderLight.h"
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
    if (m_lights)
        m_lights->Release();
    if (m_proxy)
        m_proxy->Release();
    if (m_view)
        m_view->Release();
}

} // namespace E2
