#pragma once

#include "kuid/KUID.h"
#include "objects/MapKindSpec.h"

#include <cstdint>
#include <functional>

class HolvarBaseSpec;
class KUIDSet;
class TagContainer;
class TrackStretch;

// The trackside parameters every object of a trackside spec copies at
// construction.
struct MOTracksideParamValues
{
    float trackOffset = 0.0f;
    float speedLimit = 0.0f;
    float bufferSpeed = 0.0f;
    uint32_t followGradient = 0;
};

// The trackside part of a spec: the parameters and the flag bits that every
// trackside kind reads (plain trackside objects, track marks, triggers,
// junction levers, detectors, insulators, signals and vehicles), and the
// rule of which track its objects may be placed on.
//
//   "trackside"       f32   trackOffset (0)
//   "speedlimit"      f32   speedLimit; bit 13; 100 when present but not a number
//   "buffer-speed"    f32   bufferSpeed; bit 15; 0 when not a number
//   "follow-gradient" i32   followGradient (0)
//   "trackmark"       bool  bit 16 (set or cleared)
//   "search-limit"    bool  bit 27 (set or cleared)
class MOTracksideSpecParams : public MapKindSpec
{
public:
    static constexpr int kBitSpeedLimit = 13;
    static constexpr int kBitBufferSpeed = 15;
    static constexpr int kBitTrackMark = 16;
    static constexpr int kBitSearchLimit = 27;
    static constexpr KUID kDefaultPlaceableGroup{30501, 100043, 0};

    MOTracksideSpecParams();

    const MOTracksideParamValues& GetTracksideParams() const { return m_values; }
    // The map-object tags, then the trackside tags above.
    void ReadTracksideTags(const TagContainer& config);
    // Whether the stretch's track may carry objects of this asset: its track
    // spec must be in one of the asset's "placeable-on-splines-of-group"
    // groups (from build 3.5), else in <kuid:30501:100043>.
    bool CanPlaceOnStretch(TrackStretch* stretch);
    void CollectPlaceableGroups(KUIDSet& groups);

    // Whether the track asset's spec is in one of the groups; false when it
    // has no spec. The default asks the spec manager; tests replace it.
    using TrackGroupTest = std::function<bool(const KUID& track, const KUIDSet& groups)>;
    static void SetTrackGroupTest(TrackGroupTest test);

private:
    MOTracksideParamValues m_values;
};
