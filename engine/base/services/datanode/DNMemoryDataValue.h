#pragma once

#include "datanode/DNValue.h"

#include <cstddef>

// The in-memory data node: one datum, changed only through SetData (which
// sends no message). Its metadata is a folder with one entry, "kind".
class DNMemoryDataValue : public DNValue
{
public:
    DNMemoryDataValue() = default;
    explicit DNMemoryDataValue(const DNData& datum) : m_datum(datum) {}
    explicit DNMemoryDataValue(DNData&& datum) noexcept : m_datum(std::move(datum)) {}

    CXResult SetData(const DNData& datum) override;
    int32_t GetKind() override;
    DNData GetData() override;
    DNValueHandle GetMetaData() override;

    // The datum itself, for readers that need no copy.
    const DNData& Datum() const { return m_datum; }

    // Trees hold millions of these: they come from a pool, not the heap.
    static void* operator new(size_t size);
    static void operator delete(void* object, size_t size);

private:
    DNData m_datum;
};
