#pragma once

#include "graph/TrackTypes.h"
#include "graph/TriggerBase.h"
#include "graph/Trackpos.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindWorld.h"
#include "overlays/JunctionOverlayManager.h"
#include "trackside/MOTracksideSpecParams.h"
#include "containers/TagContainer.h"

#include <cstdint>
#include <memory>
#include <string>

class TrackStretch;

namespace GSRuntime {
class GSClass;
class GSStack;
} // namespace GSRuntime

// An object that stands on the track: a place on a stretch (Trackpos) gives
// its world position and orientation, and it sits in the stretch's list of
// attached objects, ordered along it, so that track searches find it. It
// carries what every object on the track offers trains and scripts: a
// lateral offset, a speed limit, a buffer speed, a signal state, a track bump
// for vehicles passing over it, a search-limit mark and, for triggers and
// track marks, a presence detector with an outer and an optional inner
// radius that posts "Enter", "Leave", "Stopped", "InnerEnter" and
// "InnerLeave" about every 0.33 s of world time.
//
// It is the plain trackside object, the track mark and the trigger, and the
// base of junction levers, detectors, insulators, signals and vehicles.
//
// Its record is the named object's (MapKindBase::LoadRecordHead: the head
// with the property soup, the base record, the script name), then the
// trackside record. Records written before these objects kept a name start
// at the base record: from list format 8 on, a record whose first byte is 1
// (the base record's flag; a head's version there is 4) is read that way,
// without a name. The soup a record carries is kept and written back.
//
// The trackside record:
//
//   field            size  when
//   version          4     written as 3; not present in lists of format 6
//   bump pitch, roll 4+4   version 3 (radians)
//   trigger flag     1     versions 2 and 3
//   inner radius     4     flag set (version 1: bit 14 set, bit 16 clear)
//   radius           4     same
//   trackpos         16    null flag 0, stretch id, distance, forward 0/1
//   signal state     1
//   extended state   1
//
// World thread only; no lock.
//
// A trigger (not a junction lever, which shows its own icons) stands in its
// world's junction overlays' trigger registry while it is in the world's
// list, so the route editor can draw its area along the track.
class MOTrackside : public MapKindBase, public TrackObject, public JunctionOverlayTrigger
{
public:
    static constexpr uint32_t kClassId = 0x74734F32; // "tsO2"
    static constexpr uint32_t kRecordVersion = 3;
    static constexpr float kDefaultTriggerRadius = 20.0f;
    static constexpr float kMaxTriggerRadius = 500.0f;
    static constexpr float kLeverInnerRadius = 10.0f;
    static constexpr float kSameDistance = 1e-4f;
    static constexpr int kBitLeverAttached = 17;
    // Built-in specs older object lists name triggers and track marks by.
    static constexpr KUID kLegacyTrackMarkSpec{-1, 6131, 127};
    static constexpr KUID kLegacyTriggerSpec{-1, 6132, 127};

    MOTrackside(MapKindWorld* world, SpecReference spec);
    ~MOTrackside() override;

    uint32_t GetClassId() const override { return kClassId; }
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported; }
    uint32_t GetWorldCategoryMask() const override { return GetCategoryMask(); }
    // Its own layer, which the layer questions of its stretch ask about.
    int32_t GetObjectLayer() const override { return GetLayer(); }
    // Moved by its stretch (whose length changed): its own place goes there.
    void MoveAlongStretch(TrackStretch& stretch, float fromStart, uint8_t forward) override;

    // The six trackside operations.
    virtual void UpdateTrackAttachment();
    virtual void UpdatePlacement();
    virtual bool IsTrackLayerInRange(uint8_t low, uint8_t high, uint8_t* layer) const;
    virtual void OnTrackCircuitBlock(const std::string& block, bool inside);
    virtual const char* GetTriggerMessageName() const;
    virtual void CreateTrigger();

    // The property soup its record carries (null when none).
    const TagContainer& GetProperties() const { return m_properties; }

    // The map object's.
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    bool KeepsName() const override { return true; }
    uint32_t GetCategoryMask() const override;
    bool RemapIds(const LayerOperation& operation) override;
    void SetLayer(uint8_t layer, int flag) override;
    void UpdateLayerState() override;
    std::string GetDefaultName() const override;
    bool OnTimeUpdate(float step) override;
    void OnCreated() override;
    // The spatial side: shown (or queued), placed without refreshing meshes;
    // not shown, marked spatially hidden.
    void UpdateSpatialState(bool shown);
    void OnAddToList() override;
    void OnRemoveFromList() override;
    // In the world's list or not: a trigger's area joins or leaves the
    // junction overlays (a kind with its own list hooks calls it).
    void SetListedForOverlays(bool listed);
    bool IsSpatiallyHidden() const { return m_spatiallyHidden; }
    // On the track its meshes face along it (on the level), turned from there by its yaw.
    float GetMeshHeading() const override;
    // Classes derived from "Trackside", but not signals' or vehicles'.
    static bool AcceptScriptClass(const GSRuntime::GSClass* cls);
    // Its script starts as it joins a list of a world with scripts
    // (MapKindBase::RunsKindScript), with a class AcceptScriptClass takes.
    bool RunsKindScript() const override { return true; }
    bool AcceptsKindScriptClass(const GSRuntime::GSClass* cls) const override { return AcceptScriptClass(cls); }

    // The track circuits tell trackside objects what they cover.
    void SetCircuitBlockMembership(const std::string& block, bool inside) override
    {
        OnTrackCircuitBlock(block, inside);
    }

    const Trackpos& GetTrackpos() const { return m_trackpos; }
    void SetTrackpos(const Trackpos& trackpos);
    // Applied at the next time update (or ApplyPendingTrackpos).
    void SetTrackposDeferred(const Trackpos& trackpos);
    void ApplyPendingTrackpos();
    bool IsTrackposPending() const { return m_trackposPending; }
    // Null once that stretch has let go of it (it left its list, or went).
    TrackStretch* GetAttachedStretch() const { return m_attachedMark.expired() ? nullptr : m_attachedStretch; }

    float GetTrackOffset() const { return m_params.trackOffset; }
    void SetTrackOffset(float metres);
    float GetSpeedLimit() const
    {
        return HasFlagBit(MOTracksideSpecParams::kBitSpeedLimit) ? m_params.speedLimit : 0.0f;
    }
    // Above 0 sets the limit (bit 13); anything else clears it.
    void SetSpeedLimit(float limit);
    float GetBufferSpeed() const { return m_params.bufferSpeed; }
    bool FollowsGradient() const { return m_params.followGradient != 0; }
    int32_t GetSignalState() const { return m_signalState; }
    uint32_t GetSignalStateEx() const { return m_signalStateEx; }
    void StoreSignalState(uint8_t state, uint8_t extended)
    {
        m_signalState = state;
        m_signalStateEx = extended;
    }
    float GetBumpPitch() const { return m_bumpPitch; }
    float GetBumpRoll() const { return m_bumpRoll; }
    void SetTrackBumpAngles(float pitchDegrees, float rollDegrees);

    // Radius at most 500; an attached junction lever's inner radius at least
    // 10; the inner radius at most the radius. Reconfigures a detector.
    void SetTriggerRadii(float radius, float innerRadius);
    float GetTriggerRadius() const { return m_triggerRadius; }
    // The trigger area the junction overlays draw: radius, the track's
    // heights r behind and ahead, the object's frame in render space.
    float GetTriggerRadius() override { return m_triggerRadius; }
    void GetTrackHeights(float radius, float& behind, float& ahead) override;
    Zel::Vector3 TransformPoint(const Zel::Vector3& local) override;
    Zel::Vector3 TransformDirection(const Zel::Vector3& local) override;
    bool IsTrackMark() override { return HasFlagBit(kBitTrackMark); }
    // The editor name label's second line shows the trigger radius.
    bool GetLabelTriggerRadius(float& radius) const override
    {
        radius = m_triggerRadius;
        return true;
    }
    float GetTriggerInnerRadius() const { return m_triggerInnerRadius; }
    void SetIsTrigger(bool trigger);
    TriggerBase* GetTrigger() const;
    // From the train logic for a train near the object.
    void ReportTrainDistance(const TracksideTrain& train, float distance);

    // From the track centre line to the object, horizontally.
    WorldCoordinate::Vector GetOffsetVector() const;
    // Unattached, or facing the way its stretch runs within its track line.
    bool IsAlignedWithTrackLine() const;
    // The unit tangent at the track position (with the gradient when asked),
    // reversed for an object facing backwards; zero when invalid.
    WorldCoordinate::Vector GetTrackDirection(bool withGradient) const;

    // The script natives of "Trackside".
    static void RegisterNatives();
    void NativeRequestTrackPermit(GSRuntime::GSStack* stack);
    void NativeReEnter(GSRuntime::GSStack* stack);
    void NativeInnerReEnter(GSRuntime::GSStack* stack);
    void NativeGetSignalState(GSRuntime::GSStack* stack);
    void NativeGetSignalStateEx(GSRuntime::GSStack* stack);
    void NativeGetTrack(GSRuntime::GSStack* stack);
    void NativeGetSpeedLimit(GSRuntime::GSStack* stack);
    void NativeSetSpeedLimit(GSRuntime::GSStack* stack);
    void NativeBeginTrackSearch(GSRuntime::GSStack* stack);
    void NativeGetIsSearchLimit(GSRuntime::GSStack* stack);
    void NativeNotifyTrackGraphObservers(GSRuntime::GSStack* stack);
    void NativeGetTrackBumpPitchAngle(GSRuntime::GSStack* stack);
    void NativeGetTrackBumpRollAngle(GSRuntime::GSStack* stack);
    void NativeSetTrackBumpAngles(GSRuntime::GSStack* stack);

protected:
    // Routed now: a trigger makes its detector.
    void OnKindScriptStarted() override;
    // The trackside part of the record alone (the kinds that add fields call these).
    void LoadTracksideRecord(CXStream& stream);
    void SaveTracksideRecord(CXStream& stream);
    // Keeps a new position without re-attaching (a move within a step).
    void StoreTrackposQuietly(const Trackpos& trackpos) { m_trackpos = trackpos; }
    // Placement without refreshing the meshes (the spatial update).
    void Place(bool refreshMeshes);
    MOTracksideSpecParams* GetTracksideSpec() const { return m_tracksideSpec; }

private:
    class TriggerNode;
    bool SameTrackpos(const Trackpos& other) const;
    void DeleteTrigger();

    MOTrackside::TriggerNode* m_trigger = nullptr;
    MOTracksideParamValues m_params;
    TagContainer m_properties;
    MOTracksideSpecParams* m_tracksideSpec = nullptr;
    // Read only through GetAttachedStretch: the mark tells whether the
    // stretch still holds the object.
    TrackStretch* m_attachedStretch = nullptr;
    std::weak_ptr<const void> m_attachedMark;
    int32_t m_signalState = 0;
    uint32_t m_signalStateEx = 0;
    float m_bumpPitch = 0.0f;
    float m_bumpRoll = 0.0f;
    Trackpos m_trackpos;
    // Joins or leaves the overlays' trigger registry as the flag and the
    // list say.
    void UpdateTriggerOverlay();
    bool m_listed = false;
    JunctionOverlayManager* m_triggerOverlays = nullptr;
    float m_triggerInnerRadius = 0.0f;
    float m_triggerRadius = kDefaultTriggerRadius;
    bool m_trackposPending = false;
    bool m_spatiallyHidden = false;
};
