//
// GameplayMenuBase.gs: a menu of the game's own pages.
//

include "HolvarGameObject.gs"

game class GameplayMenuBase isclass HolvarGameObject
{
};
