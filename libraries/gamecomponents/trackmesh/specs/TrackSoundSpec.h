#pragma once

#include "kuid/KUID.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/SpecReference.h"

#include <vector>

class TrackStretch;

// The spec of a "tracksound" asset: the level table of one running sound
// (always ending with -100) and its audible distance range. The wave files
// are files of the asset.
class TrackSoundSpec : public HolvarBaseSpec
{
public:
    static constexpr float kLevelsEnd = -100.0f;

    TrackSoundSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    const std::vector<float>& GetLevels() const { return m_levels; }
    float GetMinDistance() const { return m_minDistance; }
    float GetMaxDistance() const { return m_maxDistance; }

private:
    std::vector<float> m_levels;
    float m_minDistance = 0.0f;
    float m_maxDistance = 0.0f;
};

bool IsTrackSoundSpec(const MarrowinSpec* spec);

// The process-wide table of which track sound plays for a combination of
// track, track parent and bogey, filled by the specs that carry a
// "track-sound" container. Records are kept by ascending priority, equal
// priorities in registration order; a null KUID in a record matches
// anything. One mutex guards the table: specs register and unregister on the
// spec manager's thread while bogeys look it up on the world thread.
struct TrackSoundRecord
{
    KUID track;
    KUID trackParent;
    KUID bogey;
    KUID trackSound;
    int32_t priority = 0;
    const void* owner = nullptr;
};

void RegisterTrackSounds(const TagContainer& container, const void* ownerSpec);
void UnregisterTrackSounds(const void* ownerSpec);
// The records in search order (for inspection).
std::vector<TrackSoundRecord> TrackSoundRecords();
// The track-sound asset for the combination: the first matching record's,
// else the built-in <kuid:-3:10194>.
KUID FindTrackSoundKUID(const KUID& track, const KUID& trackParent, const KUID& bogey);
// The asset a stretch's track is part of when no bridge carries it: the
// scenery object with track that owns the stretch (null when none). The
// world's scenery layer installs it; without one only bridges count.
using TrackSoundOwnerLookup = KUID (*)(const TrackStretch& stretch);
void SetTrackSoundOwnerLookup(TrackSoundOwnerLookup lookup);

// The track-sound asset for a stretch and a bogey's asset: the stretch's
// track asset, as parent the bridge that carries it, else its owner.
KUID FindTrackSoundKUIDFor(TrackStretch& stretch, const KUID& bogey);
// The same resolved to its spec; empty when it does not resolve.
SpecReference FindTrackSound(TrackStretch& stretch, const KUID& bogey);
