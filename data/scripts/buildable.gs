//
// Buildable.gs: a scenery object that can be built and animated.
//

include "MeshObject.gs"

game class Buildable isclass MeshObject
{
};
