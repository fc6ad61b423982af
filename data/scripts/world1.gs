//
// world1.gs: the world, further natives.
//

include "world.gs"

static class World1
{
  // Replaces a train's cab controls by a simple throttle controller.
  public native void SetDCCMode(bool enabled);
  public native void SetDerailLevel(int level);
};
