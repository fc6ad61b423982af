#pragma once

#include "graph/Trackpos.h"
#include "math/ZelQuaternion.h"
#include "spec/SpecReference.h"

#include <cmath>
#include <cstdint>
#include <vector>

class BogeyAssetSpec;
class MOVehicle;
class TrackStretch;

// A bogey under a vehicle: it follows the track under its pivot, turns with
// the track between its two heading points, counts vertex crossings under
// its axles and plays the wheels-over-points sound at junctions, every
// second crossing its axles detect. The vehicle owns it and updates it
// every frame.
//
// World thread only; no lock.
class oBogey
{
public:
    static constexpr KUID kSoundAsset{570470, 100003, 0};

    oBogey(SpecReference spec, MOVehicle& vehicle);
    ~oBogey();
    oBogey(const oBogey&) = delete;
    oBogey& operator=(const oBogey&) = delete;

    const BogeyAssetSpec& Spec() const { return *m_bogeySpec; }
    void SetReversed(bool reversed);
    void SetSideplayPermitted(bool permitted) { m_sideplayPermitted = permitted; }
    void SetRotationPermitted(bool permitted) { m_rotationPermitted = permitted; }
    void SetJunctionVolume(float volume) { m_junctionVolume = volume; }
    void SetNoSave(bool noSave) { m_noSave = noSave; }
    void SetPivotOffset(float offset) { m_pivotOffset = offset; }
    float GetPivotOffset() const { return m_pivotOffset; }
    bool IsReversed() const { return m_reversed; }
    float GetWheelAnimDistance() const { return m_wheelAnimDistance; }
    bool IsDirectDrive() const { return m_directDrive; }
    // The vehicle goes first: the bogey forgets it.
    void DetachFromVehicle() { m_vehicle = nullptr; }
    MOVehicle* GetVehicle() const { return m_vehicle; }

    // Placement, crossings and junction sounds, every frame.
    void Update();
    // The pivot's place and heading relative to the vehicle.
    const float* GetLocalPosition() const { return m_local; }
    float GetTurnAngle() const { return m_turnAngle; }
    uint32_t CountJunctionSounds() const { return m_junctionSounds; }

    // The wheel animation as its player runs it: the frame shown (0 to
    // frames - 1) and the player's speed; a frame set by the vehicle (frame
    // mode) stays until the next, else the frame moves on at frame rate x
    // speed, looping.
    bool HasWheelAnimation() const { return GetWheelFrames() > 0; }
    uint32_t GetWheelFrames() const;
    uint32_t GetWheelFramesPerSecond() const;
    float GetWheelFrame() const { return m_wheelFrame; }
    float GetWheelSpeed() const { return m_wheelSpeed; }
    bool IsWheelFrameMode() const { return m_wheelFrameMode; }
    void SetWheelSpeed(float speed) { m_wheelSpeed = std::isfinite(speed) ? speed : 0.0f; }
    void SetWheelFrame(float frame);
    void AdvanceWheelAnimation(float seconds);
    // The wheels turn as far as the bogey rolled (metres, signed): a whole
    // turn of the animation for its wheel animation distance (reversed: the
    // other way). Nothing in frame mode or without an animation or distance.
    void RollWheels(float distance);

    // The file of a junction crossing at a speed in km/h; null below 10.
    static const char* JunctionSoundFile(float kmh);

private:
    SpecReference m_spec;
    const BogeyAssetSpec* m_bogeySpec;
    MOVehicle* m_vehicle;
    bool m_directDrive = false;
    bool m_crossingToggle = false;
    float m_wheelAnimDistance = 0.0f;
    bool m_reversed = false;
    bool m_sideplayPermitted = false;
    bool m_rotationPermitted = true;
    bool m_noSave = false;
    struct Axle
    {
        float offset;
        int32_t stretch;
    };
    std::vector<Axle> m_axles;
    float m_pivotOffset = 0.0f;
    float m_junctionVolume = 0.3f;
    float m_local[3] = {0.0f, 0.0f, 0.0f};
    float m_turnAngle = 0.0f;
    uint32_t m_junctionSounds = 0;
    float m_wheelFrame = 0.0f;
    float m_wheelSpeed = 0.0f;
    bool m_wheelFrameMode = false;
};
