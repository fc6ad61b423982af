//
// haltrule.gs: the sample session rule "Stop at the Halt". As a drive of
// the session starts it puts a navigation point at the track mark by the
// sample platform; the point is complete once the train stands there.
//

include "scenariobehavior.gs"
include "navpoints.gs"
include "constructors.gs"
include "world.gs"

game class SampleHaltRule isclass ScenarioBehavior
{
  public void Init(Asset asset)
  {
    inherited(asset);
    // Navigation points are the driver's: the route editor runs the rule too.
    if (World.GetCurrentModule() != 2)
      return;
    Soup point = Constructors.NewSoup();
    point.SetNamedTag("tobj", "Trackmark 30");
    point.SetNamedTag("icon", 0);
    point.SetNamedTag("style", NavPoints.STYLE_ON_ARRIVAL_STOPPED);
    point.SetNamedTag("text", "Sample Halt");
    Soup points = Constructors.NewSoup();
    points.SetNamedSoup("0", point);
    // A saved game's rules start again in the world the session's rules
    // started in: the set made then goes first.
    NavPoints.ClearNavigationPointSet("halt");
    NavPoints.CreateNavigationPointSet("halt", NavPoints.MODE_IN_ORDER, points, null);
  }

  public string GetDescription(void) { return "Stop at the Halt"; }

  // The rule has no settings; a session or saved game keeps an empty set.
  public Soup GetProperties(void) { return Constructors.NewSoup(); }
};
