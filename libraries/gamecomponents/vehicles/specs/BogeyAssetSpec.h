#pragma once

#include "kinds/SpecKinds.h"

#include <vector>

class MOVehicle;
class oBogey;
class W2WorldState;

// The spec of a "bogey" asset: the distance its wheels travel in one turn
// ("animdist"), whether they are driven directly ("direct-drive"), its axle
// positions along the track from its pivot ("axle-offsets", default -2.5 and
// 2.5) and the two half lengths that give its heading (1.8 m each). Its
// "track-sound" rules (track, track parent, bogey, track sound, priority)
// join the track-sound table while the spec lives.
class BogeyAssetSpec final : public BogeySpec
{
public:
    static constexpr float kHalfLength = 1.8f;

    BogeyAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~BogeyAssetSpec() override;
    void Init() override;
    void SetDefaultScript() override { SetCoreScript("bogey.gsl", "Bogey"); }

    float GetFrontHalfLength() const { return m_frontHalfLength; }
    float GetBackHalfLength() const { return m_backHalfLength; }
    float GetAnimDist() const { return m_animDist; }
    bool IsDirectDrive() const { return m_directDrive; }
    const std::vector<float>& GetAxleOffsets() const { return m_axleOffsets; }
    // The wheel animation ("anim.kin" of a bogey with an "animdist"): its
    // frames and frame rate; 0 frames without one.
    uint32_t GetWheelAnimationFrames() const { return m_wheelFrames; }
    uint32_t GetWheelAnimationFramesPerSecond() const { return m_wheelFramesPerSecond; }

    // The configuration its meshes are made from: its own, except that an
    // asset older than build 2.20 whose wheels turn ("animdist") loses the
    // looping animation of each mesh-table entry that has a loop speed (its
    // "anim" goes and its "animation-loop-speed" becomes 0): such bogeys
    // looped their wheels themselves, the vehicle now turns them. Without a
    // mesh table it has one entry "default" (made at once) whose mesh is the
    // file stem with ".pm": its own, or that of the vehicle its "alias" names.
    TagContainer MeshConfig() const;

    // A new bogey under the vehicle (null unless the spec is usable).
    oBogey* CreateObject(MOVehicle& vehicle, bool noSaveFlag);

private:
    float m_frontHalfLength = kHalfLength;
    float m_backHalfLength = kHalfLength;
    float m_animDist = 0.0f;
    bool m_directDrive = false;
    std::vector<float> m_axleOffsets;
    uint32_t m_wheelFrames = 0;
    uint32_t m_wheelFramesPerSecond = 0;
};

bool IsBogeySpec(const MarrowinSpec* spec);
