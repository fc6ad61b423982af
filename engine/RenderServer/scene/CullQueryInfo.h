#pragma once

#include "events/ZelEvents.h"
#include "sync/ZelReferenceCount.h"

#include <cstdint>
#include <vector>

namespace E2 {

class RenderSceneNode;
class RenderView;

namespace RenderIface {

// What one feedback cull of a view found: the nodes visible through the
// view's widened camera, those of them that were not visible in the scene's
// previous feedback pass, and the nodes no longer visible since then, each
// in scene order. The node pointers identify nodes; they hold no reference.
class CullQueryInfo : public Zel::ReferenceCount
{
public:
    explicit CullQueryInfo(int32_t queryId) : m_queryId(queryId) {}
    int32_t GetQueryId() const { return m_queryId; }
    // Resizes the three arrays together (their entries null).
    void SetSizes(int32_t visible, int32_t newlyVisible, int32_t newlyHidden);
    void GetArrays(RenderSceneNode**& visible, RenderSceneNode**& newlyVisible, RenderSceneNode**& newlyHidden);
    int32_t GetVisibleCount() const { return int32_t(m_visible.size()); }
    int32_t GetNewlyVisibleCount() const { return int32_t(m_newlyVisible.size()); }
    int32_t GetNewlyHiddenCount() const { return int32_t(m_newlyHidden.size()); }
    const std::vector<RenderSceneNode*>& Visible() const { return m_visible; }
    const std::vector<RenderSceneNode*>& NewlyVisible() const { return m_newlyVisible; }
    const std::vector<RenderSceneNode*>& NewlyHidden() const { return m_newlyHidden; }

private:
    int32_t m_queryId;
    std::vector<RenderSceneNode*> m_visible;
    std::vector<RenderSceneNode*> m_newlyVisible;
    std::vector<RenderSceneNode*> m_newlyHidden;
};

// The server event "cullFeedbackData_RndrSrvrEvt": one feedback result for
// the clients, holding a reference to it.
class CullFeedbackData : public Zel::EventMsgBase
{
public:
    explicit CullFeedbackData(CullQueryInfo* query);
    ~CullFeedbackData() override;
    CullFeedbackData(const CullFeedbackData&) = delete;
    CullFeedbackData& operator=(const CullFeedbackData&) = delete;
    Zel::EventMsgBase* Clone() const override { return new CullFeedbackData(m_query); }
    CullQueryInfo* GetQuery() const { return m_query; }

    // Posts the result to the engine's event manager; false when there is no
    // event system (nobody can listen) or it refused.
    static bool Post(CullQueryInfo* query);

private:
    CullQueryInfo* m_query;
};

} // namespace RenderIface

} // namespace E2
