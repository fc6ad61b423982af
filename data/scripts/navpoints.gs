//
// NavPoints.gs: the navigation points of a session.
//

include "gs.gs"
include "soup.gs"

// The world's one navigation-points object: named sets of targets (track
// marks, triggers or vehicles by name) that guide the player's train. They
// work only while driving. Reaching a point posts "nav-point-reached"
// ("<set>-<index>"), a whole set "nav-set-complete" ("<set>"), from the
// selected driver character.
static class NavPoints isclass GSObject
{
  // Modes: only the first open point can be reached, any point (completing
  // the earlier ones too), or any point on its own.
  public define int MODE_IN_ORDER = 0;
  public define int MODE_ANY_COMPLETES_EARLIER = 1;
  public define int MODE_ANY = 2;
  // Styles: on arrival, by script only, on arrival stopped.
  public define int STYLE_ON_ARRIVAL = 0;
  public define int STYLE_BY_SCRIPT = 1;
  public define int STYLE_ON_ARRIVAL_STOPPED = 2;

  // points: one child soup a point, with "tobj" (target name), "icon"
  // (0 to 9), "style" and "text" (caption, 25 bytes at most). vehicleNames:
  // the trains the set is for (null or empty: every train).
  native bool CreateNavigationPointSetInternal(string id, int mode, Soup points, string[] vehicleNames);
  public native void SetNavigationPointComplete(string id, int index, bool complete);
  public native void SetNavigationPointSetVisible(string id, bool visible);
  public native void ClearNavigationPointSet(string id);
  public native bool IsNavigationPointSetComplete(string id);
  public native string GetNavigationPointIconDisplayName(int icon);

  public bool CreateNavigationPointSet(string id, int mode, Soup points, string[] vehicleNames)
  {
    return CreateNavigationPointSetInternal(id, mode, points, vehicleNames);
  }
};
