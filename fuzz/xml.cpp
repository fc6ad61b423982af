// The XML reader: 0 or -12 and nothing else; a document it reads writes out in
// the data-node text form, which reads back to the same text.

#include "DataNodeText.h"
#include "FuzzSupport.h"
#include "datanode/DNValue.h"
#include "datanode/DNXMLReader.h"

VFUZZ_QUIET_INITIALIZE()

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
    vfuzz::CheckTextRoundTrip(root.Get());
    return 0;
}
