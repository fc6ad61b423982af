/*
 * Keeps one datum per node, takes the nodes from a shared pool and makes a new metadata node each
 * time one is asked for.
 */
#include "datanode/DNMemoryDataValue.h"

#include "datanode/DNObjectPool.h"
#include "datanode/DNStdMetaData.h"

namespace {

DNObjectPool& Pool()
{
    // Never destroyed: nodes may be freed by static destructors.
    static DNObjectPool* pool = new DNObjectPool(sizeof(DNMemoryDataValue), 256);
    return *pool;
}

} // namespace

// The pool's blocks have exactly this class's size, so a larger derived object goes to the heap;
// operator delete repeats the size test to return each block to where it came from.
void* DNMemoryDataValue::operator new(size_t size)
{
    return size == sizeof(DNMemoryDataValue) ? Pool().Allocate() : ::operator new(size);
}

void DNMemoryDataValue::operator delete(void* object, size_t size)
{
    if (size == sizeof(DNMemoryDataValue))
        Pool().Free(object);
    else
        ::operator delete(object);
}

CXResult DNMemoryDataValue::SetData(const DNData& datum)
{
    m_datum = datum;
    return CXResultOK;
}

int32_t DNMemoryDataValue::GetKind()
{
    return m_datum.Kind();
}

DNData DNMemoryDataValue::GetData()
{
    return m_datum;
}

DNValueHandle DNMemoryDataValue::GetMetaData()
{
    return DNValueHandle::Adopt(new DNStdMetaData(DNStdMetaData::DataNodeTable(), this, 0));
}
