// The data-node text form: whatever a text reads as, its written form reads back
// to a tree that writes the same bytes.

#include "FuzzSupport.h"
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
    VFUZZ_CHECK(DNTextWriteToStream(node, stream));
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    DNValueHandle first = DNValueHandle::Adopt(new DNMemoryValue());
    DNTextParse(first.Get(), reinterpret_cast<const char*>(data), size);
    const std::string written = Write(first.Get());

    DNValueHandle second = DNValueHandle::Adopt(new DNMemoryValue());
    DNTextParse(second.Get(), written.data(), written.size());
    VFUZZ_CHECK(Write(second.Get()) == written);
    return 0;
}
