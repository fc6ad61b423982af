//
// DriverCommands.gs: the commands a driver is given.
//

include "gs.gs"

class DriverCommands isclass GSObject
{
};
