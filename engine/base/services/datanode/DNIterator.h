#pragma once

#include "memory/CXAutoReference.h"
#include "tasks/CXMessageTarget.h"
#include "memory/DynamicReferenceCount.h"
#include "datanode/DNData.h"

class DNValue;
class DNIterator;
class DNIteratorRegistry;

// Nodes and positions travel as counted handles; an operation that returns
// one returns a new reference. Include DNValue.h to use them.
using DNValueHandle = CXAutoReference<DNValue>;
using DNIteratorHandle = CXAutoReference<DNIterator>;

// A position in a data-node folder: at an entry {key, value}, or at the end.
// An iterator not at the end holds a counted reference to its container and
// is registered with it, so that the container can tell every iterator on an
// entry when that entry changes. Nothing here returns null: a missing node is
// DNValue::NullValue, a missing position the shared end iterator.
class DNIterator : public DynamicReferenceCount, public CXMessageTarget
{
public:
    DNIterator();
    // Leaves the container's registry and releases the container.
    ~DNIterator() override;

    virtual DNValueHandle GetValue();
    virtual void SetValue(DNValueHandle value);
    // The entry's folder: without a value (or with an empty datum) a new
    // folder is made by the container and stored; any other value is returned
    // as it is, so a data node stays a data node.
    virtual DNValueHandle GetFolder();
    virtual DNValueHandle GetKey();
    virtual void SetKey(DNValueHandle key);
    virtual DNValueHandle GetAuxiliary();
    virtual bool IsEnd();
    virtual void Next();
    virtual void Previous();
    virtual DNIteratorHandle Clone();
    // "DNIterator{}".
    CXString DebugText() const override;
    // Both iterators' values are the same object; callers use IsEqual.
    virtual bool Equals(DNIterator& other);

    // The key (value) made by the container from a datum; nothing at the end.
    void SetKeyData(const DNData& datum);
    void SetValueData(const DNData& datum);

    // Same object; else different containers are unequal and two ends equal;
    // else a.Equals(b).
    static bool IsEqual(DNIterator* a, DNIterator* b);
    // A new reference to the shared end iterator.
    static DNIteratorHandle EndIterator();

    // Leaves the current container's registry, takes a reference to the new
    // one (null: the end) and joins its registry.
    void SetContainer(DNValue* container);
    DNValue* Container() const { return m_container.Get(); }

protected:
    // The registry of a container, read under the container's address lock.
    static DNIteratorRegistry* RegistryOf(DNValue* container);

private:
    DNValueHandle m_container;
};
