//
// TrackCircuitBlock.gs: a block of track whose occupancy is detected.
//

include "gs.gs"

game class TrackCircuitBlock isclass GameObject
{
};
