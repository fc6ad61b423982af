#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/DriverCommands.h"
#include "items/WorldListItem.h"
#include "kuid/KUID.h"
#include "train/TrainWorld.h"

class CXStream;
class DriverCommand;
class DriverCommandList;
class TrackGraphLine;
class TrackObject;
class TrackStretch;
class TrainControls;
class TrainVehicle;
struct DriverDestination;

// One call into a driver's "DriverCharacter" script: the method's signature
// text and its arguments. object is what the signature's object argument
// stands for (a JunctionBase, a TrackGraphLine, a TrainVehicle, a track
// mark's TrackObject or a TrainControls; null for none).
struct DriverScriptCall
{
    const char* signature = "";
    bool flag = false;
    int32_t number = 0;
    const void* object = nullptr;
    std::string text;
};

// What a driver needs of its world: the world's object list (vehicles by id
// and name, and their names), telling a vehicle who drives it, the multiplayer
// answers, the command list and the commands of saved orders, and the
// driver's script calls. The world's parts implement it; tests use a fake.
class DriverWorld
{
public:
    virtual ~DriverWorld() = default;
    virtual TrainVehicle* FindVehicle(uint32_t id) const = 0;
    virtual TrainVehicle* FindVehicleByName(const std::string& name) const = 0;
    // Its own name when set, else its display name.
    virtual std::string GetVehicleName(const TrainVehicle& vehicle) const = 0;
    // The vehicle is told its driver (null: none).
    virtual void SetVehicleDriver(TrainVehicle& vehicle, class DriverScript* driver) = 0;
    virtual bool IsMultiplayerConnected() const { return false; }
    virtual bool IsServer() const { return false; }
    // The owner's name of a train's replication node ("" none), and whether
    // the local player owns it.
    virtual std::string GetTrainOwner(const TrainControls& /*train*/) const { return std::string(); }
    virtual bool IsTrainLocallyOwned(const TrainControls& /*train*/) const { return true; }
    virtual DriverCommandList* GetCommandList() { return nullptr; }
    // A command of a saved order's asset, outside the world's list; null when none.
    virtual std::shared_ptr<DriverCommand> CreateCommand(const KUID& /*kuid*/) { return nullptr; }
    // "$void@DriverCharacter::SetTrain(Train,bool)".
    virtual void CallSetTrain(class DriverScript& /*driver*/, TrainControls* /*train*/, bool /*lead*/) {}
    // The loaded saved game's format version (level 11 needs 3).
    virtual int32_t GetSavedGameFormatVersion() const { return 3; }

    // The driver's script: whether it has an instance, and whether that has
    // finished its initialisation; a call by signature, false when it cannot
    // run (no instance, no method, a script exception), with a bool answer
    // in result when the method returns one.
    virtual bool HasScriptInstance(const class DriverScript& /*driver*/) const { return false; }
    virtual bool IsScriptReady(const class DriverScript& driver) const { return HasScriptInstance(driver); }
    virtual bool CallScript(class DriverScript& /*driver*/, const DriverScriptCall& /*call*/, bool* /*result*/)
    {
        return false;
    }
    // The driver's replication node is locally owned or server controlled
    // (both hold outside a multiplayer session).
    virtual bool MayAct(const class DriverScript& /*driver*/) const { return true; }
    // The world's interface module is the route editor: no order advances.
    virtual bool IsInRouteEditor() const { return false; }
    // The world clock (seconds).
    virtual double Now() const { return 0.0; }

    // Drive-to orders: the kind bits of a map object (DriverKind), the vehicle
    // an object is and the object a vehicle is (by default the one object is
    // both), the stretch a track-attached object stands on, an industry's
    // track of a name (null: none), an object's own name or else its display
    // name, a script exception on the calling script thread, and a text of
    // the interface string table.
    virtual uint32_t GetKindFlags(const TrackObject& /*object*/) const { return 0; }
    virtual TrainVehicle* GetVehicleOf(TrackObject& object) const;
    virtual TrackObject* GetObjectOf(TrainVehicle& vehicle) const;
    virtual TrackStretch* GetObjectStretch(const TrackObject& /*object*/) const { return nullptr; }
    virtual TrackGraphLine* GetSceneryTrack(TrackObject& /*scenery*/, const std::string& /*name*/) const
    {
        return nullptr;
    }
    virtual std::string GetObjectName(TrackObject& /*object*/) const { return std::string(); }
    virtual void RaiseScriptException(const std::string& /*text*/) {}
    virtual std::string GetString(const char* key) const { return key; }

    // The driver's figure: whether the vehicle's meshes have an attachment
    // point of the name (and whether something hangs on it already), whether
    // the vehicle seats its driver, and a new figure of the driver's mesh on
    // the point showing the posture when its mesh table has one of that name
    // (null: none). Dropping the handle unlocks and deletes the figure.
    virtual bool FindFigurePoint(const TrainVehicle& /*vehicle*/, const std::string& /*point*/,
                                 bool& /*occupied*/) const
    {
        return false;
    }
    virtual bool SeatsDriverSitting(const TrainVehicle& /*vehicle*/) const { return false; }
    virtual std::shared_ptr<void> CreateFigure(class DriverScript& /*driver*/, TrainVehicle& /*vehicle*/,
                                               const std::string& /*point*/, const char* /*posture*/)
    {
        return nullptr;
    }
    // The driver order menu: the world's gate, a new menu for the driver's
    // queue shown at a screen position (null: none), and cancelling one.
    virtual bool IsOrderMenuAllowed() const { return true; }
    virtual const void* OpenOrderMenu(class DriverScript& /*driver*/, TrainVehicle* /*vehicle*/, int32_t /*x*/,
                                      int32_t /*y*/)
    {
        return nullptr;
    }
    virtual void CancelOrderMenu(const void* /*menu*/) {}
    // An interface sound event of the window system ("cancel").
    virtual void PlayInterfaceSound(const char* /*event*/) {}
    // A driver is about to be removed from the world: in the driving module
    // the driver bar drops it when it is the selected driver, and its order
    // bar shows no driver.
    virtual void OnDriverRemoving(class DriverScript& /*driver*/) {}
    // The replication manager: the driver's node (kind 2) joins and leaves
    // it, whether there is one, whether this machine has authority over the
    // node, the local player's name, and a script message to the driver's node.
    virtual void AddReplicationNode(class DriverScript& /*driver*/) {}
    virtual void RemoveReplicationNode(class DriverScript& /*driver*/) {}
    virtual bool HasReplicationManager() const { return false; }
    virtual bool HasAuthority(const class DriverScript& /*driver*/) const { return true; }
    virtual std::string GetLocalPlayerName() const { return std::string(); }
    virtual void PostScriptMessage(class DriverScript& /*driver*/, const char* /*major*/, const char* /*minor*/) {}
};

// A driver character: the person who drives a train. It sits in one vehicle,
// belongs to that vehicle's train (the train lists it among its drivers),
// owns its queue of orders and is saved with the world's driver list (record
// version 7, versions 1 to 7 read) and replicated between peers.
//
// World thread only; no lock.
class DriverScript : public WorldListItem, public DriverCommandsObserver, public TrainDriver
{
public:
    static constexpr uint32_t kClassId = 0x44767253; // 'DvrS'
    static constexpr uint32_t kRecordVersion = 7;
    static constexpr uint32_t kOwnerToServer = 784;
    static constexpr uint32_t kServerToOwner = 4099;
    static constexpr uint32_t kServerToOthers = 4097;

    enum class Source
    {
        Local,
        ReplicationManager
    };

    DriverScript(DriverWorld& world, const KUID& spec, std::string name);
    ~DriverScript() override;

    uint32_t GetClassId() const override { return kClassId; }
    void OnAddToList() override;
    void OnRemoveFromList() override;
    uint32_t GetCategoryMask() const override { return 1; }
    KUID GetAssetKUID() const override { return m_spec; }
    void Save(CXStream& stream) override;
    void Load(CXStream& stream) override;

    // False when refused: a local change may not seat the driver in a train
    // another player owns.
    bool SetVehicle(TrainVehicle* vehicle, Source source);
    TrainVehicle* GetVehicle() const { return m_vehicle; }
    TrainControls* GetTrain() const { return m_train; }
    void OnVehicleReleased(TrainVehicle& vehicle) override;
    // Its own vehicle's change only: OnTrainChanged.
    void OnVehicleTrainChanged(TrainVehicle& vehicle) override;
    void OnTrainChanged();
    // Called by the vehicle when it gains the driver (and its spec shows a
    // driver figure) and when it loses it.
    void AttachFigure();
    void RemoveFigure();
    bool HasFigure() const { return m_figure != nullptr; }
    // Opens the driver order menu unless one is open.
    void OpenOrderMenu(int32_t x, int32_t y, TrainVehicle* vehicle);
    // A message to the driver's recipient: the pick of "move-to-train"
    // ("target-selected" with the picked vehicle) and the open menu's close;
    // 0 when handled, 1 otherwise.
    int32_t HandleMessage(const std::string& major, const void* source, TrainVehicle* payload);
    void OnOwnerChanged();
    DriverWorld& GetWorld() const { return m_world; }
    void NotifySetTrain();
    bool IsLeadDriver() const;

    // Order execution: the front order of the queue runs until its script
    // asks for the next; schedules of calls are handed to the driver's script.
    void AddDriverScheduleCommand(DriverScheduleCommandRef command);
    void InsertScheduleCommand(const DriverScheduleEntry& entry);
    // The place in a queue where the next added order goes (the order menu's).
    void SetInsertPosition(const DriverCommandsPosition& position);
    void ClearInsertPosition();
    void StartNextCommand();
    void StartCommand(const DriverScheduleEntry& entry);
    void EndCurrentCommand(bool keepAlert);
    void IssueNextCommand();
    void ReissueLastCommand();
    bool IsExecutingCommand();
    void SetRunningCommands(bool run);
    // Observes the new queue in place of the old one.
    void SetDriverCommands(std::shared_ptr<DriverCommands> queue);
    std::shared_ptr<DriverCommands> GetDriverCommandsRef() const { return m_commands; }
    // Null: the filter is no longer in force; else in force with each KUID once.
    void SetDriverCommandFilter(const std::vector<KUID>* filter);
    const DriverScheduleCommandRef& GetCurrentCommand() const { return m_current; }
    bool GetAlertIcon() const { return m_alertIcon; }
    void SetAlertIcon(bool on) { m_alertIcon = on; }
    bool MayAct() const { return m_world.MayAct(*this); }
    void ResumeAfterLoad();
    virtual void Reverse();

    // Plans a route to the destination and hands it to the script as one
    // schedule; false when none was issued.
    bool ExecDriveTo(const DriverDestination& destination);

    // The calls a schedule is built of, with their guards.
    void CallBeginIssueSchedule();
    void CallDriveForever();
    void CallIssueSchedule();
    bool CallIsRunningCommand();
    void CallNullCommand();
    void CallSetAllowCoupling(const TrainControls* train);
    void CallTakeJunction(const void* junction, int32_t direction);
    void CallThroughTrackMark(const void* mark);
    void CallVisitTrackMark(const void* mark);
    void CallCoupleVehicle(const TrainVehicle* vehicle);
    void CallTurnAround(bool flag);
    void CallVisitScenery(const std::string& name);
    void CallVisitTrack(const void* line);
    void CallCompleteJunctions();
    void CallNotifyRemoveDriver();

    DriverCommands& GetCommands() { return *m_commands; }
    const std::string& GetLocalisedName() const { return m_name; }
    void SetLocalisedName(std::string name) { m_name = std::move(name); }
    bool IsExecuting() const { return m_executing; }
    void SetExecuting(bool executing) { m_executing = executing; }
    bool GetDriveForever() const { return m_driveForever; }
    void SetDriveForever(bool on) { m_driveForever = on; }
    bool GetResumeAfterLoad() const { return m_resumeAfterLoad; }

    // The command filter: while in force only the listed commands are offered.
    void SetCommandFilter(std::vector<KUID> filter, bool inForce)
    {
        m_filter = std::move(filter);
        m_filterInForce = inForce;
    }
    const std::vector<KUID>& GetCommandFilter() const { return m_filter; }
    bool IsCommandAllowed(const KUID& command) const;
    bool IsFilterInForce() const { return m_filterInForce; }

    // Replication (levels 0, 3, 4, 6, 7, 8, 11). On the host, a record from
    // the owning client seats its driver only where the client may sit.
    void SetOwner(std::string owner) { m_owner = std::move(owner); }
    bool IsRelevant(uint32_t kind, int32_t level, const TrainReplicationPeer* client) const;
    bool WriteReplicationData(uint32_t kind, int32_t level, CXStream& stream) const;
    bool SetReplicationData(uint32_t kind, int32_t level, CXStream& stream);

    // TrainDriver.
    std::string GetName() const override { return m_name; }
    std::string GetOwnerName() const override { return m_owner; }
    void OnBecameActiveDriver(TrainControls& train) override;
    TrainReplicationId GetReplicationId() const override;
    bool HasQueuedCommands() const override { return !m_commands->IsEmpty(); }
    bool HasCurrentCommand() const override { return m_current != nullptr; }
    bool IsRunningReadyCommand() override { return m_world.IsScriptReady(*this) && CallIsRunningCommand(); }
    void Stop() override;
    void Drive() override;

    // DriverCommandsObserver.
    void OnBeforeChange(DriverCommands& queue) override;
    void OnAfterChange(DriverCommands& queue) override;
    void OnCommandsAvailable(DriverCommands& queue) override;

private:
    bool HasVehicleAndMayAct() const { return m_vehicle && MayAct(); }
    bool Executes() const { return m_executing && !m_world.IsInRouteEditor(); }
    bool Call(const char* signature, DriverScriptCall call = DriverScriptCall(), bool* result = nullptr);
    uint32_t VehicleId() const;
    bool SeatFromRecord(int32_t vehicleId, uint32_t kind);
    void JoinTrainOfVehicle();

    DriverWorld& m_world;
    KUID m_spec;
    std::string m_name;
    std::string m_owner;
    TrainVehicle* m_vehicle = nullptr;
    TrainControls* m_train = nullptr;
    bool m_executing = false;
    bool m_driveForever = false;
    bool m_resumeAfterLoad = false;
    std::shared_ptr<DriverCommands> m_commands;
    std::vector<KUID> m_filter;
    bool m_filterInForce = false;
    DriverScheduleCommandRef m_current;
    bool m_alertIcon = false;
    // Guarded by the process-wide insert-position lock.
    DriverCommandsPosition m_insertPosition;
    // Orders restored by Load wait for ResumeAfterLoad.
    bool m_loading = false;
    std::shared_ptr<void> m_figure;
    const void* m_orderMenu = nullptr;
};
