#pragma once

#include "events/ZelEvents.h"
#include "scene/SceneMath.h"
#include "views/RenderView.h"

#include <vector>

namespace E2 {

class RenderCamera;

// "dependantViewCreated_RenderManagerExtEvt": a view made a dependent view
// of its own (its shadow view). The message and each queued copy hold the
// new view with a reference, so a listener always finds it alive however
// soon the server lets go of it; the reference goes back through the
// server's request queue, so the view's last release, and its teardown, run
// on the queue thread and never on an event thread.
class DependantViewCreatedEvent : public Zel::EventMsgBase
{
public:
    explicit DependantViewCreatedEvent(RenderView* view);
    ~DependantViewCreatedEvent() override;
    DependantViewCreatedEvent(const DependantViewCreatedEvent&) = delete;
    DependantViewCreatedEvent& operator=(const DependantViewCreatedEvent&) = delete;
    Zel::EventMsgBase* Clone() const override { return new DependantViewCreatedEvent(m_view); }
    RenderView* GetView() const { return m_view; }

    // Posts the event for the view; false when nobody listens.
    static bool Post(RenderView* view);

private:
    RenderView* m_view;
};

// The view that renders a main view's shadow casters from the sun into a
// layered depth target, one layer per split of the main camera's depth range.
class RenderShadowView : public RenderView
{
public:
    static constexpr int32_t kOutputMode = 7;

    RenderShadowView(RenderView* parent, int32_t size);

    // Creates, updates or drops the main view's shadow view for this frame
    // (null when the view casts none). splitWeight and splitCount come from
    // the render options; zeroToOneDepth selects the crop's depth offset.
    static RenderShadowView* UpdateShadowView(RenderView* main, RenderShadowView*& shadow, int32_t mapSize,
                                              int32_t splitCount, float splitWeight, bool zeroToOneDepth);

    void ComputeSplits(const RenderCamera& mainCamera, int32_t count, float weight, float nearDistance,
                       float farDistance);
    void UpdateShadowCamera(RenderCamera& mainCamera, float shadowDistance, const Vector3& sunDirection,
                            int32_t splitCount, float splitWeight, bool zeroToOneDepth);
    void FitShadowCamera(RenderCamera& mainCamera, float left, float right, float top, float bottom, float nearDistance,
                         float farDistance, const Vector3& sunDirection, bool zeroToOneDepth);
    static void SliceBounds(const Matrix4& m, float l, float r, float t, float b, float nearDistance, float d1,
                            float d2, Vector3& min, Vector3& max);

    int32_t GetSplitCount() const { return m_splitCount; }
    const std::vector<float>& GetSplitDistances() const { return m_distances; }
    const std::vector<float>& GetSplitDepths() const { return m_depths; }
    const std::vector<Matrix4>& GetCropMatrices() const { return m_crops; }
    RenderView* GetParentView() const { return m_parent; }
    RenderView* GetLODView() override { return m_parent ? m_parent : this; }
    // The shadow camera's orthographic depth rises away from the sun whatever
    // the depth target's format: the view never draws with reversed depth.
    bool UsesFloatDepth() const override { return false; }

    const Vector3& GetViewDirection() const { return m_viewDirection; }

private:
    RenderView* m_parent;
    int32_t m_splitCount = 0;
    std::vector<float> m_distances;
    std::vector<Matrix4> m_crops;
    std::vector<float> m_depths;
    Vector3 m_cameraPosition;
    Vector3 m_viewDirection;
    float m_nearUsed = -5.0f, m_farUsed = -5.0f, m_weightUsed = -5.0f;
    int32_t m_countUsed = 0;
};

} // namespace E2
