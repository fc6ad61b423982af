//
// TrackMark.gs: a named place on a track.
//

include "Trackside.gs"

game class TrackMark isclass Trackside
{
};
