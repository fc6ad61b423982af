#include "world/MapKindTrainTrackside.h"

#include "train/TrainControls.h"
#include "trackside/MOTrackside.h"

uint32_t MapKindTrainTrackside::GetKindFlags(const TrackObject& object) const
{
    uint32_t kinds = TrainTrackside::GetKindFlags(object);
    if (const auto* trackside = dynamic_cast<const MOTrackside*>(&object)) {
        // The kinds' flag bits are the trains' kind bits.
        const uint32_t flags = uint32_t(trackside->GetFlags());
        kinds |= flags & (TrainKind::kSignal | TrainKind::kSpeedBoard | TrainKind::kTrigger | TrainKind::kStopObject |
                          TrainKind::kVehicle | TrainKind::kCrossing);
    }
    return kinds;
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
