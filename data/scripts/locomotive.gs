//
// Locomotive.gs: a vehicle with its own traction.
//

include "Vehicle.gs"

game class Locomotive isclass Vehicle
{
};
