// Track files ("mapfile.trk") as routes bring them: a file is either refused
// whole, leaving the cell as it was, or loads into a graph that saves to bytes
// which load into a fresh cell and save the same again.

#include "FuzzSupport.h"
#include "factories/WorldItemKinds.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <vector>

namespace {

TrackItemServices g_services;

std::vector<uint8_t> Saved(WorldCel& cel)
{
    CXStreamDynamicBuffer stream;
    cel.Save(stream, WorldCel::kMaskRoute);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vfuzz::QuietLogs();
    WorldLinkItemFactories();
    WorldItemKindServices::Install(&g_services);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    WorldCel first;
    first.Connect(first.NewTrackVertex(WorldCoordinate(0, 0, 0, 0, 0, false)),
                  first.NewTrackVertex(WorldCoordinate(0, 0, 10, 0, 0, false)));
    const std::vector<uint8_t> before = Saved(first);
    auto stream = vfuzz::StreamOver(data, size);
    if (!first.Load(*stream, WorldCel::kMaskRoute)) {
        VFUZZ_CHECK(Saved(first) == before);
        return 0;
    }
    // The first save may drop links to stretches outside the route; what it
    // wrote must then be stable.
    {
        const std::vector<uint8_t> once = Saved(first);
        auto again = vfuzz::StreamOver(once.data(), once.size());
        first.Clear();
        VFUZZ_CHECK(first.Load(*again, WorldCel::kMaskRoute));
    }
    // Every stretch left has both its vertices, and they link it.
    first.Stretches().ForEach([](WorldListItem* item) {
        TrackStretch* s = static_cast<TrackStretch*>(item);
        VFUZZ_CHECK(s->GetStartVertex() && s->GetEndVertex());
        VFUZZ_CHECK(s->GetStartVertex()->HasLink(int32_t(s->GetId())));
        VFUZZ_CHECK(s->GetEndVertex()->HasLink(int32_t(s->GetId())));
        (void)s->GetLength();
    });
    first.Vertices().ForEach([](WorldListItem* item) {
        TrackVertex* v = static_cast<TrackVertex*>(item);
        for (int i = 0; i < 4; ++i)
            (void)v->GetNextLink(v->GetSlot(i));
        (void)v->GetDirection();
    });
    const std::vector<uint8_t> saved = Saved(first);
    auto back = vfuzz::StreamOver(saved.data(), saved.size());
    WorldCel second;
    VFUZZ_CHECK(second.Load(*back, WorldCel::kMaskRoute));
    const std::vector<uint8_t> again = Saved(second);
    VFUZZ_CHECK(again == saved);
    return 0;
}
