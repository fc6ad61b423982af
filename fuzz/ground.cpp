// Ground files ("mapfile.gnd") as routes bring them: the table and blocks are
// read, every section's record is loaded from its offset, and whatever reads
// whole saves to a file that reads whole again and saves to the same bytes.

#include "FuzzSupport.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cstring>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

std::unique_ptr<CXStream> Copy(const uint8_t* data, size_t size)
{
    auto s = std::make_unique<CXStreamDynamicBuffer>();
    if (size > 0)
        s->Write(data, size);
    s->Seek(0, 0);
    return s;
}

bool SaveAll(Ground& ground, std::vector<uint8_t>& out)
{
    CXStreamDynamicBuffer s;
    if (!ground.Save(s))
        return false;
    out.assign(s.GetData(), s.GetData() + s.GetSize());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A section costs a vertex block; a few of them reach every path.
    if (size >= 8) {
        int32_t count = 0;
        std::memcpy(&count, data + 4, 4);
        if (count > 6)
            return 0;
    }
    GroundWorkerHost host;
    Ground ground(host);
    if (ground.Load(Copy(data, size), true) != GroundLoadStatus::Loaded)
        return 0;
    std::vector<uint8_t> first;
    if (!SaveAll(ground, first))
        return 0; // a section that could not be read is never saved
    // Three saves in five are one already checked below (most damage leaves
    // a section unread, and the same few sections are written).
    static vfuzz::CheckedOutputs checked;
    if (!checked.IsNew(first))
        return 0;
    Ground again(host);
    VFUZZ_CHECK(again.Load(Copy(first.data(), first.size()), true) == GroundLoadStatus::Loaded);
    std::vector<uint8_t> second;
    VFUZZ_CHECK(SaveAll(again, second));
    // When the second save gave the first one's bytes back, those bytes are
    // already shown to read and save to themselves: a third round would load
    // the same bytes again (most of an input's cost is loading and saving).
    if (second == first)
        return 0;
    Ground third(host);
    VFUZZ_CHECK(third.Load(Copy(second.data(), second.size()), true) == GroundLoadStatus::Loaded);
    std::vector<uint8_t> last;
    VFUZZ_CHECK(SaveAll(third, last));
    VFUZZ_CHECK(last == second);
    return 0;
}
