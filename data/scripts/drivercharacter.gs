//
// DriverCharacter.gs: a driver, and the orders of its queue.
//

include "HolvarGameObject.gs"
include "soup.gs"

game class DriverCharacter isclass HolvarGameObject
{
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
  public string GetTooltip(void) { return ""; }
};
