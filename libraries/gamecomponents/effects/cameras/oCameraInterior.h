#pragma once

#include "camera/InteriorCameraTarget.h"
#include "cameras/oCamera.h"

#include <cstdint>

// The driving mode's internal camera: inside a cab, showing one of the
// interior's numbered views (the spec's eye positions, then the target's
// extra views outside), looked around in with the free-look angles. It
// blends from one interior view to the next (99 % of the way in 2 s) and
// jumps to and from extra views; each view's look angles are kept in the
// target.
class oCameraInterior : public oCamera
{
public:
    explicit oCameraInterior(ActorList& list);

    void SetTarget(CameraTarget* target) override;
    void UpdateView(float dt) override;
    // The look-angle table takes their place.
    void StoreAnglesInTarget() override {}
    void LoadAnglesFromTarget() override {}

    void SelectView(int32_t index, bool snap);
    void NextView(bool snap);
    void PreviousView(bool snap);
    bool IsOnExtraView() const;
    bool IsOnInteriorView() const { return !IsOnExtraView(); }

    int32_t GetViewIndex() const { return m_view; }
    // Offset x, y, z, yaw, pitch.
    const float (&GetCurrentState() const)[5] { return m_current; }
    const float (&GetTargetState() const)[5] { return m_goal; }

private:
    InteriorCameraTarget* Interior() const;
    bool HasViews(const InteriorCameraTarget* interior) const;

    int32_t m_view = 0;
    uint8_t m_snap = 1;
    float m_current[5] = {};
    float m_goal[5] = {};
};
