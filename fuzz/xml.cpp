// The XML reader: 0 or -12 and nothing else; a document it reads writes out in
// the data-node text form, which reads back to the same text.

#include "FuzzSupport.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNTextReader.h"
#include "datanode/DNTextWriter.h"
#include "datanode/DNValue.h"
#include "datanode/DNXMLReader.h"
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
    auto stream = vfuzz::StreamOver(data, size);
    CXResult result = 99;
    DNValueHandle root;
    VFUZZ_CHECK(DNXMLRead(result, root, *stream) == result);
    VFUZZ_CHECK(result == 0 || result == -12);
    VFUZZ_CHECK(root.Get() && root->GetKind() == DNKindFolder);
    VFUZZ_CHECK(stream->GetPosition() <= int64_t(size));
    if (result != 0)
        return 0;
    const std::string written = Write(root.Get());
    DNValueHandle back = DNValueHandle::Adopt(new DNMemoryValue());
    DNTextParse(back.Get(), written.data(), written.size());
    VFUZZ_CHECK(Write(back.Get()) == written);
    return 0;
}
