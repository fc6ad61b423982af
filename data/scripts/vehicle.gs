//
// Vehicle.gs: a rail vehicle.
//

include "MeshObject.gs"

game class Vehicle isclass MeshObject
{
};
