//
// GameplayMenuBase.gs: a menu of the game's own pages.
//

include "Menu.gs"

game class GameplayMenuBase isclass Menu
{
};
