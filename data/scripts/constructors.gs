//
// Constructors.gs: how scripts make their own soups, KUID lists, menus and windows.
//

include "KUIDList.gs"
include "Soup.gs"
include "Image.gs"
include "Browser.gs"

class ConstructorsBase
{
  public native Soup NewSoup(void);
  public native KUIDList NewKUIDList(void);
  // No image is ever made: the script receives null.
  public native Image NewImage(void);
};

static class Constructors isclass ConstructorsBase
{
  // An empty pop-up menu.
  public native Menu NewMenu(void);
  // A new browser window; raises before the interface exists.
  public native Browser NewBrowser(void);
};
