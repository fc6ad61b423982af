#pragma once

#include "graph/Trackpos.h"
#include "math/ZelQuaternion.h"
#include "memory/CXSafePointer.h"
#include "spec/SpecReference.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

class BogeyAssetSpec;
class MOVehicle;
class TrackStretch;
class VehicleRampingSound;
class VehicleSoundServices;

// A bogey under a vehicle: it follows the track under its pivot, turns with
// the track between its two heading points, counts vertex crossings under
// its axles and plays the wheels-over-points sound at junctions, every
// second crossing its axles detect. The vehicle owns it and updates it
// every frame.
//
// Its rolling sound is the track sound that the track-sound rules choose for
// the stretch under its vehicle and its own asset, chosen again each time
// the vehicle comes onto another stretch and made afresh when the choice
// changes: an interpolated ramping sound of the track-sound asset's
// "idle N.wav" loops over its level table and distances, at the bogey's
// point of the body ("a.bog<i>"), following the vehicle's speed (0 while it
// is derailed). No rule and no built-in track sound: silent.
//
// Safe pointers may watch it (the meshes made for it, which can outlive
// their vehicle).
//
// World thread only; no lock.
class oBogey : public CXSafePointerTarget
{
public:
    static constexpr KUID kSoundAsset{570470, 100003, 0};

    oBogey(SpecReference spec, MOVehicle& vehicle);
    ~oBogey();
    oBogey(const oBogey&) = delete;
    oBogey& operator=(const oBogey&) = delete;

    const BogeyAssetSpec& Spec() const { return *m_bogeySpec; }
    const SpecReference& GetSpecReference() const { return m_spec; }
    void SetReversed(bool reversed);
    void SetSideplayPermitted(bool permitted) { m_sideplayPermitted = permitted; }
    void SetRotationPermitted(bool permitted) { m_rotationPermitted = permitted; }
    void SetJunctionVolume(float volume) { m_junctionVolume = volume; }
    void SetNoSave(bool noSave) { m_noSave = noSave; }
    void SetPivotOffset(float offset) { m_pivotOffset = offset; }
    // The pivot from the body's "a.bog<i>" point (its place along the body
    // is -y of the point's local position); placed at once. Without a point
    // the pivot is the vehicle's origin.
    void SetPivotFromAttachment(const Zel::Vector3* point);
    // The meshes were made: the rolling sound starts afresh on them and the
    // bogey is placed.
    void OnMeshesCreated();
    // The meshes went: the rolling sound stops, and no other starts (on
    // another stretch either) until meshes are made again. A bogey never
    // given meshes sounds as before.
    void OnMeshesDestroyed();
    bool AreMeshesDestroyed() const { return m_meshesDestroyed; }
    // Where the pivot last stood on the track (kept while the vehicle is
    // derailed, not while it stands still on the track); the world's origin
    // until it is first placed.
    const WorldCoordinate& GetLastPosition() const { return m_lastPosition; }
    float GetPivotOffset() const { return m_pivotOffset; }
    bool IsReversed() const { return m_reversed; }
    float GetWheelAnimDistance() const { return m_wheelAnimDistance; }
    bool IsDirectDrive() const { return m_directDrive; }
    // The vehicle goes first: the bogey forgets it (and stops its rolling sound).
    void DetachFromVehicle();
    MOVehicle* GetVehicle() const { return m_vehicle; }

    // Placement, crossings and junction sounds, every frame.
    void Update();
    // The pivot's place and turn relative to the vehicle's body: its place
    // (only its height without sideplay) in the body's frame, from the body
    // standing at its own rail height, so a bogey on rails raised by a
    // changing cant stands that much higher; its turn the heading from its
    // front to its back heading point, leaned by the cant under the pivot
    // and turned half about when reversed, against the body's orientation.
    const float* GetLocalPosition() const { return m_local; }
    const Zel::Quaternion& GetLocalOrientation() const { return m_localOrientation; }
    // The heading about the vertical in the world (half a turn more when reversed).
    float GetTurnAngle() const { return m_turnAngle; }
    // Junction sounds made, and whether the next vertex an axle crosses is
    // one the bogey passes over in silence (every second one is).
    uint32_t CountJunctionSounds() const { return m_junctionSounds; }
    bool IsCrossingToggled() const { return m_crossingToggle; }
    // The rolling sound plays on, every frame after the vehicle's others.
    void UpdateRollingSound(float dt);
    // The track-sound spec the rolling sound plays; empty for none.
    const SpecReference& GetTrackSound() const { return m_trackSound; }
    bool HasRollingSound() const { return m_rollingSound != nullptr; }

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
    void ChooseRollingSound(const Trackpos& base);
    void RestartRollingSound();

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
    WorldCoordinate m_lastPosition;
    float m_junctionVolume = 0.3f;
    float m_local[3] = {0.0f, 0.0f, 0.0f};
    float m_turnAngle = 0.0f;
    Zel::Quaternion m_localOrientation;
    uint32_t m_junctionSounds = 0;
    // The stretch the rolling sound was last chosen for (-1 none), its
    // choice and the services it was made on.
    int32_t m_soundStretch = -1;
    SpecReference m_trackSound;
    VehicleSoundServices* m_rollingServices = nullptr;
    std::unique_ptr<VehicleRampingSound> m_rollingSound;
    bool m_meshesDestroyed = false;
    float m_wheelFrame = 0.0f;
    float m_wheelSpeed = 0.0f;
    bool m_wheelFrameMode = false;
};
