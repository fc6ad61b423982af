#include "memory/DynamicReferenceCount.h"

#include "sync/CXKernelLocks.h"

DynamicReferenceCount::DynamicReferenceCount() : m_count(1)
{
    CXSharedBufferInitLocks();
}

DynamicReferenceCount::~DynamicReferenceCount() = default;

void DynamicReferenceCount::AddRef()
{
    CXCriticalSection::Guard guard(CXSharedBufferLock(this));
    if (m_count != 0)
        ++m_count;
}

bool DynamicReferenceCount::TryAddRef()
{
    CXCriticalSection::Guard guard(CXSharedBufferLock(this));
    if (m_count == 0)
        return false;
    ++m_count;
    return true;
}

void DynamicReferenceCount::Release()
{
    bool last;
    {
        CXCriticalSection::Guard guard(CXSharedBufferLock(this));
        if (m_count == 0)
            return;
        last = --m_count == 0;
    }
    // The delete runs after the stripe is left: a destructor may release
    // other objects that share the stripe.
    if (last)
        Delete();
}

uint32_t DynamicReferenceCount::ReferenceCount() const
{
    CXCriticalSection::Guard guard(CXSharedBufferLock(this));
    return m_count;
}

void DynamicReferenceCount::Delete()
{
    delete this;
}

void DynamicReferenceCount::SetUncounted()
{
    CXCriticalSection::Guard guard(CXSharedBufferLock(this));
    m_count = 0;
}
