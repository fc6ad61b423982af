#pragma once

#include "coordinates/WorldCoordinate.h"
#include "graph/Trackpos.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <functional>

class TrackStretch;
class TrackVertex;
class WorldCel;

// The route editor's picks of track under the mouse, in the normalised screen
// coordinates of the world's camera (W2WorldState::ProjectToScreen): a point
// behind the camera skips its candidate. They read the cell's tables and its
// vertex index and change nothing.
//
// World thread only, like the editor tools that call them.
namespace TrackPicking {

// Whether a stretch may be picked at all: shown or queued for showing in the
// spatial hierarchy and on a visible layer. Empty: every stretch.
using StretchFilter = std::function<bool(TrackStretch&)>;

// A track tag filter: null passes every vertex, an empty text none; else a
// vertex passes when the asset of one of its stretches lists the tag.
bool MatchesTrackTag(const WorldCel& cel, const TrackVertex& vertex, const char* tag);

// A vertex the caller takes part in a pick; empty: every vertex.
using VertexFilter = std::function<bool(TrackVertex&)>;

// The vertex nearest the point's projection within a screen distance of 0.05
// (a later one at equal distance wins), never the excluded id; with a KUID
// filter only vertices whose track is compatible (a vertex without track
// passes), and only those the caller's filter accepts; -1 for none.
int32_t PickVertex(WorldCel& cel, const WorldCoordinate& point, const KUID* filter, int32_t excluded, bool requireTrack,
                   const char* tag, const VertexFilter& accept = {});

// The track position nearest the point's projection along the stretches the
// filter lets through, shifted sideways by offset; bridges and the stretches
// they carry only when asked. layerLow >= 0 limits the layers: with bit 15
// of layerHigh set to exactly layerLow, else to [layerLow, layerHigh]. The
// found position is refined to the nearest point in space.
bool PickTrackpos(WorldCel& cel, const WorldCoordinate& point, Trackpos& out, bool includeBridges,
                  bool includeCarried, float offset, int16_t layerLow, int16_t layerHigh,
                  const StretchFilter& filter = {});

// The position of the stretch nearest the point in space, in 0.25 m steps,
// within 10 m; false (position unchanged) when none is that near, the
// stretch is missing or of no length.
bool RefinePick(WorldCel& cel, const WorldCoordinate& point, Trackpos& position);

// Over every stretch of the cell, the 0.25 m step nearest the point in space
// within reach metres, facing along its stretch; false (out unchanged) when
// none is that near. A click on the ground finds the track under it so.
bool NearestTrackpos(WorldCel& cel, const WorldCoordinate& point, float reach, Trackpos& out);

// Along the position's stretch within range of it, the position whose
// projection is nearest the point's; the position itself when the point or
// every candidate fails to project.
Trackpos NearestTrackposOnStretch(WorldCel& cel, const WorldCoordinate& point, const Trackpos& position, float range);

} // namespace TrackPicking
