//
// Trackside.gs: an object that stands beside a track.
//

include "MeshObject.gs"
include "permit.gs"
include "track.gs"
include "gstracksearch.gs"

game class Trackside isclass MeshObject
{
  // A permit on this object's track for the game object, shared by those
  // that come the way given: true for the way the object faces along its track.
  public native Permit RequestTrackPermit(bool sameWay, GameObject requester);
  // Posts the trigger's "Enter" (or "InnerEnter") again for a train (-1: the first inside).
  public native bool ReEnter(int trainId);
  public native bool InnerReEnter(int trainId);
  public native int GetSignalState(void);
  public native int GetSignalStateEx(void);
  // The track this object stands on; null when it stands on none.
  public native Track GetTrack(void);
  // In m/s; 0 when the object sets no limit.
  public native float GetSpeedLimit(void);
  public native void SetSpeedLimit(float limit);
  // From this object, the way it faces (true) or the other way.
  public native GSTrackSearch BeginTrackSearch(bool direction);
  public native bool GetIsSearchLimit(void);
  public native void NotifyTrackGraphObservers(void);
  // The bump trains feel passing over this object, in degrees.
  public native float GetTrackBumpPitchAngle(void);
  public native float GetTrackBumpRollAngle(void);
  public native void SetTrackBumpAngles(float pitch, float roll);
};
