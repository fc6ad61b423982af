//
// worldcoordinate.gs: a position in the world: a 720 m cell and metres in it.
//

include "gs.gs"

class WorldCoordinate
{
  public int cellX, cellY;
  public float x, y, z;
};
