/*
 * Reads and writes a folder's entry through its index and announces changes. The getters turn an
 * entry without a node, or an index off the entries, into the null value. The setters store first
 * and then call NotifyChange, which broadcasts through the registered iterators on the same entry,
 * so listeners find the new key or value in place.
 */
#include "datanode/DNMemoryIterator.h"

#include "sync/CXKernelLocks.h"
#include "datanode/DNChildMessage.h"
#include "datanode/DNIteratorRegistry.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNObjectPool.h"

#include <utility>

DNObjectPool& DNMemoryIterator::Pool()
{
    // Never destroyed: iterators may go back during static destruction.
    static DNObjectPool* pool = new DNObjectPool(sizeof(DNMemoryIterator), 32);
    return *pool;
}

void* DNMemoryIterator::operator new(size_t)
{
    return Pool().Allocate();
}

void DNMemoryIterator::operator delete(void* object)
{
    Pool().Free(object);
}

DNMemoryIterator::DNMemoryIterator(DNMemoryValue* folder, int32_t index) : DNIndexIterator(folder, index) {}

DNMemoryIterator::~DNMemoryIterator() = default;

uint64_t DNMemoryIterator::CountOf(DNMemoryValue& folder)
{
    return folder.EntryCount();
}

// The index can fall off the end when entries are removed: an iterator on index 2 of three entries
// is on no entry once one goes.
bool DNMemoryIterator::OnEntry() const
{
    return m_folder && m_index >= 0 && uint64_t(m_index) < m_folder->EntryCount();
}

DNValueHandle DNMemoryIterator::GetValue()
{
    // Append creates entries with empty handles, so even a valid index may have no node yet.
    if (OnEntry())
        if (DNValueHandle value = m_folder->ValueAt(uint64_t(m_index)))
            return value;
    return DNValue::NullValue();
}

void DNMemoryIterator::SetValue(DNValueHandle value)
{
    if (!OnEntry())
        return;
    m_folder->StoreValue(uint64_t(m_index), std::move(value));
    NotifyChange(DNChildMessage::ValueChangedName());
}

DNValueHandle DNMemoryIterator::GetKey()
{
    if (OnEntry())
        if (DNValueHandle key = m_folder->KeyAt(uint64_t(m_index)))
            return key;
    return DNValue::NullValue();
}

void DNMemoryIterator::SetKey(DNValueHandle key)
{
    if (!OnEntry())
        return;
    m_folder->StoreKey(uint64_t(m_index), std::move(key));
    NotifyChange(DNChildMessage::KeyChangedName());
}

CXString DNMemoryIterator::DebugText() const
{
    return CXString::Format("DNMemoryIterator{%p: %d/%p}", static_cast<const void*>(this), m_index,
                            static_cast<const void*>(m_folder));
}

void DNMemoryIterator::NotifyChange(const CXString& name)
{
    // Copied because a listener that moves this iterator to the end sets m_folder to null, while
    // the lock and unlock calls must keep using one address.
    DNValue* folder = m_folder;
    // A listener may move this iterator off the folder; the folder must last the walk.
    const DNValueHandle keep = DNValueHandle::Share(folder);
    CXAddressLock(folder);
    for (uint64_t i = 0;; ++i) {
        DNIteratorRegistry* registry = RegistryOf(folder);
        // The registry is deleted when its last iterator leaves, so a listener can end the walk
        // early.
        if (!registry || i >= registry->Size())
            break;
        DNIterator* registered = registry->At(i);
        if (registered != this && !DNIterator::IsEqual(registered, this))
            continue;
        // Listeners run without the lock; the walk reads the registry afresh.
        CXAddressUnlock(folder);
        DNChildMessage::BroadcastIteratorChange(name, registered);
        CXAddressLock(folder);
    }
    CXAddressUnlock(folder);
}
