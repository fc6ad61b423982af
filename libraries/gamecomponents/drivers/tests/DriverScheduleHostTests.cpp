// The schedule host's plain steps over a harness train: what issuing a
// schedule does to a standing and a moving train, what later steps do once
// it stands, and a host whose drivers do not act.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HarnessVehicle.h"
#include "driver/DriverScheduleHost.h"
#include "driver/DriverScript.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"

namespace driver_schedule_host_test {

constexpr KUID kDriverAsset{700004, 800, 0};

// A host over the harness' trains whose drivers act when the test says so;
// a schedule it drives itself (IssueOwn) and an unknown call are written down.
struct Host final : DriverScheduleHost
{
    explicit Host(TrainList& list) : DriverScheduleHost(list) {}
    std::string GetVehicleName(const TrainVehicle& v) const override
    {
        return static_cast<const HarnessVehicle&>(v).GetName();
    }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
    bool DriversAct() const override { return acts; }
    bool IssueOwn(DriverScript&, TrainControls&, DriverSchedule& schedule) override
    {
        if (!ownsIssue)
            return false;
        ++ownIssues;
        schedule.running = true;
        return true;
    }
    bool CallOther(DriverScript&, const DriverScriptCall& call, DriverSchedule&) override
    {
        others.push_back(call.signature);
        return true;
    }
    bool acts = true;
    bool ownsIssue = false;
    int ownIssues = 0;
    std::vector<std::string> others;
};

// A locomotive and a wagon coupled in one train, and its driver in the locomotive.
struct Yard
{
    Yard()
    {
        HarnessVehicle::Couple(loco, 2, wagon, 1);
        loco.SetTrain(&train);
        wagon.SetTrain(&train);
        driver.SetVehicle(&loco, DriverScript::Source::Local);
    }
    ~Yard()
    {
        driver.SetVehicle(nullptr, DriverScript::Source::Local);
        for (HarnessVehicle* v : {&loco, &wagon})
            v->SetTrain(nullptr);
    }
    // The train's speed as its next step reads it from its vehicles.
    void SetSpeed(float speed)
    {
        for (TrainVehicle* v : train.GetVehicles())
            v->SetVelocity(speed);
        train.Update(0.001f);
    }
    void Issue(bool turn, bool forever)
    {
        driver.CallBeginIssueSchedule();
        if (turn)
            driver.CallTurnAround(false);
        if (forever)
            driver.CallDriveForever();
        driver.CallIssueSchedule();
    }

    HarnessWorld trains;
    TrainList list{trains};
    Host host{list};
    TrainControls train{trains, 0};
    HarnessVehicle loco{"loco", 1000, true, 5, 5}, wagon{"wagon", 1000, false, 5, 5};
    DriverScript driver{host, kDriverAsset, "Ann"};
};

// Each schedule issued to a standing and to a moving train: the train's
// autopilot, brake, throttle and way round at once, whether the driver holds
// the player's controls, and the same once the train stands and a step ran.
TEST(DriverScheduleHost, EachScheduleActsOnTheTrainAtOnceAndOnceItStands)
{
    struct State
    {
        int32_t autopilot;
        float brake;
        bool turned;
        bool running;
        bool holds;
    };
    struct Case
    {
        const char* name;
        bool turn;
        bool forever;
        bool moving;
        State issued;
        State stood;
    };
    const Case cases[] = {
        // The autopilot drives, moving or not.
        {"drive-forever standing", false, true, false, {2, 0.0f, false, true, false}, {2, 0.0f, false, true, false}},
        {"drive-forever moving", false, true, true, {2, 0.0f, false, true, false}, {2, 0.0f, false, true, false}},
        // An empty schedule brakes the train; it runs until the train stands.
        {"empty standing", false, false, false, {1, 2.0f, false, false, false}, {1, 2.0f, false, false, false}},
        {"empty moving", false, false, true, {1, 2.0f, false, true, true}, {1, 2.0f, false, false, false}},
        // A standing train turns at once; a moving one once it stands.
        {"turn standing", true, true, false, {2, 0.0f, true, true, false}, {2, 0.0f, true, true, false}},
        {"turn moving", true, true, true, {1, 2.0f, false, true, true}, {2, 0.0f, true, true, false}},
        {"turn moving, no drive-on", true, false, true, {1, 2.0f, false, true, true}, {1, 2.0f, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Yard y;
        y.train.throttle = 1.0f;
        y.SetSpeed(c.moving ? 5.0f : 0.0f);
        ASSERT_EQ(y.driver.GetTrain(), &y.train);
        const auto check = [&](const State& want) {
            EXPECT_EQ(y.train.GetAutopilotMode(), want.autopilot);
            EXPECT_FLOAT_EQ(y.train.trainBrakeSetting, want.brake);
            EXPECT_EQ(y.train.GetVehicles().front() == &y.wagon, want.turned);
            EXPECT_EQ(y.driver.CallIsRunningCommand(), want.running);
            EXPECT_EQ(y.host.HoldsControls(y.train), want.holds);
            if (want.brake > 0.0f) {
                EXPECT_FLOAT_EQ(y.train.throttle, 0.0f);
            }
        };
        y.Issue(c.turn, c.forever);
        {
            SCOPED_TRACE("issued");
            check(c.issued);
        }
        // Still moving, a step changes nothing.
        y.host.Update();
        {
            SCOPED_TRACE("a step on");
            check(c.issued);
        }
        y.SetSpeed(0.0f);
        y.host.Update();
        {
            SCOPED_TRACE("stood");
            check(c.stood);
        }
    }
}

// A host whose drivers do not act answers the schedule calls and leaves the
// train as it is: no autopilot, no brake, no turn, nothing running; a step does nothing.
TEST(DriverScheduleHost, AHostWhoseDriversDoNotActAnswersAndLeavesTheTrain)
{
    Yard y;
    y.host.acts = false;
    y.train.throttle = 1.0f;
    y.SetSpeed(5.0f);
    const int32_t mode = y.train.GetAutopilotMode();
    const float brake = y.train.trainBrakeSetting;
    ASSERT_NE(brake, DriverScheduleHost::kFullBrake);
    for (const bool forever : {false, true}) {
        SCOPED_TRACE(forever);
        y.Issue(true, forever);
        y.host.Update();
        EXPECT_EQ(y.train.GetAutopilotMode(), mode);
        EXPECT_FLOAT_EQ(y.train.throttle, 1.0f);
        EXPECT_FLOAT_EQ(y.train.trainBrakeSetting, brake);
        EXPECT_EQ(y.train.GetVehicles().front(), &y.loco);
        EXPECT_FALSE(y.driver.CallIsRunningCommand());
        EXPECT_FALSE(y.host.HoldsControls(y.train));
        EXPECT_EQ(y.host.FindSchedule(y.driver), nullptr);
    }
}

// A schedule the host drives itself is not braked, turned or driven by the
// plain steps; a call they do not know goes to the host.
TEST(DriverScheduleHost, AScheduleTheHostTakesIsLeftToItAndUnknownCallsReachIt)
{
    Yard y;
    y.host.ownsIssue = true;
    y.train.throttle = 1.0f;
    y.SetSpeed(5.0f);
    const float brake = y.train.trainBrakeSetting;
    ASSERT_NE(brake, DriverScheduleHost::kFullBrake);
    y.Issue(true, false);
    EXPECT_EQ(y.host.ownIssues, 1);
    EXPECT_FLOAT_EQ(y.train.throttle, 1.0f);
    EXPECT_FLOAT_EQ(y.train.trainBrakeSetting, brake);
    EXPECT_EQ(y.train.GetVehicles().front(), &y.loco);
    EXPECT_TRUE(y.driver.CallIsRunningCommand());
    ASSERT_NE(y.host.FindSchedule(y.driver), nullptr);
    EXPECT_TRUE(y.host.FindSchedule(y.driver)->begun);
    EXPECT_TRUE(y.host.others.empty());
    DriverScriptCall call;
    call.signature = kDriverCallTakeJunction;
    EXPECT_TRUE(y.host.CallScript(y.driver, call, nullptr));
    EXPECT_EQ(y.host.others, std::vector<std::string>{kDriverCallTakeJunction});
    // The driver leaving forgets its schedule.
    call.signature = kDriverCallNotifyRemoveDriver;
    EXPECT_TRUE(y.host.CallScript(y.driver, call, nullptr));
    EXPECT_EQ(y.host.FindSchedule(y.driver), nullptr);
}

} // namespace driver_schedule_host_test
