//
// achievements.gs: the installation's achievements library. The in-game
// menu bar's Achievements entry asks it for its window. No achievement is
// recorded yet, so the window says so.
//

include "library.gs"
include "browser.gs"
include "constructors.gs"

class Achievements isclass Library
{
  Browser m_window;

  public void DisplayMainWindow(void)
  {
    // A window the user closed is gone: the next asking opens a new one.
    if (!m_window or !m_window.GetWindowVisible())
      m_window = Constructors.NewBrowser();
    m_window.SetWindowRect(200, 150, 600, 400);
    m_window.LoadHTMLString(GetAsset(), "<html><body><font size=4><b>Achievements</b></font><br><br>No achievements have been earned yet.</body></html>");
  }
};
