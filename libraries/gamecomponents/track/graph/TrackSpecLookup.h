#pragma once

#include "kuid/KUID.h"

#include <string>
#include <vector>

// What the track network reads of a track, road or bridge asset's spec. The
// spline specs live with the spec manager; the track only needs these marks,
// so it asks through this narrow lookup and works without one (nothing then
// resolves, as for a missing asset).

// One track a structure carries: its leading value (the offset across the
// structure) and its asset.
struct TrackSpecPart
{
    float offset = 0.0f;
    KUID kuid;
    // A bridge's carried track runs start to end with the bridge; else from
    // its end towards its start ("trackdirections" not positive).
    bool sameDirection = true;
};

struct TrackSpecMarks
{
    float build = 0.0f;   // the asset's build number
    bool procedural = false; // procedural track
    bool isTrack = false; // "istrack"
    bool isRoad = false;  // "isroad"
    bool isTunnel = false; // "istunnel"
    bool tunnelLike = false;
    bool raisedStructure = false;
    bool bridge = false;
    // A list of parts (scenery structures built along the spline).
    bool hasParts = false;
    // A bridge that carries no track of its own.
    bool trackless = false;
    // A bridge's carried tracks, one per track entry, in entry order.
    std::vector<TrackSpecPart> bridgeTracks;
    // The asset's track tags (the editor's tag filters match them).
    std::vector<std::string> tags;
    // "planner-only": drawn only while the editor is up.
    bool plannerOnly = false;
    // The spec's description (names a stretch's leaf in the spatial hierarchy).
    std::string description;
    // Rail track whose spec reads a track condition: a stretch of it keeps a
    // condition of its own, edited on its property page, that scales the
    // spec's default.
    bool hasTrackCondition = false;
    float defaultTrackCondition = 0.5f;
};

// Lock: none of its own; an implementation reads the specs under their own
// lock and may be called from the world thread at any time.
class TrackSpecLookup
{
public:
    virtual ~TrackSpecLookup() = default;
    // False (marks untouched) when the asset does not resolve to a spline spec.
    virtual bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const = 0;
    // The spline specs' own rule for two "istrack" assets: whether they may
    // join. False when either does not resolve or is not "istrack".
    virtual bool IsTrackCompatible(const KUID& a, const KUID& b) const = 0;
};

// Whether track of the two assets may meet at a vertex: equal assets always;
// otherwise both must resolve and agree on being a structure; two structures
// match part by part (same offsets, compatible tracks), two plain specs by
// the specs' track rule when both are "istrack", else both must be "isroad".
// Without a lookup only equal assets match. Structures nested deeper than a
// few levels (a spec that lists itself) are not compatible.
bool TrackKUIDsCompatible(const TrackSpecLookup* specs, const KUID& a, const KUID& b);
