//
// DriverCommands.gs: the commands a driver is given, front first: the front
// order is the one the driver executes.
//

include "gs.gs"
include "drivercharacter.gs"

class DriverCommands isclass GSObject
{
  // Appends an order.
  public native void AddDriverScheduleCommand(DriverScheduleCommand command);
  // The orders, front first.
  public native DriverScheduleCommand[] GetDriverScheduleCommands(void);
  public native void ClearDriverScheduleCommands(void);
  // A repeating queue moves a finished order to its back.
  public native bool GetDriverScheduleRepeat(void);
  public native void SetDriverScheduleRepeat(bool repeat);
  // Ends the front order and goes on with the next.
  public native void ProceedToNextCommand(void);
};
