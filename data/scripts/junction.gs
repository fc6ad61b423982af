//
// junction.gs: a junction lever beside the track.
//

include "trackside.gs"

game class Junction isclass Trackside
{
};
