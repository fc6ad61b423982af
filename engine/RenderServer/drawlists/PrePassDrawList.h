#pragma once

#include "drawlists/StdDrawList.h"

namespace E2 {

// The list drawn first: it clears the bound targets as its flags say (bit 0
// colour to its clear colour, bit 1 depth, bit 2 stencil) before half 0 only,
// so half 1 never erases half 0, then draws like a standard list. The back
// end does the clearing.
class PrePassDrawList : public StdDrawList
{
public:
    PrePassDrawList() : StdDrawList(kPrePass, "PrepassDrawList") {}
    int32_t DrawHalf(int32_t half, DrawListContext& context, const DrawMethod& method) override;
    void SetClearColour(const float colour[4]);
    const float* GetClearColour() const { return m_clearColour; }
    int32_t GetClearCount() const { return m_clears; }

protected:
    // Clears what the flags ask of the bound targets; the base clears nothing.
    virtual void ClearTargets(DrawListContext& context, uint32_t clearFlags, const float colour[4]);

private:
    float m_clearColour[4] = {};
    int32_t m_clears = 0;
};

} // namespace E2
