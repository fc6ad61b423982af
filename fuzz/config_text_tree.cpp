// Configuration texts read into data-node trees ("LM.txt" mesh lists): every
// input gives one of the reader's three results, and the target is a tree in
// every case (an empty folder on failure); texts above 65,536 bytes are
// refused before they are parsed.

#include "FuzzSupport.h"
#include "configtext/ConfigTextTree.h"
#include "datanode/DNValue.h"

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kConfigTextTreeMaxBytes + 16)
        return 0;
    auto stream = vfuzz::StreamOver(data, size);
    DNValueHandle tree;
    const CXResult result = ReadConfigTextTree(tree, *stream);
    VFUZZ_CHECK(result == CXResultOK || result == CXResultBadFormat || result == CXResultOtherFailure);
    VFUZZ_CHECK(tree);
    if (size > kConfigTextTreeMaxBytes)
        VFUZZ_CHECK(result == CXResultBadFormat);
    if (result != CXResultOK)
        VFUZZ_CHECK(tree->Count() == 0);
    return 0;
}
