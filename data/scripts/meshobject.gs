//
// MeshObject.gs: a map object drawn from the meshes of its asset.
//

include "MapObject.gs"

game class MeshObject isclass MapObject
{
};
