#pragma once

#include "text/CXString.h"

#include <cstdint>

// The check value of a package's data: a 32-bit sum of the data's words and
// the number of bytes it covers, combined over a whole tree.
class DataSignature
{
public:
    uint32_t value = 0;
    uint32_t length = 0;

    static DataSignature OfBytes(const void* bytes, uint64_t count);
    // Adds other into into and returns a copy of the result.
    static DataSignature Combine(DataSignature& into, const DataSignature& other);
    // "length:value", both as signed 32-bit numbers.
    CXString ToText() const;

    bool operator==(const DataSignature& other) const { return value == other.value && length == other.length; }
};
