//
// KUIDList.gs: an ordered list of KUIDs without duplicates. Lists the
// program hands out are locked.
//

include "kuid.gs"

final class KUIDList isclass GSObject
{
  public native int CountKUIDs(void);
  public native void AddKUID(KUID kuid);
  public native void RemoveKUID(KUID kuid);
  public native bool HasKUID(KUID kuid);
  public native KUID GetIndexedKUID(int index);
  // Empties this list first, so copying a list onto itself empties it.
  public native void Copy(KUIDList other);
  public native void Clear(void);
  public native bool IsLocked(void);
};
