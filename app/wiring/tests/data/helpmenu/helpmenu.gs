//
// helpmenu.gs: a gameplay menu whose page says what it is and whose opening
// shows its help pop-up in the main menu's windows (unless the user asked
// not to see it again).
//

include "gameplaymenu.gs"
include "interface.gs"

game class HelpMenu isclass GameplayMenu
{
  public void SetGameplayMenuMode(Browser browser, int mode)
  {
    if (browser != null)
      browser.LoadHTMLString(GetAsset(), "<html><body><font size=4>Help Menu</font><br>Open it to see its help.</body></html>");
    if (mode == 2)
      Interface.ShowHelpPopup("This menu only shows its help.", GetAsset(), "opened", 320.0, 140.0);
  }
};
