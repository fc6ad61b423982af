//
// Bogey.gs: a bogey under a vehicle.
//

include "MeshObject.gs"

game class Bogey isclass MeshObject
{
};
