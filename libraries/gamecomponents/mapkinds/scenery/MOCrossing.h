#pragma once

#include "kinds/SpecKinds.h"
#include "spec/MeshObjectSpecMixin.h"
#include "scenery/MOSceneryWithTrack.h"
#include "scenery/MOSceneryWithTrackSpecParams.h"

#include <string>
#include <vector>

class TrackStretch;

namespace GSRuntime {
class GSStack;
} // namespace GSRuntime

// The spec of level crossings ("mocrossing"): scenery with track whose
// objects are crossings (bit 23) and close their road for trains nearer than
// "crossing-trigger-distance" (200 m). Assets without a "mesh-table" below
// build 3.0 get one mesh "default", shown, from "mode0": "<text>/<text>.im",
// animated by "<text>/anim.kin".
class MOCrossingAssetSpec final : public MOCrossingSpec, public MeshObjectSpecMixin, public MOSceneryWithTrackSpecParams
{
public:
    static constexpr int kBitCrossing = 23;

    MOCrossingAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    void Init() override;
    // The mesh table's specs as well as the base spec's.
    bool LinkSpecs() override
    {
        const bool base = MOCrossingSpec::LinkSpecs();
        const bool own = LinkMeshObjectSpecs();
        return base && own;
    }
    void PrecacheNow() override { PrecacheNowLogged(); }
    // The legacy meshes made the mesh table; without them the map-object
    // legacy table, its "night" mesh too.
    void LoadDefaultMeshes() override;
    // Older assets without attached track derive it from their meshes.
    bool PrecacheKindData(MeshPrecacheSubject& subject) override;
    using MOCrossingSpec::GetKUID;
    void SetDefaultScript() override { SetCoreScript("Crossing.gsl", "Crossing"); }
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override;
    float GetTriggerDistance() const { return m_triggerDistance; }
    // The legacy mesh and its animation; empty when the asset names its
    // meshes, has no "mode0", or "mode0" is no folder of the asset.
    const std::string& GetDefaultMeshFile() const { return m_defaultMesh; }
    const std::string& GetDefaultAnimationFile() const { return m_defaultAnimation; }

private:
    void ReadDefaultMesh(const TagContainer& config);

    float m_triggerDistance = 200.0f;
    std::string m_defaultMesh;
    std::string m_defaultAnimation;
};

// A level crossing: its state is 0 open, 1 closing, 2 closed, 3 opening.
// Its barriers are the animation of mesh 0, down at the first frame and
// raised at the last: closing and closed play toward the first, opening and
// open toward the last (a mesh without the animation logs and stays).
// Automatic, it starts closing (1) when a train is near and closes (2) after
// 1 s; with no train near it starts opening (3) and opens (0) after 1.5 s. An
// opening crossing finishes opening. Its road stretches (attached stretches
// of an "isroad" track) are blocked to road traffic in states 2 and 3 only.
// A train counts as near until 0.5 s after the train logic last saw it
// within the trigger distance; the crossing tells its own script ("Object",
// "Enter") and ("Object", "Leave").
//
// Record: the scenery-with-track record, then i32 -1 (read: words up to the
// first -1 or the record's end). The state is not saved: a loaded crossing
// starts closed and automatic.
//
// World thread only; no lock.
class MOCrossing final : public MOSceneryWithTrack
{
public:
    static constexpr uint32_t kClassId = 0x6F624372; // "obCr"
    static constexpr uint32_t kRoadBlocked = 0x0002;
    static constexpr float kCloseDelay = 1.0f;
    static constexpr float kOpenDelay = 1.5f;
    static constexpr double kNearHold = 0.5;
    static constexpr float kDefaultBumpPitch = -0.06981317f;

    MOCrossing(MapKindWorld* world, SpecReference spec);
    ~MOCrossing() override;

    uint32_t GetClassId() const override { return kClassId; }
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    void OnCreated() override;
    bool OnTimeUpdate(float step) override;
    void UpdateTrackAttachments() override;
    void OnMeshObjectEmbedded() override;

    void SetCrossingState(int32_t state);
    int32_t GetCrossingState() const { return m_state; }
    bool IsAutomatic() const { return m_automatic; }
    void SetAutomatic(bool automatic) { m_automatic = automatic; }
    // The train logic saw a train within the trigger distance.
    void OnTrainNear();
    bool HasNearbyTrain() const;
    float GetTriggerDistance() const { return m_triggerDistance; }
    float GetBumpPitch() const { return m_bumpPitch; }
    float GetBumpRoll() const { return m_bumpRoll; }
    // The ids of the road stretches.
    const std::vector<uint32_t>& GetRoadStretches() const { return m_roadStretches; }
    // The barrier animation's target: true toward the last frame (raised).
    bool IsAnimatingTowardLast() const { return m_towardLast; }
    // The script exception text of a state the native refuses, or null.
    static const char* RefuseCrossingState(int32_t state);

    // Script natives of "Crossing" (not replicated: every machine runs its own).
    static void RegisterNatives();
    void NativeSetCrossingState(GSRuntime::GSStack* stack);
    void NativeGetCrossingState(GSRuntime::GSStack* stack);
    void NativeSetCrossingAutomatic(GSRuntime::GSStack* stack);
    void NativeGetCrossingAutomatic(GSRuntime::GSStack* stack);
    void NativeGetCrossingHasNearbyTrain(GSRuntime::GSStack* stack);

private:
    void SetBlocked(bool blocked);
    void Enter(int32_t state, bool blocked, bool towardLast);
    void AnimateBarriers();
    double Now() const;

    std::vector<uint32_t> m_roadStretches;
    double m_nearbyTrainUntil = 0.0;
    int32_t m_state = 2;
    bool m_automatic = true;
    float m_stateTimer = 0.0f;
    bool m_trainNear = false;
    float m_triggerDistance = 200.0f;
    float m_bumpPitch = kDefaultBumpPitch;
    float m_bumpRoll = 0.0f;
    bool m_towardLast = false;
};
