#pragma once

#include <cstdint>

namespace Zel {

// Conversion of wide (UTF-16) text to the engine's 8-bit text, which is UTF-8
// on this platform.
class WideText
{
public:
    // Most bytes a UTF-16 text of length units can need.
    static constexpr uint64_t NarrowBound(uint32_t length) { return uint64_t(length) * 3u; }
    // Length of a NUL-terminated wide text.
    static uint32_t Measure(const char16_t* text);
    // Converts length units into out (no NUL written). Returns the byte count,
    // or -1 for an unpaired surrogate or when out is too small.
    static int64_t ToNarrow(const char16_t* text, uint32_t length, char* out, uint64_t outSize);
};

} // namespace Zel
