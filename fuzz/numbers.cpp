// Number texts: a text the strict parsers take prints back to a text that parses
// to the same value, the two default values agree on what is refused, and the
// scanners move only over what they read.

#include "FuzzSupport.h"
#include "text/CXNumberText.h"

#include <cstring>
#include <string>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 256)
        return 0;
    const std::string owned(reinterpret_cast<const char*>(data), size);
    const char* text = owned.c_str();

    // Refused when each of two defaults comes back; taken otherwise, with the one value.
    const int64_t a64 = CXParseInt64(text, 1), b64 = CXParseInt64(text, 2);
    if (!(a64 == 1 && b64 == 2)) {
        VFUZZ_CHECK(a64 == b64);
        VFUZZ_CHECK(CXParseInt64(std::to_string(a64).c_str(), 7) == a64);
        VFUZZ_CHECK(CXStringIsInteger(text, true));
    }
    const int32_t a32 = CXParseInt32(text, 1), b32 = CXParseInt32(text, 2);
    if (!(a32 == 1 && b32 == 2)) {
        VFUZZ_CHECK(a32 == b32);
        VFUZZ_CHECK(CXParseInt32(std::to_string(a32).c_str(), 7) == a32);
    }
    const uint64_t au = CXParseUInt64(text, 1), bu = CXParseUInt64(text, 2);
    if (!(au == 1 && bu == 2)) {
        VFUZZ_CHECK(au == bu);
        VFUZZ_CHECK(CXParseUInt64(std::to_string(au).c_str(), 7) == au);
    }
    const double ad = CXParseDouble(text, 1.5), bd = CXParseDouble(text, 2.5);
    if (!(ad == 1.5 && bd == 2.5)) {
        VFUZZ_CHECK(ad == bd);
        VFUZZ_CHECK(CXTextIsNumber(text, true));
    }

    for (const char* cursor = text; *cursor;) {
        const char* before = cursor;
        int64_t value = 0;
        if (CXScanInt64(cursor, value)) {
            VFUZZ_CHECK(cursor > before && cursor <= text + size);
            VFUZZ_CHECK(CXParseInt64(std::string(before, cursor).c_str(), 7) == value);
        } else {
            VFUZZ_CHECK(cursor == before && value == 0);
            ++cursor;
        }
    }
    return 0;
}
