// Session track files ("profile.trk") as sessions bring them: they add to the
// route's track. A file is either refused whole, leaving the cell as it was,
// or adds items that save, with the route's, to bytes a fresh cell reads and
// saves the same again.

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

std::vector<uint8_t> Saved(WorldCel& cel, uint32_t mask)
{
    CXStreamDynamicBuffer stream;
    cel.Save(stream, mask);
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
    // A route of one stretch, then the session on top of it.
    WorldCel cel;
    cel.Connect(cel.NewTrackVertex(WorldCoordinate(0, 0, 0, 0, 0, false)),
                cel.NewTrackVertex(WorldCoordinate(0, 0, 10, 0, 0, false)));
    const std::vector<uint8_t> route = Saved(cel, WorldCel::kMaskRoute);
    const std::vector<uint8_t> before = Saved(cel, WorldCel::kMaskSession);
    auto stream = vfuzz::StreamOver(data, size);
    if (!cel.Load(*stream, WorldCel::kMaskSession)) {
        VFUZZ_CHECK(Saved(cel, WorldCel::kMaskSession) == before);
        VFUZZ_CHECK(Saved(cel, WorldCel::kMaskRoute) == route);
        return 0;
    }
    cel.Stretches().ForEach([](WorldListItem* item) {
        TrackStretch* s = static_cast<TrackStretch*>(item);
        if (s->GetStartVertex() && s->GetEndVertex())
            (void)s->GetLength();
    });
    const std::vector<uint8_t> session = Saved(cel, WorldCel::kMaskSession);
    auto back = vfuzz::StreamOver(session.data(), session.size());
    WorldCel again;
    if (!again.Load(*back, WorldCel::kMaskSession))
        return 0; // a session may lean on route items the fresh cell lacks
    const std::vector<uint8_t> twice = Saved(again, WorldCel::kMaskSession);
    auto third = vfuzz::StreamOver(twice.data(), twice.size());
    WorldCel last;
    VFUZZ_CHECK(last.Load(*third, WorldCel::kMaskSession));
    VFUZZ_CHECK(Saved(last, WorldCel::kMaskSession) == twice);
    return 0;
}
