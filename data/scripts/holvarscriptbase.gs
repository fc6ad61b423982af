//
// holvarscriptbase.gs: what scripts ask of the world they run in.
//

include "asset.gs"
include "library.gs"
include "securitytoken.gs"

class HolvarScriptBase
{
  // The world is paused while any object that asked for it still exists.
  public native void SetGamePaused(GameObject requester, bool paused);
  public native bool IsGamePaused(void);
  // Seconds since the program started its main loop.
  public native float GetSeconds(void);
  public native float GetNormalizedSystemTime(void);
  public native int GetSystemYear(void);
  public native int GetSystemMonth(void);
  public native int GetSystemDate(void);
  public native int GetSystemHour(void);
  public native int GetSystemMinute(void);
  public native int GetSystemSecond(void);
  // Null, and a line in the log, for an asset the world may not use.
  public native Asset FindAsset(KUID kuid);
  // The world's one object of the library asset (the newest installed
  // version), made and initialised on first use; null when there is none.
  public native Library GetLibrary(KUID kuid);
  // A request of the game's own settings scripts; the token must grant
  // "HolvarScript.SystemCall" to the calling script's asset.
  public native Soup HolvarSystemCall(SecurityToken token, string request, Soup arguments);
  public native bool OpenURL(string link);
  public native void Log(string text);
  public native float GetHolvarVersion(void);
  public native int GetHolvarBuild(void);
  public native KUID CloneKUID(KUID kuid);
  // The installed, usable assets of a kind ("scenery", "traincar" ...).
  public native Asset[] GetAssetList(string kind);
  public native Asset[] GetAssetList(string kind, string categories);
  public native KUID[] SearchAssets(string categories, bool localOnly);
  // Local assets with a newer version listed in the catalogue.
  public native Asset[] FindUpdatedAssets(string text);
};
