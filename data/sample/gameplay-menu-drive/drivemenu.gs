//
// drivemenu.gs: the sample gameplay menu. Its page tells what it does;
// opening it drives the session its asset's kuid-table names "session".
//

include "gameplaymenu.gs"

game class SampleDriveMenu isclass GameplayMenu
{
  public void SetGameplayMenuMode(Browser browser, int mode)
  {
    if (browser != null)
      browser.LoadHTMLString(GetAsset(), "<html><body><font size=4>Drive the Sample Route</font><br>The sample session's train on the sample route.</body></html>");
    if (mode == 2)
      LoadDriverSession(GetAsset().LookupKUIDTable("session"));
  }
};
