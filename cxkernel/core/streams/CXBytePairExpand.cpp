/*
 * Expands byte-pair packed data, block by block, into a buffer the caller owns. Each block brings
 * its own pair table, a two-byte length and that many packed codes. The table is read and measured
 * in full before its codes are expanded, so the expansion loop is sure to end and the room each
 * code needs is known beforehand. A failure is logged with its input position and ends the call;
 * output may by then hold bytes of earlier codes, though the written count stays 0.
 */
#include "streams/CXBytePairExpand.h"

#include <cstdio>

#include "system/VoskLog.h"

namespace {

constexpr int kCodes = 256;

CXResult Fail(CXResult result, uint32_t position, const char* reason)
{
    char line[160];
    std::snprintf(line, sizeof line, "CXBytePairExpand> %s (at input byte %u)", reason, position);
    VoskLog::LogToCurrent(3, line);
    return result;
}

// One block's pair table with, for every code, the length of its expansion
// (saturated above any capacity). Filled by Measure, which also rejects pairs
// that reach themselves.
struct PairTable
{
    // A code whose left is itself stands for that byte; any other left makes it a pair.
    uint8_t left[kCodes];
    uint8_t right[kCodes];
    uint64_t length[kCodes];
    uint8_t state[kCodes]; // 0 unvisited, 1 on the current path, 2 measured

    bool IsPair(int code) const { return left[code] != code; }

    bool Measure(int code)
    {
        if (state[code] == 2)
            return true;
        if (state[code] == 1)
            return false;
        if (!IsPair(code)) {
            length[code] = 1;
            state[code] = 2;
            return true;
        }
        // Marked before going down, so that coming back to this code finds state 1 and reports a
        // cycle, as with 200 = (201, 0) and 201 = (200, 0).
        state[code] = 1;
        if (!Measure(left[code]) || !Measure(right[code]))
            return false;
        const uint64_t sum = length[left[code]] + length[right[code]];
        // Lengths can double at each level, so a long chain would overflow even 64 bits. The cap
        // of 2^32 is above any uint32_t capacity, and two capped lengths still add without
        // overflow.
        length[code] = sum > 0xFFFFFFFFull ? 0x100000000ull : sum;
        state[code] = 2;
        return true;
    }
};

} // namespace

CXResult CXBytePairExpand(uint8_t* output, uint32_t outputCapacity, const uint8_t* input, uint32_t inputLength,
                          uint32_t* written)
{
    if (written != nullptr)
        *written = 0;
    uint32_t pos = 0;
    uint32_t out = 0;
    PairTable table;
    uint8_t stack[kCodes];

    while (pos < inputLength) {
        for (int c = 0; c < kCodes; ++c) {
            table.left[c] = uint8_t(c);
            table.right[c] = 0;
            table.state[c] = 0;
        }

        // Groups: a count byte of 128 or more skips count - 127 literal
        // codes; below 128 it introduces count + 1 entries.
        uint32_t code = 0;
        while (code < kCodes) {
            if (pos >= inputLength)
                return Fail(CXResultBadFormat, pos, "pair table runs past the input");
            const uint32_t count = input[pos++];
            if (count >= 128) {
                // 128 skips one code and 255 skips 128. A skip may pass 256, which just ends the
                // table.
                code += count - 127;
                continue;
            }
            if (code + count + 1 > kCodes)
                return Fail(CXResultBadFormat, pos - 1, "pair table group runs past code 255");
            for (uint32_t i = 0; i <= count; ++i, ++code) {
                if (pos >= inputLength)
                    return Fail(CXResultBadFormat, pos, "pair table runs past the input");
                const uint8_t l = input[pos++];
                table.left[code] = l;
                // An entry that names its own code is a literal and has no second byte.
                if (l != code) {
                    if (pos >= inputLength)
                        return Fail(CXResultBadFormat, pos, "pair table runs past the input");
                    table.right[code] = input[pos++];
                }
            }
        }
        for (int c = 0; c < kCodes; ++c)
            if (!table.Measure(c))
                return Fail(CXResultBadFormat, pos, "pair table refers to itself");

        if (inputLength - pos < 2)
            return Fail(CXResultBadFormat, pos, "packed length runs past the input");
        const uint32_t packed = (uint32_t(input[pos]) << 8) | input[pos + 1];
        pos += 2;
        if (inputLength - pos < packed)
            return Fail(CXResultBadFormat, pos, "packed bytes run past the input");

        for (uint32_t k = 0; k < packed; ++k) {
            const uint8_t first = input[pos + k];
            // Tested for the whole expansion, so the write below needs no check of its own. out
            // never exceeds the capacity, so the difference cannot wrap.
            if (table.length[first] > uint64_t(outputCapacity) - out)
                return Fail(CXResultLimitExceeded, pos + k, "expansion does not fit the output");
            int depth = 0;
            stack[depth++] = first;
            while (depth > 0) {
                const uint8_t c = stack[--depth];
                if (!table.IsPair(c)) {
                    output[out++] = c;
                    continue;
                }
                // Without cycles a path holds at most 255 pairs, so this
                // cannot overflow; kept as the last guard of the stack.
                if (depth + 2 > kCodes)
                    return Fail(CXResultBadFormat, pos + k, "pairs nest too deeply");
                // Right is pushed first so that left is popped first. With 200 = (97, 201) and 201
                // = (98, 99), code 200 writes 97, 98, 99.
                stack[depth++] = table.right[c];
                stack[depth++] = table.left[c];
            }
        }
        pos += packed;
    }
    if (written != nullptr)
        *written = out;
    return CXResultOK;
}
