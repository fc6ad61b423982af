// Layer tables ("mapfile.lyr" of routes, "profile.lyr" of sessions) as they
// come: whatever is read leaves each kind packed with at least one layer,
// and saves to bytes that read into a fresh table and save the same again.

#include "FuzzSupport.h"
#include "graph/LayerTable.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

std::vector<uint8_t> Saved(const LayerTable& table, int kind)
{
    CXStreamDynamicBuffer stream;
    VFUZZ_CHECK(table.Save(stream, kind));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    // The first byte picks the kind: route or session layers.
    const int kind = (data[0] & 1) ? 2 : 1;
    auto stream = vfuzz::StreamOver(data + 1, size - 1);
    LayerTable table;
    LayerChange moved;
    table.Load(*stream, kind, &moved);
    VFUZZ_CHECK(table.CountLayers(kind) >= 1);
    const std::vector<uint8_t> saved = Saved(table, kind);
    auto back = vfuzz::StreamOver(saved.data(), saved.size());
    LayerTable again;
    VFUZZ_CHECK(again.Load(*back, kind, nullptr));
    VFUZZ_CHECK(again.CountLayers(kind) == table.CountLayers(kind));
    VFUZZ_CHECK(Saved(again, kind) == saved);
    return 0;
}
