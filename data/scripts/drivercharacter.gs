//
// DriverCharacter.gs: a driver, and the orders of its queue.
//

include "HolvarGameObject.gs"
include "soup.gs"
include "drivercommand.gs"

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
