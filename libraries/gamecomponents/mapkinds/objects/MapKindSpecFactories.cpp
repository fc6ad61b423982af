/*
 * Ties asset kind names to the spec classes built for them, by registering one factory object per
 * name with the SpecsManager. A factory carries its kind name in the MWSpecFactory base and builds
 * a spec when its CreateSpec is called with an asset's KUID, accessor and config. Most kinds map
 * to one fixed class through a template, while the two scenery names choose their class from the
 * config. Registration also installs the bridge deck support for the whole program.
 */
#include "objects/MapKindSpecFactories.h"

#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"
#include "junctions/MOJunctionAssetSpec.h"
#include "products/ProductAssetSpec.h"
#include "scenery/MOBuildable.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOFixedTrackAssetSpec.h"
#include "scenery/MOIndustry.h"
#include "scenery/MOTurntable.h"
#include "signals/MOSignalAssetSpec.h"
#include "specs/BridgeAssetDecks.h"
#include "specs/BridgeAssetSpec.h"
#include "specs/ConsistAssetSpec.h"
#include "specs/ControlSetAssetSpec.h"
#include "specs/MapAssetSpec.h"
#include "specs/ProfileAssetSpec.h"
#include "specs/SavegameAssetSpec.h"
#include "trackside/MOTracksideAssetSpec.h"

#include <new>

namespace MapKindSpecFactoriesLocal {

// Spec must be constructible from a KUID, an accessor and a config, and its pointer must convert
// to MarrowinSpec; a kind that meets this needs only a registration line and no factory class.
template <typename Spec>
class KindFactory final : public MWSpecFactory
{
public:
    explicit KindFactory(const char* kind) : MWSpecFactory(kind) {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // With nothrow, a failed allocation returns null instead of throwing, so the result has to
        // be checked. An exception thrown inside the Spec constructor would still pass through.
        return new (std::nothrow) Spec(kuid, accessor, config);
    }
};

// Scenery with a "trackside" tag stands on the track; other scenery stays a
// plain map-object spec.
class TracksideSceneryFactory final : public MWSpecFactory
{
public:
    explicit TracksideSceneryFactory(const char* kind) : MWSpecFactory(kind) {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // Presence of the tag decides, not its value: "trackside" set to 0 still gives a
        // MOTracksideAssetSpec.
        if (config.HasTag(TagContainer::MakeTagName("trackside")))
            return new (std::nothrow) MOTracksideAssetSpec(kuid, accessor, config);
        return new (std::nothrow) MapObjectSpec(kuid, accessor, config);
    }
};

} // namespace MapKindSpecFactoriesLocal

void RegisterMapKindSpecFactories(SpecsManager& manager)
{
    using namespace MapKindSpecFactoriesLocal;
    manager.RegisterFactory(new TracksideSceneryFactory("scenery"));
    // Shares the class of "scenery", so a speed board without the "trackside" tag also becomes a
    // plain MapObjectSpec.
    manager.RegisterFactory(new TracksideSceneryFactory("mospeedboard"));
    manager.RegisterFactory(new KindFactory<MOTrackCircuitDetectorAssetSpec>("trackcircuitdetector"));
    manager.RegisterFactory(new KindFactory<MOTrackCircuitInsulatorAssetSpec>("trackcircuitinsulator"));
    manager.RegisterFactory(new KindFactory<MOSignalAssetSpec>("mosignal"));
    manager.RegisterFactory(new KindFactory<MOJunctionAssetSpec>("mojunction"));
    manager.RegisterFactory(new KindFactory<MOFixedTrackAssetSpec>("fixedtrack"));
    manager.RegisterFactory(new KindFactory<MOCrossingAssetSpec>("mocrossing"));
    manager.RegisterFactory(new KindFactory<MOTurntableAssetSpec>("turntable"));
    manager.RegisterFactory(new KindFactory<MOBuildableAssetSpec>("buildable"));
    manager.RegisterFactory(new KindFactory<MOIndustryAssetSpec>("industry"));
    manager.RegisterFactory(new KindFactory<ProductAssetSpec>("product"));
    manager.RegisterFactory(new KindFactory<MapAssetSpec>("map"));
    manager.RegisterFactory(new KindFactory<RegionAssetSpec>("region"));
    manager.RegisterFactory(new KindFactory<ProfileAssetSpec>("profile"));
    manager.RegisterFactory(new KindFactory<BridgeAssetSpec>("bridge"));
    // The track meshes build bridges' decks from these specs.
    BridgeAssetDecks::InstallForProgram();
    manager.RegisterFactory(new KindFactory<ConsistAssetSpec>("consist"));
    manager.RegisterFactory(new KindFactory<ControlSetAssetSpec>("controlset"));
    manager.RegisterFactory(new KindFactory<SavegameAssetSpec>("savegame"));
}
