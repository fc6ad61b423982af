//
// TrackCircuitBlock.gs: a block of track whose occupancy is detected.
//

include "gs.gs"
include "trackside.gs"

game class TrackCircuitBlock isclass GameObject
{
  // A train stands in the block. The block tells itself with the message
  // ("TrackCircuit", "ChangedState") whenever that changes.
  public native bool IsOccupied(void);
  public native string GetName(void);
  // The display name of the block's first detector; null without one.
  public native string GetLocalisedDisplayName(void);
  public native Trackside GetTrackCircuitDetector(void);
};
