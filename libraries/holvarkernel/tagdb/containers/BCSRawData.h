#pragma once

#include "containers/BCSRawDataCore.h"

#include <cstdint>

class BCSChunk;

// The ways a data block is made. Every maker gives a null handle for empty
// input (no bytes or length 0).
class BCSRawData
{
public:
    // Takes over an array allocated with new[].
    static BCSRawDataPtr Create(uint8_t* bytes, uint64_t length);
    static BCSRawDataPtr CreateCopy(const void* bytes, uint64_t length);
    // Points into the owner's memory and keeps the owner alive.
    static BCSRawDataPtr CreateView(const void* bytes, uint64_t length, Zel::ReferenceCount* owner);
    // The view of a chunk's current data.
    static BCSRawDataPtr OfChunk(BCSChunk* chunk);

    // A new owned block of length bytes for the caller to fill (length > 0).
    static BCSRawDataPtr Allocate(uint64_t length, uint8_t*& bytes);
    // The bytes followed by one NUL.
    static BCSRawDataPtr CreateText(const char* text, uint64_t length);
};
