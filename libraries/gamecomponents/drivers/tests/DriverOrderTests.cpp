/*
 * Runs a DriverScript against a fake world and checks in which order it calls its script and its
 * orders. ScriptedWorld logs the driver's schedule calls and ScriptedOrder logs its own begin,
 * update, end and fail into the same list, so one list of strings shows how the two interleave.
 * They also share the running flag: an order sets it when it begins, and the world answers
 * IsRunningCommand from it. Cab puts a driver into a one-vehicle train and hands out the log step
 * by step. Other tests cover the kept tooltip and icon of an order and the removal of a driver
 * from a list.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HarnessVehicle.h"
#include "commands/DriverCommandList.h"
#include "commands/DriverScheduleDisplay.h"
#include "driver/DriverCharacterList.h"
#include "driver/DriverScript.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "train/TrainControls.h"

namespace driver_orders_test {

constexpr KUID kDriverAsset{700002, 800, 0};
// The one KUID for which CreateCommand makes a command, so orders under it can be built again from
// a saved record.
constexpr KUID kOrderAsset{700002, 801, 0};

// A driver world whose "DriverCharacter" script records every call it gets
// (the method name alone) and answers IsRunningCommand with its flag.
struct ScriptedWorld : DriverWorld
{
    // Reads through vehicle without a null check, so a test has to set that pointer before
    // anything looks up a vehicle; Cab does so first.
    TrainVehicle* FindVehicle(uint32_t id) const override { return id == vehicle->id ? vehicle : nullptr; }
    TrainVehicle* FindVehicleByName(const std::string& name) const override
    {
        return name == vehicle->GetName() ? vehicle : nullptr;
    }
    std::string GetVehicleName(const TrainVehicle& v) const override
    {
        // The cast holds because the vehicles in these tests are HarnessVehicle objects.
        return static_cast<const HarnessVehicle&>(v).GetName();
    }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
    bool HasScriptInstance(const DriverScript&) const override { return instance; }
    bool IsScriptReady(const DriverScript&) const override { return instance && ready; }
    bool CallScript(DriverScript&, const DriverScriptCall& call, bool* result) override
    {
        // Cuts the bare method name out of the signature:
        // "$void@DriverCharacter::DriverTurnAround(bool)" becomes "DriverTurnAround(bool)", then
        // "DriverTurnAround". The turn alone gets its flag added, as in "DriverTurnAround false".
        std::string name = call.signature;
        name = name.substr(name.find("::") + 2);
        name = name.substr(0, name.find('('));
        // Answered before the logging below, so the driver's questions about the running command
        // do not show up among its orders to the script. This is the only call that writes result.
        if (name == "IsRunningCommand") {
            *result = running;
            return true;
        }
        if (name == "DriverTurnAround")
            name += call.flag ? " true" : " false";
        log.push_back(name);
        return true;
    }
    bool MayAct(const DriverScript&) const override { return mayAct; }
    bool IsInRouteEditor() const override { return editor; }
    std::shared_ptr<DriverCommand> CreateCommand(const KUID& k) override;

    HarnessVehicle* vehicle = nullptr;
    // The defaults describe a driver that is free to act: its script is there and ready, no
    // command runs, and the route editor is closed.
    bool instance = true, ready = true, running = false, mayAct = true, editor = false;
    std::vector<std::string> log;
};

// An order whose script logs its calls into the world's log. BeginExecute
// answers begin and, when it does, sets the script running when stays; End
// stops it; Update and Fail answer their flags.
struct ScriptedOrder : DriverScheduleCommand
{
    ScriptedOrder(ScriptedWorld& w, int n) : world(w), number(n) {}
    KUID GetCommandKUID() const override { return kOrderAsset; }
    // The number goes out under "n", and ScriptedCommand reads it back when it makes an order.
    // This is how an order keeps its number through a save and a load.
    TagContainer GetProperties() const override
    {
        TagContainer c = TagContainer::MakeNew();
        c.SetInt("n", number);
        return c;
    }
    void SetProperties(const TagContainer&) override {}
    bool BeginExecute(DriverScript&) override
    {
        Note("Begin");
        if (begin && stays)
            world.running = true;
        return begin;
    }
    bool UpdateExecute(DriverScript&) override
    {
        Note("Update");
        return update;
    }
    bool EndExecute(DriverScript&) override
    {
        Note("End");
        // The flag belongs to the world and not to the order, so the world can show only one order
        // running at a time.
        world.running = false;
        return true;
    }
    bool FailExecute(DriverScript&) override
    {
        Note("Fail");
        return fail;
    }
    void Note(const char* what) { world.log.push_back(std::string(what) + " " + std::to_string(number)); }

    ScriptedWorld& world;
    int number;
    // By default an order begins and stays running, is finished when asked for an update, and is
    // not tried again after a failure.
    bool begin = true, stays = true, update = false, fail = false;
};

struct ScriptedCommand : DriverCommand
{
    explicit ScriptedCommand(ScriptedWorld& w) : world(w) {}
    KUID GetKUID() const override { return kOrderAsset; }
    bool HasScriptInstance() const override { return true; }
    std::shared_ptr<DriverScheduleCommand> CreateScheduleCommand(const TagContainer& p) override
    {
        return std::make_shared<ScriptedOrder>(world, p.GetInt("n", 0));
    }
    ScriptedWorld& world;
};

// Defined down here because it needs ScriptedCommand as a complete type. Any KUID but kOrderAsset
// gives null, as for a command that cannot be made.
std::shared_ptr<DriverCommand> ScriptedWorld::CreateCommand(const KUID& k)
{
    return k == kOrderAsset ? std::make_shared<ScriptedCommand>(*this) : nullptr;
}

// A driver in the locomotive of a one-vehicle train.
struct Cab
{
    // The world must know the vehicle and the vehicle its train before the driver is seated. The
    // log is cleared last, so that whatever the seating wrote does not reach the tests.
    Cab()
    {
        loco.id = 5;
        world.vehicle = &loco;
        loco.SetTrain(&train);
        driver.SetVehicle(&loco, DriverScript::Source::Local);
        world.log.clear();
    }
    ~Cab()
    {
        driver.SetVehicle(nullptr, DriverScript::Source::Local);
        loco.SetTrain(nullptr);
    }
    // The driver may begin the order before this returns. Flags set on the result, such as fail,
    // therefore act on later calls only; a flag that matters to the beginning, such as stays, has
    // to be set on an order made by hand before it is added.
    std::shared_ptr<ScriptedOrder> Add(int n)
    {
        auto order = std::make_shared<ScriptedOrder>(world, n);
        driver.AddDriverScheduleCommand(order);
        return order;
    }
    std::vector<uint32_t> Numbers()
    {
        std::vector<uint32_t> out;
        for (const DriverScheduleEntry& e : driver.GetCommands().GetEntries())
            out.push_back(e.number);
        return out;
    }
    // Swapping empties the world's log, so each check sees only the calls made since the one
    // before.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> out;
        out.swap(world.log);
        return out;
    }

    // The driver is declared last and so destroyed first, while the world, the train and the
    // vehicle it works with still exist.
    ScriptedWorld world;
    HarnessWorld trains;
    TrainControls train{trains, 0};
    HarnessVehicle loco{"loco", 1000, true, 5, 5};
    DriverScript driver{world, kDriverAsset, "Ann"};
};

using Log = std::vector<std::string>;

// The first order starts at once (the empty schedule the front change hands
// over comes first); a second waits until the script asks for the next, and
// then the first ends before the second begins.
TEST(DriverOrders, TheFrontOrderRunsUntilTheScriptAsksForTheNext)
{
    Cab c;
    c.Add(1);
    EXPECT_EQ(c.TakeLog(), (Log{"DriverBeginIssueSchedule", "DriverIssueSchedule", "Begin 1"}));
    EXPECT_TRUE(c.driver.IsExecuting());
    ASSERT_NE(c.driver.GetCurrentCommand(), nullptr);
    c.Add(2);
    EXPECT_EQ(c.TakeLog(), Log{}) << "the running order goes on";
    EXPECT_EQ(c.Numbers(), (std::vector<uint32_t>{1, 2}));
    // The running order is asked through UpdateExecute whether it wants to go on. It answers
    // false, so it is ended and taken from the queue, and an empty schedule goes to the script
    // before the second order begins.
    c.driver.IssueNextCommand();
    EXPECT_EQ(c.TakeLog(), (Log{"Update 1", "End 1", "DriverBeginIssueSchedule", "DriverIssueSchedule", "Begin 2"}));
    EXPECT_EQ(c.Numbers(), (std::vector<uint32_t>{2}));
    // An order whose update answers true goes on.
    static_cast<ScriptedOrder&>(*c.driver.GetCurrentCommand()).update = true;
    c.driver.IssueNextCommand();
    EXPECT_EQ(c.TakeLog(), (Log{"Update 2"}));
    static_cast<ScriptedOrder&>(*c.driver.GetCurrentCommand()).update = false;
    // The last one done, the driver is idle.
    c.driver.IssueNextCommand();
    // With nothing left to begin, the empty schedule is still sent after the end of the order, so
    // the script does not keep the old one.
    EXPECT_EQ(c.TakeLog(), (Log{"Update 2", "End 2", "DriverBeginIssueSchedule", "DriverIssueSchedule"}));
    EXPECT_FALSE(c.driver.IsExecuting());
    EXPECT_EQ(c.driver.GetCurrentCommand(), nullptr);
    EXPECT_TRUE(c.driver.GetCommands().IsEmpty());
}

TEST(DriverOrders, RepeatRotatesTheFinishedOrderAndAnEmptyQueueClearsIt)
{
    Cab c;
    c.Add(1);
    c.Add(2);
    c.driver.GetCommands().SetRepeat(true);
    c.TakeLog();
    c.driver.IssueNextCommand();
    EXPECT_EQ(c.Numbers(), (std::vector<uint32_t>{2, 1})) << "numbers travel with their orders";
    EXPECT_EQ(c.TakeLog().back(), "Begin 2");
    c.driver.GetCommands().SetRepeat(false);
    // With repeat off, the first call drops 2 and goes on to 1, and the second drops 1 and leaves
    // the queue empty.
    c.driver.IssueNextCommand();
    c.driver.IssueNextCommand();
    EXPECT_TRUE(c.driver.GetCommands().IsEmpty());
    EXPECT_FALSE(c.driver.IsExecuting());
    // Emptying a repeating queue clears its repeat flag.
    c.Add(3);
    c.driver.GetCommands().SetRepeat(true);
    c.driver.GetCommands().Clear();
    EXPECT_FALSE(c.driver.GetCommands().GetRepeat());
    EXPECT_FALSE(c.driver.IsExecuting());
}

// BeginExecute true with no command running ends the order at once.
TEST(DriverOrders, AnOrderThatBeginsWithoutRunningEndsAtOnce)
{
    Cab c;
    auto order = std::make_shared<ScriptedOrder>(c.world, 7);
    // BeginExecute now answers true but leaves world.running false, so the driver hears from
    // IsRunningCommand that nothing runs. The flag must be set before the add, which begins the
    // order at once.
    order->stays = false;
    c.driver.AddDriverScheduleCommand(order);
    // Once from the queue's call that orders are available, once from the
    // add itself, which finds nothing running.
    EXPECT_EQ(c.TakeLog(), (Log{"DriverBeginIssueSchedule", "DriverIssueSchedule", "Begin 7", "End 7", "Begin 7", "End 7"}));
    // The two answers differ on purpose: no order is current, yet the driver is still set to run
    // its orders.
    EXPECT_EQ(c.driver.GetCurrentCommand(), nullptr);
    EXPECT_TRUE(c.driver.IsExecuting());
}

// ReissueLastCommand keeps the alert icon; the calls that end an order clear it.
TEST(DriverOrders, TheAlertIconOutlivesOnlyAReissue)
{
    struct Case
    {
        const char* name;
        void (*act)(DriverScript&);
        bool kept;
    };
    const Case cases[] = {
        {"reissue", [](DriverScript& d) { d.ReissueLastCommand(); }, true},
        {"issue next", [](DriverScript& d) { d.IssueNextCommand(); }, false},
        {"stop", [](DriverScript& d) { d.Stop(); }, false},
        {"stop running", [](DriverScript& d) { d.SetRunningCommands(false); }, false},
    };
    for (const Case& k : cases) {
        // Each case needs a Cab of its own, because the actions change the queue and the running
        // state. The second order gives "issue next" something to move on to.
        Cab c;
        c.Add(1);
        c.Add(2);
        c.driver.SetAlertIcon(true);
        k.act(c.driver);
        EXPECT_EQ(c.driver.GetAlertIcon(), k.kept) << k.name;
    }
    // A failed order that its script retries keeps running.
    Cab c;
    // The order has already begun when the flag is set, so only the reissue meets it. FailExecute
    // answering true means that neither an end nor a new beginning follows.
    c.Add(1)->fail = true;
    c.TakeLog();
    c.driver.ReissueLastCommand();
    EXPECT_EQ(c.TakeLog(), (Log{"Fail 1"}));
}

TEST(DriverOrders, NothingAdvancesInTheEditorOrWhereTheDriverMayNotAct)
{
    Cab c;
    c.Add(1);
    c.Add(2);
    // Set only after both orders are queued, so order 1 has begun and there is something that
    // could advance.
    c.world.editor = true;
    c.TakeLog();
    c.driver.IssueNextCommand();
    c.driver.ReissueLastCommand();
    EXPECT_EQ(c.TakeLog(), Log{});
    EXPECT_EQ(c.Numbers(), (std::vector<uint32_t>{1, 2}));
    // The order was begun earlier, yet the answer is false for as long as the editor is open.
    EXPECT_FALSE(c.driver.IsExecutingCommand());
    // The editor is closed again first, so what follows is refused through mayAct alone.
    c.world.editor = false;
    c.world.mayAct = false;
    c.Add(3);
    EXPECT_EQ(c.Numbers(), (std::vector<uint32_t>{1, 2})) << "another player's driver takes no order here";
    c.driver.Drive();
    c.driver.Stop();
    EXPECT_EQ(c.TakeLog(), Log{});
}

// Drive without orders drives on; Reverse stops, then turns and drives on.
TEST(DriverOrders, TheMenuActionsHandTheScriptTheirSchedules)
{
    Cab c;
    c.driver.Drive();
    EXPECT_EQ(c.TakeLog(), (Log{"DriverBeginIssueSchedule", "DriverDriveForever", "DriverIssueSchedule"}));
    EXPECT_TRUE(c.driver.GetDriveForever());
    EXPECT_FALSE(c.driver.IsExecuting());
    // Two schedules go out. The first is empty and stops the train; the second turns round and
    // then drives on, so the turn starts from a stop.
    c.driver.Reverse();
    EXPECT_EQ(c.TakeLog(), (Log{"DriverBeginIssueSchedule", "DriverIssueSchedule", "DriverBeginIssueSchedule",
                                "DriverTurnAround false", "DriverDriveForever", "DriverIssueSchedule"}));
    c.driver.Stop();
    EXPECT_FALSE(c.driver.GetDriveForever()) << "a new schedule ends drive-forever";
    // With orders, Drive runs them again, and not twice.
    c.Add(1);
    // Adding the order already started it. Ending that first gives Drive something to start, and
    // the second Drive finds order 1 running and adds nothing to the log.
    c.driver.SetRunningCommands(false);
    EXPECT_FALSE(c.driver.IsExecuting());
    c.TakeLog();
    c.driver.Drive();
    c.driver.Drive();
    EXPECT_EQ(c.TakeLog(), (Log{"Begin 1"}));
    // A script that is not ready yet gets no schedule, but drive-forever
    // still ends.
    c.world.ready = false;
    // Raised by hand, so that the false at the end proves the two schedule calls lowered it
    // although the script heard neither.
    c.driver.SetDriveForever(true);
    c.driver.CallBeginIssueSchedule();
    c.driver.CallIssueSchedule();
    EXPECT_EQ(c.TakeLog(), Log{});
    EXPECT_FALSE(c.driver.GetDriveForever());
}

TEST(DriverOrders, TheInsertPositionPlacesOneOrder)
{
    Cab c;
    c.Add(1);
    c.Add(2);
    c.Add(3);
    // Position 1 lies before the second entry, so order 4 turns 1, 2, 3 into 1, 4, 2, 3. Order 5
    // finds no position any more and goes to the back.
    c.driver.SetInsertPosition(DriverCommandsPosition(c.driver.GetCommands(), 1));
    c.Add(4);
    EXPECT_EQ(c.Numbers(), (std::vector<uint32_t>{1, 4, 2, 3}));
    c.Add(5);
    EXPECT_EQ(c.Numbers(), (std::vector<uint32_t>{1, 4, 2, 3, 5})) << "the position is used once";
}

TEST(DriverOrders, AnotherQueueReplacesTheDriversOwn)
{
    Cab c;
    c.Add(1);
    auto other = std::make_shared<DriverCommands>();
    // The log shows the order's own number, 9, and not the 1 given to its entry. The queue is
    // filled before the driver gets it, so the exchange alone has to start the order.
    other->AddCommand(DriverScheduleEntry(std::make_shared<ScriptedOrder>(c.world, 9), 1));
    c.TakeLog();
    c.driver.SetDriverCommands(other);
    EXPECT_EQ(c.TakeLog(), (Log{"End 1", "DriverBeginIssueSchedule", "DriverIssueSchedule", "Begin 9"}));
    // Comparing addresses shows that the driver works on the shared queue itself and not on a
    // copy, which is why clearing it from outside stops the driver below.
    EXPECT_EQ(&c.driver.GetCommands(), other.get());
    // The driver now hears the new queue only.
    other->Clear();
    EXPECT_FALSE(c.driver.IsExecuting());
}

TEST(DriverOrders, TheCommandFilterHoldsEachKUIDOnce)
{
    Cab c;
    const KUID a{700002, 1, 0}, b{700002, 2, 0};
    const std::vector<KUID> twice{a, b, a};
    c.driver.SetDriverCommandFilter(&twice);
    EXPECT_EQ(c.driver.GetCommandFilter(), (std::vector<KUID>{a, b}));
    EXPECT_TRUE(c.driver.IsCommandAllowed(b));
    EXPECT_FALSE(c.driver.IsCommandAllowed(kOrderAsset));
    // Null lifts the filter. The list is then empty, but that allows every command and does not
    // forbid them all, as kOrderAsset shows, which was refused two lines before.
    c.driver.SetDriverCommandFilter(nullptr);
    EXPECT_TRUE(c.driver.GetCommandFilter().empty());
    EXPECT_TRUE(c.driver.IsCommandAllowed(kOrderAsset));
}

// Orders restored from a saved record wait for the session to resume.
TEST(DriverOrders, LoadedOrdersStartOnlyWhenTheSessionResumes)
{
    Cab c;
    c.Add(1);
    c.Add(2);
    CXStreamDynamicBuffer record;
    c.driver.Save(record);
    // The first driver gives up the locomotive before the record is read, so that the two drivers
    // do not share it.
    c.driver.SetVehicle(nullptr, DriverScript::Source::Local);
    // The same buffer was just written, so reading has to go back to its start.
    record.Seek(0, 0);
    DriverScript back(c.world, kDriverAsset, "");
    // Drops what the first driver wrote on leaving the vehicle; otherwise the check after Load
    // would not see an empty log.
    c.TakeLog();
    back.Load(record);
    EXPECT_EQ(back.GetCommands().Count(), 2u);
    EXPECT_EQ(c.TakeLog(), Log{});
    EXPECT_FALSE(back.IsExecuting());
    ASSERT_TRUE(back.GetResumeAfterLoad());
    back.ResumeAfterLoad();
    EXPECT_EQ(c.TakeLog(), (Log{"Begin 1"}));
    // The restored driver leaves the vehicle while the vehicle still has its train, just as Cab
    // does for its own driver.
    back.SetVehicle(nullptr, DriverScript::Source::Local);
}

// Counts how often it is asked. The tooltip carries that count, so a kept text can be told from a
// fresh one by its words.
struct DisplayOrder : DriverScheduleCommand
{
    KUID GetCommandKUID() const override { return kOrderAsset; }
    TagContainer GetProperties() const override { return TagContainer::MakeNew(); }
    void SetProperties(const TagContainer&) override {}
    bool HasScriptInstance() const override { return instance; }
    IconAnswer GetIcon(KUID& asset) override
    {
        ++iconAsks;
        asset = iconAsset;
        return icon;
    }
    bool GetTooltip(std::string& text) override
    {
        ++tooltipAsks;
        text = "stop at " + std::to_string(tooltipAsks);
        // The text is filled in even when the answer is false, so an empty tooltip in that case
        // shows that the entry went by the result and not by the text.
        return givesString;
    }
    bool instance = true, givesString = true;
    IconAnswer icon = IconAnswer::Other;
    KUID iconAsset = KUID::Null();
    int iconAsks = 0, tooltipAsks = 0;
};

// The tooltip is asked first, kept for five seconds, then asked again.
TEST(DriverScheduleDisplay, TheTooltipIsKeptForFiveSeconds)
{
    auto order = std::make_shared<DisplayOrder>();
    DriverScheduleTooltipEntry entry(order);
    struct Step
    {
        double now;
        const char* text;
        int asks;
    };
    // The text asked for at 10.0 still holds at 15.0, exactly five seconds later, and is asked for
    // again at 15.5. The new five seconds count from there, so 16.0 keeps the second text.
    const Step steps[] = {{10.0, "stop at 1", 1}, {12.0, "stop at 1", 1}, {15.0, "stop at 1", 1},
                          {15.5, "stop at 2", 2}, {16.0, "stop at 2", 2}};
    for (const Step& s : steps) {
        EXPECT_EQ(entry.GetTooltip(s.now), s.text) << s.now;
        EXPECT_EQ(order->tooltipAsks, s.asks) << s.now;
    }
    order->givesString = false;
    EXPECT_EQ(entry.GetTooltip(30.0), "") << "an answer that is no string empties it";
    order->instance = false;
    EXPECT_EQ(DriverScheduleTooltipEntry(order).GetTooltip(0.0), "");
}

TEST(DriverScheduleDisplay, TheIconIsAskedOnceAndFallsBackToTheBuiltInOne)
{
    const KUID loco{700002, 50, 0};
    struct Case
    {
        DriverScheduleCommand::IconAnswer answer;
        KUID asset;
        KUID shown;
    };
    // The third case names loco as well, but the answer Other makes the entry ignore that asset
    // and show the built-in icon.
    const Case cases[] = {{DriverScheduleCommand::IconAnswer::MapObject, loco, loco},
                          {DriverScheduleCommand::IconAnswer::DriverCommand, kOrderAsset, kOrderAsset},
                          {DriverScheduleCommand::IconAnswer::Other, loco, DriverScheduleIconEntry::kBuiltInIcon}};
    for (const Case& k : cases) {
        auto order = std::make_shared<DisplayOrder>();
        order->icon = k.answer;
        order->iconAsset = k.asset;
        std::vector<std::pair<KUID, int32_t>> asked;
        // Each request makes a new handle, so two equal handles from GetIcon prove that the entry
        // kept the first one and did not ask the cache twice.
        const DriverIconCache cache = [&asked](const KUID& a, int32_t size) {
            asked.push_back({a, size});
            return std::make_shared<int>(7);
        };
        DriverScheduleIconEntry entry(order);
        const DriverIconHandle first = entry.GetIcon(cache);
        EXPECT_EQ(entry.GetIcon(cache), first);
        EXPECT_EQ(order->iconAsks, 1);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, k.shown);
        EXPECT_EQ(asked[0].second, 32);
    }
    // Without a script instance the built-in icon shows and nothing is kept.
    auto order = std::make_shared<DisplayOrder>();
    order->instance = false;
    DriverScheduleIconEntry entry(order);
    KUID shown = KUID::Null();
    entry.GetIcon([&shown](const KUID& a, int32_t) {
        shown = a;
        return nullptr;
    });
    EXPECT_EQ(shown, DriverScheduleIconEntry::kBuiltInIcon);
    // Not counted as fetched, so the built-in icon does not settle the matter for an order that
    // has no script instance yet.
    EXPECT_FALSE(entry.IsFetched());
}

// Accepts any KUID as a driver asset, so AddDriver cannot fail for want of a spec.
struct ListAssets : DriverAssets
{
    bool GetDriverSpec(const KUID&, std::string& name) override
    {
        name = "Driver";
        return true;
    }
};

TEST(DriverOrders, ARemovedDriverTellsItsScript)
{
    Cab c;
    ListAssets assets;
    DriverCharacterList list(c.world, assets);
    DriverScript* d = list.AddDriver(kDriverAsset);
    ASSERT_NE(d, nullptr);
    // The list made a second driver over Cab's world, and both write to the same log. Emptying it
    // here leaves only what the removal adds.
    c.TakeLog();
    list.RemoveDriver(d);
    EXPECT_EQ(c.TakeLog(), (Log{"NotifyRemoveDriver"}));
}

} // namespace driver_orders_test
