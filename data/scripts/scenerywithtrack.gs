//
// SceneryWithTrack.gs: a scenery object that carries its own track.
//

include "MeshObject.gs"
include "track.gs"
include "junctionbase.gs"

game class SceneryWithTrack isclass MeshObject
{
  // "Enter" (or "InnerEnter") again for an object inside a trigger (-1: the first).
  public native bool ReEnter(int objectId);
  public native bool InnerReEnter(int objectId);
  // The trigger the object entered last, or null.
  public native string FindTriggerContainingNode(int objectId, bool inner);
  // The track a named trigger is limited to, or null.
  public native Track GetTriggerTrack(string triggerName);
  public native Track GetAttachedTrack(string trackName);
  // The object's junctions by index, and the Track through each of its
  // stretches (one Track for the stretches of one chain); null where none.
  public native JunctionBase[] GetAttachedJunctions(void);
  public native Track[] GetAttachedTracks(void);
  // Whether a vehicle of the train is in a trigger's outer (or inner) zone.
  public native bool IsTrainInTriggers(Train train, bool inner);
  // GetDistanceBetweenTriggerAndVehicle(string, Vehicle) is registered but not
  // declared here: vehicles are built without scenery, and this file must not
  // need theirs.
  public native void NotifyTrackGraphObservers(void);
};
