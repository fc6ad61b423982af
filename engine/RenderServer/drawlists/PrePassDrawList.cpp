/*
 * Adds a target clear in front of the standard list's drawing and counts the clears it asked for.
 */
#include "drawlists/PrePassDrawList.h"

namespace E2 {

void PrePassDrawList::SetClearColour(const float colour[4])
{
    for (int i = 0; i < 4; ++i)
        m_clearColour[i] = colour[i];
}

void PrePassDrawList::ClearTargets(DrawListContext&, uint32_t, const float*) {}

int32_t PrePassDrawList::DrawHalf(int32_t half, DrawListContext& context, const DrawMethod& method)
{
    // This runs before the base class tests the switch, so a switched-off list still clears.
    if (half == 0 && flags != 0) {
        ClearTargets(context, flags, m_clearColour);
        ++m_clears;
    }
    return StdDrawList::DrawHalf(half, context, method);
}

} // namespace E2
