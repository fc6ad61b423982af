/*
 * Answers a train's questions about objects met on the track from the track graph alone: kind bits
 * are translated into the train's own bits, and facing is read from the current stretch's
 * attachment list.
 */
#include "train/TrainTrackside.h"

#include "graph/TrackSearch.h"
#include "graph/TrackStretch.h"
#include "graph/TrackTypes.h"
#include "train/TrainVehicle.h"

uint32_t TrainTrackside::GetKindFlags(const TrackObject& object) const
{
    const uint32_t bits = object.GetTrackKindBits();
    uint32_t kinds = 0;
    if (bits & kTrackObjectVehicle)
        kinds |= TrainKind::kVehicle;
    if (bits & kTrackObjectJunction)
        kinds |= TrainKind::kJunction;
    return kinds;
}

bool TrainTrackside::AppliesTo(const TrackObject& object, const TrackSearch& search) const
{
    // An object on a stretch faces one way along it; the search's place faces its walk.
    const TrackStretch* stretch = search.GetCurrentStretch();
    if (!stretch)
        return true;
    const uint8_t walk = search.GetPosition().forward;
    // An object missing from this list counts as applying, just as every object does when the
    // search has no current stretch.
    for (const TrackStretch::Attached& a : stretch->GetAttached())
        if (a.object == &object)
            return a.forward == walk;
    return true;
}

TrainVehicle* TrainTrackside::GetVehicle(TrackObject& object) const
{
    if (!(object.GetTrackKindBits() & kTrackObjectVehicle))
        return nullptr;
    return dynamic_cast<TrainVehicle*>(&object);
}
