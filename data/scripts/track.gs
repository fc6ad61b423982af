//
// Track.gs: a stretch of track.
//

include "gs.gs"

game class Track isclass GameObject
{
};
