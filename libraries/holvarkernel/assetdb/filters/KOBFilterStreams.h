#pragma once

#include "filters/KOBFilterElement.h"

#include <cstdint>

class CXStream;

// The stream form of a filter tree, one element record after another:
//
// | offset | size | meaning |
// |---|---|---|
// | 0 | 4 | type code, little-endian (so "grup" appears as "purg") |
// | 4 | ... | the element's body, written by its Write |
//
// Bodies (integers little-endian, flags one byte, any non-zero byte reads
// as true):
//   grup: matchAll u8, negate u8, count u32, count element records
//   bool: kind i32
//   inte: kind i32, low i32, high i32, lowInclusive u8, highInclusive u8
//   strn: kind i32, text (kernel counted string), exact u8
//   time: kind i32, low u64, high u64, lowInclusive u8, highInclusive u8
//   asst: kind i32, count i32, count pairs {content id i32, packed user id i32}
// There is no version and no overall length; a number that cannot be read
// reads as 0.

// Writes the type code and the body; a null element writes the code 0 and
// gives false.
bool KOBWriteFilterElement(const KOBFilterElement* element, CXStream& stream);
// A new element owned by the caller, or null for an unknown type code or a
// body its Read refuses.
KOBFilterElement* KOBReadFilterElement(CXStream& stream);
// An element with its class defaults for a type code; null for any other
// code, 0 included.
KOBFilterElement* KOBCreateFilterElement(uint32_t typeCode);

// Readers shared by the element bodies: a value that cannot be read is 0.
uint8_t KOBFilterReadByte(CXStream& stream);
int32_t KOBFilterReadInt32(CXStream& stream);
uint64_t KOBFilterReadU64(CXStream& stream);
// Nothing is left to read, or the stream failed: counted items stop here.
bool KOBFilterStreamExhausted(CXStream& stream);
