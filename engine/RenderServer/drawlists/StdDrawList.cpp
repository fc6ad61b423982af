/*
 * Holds two buckets and draws one at a time: switch test, state setup, entries, state restored.
 * Derived lists change the look through ApplyListState or replace DrawHalf.
 */
#include "drawlists/StdDrawList.h"

#include "context/RenderContextState.h"
#include "drawlists/DrawListSwitches.h"

namespace E2 {

// Register returns the existing index for a known name, so lists built with the same name share
// one switch.
StdDrawList::StdDrawList(int32_t type, const char* switchName)
    : DrawList(type), m_switch(DrawListSwitches::Register(switchName))
{
}

void StdDrawList::Clear()
{
    m_halves[0].Clear();
    m_halves[1].Clear();
}

bool StdDrawList::Add(int32_t half, ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node)
{
    return half >= 0 && half < 2 && m_halves[half].Add(chunk, material, node);
}

void StdDrawList::ApplyListState(RenderContextState&, DrawListContext&, const DrawMethod&) {}

int32_t StdDrawList::DrawHalf(int32_t half, DrawListContext& context, const DrawMethod& method)
{
    if (half < 0 || half > 1 || !DrawListSwitches::IsOn(m_switch))
        return 0;
    RenderContextState* state = StateOf(context);
    if (!state)
        return 0;
    state->Push();
    SetCullBack(*state);
    ApplyMethodDepth(*state, method);
    BlendOff(*state, false);
    // Called after the defaults are set and before the entries are drawn, so an override has the
    // last word on the state.
    ApplyListState(*state, context, method);
    const int32_t drawn = DrawEntries(m_halves[half], context, method, false);
    state->Pop();
    return drawn;
}

} // namespace E2
