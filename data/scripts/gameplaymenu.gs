//
// GameplayMenu.gs: a gameplay menu.
//

include "GameplayMenuBase.gs"

game class GameplayMenu isclass GameplayMenuBase
{
};
