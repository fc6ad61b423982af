//
// gstracksearch.gs: a walk along the track that finds, one after the other,
// the objects standing on it.
//

include "gs.gs"
include "track.gs"
include "scenerywithtrack.gs"

class GSTrackSearch isclass GSObject
{
  // The next object along the track; false once the walk has ended (a track
  // end, a junction set against it, 25000 m, or 501 steps).
  public native bool SearchNextObject(void);
  // The object the last step found; null when it found none.
  public native object GetObject(void);
  public native Track GetTrack(void);
  // Metres to the start of the stretch of the object found (0 on the first
  // stretch); the whole walk once it has ended.
  public native float GetDistance(void);
  public native bool GetFacingRelativeToSearchDirection(void);
  public native SceneryWithTrack GetAttachedTrackParentObject(void);
  public native string GetAttachedTrackName(void);
  public native GSTrackSearch CloneSearch(void);
  public native void ReverseDirection(void);
};
