//
// Constructors.gs: how scripts make their own soups, KUID lists, menus,
// windows, product filters, driver commands and queues, and reach the core
// strings asset.
//

include "KUIDList.gs"
include "Soup.gs"
include "Image.gs"
include "Browser.gs"
include "ProductFilter.gs"
include "StringTable.gs"
include "Asset.gs"
include "DriverCommand.gs"
include "DriverCommands.gs"

// A path display is never made: scripts receive null.
class TrackPathDisplay isclass GSObject
{
};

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
  // An empty product filter.
  public native ProductFilter NewProductFilter(void);
  // The core strings asset's string table, and the asset; null without it.
  public native StringTable GetHolvarStrings(void);
  public native Asset GetHolvarAsset(void);
  // A new command of a "drivercommand" asset, in no list; raises for an
  // asset of another kind.
  public native DriverCommand NewDriverCommand(Asset asset);
  // An empty queue of orders of the script's own.
  public native DriverCommands NewDriverCommands(void);
  // Always null.
  public native TrackPathDisplay NewTrackPathDisplay(void);
};
