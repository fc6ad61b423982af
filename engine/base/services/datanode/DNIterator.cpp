/*
 * Supplies the default behaviour of a position and keeps its tie to a container. The base getters
 * answer with the null value and the base setters do nothing, so a plain DNIterator can serve as
 * the shared end position. SetContainer leaves the old registry, swaps the counted reference and
 * then joins the new registry, with each registry step under that container's address lock.
 */
#include "datanode/DNIterator.h"

#include "sync/CXKernelLocks.h"
#include "datanode/DNIteratorRegistry.h"
#include "datanode/DNValue.h"

DNIterator::DNIterator() = default;

// The registry holds plain pointers, so the iterator must leave it before its memory goes.
DNIterator::~DNIterator()
{
    SetContainer(nullptr);
}

DNValueHandle DNIterator::GetValue()
{
    return DNValue::NullValue();
}

void DNIterator::SetValue(DNValueHandle) {}

DNValueHandle DNIterator::GetFolder()
{
    DNValue* container = Container();
    if (!container)
        return DNValue::NullValue();
    DNValueHandle value = GetValue();
    if (value->GetKind() != DNKindEmpty)
        return value;
    DNValueHandle folder = container->CreateFolder();
    SetValue(folder);
    return folder;
}

DNValueHandle DNIterator::GetKey()
{
    return DNValue::NullValue();
}

void DNIterator::SetKey(DNValueHandle) {}

DNValueHandle DNIterator::GetAuxiliary()
{
    return DNValue::NullValue();
}

bool DNIterator::IsEnd()
{
    return Container() == nullptr;
}

void DNIterator::Next() {}

void DNIterator::Previous() {}

DNIteratorHandle DNIterator::Clone()
{
    return EndIterator();
}

CXString DNIterator::DebugText() const
{
    return CXString("DNIterator{}");
}

bool DNIterator::Equals(DNIterator& other)
{
    return GetValue().Get() == other.GetValue().Get();
}

void DNIterator::SetKeyData(const DNData& datum)
{
    if (DNValue* container = Container())
        SetKey(container->CreateKey(datum));
}

void DNIterator::SetValueData(const DNData& datum)
{
    if (DNValue* container = Container())
        SetValue(container->CreateData(datum));
}

bool DNIterator::IsEqual(DNIterator* a, DNIterator* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // Past this test both have the same container, so the virtual Equals need only compare
    // positions inside it.
    if (a->Container() != b->Container())
        return false;
    if (!a->Container())
        return true;
    return a->Equals(*b);
}

DNIteratorHandle DNIterator::EndIterator()
{
    // Kept to process exit: its one reference is never given back.
    static DNIterator* end = new DNIterator();
    return DNIteratorHandle::Share(end);
}

void DNIterator::SetContainer(DNValue* container)
{
    if (DNValue* old = Container()) {
        DNIteratorRegistry* emptied = nullptr;
        CXAddressLock(old);
        if (DNIteratorRegistry* registry = old->m_registry) {
            registry->Remove(this);
            // The last iterator to leave takes the registry with it; the next one to join makes a
            // new one.
            if (registry->IsEmpty()) {
                emptied = registry;
                old->m_registry = nullptr;
            }
        }
        delete emptied; // the pool's lock nests inside the address lock
        CXAddressUnlock(old);
    }
    // The old container may go with this release; its lock is not held.
    m_container = DNValueHandle::Share(container);
    // The old lock is already released, so this function holds one address lock at a time and two
    // iterators moving in opposite directions between two folders cannot block each other here.
    if (container) {
        CXAddressLock(container);
        if (!container->m_registry)
            container->m_registry = new DNIteratorRegistry();
        container->m_registry->Add(this);
        CXAddressUnlock(container);
    }
}

DNIteratorRegistry* DNIterator::RegistryOf(DNValue* container)
{
    return container ? container->m_registry : nullptr;
}
