/*
 * Builds the route and region specs from their configuration and finds one from the other. Both
 * constructors read the shared fields through ReadMapBase and then add their own. GetRegionSpec
 * first tries the route's "region" value as a KUID, then as a text matched against the available
 * regions, and keeps the result under m_regionLock. The free functions wrap the spec lookup with a
 * type filter and build the asset search that the region fallback uses.
 */
#include "specs/MapAssetSpec.h"

#include "filters/KOBFilterElementAssetID.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementString.h"
#include "assetapi/KOBAssetData.h"
#include "geo/GlobalCoordinates.h"
#include "kuid/KUIDSet.h"
#include "manager/KOBSpecLookup.h"

#include <cmath>
#include <cstring>

namespace MapAssetSpecLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// Converting a float outside the int32_t range is undefined, so the value is held to plus or minus
// 2000000000 first, and NaN or infinity gives 0. For example 1.9 gives 1, -1.9 gives -1 and 5e9
// gives 2000000000.
int32_t Truncated(float value)
{
    return std::isfinite(value) ? int32_t(std::trunc(std::fmax(std::fmin(value, 2.0e9f), -2.0e9f))) : 0;
}

} // namespace MapAssetSpecLocal

bool IsRegionSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const RegionAssetSpec*>(spec) != nullptr;
}

bool IsMapSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const MapAssetSpec*>(spec) != nullptr;
}

SpecReference FindRegionSpec(const KUID& kuid)
{
    SpecReference spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &IsRegionSpec, false, false);
    return spec;
}

SpecReference FindMapSpec(const KUID& kuid)
{
    SpecReference spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &IsMapSpec, false, false);
    return spec;
}

void FindAvailableAssets(const char* categories, const KUID* descendantOf, bool listing, KUIDSet& out)
{
    KOBFilterElementGroup group;
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kLocal));
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kLocallyAvailable));
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kLocallyEnabled));
    // The region search below leaves this condition out; listing a route's sessions asks for it.
    if (listing)
        group.Add(new KOBFilterElementBool(KOBFilterElementBool::kListingPrivilege));
    group.AddNot(new KOBFilterElementBool(KOBFilterElementBool::kObsolete));
    group.Add(new KOBFilterElementBool(KOBFilterElementBool::kCompatible));
    group.Add(new KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString(categories)));
    if (descendantOf)
        group.Add(new KOBFilterElementAssetID(KOBFilterElementAssetID::kAssetDescendent, *descendantOf));
    group.FindMatchingAssets(out);
}

CXString SpecReferenceText(const SpecReference& reference)
{
    const HolvarBaseSpec* spec = reference.As<HolvarBaseSpec>();
    if (!spec)
        return CXString("SpecReference<NULL>");
    CXString text("SpecReference{");
    text.AppendText(spec->GetDescription().Text());
    text.AppendText("}");
    return text;
}

MapAssetSpec::MapAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : MapSpec(kuid, accessor, config)
{
    // Has to run after the MapSpec constructor, because it reads the configuration, accessor and
    // build back from this object.
    ReadMapBase(*this);
    m_workingScale = MapAssetSpecLocal::Truncated(config.GetFloat(MapAssetSpecLocal::Tag("workingscale"), 0.0f));
    m_workingUnits = MapAssetSpecLocal::Truncated(config.GetFloat(MapAssetSpecLocal::Tag("workingunits"), 0.0f));
    m_fileBase = IsBuildAtLeast(2.5f) ? CXString("mapfile") : GetFileNameBase();
}

MapAssetSpec::~MapAssetSpec() = default;

// The lock covers only reads and writes of m_region, not the lookups. Two threads may therefore
// search at the same time; each returns what it found and the later one stays cached.
SpecReference MapAssetSpec::GetRegionSpec()
{
    const TagContainer& config = GetConfig();
    const KUID region = config.GetAsKUID(MapAssetSpecLocal::Tag("region"), KUID::Null());
    {
        std::lock_guard<std::mutex> hold(m_regionLock);
        // The KUID is compared because the cached region may have come from the text search.
        if (!region.IsNull() && m_region && m_region->GetKUID() == region)
            return m_region;
    }
    if (!region.IsNull()) {
        SpecReference found = FindRegionSpec(region);
        if (found) {
            std::lock_guard<std::mutex> hold(m_regionLock);
            m_region = found;
            return found;
        }
    }
    // Reached when the tag holds no KUID or its region could not be loaded; the same tag is now
    // read as text. The variable wanted points into name, so name must live as long as it is used.
    const Zel::PString name = config.GetString(MapAssetSpecLocal::Tag("region"));
    const char* wanted = name.TextOrEmpty();
    {
        std::lock_guard<std::mutex> hold(m_regionLock);
        if (m_region && std::strcmp(KOBGetAssetName(m_region->GetKUID()).Text(), wanted) == 0)
            return m_region;
    }
    KUIDSet regions;
    FindAvailableAssets("REGN", nullptr, false, regions);
    for (const KUID& candidate : regions) {
        const TagContainer candidateConfig = KOBGetAssetConfig(candidate);
        if (std::strcmp(candidateConfig.GetString(MapAssetSpecLocal::Tag("region")).TextOrEmpty(), wanted) != 0)
            continue;
        // A matching candidate whose spec cannot be loaded is passed over and the search goes on,
        // so the first loadable match in set order wins.
        SpecReference found = FindRegionSpec(candidate);
        if (found) {
            std::lock_guard<std::mutex> hold(m_regionLock);
            m_region = found;
            return found;
        }
    }
    return SpecReference();
}

// Gives the KUID of the region actually found, which can differ from the configured one after a
// text match, and null when there is none. A call may run the whole region search.
KUID MapAssetSpec::GetRegionKUID()
{
    const SpecReference region = GetRegionSpec();
    return region ? region->GetKUID() : KUID::Null();
}

// The location is created in the initialiser list, so it is never null when Load fills it or
// GetLocation dereferences it.
RegionAssetSpec::RegionAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : RegionSpec(kuid, accessor, config), m_location(std::make_unique<GlobalCoordinates>())
{
    ReadMapBase(*this);
    m_onTheRight = config.GetInt(MapAssetSpecLocal::Tag("ontheright"), 0) != 0;
    m_defaultJunction = config.GetAsKUID(MapAssetSpecLocal::Tag("defaultjunction"), kDefaultJunction);
    m_location->Load(config);
}

// Defaulted here because the header only forward-declares GlobalCoordinates, and the unique_ptr
// needs the complete type to delete it.
RegionAssetSpec::~RegionAssetSpec() = default;

const GlobalCoordinates& RegionAssetSpec::GetLocation() const
{
    return *m_location;
}
