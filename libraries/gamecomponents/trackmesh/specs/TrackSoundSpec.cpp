/*
 * Maps a stretch's track, its parent and a bogey to a track sound through one process-wide table
 * of records kept in priority order. Owners add and remove their records, and a lookup takes the
 * first record that fits, after which FindTrackSound turns the resulting KUID into a spec
 * reference. One mutex guards the table, while the owner callback is a separate atomic.
 */
#include "specs/TrackSoundSpec.h"

#include "graph/TrackBridge.h"
#include "graph/TrackStretch.h"
#include "manager/KOBSpecLookup.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {

std::mutex& TrackSoundLock()
{
    static std::mutex lock;
    return lock;
}

// The reference is unguarded: hold TrackSoundLock for as long as it is used.
std::vector<TrackSoundRecord>& TrackSoundTable()
{
    static std::vector<TrackSoundRecord> table;
    return table;
}

std::atomic<TrackSoundOwnerLookup> g_trackSoundOwner{nullptr};

// A null field is a wildcard, so a record with all three fields null fits every stretch and bogey.
bool TrackSoundMatches(const KUID& field, const KUID& value)
{
    return field.IsNull() || field == value;
}

} // namespace

TrackSoundSpec::TrackSoundSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : HolvarBaseSpec(kuid, accessor, config)
{
    m_minDistance = config.GetFloat(TagContainer::MakeTagName("min-distance"), 0.0f);
    m_maxDistance = config.GetFloat(TagContainer::MakeTagName("max-distance"), 0.0f);
    // Levels are read by number, not by stored order: three tags are read as "0", "1" and "2", and
    // a missing number gives 0. The end mark follows even when there are no levels.
    const TagContainer levels = config.GetSoup(TagContainer::MakeTagName("levels"));
    const uint64_t n = levels.GetTagCount();
    for (uint64_t i = 0; i < n; ++i)
        m_levels.push_back(levels.GetFloat(TagContainer::MakeTagName(std::to_string(i).c_str()), 0.0f));
    m_levels.push_back(kLevelsEnd);
}

// A null spec gives false, since dynamic_cast passes null through.
bool IsTrackSoundSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const TrackSoundSpec*>(spec) != nullptr;
}

void RegisterTrackSounds(const TagContainer& container, const void* ownerSpec)
{
    const uint64_t n = container.GetTagCount();
    // Held for the whole container, so a lookup sees all of its new records or none.
    std::lock_guard<std::mutex> guard(TrackSoundLock());
    std::vector<TrackSoundRecord>& table = TrackSoundTable();
    for (uint64_t i = 0; i < n; ++i) {
        const TagContainer entry = container.GetSoupAt(i);
        if (!entry.IsAssigned())
            continue;
        TrackSoundRecord r;
        r.track = entry.GetAsKUID(TagContainer::MakeTagName("track"), KUID::Null());
        r.trackParent = entry.GetAsKUID(TagContainer::MakeTagName("track-parent"), KUID::Null());
        r.bogey = entry.GetAsKUID(TagContainer::MakeTagName("bogey"), KUID::Null());
        r.trackSound = entry.GetAsKUID(TagContainer::MakeTagName("track-sound"), KUID::Null());
        r.priority = entry.GetInt(TagContainer::MakeTagName("priority"), 0);
        r.owner = ownerSpec;
        // Equal priorities keep their order of registration: a new 3 put into 1, 3, 5 lands
        // between the 3 and the 5. Lookups rely on this order, as the lowest number wins.
        auto at = table.begin();
        while (at != table.end() && at->priority <= r.priority)
            ++at;
        table.insert(at, r);
    }
}

// The owner is only compared as a pointer, so it must be the one given at registration.
void UnregisterTrackSounds(const void* ownerSpec)
{
    std::lock_guard<std::mutex> guard(TrackSoundLock());
    std::erase_if(TrackSoundTable(), [ownerSpec](const TrackSoundRecord& r) { return r.owner == ownerSpec; });
}

// Returns a copy made under the lock, so the caller can walk it freely while the table changes.
std::vector<TrackSoundRecord> TrackSoundRecords()
{
    std::lock_guard<std::mutex> guard(TrackSoundLock());
    return TrackSoundTable();
}

KUID FindTrackSoundKUID(const KUID& track, const KUID& trackParent, const KUID& bogey)
{
    std::lock_guard<std::mutex> guard(TrackSoundLock());
    for (const TrackSoundRecord& r : TrackSoundTable())
        if (TrackSoundMatches(r.track, track) && TrackSoundMatches(r.trackParent, trackParent) &&
            TrackSoundMatches(r.bogey, bogey))
            return r.trackSound;
    // No record fits, so a fixed KUID is returned instead of null.
    return KUID(-3, 10194, 127);
}

void SetTrackSoundOwnerLookup(TrackSoundOwnerLookup lookup)
{
    g_trackSoundOwner.store(lookup);
}

// A parent bridge takes precedence over the callback. With neither, the parent stays null and fits
// only records that leave "track-parent" null.
KUID FindTrackSoundKUIDFor(TrackStretch& stretch, const KUID& bogey)
{
    KUID parent = KUID::Null();
    if (TrackBridge* bridge = stretch.GetParentBridge())
        parent = bridge->GetTrackKUID();
    else if (TrackSoundOwnerLookup owner = g_trackSoundOwner.load())
        parent = owner(stretch);
    // The table's lock is taken only here, after the callback has returned; std::mutex is not
    // recursive, so a callback that used the table under it would deadlock.
    return FindTrackSoundKUID(stretch.GetTrackKUID(), parent, bogey);
}

SpecReference FindTrackSound(TrackStretch& stretch, const KUID& bogey)
{
    KUID sound = FindTrackSoundKUIDFor(stretch, bogey);
    SpecReference spec;
    KOBGetSpecFromAsset(spec, nullptr, sound, &IsTrackSoundSpec, false, false);
    return spec;
}
