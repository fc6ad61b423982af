#pragma once

#include "drawlists/DrawBucket.h"
#include "drawlists/DrawList.h"

namespace E2 {

// Ground chunks in two passes ("Terrain FirstPass", "Terrain Subsequent
// Pass"), without halves; later passes blend One + One over the first.
class TerrainDrawList : public DrawList
{
public:
    TerrainDrawList();
    void Clear() override;
    bool Add(int32_t pass, ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node);
    int32_t DrawPass(int32_t pass, DrawListContext& context, const DrawMethod& method);
    const DrawBucket& GetPass(int32_t pass) const { return m_passes[pass & 1]; }

private:
    DrawBucket m_passes[2];
    int32_t m_switches[2];
};

} // namespace E2
