#include "LogContextCapture.h"
#include "MapObjectAssetSpec.h"
#include "MapObject.h"
#include "MapObjectStub.h"
#include "trackside/MOTracksideAssetSpec.h"
#include "assetapi/KOBAssetData.h"
#include "interface/RenderInterfaceValues.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

TagContainer SceneryConfig(const std::string& extra)
{
    const std::string text = "kind \"scenery\"\nholvar-build 3.5\n" + extra +
                             "mesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n";
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

std::unique_ptr<MapObjectAssetSpec> Make(const std::string& extra, int32_t content)
{
    auto spec = std::make_unique<MapObjectAssetSpec>(KUID(800, content, 0), nullptr, SceneryConfig(extra));
    spec->Init();
    return spec;
}

} // namespace

TEST(MapObjectAssetSpec, PlainSceneryIsSimpleAndMakesStubsWithItsParams)
{
    auto spec = Make("autoname 1\nheight-range -1,4\n", 1);
    EXPECT_TRUE(spec->IsSimple());
    EXPECT_EQ(spec->GetMeshCount(), 1u);
    EXPECT_FLOAT_EQ(spec->GetPlacement().heightMax, 4.0f);
    std::unique_ptr<MapKindBase> object(spec->CreateObject(nullptr));
    auto* stub = dynamic_cast<MapObjectStub*>(object.get());
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->GetAssetKUID(), KUID(800, 1, 0));
    EXPECT_TRUE(stub->HasFlagBit(26)) << "autoname from the spec";
    EXPECT_TRUE(stub->HasFlagBit(5));
}

TEST(MapObjectAssetSpec, SpecsWithScriptsTriggersEmittersOrSnappingAreNotSimple)
{
    const char* const extras[] = {"script \"tower.gs\"\n", "trigger 1\n", "smoke0\n{\n  rate 1\n}\n", "snapgrid 4\n",
                                  "interior <kuid:800:99>\n"};
    int32_t content = 10;
    for (const char* extra : extras) {
        auto spec = Make(extra, content++);
        EXPECT_FALSE(spec->IsSimple()) << extra;
        std::unique_ptr<MapKindBase> object(spec->ConstructObject(nullptr));
        EXPECT_NE(dynamic_cast<MapObject*>(object.get()), nullptr) << extra << ": a full map object";
    }
}

// Plain scenery runs the core "MapObject" class only with a smoke emitter or
// an interior; other scenery has no class, which is known at once, so its
// Init keeps "no profile data" for the asset without waiting for a precache.
TEST(MapObjectAssetSpec, OnlyEmittersOrAnInteriorGiveSceneryTheCoreClass)
{
    const struct
    {
        const char* extra;
        const char* library;
    } cases[] = {
        {"", ""},
        {"smoke0\n{\n  rate 1\n}\n", "MapObject.gsl"},
        {"interior <kuid:800:99>\n", "MapObject.gsl"},
        {"script \"tower.gs\"\n", "tower.gsl"},
    };
    int32_t content = 40;
    for (const auto& c : cases) {
        auto spec = Make(c.extra, content);
        spec->ReadScriptSettings();
        EXPECT_STREQ(spec->GetScriptLibraryName().TextOrEmpty(), c.library) << c.extra;
        const TagContainer cached = KOBGetCachedAssetSoup(KUID(800, content, 0), ".mapobject", false);
        const bool known = cached.IsAssigned() && !cached.IsNull();
        EXPECT_EQ(known, *c.library == 0) << c.extra << ": only no class is known without the scripts";
        if (known) {
            EXPECT_FALSE(cached.GetBool(TagContainer::MakeTagName("has-profile-data"), true));
        }
        EXPECT_FALSE(spec->HasFlagBit(MapKindBase::kBitProfileData)) << c.extra;
        ++content;
    }
}

// Per-session profile data comes from the asset's cached precache result,
// not from its configuration; an object that has it is never a stub.
TEST(MapObjectAssetSpec, ProfileDataFromTheCachedPrecacheMakesASpecNotSimple)
{
    EXPECT_TRUE(Make("has-profile-data 1\n", 20)->IsSimple()) << "not a configuration tag";
    TagContainer cached = TagContainer::MakeNew();
    cached.SetBool(TagContainer::MakeTagName("has-profile-data"), true);
    KOBMergeCachedAssetSoup(KUID(800, 21, 0), ".mapobject", cached);
    auto spec = Make("", 21);
    EXPECT_TRUE(spec->HasFlagBit(MapKindBase::kBitProfileData));
    EXPECT_FALSE(spec->IsSimple());
    std::unique_ptr<MapKindBase> object(spec->ConstructObject(nullptr));
    EXPECT_NE(dynamic_cast<MapObject*>(object.get()), nullptr);
}

#include "PrecacheManager.h"
#include "SpecAssetDatabase.h"
#include "assetapi/KOBAssetData.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "objects/MapKindSpecFactories.h"

// Plain scenery measures its meshes the first time its asset loads (on the
// precache world), so its cache holds the mesh's box and a later load asks
// for no precache.
TEST(MapObjectAssetSpec, PlainSceneryMeasuresItsMeshesWhenFirstLoaded)
{
    vosktest::SpecAssetDatabase& database =
        vosktest::SpecAssetDatabase::Ensure(VOSK_MAPOBJECTLIST_FIXTURES, {"gate"}, [](SpecsManager& manager) {
            RegisterMapObjectSpecFactories(manager);
            RegisterMapKindSpecFactories(manager);
            RegisterSpecFactories(manager);
        });
    ASSERT_TRUE(database.Ready());
    const KUID gate{400, 931, 0};
    vosktest::SpecAssetDatabase::ForgetAsset(gate);
    ASSERT_FALSE(KOBHasCachedAssetSoup(gate, ".meshobject"));
    SpecReference spec;
    KUID wanted = gate;
    KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
    auto* scenery = dynamic_cast<MapObjectAssetSpec*>(spec.Get());
    ASSERT_NE(scenery, nullptr);
    EXPECT_FALSE(scenery->IsPrecacheRequested());
    EXPECT_TRUE(KOBHasCachedAssetSoup(gate, ".meshobject"));
    const float minimum[3] = {-3, -3, 0}, maximum[3] = {3, 3, 1};
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(scenery->GetMinExtent()[a], minimum[a]) << a;
        EXPECT_FLOAT_EQ(scenery->GetMaxExtent()[a], maximum[a]) << a;
    }
    MapObjectAssetSpec again(gate, scenery->GetAccessor(), KOBGetAssetConfig(gate));
    again.Init();
    EXPECT_FALSE(again.IsPrecacheRequested());
    spec = SpecReference();
    PrecacheManager::ResetForTests();
}

// Scenery whose "interior" names an interior asset links that asset's spec,
// and its objects become camera targets that take clicks and have an
// interior; one naming an asset of another kind (here scenery) links none
// and stays without those bits.
namespace {

// An interior camera target that only counts its makes.
struct CountedInteriorView final : MapKindInteriorView
{
    static inline int made = 0;
    CountedInteriorView() { ++made; }
    bool IsActive() const override { return false; }
    bool IsInteriorInUse() const override { return false; }
    bool IsOutsideVisibleFromCabin() const override { return false; }
    static std::unique_ptr<MapKindInteriorView> Make(MapKindBase&) { return std::make_unique<CountedInteriorView>(); }
};

} // namespace

TEST(MapObjectAssetSpec, AnInteriorTagLinksTheInteriorsSpecAndMakesACameraTarget)
{
    MapKindInteriorView::InstallMaker(&CountedInteriorView::Make);
    struct Uninstall
    {
        ~Uninstall() { MapKindInteriorView::InstallMaker(nullptr); }
    } uninstall;
    vosktest::SpecAssetDatabase& database = vosktest::SpecAssetDatabase::Ensure(
        VOSK_MAPOBJECTLIST_FIXTURES, {"gate", "cabin", "cabininterior", "shed"}, [](SpecsManager& manager) {
            RegisterMapObjectSpecFactories(manager);
            RegisterMapKindSpecFactories(manager);
            RegisterSpecFactories(manager);
        });
    ASSERT_TRUE(database.Ready());
    const struct
    {
        KUID kuid;
        bool linked;
    } cases[] = {
        {KUID(400, 935, 0), true},
        {KUID(400, 937, 0), false},
    };
    for (const auto& c : cases) {
        SpecReference spec;
        KUID wanted = c.kuid;
        KOBGetSpecFromAsset(spec, nullptr, wanted, nullptr, false, false);
        auto* scenery = dynamic_cast<MapObjectAssetSpec*>(spec.Get());
        ASSERT_NE(scenery, nullptr) << c.kuid.ToString().TextOrEmpty();
        const SpecReference interior = scenery->GetInteriorSpec();
        EXPECT_EQ(interior.As<TrainInteriorSpec>() != nullptr, c.linked);
        if (c.linked) {
            EXPECT_EQ(interior->GetKUID(), KUID(400, 936, 0));
        }
        EXPECT_EQ(scenery->HasFlagBit(MapObjectAssetSpec::kBitCameraTarget), c.linked);
        EXPECT_EQ(scenery->HasFlagBit(MapKindBase::kBitReceivesClicks), c.linked);
        EXPECT_EQ(scenery->HasFlagBit(MapObjectAssetSpec::kBitHasInterior), c.linked);
        EXPECT_FALSE(scenery->IsSimple()) << "an interior tag is never simple";
        std::unique_ptr<MapKindBase> object(scenery->ConstructObject(nullptr));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->HasFlagBit(MapObjectAssetSpec::kBitCameraTarget), c.linked)
            << "its objects are camera targets with it";
        // Created, an object with the interior has its interior camera target at once.
        CountedInteriorView::made = 0;
        object->OnCreated();
        EXPECT_EQ(CountedInteriorView::made, c.linked ? 1 : 0);
    }
    PrecacheManager::ResetForTests();
}

// Bit 39 marks scenery whose every mesh the vegetation plug-in draws (the
// plug-in as the mesh table keeps it: allowed, from build 3.2); its
// particles then meet it only with "enable-pfx-collisions".
TEST(MapObjectAssetSpec, MeshesAllDrawnByTheVegetationPluginSetBit39)
{
    const std::string tree = "    auto-create 1\n    custom-render-plugin <kuid:401543:1077>\n";
    const struct
    {
        const char* name;
        std::string build, extra, first, second;
        bool allowed;
        bool bit39, collisions;
    } cases[] = {
        {"every mesh", "3.5", "", tree, tree, true, true, false},
        {"every mesh, collisions asked", "3.5", "enable-pfx-collisions 1\n", tree, tree, true, true, true},
        {"one mesh of two", "3.5", "", tree, "    auto-create 1\n", true, false, true},
        {"another plug-in", "3.5", "", "    custom-render-plugin <kuid:77:7>\n", "    custom-render-plugin <kuid:77:7>\n",
         true, false, true},
        {"before build 3.2", "3.1", "", tree, tree, true, false, true},
        {"a plug-in the program does not allow", "3.5", "", tree, tree, false, false, true},
    };
    int32_t content = 60;
    for (const auto& c : cases) {
        const std::string text = "kind \"scenery\"\nholvar-build " + c.build + "\n" + c.extra + "mesh-table\n{\n  a\n  {\n" +
                                 c.first + "  }\n  b\n  {\n" + c.second + "  }\n}\n";
        TagContainer config = TagContainer::MakeNew();
        CXStreamStaticBuffer in;
        in.AttachString(CXString(text.c_str()));
        config.LoadFromStream(in, false);
        if (c.allowed)
            MeshTableSpecMixin::SetRenderPluginAllowList({MapKindBase::kThinningPlugin, KUID(77, 7, 0)});
        MapObjectAssetSpec spec(KUID(800, content++, 0), nullptr, config);
        spec.Init();
        MeshTableSpecMixin::SetRenderPluginAllowList({});
        ASSERT_EQ(spec.GetMeshCount(), 2u) << c.name;
        EXPECT_EQ(spec.HasFlagBit(MapKindBase::kBitPluginDrawn), c.bit39) << c.name;
        EXPECT_EQ(spec.HasParticleCollisions(), c.collisions) << c.name;
    }
    // A table without meshes is not the plug-in's.
    auto bare = std::make_unique<MapObjectAssetSpec>(KUID(800, content, 0), nullptr, TagContainer::MakeNew());
    bare->Init();
    EXPECT_FALSE(bare->HasFlagBit(MapKindBase::kBitPluginDrawn));
}

// An asset older than 3.0 without a mesh table: its "night" text adds the
// night mesh after "default"; a night mode without one warns and keeps
// "default" alone; without either there is nothing to warn of.
TEST(MapObjectAssetSpec, OldAssetsTakeTheirNightMeshFromTheNightTag)
{
    const struct
    {
        const char* name;
        const char* extra;
        uint32_t meshes;
        bool warned;
    } cases[] = {
        {"night", "night \"lights\"\n", 2, false},
        {"night mode without night", "nightmode \"home\"\n", 1, true},
        {"night mode none", "nightmode \"none\"\nnight \"lights\"\n", 1, false},
        {"neither", "", 1, false},
    };
    int32_t content = 80;
    for (const auto& c : cases) {
        TagContainer config = TagContainer::MakeNew();
        CXStreamStaticBuffer in;
        in.AttachString(CXString((std::string("kind \"scenery\"\nholvar-build 2.8\n") + c.extra).c_str()));
        config.LoadFromStream(in, false);
        vosktest::LogContextCapture log;
        MapObjectAssetSpec spec(KUID(800, content++, 0), nullptr, config);
        spec.Init();
        ASSERT_EQ(spec.GetMeshCount(), c.meshes) << c.name;
        EXPECT_EQ(spec.FindMeshIndex(TagContainer::MakeTagName("default")), 0u) << c.name;
        EXPECT_EQ(log.Has("2 MapObjectSpec::LoadDefaultMeshes> missing 'night' tag in "), c.warned) << c.name;
        if (c.meshes == 2) {
            EXPECT_EQ(spec.FindMeshIndex(TagContainer::MakeTagName("night")), 1u);
            const MeshTableEntry* night = spec.GetEntry(1);
            ASSERT_NE(night, nullptr);
            EXPECT_STREQ(spec.GetMeshConfig(1).GetString(TagContainer::MakeTagName("mesh")).Text(), "lights/lights.im");
            EXPECT_EQ(night->detailLevel, 0) << "every level but the first leaves it";
            EXPECT_TRUE(spec.GetEntry(0)->HasFlag(MeshTableEntry::kAutoCreate)) << "the default mesh as before";
        }
    }
}

// Every kind's spec keeps its "icon-texture", plain scenery's and a trackside object's alike.
TEST(MapObjectAssetSpec, AnIconTextureIsAFileOfTheAsset)
{
    auto icon = Make("icon-texture \"art/icon.texture\"\n", 90);
    EXPECT_STREQ(icon->GetIconTexture().GetFileName().Text(), "art/icon.texture");
    auto none = Make("", 91);
    EXPECT_TRUE(none->GetIconTexture().GetFileName().IsEmpty());
    MOTracksideAssetSpec board(KUID(800, 92, 0), nullptr,
                               SceneryConfig("trackside 3\nicon-texture \"board.texture\"\n"));
    board.Init();
    ASSERT_NE(MapKindSpec::Of(SpecReference(&board)), nullptr);
    EXPECT_STREQ(MapKindSpec::Of(SpecReference(&board))->GetIconTexture().GetFileName().Text(), "board.texture");
}

// A full object draws the colour of its collated meshes as it is made: hue,
// saturation and brightness each between the spec's two colours, packed by
// the render back end (red in the low byte).
TEST(MapObjectAssetSpec, AFullObjectDrawsItsCollateColourBetweenTheSpecsTwoColours)
{
    const std::string collate = "script \"tower.gs\"\ncollate-meshes 1\n";
    {
        // No back end to pack it: the colour stays as made.
        auto spec = Make(collate + "random-color-low-hsb 120,50,50\n", 100);
        std::unique_ptr<MapKindBase> object(spec->CreateObject(nullptr));
        auto* full = dynamic_cast<MapObject*>(object.get());
        ASSERT_NE(full, nullptr);
        if (!E2::RenderUtilities::Get()) {
            EXPECT_EQ(full->GetCollateColour(), MapObject::kInitialCollateColour);
        }
    }
    E2::RenderUtilities local;
    ASSERT_NE(E2::RenderUtilities::Get(), nullptr);
    // One colour: green at half saturation and brightness is (0.25, 0.5, 0.25).
    auto fixed = Make(collate + "random-color-low-hsb 120,50,50\n", 101);
    std::unique_ptr<MapKindBase> one(fixed->CreateObject(nullptr));
    EXPECT_EQ(dynamic_cast<MapObject&>(*one).GetCollateColour(), 63u | 127u << 8 | 63u << 16 | 255u << 24);
    // A range of greys from 20 % to 40 % brightness.
    auto greys = Make(collate + "random-color-low-hsb 0,0,20\nrandom-color-high-hsb 0,0,40\n", 102);
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<MapKindBase> object(greys->CreateObject(nullptr));
        const uint32_t c = dynamic_cast<MapObject&>(*object).GetCollateColour();
        const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        EXPECT_EQ(r, g);
        EXPECT_EQ(g, b);
        EXPECT_GE(r, 50u);
        EXPECT_LE(r, 102u);
        EXPECT_EQ(c >> 24, 255u);
    }
    // Without "collate-meshes" the colour is white.
    auto plain = Make("script \"tower.gs\"\nrandom-color-low-hsb 120,50,50\n", 103);
    std::unique_ptr<MapKindBase> white(plain->CreateObject(nullptr));
    EXPECT_EQ(dynamic_cast<MapObject&>(*white).GetCollateColour(), 0xFFFFFFFFu);
}
