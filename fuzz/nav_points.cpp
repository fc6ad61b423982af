// Navigation-point records of the driver's saved view state: whatever is
// read saves to bytes that read into fresh navigation points and save the
// same again, and a damaged record ends the read instead of running on.

#include "FuzzSupport.h"
#include "navpoints/NavPoints.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <string>
#include <vector>

VFUZZ_QUIET_INITIALIZE()

namespace {

// Two named targets to resolve against.
struct Host : NavPointsHost
{
    bool IsDriverModuleRunning() const override { return true; }
    bool IsInterfaceDisplayOn() const override { return true; }
    void TriggerSoundEvent(const char*) override {}
    void PostDriverMessage(const char*, const char*) override {}
    void CollectTargets(std::vector<NavTarget>& out) override
    {
        out.clear();
        for (uint32_t id : {1u, 2u}) {
            NavTarget t;
            t.id = id;
            t.name = id == 1 ? "a" : "b";
            out.push_back(t);
        }
    }
    bool FindTarget(uint32_t id, NavTarget& out) override
    {
        if (id != 1 && id != 2)
            return false;
        out.id = id;
        out.name = id == 1 ? "a" : "b";
        return true;
    }
    std::string GetInterfaceText(const char*) override { return std::string(); }
};

std::vector<uint8_t> Saved(const NavPoints& points)
{
    CXStreamDynamicBuffer stream;
    points.Save(stream);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    Host host;
    auto stream = vfuzz::StreamOver(data, size);
    NavPoints points(host);
    points.Load(*stream);
    // Every set read took at least its header's bytes.
    VFUZZ_CHECK(points.GetSets().size() <= size / 8 + 1);
    const std::vector<uint8_t> saved = Saved(points);
    auto back = vfuzz::StreamOver(saved.data(), saved.size());
    NavPoints again(host);
    again.Load(*back);
    VFUZZ_CHECK(again.GetSets().size() == points.GetSets().size());
    VFUZZ_CHECK(Saved(again) == saved);
    return 0;
}
