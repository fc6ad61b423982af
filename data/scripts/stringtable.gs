//
// StringTable.gs: an asset's localised texts. "$0" to "$9" in a text are
// replaced by the parameters; "$$" gives one dollar sign.
//

include "gs.gs"

final class StringTable isclass GSObject
{
  public native string GetLanguage(void);
  public native void ClearParams(void);
  public native void SetParam(int index, string value);
  public native string GetString(string key);

  public string GetString1(string key, string p0)
  {
    ClearParams();
    SetParam(0, p0);
    return GetString(key);
  }

  public string GetString2(string key, string p0, string p1)
  {
    ClearParams();
    SetParam(0, p0);
    SetParam(1, p1);
    return GetString(key);
  }
};
