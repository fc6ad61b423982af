// KUID text forms and the packed forms: whatever parses prints back to text that
// parses to the same KUID, and a KUID that fits the packed word survives it.

#include "FuzzSupport.h"
#include "kuid/KUID.h"

#include <cstring>
#include <string>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool strict : {true, false}) {
        const KUID k = KUID::Parse(text.c_str(), strict);
        if (k.IsNull())
            continue;
        char buffer[40];
        const uint32_t length = k.FormatText(buffer, sizeof buffer);
        VFUZZ_CHECK(length < sizeof buffer && std::strlen(buffer) == length);
        VFUZZ_CHECK(std::strcmp(buffer, k.ToString().TextOrEmpty()) == 0);
        VFUZZ_CHECK(KUID::Parse(buffer, true) == k);
        VFUZZ_CHECK(KUID::Parse(buffer, false) == k);
    }
    if (size >= 8) {
        const KUID k = KUID::UnpackFromBytes(data);
        if (k.FitsPacked()) {
            uint8_t block[8];
            k.Pack(block);
            VFUZZ_CHECK(KUID::UnpackFromBytes(block) == k);
        }
    }
    return 0;
}
