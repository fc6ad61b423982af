#pragma once

#include "driver/DriverCharacterList.h"
#include "driver/DriverScript.h"
#include "kuid/KUID.h"

#include <map>
#include <string>

class TrainControls;
class TrainList;
class TrainVehicle;

// The driver-script calls a schedule host answers, by signature.
inline constexpr const char* kDriverCallBeginIssueSchedule = "$void@DriverCharacter::DriverBeginIssueSchedule()";
inline constexpr const char* kDriverCallDriveForever = "$void@DriverCharacter::DriverDriveForever()";
inline constexpr const char* kDriverCallIssueSchedule = "$void@DriverCharacter::DriverIssueSchedule()";
inline constexpr const char* kDriverCallIsRunningCommand = "$bool@DriverCharacter::IsRunningCommand()";
inline constexpr const char* kDriverCallTurnAround = "$void@DriverCharacter::DriverTurnAround(bool)";
inline constexpr const char* kDriverCallNotifyRemoveDriver = "$void@DriverCharacter::NotifyRemoveDriver()";
inline constexpr const char* kDriverCallTakeJunction = "$void@DriverCharacter::DriverTakeJunction(JunctionBase,int)";

// What a driver's schedule is doing, as its host keeps it between steps.
struct DriverSchedule
{
    // Between the begin and issue calls.
    bool building = false;
    bool driveForever = false;
    bool turnAround = false;
    // The issued schedule (or an order that runs on its own) runs.
    bool running = false;
    // The issued one ended: the next order is asked for in the next step.
    bool ended = false;
    // Braking the train until it stands.
    bool stopping = false;
    // An empty schedule's: it ends once the train stands.
    bool halting = false;
    // A turn-around of a moving train: once it stands it turns round (and
    // drives on with drive-forever).
    bool turning = false;
    // The front order began (here, or in the world a saved state came from).
    bool begun = false;
};

// A world's host for drivers whose world runs no driver script: it answers
// the drivers' "DriverCharacter" schedule calls over the world's trains as
// the installation's driver script does. The calls between the begin and
// issue calls make one schedule; issuing it acts on the driver's train:
//   drive-forever      the train's autopilot takes control (mode 2), brakes off;
//   turn-around        a standing train turns round at once; a moving one is
//                      braked to a stand first and turned in a later step;
//   empty              the autopilot lets go and the train is braked to a
//                      stand; the schedule runs until it stands (ends at once
//                      for a standing train), so the next order waits.
// IsRunningCommand answers whether the issued schedule still runs; once one
// has ended Update hands the driver its next order (IssueNextCommand).
//
// A host whose drivers do not act (DriversAct false) answers the same calls
// without touching its trains. A host with orders of its own beyond these
// (drive-to routes) extends the steps through the hooks below.
//
// World thread only; no lock. The derived host owns its driver list and
// drops it in its own destructor, while the schedules here still answer.
class DriverScheduleHost : public DriverWorld, public DriverAssets
{
public:
    // The train brake a driver stops a train with: the handle's full service
    // position (5 is lap, which would hold a released brake released).
    static constexpr float kFullBrake = 2.0f;
    // Below it (m/s) a train stands.
    static constexpr float kStandingSpeed = 0.01f;

    explicit DriverScheduleHost(TrainList& trains);
    ~DriverScheduleHost() override;
    DriverScheduleHost(const DriverScheduleHost&) = delete;
    DriverScheduleHost& operator=(const DriverScheduleHost&) = delete;

    // Once a step, after the trains': brakes, turns and halts go on; a
    // schedule that has ended asks for the driver's next order.
    void Update();
    // A driver is braking the train to a stand: the player's controls wait.
    bool HoldsControls(const TrainControls& train) const;
    // Null before the driver's first call.
    const DriverSchedule* FindSchedule(const DriverScript& driver) const;

    // The train's autopilot lets go and the train is braked.
    static void Brake(TrainControls& train);
    // The train's autopilot drives it, brakes off.
    static void DriveOn(TrainControls& train);
    static bool IsMoving(const TrainControls& train);
    // Where a driver sits in a train: its front locomotive, else its first
    // vehicle; null for a train without one.
    static TrainVehicle* DriverSeat(const TrainControls& train);
    // A driver of the asset from the list, seated in the vehicle; null (the
    // driver dropped again) when the asset is no driver or it may not sit
    // there. The error says why.
    static DriverScript* SeatDriver(DriverCharacterList& list, const KUID& kuid, TrainVehicle& seat,
                                    std::string& error);

    // DriverWorld: vehicles over the world's trains, and the schedule calls.
    TrainVehicle* FindVehicle(uint32_t id) const override;
    TrainVehicle* FindVehicleByName(const std::string& name) const override;
    bool HasScriptInstance(const DriverScript&) const override { return true; }
    bool CallScript(DriverScript& driver, const DriverScriptCall& call, bool* result) override;

    // DriverAssets: an installed asset of kind "drivercharacter", named by
    // its "username"; one not installed asks NamesUninstalledDriver.
    bool GetDriverSpec(const KUID& kuid, std::string& name) override;

protected:
    // The driver's schedule, made empty when it has none.
    DriverSchedule& ScheduleOf(const DriverScript& driver);
    TrainList& Trains() const { return m_trains; }

    // Whether the drivers act on the trains (false: calls are answered, nothing moves).
    virtual bool DriversAct() const { return true; }
    // A schedule being issued that the host drives itself (a route): true
    // when it took it (the plain steps then pass it over). The train is the driver's.
    virtual bool IssueOwn(DriverScript&, TrainControls&, DriverSchedule&) { return false; }
    // Update's steps of such schedules: before the brakes are held and after.
    virtual void StepBeforeBrakes(DriverScript&, TrainControls*, DriverSchedule&) {}
    virtual void StepAfterBrakes(DriverScript&, TrainControls*, DriverSchedule&) {}
    // A call the plain steps do not know (the host's own); false: not answered.
    virtual bool CallOther(DriverScript&, const DriverScriptCall&, DriverSchedule&) { return false; }
    // A driver asset without an installed configuration (built-in defaults).
    virtual bool NamesUninstalledDriver(const KUID&, std::string&) { return false; }

private:
    void Issue(DriverScript& driver, DriverSchedule& schedule);

    TrainList& m_trains;
    std::map<const DriverScript*, DriverSchedule> m_schedules;
};
