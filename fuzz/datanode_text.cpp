// The data-node text form: whatever a text reads as, its written form reads back
// to a tree that writes the same bytes.

#include "DataNodeText.h"
#include "FuzzSupport.h"
#include "datanode/DNValue.h"

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    DNValueHandle first = DNValueHandle::Adopt(new DNMemoryValue());
    DNTextParse(first.Get(), reinterpret_cast<const char*>(data), size);
    vfuzz::CheckTextRoundTrip(first.Get());
    return 0;
}
