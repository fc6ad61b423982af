/*
 * Draws opaque buckets: DrawHalf checks the half and the switch, then DrawOpaque sets cull, depth
 * and blend state between a Push and a Pop, so the settings stay local to the bucket.
 */
#include "drawlists/OpaqueDrawList.h"

#include "context/RenderContextState.h"
#include "drawlists/DrawListSwitches.h"
#include "methods/DrawMethod.h"

namespace E2 {

// Tests no switch itself, so a caller with its own bucket has to do that first.
int32_t OpaqueDrawList::DrawOpaque(const DrawBucket& bucket, DrawListContext& context, const DrawMethod& method)
{
    RenderContextState* state = StateOf(context);
    if (!state)
        return 0;
    state->Push();
    SetCullBack(*state);
    ApplyMethodDepth(*state, method);
    if (method.IsAdditivePass())
        BlendAdditive(*state);
    else
        BlendOff(*state, true);
    const int32_t drawn = DrawEntries(bucket, context, method, false);
    state->Pop();
    return drawn;
}

int32_t OpaqueDrawList::DrawHalf(int32_t half, DrawListContext& context, const DrawMethod& method)
{
    if (half < 0 || half > 1 || !DrawListSwitches::IsOn(GetSwitch()))
        return 0;
    return DrawOpaque(GetHalf(half), context, method);
}

} // namespace E2
