/*
 * Turns a spec's config tags into trackside values and flag bits, and decides whether an object
 * may stand on a given stretch. For placement it collects the allowed groups, then asks a test
 * whether the stretch's track belongs to one of them. That test is the one installed through
 * SetTrackGroupTest or, when there is none, a lookup of the track's spec.
 */
#include "trackside/MOTracksideSpecParams.h"

#include "containers/TagContainer.h"
#include "graph/TrackStretch.h"
#include "kinds/SpecKinds.h"
#include "kuid/KUIDSet.h"
#include "manager/KOBSpecLookup.h"

#include <mutex>

namespace MOTracksideSpecParamsLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// A track whose spec is not found belongs to no group, so placement on it is refused.
bool SpecManagerGroupTest(const KUID& track, const KUIDSet& groups)
{
    SpecReference spec;
    KUID wanted = track;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
    HolvarBaseSpec* base = spec.As<HolvarBaseSpec>();
    return base && base->IsInAnyGroup(groups);
}

std::mutex g_testLock;
MOTracksideSpecParams::TrackGroupTest g_test;

} // namespace MOTracksideSpecParamsLocal

MOTracksideSpecParams::MOTracksideSpecParams()
{
    // A trackside kind: its objects are placed by their track position, not moved freely.
    SetFlagBit(MapKindBase::kBitTracksideKind, true);
    for (int bit : {2, 3, 5, 6})
        SetFlagBit(bit, false);
}

void MOTracksideSpecParams::ReadTracksideTags(const TagContainer& config)
{
    using MOTracksideSpecParamsLocal::Tag;
    ReadMapObjectTags(config);
    m_values.trackOffset = config.GetFloat(Tag("trackside"), 0.0f);
    // The flag records that the tag is there, whatever its value: a "speedlimit" of 0 still sets
    // it.
    if (config.HasTag(Tag("speedlimit"))) {
        m_values.speedLimit = config.GetFloat(Tag("speedlimit"), 100.0f);
        SetFlagBit(kBitSpeedLimit, true);
    }
    if (config.HasTag(Tag("buffer-speed"))) {
        m_values.bufferSpeed = config.GetFloat(Tag("buffer-speed"), 0.0f);
        SetFlagBit(kBitBufferSpeed, true);
    }
    m_values.followGradient = uint32_t(config.GetInt(Tag("follow-gradient"), 0));
    // Unlike the two bits above, which are only ever set here, these are also cleared when the tag
    // is absent or 0.
    SetFlagBit(kBitTrackMark, config.GetInt(Tag("trackmark"), 0) != 0);
    SetFlagBit(kBitSearchLimit, config.GetInt(Tag("search-limit"), 0) != 0);
}

void MOTracksideSpecParams::CollectPlaceableGroups(KUIDSet& groups)
{
    HolvarBaseSpec& spec = GetBaseSpec();
    if (spec.IsBuildAtLeast(3.5f)) {
        const TagContainer list =
            spec.GetConfig().GetSoup(MOTracksideSpecParamsLocal::Tag("placeable-on-splines-of-group"));
        const uint64_t count = list.GetTagCount();
        for (uint64_t i = 0; i < count; ++i) {
            const KUID group = list.GetAsKUID(list.GetTagName(i), KUID::Null());
            // Entries that give no KUID are skipped, so a list of nothing else counts as empty and
            // gets the default group below.
            if (!group.IsNull())
                groups.Insert(group);
        }
    }
    if (groups.Size() == 0)
        groups.Insert(kDefaultPlaceableGroup);
}

bool MOTracksideSpecParams::CanPlaceOnStretch(TrackStretch* stretch)
{
    if (!stretch)
        return false;
    KUIDSet groups;
    CollectPlaceableGroups(groups);
    TrackGroupTest test;
    {
        // The test is copied under the lock and called after its release, so a slow test holds up
        // no one and may itself call SetTrackGroupTest without deadlock.
        std::lock_guard<std::mutex> hold(MOTracksideSpecParamsLocal::g_testLock);
        test = MOTracksideSpecParamsLocal::g_test;
    }
    return test ? test(stretch->GetTrackKUID(), groups)
                : MOTracksideSpecParamsLocal::SpecManagerGroupTest(stretch->GetTrackKUID(), groups);
}

// Passing an empty test brings back the spec lookup.
void MOTracksideSpecParams::SetTrackGroupTest(TrackGroupTest test)
{
    std::lock_guard<std::mutex> hold(MOTracksideSpecParamsLocal::g_testLock);
    MOTracksideSpecParamsLocal::g_test = std::move(test);
}
