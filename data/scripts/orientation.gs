//
// orientation.gs: rotations about x, y and z, in radians.
//

include "gs.gs"

class Orientation
{
  public float rx, ry, rz;
};
