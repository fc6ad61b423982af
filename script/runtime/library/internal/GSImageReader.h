#pragma once

#include <cstdint>
#include <cstring>

namespace GSRuntime {

// Bounded little-endian reads over a library's file image: a read past the
// limit sets the error flag, reads 0 and leaves the cursor.
struct GSImageReader
{
    const uint8_t* data;
    uint32_t size;
    uint32_t pos = 0;
    bool error = false;

    GSImageReader(const uint8_t* data, uint32_t size) : data(data), size(size) {}

    uint32_t U32(uint32_t limit)
    {
        if (pos > limit || limit - pos < 4 || limit > size) {
            error = true;
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, data + pos, 4);
        pos += 4;
        return v;
    }
    int32_t I32(uint32_t limit) { return int32_t(U32(limit)); }
    uint16_t U16(uint32_t limit)
    {
        if (pos > limit || limit - pos < 2 || limit > size) {
            error = true;
            return 0;
        }
        uint16_t v;
        std::memcpy(&v, data + pos, 2);
        pos += 2;
        return v;
    }
    bool Skip(uint32_t n, uint32_t limit)
    {
        if (pos > limit || limit - pos < n || limit > size) {
            error = true;
            return false;
        }
        pos += n;
        return true;
    }
    // Enough bytes left for count entries of entrySize each.
    bool Fits(uint32_t count, uint32_t entrySize, uint32_t limit) const
    {
        return pos <= limit && uint64_t(count) * entrySize <= uint64_t(limit - pos);
    }
    // A section header {length, tag}: its end, or 0 (error set) when it is
    // malformed, overruns the limit or has another tag.
    uint32_t Section(uint32_t expectedTag, uint32_t limit, uint32_t* tagOut = nullptr)
    {
        const uint32_t start = pos;
        const uint32_t length = U32(limit);
        const uint32_t tag = U32(limit);
        if (tagOut)
            *tagOut = tag;
        if (error || length < 8 || uint64_t(start) + length > limit || (expectedTag && tag != expectedTag)) {
            error = true;
            return 0;
        }
        return start + length;
    }
};

} // namespace GSRuntime
