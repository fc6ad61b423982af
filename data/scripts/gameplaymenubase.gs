//
// GameplayMenuBase.gs: a menu of the game's own pages.
//
// The only way out of a main-menu entry: driving or editing a route or a
// session, another menu, deleting routes and sessions. Every call is refused
// (false, or nothing) while the entry is not open, and none loads anything
// itself: each is queued for the world, which runs it after this script's
// step. A KUID that is null gives false.
//

include "holvargameobject.gs"
include "kuid.gs"

game class GameplayMenuBase isclass HolvarGameObject
{
  // Drives a route with no session.
  public native bool LoadDriverQuickDrive(KUID route);
  // Drives a session or a saved game; false when its prerequisites are not
  // met, or while a prompt about a saved game's dependencies is showing.
  public native bool LoadDriverSession(KUID session);
  public native void SetDriverSessionTrain(KUID train);
  // The route editor on a new route.
  public native bool LoadPlannerNew(void);
  public native bool LoadPlannerMap(KUID route);
  public native bool LoadPlannerMapNewSession(KUID route);
  public native bool LoadPlannerSession(KUID session);
  // Edits a new local copy of the session.
  public native bool LoadPlannerSessionClone(KUID session);
  public native bool LoadRailyard(KUID consist);
  // Another menu asset replaces this menu; anything else raises.
  public native bool LoadMenu(KUID menu);
  // Ask the user first; true when the question is shown. A confirmed route
  // deletion removes the route's local sessions and saved games first.
  public native bool DeleteMap(KUID route);
  public native bool DeleteSession(KUID session);

  // The assets a session may use: chosen by BeginAssetRestriction, the
  // other calls raise until then.
  public native void BeginAssetRestriction(KUID session);
  public native void EndAssetRestriction(void);
  // A revert or download dialog is open, or the revert is running.
  public native bool IsAssetRestrictionBusy(void);
  public native bool DoesSessionContainUnofficialAssets(void);
  public native bool DoesSessionContainModifiedAssets(void);
  public native bool DoesSessionContainMissingAssets(void);
  public native void ShowSessionUnofficialAssets(void);
  public native void RevertSessionModifiedAssets(void);
  public native void DownloadSessionMissingAssets(void);

  // A question with two buttons; the answer comes as the message
  // ("GameplayMenu", accepted or declined), none for an empty name.
  public native void ShowPrompt(string text, string acceptedMessage, string declinedMessage);
};
