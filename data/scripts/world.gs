//
// world.gs: the world.
//

include "gs.gs"

static class World
{
};
