#include "math/ZelCRC32.h"

namespace Zel {

namespace {

struct CRCTable
{
    uint32_t entries[256];
};

constexpr CRCTable MakeTable()
{
    CRCTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
        t.entries[i] = r;
    }
    return t;
}

constexpr CRCTable kTable = MakeTable();

} // namespace

uint32_t CRC32(const void* bytes, size_t length, uint32_t seed)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t r = ~seed;
    for (size_t i = 0; i < length; ++i)
        r = (r << 8) ^ kTable.entries[(r >> 24) ^ p[i]];
    return ~r;
}

} // namespace Zel
