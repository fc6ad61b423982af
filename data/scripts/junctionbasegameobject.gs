//
// junctionbasegameobject.gs: a junction of tracks as a game object.
//

include "junctionbase.gs"

game class JunctionBaseGameObject isclass GameObject, JunctionBase
{
};
