//
// DriverCharacter.gs: a driver, and the orders of its queue.
//

include "HolvarGameObject.gs"
include "soup.gs"
include "kuid.gs"
include "drivercommand.gs"
// The driver's queue is a DriverCommands, whose file names this class.
include "drivercommands.gs"
// The drive-to orders name their destinations' classes, each of which is a
// map object, and a map object names its driver: the compiler meets this
// class's name in those files before it is declared, which only the file
// being compiled may not do.
include "industry.gs"
include "vehicle.gs"
include "trackside.gs"

game class DriverCharacter isclass HolvarGameObject
{
  // The driver's name as the interface shows it.
  public native string GetLocalisedName(void);
  // The order cycle: the next order of the queue begins (the running one
  // ends), or the running one begins again.
  public native void IssueNextCommand(void);
  public native void ReissueLastCommand(void);
  // The order joins the driver's queue (a DriverScheduleCommand: this class
  // comes before the order class, so it names it by its base).
  public native void AddDriverScheduleCommand(GSObject command);
  // A schedule for the driver's train: begun, filled with calls and issued;
  // the side that drives the train runs it. Drive forever hands the train to
  // the autopilot; turn around reverses it (a moving train is braked to a
  // stand first); an empty schedule stops the train.
  public native void DriverBeginIssueSchedule(void);
  public native void DriverDriveForever(void);
  public native void DriverTurnAround(bool flag);
  public native void DriverNullCommand(void);
  public native void DriverIssueSchedule(void);

  // Drive-to orders: the driver plans a route over the track to the
  // destination and hands it on as one schedule; false when none was issued
  // (no route, the train not on track, or the destination is not on track).
  // Navigate asks the route search to navigate, Drive to drive; an industry
  // is visited at its track of the name ("" for the industry itself), a
  // vehicle is coupled to (from its end 1 with true, end 2 with false), and
  // a trackside object is stopped at or passed through.
  public native bool NavigateToIndustry(Industry industry, string track);
  public native bool NavigateToVehicle(Vehicle vehicle);
  public native bool NavigateToVehicle(Vehicle vehicle, bool otherEnd);
  public native bool NavigateToTrackside(Trackside trackside);
  public native bool NavigateThroughTrackside(Trackside trackside);
  public native bool DriveToIndustry(Industry industry, string track);
  public native bool DriveToVehicle(Vehicle vehicle);
  public native bool DriveToVehicle(Vehicle vehicle, bool otherEnd);
  public native bool DriveToTrackside(Trackside trackside);
  public native bool DriveThroughTrackside(Trackside trackside);

  // The name the interface shows, as the session sets it.
  public native void SetLocalisedName(string name);
  // The alert icon over the driver's face in the driver bar.
  public native void SetAlertIcon(bool shown);
  // Where the driver is: the vehicle it sits in (null: none). A location
  // that is no placed object is refused.
  public native void SetLocation(GameObject location);
  public native GameObject GetLocation(void);
  // The driver's queue of orders (one object of it a world); another queue
  // in its place; whether the driver runs its orders.
  public native DriverCommands GetDriverCommands(void);
  public native void SetDriverCommands(DriverCommands commands);
  public native void SetRunningCommands(bool running);
  // The driver commands its order menu offers: those of the list (null:
  // every one); null while no filter is in force.
  public native void SetDriverCommandFilter(KUID[] filter);
  public native KUID[] GetDriverCommandFilter(void);
  // The player who owns the driver in a multiplayer game (set on the
  // server only; false where it does not replicate).
  public native bool SetOwnerPlayer(string player);
  public native string GetOwnerPlayer(void);
  public native bool IsLocalPlayerOwner(void);
};

// One order of a driver's queue, made by a driver command. The driver
// calls BeginExecute as the order reaches the front of its queue, then
// UpdateExecute while it runs; EndExecute and FailExecute as it ends.
class DriverScheduleCommand isclass GSObject
{
  Soup m_properties;

  // The order's settings, which a received or saved order is made from again.
  public Soup GetProperties(void) { return m_properties; }
  public void SetProperties(Soup soup) { m_properties = soup; }

  public void SetDriverCharacter(DriverCharacter driver) {}
  // True while the order runs.
  public bool BeginExecute(DriverCharacter driver) { return false; }
  public bool UpdateExecute(DriverCharacter driver) { return false; }
  public bool EndExecute(DriverCharacter driver) { return true; }
  public bool FailExecute(DriverCharacter driver) { return true; }
  // What the order bar shows of it: a driver command or map object whose
  // asset's icon it takes, and its tooltip.
  public object GetIcon(void) { return null; }
  // The driver command that made the order; a saved queue keeps its KUID.
  public DriverCommand GetDriverCommand(void) { return null; }
  public string GetTooltip(void) { return ""; }
};
