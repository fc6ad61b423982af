#pragma once

#include <cstddef>
#include <cstdint>

namespace Zel {

// CRC-32 over bytes with the polynomial 0x04C11DB7, most significant bit
// first; the register starts at the complement of the seed and the result is
// complemented. Seed 0 gives CRC-32/BZIP2; passing a result back as the seed
// continues the checksum over further bytes.
uint32_t CRC32(const void* bytes, size_t length, uint32_t seed);

} // namespace Zel
