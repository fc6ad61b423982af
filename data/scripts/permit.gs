//
// Permit.gs: a permit that reserves a piece of track.
//

include "gs.gs"

class Permit isclass GSObject
{
};
