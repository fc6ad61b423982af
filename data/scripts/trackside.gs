//
// Trackside.gs: an object that stands beside a track.
//

include "MeshObject.gs"

game class Trackside isclass MeshObject
{
};
