/*
 * Turns an asset's config soup into the tables behind a scenery object's own track: tracks with
 * one flat list of vertex names, triggers, mutexes and junction vertices. ReadSceneryTrackTags is
 * the full pass and leaves the tracks to ReadAttachedTrack, which falls back to the "moswt" cached
 * soup when the config has none. CacheTrackFromMeshes fills that soup from the attachment point
 * names of the meshes, and BuildSceneryCachedData reads again if no stretch has been found so far.
 * MakeTrack builds one child in the layout ReadAttachedTrack expects.
 */
#include "scenery/MOSceneryWithTrackSpecParams.h"

#include "PrecacheInstance.h"
#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "results/VoskLogContext.h"
#include "spec/HolvarBaseSpec.h"
#include "spec/MeshObjectSpecMixin.h"

#include <cstdio>

namespace MOSceneryWithTrackSpecParamsLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

std::string Text(const TagContainer& c, const char* name)
{
    return c.GetString(Tag(name)).TextOrEmpty();
}

// The position of a mesh-table entry by name, -1 when empty or absent.
int32_t MeshIndex(const TagContainer& config, const std::string& name)
{
    if (name.empty())
        return -1;
    const TagContainer table = config.GetSoup(Tag("mesh-table"));
    const uint64_t n = table.IsNull() ? 0 : table.GetTagCount();
    for (uint64_t i = 0; i < n; ++i)
        if (name == table.GetTagName(i).TextOrEmpty())
            return int32_t(i);
    return -1;
}

// Unassigned and null soups both count as empty, so callers can loop or test for zero without
// checking first.
uint64_t ChildCount(const TagContainer& c)
{
    return c.IsAssigned() && !c.IsNull() ? c.GetTagCount() : 0;
}

} // namespace MOSceneryWithTrackSpecParamsLocal

MOSceneryWithTrackSpecParams::MOSceneryWithTrackSpecParams()
{
    SetFlagBit(5, true);
    SetFlagBit(kBitCarriesTrack, true);
    SetFlagBit(kBitOwnsVertices, true);
}

// Stretches are numbered through all tracks in order, n vertices giving n - 1 stretches. With
// tracks of 3 and 2 vertices, stretch 2 is past the first track's 0 and 1, so base becomes 2 and
// the second track is returned with *first = 2. A number out of range gives null and leaves *first
// untouched.
const MOSceneryWithTrackSpecParams::Track* MOSceneryWithTrackSpecParams::TrackOfStretch(int32_t stretch,
                                                                                       int32_t* first) const
{
    int32_t base = 0;
    for (const Track& t : m_tracks) {
        const int32_t n = t.vertexCount - 1;
        if (stretch >= base && stretch < base + n) {
            if (first)
                *first = base;
            return &t;
        }
        base += n;
    }
    return nullptr;
}

void MOSceneryWithTrackSpecParams::ReadAttachedTrack(const TagContainer& config, float build,
                                                     PrecacheInstance* precache)
{
    using namespace MOSceneryWithTrackSpecParamsLocal;
    m_tracks.clear();
    m_vertexNames.clear();
    m_stretchTotal = 0;
    TagContainer tracks = config.GetSoup(Tag("attached-track"));
    // Tracks in the config win; the cached soup is looked at only when the config lists none.
    if (ChildCount(tracks) == 0) {
        const TagContainer cached = KOBGetCachedAssetSoup(GetBaseSpec().GetKUID(), "moswt", false);
        if (cached.IsAssigned() && !cached.IsNull())
            tracks = cached.GetSoup(Tag("attached-track"));
    }
    const uint64_t count = ChildCount(tracks);
    // Only builds before 2.50 ask for a precache, and only when neither source has tracks.
    // BuildSceneryCachedData passes null, so its second read never asks again.
    if (count == 0 && precache && HolvarBaseSpec::BuildHundredths(build) < 250)
        precache->RequestPrecache();
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer child = tracks.GetSoupAt(i);
        if (child.IsNull())
            continue;
        Track track;
        // Without m_keepTrackNames the name stays empty, and a track without a name cannot be
        // found by name later.
        if (m_keepTrackNames)
            track.name = tracks.GetTagName(i).TextOrEmpty();
        track.kuid = child.GetAsKUID(Tag("track"), KUID(-1, -1, 127));
        track.useAdjoiningTrackType = child.GetInt(Tag("useadjoiningtracktype"), m_defaultUseAdjoining ? 1 : 0) != 0;
        track.firstVertex = int32_t(m_vertexNames.size());
        const TagContainer vertices = child.GetSoup(Tag("vertices"));
        const int32_t n = vertices.IsNull() ? 0 : int32_t(vertices.GetTagCount());
        // A track needs two vertices to have a stretch. Skipping it before any name is pushed
        // keeps firstVertex and m_stretchTotal in step with the tracks kept.
        if (n < 2)
            continue;
        // Vertices are looked up by the keys "0", "1" and so on, not by their position in the
        // soup; a missing key still takes a slot, with an empty name. The number beside each name
        // is how many of the track's stretches meet there: 1, 2, 1 for three vertices.
        for (int32_t j = 0; j < n; ++j)
            m_vertexNames.push_back({Text(vertices, std::to_string(j).c_str()), j == 0 || j == n - 1 ? 1 : 2});
        track.vertexCount = n;
        m_stretchTotal += n - 1;
        m_tracks.push_back(track);
    }
    // Triggers come from the config alone, even when the tracks came from the cached soup.
    m_triggers.clear();
    const TagContainer triggers = config.GetSoup(Tag("attached-trigger"));
    const uint64_t m = triggers.IsNull() ? 0 : triggers.GetTagCount();
    for (uint64_t i = 0; i < m; ++i) {
        const TagContainer child = triggers.GetSoupAt(i);
        Trigger trigger;
        trigger.name = triggers.GetTagName(i).TextOrEmpty();
        trigger.radius = child.GetFloat(Tag("radius"), 2.0f);
        trigger.attachment = Text(child, "att");
        trigger.track = Text(child, "track");
        m_triggers.push_back(trigger);
    }
}

void MOSceneryWithTrackSpecParams::ReadSceneryTrackTags(const TagContainer& config, float build,
                                                        PrecacheInstance* precache)
{
    using namespace MOSceneryWithTrackSpecParamsLocal;
    // Mutex names are read before the junctions, which refer to them by name and store an index
    // into this list.
    m_mutexNames.clear();
    const TagContainer mutexes = config.GetSoup(Tag("mutexes"));
    const uint64_t mutexCount = mutexes.IsNull() ? 0 : mutexes.GetTagCount();
    // Names beyond kMaxMutexes are dropped, so a junction naming one of them finds no match and
    // keeps its default mutex.
    for (uint64_t i = 0; i < mutexCount && i < kMaxMutexes; ++i)
        m_mutexNames.push_back(mutexes.GetTagName(i).TextOrEmpty());
    // Kept because BuildSceneryCachedData reads the tracks again later without being given the
    // build.
    m_build = build;
    ReadAttachedTrack(config, build, precache);
    ReadMapObjectTags(config);
    m_junctionVertices.clear();
    if (HolvarBaseSpec::BuildHundredths(build) >= 250) {
        const TagContainer junctions = config.GetSoup(Tag("junction-vertices"));
        const uint64_t n = junctions.IsNull() ? 0 : junctions.GetTagCount();
        for (uint64_t i = 0; i < n; ++i) {
            const TagContainer child = junctions.GetSoupAt(i);
            JunctionVertex j;
            j.vertex = Text(child, "junction-vertex");
            j.leverMesh = MeshIndex(config, Text(child, "junction-lever-mesh"));
            const std::string mutex = Text(child, "junction-mutex");
            for (size_t k = 0; !mutex.empty() && k < m_mutexNames.size(); ++k)
                if (m_mutexNames[k] == mutex) {
                    j.mutex = int32_t(k);
                    break;
                }
            j.sharing[0] = child.GetInt(Tag("junction-mutex-sharing-left"), 0);
            j.sharing[1] = child.GetInt(Tag("junction-mutex-sharing-forward"), 0);
            j.sharing[2] = child.GetInt(Tag("junction-mutex-sharing-right"), 0);
            m_junctionVertices.push_back(j);
        }
    }
    // The member's present value is the default, so a value set before this read holds when the
    // tag is absent.
    m_useGradientTrack = config.GetInt(Tag("use-gradient-track"), m_useGradientTrack ? 1 : 0) != 0;
    m_threshold = config.GetFloat(Tag("track-attachment-threshold"), 0.1f);
    // Derived from the threshold (0.1 gives 0.01), so the two must change together.
    m_thresholdSquared = m_threshold * m_threshold;
}

bool MOSceneryWithTrackSpecParams::BuildSceneryCachedData()
{
    // The mutexes and junction vertices stay; the triggers are read again.
    if (m_stretchTotal == 0)
        ReadAttachedTrack(GetBaseSpec().GetConfig(), m_build, nullptr);
    return true;
}

void MOSceneryWithTrackSpecParams::CacheTrackFromMeshes(
    MeshObjectSpecMixin& meshes, MeshPrecacheSubject& subject, const char* kind,
    const std::function<TagContainer(const std::set<std::string>&)>& generate)
{
    using namespace MOSceneryWithTrackSpecParamsLocal;
    HolvarBaseSpec& spec = GetBaseSpec();
    if (ChildCount(spec.GetConfig().GetSoup(Tag("attached-track"))) != 0)
        return;
    std::set<std::string> names;
    // If a mesh did not load the names may be incomplete, so nothing is stored and an earlier
    // cached soup stays as it is.
    if (!meshes.CollectAttachmentPointNames(subject, names)) {
        char line[512];
        std::snprintf(line, sizeof line, "%s::BuildCachedData> no attached track derived for '%s': a mesh did not load",
                      kind, spec.GetDescription().Text());
        VoskLogContext::LogToCurrent(2, line, spec.GetKUID());
        return;
    }
    TagContainer tracks = generate(names);
    // Starts from the soup already cached, so that replacing "attached-track" leaves its other
    // tags in place.
    TagContainer cached = KOBGetCachedAssetSoup(spec.GetKUID(), "moswt", true);
    if (!cached.IsAssigned() || cached.IsNull())
        cached = TagContainer::MakeNew();
    cached.SetSoup(Tag("attached-track"), tracks);
    KOBMergeCachedAssetSoup(spec.GetKUID(), "moswt", cached);
}

// The keys "0" and "1" are the ones ReadAttachedTrack looks up, so the result reads back as one
// track of two end vertices and a single stretch.
TagContainer MOSceneryWithTrackSpecParams::MakeTrack(const std::string& from, const std::string& to,
                                                     const KUID& track, bool useAdjoiningTrackType)
{
    using namespace MOSceneryWithTrackSpecParamsLocal;
    TagContainer vertices = TagContainer::MakeNew();
    vertices.SetString(Tag("0"), Zel::PString(from.c_str()));
    vertices.SetString(Tag("1"), Zel::PString(to.c_str()));
    TagContainer child = TagContainer::MakeNew();
    child.SetSoup(Tag("vertices"), vertices);
    child.SetKUID(Tag("track"), track);
    child.SetInt(Tag("useadjoiningtracktype"), useAdjoiningTrackType ? 1 : 0);
    return child;
}
