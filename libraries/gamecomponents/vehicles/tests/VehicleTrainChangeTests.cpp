#include "MapKindsTestSupport.h"
#include "VehiclesTestSupport.h"

#include "ScriptCompileSupport.h"
#include "script/TrainScriptNatives.h"
#include "train/TrainControls.h"

#include <memory>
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

    void SetUp() override
    {
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        const uint32_t straight = Lay(cel, a, b);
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

} // namespace vehicletest::trainchangetests
