/*
 * Reads the settings common to specs drawn along a spline and resolves the splines attached to
 * them by KUID. LinkList does the first lookup and stores a weak link with the KUID it found;
 * GetSpec later works from that pair and repeats the lookup when the link has cleared.
 * IsCompatibleTrack and the lookup helpers stand apart from that state.
 */
#include "specs/SplineBaseSpec.h"

#include "manager/KOBSpecLookup.h"
#include "specs/TrackSpec.h"

namespace {

Zel::PString SplineTag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace

SpecReference AttachedSpline::GetSpec()
{
    SpecReference spec = SpecReference::AcquireWatched(linked);
    // A null linkedKUID means that nothing has been linked yet or that the last lookup failed;
    // either way no new lookup is made here.
    if (spec || linkedKUID.IsNull())
        return spec;
    spec = GetSplineSpecByKUID(splineKUID);
    linked.Set(spec.Get());
    linkedKUID = spec ? spec->GetKUID() : KUID::Null();
    return spec;
}

SplineBaseSpec::SplineBaseSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : HolvarBaseSpec(kuid, accessor, config)
{
    plannerOnly = config.GetBool(SplineTag("planner-only"), false);
    if (IsBuildBelow(2.9f) && config.GetBool(SplineTag("invisible"), false))
        plannerOnly = true;
    // Depends on both ways of setting plannerOnly, so it has to come after them.
    visibleOnMinimap = !plannerOnly;
    std::vector<float> rgb;
    // Without exactly three values the colour stays all zero, alpha included.
    if (config.GetFloatArray(SplineTag("rgb"), rgb) && rgb.size() == 3) {
        for (int i = 0; i < 3; ++i)
            colour[i] = rgb[size_t(i)] / 255.0f;
        colour[3] = 1.0f;
    }
    isTrack = config.GetBool(SplineTag("istrack"), false);
    isRoad = config.GetBool(SplineTag("isroad"), false);
    isTunnel = config.GetBool(SplineTag("istunnel"), false);
    isSilent = config.GetBool(SplineTag("is_silent"), false);
    isFreeway = config.GetBool(SplineTag("isfreeway"), false);
    trafficSpeed = config.GetFloat(SplineTag("traffic-speed"), 10.0f);
    laneCount = config.GetInt(SplineTag("numlanes"), 0);
    carRate = config.GetFloat(SplineTag("carrate"), 0.0f);
    // Zero stays zero, but any other rate below 3 is raised to it: 1.5 becomes 3.
    if (carRate != 0.0f && carRate < 3.0f)
        carRate = 3.0f;
}

SplineBaseSpec::~SplineBaseSpec() = default;

bool SplineBaseSpec::LinkList(std::vector<std::unique_ptr<AttachedSpline>>& list)
{
    // The failing entry is cleared before the return, and the entries after it are left as they
    // were.
    for (auto& entry : list) {
        SpecReference spec = GetSplineSpecByKUID(entry->splineKUID);
        entry->linked.Set(spec.Get());
        entry->linkedKUID = spec ? spec->GetKUID() : KUID::Null();
        if (!spec)
            return false;
    }
    return true;
}

bool SplineBaseSpec::LinkSpecs()
{
    return HolvarBaseSpec::LinkSpecs() && LinkList(attachedSplines);
}

bool SplineBaseSpec::IsCompatibleTrack(const SplineBaseSpec& other) const
{
    if (!isTrack || !other.isTrack)
        return false;
    // The asset groups each is in: a shared one makes them compatible, and
    // an asset in no group is compatible with any.
    KUIDSet mine, theirs;
    const_cast<SplineBaseSpec&>(*this).CollectGroups(mine);
    const_cast<SplineBaseSpec&>(other).CollectGroups(theirs);
    if (mine.IsEmpty() || theirs.IsEmpty())
        return true;
    for (const KUID& kuid : mine)
        if (theirs.Contains(kuid))
            return true;
    return false;
}

bool IsSplineBaseSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const SplineBaseSpec*>(spec) != nullptr;
}

SpecReference GetSplineSpecByKUID(const KUID& kuid)
{
    SpecReference spec;
    // The lookup gets a local copy, so the caller's KUID cannot be changed by it.
    KUID wanted = kuid;
    if (!kuid.IsNull())
        KOBGetSpecFromAsset(spec, nullptr, wanted, &IsSplineBaseSpec, false, false);
    return spec;
}

SpecReference GetTrackSpecByKUID(const KUID& kuid)
{
    SpecReference spec;
    KUID wanted = kuid;
    if (!kuid.IsNull())
        KOBGetSpecFromAsset(spec, nullptr, wanted, &IsTrackSpec, false, false);
    return spec;
}
