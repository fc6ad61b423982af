#pragma once

#include "datanode/DNValue.h"

#include <cstdint>

// A folder addressed by index, read mostly: its iterators
// (DNStdIndexedIterator) read and write through these operations.
class DNStdIndexedValue : public DNValue
{
public:
    virtual DNValueHandle ValueAt(uint32_t index) = 0;
    virtual DNValueHandle KeyAt(uint32_t index) = 0;
    virtual DNValueHandle AuxiliaryAt(uint32_t index) = 0;
    virtual void SetValueAt(uint32_t index, DNValueHandle value) = 0;
    virtual void SetKeyAt(uint32_t index, DNValueHandle key) = 0;
};
