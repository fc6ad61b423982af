//
// turncommand.gs: the sample driver command. Its one order menu entry,
// "Turn Round Here", gives the driver an order that brakes the train to a
// stand, turns it round and drives on.
//

include "drivercommand.gs"

class SampleTurnOrder isclass DriverScheduleCommand
{
  public DriverCommand command;

  public bool BeginExecute(DriverCharacter driver)
  {
    driver.DriverBeginIssueSchedule();
    driver.DriverTurnAround(false);
    driver.DriverDriveForever();
    driver.DriverIssueSchedule();
    return true;
  }
  // Once its schedule ends the next order follows.
  public bool UpdateExecute(DriverCharacter driver) { return false; }
  public object GetIcon(void)
  {
    object icon = command;
    return icon;
  }
  public DriverCommand GetDriverCommand(void) { return command; }
  public string GetTooltip(void) { return "Turn Round Here"; }
};

game class SampleTurnCommand isclass DriverCommand
{
  public void Init(Asset asset)
  {
    inherited(asset);
    AddHandler(me, "SampleTurnCommand", "", "OnPicked");
  }

  public void AddCommandMenuItem(DriverCharacter driver, Menu menu)
  {
    if (driver)
      menu.AddItem("Turn Round Here", me, "SampleTurnCommand", "turn");
  }

  public DriverScheduleCommand CreateScheduleCommand(DriverCharacter driver, Soup soup)
  {
    SampleTurnOrder order = new SampleTurnOrder();
    order.command = me;
    DriverScheduleCommand made = order;
    return made;
  }

  // The menu entry picked: the message comes from the driver.
  void OnPicked(Message msg)
  {
    DriverCharacter driver = cast<DriverCharacter> msg.src;
    if (driver)
      driver.AddDriverScheduleCommand(CreateScheduleCommand(driver, null));
  }
};
