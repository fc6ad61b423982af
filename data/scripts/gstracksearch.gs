//
// gstracksearch.gs: a walk along the track.
//

include "gs.gs"

class GSTrackSearch isclass GSObject
{
};
