//
// Track.gs: a track graph line, the track between two junctions.
//

include "gs.gs"
include "permit.gs"
include "gstracksearch.gs"
include "train.gs"

game class Track isclass GameObject
{
  // A permit for the train on this track, shared with trains that come the same way.
  public native Permit RequestPermitForTrain(Train train);
  // A permit shared by direction: true for the way from this track's start.
  public native Permit RequestPermit(GameObject requester, bool direction);
  // A permit for this track alone.
  public native Permit RequestPermit(GameObject requester);
  // 1 to 3, 2 by default; route searches prefer lower numbers.
  public native int GetTrackPriorityNumber(void);
  public native void SetTrackPriorityNumber(int priority);
  // From this track's start (true) or leaving it at its end (false).
  public native GSTrackSearch BeginTrackSearch(bool fromStart);
  // From the start (true) or the end (false), into this track.
  public native GSTrackSearch BeginTrackSearchInDirection(bool fromStart);
  // 2 when the other track touches this one's start, plus 1 at its end; 0 when apart.
  public native int GetDirectionToTrack(Track other);
};
