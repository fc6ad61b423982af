//
// Permit.gs: a permit that reserves a piece of track.
//

include "gs.gs"

class Permit isclass GSObject
{
  // 0 pending, 1 granted, 2 released.
  public native int GetState(void);
  // On a multiplayer client the server decides: the state changes when its answer comes.
  public native void Release(void);
  // Whether both permits are for the same object (two released permits are).
  public native bool IsForSameObjectAs(Permit other);
  public native bool HasSamePermissionsAs(Permit other);
  // The object the permit is for; null when released or when it is for a piece of track.
  public native object GetObjectBase(void);
  // The game object told ("Permit", "Granted"); null for none.
  public native void SetOwnerObject(GameObject owner);
};
