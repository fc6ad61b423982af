//
// junctionbase.gs: a junction of tracks.
//

include "gs.gs"
include "permit.gs"
include "gstracksearch.gs"
include "train.gs"
include "track.gs"
include "mapobject.gs"

// A class of its own, with no parent: the objects that carry a junction
// (a lever, a scenery object's junction) are game objects first and take it
// as their second parent, and a class may not reach GSObject through two.
class JunctionBase
{
  // Directions: -1 the trunk, 0 to 2 the branches in order around it, 3 none.
  public native bool SetDirection(int direction);
  public native int GetDirection(void);
  public native bool SetDefaultDirection(int direction);
  public native void AllowManualControl(bool allow);
  public native bool GetManualControl(void);
  public native void SetAllowsPermitControl(bool allow);
  public native bool DoesAllowPermitControl(void);
  // A permit for the junction alone, or for one direction (0 to 2).
  public native Permit RequestPermit(GameObject requester);
  public native Permit RequestPermit(GameObject requester, int direction);
  // A permit for the track in a direction, entered from this junction.
  public native Permit RequestTrackPermit(GameObject requester, int direction);
  public native bool SwitchForTrain(Train train, int direction);
  public native int GetDirectionToTrain(Train train);
  public native MapObject GetMapObject(void);
  public native GameObject GetGameObject(void);
  // Announces again a train already inside the junction's trigger.
  public native bool JunctionReEnter(int objectId);
  public native bool JunctionInnerReEnter(int objectId);
  public native int GetDirectionToTrack(Track track);
  public native Track GetTrackInDirection(int direction);
  // A search from the junction along the track in a direction.
  public native GSTrackSearch BeginTrackSearch(int direction);
  public native void ToggleJunction(void);

  // A user clicked the junction (the program has checked manual control and
  // the permits): throw it.
  public void UserRequestToggle(void) { ToggleJunction(); }
};
