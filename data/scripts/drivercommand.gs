//
// drivercommand.gs: one kind of order a driver can be given.
//

include "HolvarGameObject.gs"
include "drivercharacter.gs"
include "menu.gs"
include "soup.gs"

game class DriverCommand isclass HolvarGameObject
{
  // Called once the command exists; an override passes the asset on with
  // inherited(asset).
  public void Init(Asset asset) { inherited(asset); }
  // Adds the command's items to a driver's order menu; driver is null for
  // the orders of a command that needs no driver.
  public void AddCommandMenuItem(DriverCharacter driver, Menu menu) {}
  // A new order of the command for the driver from its settings; null for none.
  public DriverScheduleCommand CreateScheduleCommand(DriverCharacter driver, Soup soup) { return null; }
};
