#include "undo/UndoItemRefList.h"

void UndoItemRefList::InsertBefore(size_t at, const UndoItemRef& ref)
{
    if (at > m_refs.size())
        at = m_refs.size();
    m_refs.insert(m_refs.begin() + ptrdiff_t(at), ref);
}

void UndoItemRefList::Erase(size_t at)
{
    if (at < m_refs.size())
        m_refs.erase(m_refs.begin() + ptrdiff_t(at));
}

size_t UndoItemRefList::Find(const UndoItemRef& ref) const
{
    for (size_t i = 0; i < m_refs.size(); ++i)
        if (m_refs[i].Equals(ref))
            return i;
    return kNotFound;
}
