#pragma once

#include "sync/CXKernelLocks.h"
#include "memory/DynamicReferenceCount.h"

#include <type_traits>

// Counted pointer to a DynamicReferenceCount object, stored under the string
// assignment lock like a CXString: one thread may copy a variable while
// another assigns it. The old object is released after the lock is left.
template <typename T>
class CXAutoReference
{
public:
    CXAutoReference() noexcept = default;
    CXAutoReference(const CXAutoReference& source) { CopyShared(source); }
    CXAutoReference(CXAutoReference&& source) noexcept : m_object(source.m_object) { source.m_object = nullptr; }
    ~CXAutoReference()
    {
        if (m_object)
            Counted(m_object)->Release();
    }

    // Takes over a reference the caller already holds (such as the creator's).
    static CXAutoReference Adopt(T* object)
    {
        CXAutoReference r;
        r.m_object = object;
        return r;
    }
    // Adds a reference of its own.
    static CXAutoReference Share(T* object)
    {
        if (object)
            Counted(object)->AddRef();
        return Adopt(object);
    }

    CXAutoReference& operator=(const CXAutoReference& source)
    {
        AssignShared(source);
        return *this;
    }
    CXAutoReference& operator=(CXAutoReference&& source) noexcept
    {
        MoveAssign(source);
        return *this;
    }

    void CopyShared(const CXAutoReference& source)
    {
        CXCriticalSection::Guard guard(CXStringAssignLock());
        m_object = source.m_object;
        if (m_object)
            Counted(m_object)->AddRef();
    }

    void AssignShared(const CXAutoReference& source)
    {
        T* old;
        {
            CXCriticalSection::Guard guard(CXStringAssignLock());
            old = m_object;
            T* fresh = source.m_object;
            if (fresh)
                Counted(fresh)->AddRef();
            m_object = fresh;
        }
        if (old)
            Counted(old)->Release();
    }

    void MoveAssign(CXAutoReference& source)
    {
        if (&source == this)
            return;
        T* old;
        {
            CXCriticalSection::Guard guard(CXStringAssignLock());
            old = m_object;
            m_object = source.m_object;
            source.m_object = nullptr;
        }
        if (old)
            Counted(old)->Release();
    }

    void Reset()
    {
        CXAutoReference none;
        MoveAssign(none);
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    // The counted part may lie at an offset inside T.
    static DynamicReferenceCount* Counted(T* object) { return static_cast<DynamicReferenceCount*>(object); }

    T* m_object = nullptr;
};
