/*
 * Draws shadow casters into depth alone, from an opaque and a masked half. DrawHalf optionally
 * clears the depth, then sets depth, offset and colour mask state between a push and a pop around
 * the shared entry loop. ClearDepth is the hook a derived list overrides.
 */
#include "drawlists/DepthDrawList.h"

#include "context/RenderContextState.h"
#include "context/RenderStateTables.h"
#include "drawlists/DrawListSwitches.h"

namespace E2 {

DepthDrawList::DepthDrawList() : DrawList(kDepth)
{
    m_switches[0] = DrawListSwitches::Register("Depth Opaque");
    m_switches[1] = DrawListSwitches::Register("Depth Masked");
}

void DepthDrawList::Clear()
{
    m_halves[0].Clear();
    m_halves[1].Clear();
}

bool DepthDrawList::Add(int32_t half, ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node)
{
    return half >= 0 && half < 2 && m_halves[half].Add(chunk, material, node);
}

void DepthDrawList::ClearDepth(DrawListContext&) {}

int32_t DepthDrawList::DrawHalf(int32_t half, DrawListContext& context, const DrawMethod& method, bool clearFirst)
{
    if (half < 0 || half > 1 || !DrawListSwitches::IsOn(m_switches[half]))
        return 0;
    RenderContextState* state = StateOf(context);
    if (!state)
        return 0;
    // The clear comes before the push and does not depend on the half having entries, so an empty
    // half still clears and counts.
    if (clearFirst) {
        ClearDepth(context);
        ++m_clears;
    }
    state->Push();
    SetCullBack(*state);
    RenderContextState::Block& b = state->Desired();
    b.depthTest = b.depthWrite = 1;
    b.depthFunction = kCompareLessEqual;
    b.depthDirty |=
        RenderContextState::kDepthTest | RenderContextState::kDepthWrite | RenderContextState::kDepthFunction;
    // Casters sit a little behind their own surface, more where it slopes
    // away from the light, so a lit surface never shadows itself.
    b.polygonOffsetEnable = 1;
    // A surface whose depth slope is 3 steps is moved by 2 * 3 + 4 = 10 steps.
    b.polygonOffsetFactor = kSlopeOffset;
    b.polygonOffsetUnits = kUnitOffset;
    b.rasterDirty |= RenderContextState::kCullMode;
    BlendOff(*state, false);
    // Zero masks on both targets keep the colour untouched.
    for (uint8_t* mask : {b.writeMask0, b.writeMask1})
        for (int i = 0; i < 4; ++i)
            mask[i] = 0;
    b.blendDirty |= RenderContextState::kTargetMask0 | (RenderContextState::kTargetMask0 << 1);
    // The last argument marks a depth list, which makes the loop skip light reach and material
    // overrides.
    const int32_t drawn = DrawEntries(m_halves[half], context, method, true);
    state->Pop();
    return drawn;
}

} // namespace E2
