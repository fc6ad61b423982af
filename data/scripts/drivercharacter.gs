//
// DriverCharacter.gs: a driver.
//

include "HolvarGameObject.gs"

game class DriverCharacter isclass HolvarGameObject
{
};
