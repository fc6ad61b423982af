//
// library.gs: a script library, run once per world as a long-lived object.
//

include "holvargameobject.gs"
include "onlineaccess.gs"

game class Library isclass HolvarGameObject
{
  // The online messaging of this library's asset.
  public native OnlineAccess GetOnlineAccess(void);
  native string LibraryCallNative(string function, string[] stringParam, GSObject[] objectParam);
  public native void PlaySoundScriptEvent(string soundEvent);
  public native void StopSoundScriptEvent(string soundEvent);

  // What another script asks of the library; native plug-ins answer some.
  public string LibraryCall(string function, string[] stringParam, GSObject[] objectParam)
  {
    return LibraryCallNative(function, stringParam, objectParam);
  }
};
