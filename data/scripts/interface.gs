//
// interface.gs: the game's user interface as a session's scripts reach it.
//

include "gs.gs"
include "asset.gs"
include "kuid.gs"
include "browser.gs"
include "gstracksearch.gs"
include "securitytoken.gs"

static class Interface isclass GameObject
{
  // The script log.
  public native void Log(string text);
  public native void LogCallStack(string text);
  public native void Print(string text);
  // Raises the text as a script exception: the calling thread ends.
  public native void Exception(string text);
  // Reported once per world, with the calling script's call stack.
  public native void WarnObsolete(string name);

  // The driver's heads-up display (nothing while not driving).
  public native void ShowDriverButtonMenu(bool show);
  // 0 quit, 1 pause, 2 save, 3 preferences, 4 mini map, 5 find, 6 help.
  public native void HighlightButtonBarElement(int element, bool highlight);
  public native void SetScore(string score);
  public native void AddFloatingDriverMessage(string message);
  public native void SetMapView(bool mapView);
  public native bool GetMapView(void);
  public native void SetDecoupleMode(bool decouple);
  public native bool GetDecoupleMode(void);
  public native void SetMessageWindowVisible(bool visible);
  public native bool GetMessageWindowVisible(void);
  public native bool HasUnseenMessages(void);
  public native void SetDriverOrderBarVisible(bool visible);
  public native bool GetDriverOrderBarVisible(void);
  public native bool GetInterfaceVisible(void);
  public native void EnableMessageBar(bool enable);
  public native void SetResults(string results);
  // Properties of the HUD's "minimap" element ("minimap-scale", ...).
  public native void SetElementProperty(string element, string property, string value);
  public native string GetElementProperty(string element, string property);

  public native bool GetOnScreenHelp(void);
  public native void ShowOnScreenHelp(bool show);
  public native bool GetOnScreenVehicleHelp(void);
  public native void ShowOnScreenVehicleHelp(bool show);
  public native void ShowVehicleProductFilters(bool show);
  // Between 0.5 and 1.0.
  public native void SetHelperIconScale(float scale);
  public native void ShowHelpPopup(string content, Asset asset, string name, float x, float y);
  // The browser's window shown above every other beside the pointer; null hides it.
  public native void SetTooltip(Browser browser);

  public native bool GetMetricMode(void);
  public native void SetMetricMode(bool metric);
  // Seconds since 1970-01-01 UTC, as text.
  public native string GetTimeStamp(void);
  // A search from the track the user last clicked.
  public native GSTrackSearch GetClickTrackSearch(void);
  public native int GetDisplayWidth(void);
  public native int GetDisplayHeight(void);
  public native int GetApproximateDisplayPPI(void);
  public native int GetDeviceFormFactor(void);

  // The game's options, at a script library's own page when one is named.
  public native void ShowGameOptionsPanel(KUID library);
  public native void ShowVYLoginDetails(void);
  public native void ShowPlannerUI(void);

  // Only with a token of the achievements library.
  public native bool SetAchievementAwarded(string name, SecurityToken token);
  public native void SetAchievementProgress(string name, float progress, float goal, SecurityToken token);
  public native void SetAchievementVariable(string name, float value, SecurityToken token);
};
