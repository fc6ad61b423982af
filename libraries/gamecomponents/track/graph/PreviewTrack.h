#pragma once

#include "kuid/KUID.h"

#include <cstdint>

class WorldCel;

// The asset preview's track: a stretch (a bridge stretch for a bridge) of
// the asset, length metres long along y, centred on the preview centre and
// lowered by the bridge's height for a bridge, which lays the tracks it
// carries beside it when the cell's spec lookup knows its spec. Answers the
// stretch's id, or kWorldNoId when it could not be made.
uint32_t BuildPreviewTrack(WorldCel& cel, const KUID& track, bool bridge, float bridgeHeight, float length);
