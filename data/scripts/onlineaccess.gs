//
// onlineaccess.gs: messages to and from other players online.
//

include "soup.gs"

game class OnlineAccess isclass GameObject
{
};
