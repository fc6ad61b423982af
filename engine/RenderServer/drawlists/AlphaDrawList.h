#pragma once

#include "drawlists/DrawBucket.h"
#include "drawlists/DrawList.h"

namespace E2 {

// Blended chunks by kind: 0 alpha to coverage ("AlphaCoverage"), 1 sorted by
// distance ("DistanceSort"), 2 particle effects ("PFX"), each in two halves.
class AlphaDrawList : public DrawList
{
public:
    static constexpr int32_t kKinds = 3;
    AlphaDrawList();
    void Clear() override;
    bool Add(int32_t half, int32_t kind, ChunkProxy* chunk, MaterialProxy* material, NodeInstanceRecord* node);
    // The alpha draw of bucket (half, kind) when the kind's switch is on.
    int32_t DrawKind(int32_t half, int32_t kind, DrawListContext& context, const DrawMethod& method);
    const DrawBucket& GetBucket(int32_t half, int32_t kind) const { return m_buckets[(half & 1) * kKinds + kind]; }
    // The alpha draw of one bucket, shared with the client list's alpha
    // priorities; the method must carry a light record.
    static int32_t DrawAlpha(const DrawBucket& bucket, int32_t kind, DrawListContext& context,
                             const DrawMethod& method);

private:
    DrawBucket m_buckets[2 * kKinds];
    int32_t m_switches[kKinds];
};

} // namespace E2
