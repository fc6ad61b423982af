#pragma once

#include "drawlists/DrawBucket.h"
#include "drawlists/DrawList.h"

namespace E2 {

// What a shadow-map view draws: depth only, "Depth Opaque" (half 0) and
// "Depth Masked" (half 1). Material overrides and lit-node sets do not
// apply. The back end clears the depth. Casters draw with a slope-scaled
// depth offset (kSlopeOffset x the depth slope + kUnitOffset steps).
class DepthDrawList : public DrawList
{
public:
    static constexpr float kSlopeOffset = 2.0f;
    static constexpr int32_t kUnitOffset = 4;

    DepthDrawList();
    void Clear() override;
    bool Add(int32_t half, ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node);
    virtual int32_t DrawHalf(int32_t half, DrawListContext& context, const DrawMethod& method, bool clearFirst);
    const DrawBucket& GetHalf(int32_t half) const { return m_halves[half & 1]; }
    int32_t GetDepthClears() const { return m_clears; }

protected:
    // Depth writes on and the depth cleared to the far value; the base
    // clears nothing.
    virtual void ClearDepth(DrawListContext& context);

private:
    DrawBucket m_halves[2];
    int32_t m_switches[2];
    int32_t m_clears = 0;
};

} // namespace E2
