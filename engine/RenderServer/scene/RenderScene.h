#pragma once

#include "scene/SceneMath.h"
#include "server/RenderResource.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace E2 {

class CullContext;
class RenderCamera;
class RenderSceneNode;
class SceneView;
namespace RenderIface {
class CullQueryInfo;
}

// The server's container of what can be drawn: its members in scene-index
// order, the members that carry lights, the views that show it and the
// scene-wide light values. Members and views are not counted: a member
// leaves when its client lets go (Unlink), and a scene going away clears
// its members' links back.
//
// Lock: the views' list has a leaf lock of its own, held while the views
// hear of a member coming or going: a view's last release may come on
// another render thread than the queue thread that changes the members.
class RenderScene : public RenderResource
{
public:
    // A feedback pass is never below 1: a node no feedback pass has seen
    // yet was not visible in the pass before, whichever that was.
    static constexpr int32_t kNeverSeen = -1;
    struct Entry
    {
        RenderSceneNode* node = nullptr;
        int32_t lastVisibleMain = 0;
        int32_t lastVisibleFeedback = kNeverSeen;
    };
    static constexpr uint32_t kNodeGrowth = 512;
    static constexpr uint32_t kCarrierGrowth = 128;

    RenderScene();
    ~RenderScene() override;

    void Unlink() override;
    bool PrepareForDelete() override;

    void AddNode(RenderSceneNode* node);
    // Always searches the carriers too: the node's flag may have changed
    // since it was added.
    void RemoveNode(RenderSceneNode* node);
    void BroadcastTranslate(const Vector3& offset);
    void SetSunLight(const Vector3& direction, const float colour[4]);
    void SetAmbient(const float colour[4]);
    void SetSceneTime(float value);
    void SetClockSceneTime(float value);
    void AddView(SceneView* view);
    void RemoveView(SceneView* view);

    // Frame preparation on the update stage: every dirty member's bounds are
    // refreshed, so the culls only read them.
    void RefreshBounds();
    // Culls the members against the planes and collects the visible ones with
    // the view matrix as parent; returns how many were visible.
    int32_t CullForView(CullContext& context, SceneView* view, const FrustumPlane planes[6], const Matrix4& viewMatrix);

    // The feedback test of every member against the planes (a widened copy
    // of the view's camera): which are visible, and which became visible or
    // hidden since the scene's previous feedback pass of any view. The
    // caller takes the result's reference; null for a scene without members.
    // It touches only the feedback fields, so it may run beside a main cull.
    RenderIface::CullQueryInfo* FeedbackCull(SceneView* view, const FrustumPlane planes[6], int32_t queryId);
    int32_t GetFeedbackPass() const { return m_feedbackPass; }

    uint32_t GetNodeCount() const { return static_cast<uint32_t>(m_count); }
    uint32_t GetNodeCapacity() const { return static_cast<uint32_t>(m_nodes.size()); }
    RenderSceneNode* GetNode(uint32_t index) const { return index < m_count ? m_nodes[index].node : nullptr; }
    const Entry* GetEntries() const { return m_nodes.data(); }
    uint32_t GetCarrierCount() const { return static_cast<uint32_t>(m_carriers.size()); }
    uint32_t GetCarrierCapacity() const { return m_carrierCapacity; }
    RenderSceneNode* GetCarrier(uint32_t index) const
    {
        return index < m_carriers.size() ? m_carriers[index] : nullptr;
    }
    // A copy: the list may change on another thread.
    std::vector<SceneView*> GetViews() const
    {
        std::lock_guard<std::mutex> hold(m_viewsLock);
        return m_views;
    }
    const Vector3& GetSunDirection() const { return m_sunDirection; }
    const float* GetSunColour() const { return m_sunColour; }
    const float* GetAmbientColour() const { return m_ambient; }
    float GetSceneTime() const { return m_sceneTime; }
    bool IsSceneTimeSet() const { return m_sceneTimeSet != 0; }
    int32_t GetMainPass() const { return m_mainPass; }

private:
    void ClearMembers();

    std::vector<Entry> m_nodes;
    uint32_t m_count = 0;
    std::vector<RenderSceneNode*> m_carriers;
    uint32_t m_carrierCapacity = 0;
    mutable std::mutex m_viewsLock;
    std::vector<SceneView*> m_views;
    int32_t m_mainPass = 0;
    int32_t m_feedbackPass = 0;
    Vector3 m_sunDirection{1, 0, 0};
    float m_sunColour[4] = {1, 0, 0, 1};
    float m_ambient[4] = {0, 1, 0, 1};
    float m_sceneTime = 0.0f;
    uint8_t m_sceneTimeSet = 0;
};

} // namespace E2
