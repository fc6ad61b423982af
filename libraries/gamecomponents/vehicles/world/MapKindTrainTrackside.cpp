/*
 * Answers a train's questions about the track objects it meets by casting each object to the
 * map-object kinds. GetKindFlags adds the kinds' bits to those of the base class, two methods read
 * a speed limit or a trigger distance, and the rest tell the object that a train is near. An
 * object of another kind yields 0 or is left alone.
 */
#include "world/MapKindTrainTrackside.h"

#include "scenery/MOCrossing.h"
#include "scenery/MOSceneryWithTrack.h"
#include "train/TrainControls.h"
#include "train/TrainVehicle.h"
#include "trackside/MOTrackside.h"

uint32_t MapKindTrainTrackside::GetKindFlags(const TrackObject& object) const
{
    uint32_t kinds = TrainTrackside::GetKindFlags(object);
    if (const auto* trackside = dynamic_cast<const MOTrackside*>(&object)) {
        // The kinds' flag bits are the trains' kind bits.
        const uint32_t flags = uint32_t(trackside->GetFlags());
        // The mask lets through just these six bits, so other bits of the object's flag word
        // cannot be taken for train kinds. Bits the base class found stay set.
        kinds |= flags & (TrainKind::kSignal | TrainKind::kSpeedBoard | TrainKind::kTrigger | TrainKind::kStopObject |
                          TrainKind::kVehicle | TrainKind::kCrossing);
    }
    if (dynamic_cast<const MOSceneryWithTrack*>(&object))
        kinds |= TrainKind::kSceneryWithTrack;
    return dynamic_cast<const MOCrossing*>(&object) ? kinds | TrainKind::kCrossing : kinds;
}

float MapKindTrainTrackside::GetSpeedLimit(const TrackObject& board) const
{
    const auto* trackside = dynamic_cast<const MOTrackside*>(&board);
    return trackside ? trackside->GetSpeedLimit() : 0.0f;
}

void MapKindTrainTrackside::OnTriggerApproach(TrackObject& trigger, TrainControls& train, float distance)
{
    if (auto* trackside = dynamic_cast<MOTrackside*>(&trigger))
        trackside->ReportTrainDistance(TracksideTrain{int32_t(train.GetId()), train.IsStopped(), &train}, distance);
}

float MapKindTrainTrackside::GetCrossingRadius(const TrackObject& crossing) const
{
    const auto* c = dynamic_cast<const MOCrossing*>(&crossing);
    return c ? c->GetTriggerDistance() : 0.0f;
}

void MapKindTrainTrackside::HoldCrossing(TrackObject& crossing, double)
{
    if (auto* c = dynamic_cast<MOCrossing*>(&crossing))
        c->OnTrainNear();
}

void MapKindTrainTrackside::OnSceneryApproach(TrackObject& scenery, TrainControls& train, TrackVertex* at)
{
    auto* object = dynamic_cast<MOSceneryWithTrack*>(&scenery);
    if (!object)
        return;
    MOSceneryWithTrack::TrainAtObject met;
    met.node = int32_t(train.GetId());
    met.stopped = train.IsStopped();
    // A vehicle that is not a map-object kind has no script node to report and is left out. The
    // object is still updated if that leaves the list empty.
    for (TrainVehicle* vehicle : train.GetVehicles())
        if (const auto* kind = dynamic_cast<const MapKindBase*>(vehicle))
            met.vehicles.emplace_back(kind->GetScriptNode(), vehicle->GetTrackCoordinate());
    object->UpdateTriggersForTrain(met, object->FindNamedStretchAt(at));
}
