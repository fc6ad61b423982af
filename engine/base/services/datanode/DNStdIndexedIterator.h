#pragma once

#include "datanode/DNIndexIterator.h"

#include <cstdint>

class DNStdIndexedValue;

// A position in an indexed folder. Changes through it send no message.
class DNStdIndexedIterator final : public DNIndexIterator<DNStdIndexedIterator, DNStdIndexedValue>
{
public:
    // A null folder or an index outside the folder's count gives the end.
    DNStdIndexedIterator(DNStdIndexedValue* folder, int32_t index);
    ~DNStdIndexedIterator() override;

    static uint64_t CountOf(DNStdIndexedValue& folder);

    DNValueHandle GetValue() override;
    void SetValue(DNValueHandle value) override;
    DNValueHandle GetKey() override;
    void SetKey(DNValueHandle key) override;
    DNValueHandle GetAuxiliary() override;
};
