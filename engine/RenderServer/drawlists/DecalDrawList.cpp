/*
 * Sets the state decals are drawn with, changing the desired block in place without a push or pop
 * of its own.
 */
#include "drawlists/DecalDrawList.h"

#include "context/RenderContextState.h"
#include "context/RenderStateTables.h"

namespace E2 {

void DecalDrawList::ApplyListState(RenderContextState& state, DrawListContext&, const DrawMethod&)
{
    RenderContextState::Block& b = state.Desired();
    b.depthWrite = 0;
    b.depthDirty |= RenderContextState::kDepthWrite;
    b.blendEnable0 = 1;
    for (RenderContextState::TargetBlend& t : b.targetBlend)
        t = {kFactorSrcAlpha, kFactorOneMinusSrcAlpha, kBlendAdd, kFactorSrcAlpha, kFactorOneMinusSrcAlpha, kBlendAdd};
    // Only target 0's enable is flagged, and blendEnable1 keeps its value.
    b.blendDirty |= RenderContextState::kTargetMask0 | RenderContextState::kBlendFactors;
}

} // namespace E2
