//
// drivercommand.gs: one kind of order a driver can be given.
//

include "HolvarGameObject.gs"

game class DriverCommand isclass HolvarGameObject
{
};
