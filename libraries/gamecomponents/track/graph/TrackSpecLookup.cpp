/*
 * Decides whether track of two assets may meet, descending through the tracks that structures
 * carry and leaving the rule for plain rail track to the lookup.
 */
#include "graph/TrackSpecLookup.h"

#include "graph/TrackStretch.h"

namespace {

// Real structures nest once or twice; a spec naming itself must not recurse
// without end.
constexpr int kMaxStructureDepth = 8;

bool Compatible(const TrackSpecLookup* specs, const KUID& a, const KUID& b, int depth)
{
    // Tested before the lookup and the depth, so equal assets match without either.
    if (a == b)
        return true;
    // Depths 0 to 8 are compared; at 9 only equal assets still match.
    if (!specs || depth > kMaxStructureDepth)
        return false;
    TrackSpecMarks ma, mb;
    if (!specs->FindTrackSpec(a, ma) || !specs->FindTrackSpec(b, mb))
        return false;
    const bool structureA = TrackStretch::IsStructureSpec(ma);
    if (structureA != TrackStretch::IsStructureSpec(mb))
        return false;
    if (structureA) {
        if (ma.bridgeTracks.size() != mb.bridgeTracks.size())
            return false;
        // Parts are compared by position, so the same tracks in another order don't match.
        for (size_t i = 0; i < ma.bridgeTracks.size(); ++i)
            if (ma.bridgeTracks[i].offset != mb.bridgeTracks[i].offset ||
                !Compatible(specs, ma.bridgeTracks[i].kuid, mb.bridgeTracks[i].kuid, depth + 1))
                return false;
        return true;
    }
    if (ma.isTrack && mb.isTrack)
        return specs->IsTrackCompatible(a, b);
    return ma.isRoad && mb.isRoad;
}

} // namespace

bool TrackKUIDsCompatible(const TrackSpecLookup* specs, const KUID& a, const KUID& b)
{
    return Compatible(specs, a, b, 0);
}
