#pragma once

#include <cstdint>
#include <vector>

#include "camera/CameraTarget.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"

// One eye position of an interior's spec: offset in the interior's frame
// (metres) and the view's own yaw and pitch (radians).
struct InteriorView
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
};

// A target with an interior the interior camera looks out of (a cab): its
// numbered views are first the interior spec's eye positions, then extra
// views the target gives as attachment points (places outside the vehicle).
// The camera keeps each view's look angles in the target's table and the
// view it was on, so coming back finds them again.
class InteriorCameraTarget : public CameraTarget
{
public:
    struct LookAngles
    {
        float yaw = 0.0f;
        float pitch = 0.0f;
    };

    // One entry per view; empty when the target has no views.
    std::vector<LookAngles> lookAngles;
    int32_t rememberedView = 0;

    virtual int32_t GetViewCount() const { return int32_t(lookAngles.size()); }
    virtual int32_t GetFirstExtraView() const = 0;
    // The interior spec's view records and how many of them are interior
    // views; false without a spec or a view list.
    virtual bool GetInteriorViews(std::vector<InteriorView>& views, int32_t& interiorViews) const = 0;
    // Before the camera reads positions: a trackside owner brings its track
    // attachment up to date.
    virtual void RefreshAttachment() {}
    // The interior's point (relative to the render origin) and the interior's
    // orientation; false without them.
    virtual bool GetInteriorFrame(Zel::Vector3& position, Zel::Quaternion& orientation) const = 0;
    // Extra view i (counted from the first extra view): its point's position
    // (relative to the render origin) and orientation, and the orientation
    // the camera takes for it; false when there is no such view.
    virtual bool GetExtraView(int32_t index, Zel::Vector3& position, Zel::Quaternion& pointOrientation,
                              Zel::Quaternion& cameraOrientation) const = 0;
    // Shows the interior from inside (an interior view) or outside.
    virtual void SetInteriorMode(bool /*inside*/, bool /*cameraActive*/) {}
};
