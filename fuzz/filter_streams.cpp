// Search-filter streams: an element tree that reads writes back to bytes that read
// to a tree writing the same bytes.

#include "FuzzSupport.h"
#include "filters/KOBFilterElement.h"
#include "filters/KOBFilterStreams.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <memory>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

std::vector<uint8_t> Write(const KOBFilterElement* element)
{
    CXStreamDynamicBuffer stream;
    VFUZZ_CHECK(KOBWriteFilterElement(element, stream));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    auto stream = vfuzz::StreamOver(data, size);
    std::unique_ptr<KOBFilterElement> first(KOBReadFilterElement(*stream));
    if (!first)
        return 0;
    const std::vector<uint8_t> written = Write(first.get());
    auto back = vfuzz::StreamOver(written.data(), written.size());
    std::unique_ptr<KOBFilterElement> second(KOBReadFilterElement(*back));
    VFUZZ_CHECK(second != nullptr);
    VFUZZ_CHECK(Write(second.get()) == written);
    return 0;
}
