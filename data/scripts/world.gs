//
// world.gs: the world.
//

include "holvarscriptbase.gs"

static class World isclass HolvarScriptBase
{
};
