//
// MultiplayerGame.gs: the game shared with other players.
//

include "gs.gs"

game class MultiplayerGame isclass GameObject
{
};
