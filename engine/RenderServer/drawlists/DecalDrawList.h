#pragma once

#include "drawlists/StdDrawList.h"

namespace E2 {

// Decals: no depth writes, blended SrcAlpha / OneMinusSrcAlpha.
class DecalDrawList : public StdDrawList
{
public:
    DecalDrawList() : StdDrawList(kDecal, "DecalDrawList") {}
    void ApplyListState(RenderContextState& state, DrawListContext& context, const DrawMethod& method) override;
};

} // namespace E2
