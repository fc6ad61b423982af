/*
 * Tests how two wagons couple and uncouple, and what follows for their trains, drivers, owners,
 * undo records, sounds, markers and navigation points. The fixture sets up a touching, coupled
 * pair on a straight track. The tests then act on it through Toggle, Contact, CoupleEnd and
 * UncoupleEnd, and read the outcome from the vehicles and from recording fakes hung on the test
 * world. Fakes and flags set on that world are shared by the steps of a test, so the order of the
 * steps matters. The last test runs without the fixture, inside a job posted to a real world
 * state.
 */
#include "MapKindsTestSupport.h"
#include "VehiclesTestSupport.h"

#include "containers/TagContainer.h"
#include "items/WorldList.h"
#include "navpoints/NavPoints.h"
#include "objects/MapKindSpec.h"
#include "overlays/JunctionOverlayManager.h"
#include "PostedJobSupport.h"
#include "modules/W2WindowSystem.h"
#include "state/W2WorldState.h"
#include "trackside/MOTrackside.h"
#include "vehicle/oCoupling.h"
#include "world/VehicleWorldEditor.h"

#include <string>
#include <vector>

namespace vehicletest::couplertests {

// Stands in for the world's editor. Both tool ids start at -1, for no tool, and a test activates
// the coupler tool by setting one of them. Sounds are kept in the order they were asked for.
struct FakeEditor : VehicleWorldEditor
{
    int32_t editorTool = -1, driverTool = -1;
    bool showCouplers = false;
    std::vector<std::string> sounds;
    int32_t GetEditorActiveToolID() const override { return editorTool; }
    int32_t GetDriverActiveToolID() const override { return driverTool; }
    bool DriverShowsCouplers() const override { return showCouplers; }
    void TriggerSoundEvent(const char* event) override { sounds.emplace_back(event); }
};

// Keeps each undo call with its train in call order, so a test can check both the order and which
// train was named. The pointers are there to be compared, which also works for a train that has
// since been deleted.
struct RecordingUndo : CouplingUndoRecorder
{
    std::vector<std::pair<std::string, TrainControls*>> records;
    void RecordTrainModified(TrainControls& t) override { records.emplace_back("modified", &t); }
    void RecordTrainCreated(TrainControls& t) override { records.emplace_back("created", &t); }
    void RecordTrainDeleted(TrainControls& t) override { records.emplace_back("deleted", &t); }
};

// The starting state of each test: end 1 of the wagon "back" is coupled to end 2 of "front", and
// both are in one train. End 1 of "front" and end 2 of "back" are free.
class CouplerTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    WorldCel cel;
    uint32_t straight = 0;
    std::unique_ptr<TestVehicleWorld> world;
    std::vector<std::unique_ptr<MOVehicle>> vehicles;
    FakeEditor editor;
    // Borrowed pointers into the vector above. A test that destroys a vehicle has to clear its
    // pointer as well.
    MOVehicle* front = nullptr;
    MOVehicle* back = nullptr;

    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        straight = Lay(cel, a, b);
        world = std::make_unique<TestVehicleWorld>(&cel);
        world->editor = &editor;
        vehicles.push_back(MakeVehicle(*world, kWagon, Trackpos(&cel, straight, 200.0f, 1), "front"));
        vehicles.push_back(MakeVehicle(*world, kWagon, Trackpos(&cel, straight, 100.0f, 1), "back"));
        front = vehicles[0].get();
        back = vehicles[1].get();
        // The wagons are made at 200 and 100 along the track, so they are first moved together and
        // then brought into contact. A failed assertion here keeps the test body from running, so
        // the tests may rely on the pair being coupled.
        back->PlaceAgainst(*front, 1, 2);
        ASSERT_TRUE(back->Contact(*front, 1, 2, true, true));
        ASSERT_EQ(back->GetTrain(), front->GetTrain());
    }
    void TearDown() override
    {
        // The vehicles go before the world they were made in, and both go before the editor and
        // the track, which are members and last until the fixture itself is destroyed.
        vehicles.clear();
        world.reset();
    }
};

TEST_F(CouplerTest, TheToggleRecordsUndoAndRefusesWithCancel)
{
    // Every vehicle makes its two couplers.
    ASSERT_EQ(world->couplers.size(), 4u);
    // The names give the vehicle first and then its end: backFront is end 1 of the back wagon,
    // frontBack is end 2 of the front one. These two face each other, while frontFront has no
    // partner.
    oCoupling& backFront = *back->GetCoupler(1);
    oCoupling& frontBack = *front->GetCoupler(2);
    oCoupling& frontFront = *front->GetCoupler(1);
    EXPECT_EQ(&frontBack.GetVehicle(), front);
    EXPECT_EQ(frontBack.GetEnd(), 2);
    RecordingUndo undo;
    TrainControls* train = back->GetTrain();

    // A train not shown in the consist menu: nothing, and no sound.
    train->SetShowInConsistMenu(false);
    EXPECT_FALSE(backFront.Toggle(&undo));
    EXPECT_TRUE(editor.sounds.empty());
    train->SetShowInConsistMenu(true);

    // An end nothing touches: "cancel".
    EXPECT_FALSE(frontFront.Toggle(&undo));
    EXPECT_EQ(editor.sounds, std::vector<std::string>{"cancel"});
    EXPECT_TRUE(undo.records.empty());

    // Uncoupling: the train modified, the split-off train made with its hand brakes on.
    world->simulationTime = 10.0;
    // The train was one before this call, so "train" now belongs to just one of the two sides.
    ASSERT_TRUE(backFront.Toggle(&undo));
    EXPECT_FALSE(back->End(1).coupled);
    ASSERT_NE(front->GetTrain(), back->GetTrain());
    ASSERT_EQ(undo.records.size(), 2u);
    EXPECT_EQ(undo.records[0], std::make_pair(std::string("modified"), train));
    EXPECT_EQ(undo.records[1].first, "created");
    // Which side keeps the old train is not fixed by this test. The "created" record has to name
    // whichever of the two trains is not the old one.
    EXPECT_EQ(undo.records[1].second, front->GetTrain() == train ? back->GetTrain() : front->GetTrain());
    // Both couplers of the pair were stamped: their markers rise, red where
    // the user may toggle.
    backFront.Update(0.2f);
    frontBack.Update(0.2f);
    // A step of 0.2 raises the highlight from 0 to 0.6, a rate of 3 per second. The further step
    // of 0.04 adds 0.12 and gives 0.72, so a freshly toggled marker goes past the 0.6 at which one
    // settles under the coupler tool.
    EXPECT_NEAR(backFront.GetHighlight(), 0.6f, 1e-5f);
    EXPECT_NEAR(frontBack.GetHighlight(), 0.6f, 1e-5f);
    backFront.Update(0.04f);
    EXPECT_NEAR(backFront.GetHighlight(), 0.72f, 1e-5f);
    CouplerMarker marker;
    // The back coupler of the forward-facing front vehicle shows the pair's marker.
    EXPECT_EQ(frontBack.GetMarker(marker), 1);
    EXPECT_FLOAT_EQ(marker.color[0], 1.0f);
    EXPECT_FLOAT_EQ(marker.color[1], 0.0f);
    EXPECT_EQ(backFront.GetMarker(marker), 0);

    // Coupling again: the own train deleted, the other modified.
    undo.records.clear();
    // Both trains are noted before the toggle, because afterwards the two vehicles report the same
    // train and the deleted one can no longer be reached through them.
    TrainControls* frontTrain = front->GetTrain();
    TrainControls* backTrain = back->GetTrain();
    ASSERT_TRUE(backFront.Toggle(&undo));
    EXPECT_TRUE(back->End(1).coupled);
    EXPECT_EQ(front->GetTrain(), back->GetTrain());
    ASSERT_EQ(undo.records.size(), 2u);
    EXPECT_EQ(undo.records[0], std::make_pair(std::string("deleted"), backTrain));
    EXPECT_EQ(undo.records[1], std::make_pair(std::string("modified"), frontTrain));

    // A mask that forbids decoupling refuses with "cancel", unless the
    // editor's coupler tool is active.
    editor.sounds.clear();
    back->SetDecouplingMask(0);
    EXPECT_FALSE(backFront.Toggle(nullptr));
    EXPECT_EQ(editor.sounds, std::vector<std::string>{"cancel"});
    // The mask is still 0, so the success below comes from the tool alone.
    editor.editorTool = VehicleWorldEditor::kCouplerTool;
    EXPECT_TRUE(backFront.Toggle(nullptr));
    EXPECT_FALSE(back->End(1).coupled);
}

// A driver character as the train and its vehicle see it: its order state.
struct RankedDriver final : TrainDriver
{
    std::string GetName() const override { return "ranked"; }
    bool HasCurrentCommand() const override { return current; }
    bool IsRunningReadyCommand() override { return running; }
    void OnVehicleReleased(TrainVehicle& vehicle) override { released.push_back(&vehicle); }
    bool current = false;
    bool running = false;
    // Holds addresses for comparison, as an entry may be that of a vehicle already being
    // destroyed.
    std::vector<const TrainVehicle*> released;
};

// A driver character leaves a vehicle that takes another or none, and one that goes.
TEST_F(CouplerTest, AVehicleReleasesItsDriverCharacterWhenReplacedClearedOrGone)
{
    RankedDriver first, second;
    front->SetDriverCharacter(&first);
    front->SetDriverCharacter(&first);
    EXPECT_TRUE(first.released.empty()) << "the same driver again";
    front->SetDriverCharacter(&second);
    EXPECT_EQ(first.released, std::vector<const TrainVehicle*>{front});
    EXPECT_EQ(front->GetDriverCharacter(), &second);
    // This also leaves the front wagon without a driver before the local drivers end. The wagon
    // lives until TearDown and would otherwise still point to one of them.
    front->SetDriverCharacter(nullptr);
    EXPECT_EQ(second.released, std::vector<const TrainVehicle*>{front});

    back->SetDriverCharacter(&second);
    // The address is noted before pop_back destroys the wagon, which is the last one in the
    // vector. From then on it is used for comparison alone.
    const TrainVehicle* gone = back;
    vehicles.pop_back();
    back = nullptr;
    EXPECT_EQ(second.released, (std::vector<const TrainVehicle*>{front, gone}));
}

// When two trains merge the higher keeps its train: a driver running an
// order outranks one with a current order, which outranks an idle driver,
// which outranks no driver.
TEST_F(CouplerTest, ATrainsDriverAndItsOrdersRankItWhenTrainsMerge)
{
    // A driver outside a locomotive ranks as a driver, whatever its orders.
    struct Case
    {
        bool driver, inLocomotive, current, running;
        int32_t priority;
    };
    // The ranks are 1 without a driver, 3 for an idle driver or one outside a locomotive, 5 for a
    // current order and 6 for a running one. The fifth row shows that a running order gives 6 even
    // when no current order is reported.
    const Case cases[] = {
        {false, true, false, false, 1}, {true, true, false, false, 3}, {true, true, true, false, 5},
        {true, true, true, true, 6},    {true, true, false, true, 6},  {true, false, true, true, 3},
    };
    TrainControls* train = front->GetTrain();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.priority) + (c.inLocomotive ? "" : " outside a locomotive"));
        RankedDriver driver;
        driver.current = c.current;
        driver.running = c.running;
        if (c.driver)
            train->AddDriver(&driver, c.inLocomotive);
        EXPECT_EQ(world->TrainPriority(*train), c.priority);
        // The driver is local to this pass while the train lives on, so it has to be taken out
        // before the pass ends. Otherwise it would also count in the next row.
        if (c.driver)
            train->RemoveDriver(&driver);
    }
}

// Uncoupled, the side with the driver character seated in it keeps the train.
TEST_F(CouplerTest, TheSideWithTheDriverCharacterKeepsTheTrainWhenItSplits)
{
    TrainControls* train = front->GetTrain();
    RankedDriver driver;
    for (MOVehicle* seat : {front, back}) {
        SCOPED_TRACE(seat == front ? "front" : "back");
        // The first pass finds the pair coupled by SetUp. The second finds it split by the first,
        // and joins it again.
        if (back->GetTrain() != front->GetTrain()) {
            back->PlaceAgainst(*front, 1, 2);
            back->Contact(*front, 1, 2, true, true);
        }
        // Read anew in each pass, since joining two trains leaves one of them and it need not be
        // the one noted before.
        train = front->GetTrain();
        ASSERT_EQ(back->GetTrain(), train);
        seat->SetDriverCharacter(&driver);
        back->UncoupleEnd(1, false);
        ASSERT_NE(front->GetTrain(), back->GetTrain());
        EXPECT_EQ(seat->GetTrain(), train);
        // The seat is emptied so that in the next pass the other wagon is the only one with a
        // driver.
        seat->SetDriverCharacter(nullptr);
    }
}

// In a session a player may couple or uncouple only where one of the two
// trains is theirs and neither is another player's.
TEST_F(CouplerTest, InASessionOnlyThePlayerWhoseTrainItIsMayToggleItsCoupler)
{
    oCoupling& backFront = *back->GetCoupler(1);
    ASSERT_TRUE(backFront.Toggle(nullptr)); // two trains, still touching
    ASSERT_NE(front->GetTrain(), back->GetTrain());
    struct Row
    {
        bool session;
        const char* frontOwner;
        const char* backOwner;
        bool may;
    };
    // The rows show "alice" as the player at this machine, "bob" as another, and an empty name as
    // no owner. In a session an unowned pair is refused, alice's train with an unowned one is
    // allowed, and a pair with bob in it is refused. Outside a session the unowned pair is
    // allowed.
    const Row rows[] = {
        {false, "", "", true},            {true, "", "", false},           {true, "alice", "", true},
        {true, "", "alice", true},        {true, "alice", "alice", true},  {true, "alice", "bob", false},
        {true, "bob", "", false},         {true, "bob", "bob", false},
    };
    for (const Row& row : rows) {
        world->trains.connected = row.session;
        // The trains stay apart through the whole loop, because the question asked below changes
        // nothing. The same two pointers therefore serve as keys for each row.
        world->trains.owners = {{front->GetTrain(), row.frontOwner}, {back->GetTrain(), row.backOwner}};
        EXPECT_EQ(back->MayToggleCoupler(1), row.may) << row.session << " " << row.frontOwner << "/" << row.backOwner;
        EXPECT_EQ(front->MayToggleCoupler(2), row.may) << "either side of the pair";
    }
    // The editor's coupler tool may always.
    world->trains.owners.clear();
    // The session of the last row is still on and no train has an owner, which the second row
    // showed to be refused. The permission below can thus come only from the tool.
    editor.editorTool = VehicleWorldEditor::kCouplerTool;
    EXPECT_TRUE(back->MayToggleCoupler(1));
    world->trains.connected = false;
}

// A client's vehicle turned round tells the server, with or without the
// slack sound; the server (and a game of one) sends nothing.
TEST_F(CouplerTest, AClientsTurnedVehicleAsksTheServerToTurnItToo)
{
    struct Row
    {
        bool session, authority, notify;
        int32_t sentSnd; // -1: nothing sent
    };
    // Only the third and fourth rows, in a session without authority, send a message. The sent
    // value runs against the flag: notify true sends snd 0, and notify false sends snd 1.
    for (const Row& row : {Row{false, false, true, -1}, Row{true, true, true, -1}, Row{true, false, true, 0},
                           Row{true, false, false, 1}}) {
        world->trains.connected = row.session;
        world->trains.authority = row.authority;
        world->trains.sent.clear();
        // The wagon is not turned back between rows, so each pass compares with the state just
        // before its own call.
        const bool reversed = back->IsReversedInTrain();
        back->ReverseVehicle(row.notify);
        EXPECT_NE(back->IsReversedInTrain(), reversed) << "turned here whoever decides";
        if (row.sentSnd < 0) {
            EXPECT_TRUE(world->trains.sent.empty()) << row.session << row.authority;
            continue;
        }
        ASSERT_EQ(world->trains.sent.size(), 1u);
        EXPECT_EQ(world->trains.sent[0].train, back->GetTrain());
        EXPECT_EQ(world->trains.sent[0].message, "Vehicle/Reverse");
        EXPECT_EQ(world->trains.sent[0].id, int32_t(back->GetVehicleId()));
        EXPECT_EQ(world->trains.sent[0].snd, row.sentSnd);
    }
    world->trains.connected = false;
}

// A client couples and uncouples nothing itself: it asks the server through
// the train it owns (its own, else the neighbour's, naming that vehicle and
// its facing end), asks nothing when neither is its own, and refuses to
// couple two players' trains.
TEST_F(CouplerTest, AClientAsksTheServerToCoupleAndUncoupleThroughTheTrainItOwns)
{
    // The client flag is not yet set, so this call splits the train at once instead of asking for
    // it.
    back->UncoupleEnd(1, true);
    ASSERT_NE(front->GetTrain(), back->GetTrain());
    ASSERT_EQ(back->GetNeighbourVehicle(1), front) << "still touching";
    TrainControls* backTrain = back->GetTrain();
    TrainControls* frontTrain = front->GetTrain();
    // From here the world acts as a client in a session. No row below couples the pair, so both
    // train pointers noted above stay valid through the loop.
    world->multiplayerClient = true;
    world->trains.connected = true;
    struct Row
    {
        const char* backOwner;
        const char* frontOwner;
        bool result;
        TrainControls* via; // null: nothing sent
        const MOVehicle* named;
        int32_t dir;
    };
    // The wagon's own train is preferred: "alice" on both sides sends through the back train and
    // names end 1 of the back wagon. With alice owning only the front train, the request names end
    // 2 of the front wagon. True does not mean that something was sent: an unowned pair, or bob's
    // train with an unowned one, gives true with no message. Two different names give false.
    const Row rows[] = {
        {"alice", "", true, backTrain, back, 1},       {"alice", "alice", true, backTrain, back, 1},
        {"", "alice", true, frontTrain, front, 2},     {"", "", true, nullptr, nullptr, 0},
        {"bob", "", true, nullptr, nullptr, 0},        {"alice", "bob", false, nullptr, nullptr, 0},
        {"bob", "alice", false, nullptr, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.backOwner) + "/" + row.frontOwner);
        world->trains.owners = {{backTrain, row.backOwner}, {frontTrain, row.frontOwner}};
        world->trains.sent.clear();
        EXPECT_EQ(back->CoupleEnd(1), row.result);
        EXPECT_FALSE(back->End(1).coupled) << "the server couples";
        EXPECT_NE(front->GetTrain(), back->GetTrain());
        if (!row.via) {
            EXPECT_TRUE(world->trains.sent.empty());
            continue;
        }
        ASSERT_EQ(world->trains.sent.size(), 1u);
        EXPECT_EQ(world->trains.sent[0].train, row.via);
        EXPECT_EQ(world->trains.sent[0].message, "Vehicle/Couple");
        EXPECT_EQ(world->trains.sent[0].id, int32_t(row.named->GetVehicleId()));
        EXPECT_EQ(world->trains.sent[0].dir, row.dir);
    }

    // Coupled by the server's word, a client's uncoupling only asks.
    world->multiplayerClient = false;
    world->trains.connected = false;
    world->trains.owners.clear();
    ASSERT_TRUE(back->CoupleEnd(1));
    // Coupled, the two wagons share one train, so a single owner decides below. Only for alice is
    // a message expected, and in all three cases the pair stays coupled here.
    TrainControls* train = back->GetTrain();
    world->multiplayerClient = true;
    world->trains.connected = true;
    for (const char* owner : {"alice", "", "bob"}) {
        SCOPED_TRACE(owner);
        world->trains.owners = {{train, owner}};
        world->trains.sent.clear();
        back->UncoupleEnd(1, true);
        EXPECT_TRUE(back->End(1).coupled);
        EXPECT_EQ(back->GetTrain(), front->GetTrain());
        if (std::string(owner) != "alice") {
            EXPECT_TRUE(world->trains.sent.empty());
            continue;
        }
        ASSERT_EQ(world->trains.sent.size(), 1u);
        EXPECT_EQ(world->trains.sent[0].train, train);
        EXPECT_EQ(world->trains.sent[0].message, "Vehicle/Uncouple");
        EXPECT_EQ(world->trains.sent[0].id, int32_t(back->GetVehicleId()));
        EXPECT_EQ(world->trains.sent[0].dir, 1);
    }
    // A free end asks for nothing.
    world->trains.owners = {{train, "alice"}};
    world->trains.sent.clear();
    front->UncoupleEnd(1, true);
    EXPECT_TRUE(world->trains.sent.empty());
    world->multiplayerClient = false;
    world->trains.connected = false;
    world->trains.owners.clear();
}

// Where this machine decides, two trains of differently named owners touch
// but never couple, by contact or by hand; one named owner, or the same one,
// couples.
TEST_F(CouplerTest, TrainsOfTwoPlayersTouchButNeverCouple)
{
    struct Row
    {
        const char* backOwner;
        const char* frontOwner;
        bool couples;
    };
    const Row rows[] = {{"alice", "bob", false}, {"bob", "alice", false}, {"alice", "alice", true},
                        {"alice", "", true},     {"", "bob", true},       {"", "", true}};
    for (const Row& row : rows) {
        for (const bool byContact : {true, false}) {
            SCOPED_TRACE(std::string(row.backOwner) + "/" + row.frontOwner + (byContact ? " contact" : " by hand"));
            // The owners are cleared before the split because they are keyed by train, and a
            // coupling in the pass before may have left the wagons with other trains. The names
            // are given once both trains are known.
            world->trains.owners.clear();
            back->UncoupleEnd(1, true);
            ASSERT_NE(front->GetTrain(), back->GetTrain());
            world->trains.owners = {{back->GetTrain(), row.backOwner}, {front->GetTrain(), row.frontOwner}};
            // The return value of Contact is not tested on this route. The state of both ends and
            // the trains, checked below, tells the outcome for either route.
            if (byContact)
                back->Contact(*front, 1, 2, true, true);
            else
                EXPECT_EQ(back->CoupleEnd(1), row.couples);
            EXPECT_EQ(back->End(1).coupled, row.couples);
            EXPECT_EQ(front->End(2).coupled, row.couples);
            EXPECT_EQ(back->GetTrain() == front->GetTrain(), row.couples);
            EXPECT_EQ(back->GetNeighbourVehicle(1), front) << "they still touch";
        }
    }
    world->trains.owners.clear();
}

TEST_F(CouplerTest, MarkersSettleWithTheToolAndFadeWithout)
{
    oCoupling& frontBack = *front->GetCoupler(2);
    editor.driverTool = VehicleWorldEditor::kCouplerTool;
    // Twenty steps of 0.05 make one second. At the rate of 3 per second seen after a toggle, the
    // marker would need only 0.2 of it to reach 0.6, so the rest shows that it stays there.
    for (int i = 0; i < 20; ++i)
        frontBack.Update(0.05f);
    EXPECT_NEAR(frontBack.GetHighlight(), 0.6f, 1e-5f);
    editor.driverTool = -1;
    for (int i = 0; i < 20; ++i)
        frontBack.Update(0.05f);
    EXPECT_FLOAT_EQ(frontBack.GetHighlight(), 0.0f);
    CouplerMarker marker;
    EXPECT_EQ(frontBack.GetMarker(marker), 0);
    // The vehicles' frame steps their couplers.
    editor.showCouplers = true;
    // No coupler is updated by hand in this loop. The highlight can rise only if stepping the
    // vehicles steps their couplers too, here with the driver's show-couplers setting in place of
    // a tool.
    for (int i = 0; i < 20; ++i)
        world->StepVehicles(0.05f);
    EXPECT_NEAR(frontBack.GetHighlight(), 0.6f, 1e-5f);
    EXPECT_EQ(frontBack.GetMarker(marker), 2);
    // The highlight is passed on as the fourth component of the marker's colour.
    EXPECT_FLOAT_EQ(marker.color[3], 0.6f);
}

TEST_F(CouplerTest, ARayHitsWithinAMetreUpToOneHundredAndFiftyMetres)
{
    const oCoupling& c = *front->GetCoupler(1);
    const WorldCoordinate p = c.GetPosition();
    // A position is a cell and an offset within it, with 720 units to a cell. Cell 1 with offset 5
    // gives 725, the flat coordinate the ray is built in.
    const float centre[3] = {float(p.cellX) * 720.0f + p.x, float(p.cellY) * 720.0f + p.y, p.z};
    const float along[3] = {1.0f, 0.0f, 0.0f};
    float distance = -1.0f;
    const float near[3] = {centre[0] - 100.0f, centre[1] + 0.5f, centre[2]};
    EXPECT_TRUE(c.HitTest(near, along, distance));
    // The distance is 0 although the ray starts 100 away and passes 0.5 beside the centre, so a
    // caller must not take it for either of those figures.
    EXPECT_FLOAT_EQ(distance, 0.0f);
    // This ray passes just as close as the first and differs only in its start, which at 200 lies
    // beyond the limit of 150. The next one starts near enough again but passes 1.5 to the side,
    // beyond the limit of 1.
    const float far[3] = {centre[0] - 200.0f, centre[1] + 0.5f, centre[2]};
    EXPECT_FALSE(c.HitTest(far, along, distance));
    const float wide[3] = {centre[0] - 100.0f, centre[1] + 1.5f, centre[2]};
    EXPECT_FALSE(c.HitTest(wide, along, distance));
}

// Navigation points whose targets are the two wagons, by id.
struct NavWorld : NavPointsHost
{
    std::vector<NavTarget> targets;
    std::vector<std::pair<std::string, std::string>> posted;
    bool IsDriverModuleRunning() const override { return true; }
    bool IsInterfaceDisplayOn() const override { return true; }
    void TriggerSoundEvent(const char*) override {}
    void PostDriverMessage(const char* major, const char* minor) override { posted.emplace_back(major, minor); }
    void CollectTargets(std::vector<NavTarget>& out) override { out = targets; }
    bool FindTarget(uint32_t id, NavTarget& out) override
    {
        // A linear search that leaves "out" untouched when no target has the id.
        for (const NavTarget& t : targets)
            if (t.id == id) {
                out = t;
                return true;
            }
        return false;
    }
    std::string GetInterfaceText(const char*) override { return std::string(); }
};

TEST_F(CouplerTest, ACouplingReachesTheNavigationPointsOfBothVehicles)
{
    WorldList list{nullptr, 0, 0};
    // The ids 42 and 43 have to match those of the two targets below, since a target stands for
    // its wagon by id alone.
    ASSERT_TRUE(list.AddWithId(front, 42));
    ASSERT_TRUE(list.AddWithId(back, 43));
    NavWorld host;
    NavTarget a, b;
    a.id = 42;
    a.name = "front";
    b.id = 43;
    b.name = "back";
    host.targets = {a, b};
    NavPoints nav(host);
    TagContainer points = TagContainer::MakeNew();
    for (const char* name : {"back", "front"}) {
        TagContainer p = TagContainer::MakeNew();
        // The point is aimed at its target by name, so "back" and "front" must be the names given
        // to the targets above.
        p.SetString(TagContainer::MakeTagName("tobj"), Zel::PString(name));
        points.SetSoup(TagContainer::MakeTagName(name), p);
    }
    // A null result means that the set was made. It is meant for "back" only, yet it has a point
    // for each wagon, so it completes only if the coupling reaches both.
    ASSERT_EQ(nav.CreateSet("shunt", 2, points, {"back"}), nullptr);
    world->navPoints = &nav;
    back->UncoupleEnd(1, false);
    ASSERT_TRUE(back->CoupleEnd(1));
    EXPECT_TRUE(nav.IsSetComplete("shunt"));
    EXPECT_EQ(host.posted.back(), std::make_pair(std::string("nav-set-complete"), std::string("shunt")));
    // The navigation points are local to this test while the world lives until TearDown, so the
    // pointer is cleared here. The wagons likewise leave the local list while they still exist.
    world->navPoints = nullptr;
    list.Remove(front);
    list.Remove(back);
}

// A train within a trackside object's radius reaches the points aimed at the
// object: sets for its vehicles' names or for every train, on arrival or,
// for a stopping point, only when it stands.
TEST_F(CouplerTest, ATrainWithinATracksideRadiusReachesItsNavigationPoints)
{
    kindstest::SpecMaker specs;
    SpecReference spec = specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\n");
    // The static_cast checks nothing at run time. It relies on the spec text above describing a
    // kind whose object is an MOTrackside.
    std::unique_ptr<MOTrackside> mark(static_cast<MOTrackside*>(MapKindSpec::Of(spec)->ConstructObject(world.get())));
    ASSERT_NE(mark, nullptr);
    mark->SetTrackpos(Trackpos(&cel, straight, 400.0f, 1));
    WorldList list{nullptr, 0, 0};
    ASSERT_TRUE(list.AddWithId(mark.get(), 7));
    NavWorld host;
    NavTarget yard;
    yard.id = 7;
    yard.name = "yard";
    host.targets = {yard};
    NavPoints nav(host);
    // Makes a set with one point aimed at the yard; an empty list of names means every train. The
    // lambda returns nothing, as ASSERT_EQ requires of the function it stands in, and a failure
    // leaves the lambda alone, not the test.
    const auto makeSet = [&](const char* id, int32_t style, std::vector<std::string> names) {
        TagContainer points = TagContainer::MakeNew();
        TagContainer p = TagContainer::MakeNew();
        p.SetString(TagContainer::MakeTagName("tobj"), Zel::PString("yard"));
        p.SetInt(TagContainer::MakeTagName("style"), style);
        points.SetSoup(TagContainer::MakeTagName("0"), p);
        ASSERT_EQ(nav.CreateSet(id, 2, points, names), nullptr) << id;
    };
    // Style 0 completes on arrival and style 2 only when the train stands. The set for "nobody"
    // names no wagon of the train and has to stay open throughout.
    makeSet("pass", 0, {});
    makeSet("stop", 2, {});
    makeSet("ours", 0, {"back"});
    makeSet("theirs", 0, {"nobody"});
    world->navPoints = &nav;
    TrainControls* train = front->GetTrain();
    ASSERT_NE(train, nullptr);

    // The steps build on each other, because a completed set stays complete: each column turns
    // from false to true once and never back. The first step stands at 25 and completes nothing,
    // so standing alone is not enough outside the radius.
    const struct
    {
        float distance;
        bool stopped;
        const void* identity;
        bool pass, stop, ours;
    } steps[] = {
        {25.0f, true, train, false, false, false},   // outside the default 20 m
        {10.0f, false, nullptr, true, false, false}, // a train of no known vehicles: sets for every train only
        {10.0f, false, train, true, false, true},
        {0.0f, true, train, true, true, true},
    };
    for (const auto& step : steps) {
        mark->ReportTrainDistance(TracksideTrain{1, step.stopped, step.identity}, step.distance);
        EXPECT_EQ(nav.IsSetComplete("pass"), step.pass) << step.distance;
        EXPECT_EQ(nav.IsSetComplete("stop"), step.stop) << step.distance;
        EXPECT_EQ(nav.IsSetComplete("ours"), step.ours) << step.distance;
        EXPECT_FALSE(nav.IsSetComplete("theirs")) << step.distance;
    }
    world->navPoints = nullptr;
    // The object leaves the list before its unique_ptr destroys it at the end of the test.
    list.Remove(mark.get());
}

// The couplers of a world state's vehicles are drawn by its overlays: each
// registers with them, shows its marker as a coupling icon at its render
// position once it has one, and leaves with its vehicle.
TEST(CouplerOverlayTest, TheCouplersOfAWorldStateAreItsOverlaysCouplingIcons)
{
    // This test has no fixture, so it has to see to the assets itself.
    EnsureVehicleAssets();
    W2WorldState state(nullptr, nullptr, nullptr, CXString("CouplerWorld"));
    // Set as the last act of the job. A failed ASSERT inside the lambda returns from the lambda
    // alone, so this flag is what shows that the job ran to its end.
    bool ran = false;
    ASSERT_TRUE(vosktest::RunPostedJob(state, [&] {
        JunctionOverlayManager* overlays = state.GetJunctionOverlays();
        ASSERT_NE(overlays, nullptr);
        WorldCel cel;
        const uint32_t straight = Lay(cel, cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(1000, 0)));
        TestVehicleWorld world(&cel, &state);
        std::unique_ptr<MOVehicle> front = MakeVehicle(world, kWagon, Trackpos(&cel, straight, 200.0f, 1), "front");
        std::unique_ptr<MOVehicle> back = MakeVehicle(world, kWagon, Trackpos(&cel, straight, 100.0f, 1), "back");
        back->PlaceAgainst(*front, 1, 2);
        ASSERT_TRUE(back->Contact(*front, 1, 2, true, true));
        // Two vehicles with two couplers each make four. None has an icon yet, as their highlights
        // have not risen.
        EXPECT_EQ(overlays->Couplings().size(), 4u);
        for (JunctionOverlayCoupling* coupling : overlays->Couplings()) {
            JunctionOverlayIcon icon;
            EXPECT_EQ(coupling->IconStep(icon), 0);
        }
        // Of a pair facing forward, the front vehicle's back coupler shows, coupled.
        oCoupling& shown = *front->GetCoupler(2);
        // The stamp makes the marker rise, and the one long step lifts it above 0. Without them
        // the coupler would have no icon to compare.
        shown.StampToggleTime(true);
        shown.Update(1.0f);
        JunctionOverlayIcon icon;
        EXPECT_EQ(shown.IconStep(icon), 1);
        const W2Vec3 at = state.RenderPosition(shown.GetPosition());
        // Words 0 to 2 of the icon hold the render position and words 8 to 11 the marker's colour.
        // Word 11 is thus the colour's fourth component, which must be above 0 for the icon to be
        // seen.
        EXPECT_FLOAT_EQ(icon.words[0], at.x);
        EXPECT_FLOAT_EQ(icon.words[1], at.y);
        EXPECT_FLOAT_EQ(icon.words[2], at.z);
        EXPECT_FLOAT_EQ(icon.words[4], 1.0f);
        CouplerMarker marker;
        ASSERT_EQ(shown.GetMarker(marker), 2);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(icon.words[8 + i], marker.color[i]) << i;
        EXPECT_GT(icon.words[11], 0.0f);
        JunctionOverlayIcon other;
        EXPECT_EQ(back->GetCoupler(1)->IconStep(other), 0);

        // Without an editor the refusal's "cancel" goes to the world's window system.
        struct Sounds : W2WindowSystem
        {
            explicit Sounds(W2WorldState* w) : W2WindowSystem(nullptr, w) {}
            void TriggerSoundEvent(const char* name) override { events.emplace_back(name); }
            std::vector<std::string> events;
        };
        struct Module : W2InterfaceModuleHooks
        {
            explicit Module(W2WorldState& w) : windows(&w) {}
            // The hook is const but has to return a pointer that can be written through, hence the
            // cast. The module is created as a non-const object, so writing to its windows is
            // allowed.
            W2WindowSystem* GetWindowSystem() const override { return const_cast<Sounds*>(&windows); }
            Sounds windows;
        };
        state.SetInterfaceModule(std::make_unique<Module>(state));
        // The state owns the module, and this is a borrowed pointer. The recorded sounds have to
        // be read before the module is taken away below.
        auto* module = static_cast<Module*>(state.GetInterfaceModule());
        // A train not shown in the consist menu is refused without a sound, so this has to be on
        // for "cancel" to be heard.
        front->GetTrain()->SetShowInConsistMenu(true);
        EXPECT_FALSE(front->GetCoupler(1)->Toggle(nullptr)); // nothing touches the front end
        EXPECT_EQ(module->windows.events, std::vector<std::string>{"cancel"});
        state.SetInterfaceModule(nullptr);
        // The vehicles are destroyed while the overlays still exist, so the empty list below shows
        // that the couplers took themselves out.
        front.reset();
        back.reset();
        EXPECT_TRUE(overlays->Couplings().empty());
        ran = true;
    }));
    EXPECT_TRUE(ran);
}

} // namespace vehicletest::couplertests
