/*
 * Checks what vehicle, bogey and pantograph specs make of their configuration: numbers, fonts,
 * lights, mesh tables, interiors and track sounds. Some tests look up fixture assets by KUID;
 * others build a spec directly from configuration text and, where the mesh table or flags matter,
 * call Init() before reading the result. Most are tables of cases run through one loop, with the
 * failing row named by a scoped trace. The last two lay a track, place real vehicles on it and
 * check what the spec handed to them. The render plug-in allow list and the track-sound rules
 * outlive a single spec object, so the tests that touch them depend on their being put back.
 */
#include "VehiclesTestSupport.h"

#include "MapKindsTestSupport.h"
#include "specs/TrackSoundSpec.h"

#include "specs/BogeyAssetSpec.h"
#include "specs/PantographAssetSpec.h"

#include <cstring>
#include <string>

namespace vehicletest::spectests {

// The assets are set up once for the whole suite, before its first test, not once per test. Tests
// that need a fixture KUID must therefore use this fixture; the running-number test below does
// not, as it works on plain strings.
class VehicleSpecTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }
};

// A list is comma-separated numbers and ascending ranges, counted across all parts.
// "1000-1005,2000" holds 6 + 1 = 7 numbers, so position 5 is 1005 and position 6 is 2000. One bad
// part spoils the whole list: "100,,200" counts 0, not 2.
TEST(RunningNumbers, ListsCountAndPickTheirNumbers)
{
    struct Case
    {
        const char* list;
        int32_t count;
        std::vector<std::pair<int32_t, int32_t>> picks; // position, number
    };
    // Positions outside the list, below zero or past the end, pick -1. In the last row the range
    // fills positions 0 to 2 with 10, 11 and 12, so 14 stands at position 3.
    const Case cases[] = {
        {"1000-1005,2000", 7, {{0, 1000}, {5, 1005}, {6, 2000}, {7, -1}, {-1, -1}}},
        {"100,200,300", 3, {{0, 100}, {2, 300}}},
        {"5", 0, {{0, -1}}},
        {"12a", 0, {}},
        {"300-200", 0, {}},
        {"100,,200", 0, {}},
        {"123456789", 0, {}},
        {"", 0, {}},
        {"99-99", 0, {}},
        {"10-12,14", 4, {{3, 14}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(MOVehicleAssetSpec::CountRunningNumbers(c.list), c.count);
        // Rows without picks check the count alone.
        for (const auto& [position, number] : c.picks)
            EXPECT_EQ(MOVehicleAssetSpec::PickRunningNumber(c.list, position), number);
    }
}

TEST_F(VehicleSpecTest, AWagonReadsItsNumbersFontsLightsBeamsAndBogeys)
{
    SpecReference found = FindVehicleSpec(kWagon);
    ASSERT_TRUE(found);
    // The reference is taken from found, which stays in scope for as long as spec is read.
    MOVehicleAssetSpec& spec = *found.As<MOVehicleAssetSpec>();
    EXPECT_EQ(spec.GetRunningNumberCount(), 7);
    EXPECT_EQ(spec.GetFontCount(), 2u);
    // The first argument is the font, which gives the letter, and the second the digit: font 1
    // with digit 9 names "9b".
    EXPECT_STREQ(spec.GetGlyphPath(0, 0).Text(), "_alpha_numbers/alphanumber_0a.tga");
    EXPECT_STREQ(spec.GetGlyphPath(1, 9).Text(), "_alpha_numbers/alphanumber_9b.tga");
    EXPECT_FLOAT_EQ(spec.GetMass(), 1000.0f) << "at least 1000";
    // Colour parts are stored as fractions of 255, so 128 reads as about 0.502.
    EXPECT_NEAR(spec.GetLightColor()[1], 128.0f / 255.0f, 1e-5f);
    EXPECT_FLOAT_EQ(spec.GetLightColor()[2], 0.0f);
    EXPECT_FLOAT_EQ(spec.GetDitchLightColor()[0], 1.0f) << "clamped";
    EXPECT_FLOAT_EQ(spec.GetDitchLightColor()[1], 0.0f);
    // The tables hold one value per index, and an index past the end repeats the last one: index
    // 40 gives the same 2 as index 1.
    EXPECT_FLOAT_EQ(spec.GetBeamValue(0, false), 3.0f);
    EXPECT_FLOAT_EQ(spec.GetBeamValue(1, false), 2.0f);
    EXPECT_FLOAT_EQ(spec.GetBeamValue(4, true), 5.0f);
    EXPECT_FLOAT_EQ(spec.GetBeamValue(2, true), 1.0f) << "a value of 0 cannot divide: the default";
    EXPECT_FLOAT_EQ(spec.GetBeamValue(40, false), 2.0f) << "past the table: its last";
    EXPECT_FLOAT_EQ(spec.GetMaxCoupleVelocity(), 2.0f);
    EXPECT_FALSE(spec.IsLocomotive());
    EXPECT_FLOAT_EQ(spec.GetMaxTractiveEffort(), 0.0f) << "a wagon keeps 0";
    // Stops the test here on a wrong count, so that the entries read next exist.
    ASSERT_EQ(spec.GetBogeyEntryCount(), 2u);
    EXPECT_FALSE(spec.GetBogeyEntry(0).reversed);
    EXPECT_TRUE(spec.GetBogeyEntry(1).reversed);
    EXPECT_TRUE(spec.GetBogeyEntry(0).spec);
    // An index past the end does not fail but falls back to entry 0, so callers that loop must use
    // the count to know where to stop.
    EXPECT_EQ(spec.GetBogeyEntry(9).kuid, kBogey) << "beyond the count: entry 0";
    EXPECT_FLOAT_EQ(spec.GetFrontLength(), 5.0f) << "the traincar data";
    EXPECT_EQ(spec.GetBogeyCount(), 2);
    ASSERT_EQ(spec.GetTailLights().size(), 2u);
    EXPECT_TRUE(spec.GetTailLights()[0].onFrontEnd);
}

// The font is still counted although none of its digits has a path. Code that draws a number must
// therefore test each path for being empty and cannot rely on the font count.
TEST_F(VehicleSpecTest, AFontsPathThatLeavesTheAssetNamesNoGlyph)
{
    SpecReference found = FindVehicleSpec(kEscapingFonts);
    ASSERT_TRUE(found);
    MOVehicleAssetSpec& spec = *found.As<MOVehicleAssetSpec>();
    ASSERT_EQ(spec.GetFontCount(), 1u);
    for (uint32_t d = 0; d < 10; ++d)
        EXPECT_TRUE(spec.GetGlyphPath(0, d).IsEmpty()) << d;
}

TEST_F(VehicleSpecTest, ALocomotiveGetsItsDefaultEffortAndTheOlderBogeyTags)
{
    SpecReference found = FindVehicleSpec(kLoco);
    ASSERT_TRUE(found);
    MOVehicleAssetSpec& spec = *found.As<MOVehicleAssetSpec>();
    EXPECT_TRUE(spec.IsLocomotive());
    // The default applies because the spec is a locomotive; the wagon above keeps 0 for the same
    // value.
    EXPECT_FLOAT_EQ(spec.GetMaxTractiveEffort(), 120000.0f);
    ASSERT_EQ(spec.GetBogeyEntryCount(), 3u);
    EXPECT_EQ(spec.GetBogeyEntry(0).kuid, kDrivenBogey);
    EXPECT_TRUE(spec.GetBogeyEntry(1).reversed) << "bogey-1-r";
    EXPECT_FALSE(spec.GetBogeyEntry(2).reversed);
    // One turn of a wheel covers pi times its diameter, so an animation distance of about 3.1416
    // gives a diameter of 1.
    EXPECT_NEAR(spec.GetDrivingWheelDiameter(), 1.0f, 1e-5f) << "animdist / pi of the driven bogey";
    EXPECT_EQ(spec.GetFontCount(), 0u) << "no fonts tag";
    EXPECT_EQ(spec.GetRunningNumberCount(), 3);
}

// A vehicle is driven from the interior its asset names; a locomotive that
// names none is driven from the built-in cab, which its first link logs; a
// wagon that names none has no interior.
TEST_F(VehicleSpecTest, ALocomotiveWithoutAnInteriorIsDrivenFromTheBuiltInCab)
{
    struct Case
    {
        const char* what;
        KUID vehicle;
        KUID interior;
        // Whether the built-in cab stands in for a missing one. It is false for the wagon, which
        // has no interior at all.
        bool substituted;
    };
    const Case cases[] = {
        {"a locomotive with its own cab", kLoco, kLocoCab, false},
        {"a locomotive without one", kCablessLoco, MOVehicleAssetSpec::kDefaultInterior, true},
        {"a wagon", kWagon, KUID::Null(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture has to start before the lookup, because the line about the missing interior
        // is written while the spec is linked.
        vosktest::LogContextCapture log;
        SpecReference found = FindVehicleSpec(c.vehicle);
        ASSERT_TRUE(found);
        const MOVehicleAssetSpec& spec = *found.As<MOVehicleAssetSpec>();
        EXPECT_EQ(spec.GetInteriorKUID(), c.interior);
        EXPECT_EQ(spec.UsesDefaultInterior(), c.substituted);
        const SpecReference interior = spec.GetInteriorSpec();
        // The interior resolves to a spec of the right type exactly when a KUID is expected; for
        // the wagon the reference stays empty.
        EXPECT_EQ(interior.As<TrainInteriorSpec>() != nullptr, !c.interior.IsNull());
        if (interior) {
            EXPECT_EQ(interior.As<TrainInteriorSpec>()->GetKUID(), c.interior);
        }
        // Starts as the opposite of the expected answer, so the check below passes only if the
        // call really writes the flag.
        bool substituted = !c.substituted;
        // The static form must reach the same answer from the configuration alone, without a
        // linked spec.
        EXPECT_EQ(MOVehicleAssetSpec::CabInteriorOf(spec.GetConfig(), &substituted), c.interior);
        EXPECT_EQ(substituted, c.substituted);
        if (c.vehicle == kCablessLoco) {
            // Compares the whole log, so a second copy of the line or any other message fails too.
            EXPECT_EQ(log.lines, (std::vector<std::string>{
                                     "2 MapObjectSpec::LinkSpecs> Locomotive <kuid:400:922> is missing an interior"}));
        } else {
            EXPECT_FALSE(log.Has("missing an interior"));
        }
    }
}

// Bit 39 as every map-object kind sets it: a table whose every mesh the
// vegetation plug-in draws (an allowed plug-in, from build 3.2). An old
// vehicle without a table keeps its own legacy mesh, with no "night" mesh
// asked of it.
TEST_F(VehicleSpecTest, AVehicleDrawnWhollyByTheVegetationPluginSetsBit39)
{
    const std::string plugin = "    custom-render-plugin <kuid:401543:1077>\n";
    struct Case
    {
        const char* what;
        std::string config;
        bool allowed;
        bool drawn;
    };
    // Every row but the last has a mesh table. The bit needs all its conditions at once: one mesh
    // without the plug-in, a build below 3.2 or a plug-in missing from the list is each enough to
    // leave it clear.
    const Case cases[] = {
        {"every mesh", "holvar-build 3.5\nmesh-table\n{\n  default\n  {\n" + plugin + "  }\n  lod\n  {\n" + plugin + "  }\n}\n",
         true, true},
        {"one mesh of two", "holvar-build 3.5\nmesh-table\n{\n  default\n  {\n" + plugin + "  }\n  lod\n  {\n  }\n}\n",
         true, false},
        {"before build 3.2", "holvar-build 3.1\nmesh-table\n{\n  default\n  {\n" + plugin + "  }\n}\n", true, false},
        {"a plug-in not allowed", "holvar-build 3.5\nmesh-table\n{\n  default\n  {\n" + plugin + "  }\n}\n", false,
         false},
        {"another plug-in", "holvar-build 3.5\nmesh-table\n{\n  default\n  {\n    custom-render-plugin <kuid:77:7>\n  }\n}\n",
         true, false},
        {"an old vehicle without a table", "holvar-build 2.8\nnightmode \"home\"\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list also admits <kuid:77:7>, so the row that uses it shows that being allowed is
        // not enough: the bit is for the vegetation plug-in.
        MeshTableSpecMixin::SetRenderPluginAllowList({MapKindBase::kThinningPlugin, KUID(77, 7, 0)});
        if (!c.allowed)
            MeshTableSpecMixin::SetRenderPluginAllowList({});
        vosktest::LogContextCapture log;
        // The shared head is put in front of each row's text, which begins at its build number.
        MOVehicleAssetSpec spec(KUID(400, 999, 0), nullptr,
                                kindstest::ConfigFromText("kind \"traincar\"\ntrackside 0\n" + c.config));
        spec.Init();
        // The list is static and would carry over into later tests, so it is emptied again. The
        // flag is read after this, which means that it must have been settled by the end of
        // Init().
        MeshTableSpecMixin::SetRenderPluginAllowList({});
        EXPECT_EQ(spec.HasFlagBit(MapKindBase::kBitPluginDrawn), c.drawn);
        EXPECT_FALSE(log.Has("missing 'night' tag"));
    }
}

// The table a vehicle is drawn from: its own; without one, its alias's
// (their files that asset's), or one default mesh of the body of its own or
// its alias's file stem; an alias that names no vehicle gives nothing.
TEST_F(VehicleSpecTest, AVehicleWithoutAMeshTableIsDrawnFromItsBodyMeshOrItsAliassTable)
{
    struct Case
    {
        const char* what;
        const char* config;
        std::vector<std::string> meshes; // name=file
        // The asset the mesh files belong to, expected as "mesh-asset" on each entry; null when
        // they are the vehicle's own and the tag is absent.
        KUID files;
        // The body mesh drawn without mesh objects: its file ("" none) and its asset (null: the vehicle).
        const char* body;
        KUID bodyAsset;
    };
    // The stem is used in lower case: "Boxcar" gives boxcar_body/boxcar_body.pm. An alias takes
    // precedence over the vehicle's own stem, and one that names no vehicle yields no mesh instead
    // of going back to that stem.
    const Case cases[] = {
        {"its own table", "holvar-build 3.5\nmesh-table\n{\n  shell\n  {\n    mesh \"shell.im\"\n  }\n}\n",
         {"shell=shell.im"}, KUID::Null(), "shell.im", KUID::Null()},
        {"its file stem", "holvar-build 2.0\nasset-filename \"Boxcar\"\n", {"default=boxcar_body/boxcar_body.pm"},
         KUID::Null(), "boxcar_body/boxcar_body.pm", KUID::Null()},
        {"its alias's table", "holvar-build 2.0\nalias <kuid:400:913>\n",
         {"lod=lod/lod.im", "default=body/body.im"}, kMeshed, "body/body.im", kMeshed},
        {"its alias's stem", "holvar-build 2.0\nasset-filename \"Boxcar\"\nalias <kuid:400:910>\n",
         {"default=default_body/default_body.pm"}, kWagon, "default_body/default_body.pm", kWagon},
        {"an alias that is no vehicle", "holvar-build 2.0\nasset-filename \"Boxcar\"\nalias <kuid:400:902>\n", {},
         KUID::Null(), "", KUID::Null()},
    };
    const auto tag = [](const char* name) { return TagContainer::MakeTagName(name); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MOVehicleAssetSpec spec(KUID(400, 999, 0), nullptr,
                                kindstest::ConfigFromText(std::string("kind \"traincar\"\ntrackside 0\n") + c.config));
        spec.Init();
        // MeshConfig() is the table used for drawing, with the alias or stem worked in;
        // GetConfig(), checked further down, is what the asset itself says.
        const TagContainer table = spec.MeshConfig().GetSoup(tag("mesh-table"));
        std::vector<std::string> meshes;
        for (uint64_t i = 0; i < table.GetTagCount(); ++i) {
            const TagContainer entry = table.GetSoupAt(i);
            // Collected in table order, so the comparison covers the order of the entries as well
            // as their names and files.
            meshes.push_back(std::string(table.GetTagName(i).TextOrEmpty()) + "=" +
                             entry.GetString(tag("mesh")).TextOrEmpty());
            EXPECT_EQ(entry.GetAsKUID(tag("mesh-asset"), KUID::Null()), c.files) << i;
            // Only a mesh made from the vehicle's own stem is checked for "auto-create"; tables
            // that were written out, or taken through an alias, are passed over.
            if (c.files.IsNull() && std::string(c.config).find("mesh-table") == std::string::npos) {
                EXPECT_EQ(entry.GetInt(tag("auto-create"), 0), 1);
            }
        }
        EXPECT_EQ(meshes, c.meshes);
        // Both outputs start with values that no row expects, so a call that reports success
        // without filling them in fails.
        KUID bodyAsset = KUID(1, 1, 0);
        std::string body = "unchanged";
        ASSERT_EQ(spec.GetBodyMeshFile(bodyAsset, body), *c.body != '\0');
        if (*c.body) {
            EXPECT_EQ(body, c.body) << "the default entry, else the first";
            // The row's null stands for the vehicle itself, which was built as 400:999.
            EXPECT_EQ(bodyAsset, c.bodyAsset.IsNull() ? KUID(400, 999, 0) : c.bodyAsset);
        }
        EXPECT_EQ(spec.GetConfig().GetSoup(tag("mesh-table")).GetTagCount(),
                  std::string(c.config).find("mesh-table") == std::string::npos ? 0u : 1u)
            << "its own configuration unchanged";
    }
    // Looked up by KUID: an installed vehicle's body mesh, none of an asset that is no vehicle.
    KUID bodyAsset;
    std::string body;
    ASSERT_TRUE(MOVehicleAssetSpec::BodyMeshFileOf(kMeshed, bodyAsset, body));
    EXPECT_EQ(body, "body/body.im");
    EXPECT_EQ(bodyAsset, kMeshed);
    // The same asset that the last row above used as an alias: no vehicle, so no mesh.
    EXPECT_FALSE(MOVehicleAssetSpec::BodyMeshFileOf(KUID(400, 902, 0), bodyAsset, body));
    // The aliased vehicle's own table is not changed either.
    const SpecReference meshed = FindVehicleSpec(kMeshed);
    ASSERT_TRUE(meshed);
    // The alias row above marks its entries with the asset they come from. Finding that mark here
    // would mean it was written into the other vehicle's table and not into a copy.
    EXPECT_FALSE(meshed.As<MOVehicleAssetSpec>()
                     ->GetConfig()
                     .GetSoup(tag("mesh-table"))
                     .GetSoupAt(0)
                     .HasTag(tag("mesh-asset")));
}

// The two axles lie evenly about the bogey's middle, 5 apart. The front half length is a value of
// its own, 1.8, and not the axle offset of 2.5.
TEST_F(VehicleSpecTest, BogeySpecsReadTheirAxlesAndDrive)
{
    SpecReference found;
    KUID wanted = kBogey;
    KOBGetSpecFromAsset(found, nullptr, wanted, &IsBogeySpec, false, false);
    ASSERT_TRUE(found);
    const BogeyAssetSpec& plain = *found.As<BogeyAssetSpec>();
    EXPECT_EQ(plain.GetAxleOffsets(), (std::vector<float>{-2.5f, 2.5f}));
    EXPECT_FALSE(plain.IsDirectDrive());
    EXPECT_FLOAT_EQ(plain.GetFrontHalfLength(), 1.8f);
}

// A bogey older than build 2.20 whose wheels turn makes its meshes without
// the looping animation of each entry that has a loop speed; a newer one,
// or one whose wheels do not turn, keeps its table as it is.
TEST_F(VehicleSpecTest, AnOldBogeyWithTurningWheelsLosesItsLoopingAnimations)
{
    struct Case
    {
        const char* build;
        const char* animdist;
        bool stripped;
    };
    // Builds compare as decimal numbers: 2.19 is below 2.2 and is stripped, while 2.2 itself
    // already counts as newer. The last row is old enough, but an animation distance of 0 means
    // its wheels do not turn.
    const Case cases[] = {{"2.1", "3", true}, {"2.19", "3", true}, {"2.2", "3", false}, {"2.1", "0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.build) + " animdist " + c.animdist);
        // Two entries, both animated, but only "wheels" has a loop speed; "frame" is there to show
        // that an animation without one survives.
        const std::string text = std::string("kind \"bogey\"\nholvar-build ") + c.build + "\nanimdist " + c.animdist +
                                 "\nmesh-table\n{\n  wheels\n  {\n    mesh \"wheels.im\"\n    anim \"spin.kin\"\n"
                                 "    animation-loop-speed 1\n  }\n  frame\n  {\n    mesh \"frame.im\"\n"
                                 "    anim \"sway.kin\"\n  }\n}\n";
        BogeyAssetSpec spec(KUID(400, 999, 0), nullptr, kindstest::ConfigFromText(text));
        spec.Init();
        const TagContainer meshes = spec.MeshConfig().GetSoup(TagContainer::MakeTagName("mesh-table"));
        const TagContainer wheels = meshes.GetSoup(TagContainer::MakeTagName("wheels"));
        const TagContainer frame = meshes.GetSoup(TagContainer::MakeTagName("frame"));
        EXPECT_EQ(wheels.HasTag(TagContainer::MakeTagName("anim")), !c.stripped);
        // The fallback of -1 tells a missing tag from a zero: a stripped entry must hold a loop
        // speed of 0, not merely lack the tag.
        EXPECT_FLOAT_EQ(wheels.GetFloat(TagContainer::MakeTagName("animation-loop-speed"), -1.0f),
                        c.stripped ? 0.0f : 1.0f);
        EXPECT_TRUE(frame.HasTag(TagContainer::MakeTagName("anim"))) << "no loop speed: kept";
        EXPECT_STREQ(wheels.GetString(TagContainer::MakeTagName("mesh")).TextOrEmpty(), "wheels.im");
        // The spec's own configuration is never changed.
        EXPECT_TRUE(spec.GetConfig()
                        .GetSoup(TagContainer::MakeTagName("mesh-table"))
                        .GetSoup(TagContainer::MakeTagName("wheels"))
                        .HasTag(TagContainer::MakeTagName("anim")));
    }
}

// A bogey without a mesh table makes one "default" mesh of its file stem
// with ".pm" (an old asset's "asset-filename", a newer one's "default"), or
// of the stem of the vehicle its "alias" names.
TEST_F(VehicleSpecTest, ABogeyWithoutAMeshTableMakesTheDefaultMeshOfItsFileStem)
{
    struct Case
    {
        const char* config;
        const char* mesh;
    };
    // The second alias names no vehicle, and the bogey then keeps its own stem, "wheels.pm". A
    // vehicle in the same position gets no mesh at all.
    const Case cases[] = {
        {"kind \"bogey\"\nholvar-build 2.0\nasset-filename \"Wheels\"\n", "wheels.pm"},
        {"kind \"bogey\"\nholvar-build 3.5\n", "default.pm"},
        {"kind \"bogey\"\nholvar-build 2.0\nasset-filename \"Wheels\"\nalias <kuid:400:910>\n", "default.pm"},
        {"kind \"bogey\"\nholvar-build 2.0\nasset-filename \"Wheels\"\nalias <kuid:400:902>\n", "wheels.pm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        BogeyAssetSpec spec(KUID(400, 999, 0), nullptr, kindstest::ConfigFromText(c.config));
        spec.Init();
        const TagContainer meshes = spec.MeshConfig().GetSoup(TagContainer::MakeTagName("mesh-table"));
        // Exactly one entry, so the default mesh is not added beside something else.
        ASSERT_EQ(meshes.GetTagCount(), 1u);
        const TagContainer entry = meshes.GetSoup(TagContainer::MakeTagName("default"));
        EXPECT_STREQ(entry.GetString(TagContainer::MakeTagName("mesh")).TextOrEmpty(), c.mesh);
        EXPECT_EQ(entry.GetInt(TagContainer::MakeTagName("auto-create"), 0), 1);
        EXPECT_EQ(spec.GetConfig().GetSoup(TagContainer::MakeTagName("mesh-table")).GetTagCount(), 0u)
            << "its own configuration unchanged";
    }
}

// A bogey spec's "track-sound" rules choose track sounds while it lives.
TEST_F(VehicleSpecTest, ABogeySpecsTrackSoundRulesLastAsLongAsTheSpec)
{
    const KUID track(400, 998, 0), bogey(400, 997, 0), sound(400, 996, 0);
    // Asked before the spec exists, as the answer to return to once its rule is gone.
    const KUID builtIn = FindTrackSoundKUID(track, KUID::Null(), bogey);
    {
        // The rule works from construction on, with no Init() call, and ends with this block,
        // where the spec is destroyed.
        BogeyAssetSpec spec(bogey, nullptr,
                            kindstest::ConfigFromText("kind \"bogey\"\ntrack-sound\n{\n  0\n  {\n    track <kuid:400:998>\n"
                                           "    bogey <kuid:400:997>\n    track-sound <kuid:400:996>\n  }\n}\n"));
        EXPECT_EQ(FindTrackSoundKUID(track, KUID::Null(), bogey), sound);
        // The rule names both a track and a bogey, and matching the track alone is not enough.
        EXPECT_EQ(FindTrackSoundKUID(track, KUID::Null(), kBogey), builtIn) << "another bogey";
    }
    EXPECT_EQ(FindTrackSoundKUID(track, KUID::Null(), bogey), builtIn) << "gone with the spec";
}

TEST_F(VehicleSpecTest, PantographsWithoutATableGetTheDefaultMeshAndAnimation)
{
    struct Case
    {
        KUID kuid;
        const char* name;
        const char* mesh;
        const char* anim;
    } cases[] = {
        {kPantograph, "default", "default.pm", "anim.kin"}, // the file stem of a 2.9 asset
        {kTablePantograph, "arm", "arm/arm.im", ""},
    };
    for (const Case& c : cases) {
        SpecReference found;
        KUID wanted = c.kuid;
        KOBGetSpecFromAsset(found, nullptr, wanted, &IsPantographSpec, false, false);
        ASSERT_TRUE(found) << c.name;
        const PantographAssetSpec& spec = *found.As<PantographAssetSpec>();
        ASSERT_EQ(spec.GetMeshCount(), 1u);
        const TagContainer entry = spec.GetMeshConfig(0);
        const std::string mesh = entry.GetString(TagContainer::MakeTagName("mesh")).TextOrEmpty();
        EXPECT_EQ(mesh, c.mesh);
        EXPECT_STREQ(entry.GetString(TagContainer::MakeTagName("anim")).TextOrEmpty(), c.anim);
        // The entry can be found by its name, and "default" is a name like any other here.
        EXPECT_EQ(spec.FindMeshIndex(Zel::PString(c.name)), 0u);
        EXPECT_TRUE(spec.GetEntry(0)->HasFlag(MeshTableEntry::kAutoCreate));
    }
}

TEST_F(VehicleSpecTest, CreateVehiclePutsTheVehicleOnTrackWithItsBogeys)
{
    // Declared in the order cel, world, vehicle, so that they are destroyed in reverse and the
    // vehicle goes before the world and track it uses.
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
    const uint32_t s = Lay(cel, a, b);
    TestVehicleWorld world(&cel);
    std::unique_ptr<MOVehicle> wagon = MakeVehicle(world, kWagon, Trackpos(&cel, s, 100.0f, 1), "wagon");
    ASSERT_NE(wagon, nullptr);
    EXPECT_EQ(wagon->GetBogeys().size(), 2u);
    EXPECT_TRUE(wagon->GetBogeys()[1]->IsReversed());
    // The second bogey is mounted in reverse, so its distance is negative and its wheels turn the
    // other way in its own frame.
    EXPECT_FLOAT_EQ(wagon->GetBogeys()[1]->GetWheelAnimDistance(), -3.0f);
    EXPECT_EQ(wagon->GetAttachedStretch(), cel.GetTrackStretch(s));
    // The stretch starts at x = 0 and runs straight along x, so 100 along it is x = 100.
    EXPECT_NEAR(wagon->GetPosition().Difference(At(0, 0)).x, 100.0f, 1e-3f);
    EXPECT_EQ(world.Vehicles().Count(), 1u);
    EXPECT_NE(wagon->GetControls(), nullptr) << "its car physics";
    wagon.reset();
    // Destroying the vehicle also takes it off the world's list, without a separate call.
    EXPECT_EQ(world.Vehicles().Count(), 0u);
}

TEST_F(VehicleSpecTest, RunningNumbersArePickedFromTheListAndDigitsNameTheirTextures)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
    const uint32_t s = Lay(cel, a, b);
    TestVehicleWorld world(&cel);
    std::unique_ptr<MOVehicle> loco = MakeVehicle(world, kLoco, Trackpos(&cel, s, 100.0f, 1), "loco");
    ASSERT_NE(loco, nullptr);
    // Keeps the vehicles alive through the test: a number is in use only while its vehicle is in
    // the world.
    std::vector<std::unique_ptr<MOVehicle>> more;
    std::set<std::string> numbers;
    for (int i = 0; i < 3; ++i) {
        more.push_back(MakeVehicle(world, kLoco, Trackpos(&cel, s, 200.0f + 50.0f * float(i), 1), "m"));
        more.back()->AssignRandomRunningNumber(false);
        numbers.insert(more.back()->GetRunningNumber());
    }
    // Three draws from a list of three fill the set only if no number was handed out twice.
    EXPECT_EQ(numbers, (std::set<std::string>{"100", "200", "300"})) << "each free number once";
    // All three in use: one of them anyway, marked automatic.
    loco->AssignRandomRunningNumber(false);
    EXPECT_TRUE(numbers.count(loco->GetRunningNumber()));

    std::unique_ptr<MOVehicle> wagon = MakeVehicle(world, kWagon, Trackpos(&cel, s, 400.0f, 1), "wagon");
    // Five characters in six positions are set to the right: position 0 is blank, then 1, 2, a
    // blank for the letter, 4 and 5.
    wagon->SetRunningNumberText("12A45", false);
    // A reference, not a copy, so the later change of number is seen through it as well.
    const auto& r = wagon->GetTextureReplacements();
    ASSERT_EQ(r.size(), 12u) << "two fonts, six positions";
    EXPECT_EQ(r[0].first, "digit_1a.texture");
    EXPECT_EQ(r[6].first, "digit_1b.texture");
    const std::vector<int32_t> glyphs = {-1, 1, 2, -1, 4, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r[size_t(i)].second, glyphs[size_t(i)]) << i;
        // The second font's glyphs follow the first font's ten, so its 5 is glyph 15, while a
        // blank stays -1 in both.
        EXPECT_EQ(r[size_t(6 + i)].second, glyphs[size_t(i)] < 0 ? -1 : 10 + glyphs[size_t(i)]) << i;
    }
    // One character too many: the leading 1 is dropped and position 0 shows 2.
    wagon->SetRunningNumberText("1234567", false);
    EXPECT_EQ(r[0].second, 2) << "the last six characters";
}

} // namespace vehicletest::spectests
