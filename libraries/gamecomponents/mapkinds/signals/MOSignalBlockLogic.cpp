/*
 * Works out a block signal's aspect by walking the track ahead until something decides it: the
 * signal itself, a vehicle, a signal facing the same way, or the end of the walk. Read does the
 * walk and Answer packs its result for the script side. An aspect starts out red, so the exits
 * that set only a reason mean red.
 */
#include "signals/MOSignalBlockLogic.h"

#include "containers/TagContainer.h"
#include "graph/TrackSearch.h"
#include "graph/TrackTypes.h"
#include "signals/MOSignal.h"

MOSignalBlockLogic::Aspect MOSignalBlockLogic::Read(const MOSignal& signal, float limit)
{
    Aspect aspect;
    const Trackpos& at = signal.GetTrackpos();
    if (!at.IsValid()) {
        aspect.reason = "the signal stands on no track";
        return aspect;
    }
    TrackSearch search;
    search.Init(&signal, at, at.forward, limit);
    while (TrackObject* object = search.SearchNext()) {
        // This test has to come before the cast below, or a signal on a closed loop would be
        // judged as its own next signal.
        if (object == static_cast<const TrackObject*>(&signal)) {
            aspect.extended = kGreen;
            aspect.reason = "the line is clear";
            return aspect;
        }
        if (object->GetTrackKindBits() & kTrackObjectVehicle) {
            aspect.reason = "the line ahead is occupied";
            return aspect;
        }
        const auto* next = dynamic_cast<const MOSignal*>(object);
        if (!next)
            continue;
        // A signal that faces the walk guards the next block; one that faces
        // the other way guards the other line.
        const Trackpos walk = search.GetPosition();
        const Trackpos& there = next->GetTrackpos();
        if (there.stretchId != walk.stretchId || there.forward != walk.forward)
            continue;
        // Red alone is passed back as orange; a next signal at orange gives green here.
        if (next->GetSignalState() == MOSignal::kRed) {
            aspect.extended = kOrange;
            aspect.reason = "the next signal is at danger";
        } else {
            aspect.extended = kGreen;
            aspect.reason = "the line is clear";
        }
        return aspect;
    }
    // The slack of 0.5 forgives a walk that stops just short: with a limit of 5000, 4999.6
    // travelled is green and 4990 is red.
    if (search.GetTravelled() + 0.5f >= limit) {
        aspect.extended = kGreen;
        aspect.reason = "the line is clear";
    } else {
        aspect.reason = "the way ahead is not set";
    }
    return aspect;
}

void MOSignalBlockLogic::Answer(const MOSignal& signal, TagContainer& result)
{
    const Aspect aspect = Read(signal);
    result = TagContainer::MakeNew();
    result.SetInt(TagContainer::MakeTagName("state"), aspect.extended);
    result.SetString(TagContainer::MakeTagName("reason"), Zel::PString(aspect.reason.c_str()));
}
