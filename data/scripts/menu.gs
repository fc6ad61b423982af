//
// Menu.gs: a pop-up menu that a script fills and a browser shows.
//

include "gs.gs"
include "kuid.gs"

// Picking an item posts (major, minor) to its game object.
class Menu isclass GSObject
{
  public native void AddItem(string label, GameObject target, string major, string minor);
  // With the icon of an asset; the null KUID gives none.
  public native void AddItem(string label, GameObject target, string major, string minor, KUID icon);
  // A copy of the other menu: later changes to it do not show here.
  public native void AddSubmenu(string label, Menu submenu);
  public native void AddSeperator(void);
  // Separators count; hidden items (labels beginning ".") do not.
  public native int CountItems(void);
  // Sorts the items by label; more than 24 are grouped into submenus by first letter.
  public native void SubdivideItems(bool sort);
};
