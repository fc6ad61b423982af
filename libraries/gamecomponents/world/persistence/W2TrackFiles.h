#pragma once

#include "persistence/W2ServiceSlot.h"

#include <cstdint>

class CXStream;
class KUIDSet;
class W2WorldState;

// What the world's files need of its track and object layers (the track
// network installs it). Masks are the world item category bits: 8 the route,
// 16 the session. Without it a world has no track and no layers.
class W2TrackFiles : public W2ServiceSlot<W2TrackFiles>
{
public:
    virtual ~W2TrackFiles() = default;

    // The track file's stream form; false (and the track unchanged) when refused.
    virtual bool LoadTrack(W2WorldState&, CXStream&, uint32_t) { return true; }
    virtual void SaveTrack(W2WorldState&, CXStream&, uint32_t) {}
    // The track items of the mask go (0: all track).
    virtual void DeleteTrack(W2WorldState&, uint32_t) {}
    // Every stretch without a graph line gets one.
    virtual void BuildMissingGraphLines(W2WorldState&) {}
    // A layer binding: false when the stretch does not exist.
    virtual bool SetStretchLayer(W2WorldState&, uint32_t, uint8_t) { return false; }
    virtual void CollectDependencies(W2WorldState&, KUIDSet&, uint32_t) {}

    // The layer table of a kind (1 route, 2 session).
    // stream null: the kind has no file (a default layer).
    virtual bool LoadLayers(W2WorldState&, CXStream*, int) { return true; }
    virtual bool SaveLayers(W2WorldState&, CXStream&, int) { return true; }
    virtual void ClearLayers(W2WorldState&, int) {}
};
