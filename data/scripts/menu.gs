//
// Menu.gs: a menu of the game.
//

include "HolvarGameObject.gs"

game class Menu isclass HolvarGameObject
{
};
