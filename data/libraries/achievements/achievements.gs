//
// achievements.gs: the installation's achievements library. The in-game
// menu bar's Achievements entry asks it for its window; sessions ask it for
// the progress of the achievements they need first; the driver's time
// shortcut switches tracking off for the session. No achievement is
// recorded yet, so every progress is 0 and the window says so.
//

include "library.gs"
include "browser.gs"
include "constructors.gs"
include "securitytoken.gs"

class Achievements isclass Library
{
  Browser m_window;
  bool m_trackingDisabled;

  public void DisplayMainWindow(void)
  {
    // A window the user closed is gone: the next asking opens a new one.
    if (!m_window or !m_window.GetWindowVisible())
      m_window = Constructors.NewBrowser();
    m_window.SetWindowRect(200, 150, 600, 400);
    string text = "<html><body><font size=4><b>Achievements</b></font><br><br>No achievements have been earned yet.";
    if (m_trackingDisabled)
      text = text + "<br><br>Achievements are not tracked in this session.";
    m_window.LoadHTMLString(GetAsset(), text + "</body></html>");
  }

  // How far the achievement of that asset and name has come, 0 to 1.
  public float GetAchievementProgress(KUID kuid, string name)
  {
    return 0.0;
  }

  public string GetAchievementDisplayName(KUID kuid, string name)
  {
    return name;
  }

  // From the program, with a token of this library's: the session tracks nothing from now on.
  public void DisableAchievementTracking(SecurityToken token)
  {
    if (token)
      m_trackingDisabled = true;
  }

  public bool IsTrackingDisabled(void)
  {
    return m_trackingDisabled;
  }
};
