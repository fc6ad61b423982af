#pragma once

#include "datanode/DNValue.h"

// The in-memory data node: one datum, changed only through SetData (which
// sends no message). Its metadata is a folder with one entry, "kind".
class DNMemoryDataValue : public DNValue
{
public:
    DNMemoryDataValue() = default;
    explicit DNMemoryDataValue(const DNData& datum) : m_datum(datum) {}

    CXResult SetData(const DNData& datum) override;
    int32_t GetKind() override;
    DNData GetData() override;
    DNValueHandle GetMetaData() override;

    // The datum itself, for readers that need no copy.
    const DNData& Datum() const { return m_datum; }

private:
    DNData m_datum;
};
