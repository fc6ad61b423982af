/*
 * Hashes a block word by word into a value and a covered length, then sums such pairs with 32-bit
 * wrap-around. Four bytes or fewer, or a null pointer, leave both numbers 0.
 */
#include "tables/DataSignature.h"

#include <cstring>

DataSignature DataSignature::OfBytes(const void* bytes, uint64_t count)
{
    DataSignature signature;
    if (count <= 4 || bytes == nullptr)
        return signature;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Bytes after the last whole word count in neither number: 11 bytes give two words and a
    // length of 8.
    const uint64_t words = count / 4;
    uint32_t v = 0;
    for (uint64_t i = 0; i < words; ++i) {
        uint32_t w;
        std::memcpy(&w, p + i * 4, 4);
        const uint32_t x = v + w;
        // Not a rotation: bit 30 comes round to bit 0 and bit 31 is folded into bit 1.
        v = (x << 1) | (x >> 30);
    }
    // Zero is kept for a signature that covers no data.
    signature.value = v == 0 ? 1 : v;
    signature.length = uint32_t(words * 4);
    return signature;
}

DataSignature DataSignature::Combine(DataSignature& into, const DataSignature& other)
{
    into.length += other.length;
    into.value += other.value;
    if (into.value == 0)
        into.value = 1;
    return into;
}

CXString DataSignature::ToText() const
{
    return CXString::Format("%d:%d", int32_t(length), int32_t(value));
}
