#pragma once

#include "kinds/SpecKinds.h"
#include "spec/SpecReference.h"
#include "specs/MapBaseSpec.h"

#include <memory>
class KUIDSet;

#include <mutex>

// The spec of a route ("map"): the route files' base name ("mapfile" from
// build 2.5, else the asset file name the base spec read), the working scale
// and units ("workingscale", "workingunits", read as floats and truncated),
// everything a route shares with a region, and the route's region: the
// "region" KUID when it resolves, else the region asset whose "region" text
// equals this route's "region" text (cached once found).
class MapAssetSpec final : public MapSpec, public MapBaseSpec
{
public:
    MapAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~MapAssetSpec() override;

    int32_t GetWorkingScale() const { return m_workingScale; }
    int32_t GetWorkingUnits() const { return m_workingUnits; }
    // The base name of the route's files.
    const CXString& GetRouteFileBase() const { return m_fileBase; }

    SpecReference GetRegionSpec();
    KUID GetRegionKUID();

private:
    int32_t m_workingScale = 0;
    int32_t m_workingUnits = 0;
    CXString m_fileBase;
    std::mutex m_regionLock;
    SpecReference m_region;
};

// The spec of a region: a route's regional defaults. Besides everything of
// MapBaseSpec: which side road traffic drives on ("ontheright", non-zero:
// right), the junction new junctions get ("defaultjunction", default
// <kuid:-1:100553>) and the geographic location ("latitude", "longitude",
// "altitude").
class RegionAssetSpec final : public RegionSpec, public MapBaseSpec
{
public:
    static constexpr KUID kDefaultJunction{-1, 100553, 127};

    RegionAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    ~RegionAssetSpec() override;

    bool DrivesOnTheRight() const { return m_onTheRight; }
    const KUID& GetDefaultJunction() const { return m_defaultJunction; }
    const class GlobalCoordinates& GetLocation() const;

private:
    bool m_onTheRight = false;
    KUID m_defaultJunction = kDefaultJunction;
    std::unique_ptr<class GlobalCoordinates> m_location;
};

bool IsRegionSpec(const MarrowinSpec* spec);
bool IsMapSpec(const MarrowinSpec* spec);
// The region spec of a KUID with one use; empty when it is no region.
SpecReference FindRegionSpec(const KUID& kuid);
SpecReference FindMapSpec(const KUID& kuid);
// The KUIDs the standard availability search finds for a category text
// ("REGN", "SS|SG", ...), optionally among the descendants of one asset.
void FindAvailableAssets(const char* categories, const KUID* descendantOf, bool listing, KUIDSet& out);
// "SpecReference{<description>}" or "SpecReference<NULL>".
CXString SpecReferenceText(const SpecReference& reference);
