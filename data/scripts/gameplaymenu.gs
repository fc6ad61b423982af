//
// GameplayMenu.gs: a gameplay menu.
//
// One entry of the main menu. Its mode is 0 (not shown), 1 (a tile of the
// grid) or 2 (open); the menu's natives work only while it is open.
//

include "gameplaymenubase.gs"
include "browser.gs"

game class GameplayMenu isclass GameplayMenuBase
{
  // Raises while the entry is not open; the main menu decides what closes.
  public native void CloseGameplayMenu(void);

  // Called on every change of mode, with the browser whose pages show in
  // the entry's tile.
  public void SetGameplayMenuMode(Browser browser, int mode) { }
  // The content database changed (also after a confirmed deletion).
  public void KOBRequestRefresh(void) { }
};
