//
// world1.gs: the world, further natives.
//

include "world.gs"

static class World1
{
};
