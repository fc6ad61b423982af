//
// ScenarioBehavior.gs: a rule of a session.
//

include "HolvarGameObject.gs"

game class ScenarioBehavior isclass HolvarGameObject
{
};
