//
// Signal.gs: a trackside signal.
//

include "Trackside.gs"
include "junctionbase.gs"
include "soup.gs"

game class Signal isclass Trackside
{
  // States: -1 the logic decides, 0 red, 1 orange, 2 green.
  public native void SetSignalState(int state, string reason);
  // Extended states 0 to 39; the state follows from it.
  public native void SetSignalStateEx(int state, string reason);
  // Lights off keeps the state.
  public native void LightSignal(bool lit);
  public native bool GetSignalLit(void);
  public native bool GetIsDistant(void);
  public native bool GetIsHome(void);
  public native bool GetIsRepeater(void);
  // The logic runs again at the next chance.
  public native void ForceUpdate(void);
  // Hints for the autopilot: the object to look at, the junction ahead.
  public native void SetAutopilotHintObj(MapObject obj);
  public native void SetAutopilotJunction(JunctionBase junction);

  // The signal's logic: a Soup with the extended state in "state" and a
  // text in "reason", or null to keep the state. The track searches made
  // while it runs say what it depends on.
  public Soup PerformLogic(void) { return null; }
};
