//
// MapObject.gs: an object placed on the map.
//

include "HolvarGameObject.gs"

game class MapObject isclass HolvarGameObject
{
};
