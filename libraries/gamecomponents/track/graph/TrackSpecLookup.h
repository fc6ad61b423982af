#pragma once

#include "kuid/KUID.h"

#include <vector>

// What the track network reads of a track, road or bridge asset's spec. The
// spline specs live with the spec manager; the track only needs these marks,
// so it asks through this narrow lookup and works without one (nothing then
// resolves, as for a missing asset).
struct TrackSpecMarks
{
    bool isTrack = false; // "istrack"
    bool isRoad = false;  // "isroad"
    bool tunnelLike = false;
    bool raisedStructure = false;
    bool bridge = false;
    // A list of parts (scenery structures built along the spline).
    bool hasParts = false;
    // A bridge that carries no track of its own.
    bool trackless = false;
    // A bridge's carried tracks, one asset per track entry.
    std::vector<KUID> bridgeTracks;
};

// Lock: none of its own; an implementation reads the specs under their own
// lock and may be called from the world thread at any time.
class TrackSpecLookup
{
public:
    virtual ~TrackSpecLookup() = default;
    // False (marks untouched) when the asset does not resolve to a spline spec.
    virtual bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const = 0;
};
