/*
 * Keeps a vehicle's link to its train and answers questions about order, facing and speed from
 * that train, the coupled neighbours or the car physics. SetTrain asks permission first and then
 * leaves the membership change to the two trains. The stop marks are separate state: they are
 * reset together and then narrowed towards the nearest stop.
 */
#include "train/TrainVehicle.h"

#include <algorithm>

#include "controls/CarControls.h"
#include "physics/TrainCarPhysicsCore.h"
#include "train/TrainControls.h"

TrainVehicle::~TrainVehicle()
{
    // The derived vehicle is gone by now; removal asks nothing of it.
    if (m_train)
        m_train->RemoveVehicle(this, TrainWorld::Caller::ReplicationManager);
}

int32_t TrainVehicle::GetCoupledEnd(const TrainVehicle* other) const
{
    if (!other)
        return 0;
    if (GetNeighbour(1) == other)
        return 1;
    if (GetNeighbour(2) == other)
        return 2;
    return 0;
}

bool TrainVehicle::FacesSameWay(const TrainVehicle& other) const
{
    const int32_t mine = GetCoupledEnd(&other);
    const int32_t theirs = other.GetCoupledEnd(this);
    // Ends 1 and 2 give true, while 1 and 1 or 2 and 2 give false; a 0 from either side, meaning
    // no coupling, also gives true.
    return mine == 0 || theirs == 0 || mine != theirs;
}

void TrainVehicle::SetTrain(TrainControls* train, TrainWorld::Caller requester)
{
    // Past this test at least one of the two trains is non-null, which the permission call relies
    // on.
    if (train == m_train)
        return;
    // Both trains are of one world: either answers for it, before anything moves.
    if (!(m_train ? m_train : train)->MayChangeConsist(requester))
        return;
    // m_train is not assigned in this method; the trains' own calls change it, so the old value is
    // kept to detect a real change.
    TrainControls* const old = m_train;
    if (m_train)
        m_train->RemoveVehicle(this, requester);
    if (train)
        train->AddVehicle(this, requester);
    if (m_train != old)
        OnTrainChanged(old, m_train);
}

void TrainVehicle::SetReversedInTrain(bool reversed)
{
    m_reversedInTrain = reversed;
    if (CarControls* controls = GetControls())
        controls->reversed = reversed ? 1 : 0;
}

float TrainVehicle::DistanceFromTrainFront() const
{
    if (!m_train)
        return 0.0f;
    float sum = 0.0f;
    // The sum relies on the list running from front to rear: with lengths 20, 15 and 18 the third
    // vehicle gets 35.
    for (const TrainVehicle* v : m_train->GetVehicles()) {
        if (v == this)
            return sum;
        sum += v->GetLength();
    }
    return 0.0f;
}

bool TrainVehicle::IsUnderUserControl()
{
    return m_train ? m_train->AllowsUserControl() : false;
}

int32_t TrainVehicle::GetTrainLocomotiveCount()
{
    return m_train ? m_train->GetLocomotiveCount() : 0;
}

bool TrainVehicle::IsTrainStopped()
{
    return m_train ? m_train->IsStopped() : false;
}

float TrainVehicle::GetVelocity() const
{
    const TrainCarPhysicsCore* core = GetCore();
    return core ? float(core->GetVelocity()) : 0.0f;
}

void TrainVehicle::SetStopMark(int32_t side, double distance, float stopSpeed)
{
    StopMark& mark = m_stopMarks[side & 1];
    // The nearest mark wins: after 50, a mark at 80 or another at 50 is ignored, while 30 replaces
    // both distance and stop speed.
    if (mark.set && !(distance < mark.distance))
        return;
    mark.set = true;
    mark.distance = distance;
    mark.stopSpeed = stopSpeed;
}

void TrainVehicle::ClearStopMarks()
{
    m_stopMarks[0] = StopMark{};
    m_stopMarks[1] = StopMark{};
}
