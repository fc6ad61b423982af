/*
 * Packs bytes into groups of literals and back references, and unpacks them again. Compress looks
 * for earlier copies through hash chains: head holds the newest position for a hash, and prev
 * links a position to the one before it with the same hash. Decompress needs no tables, since a
 * reference points into the output already written. Neither keeps state between calls.
 */
#include "source/internal/GSLZSS.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace GSLZSS {

namespace {

// These three sizes are part of the stored format: a distance of 1 to 4096 is kept less one in 12
// bits, and a length of 3 to 18 less three in 4 bits. Changing one makes existing data unreadable.
constexpr size_t kWindow = 4096;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
constexpr size_t kHashSize = 1 << 14;
constexpr int kMaxChain = 64;

// Different triples may share a hash. That costs only search time, because Compress compares the
// bytes themselves.
inline uint32_t Hash3(const uint8_t* p)
{
    return ((uint32_t(p[0]) << 10) ^ (uint32_t(p[1]) << 5) ^ p[2]) & (kHashSize - 1);
}

} // namespace

size_t WorstCaseSize(size_t length)
{
    // The worst case is all literals, one flag byte for every eight begun: 9 bytes need 9 + 2, and
    // one more is added.
    return length + (length + 7) / 8 + 1;
}

size_t Compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length)
{
    if (length == 0)
        return 0;
    std::vector<int64_t> head(kHashSize, -1);
    std::vector<int64_t> prev(length, -1);
    size_t out = 0;
    size_t flagAt = 0;
    // Starts as a full group, so the first pass opens a flag byte.
    int items = 8;
    size_t i = 0;
    while (i < length) {
        if (items == 8) {
            if (out >= capacity)
                return 0;
            flagAt = out++;
            destination[flagAt] = 0;
            items = 0;
        }
        size_t bestLength = 0;
        size_t bestDistance = 0;
        if (i + kMinMatch <= length) {
            const uint32_t h = Hash3(source + i);
            int chain = 0;
            // Candidates come newest first, so the walk can stop at the first one outside the
            // window, and among equal lengths the nearest is kept. kMaxChain bounds the time spent
            // on repetitive input.
            for (int64_t c = head[h]; c >= 0 && i - size_t(c) <= kWindow && chain < kMaxChain;
                 c = prev[size_t(c)], ++chain) {
                const size_t limit = std::min(kMaxMatch, length - i);
                size_t n = 0;
                while (n < limit && source[size_t(c) + n] == source[i + n])
                    ++n;
                if (n > bestLength) {
                    bestLength = n;
                    bestDistance = i - size_t(c);
                    if (n == limit)
                        break;
                }
            }
        }
        size_t step;
        if (bestLength >= kMinMatch) {
            if (out + 2 > capacity)
                return 0;
            // Distance 300 and length 5 give d = 299 = 0x12B, stored as 0x2B, 0x12.
            const uint32_t d = uint32_t(bestDistance - 1);
            destination[out++] = uint8_t(d & 0xFF);
            destination[out++] = uint8_t(((d >> 8) << 4) | uint32_t(bestLength - kMinMatch));
            step = bestLength;
        } else {
            if (out >= capacity)
                return 0;
            destination[flagAt] |= uint8_t(1u << items);
            destination[out++] = source[i];
            step = 1;
        }
        ++items;
        // Positions inside a match are entered too, so later matches can start there.
        for (size_t k = 0; k < step; ++k, ++i) {
            if (i + kMinMatch <= length) {
                const uint32_t h = Hash3(source + i);
                prev[i] = head[h];
                head[h] = int64_t(i);
            }
        }
    }
    return out;
}

size_t Decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length)
{
    size_t in = 0;
    size_t out = 0;
    while (in < length) {
        const uint8_t flags = source[in++];
        // The last group may hold fewer than eight items; its spare flag bits are ignored.
        for (int item = 0; item < 8 && in < length; ++item) {
            if (flags & (1u << item)) {
                if (out >= capacity)
                    return 0;
                destination[out++] = source[in++];
                continue;
            }
            if (in + 2 > length)
                return 0;
            const uint32_t d = uint32_t(source[in]) | (uint32_t(source[in + 1] >> 4) << 8);
            const size_t n = size_t(source[in + 1] & 0x0F) + kMinMatch;
            in += 2;
            const size_t distance = size_t(d) + 1;
            // A reference may not reach before the start of the output. Subtracting from capacity
            // cannot wrap, as out never exceeds it.
            if (distance > out || n > capacity - out)
                return 0;
            // Copied singly and forwards because source and target may overlap: after "a",
            // distance 1 and length 6 give seven times "a".
            for (size_t k = 0; k < n; ++k, ++out)
                destination[out] = destination[out - distance];
        }
    }
    return out;
}

} // namespace GSLZSS
