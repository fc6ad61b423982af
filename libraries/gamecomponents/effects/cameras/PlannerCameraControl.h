#pragma once

#include "cameras/CameraZoomInterface.h"
#include "coordinates/WorldCoordinate.h"

#include <cstdint>
#include <memory>

class CXStream;

// The free camera of the route editor and the driving mode's roaming views:
// a ground point the view is centred on (the focus), a goal the focus
// glides to, the view's yaw, pitch (0 looks down, pi/2 level) and distance,
// and each frame where the camera stands, kept above the terrain. It reads
// the owning module's input word and a mouse movement every frame, in one
// of two styles (the setting "compass_movement_style" and bit 0x200 choose),
// and owns the compass that marks the goal.
//
// Input bits: 0x1/0x2 move along -x/+x of the heading frame (style A) or
// turn (B); 0x4/0x8 move along +y/-y (A) or tilt (B; 0x8 at the pitch limit
// zooms in instead); 0x10/0x20 zoom in/out; 0x40 with 0x80 makes a drag zoom;
// 0x80 the mouse-look button; 0x100 slow (B); 0x200 swaps the styles. The
// button word's 0x80 marks the look button going down this frame.
//
// Saved state (80 bytes, little-endian): i32 0 | goal | pointed position |
// focus | camera position (each i16 cellX, i16 cellY, f32 x, y, z, written
// normalised) | f32 desired distance | f32 yaw | f32 pitch.
class PlannerCameraControl : public CameraZoomInterface
{
public:
    static constexpr uint32_t kLeft = 0x1, kRight = 0x2, kForward = 0x4, kBack = 0x8;
    static constexpr uint32_t kZoomIn = 0x10, kZoomOut = 0x20, kDragModifier = 0x40, kMouseLook = 0x80;
    static constexpr uint32_t kSlow = 0x100, kSwapStyle = 0x200;
    static constexpr uint32_t kStateBytes = 80;

    explicit PlannerCameraControl(CameraWorld& world);
    virtual ~PlannerCameraControl();
    PlannerCameraControl(const PlannerCameraControl&) = delete;
    PlannerCameraControl& operator=(const PlannerCameraControl&) = delete;

    void SetInputSources(uint32_t* inputBits, uint32_t* buttonBits);
    virtual void Update(float dt, const float (&mouse)[2]);
    void FollowFocus(float dt);
    void Normalise();
    void UpdateCameraPosition();

    void JumpTo(const WorldCoordinate& coordinate, float pitch, float yaw, float distance);
    void SetTarget(const WorldCoordinate& coordinate, bool keepHeight);
    void SnapToGoal();
    void GetView(WorldCoordinate& focus, float& pitch, float& yaw, float& distance) const;
    void AddYaw(float delta) { m_yaw += delta; }
    void AddPitch(float delta);
    void ZoomBy(float delta, bool immediate);
    void MarkMoved();
    void SetCompassAlpha(float alpha);
    void ShowCompass(bool show);

    void Write(CXStream& stream) const;
    void Read(CXStream& stream);

    // CameraZoomInterface.
    float GetViewDistance() const override { return m_viewDistance; }
    CameraWorld* GetOwningWorld() const override { return m_world; }

    const WorldCoordinate& GetFocus() const { return m_focus; }
    const WorldCoordinate& GetGoal() const { return m_goal; }
    const WorldCoordinate& GetCameraCoordinate() const { return m_camera; }
    void SetPointedPosition(const WorldCoordinate& position) { m_pointed = position; }
    const WorldCoordinate& GetPointedPosition() const { return m_pointed; }
    float GetViewYaw() const { return m_yaw; }
    float GetViewPitch() const { return m_pitch; }
    float GetDesiredDistance() const { return m_desiredDistance; }
    float GetSavedPitch() const { return m_savedPitch; }
    void SetDirect(bool direct) { m_direct = direct ? 1 : 0; }
    void SetFollowTerrain(bool follow) { m_followTerrain = follow ? 1 : 0; }
    double GetLastMoveTime() const { return m_lastMoveTime; }
    CameraCompass* GetCompass() const { return m_compass.get(); }

private:
    void StyleA(float dt, const float (&mouse)[2]);
    void StyleB(float dt, const float (&mouse)[2]);
    void Integrate(float dt);
    void MoveGoal(float moveX, float moveY, bool turnToward);
    uint32_t Input() const { return m_input ? *m_input : 0; }
    // The terrain's answers; without terrain the height is the point's own
    // and every point counts as loaded.
    float GroundHeight(const WorldCoordinate& at) const;
    bool GroundLoaded(const WorldCoordinate& at) const;
    double Clock() const { return m_world->GetGlobalClock(); }
    // Zoom steps grow with the distance: |desired * z * 0.1| between 5 and 2500.
    float ZoomStep(float z) const;

    uint8_t m_followTerrain = 1;
    std::unique_ptr<CameraCompass> m_compass;
    float m_viewDistance = 0.0f;
    float m_smoothedHeight = 0.0f;
    float m_previousHeight = 0.0f;
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    float m_savedPitch = -1.0f;
    float m_yawSpeed = 0.0f;
    float m_pitchSpeed = 0.0f;
    float m_desiredDistance = 0.0f;
    uint8_t m_dragZoom = 0;
    double m_buttonTime = -1.0;
    WorldCoordinate m_focus;
    WorldCoordinate m_camera;
    uint8_t m_direct = 0;
    double m_lastMoveTime = 0.0;
    WorldCoordinate m_goal;
    WorldCoordinate m_pointed;
    CameraWorld* m_world;
    uint32_t* m_input = nullptr;
    uint32_t* m_buttons = nullptr;
};
