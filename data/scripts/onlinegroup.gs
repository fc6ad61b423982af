//
// onlinegroup.gs: a group of players online.
//

include "soup.gs"

game class OnlineGroup isclass GameObject
{
};
