#pragma once

#include <cstdint>
#include <vector>

#include "kuid/KUIDSet.h"
#include "math/ZelQuaternion.h"
#include "physics/TrainCarPhysics.h"
#include "coordinates/WorldCoordinate.h"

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
    virtual void RefreshDisplayState() {}
    virtual void CollectDependencies(KUIDSet& /*set*/, uint32_t /*mask*/) {}
    // Deletion through the world's deferred delete, or at once.
    virtual void RequestDelete() {}
    virtual void DestroyNow() {}

    float GetLength() const { return GetFrontLength() + GetRearLength(); }
    // 1 or 2 when other is coupled at that end, else 0.
    int32_t GetCoupledEnd(const TrainVehicle* other) const;
    // Two coupled vehicles face the same way unless coupled front to front or rear to rear.
    bool FacesSameWay(const TrainVehicle& other) const;

    // Moves the vehicle out of its old train and into train (null: into none).
    void SetTrain(TrainControls* train);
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
};
