//
// kuid.gs: an asset's identifier. KUID objects come from the program only:
// one object per KUID and script context while scripts hold it.
//

include "gs.gs"

final class KUID isclass GSObject
{
  // The asset's display name; empty for an asset the database does not hold.
  public native string GetName(void);
  public native string GetHTMLString(void);
  public native string GetLogString(void);
  // The text without the version.
  public native string GetBaseString(void);
  public native KUID GetBaseKUID(void);
};
