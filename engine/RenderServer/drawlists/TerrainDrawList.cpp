/*
 * Files ground chunks into two buckets and draws each under its own switch, with state that
 * depends on the pass number and on whether the method is additive.
 */
#include "drawlists/TerrainDrawList.h"

#include "context/RenderContextState.h"
#include "drawlists/DrawListSwitches.h"
#include "methods/DrawMethod.h"

namespace E2 {

TerrainDrawList::TerrainDrawList() : DrawList(kTerrain)
{
    m_switches[0] = DrawListSwitches::Register("Terrain FirstPass");
    m_switches[1] = DrawListSwitches::Register("Terrain SubsequentPass");
}

void TerrainDrawList::Clear()
{
    m_passes[0].Clear();
    m_passes[1].Clear();
}

bool TerrainDrawList::Add(int32_t pass, ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node)
{
    return pass >= 0 && pass < 2 && m_passes[pass].Add(chunk, material, node);
}

int32_t TerrainDrawList::DrawPass(int32_t pass, DrawListContext& context, const DrawMethod& method)
{
    if (pass < 0 || pass > 1 || !DrawListSwitches::IsOn(m_switches[pass]))
        return 0;
    RenderContextState* state = StateOf(context);
    if (!state)
        return 0;
    state->Push();
    SetCullBack(*state);
    RenderContextState::Block& b = state->Desired();
    b.depthTest = 1;
    // Only pass 0 may write depth, and only if the method does. Pass 1 tests against the depth
    // already there and leaves it unchanged.
    b.depthWrite = pass == 0 && method.GetDepthWrite() ? 1 : 0;
    // The bits are ORed in so that changes already marked are kept.
    b.depthDirty |= RenderContextState::kDepthTest | RenderContextState::kDepthWrite;
    // Blending is off in one case only: pass 0 of a method that is not additive. Pass 0 of an
    // additive method and pass 1 of either kind add to the target.
    if (pass == 0 && !method.IsAdditivePass())
        BlendOff(*state, true);
    else
        BlendAdditive(*state);
    const int32_t drawn = DrawEntries(m_passes[pass], context, method, false);
    state->Pop();
    return drawn;
}

} // namespace E2
