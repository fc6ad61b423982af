//
// junction.gs: a junction lever beside the track.
//

include "trackside.gs"
include "junctionbase.gs"

// The lever's own junction through the JunctionBase natives.
game class Junction isclass Trackside, JunctionBase
{
};
