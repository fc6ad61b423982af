//
// library.gs: a script library, run once per world as a long-lived object.
//

include "holvargameobject.gs"
include "onlineaccess.gs"
include "asset.gs"
include "menu.gs"

game class Library isclass HolvarGameObject
{
  // The online messaging of this library's asset.
  public native OnlineAccess GetOnlineAccess(void);
  native string LibraryCallNative(string function, string[] stringParam, GSObject[] objectParam);
  public native void PlaySoundScriptEvent(string soundEvent);
  public native void StopSoundScriptEvent(string soundEvent);

  // The library's button on the in-game menu bar: a click sends the library
  // ("Interface", "ClickSystemButton"). A new icon slides the bar open for a
  // moment (unless blink is false).
  public native void AddSystemMenuIcon(Asset icon, string text, string tooltip);
  public native void AddSystemMenuIcon(Asset icon, string text, string tooltip, bool blink);
  // Blinks the button for the seconds; -1 until it is clicked.
  public native void BlinkSystemMenuIcon(int seconds);
  public native void RemoveSystemMenuIcon(void);
  // A menu below the button; picking an item posts its message.
  public native void ShowSystemMenuIconMenu(Menu menu);
  public native void HideSystemMenuIconMenu(void);

  // What another script asks of the library; native plug-ins answer some.
  public string LibraryCall(string function, string[] stringParam, GSObject[] objectParam)
  {
    return LibraryCallNative(function, stringParam, objectParam);
  }
};
