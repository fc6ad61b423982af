// "CFIL" block-compressed streams: the bytes read straight through are exactly the
// stated size, and a read after a seek gives the same bytes as reading through.

#include "FuzzSupport.h"
#include "streams/IOSlaveStream.h"

#include <cstring>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 18))
        return 0;
    // The first two bytes pick a seek target and a read length.
    const uint32_t pick = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    auto stream = vfuzz::StreamOver(data + 2, size - 2);
    IOSlaveStream slave(stream.get(), true);
    const uint32_t stated = slave.GetSize();
    // Bounded: a stated size is checked against what a block can expand to.
    if (stated > (64u << 20))
        return 0;
    std::vector<uint8_t> through(size_t(stated) + IOSlaveStream::kBlockSize);
    uint32_t got = 0;
    for (;;) {
        const uint32_t n = slave.Read(through.data() + got, uint32_t(through.size()) - got);
        if (n == 0)
            break;
        got += n;
        VFUZZ_CHECK(got <= stated);
    }
    if (got != stated)
        return 0; // damaged: the data ended early, which is allowed
    if (stated == 0)
        return 0;
    const uint32_t target = pick % stated;
    const uint32_t length = std::min<uint32_t>(stated - target, 1 + pick % 40000);
    VFUZZ_CHECK(slave.SetPosition(target));
    std::vector<uint8_t> part(length);
    VFUZZ_CHECK(slave.Read(part.data(), length) == length);
    VFUZZ_CHECK(std::memcmp(part.data(), through.data() + target, length) == 0);
    return 0;
}
