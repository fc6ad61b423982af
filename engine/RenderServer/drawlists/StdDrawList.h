#pragma once

#include "drawlists/DrawBucket.h"
#include "drawlists/DrawList.h"

namespace E2 {

// A list of two halves drawn with the method's depth state and blending off
// for target 0 (the pre-pass and decal lists; the opaque list draws its own
// way). Half 0 holds the nodes with scene flag 0x80.
class StdDrawList : public DrawList
{
public:
    StdDrawList(int32_t type, const char* switchName);
    void Clear() override;
    // Decals set their blending here.
    virtual void ApplyListState(RenderContextState& state, DrawListContext& context, const DrawMethod& method);
    virtual int32_t DrawHalf(int32_t half, DrawListContext& context, const DrawMethod& method);
    bool Add(int32_t half, ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node);
    const DrawBucket& GetHalf(int32_t half) const { return m_halves[half & 1]; }
    int32_t GetSwitch() const { return m_switch; }

private:
    DrawBucket m_halves[2];
    int32_t m_switch;
};

} // namespace E2
