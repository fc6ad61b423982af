#pragma once

#include "GameWorldParts.h"
#include "commands/DriverCommands.h"
#include "driver/DriverScript.h"
#include "driver/DriverServices.h"
#include "find/DlgFindObject.h"

#include "bus/NuMessageRecipient.h"
#include "element/IElement.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DialogRect;
class DlgFindObjectWindow;
class DlgMenuBar;
class DriverFindObjectCamera;
class HolvarDriverInterface;
class UIWindowSystem;

namespace game {

class GameDrivers;

// One order of a drive's driver as the game window's copy of its queue
// holds it: the drive's order (its name, icon asset and queue number) and
// the caption the HUD shows for it. It executes nothing here: the drive runs
// its own order on its own thread.
class GameDriveOrder final : public DriverScheduleCommand
{
public:
    GameDriveOrder(drive::DriveOrderView view, std::string caption)
        : m_view(std::move(view)), m_caption(std::move(caption))
    {
    }

    KUID GetCommandKUID() const override { return KUID::Null(); }
    // "order": the drive's name of the order.
    TagContainer GetProperties() const override;
    void SetProperties(const TagContainer&) override {}
    bool GetTooltip(std::string& text) override
    {
        text = m_caption;
        return true;
    }

    const drive::DriveOrderView& View() const { return m_view; }
    const std::string& Caption() const { return m_caption; }

private:
    const drive::DriveOrderView m_view;
    const std::string m_caption;
};

// The game window's copy of one driver of the drive: a DriverScript (what
// the HUD's bars and order menu read) whose name, asset and queue follow the
// drive's driver. It sits in no vehicle and acts on nothing here (its world
// lets it take no action); what the player asks of it goes to the drive:
// the order menu's "drive" (the driver drives on when it has no order),
// "stop" (the driver stops the train now), "reverse" (it turns the train
// round and drives on), an edit of its queue (the bar's drag off or across,
// "abandon schedule"), which the drive applies to the real queue by the
// orders' numbers, and its repeat flag (toggled here, set on the drive's
// queue at the next refresh).
class GameDriverCopy final : public DriverScript
{
public:
    GameDriverCopy(GameDrivers& drivers, const drive::DriveDriverView& view);

    // The driver as the drive last showed it.
    const drive::DriveDriverView& View() const { return m_view; }
    // Takes the drive's driver: a new name, and its orders when they differ
    // from the copy's queue (the queue made again without telling the drive).
    // True when the queue was made again.
    bool Take(const drive::DriveDriverView& view);

    // TrainDriver.
    void Drive() override;
    void Stop() override;
    // The menu's "Change Direction": the drive's driver stops, turns the train round and drives on.
    void Reverse() override;
    // DriverCommandsObserver: an edit made here goes to the drive.
    void OnChanged(DriverCommands& queue) override;

private:
    GameDrivers& m_drivers;
    drive::DriveDriverView m_view;
    bool m_taking = false;
};

// One driver as the driving module lists it: the copy at a place of the
// list (its id), on the player's train while it sits in it. The module's
// schedule commands go to the drive as the order menu's do: stop (the
// driver stops the train now), continue (it drives on when it has no
// order), abandon (its queue emptied). The drive's drivers stay in their
// seats: leaving the vehicle is refused, logged; a resumed session's
// drivers go on by themselves.
class GameDrivingDriver final : public DrivingDriver
{
public:
    GameDrivingDriver(GameDrivers& drivers, int32_t index) : m_drivers(drivers), m_index(index) {}
    int32_t GetId() const override { return m_index; }
    DrivingTrain* GetTrain() override;
    void StopSchedule() override;
    void ContinueSchedule() override;
    void AbandonSchedule() override;
    void LeaveVehicle() override;
    void ResumeSchedule() override {}

private:
    GameDriverCopy* Copy() const;
    GameDrivers& m_drivers;
    const int32_t m_index;
};

// The drive's drivers on the game world's thread, as the driving HUD reads
// them. The drive's own drivers live in its world, on its thread; the drive
// hands out copies of what they are (GameDrive::Drivers, made on that thread
// at the end of each load, step and order). Once a tick this turns those
// copies into GameDriverCopy objects, made when a driver appears, taken
// again while it stays and dropped when it goes (the hook hears of it
// first, so the driver bar lets go). Orders picked here go back through the
// drive (GameDrive::GiveOrder, ArrangeOrders), which runs them on its
// thread; the next refresh shows what it made of them.
//
// World thread only (the game world's); no lock.
class GameDrivers final : public DriverWorld
{
public:
    // The menu's "native-command" major of the drive's own orders; the minor is the order's name.
    static constexpr const char* kOrderMessage = "DriveOrder";
    // The major of a drive-to item; the minor is the object's id.
    static constexpr const char* kDriveToMessage = "DriveTo";

    GameDrivers(GameDrive& drive, GameLocaliser localise, std::function<double()> clock);
    ~GameDrivers() override;
    GameDrivers(const GameDrivers&) = delete;
    GameDrivers& operator=(const GameDrivers&) = delete;

    // Once a tick, after the drive's step: the copies follow the drive's
    // drivers. True when a driver came or went or a queue was made again.
    bool Refresh();
    // The copies in the drive's order.
    std::vector<DriverScript*> List() const;
    // The copy whose queue it is (null: none of these).
    GameDriverCopy* FindByCommands(const DriverCommands& commands) const;
    // Hears of a copy about to go.
    void SetRemovingHook(std::function<void(DriverScript&)> hook) { m_removing = std::move(hook); }

    // An order of the drive's for the driver (or "reverse"); false when the drive refuses
    // it. The copies show it from the next refresh (a copy may be asking
    // from inside its own queue's calls, so none goes before then).
    bool GiveOrder(const std::string& order, bool now);
    // A drive-to order to a placed object on the track (by id); false when
    // the drive refuses it. The objects it can go to:
    bool GiveDriveTo(uint32_t id, bool now);
    std::vector<drive::DriveDestinationView> Destinations() const { return m_drive.Destinations(); }
    // The driver of the drive's id moves into the vehicle at a place of a
    // train (0 the player's, 1 on the standing ones); false when the drive
    // refuses it. The copies show it from the next refresh.
    bool MoveDriver(uint32_t driver, int32_t train, int32_t place) { return m_drive.MoveDriver(driver, train, place); }
    // The copy's queue was edited here: the drive keeps the orders of the
    // numbers left, in their new order (shown from the next refresh).
    bool ArrangeOrders(const GameDriverCopy& driver);
    // The entries the drive's driver commands offer the copy's driver, and a
    // pick of one sent to the drive (GameDrive::CommandMenu, PostCommandMessage);
    // an order it gives shows from the next refresh.
    std::vector<drive::DriveCommandItem> CommandMenu(const GameDriverCopy& driver)
    {
        return m_drive.CommandMenu(driver.View().id);
    }
    bool PostCommandMessage(const GameDriverCopy& driver, uint32_t node, const std::string& major,
                            const std::string& minor)
    {
        return m_drive.PostCommandMessage(driver.View().id, node, major, minor);
    }
    // The driving module's list: one entry a copy, in the same order; the
    // entries of the player's train name it as theirs (none: no train).
    void SetTrain(DrivingTrain* train) { m_train = train; }
    DrivingTrain* GetTrain() const { return m_train; }
    size_t GetDrivingCount() const { return m_copies.size(); }
    DrivingDriver* GetDrivingAt(size_t index);
    DrivingDriver* FindDriving(int32_t id) { return id < 0 ? nullptr : GetDrivingAt(size_t(id)); }
    GameDriverCopy* CopyAt(size_t index) const { return index < m_copies.size() ? m_copies[index].get() : nullptr; }

    // The orders the order menu offers, in its order, and their captions.
    static const std::vector<std::string>& MenuOrders();
    std::string Caption(const std::string& order) const;
    // An order's caption: a driver command's order (no name of the drive's) is its tooltip.
    std::string Caption(const drive::DriveOrderView& order) const
    {
        return order.name.empty() ? order.tooltip : Caption(order.name);
    }

    // DriverWorld: the copies sit in no vehicle and act on nothing here.
    TrainVehicle* FindVehicle(uint32_t) const override { return nullptr; }
    TrainVehicle* FindVehicleByName(const std::string&) const override { return nullptr; }
    std::string GetVehicleName(const TrainVehicle&) const override { return std::string(); }
    void SetVehicleDriver(TrainVehicle&, DriverScript*) override {}
    bool MayAct(const DriverScript&) const override { return false; }
    double Now() const override { return m_clock(); }
    std::string GetString(const char* key) const override { return m_localise(key ? key : ""); }
    // A copy's own order menu (a right click on its portrait) opens through
    // the HUD's hook, at a screen point; null when there is no hook or the
    // menu had nothing to offer. Cancelling ends an open one.
    using MenuOpener = std::function<const void*(DriverScript& driver, int32_t x, int32_t y)>;
    using MenuCanceller = std::function<void(const void* menu)>;
    void SetMenuHooks(MenuOpener open, MenuCanceller cancel)
    {
        m_openMenu = std::move(open);
        m_cancelMenu = std::move(cancel);
    }
    const void* OpenOrderMenu(DriverScript& driver, TrainVehicle*, int32_t x, int32_t y) override
    {
        return m_openMenu ? m_openMenu(driver, x, y) : nullptr;
    }
    void CancelOrderMenu(const void* menu) override
    {
        if (m_cancelMenu)
            m_cancelMenu(menu);
    }

private:
    GameDrive& m_drive;
    GameLocaliser m_localise;
    std::function<double()> m_clock;
    std::function<void(DriverScript&)> m_removing;
    MenuOpener m_openMenu;
    MenuCanceller m_cancelMenu;
    std::vector<std::unique_ptr<GameDriverCopy>> m_copies;
    DrivingTrain* m_train = nullptr;
    // By place; kept while the module may hold one.
    std::vector<std::unique_ptr<GameDrivingDriver>> m_driving;
};

// What the driving module's find-object dialog lists in the game window's
// drive: the route's placed objects (signals, levers and other trackside
// objects as trackside, the rest as scenery) by their assets' names, the
// train's vehicles, and the train itself. An object's id is its place in
// the drive's object list (the drive neither adds nor removes objects), a
// vehicle's follows them, front first; the train's id is the module's.
class GameDriveFindWorld final : public FindObjectWorld
{
public:
    GameDriveFindWorld(const GameDrive& drive, uint32_t trainId, std::string trainName);

    size_t GetObjectCount() const override { return m_names.size() + m_vehicleNames.size(); }
    bool GetObjectAt(size_t index, Object& object) const override;
    size_t GetTrainCount() const override { return 1; }
    bool GetTrainAt(size_t index, Train& train) const override;
    bool HasObject(uint32_t id) const override { return id < GetObjectCount(); }
    bool HasTrain(uint32_t id) const override { return id == m_trainId; }
    // Where the object of an id stands now (a vehicle between its ends); false for none.
    bool PositionOf(uint32_t id, WorldCoordinate& at) const;

private:
    const GameDrive& m_drive;
    uint32_t m_trainId;
    std::string m_trainName;
    // Read once: the names and kinds stay while the drive runs.
    std::vector<std::string> m_names;
    std::vector<uint64_t> m_flags;
    std::vector<std::string> m_vehicleNames;
};

// The driving module's find-object window in the game window and its items
// in the window's menu bar. The module's "FIND" item (and its window command
// "cmd_findobject") opens "planner/FindObject.txt" over DlgFindObject: a
// click on a row, or accept, shows the train from outside or brings the
// roaming camera to the object; cancel puts the roaming camera back. The
// menu items the module's HUD adds join the menu bar's main menu and report
// their picks to the HUD; they leave the menu bar, and the window closes,
// when this goes. Everything runs on the game world's thread.
class GameDriverFindObject
{
public:
    GameDriverFindObject(UIWindowSystem& system, DlgMenuBar* menuBar, const GameDrive& drive,
                         HolvarDriverInterface& module, uint32_t trainId, std::string trainName,
                         std::function<std::string(const std::string&)> localise);
    ~GameDriverFindObject();
    GameDriverFindObject(const GameDriverFindObject&) = delete;
    GameDriverFindObject& operator=(const GameDriverFindObject&) = delete;

    // Opens the window (again, from the start, when it is open).
    void Open();
    // The open window (null once it closed).
    DlgFindObjectWindow* GetWindow() const;
    DlgFindObject* GetDialog() const { return m_dialog.get(); }

    // An item of the module's HUD (or a separator, "-") in the menu bar's main menu.
    void AddMenuItem(const std::string& id, const std::string& caption);

private:
    void CloseWindow();

    // The menu bar's items' owner: their picks go to the module's HUD.
    class MenuOwner final : public IElement, public NuMessageRecipient
    {
    public:
        explicit MenuOwner(HolvarDriverInterface& module) : m_module(module) {}
        int HandleMessage(NuMessageData& message) override;

    private:
        HolvarDriverInterface& m_module;
    };

    UIWindowSystem& m_system;
    DlgMenuBar* m_menuBar;
    HolvarDriverInterface& m_module;
    GameDriveFindWorld m_world;
    std::function<std::string(const std::string&)> m_localise;
    std::unique_ptr<DriverFindObjectCamera> m_camera;
    std::unique_ptr<DlgFindObject> m_dialog;
    DialogRect* m_window = nullptr; // cleared by the window as it closes
    MenuOwner m_menuOwner;
};

} // namespace game
