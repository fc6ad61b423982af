// The JSON reader: a parse either succeeds having consumed what it read, or fails
// with one of its two codes and the shared null value; a tree it makes writes out
// in the data-node text form, which reads back to the same text.

#include "DataNodeText.h"
#include "FuzzSupport.h"
#include "datanode/DNJsonReader.h"
#include "datanode/DNValue.h"

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const char* cursor = reinterpret_cast<const char*>(data);
    uint64_t left = size;
    CXResult result = 99;
    DNValueHandle node;
    const CXResult returned = DNJsonParse(result, node, cursor, left);
    VFUZZ_CHECK(returned == result);
    VFUZZ_CHECK(left <= size && cursor == reinterpret_cast<const char*>(data) + (size - left));
    if (result != 0) {
        VFUZZ_CHECK(result == -3 || result == -12);
        VFUZZ_CHECK(node.Get() == DNValue::NullValue().Get());
        return 0;
    }
    if (node->GetKind() != DNKindFolder)
        return 0;
    vfuzz::CheckTextRoundTrip(node.Get());
    return 0;
}
