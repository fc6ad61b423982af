/*
 * Stores the node arrays of a feedback cull and wraps them in an event for clients. A producer
 * calls SetSizes, fills the arrays through GetArrays, then passes the query to Post.
 */
#include "scene/CullQueryInfo.h"

#include "events/RenderEventNames.h"
#include "events/ZelEventThreadManager.h"

namespace E2 {

namespace RenderIface {

void CullQueryInfo::SetSizes(int32_t visible, int32_t newlyVisible, int32_t newlyHidden)
{
    // Negative counts become 0, and old entries are overwritten with null.
    m_visible.assign(size_t(visible > 0 ? visible : 0), nullptr);
    m_newlyVisible.assign(size_t(newlyVisible > 0 ? newlyVisible : 0), nullptr);
    m_newlyHidden.assign(size_t(newlyHidden > 0 ? newlyHidden : 0), nullptr);
}

void CullQueryInfo::GetArrays(RenderSceneNode**& visible, RenderSceneNode**& newlyVisible,
                              RenderSceneNode**& newlyHidden)
{
    // These pointers hold only until the next SetSizes, which may reallocate the arrays.
    visible = m_visible.data();
    newlyVisible = m_newlyVisible.data();
    newlyHidden = m_newlyHidden.data();
}

CullFeedbackData::CullFeedbackData(CullQueryInfo* query)
    : Zel::EventMsgBase(RenderServerEventNames::cullFeedbackData()), m_query(query)
{
    if (m_query)
        m_query->AddRef();
}

CullFeedbackData::~CullFeedbackData()
{
    if (m_query)
        m_query->Release();
}

bool CullFeedbackData::Post(CullQueryInfo* query)
{
    Zel::EventRegistry* registry = Zel::EventThreadManager::Existing() ? Zel::EventThreadManager::Registry() : nullptr;
    if (!registry || !query)
        return false;
    // This message gives its reference back on return; a clone takes its own.
    CullFeedbackData message(query);
    static const Zel::PString sender = ::EventSenderTag("FeedbackSceneCull.cpp", 155);
    return registry->PostMessage(message, 2, sender, nullptr, nullptr);
}

} // namespace RenderIface

} // namespace E2
