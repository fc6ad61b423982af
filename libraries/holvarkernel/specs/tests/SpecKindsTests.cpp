/*
 * Checks which spec class a configuration gets from the kind table, and what the created spec
 * reads from its text. Each test passes configuration text to Made, which creates a spec through
 * the fixture's manager under a new KUID and reports its dynamic type. The expected classes are
 * compared with the table in both directions: a listed kind must give its class, and a table row
 * without a case fails. The tests stop at creation, so the script test reads the settings itself.
 */
#include "SpecsTestSupport.h"

#include <set>
#include <typeindex>
#include <typeinfo>

namespace {

using specstest::SpecsFixture;

class SpecKinds : public SpecsFixture
{
protected:
    // The class the configuration's spec gets, or none.
    std::type_index Made(const std::string& config, SpecReference* keep = nullptr)
    {
        // A KUID used twice could be answered from the manager's cache with the earlier spec and
        // its class. The counter is raised first, so the calls use 401:1, 401:2 and so on.
        const KUID kuid(401, ++m_next, 0);
        SpecReference spec = manager->CreateSpec(kuid, nullptr, Config(config));
        // typeid of a dereferenced pointer gives the class of the object itself, not of the
        // pointer. An empty reference must not be dereferenced, so it is reported as void, which
        // equals no spec class.
        const std::type_index type = spec ? std::type_index(typeid(*spec.Get())) : std::type_index(typeid(void));
        if (keep)
            *keep = spec;
        return type;
    }
    int32_t m_next = 0;
};

TEST_F(SpecKinds, EveryKindIsRegisteredOnceInTheTablesOrder)
{
    const SpecKindRow* rows = GetSpecKindTable();
    EXPECT_EQ(manager->GetFactoryCount(), uint64_t(kSpecKindCount));
    std::set<std::string> kinds;
    // insert().second is false for a name already in the set, so a duplicate kind fails with its
    // name.
    for (uint32_t i = 0; i < kSpecKindCount; ++i)
        EXPECT_TRUE(kinds.insert(rows[i].kindName).second) << rows[i].kindName;
    // These positions pin the order: a row inserted ahead of them fails here even when the names
    // stay unique.
    EXPECT_STREQ(rows[0].kindName, "scenery");
    EXPECT_STREQ(rows[7].factoryName, "BridgeFactory");
    EXPECT_STREQ(rows[43].kindName, "mospeedboard");
    EXPECT_STREQ(rows[45].kindName, "buildable");
}

TEST_F(SpecKinds, EachKindGetsItsClass)
{
    struct Case
    {
        const char* config;
        std::type_index type;
    };
    // For scenery and mospeedboard a trackside tag picks MOTracksideSpec by its presence:
    // "trackside 0" and an empty block both do. water and water2 share one class.
    const Case cases[] = {
        {"kind \"scenery\"\n", typeid(MapObjectSpec)},
        {"kind \"scenery\"\ntrackside 0\n", typeid(MOTracksideSpec)},
        {"kind \"texture\"\n", typeid(TextureSpec)},
        {"kind \"texture-group\"\n", typeid(TextureGroupSpec)},
        {"kind \"groundtexture\"\n", typeid(GroundTextureSpec)},
        {"kind \"library\"\n", typeid(GSOLibrarySpec)},
        {"kind \"oru-render-plugin\"\n", typeid(GSOLibraryRenderPluginSpec)},
        {"kind \"mesh\"\n", typeid(MeshObjectSpec)},
        {"kind \"bridge\"\n", typeid(BridgeSpec)},
        {"kind \"map\"\n", typeid(MapSpec)},
        {"kind \"profile\"\n", typeid(ProfileSpec)},
        {"kind \"savegame\"\n", typeid(SavegameSpec)},
        {"kind \"testtrack-course\"\n", typeid(TestTrackCourseSpec)},
        {"kind \"traincar\"\n", typeid(MOVehicleSpec)},
        {"kind \"engine\"\n", typeid(EngineAssetSpec)},
        {"kind \"steam-engine\"\n", typeid(SteamEngineAssetSpec)},
        {"kind \"enginesound\"\n", typeid(EngineSoundSpec)},
        {"kind \"hornsound\"\n", typeid(HornSoundSpec)},
        {"kind \"soundset\"\n", typeid(SoundSetSpec)},
        {"kind \"region\"\n", typeid(RegionSpec)},
        {"kind \"bogey\"\n", typeid(BogeySpec)},
        {"kind \"pantograph\"\n", typeid(PantographSpec)},
        {"kind \"interior\"\n", typeid(TrainInteriorSpec)},
        {"kind \"mojunction\"\n", typeid(MOJunctionSpec)},
        {"kind \"mosignal\"\n", typeid(MOSignalSpec)},
        {"kind \"mocrossing\"\n", typeid(MOCrossingSpec)},
        {"kind \"turntable\"\n", typeid(MOTurntableSpec)},
        {"kind \"behavior\"\n", typeid(ScenarioBehaviorSpec)},
        {"kind \"behavior-template\"\n", typeid(ScenarioBehaviorTemplateSpec)},
        {"kind \"drivercharacter\"\n", typeid(DriverSpec)},
        {"kind \"drivercommand\"\n", typeid(DriverCommandSpec)},
        {"kind \"consist\"\n", typeid(ConsistSpec)},
        {"kind \"controlset\"\n", typeid(ControlSetSpec)},
        {"kind \"environment\"\n", typeid(EnvironmentSpec)},
        {"kind \"water\"\n", typeid(WaterSpec)},
        {"kind \"water2\"\n", typeid(WaterSpec)},
        {"kind \"ui-texture-group\"\n", typeid(JUITextureSpec)},
        {"kind \"trackcircuitdetector\"\n", typeid(MOTrackCircuitDetectorSpec)},
        {"kind \"trackcircuitinsulator\"\n", typeid(MOTrackCircuitInsulatorSpec)},
        {"kind \"product-category\"\n", typeid(ProductCategorySpec)},
        {"kind \"product\"\n", typeid(ProductSpec)},
        {"kind \"gameplaymenu\"\n", typeid(GSOGameplayMenuSpec)},
        {"kind \"groundbrush\"\n", typeid(GroundBrushSpec)},
        {"kind \"fixedtrack\"\n", typeid(MOFixedTrackSpec)},
        {"kind \"mospeedboard\"\n", typeid(MapObjectSpec)},
        {"kind \"mospeedboard\"\ntrackside\n{\n}\n", typeid(MOTracksideSpec)},
        {"kind \"industry\"\n", typeid(MOIndustrySpec)},
        {"kind \"buildable\"\n", typeid(MOBuildableSpec)},
        // Kind names are compared exactly; anything else is a plain base spec.
        {"kind \"Scenery\"\n", typeid(HolvarBaseSpec)},
        {"kind \"no-such-kind\"\n", typeid(HolvarBaseSpec)},
        {"name \"no kind\"\n", typeid(HolvarBaseSpec)},
    };
    std::set<std::string> covered;
    for (const Case& c : cases) {
        EXPECT_EQ(Made(c.config), c.type) << c.config;
        // The kind is read back from the parsed text, so this set follows the cases without a
        // second list.
        covered.insert(Config(c.config).GetString(TagContainer::MakeTagName("kind")).TextOrEmpty());
    }
    // The reverse check: a row added to the kind table without a case above fails here.
    for (uint32_t i = 0; i < kSpecKindCount; ++i)
        EXPECT_TRUE(covered.count(GetSpecKindTable()[i].kindName)) << GetSpecKindTable()[i].kindName;
}

TEST_F(SpecKinds, TheChoicesCarryWhatTheyRead)
{
    SpecReference course;
    Made("kind \"testtrack-course\"\nduration 45\n", &course);
    ASSERT_TRUE(course.As<TestTrackCourseSpec>());
    EXPECT_EQ(course.As<TestTrackCourseSpec>()->GetDuration(), 45);
}

TEST_F(SpecKinds, DefaultScriptsOfKindsThatHaveOne)
{
    struct Case
    {
        const char* config;
        const char* library;
        const char* className;
        bool core;
    };
    // The first three name no script and get their kind's default from the core library; a
    // trackside tag changes that default for scenery. behavior has none, so its names stay empty.
    // In the last the configuration wins: "My.gs" becomes "my.gsl", the class name keeps its case
    // and the core flag is off.
    const Case cases[] = {
        {"kind \"behavior-template\"\n", "scenariobehaviortemplate.gsl", "ScenarioBehaviorTemplate", true},
        {"kind \"scenery\"\n", "meshobject.gsl", "MeshObject", true},
        {"kind \"scenery\"\ntrackside 1\n", "trackside.gsl", "Trackside", true},
        {"kind \"behavior\"\n", "", "", false},
        {"kind \"behavior-template\"\nscript \"My.gs\"\nclass \"Mine\"\n", "my.gsl", "Mine", false},
    };
    for (const Case& c : cases) {
        SpecReference spec;
        Made(c.config, &spec);
        HolvarBaseSpec* base = spec.As<HolvarBaseSpec>();
        ASSERT_TRUE(base) << c.config;
        // Creating a spec does not initialise it, so the settings are read here before the getters
        // are asked.
        base->ReadScriptSettings();
        EXPECT_STREQ(base->GetScriptLibraryName().TextOrEmpty(), c.library) << c.config;
        EXPECT_STREQ(base->GetScriptClassName().TextOrEmpty(), c.className) << c.config;
        EXPECT_EQ((base->GetScriptFlags() & HolvarBaseSpec::kScriptCoreLibrary) != 0, c.core) << c.config;
    }
}

} // namespace
