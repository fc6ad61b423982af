/*
 * Picks the spec class for an asset from its kind, its build and, for older track, its mesh tags.
 * Each factory gives its kind's name to the base class and constructs a spec on request from the
 * same three arguments. The registration function hands one of each to the manager and then
 * installs the vertex maker.
 */
#include "specs/TrackMeshSpecs.h"

#include "junction/JunctionGeometry.h"
#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"
#include "specs/SplineSpec29.h"
#include "specs/TrackSoundSpec.h"
#include "specs/TrackSpec.h"

#include <new>

namespace {

// A build of 2.90 becomes 290, so builds compare as whole numbers. Without the tag the build
// counts as 130, which sends "track" to the older classes and gives no procedural spec.
int32_t TrackMeshFactoryBuild(const TagContainer& config)
{
    return HolvarBaseSpec::BuildHundredths(config.GetFloat(TagContainer::MakeTagName("holvar-build"), 1.3f));
}

class TrackFactory final : public MWSpecFactory
{
public:
    TrackFactory() : MWSpecFactory("track") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        if (TrackMeshFactoryBuild(config) >= 290)
            return new (std::nothrow) SplineSpec29(kuid, accessor, config);
        const Zel::PString chunky = config.GetString(TagContainer::MakeTagName("chunky_mesh"));
        const Zel::PString unit = config.GetString(TagContainer::MakeTagName("unit_mesh"));
        // Tested first, so a config with both mesh tags gets the chunky spec.
        if (chunky.Length() != 0)
            return new (std::nothrow) ChunkyTrackSpec(kuid, accessor, config);
        if (unit.Length() != 0)
            return new (std::nothrow) MeshReducingTrackSpec(kuid, accessor, config, unit);
        // As in the other branches, a failed allocation gives null instead of throwing, so the
        // caller must be ready for null.
        return new (std::nothrow) TrackSpec(kuid, accessor, config);
    }
};

class ProceduralTrackFactory final : public MWSpecFactory
{
public:
    ProceduralTrackFactory() : MWSpecFactory("procedural-track") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        if (TrackMeshFactoryBuild(config) < 390)
            return nullptr;
        return new (std::nothrow) SplineSpec29ProceduralTrack(kuid, accessor, config);
    }
};

class TrackSoundFactory final : public MWSpecFactory
{
public:
    TrackSoundFactory() : MWSpecFactory("tracksound") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        return new (std::nothrow) TrackSoundSpec(kuid, accessor, config);
    }
};

} // namespace

void RegisterTrackMeshSpecFactories(SpecsManager& manager)
{
    manager.RegisterFactory(new TrackFactory);
    manager.RegisterFactory(new ProceduralTrackFactory);
    manager.RegisterFactory(new TrackSoundFactory);
    // Switch vertices of procedural track make their geometry from its specs.
    JunctionGeometry::InstallVertexMaker();
}
