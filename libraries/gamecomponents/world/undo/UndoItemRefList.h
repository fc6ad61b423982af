#pragma once

#include "undo/UndoItemRef.h"

#include <cstddef>
#include <vector>

// The references of one list of an undo step, in order. Lists that keep
// ordinary entries before deferred ones insert ordinary entries before the
// first deferred one (InsertBefore with DeferredStart).
class UndoItemRefList
{
public:
    static constexpr size_t kNotFound = size_t(-1);

    size_t Size() const { return m_refs.size(); }
    bool IsEmpty() const { return m_refs.empty(); }
    UndoItemRef& operator[](size_t i) { return m_refs[i]; }
    const UndoItemRef& operator[](size_t i) const { return m_refs[i]; }

    void Append(const UndoItemRef& ref) { m_refs.push_back(ref); }
    void PushFront(const UndoItemRef& ref) { m_refs.insert(m_refs.begin(), ref); }
    void InsertBefore(size_t at, const UndoItemRef& ref);
    void Erase(size_t at);
    // The first entry equal to the reference (UndoItemRef::Equals), or kNotFound.
    size_t Find(const UndoItemRef& ref) const;
    void Clear() { m_refs.clear(); }

private:
    std::vector<UndoItemRef> m_refs;
};
