#include "MapKindsTestSupport.h"
#include "VehiclesTestSupport.h"

#include "ScriptCompileSupport.h"
#include "camera/CameraTarget.h"
#include "index/AssetIndex.h"
#include "objects/MapKindSpec.h"
#include "objects/MapKindInteriorView.h"
#include "overlays/LabelOverlay.h"
#include "script/TrainScriptNatives.h"
#include "train/TrainControls.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vehicletest::trainchangetests {

// A vehicle script that notes each change of train.
const char* const kWatch = R"(include "gs.gs"
game class Train isclass GameObject {};
game class Vehicle isclass GameObject
{
  public void NotifyTrainChanged(Train oldTrain, Train newTrain) { }
};
class Watcher isclass Vehicle
{
  int calls;
  Train lastOld, lastNew;
  public void NotifyTrainChanged(Train oldTrain, Train newTrain)
  {
    calls++;
    lastOld = oldTrain;
    lastNew = newTrain;
  }
  public int Calls(void) { return calls; }
  public Train Old(void) { return lastOld; }
  public Train New(void) { return lastNew; }
};
)";

class VehicleTrainChangeTest : public ::testing::Test
{
public:
    static void SetUpTestSuite() { EnsureVehicleAssets(); }

protected:
    WorldCel cel;
    std::unique_ptr<TestVehicleWorld> world;
    std::vector<std::unique_ptr<MOVehicle>> vehicles;
    uint32_t straight = 0;

    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        straight = Lay(cel, a, b);
        world = std::make_unique<TestVehicleWorld>(&cel);
        vehicles.push_back(MakeVehicle(*world, kWagon, Trackpos(&cel, straight, 200.0f, 1), "front"));
        vehicles.push_back(MakeVehicle(*world, kWagon, Trackpos(&cel, straight, 100.0f, 1), "back"));
    }
    void TearDown() override
    {
        vehicles.clear();
        world.reset();
    }
};

struct Seen
{
    int32_t calls = -1;
    uint64_t old = 0;
    uint64_t now = 0;
};

TEST_F(VehicleTrainChangeTest, TheScriptHearsWhichTrainsAVehicleLeftAndJoined)
{
    vosktest::ScriptLibraries scripts{"vehicle-train-change", {{"gs.gs", vosktest::kGameObjectStandIn}, {"watch.gs", kWatch}},
                                      {}, {"gs", "watch"}};
    GSRuntime::GSClass* watcher = vosktest::ScriptLibraries::Find("watch.gsl", "Watcher");
    GSRuntime::GSClass* trainClass = vosktest::ScriptLibraries::Find("watch.gsl", "Train");
    ASSERT_NE(watcher, nullptr);
    ASSERT_NE(trainClass, nullptr);
    MOVehicle* front = vehicles[0].get();
    MOVehicle* back = vehicles[1].get();
    ASSERT_NE(front->GetTrain(), back->GetTrain());
    // Each train's script object, as the world's script layer makes them.
    TrainControls* const frontTrain = front->GetTrain();
    TrainControls* const backTrain = back->GetTrain();
    GSRuntime::GSGameObject* frontObject = scripts.Make(trainClass);
    GSRuntime::GSGameObject* backObject = scripts.Make(trainClass);
    TrainScriptNatives::Bind(frontObject, frontTrain);
    TrainScriptNatives::Bind(backObject, backTrain);
    for (MOVehicle* v : {front, back})
        ASSERT_TRUE(v->SetScriptClass(watcher, &scripts.context));

    const auto seen = [&](MOVehicle& v) {
        Seen s;
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(v.ScriptClass(), v.Header(), &scripts.context,
                                                    "$int@Watcher::Calls()", &s.calls));
        for (auto [signature, out] : {std::pair{"$Train@Watcher::Old()", &s.old}, std::pair{"$Train@Watcher::New()", &s.now}}) {
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(v.ScriptClass(), v.Header(), &scripts.context, signature, out));
            GSRuntime::GSReleaseReference(*out); // the vehicle's script still holds it
        }
        return s;
    };

    // The back vehicle's circuit goes with it into the merged train.
    back->PlaceAgainst(*front, 1, 2);
    back->OnTrackCircuitBlock("yard", true);
    ASSERT_EQ(backTrain->GetTrackCircuitCount("yard"), 1);
    ASSERT_TRUE(back->Contact(*front, 1, 2, true, true));
    TrainControls* const merged = front->GetTrain();
    ASSERT_EQ(back->GetTrain(), merged);
    ASSERT_TRUE(merged == frontTrain || merged == backTrain);
    MOVehicle* moved = merged == frontTrain ? back : front;
    MOVehicle* stayed = merged == frontTrain ? front : back;
    GSRuntime::GSGameObject* left = merged == frontTrain ? backObject : frontObject;
    GSRuntime::GSGameObject* joined = merged == frontTrain ? frontObject : backObject;

    const Seen m = seen(*moved);
    EXPECT_EQ(m.calls, 1);
    EXPECT_EQ(m.old, left->GetInstance(nullptr));
    EXPECT_EQ(m.now, joined->GetInstance(nullptr));
    EXPECT_EQ(seen(*stayed).calls, 0) << "its train did not change";
    EXPECT_EQ(merged->GetTrackCircuitCount("yard"), 1);

    // Split off: the leaving vehicle's new train has no script object yet.
    moved->DecoupleFrom(stayed, true);
    ASSERT_NE(front->GetTrain(), back->GetTrain());
    MOVehicle* split = front->GetTrain() == merged ? back : front;
    const Seen s = seen(*split);
    EXPECT_EQ(s.calls, split == moved ? 2 : 1);
    EXPECT_EQ(s.old, joined->GetInstance(nullptr));
    EXPECT_EQ(s.now, 0u) << "a train without a script object is null";
    EXPECT_EQ(seen(split == moved ? *stayed : *moved).calls, split == moved ? 0 : 1) << "the other stayed";
    TrainControls* const other = back->GetTrain() == merged ? front->GetTrain() : merged;
    EXPECT_EQ(back->GetTrain()->GetTrackCircuitCount("yard"), 1) << "with the vehicle in it";
    EXPECT_EQ(other->GetTrackCircuitCount("yard"), 0) << "withdrawn from the other";

    for (MOVehicle* v : {front, back})
        v->SetScriptClass(nullptr, &scripts.context);
    TrainScriptNatives::Unbind(frontObject);
    TrainScriptNatives::Unbind(backObject);
}

// A driver seated in each: coupling moves one vehicle into the other's
// train, and only that vehicle's driver is told, with its vehicle.
TEST_F(VehicleTrainChangeTest, TheDriverOfAVehicleMovedIntoAnotherTrainIsTold)
{
    struct Seated final : TrainDriver
    {
        std::string GetName() const override { return "seated"; }
        void OnVehicleTrainChanged(TrainVehicle& vehicle) override { told.push_back(&vehicle); }
        std::vector<TrainVehicle*> told;
    };
    MOVehicle* front = vehicles[0].get();
    MOVehicle* back = vehicles[1].get();
    TrainControls* const frontTrain = front->GetTrain();
    Seated inFront, inBack;
    front->SetDriverCharacter(&inFront);
    back->SetDriverCharacter(&inBack);
    back->PlaceAgainst(*front, 1, 2);
    ASSERT_TRUE(back->Contact(*front, 1, 2, true, true));
    ASSERT_EQ(back->GetTrain(), front->GetTrain());
    MOVehicle* moved = front->GetTrain() == frontTrain ? back : front;
    Seated& movedDriver = moved == back ? inBack : inFront;
    Seated& stayedDriver = moved == back ? inFront : inBack;
    EXPECT_EQ(movedDriver.told, std::vector<TrainVehicle*>{moved});
    EXPECT_TRUE(stayedDriver.told.empty()) << "its train did not change";
    front->SetDriverCharacter(nullptr);
    back->SetDriverCharacter(nullptr);
}

// A driver that notes when it is told of its vehicle's move, in a shared log.
struct LoggingDriver final : TrainDriver
{
    std::string GetName() const override { return "logging"; }
    void OnVehicleTrainChanged(TrainVehicle&) override
    {
        ++told;
        if (steps)
            steps->push_back("driver");
    }
    int told = 0;
    std::vector<std::string>* steps = nullptr;
};

// Who may move a vehicle into another train: anyone without a session or on
// the server, only the replication manager (the server's word) on a client.
// A refused move changes nothing: the vehicle, both trains, its driver and
// the driving camera are as they were.
TEST_F(VehicleTrainChangeTest, OnAMultiplayerClientOnlyTheServersWordMovesAVehicle)
{
    using Caller = TrainWorld::Caller;
    struct Case
    {
        bool connected;
        bool server;
        Caller requester;
        bool moves;
    };
    const Case cases[] = {
        {false, false, Caller::Local, true},
        {false, false, Caller::ReplicationManager, true},
        {true, true, Caller::Local, true},
        {true, true, Caller::ReplicationManager, true},
        {true, false, Caller::Local, false},
        {true, false, Caller::ReplicationManager, true},
    };
    MOVehicle* front = vehicles[0].get();
    LoggingDriver driver;
    front->SetDriverCharacter(&driver);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "connected " << c.connected << ", server " << c.server << ", "
                                          << (c.requester == Caller::Local ? "local" : "replication manager"));
        TrainControls* const home = front->GetTrain();
        ASSERT_NE(home, nullptr);
        TrainControls* const other = world->NewTrain();
        driver.told = 0;
        world->trains.cameraMoves.clear();
        world->trains.connected = c.connected;
        world->trains.server = c.server;
        front->SetTrain(other, c.requester);
        world->trains.connected = false;
        world->trains.server = false;
        if (c.moves) {
            EXPECT_EQ(front->GetTrain(), other);
            EXPECT_TRUE(home->GetVehicles().empty());
            EXPECT_EQ(other->GetVehicles(), std::vector<TrainVehicle*>{front});
            EXPECT_EQ(driver.told, 1);
            using Move = std::pair<TrainControls*, TrainControls*>;
            EXPECT_EQ(world->trains.cameraMoves, std::vector<Move>{Move(home, other)}) << "its old train is empty";
        } else {
            EXPECT_EQ(front->GetTrain(), home);
            EXPECT_EQ(home->GetVehicles(), std::vector<TrainVehicle*>{front});
            EXPECT_TRUE(other->GetVehicles().empty());
            EXPECT_EQ(driver.told, 0);
            EXPECT_TRUE(world->trains.cameraMoves.empty());
        }
    }
    front->SetDriverCharacter(nullptr);
}

// A vehicle's interior camera target that notes the train it is told of.
class RecordingInterior final : public MapKindInteriorView
{
public:
    bool IsActive() const override { return false; }
    bool IsInteriorInUse() const override { return false; }
    bool IsOutsideVisibleFromCabin() const override { return false; }
    void SetTrainTarget(CameraTarget* train) override
    {
        told.push_back(train);
        if (steps)
            steps->push_back("interior");
    }
    std::vector<CameraTarget*> told;
    std::vector<std::string>* steps = nullptr;

    static RecordingInterior* last;
    static std::unique_ptr<MapKindInteriorView> Make(MapKindBase&)
    {
        auto made = std::make_unique<RecordingInterior>();
        last = made.get();
        return made;
    }
};
RecordingInterior* RecordingInterior::last = nullptr;

// After a move the cab view shares its new train's view, the driving camera
// that followed the emptied train follows the new one, and then the seated
// driver hears of it, in that order; a vehicle leaving a train for none
// leaves its cab view without a train and moves no camera.
TEST_F(VehicleTrainChangeTest, TheCabViewAndTheDrivingCameraFollowAMovedVehicleBeforeItsDriver)
{
    const MapKindInteriorView::Maker before = MapKindInteriorView::GetMaker();
    MapKindInteriorView::InstallMaker(&RecordingInterior::Make);
    RecordingInterior::last = nullptr;
    // A siding of its own, away from the fixture's vehicles.
    const uint32_t a = cel.NewTrackVertex(At(0, 100)), b = cel.NewTrackVertex(At(500, 100));
    std::unique_ptr<MOVehicle> cab = MakeVehicle(*world, kWagon, Trackpos(&cel, Lay(cel, a, b), 250.0f, 1), "cab");
    MapKindInteriorView::InstallMaker(before);
    ASSERT_NE(cab, nullptr);
    RecordingInterior* interior = RecordingInterior::last;
    ASSERT_NE(interior, nullptr) << "the vehicle's first train made its target";
    TrainControls* const first = cab->GetTrain();
    EXPECT_EQ(interior->told, std::vector<CameraTarget*>{first});

    std::vector<std::string> steps;
    interior->steps = &steps;
    world->trains.steps = &steps;
    LoggingDriver driver;
    driver.steps = &steps;
    cab->SetDriverCharacter(&driver);
    TrainControls* const second = world->NewTrain();
    cab->SetTrain(second);
    EXPECT_EQ(steps, (std::vector<std::string>{"interior", "camera", "driver"}));
    EXPECT_EQ(interior->told.back(), static_cast<CameraTarget*>(second));
    using Move = std::pair<TrainControls*, TrainControls*>;
    EXPECT_EQ(world->trains.cameraMoves, std::vector<Move>{Move(first, second)});

    steps.clear();
    cab->SetTrain(second);
    EXPECT_TRUE(steps.empty()) << "its own train again changes nothing";

    cab->SetTrain(nullptr);
    EXPECT_EQ(steps, (std::vector<std::string>{"interior", "driver"}));
    EXPECT_EQ(interior->told.back(), nullptr);
    EXPECT_EQ(world->trains.cameraMoves.size(), 1u) << "no train to move to";
    cab->SetDriverCharacter(nullptr);
    world->trains.steps = nullptr;
    interior->steps = nullptr;
}

// Giving a consist a train walks from the start away from where it came
// from; from nowhere it walks towards end 1 only.
TEST_F(VehicleTrainChangeTest, AConsistsTrainIsGivenAwayFromWhereTheWalkCameFrom)
{
    MOVehicle* front = vehicles[0].get();
    MOVehicle* back = vehicles[1].get();
    vehicles.push_back(MakeVehicle(*world, kWagon, Trackpos(&cel, straight, 20.0f, 1), "tail"));
    MOVehicle* tail = vehicles[2].get();
    ASSERT_NE(tail, nullptr);
    back->PlaceAgainst(*front, 1, 2);
    ASSERT_TRUE(back->Contact(*front, 1, 2, true, true));
    tail->PlaceAgainst(*back, 1, 2);
    ASSERT_TRUE(tail->Contact(*back, 1, 2, true, true));
    ASSERT_EQ(back->End(1).neighbour, front);
    ASSERT_EQ(back->End(2).neighbour, tail);
    TrainControls* const whole = front->GetTrain();
    ASSERT_EQ(whole->GetVehicles().size(), 3u);

    TrainControls* const towardsOne = world->NewTrain();
    MOVehicle::SetTrainForConsist(back, towardsOne, nullptr);
    EXPECT_EQ(back->GetTrain(), towardsOne);
    EXPECT_EQ(front->GetTrain(), towardsOne);
    EXPECT_EQ(tail->GetTrain(), whole) << "end 2's side is not walked";

    TrainControls* const awayFromFront = world->NewTrain();
    MOVehicle::SetTrainForConsist(back, awayFromFront, front);
    EXPECT_EQ(back->GetTrain(), awayFromFront);
    EXPECT_EQ(tail->GetTrain(), awayFromFront);
    EXPECT_EQ(front->GetTrain(), towardsOne);

    back->End(2).coupled = tail->End(1).coupled = false;
    TrainControls* const uncoupled = world->NewTrain();
    MOVehicle::SetTrainForConsist(front, uncoupled, nullptr);
    EXPECT_EQ(front->GetTrain(), uncoupled) << "front's end 1 is free: its end 2 is walked";
    EXPECT_EQ(back->GetTrain(), uncoupled);
    EXPECT_EQ(tail->GetTrain(), awayFromFront) << "the walk stops at an end not coupled";
}

// A train's vehicles take their layer state from the train: hidden and
// locked whole by its lead vehicle's layers, whatever their own; a vehicle
// in no train answers from its own layer.
TEST_F(VehicleTrainChangeTest, AVehiclesLayerStateIsItsTrains)
{
    MOVehicle& front = *vehicles[0];
    MOVehicle& back = *vehicles[1];
    TrainControls* train = front.GetTrain();
    back.SetTrain(train);
    ASSERT_EQ(train->GetVehicles().size(), 2u);
    ASSERT_EQ(train->GetVehicles().front(), &front);
    // Each on a layer of its own (a train's change would give them one).
    front.MOTrackside::SetLayer(5, 1);
    back.MOTrackside::SetLayer(6, 1);
    struct Case
    {
        std::set<uint8_t> hidden, locked;
        bool isHidden, isLocked;
    };
    const Case cases[] = {
        {{}, {}, false, false},
        {{5}, {}, true, false},  // the lead's layer hidden: the train hides
        {{}, {5}, false, true},  // locked by the lead
        {{6}, {6}, false, false}, // the other vehicle's own layer does not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hidden.size() << " hidden, " << c.locked.size() << " locked");
        world->trains.hiddenLayers = c.hidden;
        world->trains.lockedLayers = c.locked;
        train->UpdateStateFlags();
        for (MOVehicle* v : {&front, &back}) {
            v->UpdateLayerState();
            EXPECT_TRUE(v->IsReady()) << v->GetName();
            EXPECT_EQ(v->IsHidden(), c.isHidden) << v->GetName();
            EXPECT_EQ(v->IsLocked(), c.isLocked) << v->GetName();
        }
    }
}

// Of a train's vehicles only one sounds its horn: the first with a
// headlight beam (a locomotive); a script's horn value of exactly 1 sounds
// it without the train's horn flag; derailed, none sounds.
TEST_F(VehicleTrainChangeTest, OnlyTheTrainsFirstLocomotiveSoundsItsHorn)
{
    std::unique_ptr<MOVehicle> first = MakeVehicle(*world, kLoco, Trackpos(&cel, straight, 400.0f, 1), "first");
    std::unique_ptr<MOVehicle> second = MakeVehicle(*world, kLoco, Trackpos(&cel, straight, 300.0f, 1), "second");
    ASSERT_TRUE(first && second);
    TrainControls* train = first->GetTrain();
    second->SetTrain(train);
    vehicles[0]->SetTrain(train);
    ASSERT_EQ(train->GetVehicles().front(), first.get());
    const auto sounding = [&] {
        std::vector<std::string> names;
        for (MOVehicle* v : {first.get(), second.get(), vehicles[0].get()}) {
            v->UpdateSounds(0.02f);
            if (v->IsHornSounding())
                names.push_back(v->GetName());
        }
        return names;
    };
    EXPECT_TRUE(sounding().empty());
    train->SoundHorn(true);
    EXPECT_EQ(sounding(), std::vector<std::string>{"first"});
    EXPECT_TRUE(first->SoundsTrainHorn());
    EXPECT_FALSE(second->SoundsTrainHorn());
    EXPECT_FALSE(vehicles[0]->SoundsTrainHorn()) << "a wagon follows the locomotive";
    // The train lets the horn go a tenth of a second after it is released.
    train->SoundHorn(false);
    train->PostUpdate(0.2f);
    train->PostUpdate(0.2f);
    ASSERT_FALSE(train->IsHornSounding());
    EXPECT_FALSE(first->SoundsTrainHorn());
    first->ScriptState().hornValue = 1.0f;
    EXPECT_TRUE(first->SoundsTrainHorn()) << "a script's horn";
    second->ScriptState().hornValue = 1.0f;
    EXPECT_FALSE(second->SoundsTrainHorn()) << "still only the first";
    first->ScriptState().hornValue = 0.0f;
    second->ScriptState().hornValue = 0.0f;
    // A train of wagons: each of them.
    MOVehicle& wagon = *vehicles[1];
    wagon.GetTrain()->SoundHorn(true);
    EXPECT_TRUE(wagon.SoundsTrainHorn());
    wagon.Derail(true, true);
    EXPECT_FALSE(wagon.SoundsTrainHorn()) << "derailed";
    first->SetTrain(nullptr);
    EXPECT_FALSE(first->SoundsTrainHorn()) << "in no train";
}

// A train's vehicles change layer together: a change is refused while one
// of them stands on a stretch of a higher layer unless forced, and the train
// is told the new layer; the second layer goes to them all too; a vehicle in
// no train changes alone.
TEST_F(VehicleTrainChangeTest, ATrainsVehiclesChangeLayerTogether)
{
    MOVehicle& front = *vehicles[0];
    MOVehicle& back = *vehicles[1];
    TrainControls* train = front.GetTrain();
    back.SetTrain(train);
    ASSERT_EQ(train->GetVehicles().size(), 2u);
    const auto layers = [&] { return std::vector<int>{front.GetLayer(), back.GetLayer(), train->GetLayer()}; };

    back.SetLayer(10, 0);
    EXPECT_EQ(layers(), (std::vector<int>{10, 10, 10})) << "one vehicle's change is the train's";
    cel.GetTrackStretch(straight)->SetLayer(20);
    front.SetLayer(12, 0);
    EXPECT_EQ(layers(), (std::vector<int>{10, 10, 10})) << "refused: they stand on layer 20";
    front.SetLayer(12, 1);
    EXPECT_EQ(layers(), (std::vector<int>{12, 12, 12})) << "forced";
    front.SetLayer(30, 0);
    EXPECT_EQ(layers(), (std::vector<int>{30, 30, 30})) << "above the track's layer";

    front.SetSecondaryLayer(140);
    EXPECT_EQ(front.GetSecondaryLayer(), 140);
    EXPECT_EQ(back.GetSecondaryLayer(), 140);

    std::unique_ptr<MOVehicle> alone = MakeVehicle(*world, kWagon, Trackpos(&cel, straight, 600.0f, 1), "alone");
    ASSERT_TRUE(alone);
    alone->SetTrain(nullptr);
    alone->SetLayer(40, 0);
    EXPECT_EQ(alone->GetLayer(), 40);
    EXPECT_EQ(layers(), (std::vector<int>{30, 30, 30}));
}

} // namespace vehicletest::trainchangetests

namespace vehicletest::trainchangetests {

// A locomotive's script class derives from "Locomotive", any other vehicle's
// from "Vehicle" but not "Locomotive"; a class of neither, or none, is
// refused, and so is every class without a spec to say which it is.
TEST(VehicleScriptClass, ALocomotiveNeedsALocomotiveClassAndAWagonMustNotHaveOne)
{
    EnsureVehicleAssets();
    vosktest::ScriptLibraries scripts{"vehicle-classes",
                                      {{"gs.gs", vosktest::kGameObjectStandIn},
                                       {"vehicleclasses.gs", R"(include "gs.gs"
game class Vehicle isclass GameObject {};
game class Locomotive isclass Vehicle {};
class Wagon isclass Vehicle {};
class Diesel isclass Locomotive {};
class Stray isclass GameObject {};
)"}},
                                      {},
                                      {"gs", "vehicleclasses"}};
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
    const uint32_t straight = Lay(cel, a, b);
    TestVehicleWorld world(&cel);
    std::unique_ptr<MOVehicle> loco = MakeVehicle(world, kLoco, Trackpos(&cel, straight, 100.0f, 1), "loco");
    std::unique_ptr<MOVehicle> wagon = MakeVehicle(world, kWagon, Trackpos(&cel, straight, 300.0f, 1), "wagon");
    ASSERT_TRUE(loco && wagon);
    ASSERT_TRUE(loco->Spec().IsLocomotive());
    ASSERT_FALSE(wagon->Spec().IsLocomotive());
    struct Case
    {
        const char* cls;
        bool locomotiveTakes;
        bool wagonTakes;
    };
    const Case cases[] = {
        {"Locomotive", true, false}, {"Diesel", true, false}, {"Vehicle", false, true},
        {"Wagon", false, true},      {"Stray", false, false}, {nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls ? c.cls : "no class");
        GSRuntime::GSClass* k = c.cls ? vosktest::ScriptLibraries::Find("vehicleclasses.gsl", c.cls) : nullptr;
        if (c.cls) {
            ASSERT_NE(k, nullptr);
        }
        EXPECT_EQ(loco->AcceptsKindScriptClass(k), c.locomotiveTakes);
        EXPECT_EQ(wagon->AcceptsKindScriptClass(k), c.wagonTakes);
        EXPECT_EQ(MOVehicle::AcceptScriptClass(k, true), c.locomotiveTakes);
        EXPECT_EQ(MOVehicle::AcceptScriptClass(k, false), c.wagonTakes);
    }
    wagon.reset();
    loco.reset();
}

} // namespace vehicletest::trainchangetests

namespace vehicletest::trainchangetests {

// Each text a label drawing gives: where the pen stood and the text.
class PenCanvas final : public LabelCanvas
{
public:
    void Setup(int32_t, int32_t, int32_t, int32_t, const float (&)[4]) override {}
    void BeginDraw() override {}
    void EndDraw() override {}
    void SetFont(const char*) override {}
    void MoveTo(float x, float y) override { at[0] = x, at[1] = y; }
    void Scale(float) override {}
    void SetColour(const float (&)[4]) override {}
    float MeasureText(const char* t) override { return float(std::strlen(t)) * 8.0f; }
    void DrawText(const char* t, float) override { texts.emplace_back(at[1], t); }
    int32_t GetGlyphItemCount() override { return 0; }
    float GetLineHeight() override { return 20.0f; }
    float at[2] = {0, 0};
    std::vector<std::pair<float, std::string>> texts;
};

// With the world's vehicle labels on, a vehicle's name stands 6 m over it,
// clear of its roof (other kinds' stand 3 m over them).
TEST(VehicleNameLabel, StandsSixMetresOverTheVehicle)
{
    EnsureVehicleAssets();
    struct LabelledWorld : TestVehicleWorld
    {
        using TestVehicleWorld::TestVehicleWorld;
        LabelOverlay* GetLabelOverlay() const override { return labels.get(); }
        std::unique_ptr<LabelOverlay> labels = std::make_unique<LabelOverlay>(nullptr);
    };
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
    const uint32_t straight = Lay(cel, a, b);
    LabelledWorld world(&cel);
    world.SetLabelOptions({false, false, true});
    std::unique_ptr<MOVehicle> loco = MakeVehicle(world, kLoco, Trackpos(&cel, straight, 100.0f, 1), "loco");
    ASSERT_TRUE(loco);
    ASSERT_TRUE(loco->HasFlagBit(MapKindBase::kBitNameLabel));
    ASSERT_FALSE(loco->GetDisplayName().empty());
    for (int i = 0; i < 4; ++i)
        loco->StepNameLabel(0.1f);
    ASSERT_TRUE(loco->IsNameLabelShown());
    float at[3];
    world.ToRender(loco->GetPosition(), at);
    constexpr int32_t kWidth = 800, kHeight = 600;
    // Looking along +y, z up, from 20 m away.
    const W2Quaternion ahead = W2Quaternion::FromAxes({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    world.labels->SetProjection(kWidth, kHeight, 1.0f, 1.6f, W2Vec3{at[0], at[1] - 20.0f, at[2]}, ahead);
    PenCanvas canvas;
    ASSERT_TRUE(loco->DrawNameLabel(*world.labels, canvas));
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].second, loco->GetDisplayName());
    W2ScreenPoint six, three;
    ASSERT_TRUE(world.labels->ProjectToScreen(six, W2Vec3{at[0], at[1], at[2] + 6.0f}, ahead));
    ASSERT_TRUE(world.labels->ProjectToScreen(three, W2Vec3{at[0], at[1], at[2] + 3.0f}, ahead));
    EXPECT_NEAR(canvas.texts[0].first, six.v * kHeight, 0.01f);
    EXPECT_GT(std::fabs(canvas.texts[0].first - three.v * kHeight), 10.0f);
    loco.reset();
}

} // namespace vehicletest::trainchangetests

namespace vehicletest::trainchangetests {

struct NamedDriver final : TrainDriver
{
    explicit NamedDriver(std::string n) : name(std::move(n)) {}
    std::string GetName() const override { return name; }
    std::string name;
};

// In a multiplayer game whose world shows drivers' names, the vehicle its
// train's driver sits in draws its name a second time for the driver: at
// the same point, or (back length - 3) m along the world's y axis for a
// cab at the back (steam). No second label out of multiplayer, without the
// world's switch, for a name beginning with "$", or for a driver who is not
// the train's.
TEST(VehicleNameLabel, TheTrainsDriverGetsASecondLabelInAMultiplayerGame)
{
    EnsureVehicleAssets();
    struct LabelledWorld : TestVehicleWorld
    {
        using TestVehicleWorld::TestVehicleWorld;
        LabelOverlay* GetLabelOverlay() const override { return labels.get(); }
        std::unique_ptr<LabelOverlay> labels = std::make_unique<LabelOverlay>(nullptr);
    };
    struct Case
    {
        const char* what;
        KUID kuid;
        bool connected;
        bool shows;
        const char* driver;
        bool trainsDriver;
        int labels;
        float shift;
    };
    const Case cases[] = {
        {"driver's label", kLoco, true, true, "Alice", true, 2, 0.0f},
        {"steam: cab at the back", kChuffingLoco, true, true, "Alice", true, 2, 2.0f},
        {"no multiplayer game", kLoco, false, true, "Alice", true, 1, 0.0f},
        {"world shows no drivers' names", kLoco, true, false, "Alice", true, 1, 0.0f},
        {"a $ name", kLoco, true, true, "$driver", true, 1, 0.0f},
        {"no name", kLoco, true, true, "", true, 1, 0.0f},
        {"not the train's driver", kLoco, true, true, "Alice", false, 1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldCel cel;
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        const uint32_t straight = Lay(cel, a, b);
        LabelledWorld world(&cel);
        world.SetLabelOptions({false, false, true});
        // The host's game: its trains are its own.
        world.trains.connected = c.connected;
        world.trains.server = world.trains.authority = true;
        world.showsDriverNames = c.shows;
        NamedDriver driver(c.driver), other("Bob");
        std::unique_ptr<MOVehicle> v = MakeVehicle(world, c.kuid, Trackpos(&cel, straight, 100.0f, 1), "v");
        ASSERT_TRUE(v);
        ASSERT_TRUE(v->HasFlagBit(MapKindBase::kBitNameLabel));
        TrainControls* train = v->GetTrain();
        ASSERT_NE(train, nullptr);
        train->AddDriver(c.trainsDriver ? &driver : &other, true);
        v->SetDriverCharacter(&driver);
        for (int i = 0; i < 4; ++i)
            v->StepNameLabel(0.1f);
        ASSERT_TRUE(v->IsNameLabelShown());
        float at[3];
        world.ToRender(v->GetPosition(), at);
        constexpr int32_t kHeight = 600;
        const W2Quaternion ahead = W2Quaternion::FromAxes({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
        world.labels->SetProjection(800, kHeight, 1.0f, 1.6f, W2Vec3{at[0], at[1] - 20.0f, at[2]}, ahead);
        PenCanvas canvas;
        ASSERT_TRUE(v->DrawNameLabel(*world.labels, canvas));
        ASSERT_EQ(canvas.texts.size(), size_t(c.labels));
        if (c.labels == 2) {
            EXPECT_EQ(canvas.texts[1].second, v->GetDisplayName()) << "the vehicle's name again";
            W2ScreenPoint point;
            ASSERT_TRUE(world.labels->ProjectToScreen(point, W2Vec3{at[0], at[1] + c.shift, at[2] + 6.0f}, ahead));
            EXPECT_NEAR(canvas.texts[1].first, point.v * kHeight, 0.01f);
        }
        ASSERT_EQ(v->GetTrain(), train);
        train->RemoveDriver(c.trainsDriver ? &driver : &other);
        v->SetDriverCharacter(nullptr);
        v.reset();
    }
}

} // namespace vehicletest::trainchangetests

namespace vehicletest::trainchangetests {

// A vehicle's name label needs only the world's vehicle switch: a wagon
// whose spec gives no "planner-name-label" shows its name while the switch
// is on and not while it is off, as a locomotive whose spec gives one does.
// Other kinds still need the spec's bit: a track mark without it stays
// unlabelled with every switch on.
TEST(VehicleNameLabel, TheWorldsVehicleSwitchAloneShowsAVehiclesLabel)
{
    EnsureVehicleAssets();
    WorldCel cel;
    const uint32_t straight = Lay(cel, cel.NewTrackVertex(At(0, 0)), cel.NewTrackVertex(At(1000, 0)));
    TestVehicleWorld world(&cel);
    // The fixture wagon's spec once more, saying "planner-name-label 0".
    SpecReference installed = FindVehicleSpec(kWagon);
    ASSERT_NE(installed.As<MOVehicleAssetSpec>(), nullptr);
    TagContainer config = TagContainer::MakeNew();
    config.CopyFrom(installed.As<MOVehicleAssetSpec>()->GetConfig());
    config.SetBool(Zel::PString("planner-name-label"), false);
    MOVehicleAssetSpec unlabelled(kWagon, installed.Get()->GetAccessor(), config);
    ASSERT_TRUE(MarrowinSpec::EnsureInitialised(&unlabelled));
    std::unique_ptr<MOVehicle> wagon(unlabelled.CreateVehicle(&world, 2));
    ASSERT_TRUE(wagon);
    wagon->SetName("wagon");
    wagon->SetTrackpos(Trackpos(&cel, straight, 100.0f, 1));
    std::unique_ptr<MOVehicle> loco = MakeVehicle(world, kLoco, Trackpos(&cel, straight, 300.0f, 1), "loco");
    ASSERT_TRUE(loco);
    ASSERT_EQ(unlabelled.GetParams().flags & (uint64_t(1) << MapKindBase::kBitNameLabel), 0u) << "its spec gives none";
    ASSERT_TRUE(loco->HasFlagBit(MapKindBase::kBitNameLabel));
    kindstest::SpecMaker specs;
    SpecReference markSpec = specs.Make("kind \"scenery\"\ntrackside 0\ntrackmark 1\nplanner-name-label 0\n");
    auto* kind = markSpec.As<MapKindSpec>();
    ASSERT_NE(kind, nullptr);
    std::unique_ptr<MapKindBase> mark(kind->ConstructObject(&world));
    ASSERT_NE(mark, nullptr);
    mark->SetName("Trackmark 1");
    ASSERT_FALSE(mark->HasFlagBit(MapKindBase::kBitNameLabel));
    ASSERT_TRUE(mark->HasFlagBit(MapKindBase::kBitTrackMark));

    struct Case
    {
        MapKindLabelOptions options;
        bool wagonShows;
        bool locoShows;
        bool markShows;
    };
    const Case cases[] = {
        {{false, false, true}, true, true, false},
        {{false, false, false}, false, false, false},
        {{true, true, false}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "triggers " << c.options.triggers << ", junctions " << c.options.junctions
                                        << ", vehicles " << c.options.vehicles);
        world.SetLabelOptions(c.options);
        for (int i = 0; i < 4; ++i)
            for (MapKindBase* object : {static_cast<MapKindBase*>(wagon.get()), static_cast<MapKindBase*>(loco.get()),
                                        mark.get()})
                object->StepNameLabel(0.1f);
        EXPECT_EQ(wagon->TakesPartInNameLabels(), true);
        EXPECT_EQ(mark->TakesPartInNameLabels(), false);
        EXPECT_EQ(wagon->IsNameLabelShown(), c.wagonShows);
        EXPECT_EQ(loco->IsNameLabelShown(), c.locoShows);
        EXPECT_EQ(mark->IsNameLabelShown(), c.markShows);
    }
    mark.reset();
    loco.reset();
    wagon.reset();
}

// The drive's label switch: the world's vehicle labels and, while the
// user's "multiplayer-names" is on (its default), the drivers' names.
TEST(VehicleNameLabel, TheVehicleLabelSwitchSetsTheDriversNamesByTheUsersSetting)
{
    AssetIndex::Global().StartEmptySettings();
    struct Case
    {
        bool on;
        int setting; // -1 unset
        bool vehicles;
        bool drivers;
    };
    const Case cases[] = {
        {true, -1, true, true}, {true, 1, true, true}, {true, 0, true, false}, {false, 1, false, false},
        {false, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.on << ", setting " << c.setting);
        if (c.setting >= 0)
            ASSERT_TRUE(KOBSetSettingBool("general", "multiplayer-names", c.setting != 0));
        else
            AssetIndex::Global().StartEmptySettings();
        WorldCel cel;
        TestVehicleWorld world(&cel);
        world.SetLabelOptions({true, true, !c.on});
        world.showsDriverNames = !c.drivers;
        world.SetVehicleLabels(c.on);
        EXPECT_EQ(world.GetLabelOptions().vehicles, c.vehicles);
        EXPECT_TRUE(world.GetLabelOptions().triggers && world.GetLabelOptions().junctions) << "the others kept";
        EXPECT_EQ(world.showsDriverNames, c.drivers);
    }
    AssetIndex::Global().StartEmptySettings();
}

} // namespace vehicletest::trainchangetests
