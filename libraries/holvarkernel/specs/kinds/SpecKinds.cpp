/*
 * Maps each asset kind name to a factory that makes the spec class for it. Most factories come
 * from one template through a macro; scenery has its own, which chooses between two classes by
 * looking at the configuration. The table kFactories ties a factory's class name, its kind and a
 * function that makes it into one row. At start-up RegisterSpecFactories walks that table and
 * hands a new factory per row to the manager, while GetSpecKindTable gives out the names alone.
 * The last function is a lookup by KUID limited to texture groups.
 */
#include "kinds/SpecKinds.h"

#include "manager/KOBSpecLookup.h"
#include "manager/MWSpecFactory.h"
#include "manager/SpecsManager.h"

#include <new>

namespace {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// A factory for kinds whose spec class is fixed by the kind alone. Spec needs a constructor taking
// the KUID, the accessor and the configuration.
template <typename Spec>
class TSpecFactory : public MWSpecFactory
{
public:
    explicit TSpecFactory(const char* kind) : MWSpecFactory(kind) {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        // A failed allocation gives null instead of an exception, so callers must check the
        // result.
        return new (std::nothrow) Spec(kuid, accessor, config);
    }
};

// Each use defines a default-constructible class with a name of its own. Make needs the default
// constructor, and ROW turns the class name into text for the table.
#define VOSK_SPEC_FACTORY(Factory, Spec, kind)                                                                        \
    class Factory final : public TSpecFactory<Spec>                                                                    \
    {                                                                                                                  \
    public:                                                                                                            \
        Factory() : TSpecFactory<Spec>(kind) {}                                                                        \
    };

// Scenery is the case where the kind does not settle the class: a "trackside" tag in the
// configuration gives a MOTracksideSpec, and its absence a MapObjectSpec. The two differ in the
// core script they set as default. Only the presence of the tag counts here, not its value.
class ScenerySpecFactory : public MWSpecFactory
{
public:
    ScenerySpecFactory() : MWSpecFactory("scenery") {}
    MarrowinSpec* CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config) override
    {
        if (config.HasTag(Tag("trackside")))
            return new (std::nothrow) MOTracksideSpec(kuid, accessor, config);
        return new (std::nothrow) MapObjectSpec(kuid, accessor, config);
    }

protected:
    // Lets a derived factory keep the choice of class under another kind name. The public
    // constructor runs first and sets "scenery", then SetKindName replaces it.
    explicit ScenerySpecFactory(const char* kind) : ScenerySpecFactory() { SetKindName(kind); }
};

// Inherits CreateSpec unchanged, so a speed board too becomes a MOTracksideSpec or a MapObjectSpec
// depending on its "trackside" tag.
class MOSpeedBoardFactory final : public ScenerySpecFactory
{
public:
    MOSpeedBoardFactory() : ScenerySpecFactory("mospeedboard") {}
};

// The spec classes must be complete here, since the template creates them. Two kinds may share one
// class, as "water" and "water2" do with WaterSpec, but each still needs a factory of its own to
// carry its kind name.
VOSK_SPEC_FACTORY(TextureFactory, TextureSpec, "texture")
VOSK_SPEC_FACTORY(TextureGroupSpecFactory, TextureGroupSpec, "texture-group")
VOSK_SPEC_FACTORY(GroundTextureFactory, GroundTextureSpec, "groundtexture")
VOSK_SPEC_FACTORY(GSOLibraryFactory, GSOLibrarySpec, "library")
VOSK_SPEC_FACTORY(GSOLibraryRenderPluginFactory, GSOLibraryRenderPluginSpec, "oru-render-plugin")
VOSK_SPEC_FACTORY(MeshObjectSpecFactory, MeshObjectSpec, "mesh")
VOSK_SPEC_FACTORY(MapFactory, MapSpec, "map")
VOSK_SPEC_FACTORY(ProfileFactory, ProfileSpec, "profile")
VOSK_SPEC_FACTORY(SavegameFactory, SavegameSpec, "savegame")
VOSK_SPEC_FACTORY(TestTrackCourseFactory, TestTrackCourseSpec, "testtrack-course")
VOSK_SPEC_FACTORY(MOVehicleFactory, MOVehicleSpec, "traincar")
VOSK_SPEC_FACTORY(EngineFactory, EngineAssetSpec, "engine")
VOSK_SPEC_FACTORY(SteamEngineFactory, SteamEngineAssetSpec, "steam-engine")
VOSK_SPEC_FACTORY(EngineSoundFactory, EngineSoundSpec, "enginesound")
VOSK_SPEC_FACTORY(HornSoundFactory, HornSoundSpec, "hornsound")
VOSK_SPEC_FACTORY(SoundSetFactory, SoundSetSpec, "soundset")
VOSK_SPEC_FACTORY(RegionFactory, RegionSpec, "region")
VOSK_SPEC_FACTORY(BridgeFactory, BridgeSpec, "bridge")
VOSK_SPEC_FACTORY(BogeyFactory, BogeySpec, "bogey")
VOSK_SPEC_FACTORY(PantographFactory, PantographSpec, "pantograph")
VOSK_SPEC_FACTORY(TrainInteriorFactory, TrainInteriorSpec, "interior")
VOSK_SPEC_FACTORY(MOJunctionFactory, MOJunctionSpec, "mojunction")
VOSK_SPEC_FACTORY(MOSignalFactory, MOSignalSpec, "mosignal")
VOSK_SPEC_FACTORY(MOCrossingFactory, MOCrossingSpec, "mocrossing")
VOSK_SPEC_FACTORY(MOTurntableFactory, MOTurntableSpec, "turntable")
VOSK_SPEC_FACTORY(ScenarioBehaviorFactory, ScenarioBehaviorSpec, "behavior")
VOSK_SPEC_FACTORY(ScenarioBehaviorTemplateFactory, ScenarioBehaviorTemplateSpec, "behavior-template")
VOSK_SPEC_FACTORY(DriverFactory, DriverSpec, "drivercharacter")
VOSK_SPEC_FACTORY(DriverCommandSpecFactory, DriverCommandSpec, "drivercommand")
VOSK_SPEC_FACTORY(ConsistFactory, ConsistSpec, "consist")
VOSK_SPEC_FACTORY(ControlSetFactory, ControlSetSpec, "controlset")
VOSK_SPEC_FACTORY(EnvironmentFactory, EnvironmentSpec, "environment")
VOSK_SPEC_FACTORY(WaterFactory, WaterSpec, "water")
VOSK_SPEC_FACTORY(Water2Factory, WaterSpec, "water2")
VOSK_SPEC_FACTORY(JUITextureSpecFactory, JUITextureSpec, "ui-texture-group")
VOSK_SPEC_FACTORY(MOTrackCircuitDetectorFactory, MOTrackCircuitDetectorSpec, "trackcircuitdetector")
VOSK_SPEC_FACTORY(MOTrackCircuitInsulatorFactory, MOTrackCircuitInsulatorSpec, "trackcircuitinsulator")
VOSK_SPEC_FACTORY(ProductCategoryFactory, ProductCategorySpec, "product-category")
VOSK_SPEC_FACTORY(ProductFactory, ProductSpec, "product")
VOSK_SPEC_FACTORY(GSOGameplayMenuFactory, GSOGameplayMenuSpec, "gameplaymenu")
VOSK_SPEC_FACTORY(GroundBrushFactory, GroundBrushSpec, "groundbrush")
VOSK_SPEC_FACTORY(MOFixedTrackFactory, MOFixedTrackSpec, "fixedtrack")
VOSK_SPEC_FACTORY(MOIndustryFactory, MOIndustrySpec, "industry")
VOSK_SPEC_FACTORY(MOBuildableFactory, MOBuildableSpec, "buildable")

#undef VOSK_SPEC_FACTORY

using MakeFactory = MWSpecFactory* (*)();
// Gives every factory class a plain function of one signature, so that the table can hold a
// pointer to it. Null when the allocation fails.
template <typename Factory>
MWSpecFactory* Make()
{
    return new (std::nothrow) Factory();
}

// The public pair of names is kept as one member so that GetSpecKindTable can copy it without
// exposing the function pointer.
struct FactoryRow
{
    SpecKindRow row;
    MakeFactory make;
};

// The kind is written here and again in the factory's constructor, and nothing compares the two,
// so a change to one must be made in the other.
#define ROW(Factory, kind) {{#Factory, kind}, &Make<Factory>}
// The order of the rows is the order of registration. A new kind needs a row here and a higher
// kSpecKindCount: too many rows do not compile, but too few leave a trailing row with null
// pointers, and RegisterSpecFactories would call its null make.
const FactoryRow kFactories[kSpecKindCount] = {
    ROW(ScenerySpecFactory, "scenery"),
    ROW(TextureFactory, "texture"),
    ROW(TextureGroupSpecFactory, "texture-group"),
    ROW(GroundTextureFactory, "groundtexture"),
    ROW(GSOLibraryFactory, "library"),
    ROW(GSOLibraryRenderPluginFactory, "oru-render-plugin"),
    ROW(MeshObjectSpecFactory, "mesh"),
    ROW(BridgeFactory, "bridge"),
    ROW(MapFactory, "map"),
    ROW(ProfileFactory, "profile"),
    ROW(SavegameFactory, "savegame"),
    ROW(TestTrackCourseFactory, "testtrack-course"),
    ROW(MOVehicleFactory, "traincar"),
    ROW(EngineFactory, "engine"),
    ROW(SteamEngineFactory, "steam-engine"),
    ROW(EngineSoundFactory, "enginesound"),
    ROW(HornSoundFactory, "hornsound"),
    ROW(SoundSetFactory, "soundset"),
    ROW(RegionFactory, "region"),
    ROW(BogeyFactory, "bogey"),
    ROW(PantographFactory, "pantograph"),
    ROW(TrainInteriorFactory, "interior"),
    ROW(MOJunctionFactory, "mojunction"),
    ROW(MOSignalFactory, "mosignal"),
    ROW(MOCrossingFactory, "mocrossing"),
    ROW(MOTurntableFactory, "turntable"),
    ROW(ScenarioBehaviorFactory, "behavior"),
    ROW(ScenarioBehaviorTemplateFactory, "behavior-template"),
    ROW(DriverFactory, "drivercharacter"),
    ROW(DriverCommandSpecFactory, "drivercommand"),
    ROW(ConsistFactory, "consist"),
    ROW(ControlSetFactory, "controlset"),
    ROW(EnvironmentFactory, "environment"),
    ROW(WaterFactory, "water"),
    ROW(Water2Factory, "water2"),
    ROW(JUITextureSpecFactory, "ui-texture-group"),
    ROW(MOTrackCircuitDetectorFactory, "trackcircuitdetector"),
    ROW(MOTrackCircuitInsulatorFactory, "trackcircuitinsulator"),
    ROW(ProductCategoryFactory, "product-category"),
    ROW(ProductFactory, "product"),
    ROW(GSOGameplayMenuFactory, "gameplaymenu"),
    ROW(GroundBrushFactory, "groundbrush"),
    ROW(MOFixedTrackFactory, "fixedtrack"),
    ROW(MOSpeedBoardFactory, "mospeedboard"),
    ROW(MOIndustryFactory, "industry"),
    ROW(MOBuildableFactory, "buildable"),
};
#undef ROW

} // namespace

TestTrackCourseSpec::TestTrackCourseSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : HolvarBaseSpec(kuid, accessor, config), m_duration(config.GetInt(Tag("duration"), 0))
{
}

// The names are copied once, on the first call, into static storage; the language makes that first
// call exclusive between threads. The pointer stays valid until the program ends, and the table
// has no end marker, so readers must stop at kSpecKindCount.
const SpecKindRow* GetSpecKindTable()
{
    static const SpecKindRow* rows = [] {
        static SpecKindRow table[kSpecKindCount];
        for (uint32_t i = 0; i < kSpecKindCount; ++i)
            table[i] = kFactories[i].row;
        return table;
    }();
    return rows;
}

// A factory that could not be allocated is skipped and the rest are still registered, so its kind
// is then missing from the manager.
void RegisterSpecFactories(SpecsManager& manager)
{
    for (const FactoryRow& row : kFactories)
        if (MWSpecFactory* factory = row.make())
            manager.RegisterFactory(factory);
}

// The lookup writes the resolved KUID back into its argument, so it works on a copy and the
// caller's stays unchanged. Any nonzero flags value skips linking. Passing no session list leaves
// the choice of list to the session hook.
SpecReference& GetSpecFromAsset(SpecReference& out, const KUID& kuid, uint32_t flags)
{
    SpecReference found;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(found, nullptr, wanted, &SpecTypeTestFor<TextureGroupSpec>, false, flags != 0);
    out = found; // one use of its own; the temporary's goes when it does
    return out;
}
