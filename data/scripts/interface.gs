//
// interface.gs: the game's user interface.
//

include "gs.gs"

static class Interface
{
};
