/*
 * Checks how one test run's values are recorded, looked up, written out and offered in a menu,
 * using hand-made world samples instead of a simulation. A test makes graphs from a sample,
 * records it with chosen time steps and then reads graphs by path, such as "t0/speed" or
 * "t0/v2/pipe". FindGraph and the graphs it returns are used with the buffers' lock held, while
 * creating, recording and truncating are called without it. The menu tests at the end use the same
 * paths, as the ids of the menu items.
 */
#include "graphs/TestTrackPhysicsBuffers.h"

#include "menu/MenuSoup.h"

#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Keys read as themselves without the "$", templates with their fields.
std::string Localise(const char* key)
{
    static const std::map<std::string, std::string> templates = {
        {"$testtrack_graph_long_name", "$(GRAPH_NAME) of $(TRAIN_NAME)"},
        {"$testtrack_graph_var_train_total", "$(NAME) total"},
        {"$testtrack_graph_context_menu_vehicle", "$(FROM)-$(TO)"},
        {"$testtrack_test_results_time", "Time, s"},
    };
    const auto found = templates.find(key);
    // Unknown keys come back without their first character, so the expected names below have no
    // "$". The key must have at least one character.
    return found != templates.end() ? found->second : std::string(key + 1);
}

// Everything but id and name keeps its default, so a test sets only the values it is about.
TestTrackVehicleSample Vehicle(uint32_t id, const char* name)
{
    TestTrackVehicleSample v;
    v.id = id;
    v.displayName = name;
    return v;
}

// One train of three vehicles with values that show each conversion.
TestTrackWorldSample World()
{
    TestTrackTrainSample train;
    train.id = 40;
    // The quotes in the name must come through unchanged in long names, lists and menu captions.
    train.displayName = "Test \"train\"";
    train.velocity = -2.5;
    // The controls are not all recorded as given: reverser 0 becomes -1 and independent brake 8
    // becomes 0.25, while throttle 0.5, dynamic brake 1 and train brake 2.25 stay as they are.
    train.reverser = 0;
    train.throttle = 0.5;
    train.dynamicBrake = 1;
    train.trainBrake = 2.25;
    train.independentBrake = 8.0;
    TestTrackVehicleSample a = Vehicle(41, "Loco");
    a.engineForce = 3000.0;
    a.tractiveForce = 2000.0;
    a.resistanceForce = -400.0;
    a.rearCouplerStress = -5000.0;
    a.brakeFlow = -1.0;
    // An absolute pressure: the atmosphere's 0.00103341 plus 500 units of 1.01935e-5. Recording
    // takes the first part off and divides by the unit, which gives 500. The cylinder's 0 would
    // come out negative and is clamped to 0.
    a.brakePipe = 0.00103341 + 500.0 * 1.01935e-5;
    a.brakeCylinder = 0.0;
    a.frontCouplerGap = 0.02;
    // Two components that make a length of 5, recorded as 5 / 9.80665, so the jerk is a magnitude
    // in units of gravity. The acceleration of -9.80665 likewise becomes 1, without its sign.
    a.jerk[0] = 3.0;
    a.jerk[1] = 4.0;
    a.forwardAcceleration = -9.80665;
    TestTrackVehicleSample b = Vehicle(42, "Wagon");
    b.hasPhysics = false;
    // Large enough to spoil the train's total if this vehicle were counted. Its coupler stress of
    // 3000 is recorded all the same, in its own graph.
    b.engineForce = 99999.0;
    b.frontCouplerStress = 3000.0;
    TestTrackVehicleSample c = Vehicle(43, "Brake van");
    c.engineForce = 1000.0;
    c.tractiveForce = 500.0;
    c.resistanceForce = -100.0;
    c.brakingForce = 250.0;
    // The first and third vehicles make up the totals, in thousands: engine 3000 + 1000 gives 4,
    // tractive 2000 + 500 gives 2.5, resistance 400 + 100 gives 0.5 without its sign, braking 250
    // gives 0.25.
    train.vehicles = {a, b, c};
    return {train};
}

std::string Text(CXStreamDynamicBuffer& stream)
{
    // The length comes from the stream, so its data need no terminating zero.
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
}

// A path is "t" and a train index, for a vehicle graph also "v" and a vehicle index, then a name.
// Both indices count from 0 and mean places in the sample, not ids. Anything else must give null
// and not a near match.
TEST(TestTrackPhysicsBuffers, VariablePathsAddressOneGraphOrNone)
{
    TestTrackPhysicsBuffers buffers(60, TagContainer(), Localise);
    buffers.CreateTrainGraphs(World(), false);
    CXMutex::Hold hold(buffers.Lock());
    const struct
    {
        const char* path;
        const char* shortName; // null: no graph
    } cases[] = {
        {"t0/v2/pipe", "testtrack_graph_brk_pipe"},
        {"t0/speed", "testtrack_graph_speed"},
        {"t0/cstress", "testtrack_graph_coupler_stress_max"},
        {"t0/v0/laccel", "testtrack_graph_comfort_lat_accel"},
        {"t0/pipe", nullptr},     // a vehicle graph by a train path
        {"t0/v0/speed", nullptr}, // a train graph by a vehicle path
        {"t0/Speed", nullptr},    // names are case-sensitive
        {"t1/speed", nullptr},    // one train only
        {"t0/v3/ef", nullptr},    // three vehicles only
        {"t0/v0/ef/x", nullptr},
        {"t0", nullptr},
        {"t/speed", nullptr},
        {"t-1/speed", nullptr},
        {"t0x/speed", nullptr},
        {"t99999999999/speed", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        TestTrackGraph* graph = buffers.FindGraph(c.path);
        // A null name marks a path that must not be found; the remaining checks would use a null
        // graph.
        if (!c.shortName) {
            EXPECT_EQ(graph, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(graph, nullptr) << c.path;
        EXPECT_EQ(graph->GetShortName(), c.shortName) << c.path;
    }
    // Index 2 is the third vehicle, so its long name ends in "Brake van".
    TestTrackGraph* pipe = buffers.FindGraph("t0/v2/pipe");
    EXPECT_EQ(pipe->GetLongName(), "testtrack_graph_brk_pipe of Brake van");
    EXPECT_EQ(pipe->GetUnit(), 15);
    EXPECT_FALSE(pipe->IsSigned());
    EXPECT_TRUE(buffers.FindGraph("t0/velocity")->IsSigned());
    // The range ends at the 60 s for which the buffers were made, though nothing has been recorded
    // yet.
    EXPECT_EQ(buffers.FindGraph("t0/velocity")->GetRange().x, 60.0f);
}

TEST(TestTrackPhysicsBuffers, OneSampleASecondWithTheValuesConvertedAndClamped)
{
    TestTrackPhysicsBuffers buffers(60, TagContainer(), Localise);
    const TestTrackWorldSample world = World();
    buffers.CreateTrainGraphs(world, false);
    // Steps shorter than a second add up: every second call completes one and takes a sample, and
    // the seventh leaves 0.5 s over. The recorded time therefore stands at 3.0 and not 3.5.
    for (int i = 0; i < 7; ++i)
        buffers.Record(world, 0.5f);
    // 3.5 s simulated: samples at 1, 2 and 3 s, half a second waiting.
    EXPECT_FLOAT_EQ(buffers.GetRecordedTime(), 3.0f);
    CXMutex::Hold hold(buffers.Lock());
    const struct
    {
        const char* path;
        float value;
    } cases[] = {
        {"t0/speed", 2.5f},
        {"t0/velocity", -2.5f},
        {"t0/ef", 4.0f}, // the vehicle without physics adds nothing
        {"t0/te", 2.5f},
        {"t0/rf", 0.5f},
        {"t0/bf", 0.25f},
        {"t0/cstress", -5000.0f},
        {"t0/v0/rf", 0.4f},
        {"t0/v0/flow", 0.0f}, // negative flow recorded as 0
        {"t0/v0/pipe", 500.0f},
        {"t0/v0/cyl", 0.0f}, // below atmospheric
        {"t0/v0/cgapf", 2.0f},
        {"t0/v0/cstressr", -5000.0f},
        {"t0/v0/jerk", float(5.0 / 9.80665)},
        {"t0/v0/faccel", 1.0f},
        {"t0/v1/cstressf", 3000.0f},
        {"t0/v1/ef", 0.0f}, // nor to its own graph
    };
    // The world is the same at each step, so the sample at 2 s shows the converted values without
    // any change over time.
    for (const auto& c : cases)
        EXPECT_NEAR(buffers.FindGraph(c.path)->SampleAt(2.0f), c.value, 1e-3) << c.path;
    // No lead vehicle: no odometer samples at all.
    EXPECT_EQ(buffers.FindGraph("t0/odometer")->GetSampleCount(), 0u);
    // Four and not three, because recording also puts a sample at 0 s.
    EXPECT_EQ(buffers.FindGraph("t0/speed")->GetSampleCount(), 4u);
}

TEST(TestTrackPhysicsBuffers, TheCouplerStressOfLargestMagnitudeIsRecordedWithItsSign)
{
    // The larger magnitude wins and keeps its sign: of -5 and 3 it is -5, where a plain maximum
    // would give 3. Swapping front and rear must not matter.
    const struct
    {
        double front, rear;
        float recorded;
    } cases[] = {
        {-5.0, 3.0, -5.0f}, {3.0, -5.0, -5.0f}, {-5.0, -3.0, -5.0f}, {2.0, 4.0, 4.0f}, {0.0, 0.0, 0.0f},
    };
    for (const auto& c : cases) {
        TestTrackWorldSample world(1);
        world[0].id = 1;
        world[0].vehicles = {Vehicle(2, "Only")};
        world[0].vehicles[0].frontCouplerStress = c.front;
        world[0].vehicles[0].rearCouplerStress = c.rear;
        TestTrackPhysicsBuffers buffers(10, TagContainer(), Localise);
        buffers.CreateTrainGraphs(world, false);
        // A step of a whole second is enough for one sample at 1 s.
        buffers.Record(world, 1.0f);
        CXMutex::Hold hold(buffers.Lock());
        EXPECT_EQ(buffers.FindGraph("t0/cstress")->SampleAt(1.0f), c.recorded) << c.front << ", " << c.rear;
    }
}

TEST(TestTrackPhysicsBuffers, ATrainOrVehicleNoLongerInTheWorldKeepsItsSamplesAndGetsNoMore)
{
    TestTrackPhysicsBuffers buffers(60, TagContainer(), Localise);
    TestTrackWorldSample world = World();
    buffers.CreateTrainGraphs(world, false);
    buffers.Record(world, 1.0f);
    // The second vehicle was replaced by another at its position.
    world[0].vehicles[1].id = 77;
    buffers.Record(world, 1.0f);
    world[0].id = 99;
    buffers.Record(world, 1.0f);
    CXMutex::Hold hold(buffers.Lock());
    // Samples at 0, 1 and 2 s; the third call finds no train with id 40 and adds none. The
    // replaced vehicle had already dropped out at the second call, so it has those at 0 and 1 s
    // only.
    EXPECT_EQ(buffers.FindGraph("t0/speed")->GetSampleCount(), 3u);
    EXPECT_EQ(buffers.FindGraph("t0/v0/ef")->GetSampleCount(), 3u);
    EXPECT_EQ(buffers.FindGraph("t0/v1/ef")->GetSampleCount(), 2u);
}

TEST(TestTrackPhysicsBuffers, TruncatingCutsEveryGraphAndRecordingGoesOnFromThere)
{
    TestTrackPhysicsBuffers buffers(60, TagContainer(), Localise);
    const TestTrackWorldSample world = World();
    buffers.CreateTrainGraphs(world, false);
    for (int i = 0; i < 5; ++i)
        buffers.Record(world, 1.0f);
    // Five steps have left six samples, 0 to 5 s. The cut at 2.5 leaves two in train and vehicle
    // graphs alike, and the recorded time becomes 2.5 exactly, not a whole second.
    buffers.TruncateAt(2.5f);
    EXPECT_FLOAT_EQ(buffers.GetRecordedTime(), 2.5f);
    {
        // The inner block gives the lock back before Record is called again.
        CXMutex::Hold hold(buffers.Lock());
        EXPECT_EQ(buffers.FindGraph("t0/speed")->GetSampleCount(), 2u);
        EXPECT_EQ(buffers.FindGraph("t0/v2/bf")->GetSampleCount(), 2u);
    }
    // Time goes on from the cut, 2.5 + 1 = 3.5, and the count rises from two to four.
    buffers.Record(world, 1.0f);
    EXPECT_FLOAT_EQ(buffers.GetRecordedTime(), 3.5f);
    // Created again only after clearing.
    buffers.CreateTrainGraphs(world, false);
    {
        CXMutex::Hold hold(buffers.Lock());
        EXPECT_EQ(buffers.FindGraph("t0/speed")->GetSampleCount(), 4u);
    }
    // With true the old graphs are dropped and time returns to 0. The new ones have no samples at
    // all, since the one at 0 s comes only with the first recording.
    buffers.CreateTrainGraphs(world, true);
    EXPECT_FLOAT_EQ(buffers.GetRecordedTime(), 0.0f);
    CXMutex::Hold hold(buffers.Lock());
    EXPECT_EQ(buffers.FindGraph("t0/speed")->GetSampleCount(), 0u);
}

TEST(TestTrackPhysicsBuffers, TheTrainResultsAreOneQuotedHeaderAndALineASecondBelowTheRecordedTime)
{
    TestTrackPhysicsBuffers buffers(60, TagContainer(), Localise);
    const TestTrackWorldSample world = World();
    buffers.CreateTrainGraphs(world, false);
    // Two steps of 1.75 s give 3.5 s, a time between two lines: the last line written is the one
    // for 3 s.
    buffers.Record(world, 1.75f);
    buffers.Record(world, 1.75f);
    ASSERT_FLOAT_EQ(buffers.GetRecordedTime(), 3.5f);
    CXStreamDynamicBuffer csv;
    ASSERT_TRUE(buffers.WriteTrainResults(40, csv));
    // One line without its time. The third number, the odometer, is 0 although that graph has no
    // samples. The spaces between groups and before the line end are part of the format, as the
    // whole text is compared.
    const std::string values = "2.500000,-2.500000,0.000000, 4.000000,2.500000,0.000000,0.500000,0.250000, "
                               "-5000.000000, -1.000000,0.500000,1.000000,2.250000,0.250000 \r\n";
    const std::string expected =
        "\"Time, s\",\"testtrack_graph_speed\",\"testtrack_graph_velocity\",\"testtrack_graph_odometer\","
        "\"testtrack_graph_engine_force\",\"testtrack_graph_tractive_force\",\"testtrack_graph_wheelslip_force\","
        "\"testtrack_graph_resistance_force\",\"testtrack_graph_braking_force\","
        "\"testtrack_graph_coupler_stress_max\",\"testtrack_graph_control_reverser\","
        "\"testtrack_graph_control_throttle\",\"testtrack_graph_control_dyn_brake\","
        "\"testtrack_graph_control_trn_brake\",\"testtrack_graph_control_ind_brake\"\r\n"
        "0.00, 0.000000,0.000000,0.000000, 0.000000,0.000000,0.000000,0.000000,0.000000, 0.000000, "
        "0.000000,0.000000,0.000000,0.000000,0.000000 \r\n"
        "1.00, " +
        values + "2.00, " + values + "3.00, " + values;
    // The line for 0 s holds only zeros, even for a train that was moving when recording began.
    EXPECT_EQ(Text(csv), expected);

    CXStreamDynamicBuffer vehicle;
    ASSERT_TRUE(buffers.WriteVehicleResults(43, vehicle));
    const std::string text = Text(vehicle);
    // Matches only at the start of the text, so the header must come first.
    EXPECT_EQ(text.rfind("\"Time, s\",\"testtrack_graph_engine_force\",", 0), 0u);
    // The search begins with a line end, so it can match only a whole line. The third vehicle's
    // 1000, 500, -100 and 250 appear as 1, 0.5, 0.1 and 0.25.
    EXPECT_NE(text.find("\r\n3.00, 1.000000,0.500000,0.000000,0.100000,0.250000, 0.000000,0.000000,0.000000,"
                        "0.000000,0.000000, 0.000000,0.000000,0.000000,0.000000, 0.000000,0.000000,0.000000 \r\n"),
              std::string::npos)
        << text;

    // Ids that are not recorded write nothing.
    CXStreamDynamicBuffer none;
    // 41 is a vehicle and 40 the train, so each id exists but is of the wrong kind. The call fails
    // and leaves the stream empty.
    EXPECT_FALSE(buffers.WriteTrainResults(41, none));
    EXPECT_FALSE(buffers.WriteVehicleResults(40, none));
    EXPECT_EQ(none.GetSize(), 0u);
}

TEST(TestTrackPhysicsBuffers, ListsGraphInfoAndThePendingSelection)
{
    TagContainer selection = TagContainer::MakeNew();
    selection.SetString(Zel::PString("0"), Zel::PString("t0/speed"));
    TestTrackPhysicsBuffers buffers(60, selection, Localise);
    TestTrackWorldSample world = World();
    // Two vehicles of one name: the later one is listed.
    world[0].vehicles[2].displayName = "Loco";
    buffers.CreateTrainGraphs(world, false);
    std::map<std::string, int32_t> trains;
    // An entry from an earlier listing must be gone afterwards, so the map is cleared and not
    // added to.
    trains["stale"] = 1;
    buffers.ListTrains(trains);
    EXPECT_EQ(trains, (std::map<std::string, int32_t>{{"Test \"train\"", 40}}));
    std::map<std::string, int32_t> vehicles;
    buffers.ListVehicles(vehicles);
    EXPECT_EQ(vehicles, (std::map<std::string, int32_t>{{"Loco", 43}, {"Wagon", 42}}));

    // The selection is handed out once; a second call gets an unassigned container, so the graphs
    // are not restored twice.
    EXPECT_TRUE(buffers.TakePendingGraphs().IsAssigned());
    EXPECT_FALSE(buffers.TakePendingGraphs().IsAssigned());

    GraphSampleBuffer::Attachment plot;
    // Filled with other values first, to show that a failed lookup clears the names and the colour
    // instead of leaving old ones.
    std::string shortName = "x", longName = "y";
    float colour[4] = {1, 1, 1, 1};
    EXPECT_FALSE(buffers.GetGraphInfo("t0/nothing", plot, shortName, longName, colour));
    EXPECT_EQ(shortName, "");
    EXPECT_EQ(colour[3], 0.0f);
    ASSERT_TRUE(buffers.GetGraphInfo("t0/speed", plot, shortName, longName, colour));
    EXPECT_EQ(shortName, "testtrack_graph_speed");
    EXPECT_EQ(longName, "testtrack_graph_speed of Test \"train\"");
    EXPECT_EQ(plot.GetBuffers().size(), 1u);
    // Attached already: no second attachment, no info.
    EXPECT_FALSE(buffers.GetGraphInfo("t0/speed", plot, shortName, longName, colour));
    // Detaches a graph that is attached, which empties the plot. Once it is detached there is
    // nothing to do and the result is false.
    EXPECT_TRUE(buffers.ApplyToGraph("t0/speed", plot));
    EXPECT_TRUE(plot.GetBuffers().empty());
    EXPECT_FALSE(buffers.ApplyToGraph("t0/speed", plot));
}

// Captions of one menu level, in order.
std::vector<std::string> Captions(const TagContainer& menu)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < MenuSoup::CountItems(menu); ++i)
        out.push_back(MenuSoup::GetName(MenuSoup::GetItemAt(menu, i)));
    return out;
}

// Returns the first item with the caption, or an unassigned container if there is none, which
// callers can test with IsAssigned.
TagContainer Find(const TagContainer& menu, const std::string& caption)
{
    for (int32_t i = 0; i < MenuSoup::CountItems(menu); ++i)
        if (MenuSoup::GetName(MenuSoup::GetItemAt(menu, i)) == caption)
            return MenuSoup::GetItemAt(menu, i);
    return TagContainer();
}

TEST(TestTrackGraphMenu, ForceMenusHoldTheTrainTotalASeparatorAndTheVehiclesByName)
{
    TagContainer menu = TagContainer::MakeNew();
    TestTrackBuildGraphMenu(menu, World(), 1080, Localise);
    EXPECT_EQ(Captions(menu),
              (std::vector<std::string>{"testtrack_graph_speed", "testtrack_graph_velocity", "testtrack_graph_odometer",
                                        "testtrack_graph_force_group", "testtrack_graph_brk_group",
                                        "testtrack_graph_coupler_group", "testtrack_graph_comfort_group"}));
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(menu, 1)), "t0/velocity");
    const TagContainer engine = Find(Find(menu, "testtrack_graph_force_group"), "testtrack_graph_engine_force");
    ASSERT_TRUE(engine.IsAssigned());
    // The total comes first, then a separator, then the vehicles in order of name and not of
    // position. The ids still carry the position: "Brake van" is listed first but stays
    // "t0/v2/ef".
    EXPECT_EQ(Captions(engine), (std::vector<std::string>{"Test \"train\" total", "-", "Brake van", "Loco", "Wagon"}));
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(engine, 0)), "t0/ef");
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(engine, 2)), "t0/v2/ef");
    const TagContainer pipe = Find(Find(menu, "testtrack_graph_brk_group"), "testtrack_graph_brk_pipe");
    // No total and no separator, because the train has no pipe graph: "t0/pipe" finds nothing.
    EXPECT_EQ(Captions(pipe), (std::vector<std::string>{"Brake van", "Loco", "Wagon"}));
    const TagContainer couplers = Find(menu, "testtrack_graph_coupler_group");
    EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(couplers, 0)), "t0/cstress");
}

TEST(TestTrackGraphMenu, LongConsistsSplitIntoGroupsThatFitTheWindow)
{
    EXPECT_EQ(TestTrackGraphMenuLimit(1080), 40);
    EXPECT_EQ(TestTrackGraphMenuLimit(768), 25);
    // Too low a window still lists five at a time (no division by a zero limit).
    EXPECT_EQ(TestTrackGraphMenuLimit(250), 5);
    EXPECT_EQ(TestTrackGraphMenuLimit(0), 5);

    // At 1080 the limit is 40. Groups of 40 would leave one vehicle over from 41 and from 81, so
    // those groups grow: 41 become a single group, 81 become 45 and 36. With 42 the last two form
    // a group of their own.
    const struct
    {
        int vehicles;
        std::vector<std::string> groups; // empty: listed directly
    } cases[] = {
        {40, {}},
        {41, {"1-41"}},
        {42, {"1-40", "41-42"}},
        {81, {"1-45", "46-81"}},
    };
    for (const auto& c : cases) {
        TestTrackWorldSample world(1);
        world[0].id = 1;
        for (int i = 0; i < c.vehicles; ++i) {
            char name[16];
            // Padded with zeros so that order by name equals order by number; otherwise "V10"
            // would come before "V2".
            std::snprintf(name, sizeof name, "V%03d", i);
            world[0].vehicles.push_back(Vehicle(uint32_t(100 + i), name));
        }
        TagContainer menu = TagContainer::MakeNew();
        TestTrackBuildGraphMenu(menu, world, 1080, Localise);
        const TagContainer cyl = Find(Find(menu, "testtrack_graph_brk_group"), "testtrack_graph_brk_cyl");
        const std::vector<std::string> captions = Captions(cyl);
        // Up to the limit the vehicles stand directly in the menu, without a level of groups.
        if (c.groups.empty()) {
            EXPECT_EQ(int(captions.size()), c.vehicles);
            continue;
        }
        EXPECT_EQ(captions, c.groups) << c.vehicles;
        // The groups together must hold each count in full, so none is lost or listed twice where
        // one group ends and the next begins.
        int listed = 0;
        for (const std::string& group : captions)
            listed += MenuSoup::CountItems(Find(cyl, group));
        EXPECT_EQ(listed, c.vehicles);
        // Items inside a group still lead to single vehicles; only the start of the path is
        // compared.
        EXPECT_EQ(MenuSoup::GetID(MenuSoup::GetItemAt(Find(cyl, captions.back()), 0)).substr(0, 4), "t0/v");
    }
}

} // namespace
