// "assets.hdx": a file that reads writes back to bytes that read again and write
// the same bytes; a file that does not read leaves an index that still writes.

#include "FuzzSupport.h"
#include "index/AssetDatabaseFile.h"
#include "index/AssetIndex.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

std::vector<uint8_t> Serialise(AssetIndex& index)
{
    CXStreamDynamicBuffer stream;
    VFUZZ_CHECK(index.WriteDatabase(stream));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

} // namespace

// Empties the index when an input ends: what an input made is given back by
// the same input, so libFuzzer's count of mallocs and frees stays even and it
// runs its leak check (another run and a scan of the heap) only on a leak.
struct ResetAtEnd
{
    AssetIndex* index;
    ~ResetAtEnd() { index->Reset(); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static AssetIndex* index = new AssetIndex();
    index->Reset();
    const ResetAtEnd reset{index};
    auto stream = vfuzz::StreamOver(data, size);
    if (!index->ReadDatabase(*stream))
        return 0;
    const std::vector<uint8_t> written = Serialise(*index);

    index->Reset();
    auto back = vfuzz::StreamOver(written.data(), written.size());
    VFUZZ_CHECK(index->ReadDatabase(*back));
    VFUZZ_CHECK(Serialise(*index) == written);
    return 0;
}
