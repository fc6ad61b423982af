//
// linkedlist.gs: a list of keyed elements that sorts by key.
//

include "gs.gs"

// The natives read the first three members: key, value, data.
class LinkedData
{
  public string key;
  public int value;
  public object data;
};

class LinkedList
{
  LinkedData[] m_items;

  native void SortInternal(LinkedData[] items);
  native void AddInternal(LinkedData[] items, LinkedData item, bool unique);

  // With unique, an element equal in key, value and data is not added twice.
  public void Add(LinkedData item, bool unique)
  {
    if (!m_items)
      m_items = new LinkedData[0];
    AddInternal(m_items, item, unique);
  }

  // By key, byte by byte: upper case before lower case.
  public void Sort(void)
  {
    if (m_items)
      SortInternal(m_items);
  }

  public int Count(void)
  {
    if (!m_items)
      return 0;
    return m_items.size();
  }

  public LinkedData Get(int index) { return m_items[index]; }

  public void Clear(void) { m_items = null; }
};
