// The JSON reader: a parse either succeeds having consumed what it read, or fails
// with one of its two codes and the shared null value; a tree it makes writes out
// in the data-node text form, which reads back to the same text.

#include "FuzzSupport.h"
#include "datanode/DNJsonReader.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNTextReader.h"
#include "datanode/DNTextWriter.h"
#include "datanode/DNValue.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <string>

VFUZZ_QUIET_INITIALIZE()

namespace {

std::string Write(DNValue* node)
{
    CXStreamDynamicBuffer stream;
    DNTextWriteToStream(node, stream);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

} // namespace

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
    const std::string written = Write(node.Get());
    DNValueHandle back = DNValueHandle::Adopt(new DNMemoryValue());
    DNTextParse(back.Get(), written.data(), written.size());
    VFUZZ_CHECK(Write(back.Get()) == written);
    return 0;
}
