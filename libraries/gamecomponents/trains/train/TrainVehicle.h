#pragma once

#include <cstdint>
#include <vector>

#include <string>

#include "coordinates/WorldCoordinate.h"
#include "graph/Trackpos.h"
#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"
#include "physics/TrainCarPhysics.h"
#include "train/TrainWorld.h"

class CXStream;
class TrainControls;

// What a train needs of a rail vehicle: its lengths, couplers, layers, place and
// orientation, and its car physics (a vehicle embeds one and answers its
// questions about the track). The vehicle subsystem implements it; tests and the
// harness use vehicles of their own.
class TrainVehicle : public TrainCarPhysics
{
public:
    ~TrainVehicle() override;

    // The spec's "engine" value is 1.
    virtual bool HasEngine() const = 0;
    virtual float GetFrontLength() const = 0;
    virtual float GetRearLength() const = 0;
    // The neighbour coupled at end 1 (front) or 2 (rear); null when none.
    virtual TrainVehicle* GetNeighbour(int32_t end) const = 0;
    // The vehicle's own coupler gap, and the gap of its coupling to a neighbour.
    virtual float GetCouplerGap() const { return 0.0f; }
    virtual float GetCouplingGap(const TrainVehicle* /*other*/) const { return 0.0f; }
    virtual uint8_t GetLayer(int32_t /*index*/) const { return 0; }
    // A layer of the stretch under the vehicle is hidden.
    virtual bool StandsOnHiddenStretch() const { return false; }
    virtual WorldCoordinate GetFrontEndPosition() const { return WorldCoordinate{}; }
    virtual WorldCoordinate GetRearEndPosition() const { return WorldCoordinate{}; }
    virtual WorldCoordinate GetOwnPosition() const { return WorldCoordinate{}; }
    virtual Zel::Quaternion GetOwnOrientation() const { return Zel::Quaternion{}; }
    // For the camera fixed to the front of a train: the orientation the
    // vehicle faces in (turned half round when it runs reversed), where it
    // stands on the track, and its spec's "tunnelcamoffset" ((0, 0, 5)).
    virtual Zel::Quaternion GetFacingOrientation() const { return GetOwnOrientation(); }
    virtual WorldCoordinate GetTrackCoordinate() const { return GetOwnPosition(); }
    virtual Zel::Vector3 GetTunnelCameraOffset() const { return Zel::Vector3{0.0f, 0.0f, 5.0f}; }
    virtual void RefreshDisplayState() {}
    virtual void CollectDependencies(KUIDSet& /*set*/, uint32_t /*mask*/) {}
    // Deletion through the world's deferred delete, or at once.
    virtual void RequestDelete() {}
    virtual void DestroyNow() {}

    // The asset and the world id of the vehicle.
    virtual KUID GetVehicleKUID() const { return KUID::Null(); }
    virtual uint32_t GetVehicleId() const { return 0; }

    // On the track: the reference point (front length behind the front end),
    // facing the vehicle's own forward; false while it stands on no track.
    virtual bool GetTrackpos(Trackpos& /*position*/) const { return false; }
    // Places the vehicle with its front (rear) end at the position.
    virtual bool PlaceFrontAt(const Trackpos& /*position*/) { return false; }
    virtual bool PlaceRearAt(const Trackpos& /*position*/) { return false; }
    // Places it against another with the given coupler ends (1 front, 2 rear).
    virtual bool PlaceAgainst(TrainVehicle& /*other*/, int32_t /*ownEnd*/, int32_t /*otherEnd*/) { return false; }
    // Per-run values (derailment and the like) cleared.
    virtual void ResetRunState() {}
    // The track under it is marked quiet (no extra wheel sounds); it stands on no stretch.
    virtual bool StandsOnQuietTrack() const { return false; }
    virtual bool StandsOnStretch() const { return true; }

    // Places the reference point at the position; next to a neighbour.
    virtual bool SetTrackpos(const Trackpos& /*position*/) { return false; }
    virtual void PlaceNextTo(TrainVehicle& /*neighbour*/) {}

    // The vehicle's own saved record and script property block, its layer.
    virtual void SaveRecord(CXStream& /*stream*/) {}
    virtual void LoadRecord(CXStream& /*stream*/) {}
    virtual void SaveProperties(CXStream& /*stream*/) {}
    virtual void LoadProperties(CXStream& /*stream*/) {}
    virtual void SetVehicleLayer(uint8_t /*layer*/) {}
    // Its replication record of a kind and level; false when it fails.
    virtual bool WriteReplicationData(uint32_t /*kind*/, int32_t /*level*/, CXStream& /*stream*/) { return true; }
    virtual bool SetReplicationData(uint32_t /*kind*/, int32_t /*level*/, CXStream& /*stream*/) { return true; }

    // Signed speed along the vehicle's own facing (m/s).
    virtual float GetVelocity() const;

    // Per-step hooks: the values the vehicle publishes (first thing for
    // every vehicle), the smoothed sound inputs, then the two physics passes.
    virtual void UpdateControllers() {}
    virtual void UpdateSoundInputs(float /*dt*/) {}
    virtual void RunPhysicsPass(int32_t /*pass*/, float /*dt*/) {}

    // Display state the train passes on.
    virtual void SetPantographs(bool /*frontUp*/, bool /*rearUp*/) {}
    virtual void SetHeadlight(bool /*on*/) {}
    virtual void SetDitchlight(bool /*on*/) {}
    virtual void SetHighbeam(bool /*on*/) {}
    virtual void SetTailLight(bool /*shown*/) {}
    virtual bool HasBell() const { return false; }
    // The spec makes this the one vehicle of a train that rings.
    virtual bool IsBellVehicle() const { return false; }
    virtual void SetBellRinging(bool /*on*/) {}
    virtual bool IsBellRinging() const { return false; }
    virtual void UpdateClassificationLights(uint8_t /*signal*/, double /*timeOfDay*/) {}
    // Whether this is the train's vehicle nearest to the camera (its track sounds play).
    virtual void SetSoundFocus(bool /*nearest*/) {}
    virtual bool DisablesExtraTrackSounds() const { return false; }
    virtual void RebuildInteriorView() {}
    virtual void Derail() {}
    virtual bool HasLights() const { return false; }
    virtual bool HasDitchlight() const { return false; }
    virtual bool HasPantographs() const { return false; }
    virtual bool HasHorn() const { return false; }
    virtual void SetInteriorLight(bool /*on*/) {}

    // Couplers.
    virtual void UncoupleAtEnd(int32_t /*end*/, bool /*notify*/) {}
    virtual void CoupleAtEnd(int32_t /*end*/) {}
    virtual void ReverseInPlace(bool /*playSound*/) {}
    virtual void Decouple(TrainVehicle& /*other*/) {}
    // May refuse, or change the ends.
    virtual bool CanCouple(TrainVehicle& /*other*/, int32_t& /*ownEnd*/, int32_t& /*otherEnd*/) { return false; }
    virtual bool Couple(TrainVehicle& /*other*/, int32_t /*ownEnd*/, int32_t /*otherEnd*/) { return false; }
    virtual void SetCouplingMask(uint8_t /*mask*/) {}
    virtual void SetDecouplingMask(uint8_t /*mask*/) {}
    virtual void SetCouplingEngaged(const TrainVehicle& /*neighbour*/, bool /*engaged*/) {}
    virtual bool IsCouplingEngaged(const TrainVehicle& /*neighbour*/) const { return true; }
    // The greatest stress on its couplings and the neighbour it is towards (null: none).
    virtual float GetMaxCouplingStress(TrainVehicle*& towards) const
    {
        towards = nullptr;
        return 0.0f;
    }

    // Running numbers (decimal texts) and the spec values renumbering reads.
    virtual bool CarriesRunningNumber() const { return false; }
    virtual std::string GetRunningNumber() const { return std::string(); }
    virtual void SetRunningNumber(const std::string& /*number*/) {}
    // A vehicle with a number keeps it; one without picks from its spec's list.
    virtual void KeepOrPickRunningNumber() {}
    virtual bool GetSpecInteger(const char* /*tag*/, int32_t& /*value*/) const { return false; }
    virtual bool IsTender() const { return false; }

    // The stop marks beyond each coupler end (0 front, 1 rear), set by the
    // train's scans and cleared at the start of every scan.
    struct StopMark
    {
        bool set = false;
        double distance = 0.0;
        float stopSpeed = 0.0f;
    };
    const StopMark& GetStopMark(int32_t side) const { return m_stopMarks[side & 1]; }
    // The train hands each vehicle its marks after its scans: travel along the
    // vehicle's facing (forward) or against it is limited to the distance,
    // stopping there below the speed threshold (m/s).
    virtual void SetTravelLimit(bool /*forward*/, bool /*active*/, double /*remaining*/, float /*threshold*/) {}
    void SetStopMark(int32_t side, double distance, float stopSpeed);
    void ClearStopMarks();

    float GetLength() const { return GetFrontLength() + GetRearLength(); }
    // 1 or 2 when other is coupled at that end, else 0.
    int32_t GetCoupledEnd(const TrainVehicle* other) const;
    // Two coupled vehicles face the same way unless coupled front to front or rear to rear.
    bool FacesSameWay(const TrainVehicle& other) const;

    // Moves the vehicle out of its old train and into train (null: into none),
    // then tells the vehicle when its train did change. Nothing when train is
    // already its train, or on a multiplayer client unless the requester is
    // the replication manager (a change the server sent): the vehicle stays
    // where the server last put it.
    void SetTrain(TrainControls* train, TrainWorld::Caller requester = TrainWorld::Caller::Local);
    virtual void OnTrainChanged(TrainControls* /*old*/, TrainControls* /*now*/) {}
    TrainControls* GetTrain() const { return m_train; }
    bool IsReversedInTrain() const { return m_reversedInTrain; }
    void SetReversedInTrain(bool reversed);
    // The lengths of the vehicles ahead of this one in its train, gaps left out.
    float DistanceFromTrainFront() const;

    // Answered from the train (defaults in no train).
    bool IsUnderUserControl() override;
    int32_t GetTrainLocomotiveCount() override;
    bool IsTrainStopped() override;

private:
    friend class TrainControls;
    TrainControls* m_train = nullptr;
    bool m_reversedInTrain = false;
    // Counted as a locomotive when it joined: a dying vehicle cannot be asked.
    bool m_countedAsEngine = false;
    StopMark m_stopMarks[2];
};
