//
// ScenarioBehavior.gs: a rule of a session.
//

include "HolvarGameObject.gs"
include "soup.gs"

game class ScenarioBehavior isclass HolvarGameObject
{
  // What a session writes of the rule for its players (saved with the game).
  public Soup GetSessionProperties(void) { return null; }
  // The rule's line in the session editor's rule list.
  public string GetDescription(void) { return ""; }
  public bool IsCorrectlyConfigured(void) { return true; }
  // Flags the rule list shows; their meaning is the rule's own.
  public int GetStateFlags(void) { return 0; }
  // A parent rule pauses and resumes its children.
  public void Pause(bool paused) { }
};
