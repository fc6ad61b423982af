#pragma once

#include "drawlists/StdDrawList.h"

namespace E2 {

// Opaque chunks: the method's depth state; an additive (light) pass blends
// One + One into both targets, otherwise blending is off.
class OpaqueDrawList : public StdDrawList
{
public:
    OpaqueDrawList() : StdDrawList(kOpaque, "OpaqueDrawList") {}
    int32_t DrawHalf(int32_t half, DrawListContext& context, const DrawMethod& method) override;
    // The opaque draw of one bucket, shared with the client list's plain
    // priorities.
    static int32_t DrawOpaque(const DrawBucket& bucket, DrawListContext& context, const DrawMethod& method);
};

} // namespace E2
