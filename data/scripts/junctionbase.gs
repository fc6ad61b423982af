//
// junctionbase.gs: a junction of tracks.
//

include "gs.gs"

class JunctionBase isclass GSObject
{
};
