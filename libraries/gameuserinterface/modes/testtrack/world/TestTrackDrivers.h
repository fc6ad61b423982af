#pragma once

#include "commands/DriverCommandList.h"
#include "driver/DriverScheduleHost.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "state/TrainTarget.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AssetIndex;
class CXStream;
class TrainControls;
class TrainList;

// One order of a course: the driver command asset that makes it and the
// order's own settings, as the driver order bar writes them.
struct TestTrackDriverOrder
{
    KUID command;
    TagContainer properties;
};

// A course's "driver-commands": children "0", "1", ... in order, each with
// "kuid" (the driver command asset) and "properties" (a container). A child
// without a KUID is passed over; missing properties read as an empty container.
std::vector<TestTrackDriverOrder> ReadTestTrackDriverOrders(const TagContainer& container);
TagContainer WriteTestTrackDriverOrders(const std::vector<TestTrackDriverOrder>& orders);
// The orders of a "testtrack-course" asset's configuration; none for the
// null KUID (a custom course) or an asset that is no course.
std::vector<TestTrackDriverOrder> ReadTestTrackCourseOrders(const KUID& course);
// The installed, usable assets whose category list holds "SQ;GEN" (the
// driver commands a test offers), in the index's order.
std::vector<KUID> FindTestTrackGeneralCommands(AssetIndex& index);

// The drivers of a test-track world: the world's driver-command list (its
// commands made by the factory the program gives), its driver list, and
// the schedule host over the world's trains (a drive-forever schedule puts
// the train's autopilot in control, a turn-around brakes a moving train to
// a stand and turns it, an empty schedule brakes the train to a stand).
// A drive-to order for one of the course's track marks (the route a
// driver plans to it, ending in a visit or a pass of the mark) has the
// autopilot drive the train to the mark, turned round first where the
// route begins behind it; a visit stops the train there and the next order
// follows, a pass lets the next order follow once the train reaches it.
//
// A world whose drivers run (the worker's, which runs the test) acts on its
// trains; one whose drivers only hold their orders (the displayed world,
// which follows the worker) answers the same calls without acting, so its
// drivers keep their queues for the order bar and the course save. A
// driver's state (its seat, its orders and where its running order stands)
// is written per train and read into another world's copy of the trains,
// where the front order goes on as it stood, or begins when it had not.
//
// World thread only; no lock. Goes before the trains do; a train leaves
// only after its driver (RemoveDriver).
class TestTrackDrivers final : public DriverScheduleHost
{
public:
    // What a driver's running schedule is doing.
    using Schedule = DriverSchedule;
    // A driver as a world's stream carries it: the vehicle it sits in (its
    // place in the train), its asset, its orders front first, whether the
    // front order had begun, that order's schedule and the train's autopilot mode.
    struct Record
    {
        bool present = false;
        uint32_t vehicle = 0;
        KUID driver;
        std::vector<TestTrackDriverOrder> orders;
        bool begun = false;
        Schedule schedule;
        int32_t autopilot = 0;
        // The front order drives to a mark: another world's copy plans its
        // route again from where the train stands.
        bool drivesToMark = false;
    };

    // runs: the drivers act on the trains (false: they only hold their orders).
    TestTrackDrivers(TrainList& trains, DriverCommandFactory factory, bool runs);
    ~TestTrackDrivers() override;
    TestTrackDrivers(const TestTrackDrivers&) = delete;
    TestTrackDrivers& operator=(const TestTrackDrivers&) = delete;

    // Every general command found is offered in the world's list (those the
    // factory makes); the number offered.
    size_t OfferCommands(const std::vector<KUID>& commands);
    // The train's driver, seated in its front locomotive (else its first
    // vehicle) when it has none, given the orders in place of those it had.
    // An order whose command cannot be made or makes no order is left out,
    // with the localised "$testtrack_driver_command_add_failed" and its KUID
    // as a line of problems. Null when the train has no vehicle or no driver
    // could be had.
    DriverScript* GiveOrders(TrainControls& train, const std::vector<TestTrackDriverOrder>& orders,
                             std::vector<std::string>& problems, const std::string& failedText);
    DriverScript* GetDriver(const TrainControls& train) const;
    // The orders of the train's driver, front first (none without one).
    std::vector<TestTrackDriverOrder> GetOrders(const TrainControls& train) const;
    // The same as bytes (each order's command and settings), equal exactly
    // when the orders are; empty without a driver.
    std::vector<uint8_t> GetOrderBytes(const TrainControls& train) const;
    // A new order of the command, with no settings of its own, for the
    // train's driver: before the entry its queue's insert position names (the
    // order bar's gap; used once), else at the back. False, with a log line,
    // without a driver or when the command makes no order. The order is held,
    // not begun: where the drivers run, the worker's copy begins it.
    bool QueueOrder(TrainControls& train, const KUID& command);
    // The driver of the train leaves it (before the train goes).
    void RemoveDriver(const TrainControls& train);
    void RemoveAll();
    bool Runs() const { return m_runs; }

    // The train's driver as a stream carries it, and read back (false, the
    // stream's place undefined, when cut short or malformed).
    void SaveDriver(const TrainControls& train, CXStream& stream) const;
    static bool ReadRecord(CXStream& stream, Record& record);
    // The train's driver becomes the record's: its orders made again (kept
    // when they are the ones it holds), its front order going on as it
    // stood. A record without a driver removes the train's.
    void Restore(TrainControls& train, const Record& record);

    DriverCharacterList& GetDriverList() { return *m_list; }

    // DriverWorld
    std::string GetVehicleName(const TrainVehicle& vehicle) const override;
    void SetVehicleDriver(TrainVehicle& vehicle, DriverScript* driver) override;
    DriverCommandList* GetCommandList() override { return &m_commands; }
    std::shared_ptr<DriverCommand> CreateCommand(const KUID& kuid) override { return m_commands.AddCommand(kuid); }

    // DriverAssets: the installed, usable driver characters ("DR"); the local ratings are
    // not read here, so none counts as highly rated.
    std::vector<KUID> FindDriverAssets(bool highlyRated) override;

    // DriverWorld: the course's marks are track-attached track marks on their stretch.
    uint32_t GetKindFlags(const TrackObject& object) const override;
    TrackStretch* GetObjectStretch(const TrackObject& object) const override;
    std::string GetObjectName(TrackObject& object) const override;
    bool CallScript(DriverScript& driver, const DriverScriptCall& call, bool* result) override;

protected:
    // Orders being queued again, or a world whose drivers only hold their
    // orders: the calls are answered and act on nothing.
    bool DriversAct() const override { return m_runs && !m_holding; }
    // A built-in default driver needs no asset of its own.
    bool NamesUninstalledDriver(const KUID& kuid, std::string& name) override;
    // A schedule that visits or passes a mark: the autopilot aims for it.
    bool IssueOwn(DriverScript& driver, TrainControls& train, DriverSchedule& schedule) override;
    void StepBeforeBrakes(DriverScript& driver, TrainControls* train, DriverSchedule& schedule) override;
    bool CallOther(DriverScript& driver, const DriverScriptCall& call, DriverSchedule& schedule) override;

private:
    // Where the autopilot aims: the mark's place on the track when the
    // schedule was issued (marks stand still; the mark itself may go).
    class MarkTarget final : public WorldTargetObject
    {
    public:
        explicit MarkTarget(const WorldCoordinate& at) : m_at(at) {}
        WorldCoordinate GetTargetPosition() const override { return m_at; }
        bool GetNamedPoint(const CXString&, WorldCoordinate&) const override { return false; }

    private:
        WorldCoordinate m_at;
    };
    // A driver's drive to a mark: the mark named while its schedule is
    // built, then the aim; none of either when the order began elsewhere.
    struct MarkAim
    {
        bool named = false;
        WorldCoordinate at;
        bool stop = true;
        std::unique_ptr<MarkTarget> target;
    };
    // The driver's aim goes, and with it the train's aim at it.
    void DropAim(const DriverScript& driver);

    // A driver of the asset (else a built-in default) seated in the vehicle; null when none may sit there.
    DriverScript* Seat(const KUID& kuid, TrainVehicle& seat);
    // Orders made again from the records, queued without acting on the train.
    void Queue(DriverScript& driver, const std::vector<TestTrackDriverOrder>& orders,
               std::vector<std::string>* problems, const std::string& failedText);

    DriverCommandList m_commands;
    const bool m_runs;
    // Set while orders are queued again: the drivers' calls act on nothing.
    bool m_holding = false;
    std::map<const DriverScript*, MarkAim> m_aims;
    // Last: its drivers call the members above as they go.
    std::unique_ptr<DriverCharacterList> m_list;
};
