/*
 * Calls the script natives of drivers and their queues by signature and checks the effect on the
 * C++ objects behind them. The fixture binds a script object to a DriverScript and installs a Host
 * whose maps turn game objects into vehicles, orders and KUIDs. A test fills the maps, runs
 * natives through Call and then reads the driver or the queue. An object that is in no map plays
 * the stranger that the natives have to turn away. The host is set before the first native runs
 * and cleared in TearDown, because the natives reach it through a static setting.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HarnessVehicle.h"
#include "ScriptCompileSupport.h"
#include "context/GSGameObject.h"
#include "driver/DriverScript.h"
#include "library/GSMachine.h"
#include "script/DriverScriptNatives.h"
#include "train/TrainControls.h"
#include "values/GSArray.h"

namespace driver_natives_test {

using GSRuntime::GSGameObject;
using GSRuntime::GSObjectReference;

constexpr KUID kDriverAsset{700004, 800, 0};

// Finds no vehicle by id or by name, so the vehicles in these tests come from the Host's map.
struct PlainWorld : DriverWorld
{
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
};

// An order with a KUID and no settings. It leaves the execute calls at their defaults, since the
// tests here look at how a queue holds orders and not at what an order does.
struct Order : DriverScheduleCommand
{
    KUID GetCommandKUID() const override { return KUID(700004, 801, 0); }
    TagContainer GetProperties() const override { return TagContainer::MakeNew(); }
    void SetProperties(const TagContainer&) override {}
};

// Game objects stand for vehicles, orders and KUIDs; each is looked up here.
struct Host : DriverScriptHost
{
    // Writes vehicle in both cases: an object that is not in the map gives null together with
    // false, so no earlier value stays behind in the caller's variable.
    bool GetMapObject(GSObjectReference* object, TrainVehicle*& vehicle) override
    {
        const auto it = vehicles.find(object);
        vehicle = it == vehicles.end() ? nullptr : it->second;
        return vehicle != nullptr;
    }
    // Searches the map of GetMapObject backwards, so the object that seated a driver is also the
    // one reported as its location. A vehicle without an entry gives null.
    GSObjectReference* GetVehicleObject(TrainVehicle& vehicle) override
    {
        for (auto& [o, v] : vehicles)
            if (v == &vehicle)
                return o;
        return nullptr;
    }
    TrackObject* GetDestination(GSObjectReference*, DestinationClass) override { return nullptr; }
    DriverScheduleCommandRef GetScheduleCommand(GSObjectReference* object) override
    {
        const auto it = orders.find(object);
        return it == orders.end() ? nullptr : it->second;
    }
    GSObjectReference* GetScheduleCommandObject(const DriverScheduleCommandRef& command) override
    {
        for (auto& [o, c] : orders)
            if (c == command)
                return o;
        return nullptr;
    }
    GSObjectReference* GetQueueObject(const std::shared_ptr<DriverCommands>&) override { return nullptr; }
    // Leaves kuid untouched when the object is unknown, unlike GetMapObject, so a caller has to
    // look at the result before it uses the value.
    bool GetKUID(GSObjectReference* object, KUID& kuid) override
    {
        const auto it = kuids.find(object);
        if (it == kuids.end())
            return false;
        kuid = it->second;
        return true;
    }
    uint64_t NewKUIDObject(const KUID&) override { return 0; }
    bool CheckRestrictedCall(DriverScript*) override { return allowed; }

    std::map<GSObjectReference*, TrainVehicle*> vehicles;
    std::map<GSObjectReference*, DriverScheduleCommandRef> orders;
    std::map<GSObjectReference*, KUID> kuids;
    bool allowed = true;
};

struct NativesFixture : ::testing::Test
{
    // Both objects are of the same script class and only locoObject gets an entry in the vehicles
    // map, so what sets stranger apart is the lookup and not its type. The assertion comes first
    // because Make needs the class, and a fatal failure here keeps the test body from running.
    void SetUp() override
    {
        thing = vosktest::ScriptLibraries::Find("things.gsl", "Thing");
        ASSERT_NE(thing, nullptr);
        locoObject = scripts.Make(thing);
        stranger = scripts.Make(thing);
        DriverScriptNatives::RegisterNatives();
        DriverScriptNatives::SetHost(&host);
        loco.SetTrain(&train);
        host.vehicles[locoObject] = &loco;
        DriverScriptNatives::Bind(&self, &driver);
    }
    // Undoes SetUp while all members are still alive. The static host pointer would otherwise
    // outlast the Host inside this fixture, and the driver leaves the vehicle before the vehicle
    // leaves its train, the reverse of how they were joined.
    void TearDown() override
    {
        DriverScriptNatives::SetHost(nullptr);
        driver.SetVehicle(nullptr, DriverScript::Source::Local);
        loco.SetTrain(nullptr);
    }
    // The lookup uses the full signature with return type and parameter list, so a native declared
    // with another parameter type is not found. In the outcome, called tells whether the native
    // accepted its object, pushed whether it left a result, and value holds that result.
    vosktest::NativeCallOutcome Call(GSObjectReference* on, const char* cls, const char* signature,
                                      const std::vector<uint64_t>& args = {})
    {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative(cls, signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, on, args);
    }
    vosktest::NativeCallOutcome Driver(const char* signature, const std::vector<uint64_t>& args = {})
    {
        return Call(&self, "DriverCharacter", signature, args);
    }
    // Natives take their arguments as 64-bit values, so an object travels as its instance value. A
    // plain 0 in an argument list stands for the null reference.
    static uint64_t Ref(GSGameObject* object) { return object->GetInstance(nullptr); }

    // Members are destroyed in reverse order, so the driver goes before the vehicle, the train and
    // the world it was built on.
    Host host;
    PlainWorld world;
    HarnessWorld trains;
    TrainControls train{trains, 0};
    HarnessVehicle loco{"loco", 1000, true, 5, 5};
    DriverScript driver{world, kDriverAsset, "Ann"};
    GSGameObject self;
    vosktest::ScriptLibraries scripts{"driver-natives",
                                      {{"gs.gs", vosktest::kGameObjectStandIn},
                                       {"things.gs", "include \"gs.gs\"\nclass Thing isclass GameObject {};\n"}},
                                      {},
                                      {"gs", "things"}};
    GSRuntime::GSClass* thing = nullptr;
    GSGameObject* locoObject = nullptr;
    GSGameObject* stranger = nullptr;
};

TEST_F(NativesFixture, EveryNativeIsRegisteredAndAStrangerCallsNone)
{
    // The total is compared with the sum of the three table sizes, so a single native that did not
    // get registered makes the two sides differ.
    EXPECT_EQ(DriverScriptNatives::CountRegistered(), DriverScriptNatives::kDriverNativeCount +
                                                          DriverScriptNatives::kInstalledNativeCount +
                                                          DriverScriptNatives::kQueueNativeCount);
    // The stranger was never bound to a driver. The object in the next check is bound, but to a
    // driver and not to a queue, so a binding of the wrong kind counts as none.
    EXPECT_FALSE(Call(stranger, "DriverCharacter", "$void@DriverCharacter::IssueNextCommand()").called);
    EXPECT_FALSE(Call(&self, "DriverCommands", "$void@DriverCommands::ProceedToNextCommand()").called)
        << "a driver's object is no queue";
}

// SetLocation seats the driver in the vehicle behind the object; a restricted
// call refused leaves it where it is; GetLocation answers the vehicle's object.
TEST_F(NativesFixture, SetLocationSeatsTheDriverWhereItMay)
{
    // The steps build on each other: the seat taken here has to survive both the stranger and the
    // refused call, so the later checks compare with loco and would notice a driver that was put
    // out by mistake.
    ASSERT_TRUE(Driver("$void@DriverCharacter::SetLocation(GameObject)", {Ref(locoObject)}).called);
    EXPECT_EQ(driver.GetVehicle(), &loco);
    const auto where = Driver("$GameObject@DriverCharacter::GetLocation()");
    ASSERT_TRUE(where.pushed);
    EXPECT_EQ(where.value, Ref(locoObject));
    // Another game object is no place to sit.
    Driver("$void@DriverCharacter::SetLocation(GameObject)", {Ref(stranger)});
    EXPECT_EQ(driver.GetVehicle(), &loco);
    host.allowed = false;
    // The null reference asks the driver to leave its vehicle. The same call is made again below
    // with only host.allowed changed, which shows that the refusal, and not the argument, kept the
    // driver seated.
    Driver("$void@DriverCharacter::SetLocation(GameObject)", {0});
    EXPECT_EQ(driver.GetVehicle(), &loco) << "refused";
    host.allowed = true;
    Driver("$void@DriverCharacter::SetLocation(GameObject)", {0});
    EXPECT_EQ(driver.GetVehicle(), nullptr);
}

TEST_F(NativesFixture, TheFilterTakesKUIDObjectsAndRefusesOtherArguments)
{
    const KUID a{700004, 1, 0}, b{700004, 2, 0};
    GSGameObject* ka = scripts.Make(thing);
    GSGameObject* kb = scripts.Make(thing);
    host.kuids[ka] = a;
    host.kuids[kb] = b;
    EXPECT_FALSE(Driver("$KUID[]@DriverCharacter::GetDriverCommandFilter()").pushed) << "no filter in force";
    // The elements are a, b, a and an object without a KUID. Four elements therefore give the
    // filter {a, b}, in the order in which each KUID first appears.
    auto* array = new GSRuntime::GSArray(nullptr, true);
    array->Resize(4);
    array->SetReference(0, Ref(ka), true, nullptr);
    array->SetReference(1, Ref(kb), true, nullptr);
    array->SetReference(2, Ref(ka), true, nullptr);
    array->SetReference(3, Ref(stranger), true, nullptr);
    const uint64_t arrayRef = array->GetInstance(nullptr);
    Driver("$void@DriverCharacter::SetDriverCommandFilter(KUID[])", {arrayRef});
    EXPECT_EQ(driver.GetCommandFilter(), (std::vector<KUID>{a, b})) << "each KUID once, other elements skipped";
    EXPECT_TRUE(driver.IsFilterInForce());
    // A game object that is no array keeps the filter.
    Driver("$void@DriverCharacter::SetDriverCommandFilter(KUID[])", {Ref(stranger)});
    EXPECT_EQ(driver.GetCommandFilter().size(), 2u);
    // Null lifts the filter, while the wrong kind of object just above left it alone; the two must
    // not be treated alike.
    Driver("$void@DriverCharacter::SetDriverCommandFilter(KUID[])", {0});
    EXPECT_FALSE(driver.IsFilterInForce());
    // The array was made with new and not by the script library, so the test frees it itself, once
    // no further native takes it.
    delete array;
}

TEST_F(NativesFixture, TheQueueNativesNumberAndRepeatTheOrders)
{
    auto queue = std::make_shared<DriverCommands>();
    GSGameObject queueObject;
    GSGameObject* orderObject = scripts.Make(thing);
    DriverScriptNatives::Bind(&queueObject, queue);
    auto order = std::make_shared<Order>();
    host.orders[orderObject] = order;
    const char* add = "$void@DriverCommands::AddDriverScheduleCommand(DriverScheduleCommand)";
    // The same order object goes in three times and is not merged: each add makes its own entry,
    // numbered 1, 2 and 3, so index 2 holds number 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Call(&queueObject, "DriverCommands", add, {Ref(orderObject)}).called);
    Call(&queueObject, "DriverCommands", add, {Ref(stranger)});
    Call(&queueObject, "DriverCommands", add, {0});
    ASSERT_EQ(queue->Count(), 3u) << "a stranger and null are refused";
    EXPECT_EQ(queue->GetEntries()[2].number, 3u);
    Call(&queueObject, "DriverCommands", "$void@DriverCommands::SetDriverScheduleRepeat(bool)", {1});
    EXPECT_EQ(Call(&queueObject, "DriverCommands", "$bool@DriverCommands::GetDriverScheduleRepeat()").value, 1u);
    // With repeat on, the entries 1, 2, 3 become 2, 3, 1. With repeat off, the next call drops
    // number 2 from the front for good and leaves two entries.
    Call(&queueObject, "DriverCommands", "$void@DriverCommands::ProceedToNextCommand()");
    EXPECT_EQ(queue->GetEntries().back().number, 1u) << "repeat keeps the order at the back";
    Call(&queueObject, "DriverCommands", "$void@DriverCommands::SetDriverScheduleRepeat(bool)", {0});
    Call(&queueObject, "DriverCommands", "$void@DriverCommands::ProceedToNextCommand()");
    EXPECT_EQ(queue->Count(), 2u);
    Call(&queueObject, "DriverCommands", "$void@DriverCommands::ClearDriverScheduleCommands()");
    EXPECT_TRUE(queue->IsEmpty());
    // A queue that goes leaves its object bound to nothing.
    queue.reset();
    // The test held the queue in a shared pointer and has just let go of it. That the native no
    // longer runs shows that a binding does not keep its queue alive.
    EXPECT_FALSE(Call(&queueObject, "DriverCommands", "$void@DriverCommands::ProceedToNextCommand()").called);
    // The object is local to this test, so its binding is removed before the object goes out of
    // scope.
    DriverScriptNatives::Unbind(&queueObject);
}

TEST_F(NativesFixture, NamesAlertsAndOwners)
{
    Driver("$void@DriverCharacter::SetAlertIcon(bool)", {1});
    EXPECT_TRUE(driver.GetAlertIcon());
    EXPECT_EQ(Driver("$bool@DriverCharacter::IsLocalPlayerOwner()").value, 1u) << "no replication manager";
    EXPECT_EQ(Driver("$bool@DriverCharacter::SetOwnerPlayer(string)", {0}).value, 0u)
        << "without a manager no owner is set";
    // A driver that goes unbinds its object.
    auto other = std::make_unique<DriverScript>(world, kDriverAsset, "Bob");
    GSGameObject otherObject;
    DriverScriptNatives::Bind(&otherObject, other.get());
    // Checked before the driver goes as well, so that the null afterwards proves an unbinding and
    // not a Bind that never took effect.
    EXPECT_EQ(DriverScriptNatives::DriverOf(&otherObject), other.get());
    other.reset();
    EXPECT_EQ(DriverScriptNatives::DriverOf(&otherObject), nullptr);
}

// A driving side that answers its drivers' schedule calls and records them;
// with echo it answers each by calling the script's native again (a world
// whose drivers' script methods are those natives).
struct SchedulingWorld : PlainWorld
{
    bool HasScriptInstance(const DriverScript&) const override { return true; }
    // The call is logged before the echo goes out, so a native that led back into this method
    // would leave a further entry in calls. The echo needs both echo and fixture, which are null
    // until a test sets them.
    bool CallScript(DriverScript&, const DriverScriptCall& call, bool*) override
    {
        calls.push_back(std::string(call.signature) + (call.flag ? " true" : ""));
        if (echo && fixture)
            fixture->Call(echo, "DriverCharacter", call.signature, {call.flag ? 1u : 0u});
        return true;
    }
    std::vector<std::string> calls;
    GSObjectReference* echo = nullptr;
    struct NativesFixture* fixture = nullptr;
};

// A script's schedule calls of a driver are the driver's own: each reaches
// the side that drives its train once, in order, drive-forever set by the
// schedule that asks for it; a side that answers by calling the same native
// again is not called back.
TEST_F(NativesFixture, AScriptsScheduleCallsReachTheSideThatDrivesTheTrain)
{
    SchedulingWorld side;
    DriverScript scheduled(side, kDriverAsset, "Cy");
    GSGameObject object;
    DriverScriptNatives::Bind(&object, &scheduled);
    // The text in heard is the signature, with " true" added when the flag arrived set. Only the
    // turn passes 1, so it also shows that the argument gets through; the other natives take none
    // and are given 0.
    const struct
    {
        const char* signature;
        uint64_t argument;
        const char* heard;
    } steps[] = {
        {"$void@DriverCharacter::DriverBeginIssueSchedule()", 0, "$void@DriverCharacter::DriverBeginIssueSchedule()"},
        {"$void@DriverCharacter::DriverTurnAround(bool)", 1, "$void@DriverCharacter::DriverTurnAround(bool) true"},
        {"$void@DriverCharacter::DriverNullCommand()", 0, "$void@DriverCharacter::DriverNullCommand()"},
        {"$void@DriverCharacter::DriverDriveForever()", 0, "$void@DriverCharacter::DriverDriveForever()"},
        {"$void@DriverCharacter::DriverIssueSchedule()", 0, "$void@DriverCharacter::DriverIssueSchedule()"},
    };
    std::vector<std::string> expected;
    for (const auto& step : steps) {
        ASSERT_TRUE(Call(&object, "DriverCharacter", step.signature, {step.argument}).called) << step.signature;
        expected.push_back(step.heard);
    }
    EXPECT_EQ(side.calls, expected);
    EXPECT_TRUE(scheduled.GetDriveForever());
    // A new schedule clears drive-forever; a side answering through the native is not called again.
    side.calls.clear();
    // The echo goes to the object bound to the same driver, so the native is entered again while
    // the driver is still inside its call. Two calls must then leave two entries and not four.
    side.echo = &object;
    side.fixture = this;
    Call(&object, "DriverCharacter", "$void@DriverCharacter::DriverBeginIssueSchedule()");
    Call(&object, "DriverCharacter", "$void@DriverCharacter::DriverIssueSchedule()");
    EXPECT_EQ(side.calls, (std::vector<std::string>{"$void@DriverCharacter::DriverBeginIssueSchedule()",
                                                    "$void@DriverCharacter::DriverIssueSchedule()"}));
    // The first schedule set drive-forever and the second did not ask for it, so the flag has to
    // be down again.
    EXPECT_FALSE(scheduled.GetDriveForever());
    DriverScriptNatives::Unbind(&object);
}

} // namespace driver_natives_test
