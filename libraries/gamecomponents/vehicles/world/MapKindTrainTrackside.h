#pragma once

#include "train/TrainTrackside.h"

// What trains read of the map-object kinds their searches meet: the kind
// bits come from the objects' flag words (speed boards, triggers, vehicles),
// boards give their limits and triggers hear of trains approaching. A level
// crossing is a crossing to trains whatever its flag word says: a train
// within its trigger distance holds it (the crossing keeps the hold for its
// own time after the last sighting). Scenery with track is met at its
// vertices: its triggers hear of each vehicle of the train (by its script
// node, where it stands on the track), limited to the track the search met
// it on. Objects that are not the kinds' keep the track's answers.
class MapKindTrainTrackside : public TrainTrackside
{
public:
    uint32_t GetKindFlags(const TrackObject& object) const override;
    float GetSpeedLimit(const TrackObject& board) const override;
    void OnTriggerApproach(TrackObject& trigger, TrainControls& train, float distance) override;
    float GetCrossingRadius(const TrackObject& crossing) const override;
    void HoldCrossing(TrackObject& crossing, double until) override;
    void OnSceneryApproach(TrackObject& scenery, TrainControls& train, TrackVertex* at) override;
};
