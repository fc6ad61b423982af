//
// Soup.gs: a tree of named tags. Tag names are lower-cased. A locked soup
// refuses every change with an exception.
//

include "kuid.gs"

final class Soup isclass GSObject
{
  public native int CountTags(void);
  public native string GetNamedTag(string name);
  // A soup that is not attached to this one when the tag is missing.
  public native Soup GetNamedSoup(string name);
  // Attaches a new empty soup when the tag is missing or holds data.
  public native Soup GetNamedSoupAdd(string name);
  public native string GetIndexedTagName(int index);
  public native int GetIndexForNamedTag(string name);
  public native KUID GetNamedTagAsKUID(string name);
  public native int GetNamedTagAsInt(string name);
  public native int GetNamedTagAsInt(string name, int defaultValue);
  public native float GetNamedTagAsFloat(string name);
  public native float GetNamedTagAsFloat(string name, float defaultValue);
  public native void SetNamedTag(string name, string value);
  public native void SetNamedTag(string name, float value);
  public native void SetNamedTag(string name, int value);
  public native void SetNamedTag(string name, KUID value);
  // The child is shared, not copied.
  public native void SetNamedSoup(string name, Soup value);
  public native void RemoveNamedTag(string name);
  public native void Copy(Soup source);
  public native void Clear(void);
  public native bool IsLocked(void);
  public native Soup GetLockedReference(void);
  // Stores the child under the first free decimal name.
  public native void AddUniqueNamedSoup(Soup value);
  public native void Log(void);
  public native string AsString(void);

  public bool GetNamedTagAsBool(string name, bool defaultValue)
  {
    return GetNamedTagAsInt(name, (int)defaultValue) != 0;
  }
};
