// The LZSS block codec: a block compressed at any level decodes to its input, and
// decoding arbitrary bytes never passes the capacity it is given.

#include "FuzzSupport.h"
#include "compression/ZelLZSSCompress.h"

#include <cstring>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    // The first byte picks the level and the decoding capacity; the rest is the payload.
    const uint32_t level = data[0] % 10;
    const uint8_t* payload = data + 1;
    const uint32_t length = uint32_t(size - 1);

    // Arbitrary bytes as a compressed block: bounded output, whatever they say.
    const uint32_t capacity = (uint32_t(data[0]) << 6) + 64;
    std::vector<uint8_t> out(capacity);
    const uint32_t produced = LZSSDecompressMemory(out.data(), capacity, payload, length);
    VFUZZ_CHECK(produced <= capacity);

    // The payload as plain data: compress, then decode to the same bytes.
    std::vector<uint8_t> packed(length + 1);
    const uint32_t written = LZSSCompressMemory(packed.data(), uint32_t(packed.size()), payload, length, level);
    VFUZZ_CHECK(length == 0 || written > 0);
    if (written > 0) {
        std::vector<uint8_t> back(length + 1);
        const uint32_t again = LZSSDecompressMemory(back.data(), uint32_t(back.size()), packed.data(), written);
        VFUZZ_CHECK(again == length);
        VFUZZ_CHECK(std::memcmp(back.data(), payload, length) == 0);
    }
    return 0;
}
