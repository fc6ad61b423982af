//
// MapObject.gs: an object placed on the map.
//

include "HolvarGameObject.gs"
include "kuid.gs"
include "kuidlist.gs"
include "worldcoordinate.gs"
include "orientation.gs"
include "productqueue.gs"
include "drivercharacter.gs"

game class MapObject isclass HolvarGameObject
{
  // The first queue of the name; null when the object has none of it.
  public native ProductQueue GetQueue(string name);
  // Every queue, in the order the asset defines them.
  public native ProductQueue[] GetQueues(void);
  public native string GetLocalisedName(void);

  // Events of the object's sound script; without a sound script a stop
  // forgets a pending event of the name.
  public native void PlaySoundScriptEvent(string name);
  public native void StopSoundScriptEvent(string name);

  // Emitters are switched through "pfx" messages: these calls change nothing.
  public native float GetPFXEmitterRate(int emitter, int stage);
  public native void SetPFXEmitterRate(int emitter, int stage, float rate);
  public native float GetPFXEmitterVelocity(int emitter, int stage);
  public native void SetPFXEmitterVelocity(int emitter, int stage, float velocity);
  public native void SetPFXEmitterStartColor(int emitter, int stage, float r, float g, float b, float a);
  public native void SetPFXEmitterEndColor(int emitter, int stage, float r, float g, float b, float a);
  public native float GetPFXEmitterLifetime(int emitter, int stage);
  public native void SetPFXEmitterLifetime(int emitter, int stage, float lifetime);
  public native float GetPFXEmitterMinSize(int emitter, int stage);
  public native void SetPFXEmitterMinSize(int emitter, int stage, float metres);
  public native float GetPFXEmitterMaxSize(int emitter, int stage);
  public native void SetPFXEmitterMaxSize(int emitter, int stage, float metres);
  public native float GetPFXEmitterMinRate(int emitter);
  public native void SetPFXEmitterMinRate(int emitter, float rate);
  public native float GetPFXEmitterMaxRate(int emitter);
  public native void SetPFXEmitterMaxRate(int emitter, float rate);
  public native void SetPFXEmitterConeSize(int emitter, float x, float y, float z);
  public native void SetPFXEmitterTexture(int emitter, KUID texture);
  public native void SetPFXEmitterEmitParticles(int emitter, int stage, float amount);
  public native float GetPFXEmitterPhysicsDelay(int emitter, int stage);
  public native void SetPFXEmitterPhysicsDelay(int emitter, int stage, float delay);

  // The object ends at the coordinate's height, kept as an offset above
  // where its placement puts it; an object that may not move keeps its place.
  public native void SetMapObjectPosition(WorldCoordinate position);
  public native WorldCoordinate GetMapObjectPosition(void);
  // Moves by the offset in the object's own frame.
  public native void AdjustMapObjectPosition(float dx, float dy, float dz);
  // Takes the heading and roll of the orientation.
  public native void SetMapObjectOrientation(Orientation orientation);
  public native Orientation GetMapObjectOrientation(void);

  // The driver seated in the object; null when none is.
  public native DriverCharacter GetDriverCharacter(void);

  // The game asks for the assets the object needs besides its own (a saved
  // route lists them): an object adds them to the list.
  public void AppendDependencies(KUIDList list) {}
};
