// Animations (".kin") as assets bring them: whatever the bytes, the reader
// stays inside them and what it keeps is consistent: the bone count is the
// tree's, no bone has more keys than frames were read, and a duration is
// finite.

#include "FuzzSupport.h"
#include "animation/AnimationResource.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cmath>

VFUZZ_QUIET_INITIALIZE()

namespace {

uint64_t CountBones(const AnimationBone& bone, size_t& keys)
{
    keys = std::max(keys, bone.keys.size());
    uint64_t n = 1;
    for (const AnimationBone& child : bone.children)
        n += CountBones(child, keys);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CXStreamDynamicBuffer stream;
    stream.Write(data, size);
    stream.Seek(0, 0);
    auto resource = AnimationResource::Create();
    resource->ReadFromStream(stream, CXString("fuzz.kin"));
    size_t keys = 0;
    const uint64_t bones = CountBones(resource->GetRoot(), keys);
    VFUZZ_CHECK(resource->GetBoneCount() <= bones);
    // Every key and event came out of the file's bytes.
    VFUZZ_CHECK(keys * 28 <= size);
    VFUZZ_CHECK(resource->GetEvents().size() * 12 <= size);
    VFUZZ_CHECK(std::isfinite(resource->GetDuration()));
    return 0;
}
