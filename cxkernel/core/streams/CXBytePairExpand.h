#pragma once

#include <cstdint>

#include "streams/CXResult.h"

// Expands byte-pair packed data: blocks back to back, each a pair table, a
// big-endian 16-bit packed length and that many packed bytes, in which every
// code the table defines as a pair stands for its left and right halves
// (which may be pairs in turn, left expanded first).
//
// The input is checked, not trusted: a table or block that runs past the
// input, a table group that runs past code 255, or pairs that refer to
// themselves (an expansion that never ends) give CXResultBadFormat; an
// expansion that would not fit in outputCapacity gives CXResultLimitExceeded
// before anything past the capacity is written. Both log a line. On success
// *written is the number of bytes written by all blocks; on failure it is 0
// and the output holds an unfinished expansion.
CXResult CXBytePairExpand(uint8_t* output, uint32_t outputCapacity, const uint8_t* input, uint32_t inputLength,
                          uint32_t* written);
