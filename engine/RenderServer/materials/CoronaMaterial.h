#pragma once

#include <cstdint>

namespace E2 {

class RenderMaterialManager;

// The light coronas' material type "FXCorona" (a client's descriptor names
// the variant "CoronaMaterial"; it has no other): an unlit material whose
// program makes each corona's quad from the vertex number of an
// attribute-less ("NoVertex") chunk, six vertices a corona. Corona i is
// record i of the buffer block "FXCoronaData" the client binds each frame,
// three vec4s:
//
//   colour r, g, b, a | object size, multiply distance, maximum size
//   multiplier, - | drawn position x, y, z, -
//
// The quad faces the camera round the position, its half side the object
// size grown with the distance from the eye (distance / multiply distance,
// from 1 up to the maximum size multiplier, but at least 0.005 of the
// distance so that a lamp shows from afar), standing that half side nearer
// the eye (so the lamp's own mesh does not cut into it), coloured by the
// record (alpha: this frame's brightness) times "texture0". It draws in the
// blended list ("DistanceSort"); the corona chunks' blend override makes it
// add its light (source alpha, one) to what lies behind it. A record past
// the block's end (kMaxCoronas) makes no triangle.
class CoronaMaterial
{
public:
    static constexpr const char* kTypeName = "FXCorona";
    static constexpr const char* kRecordBlock = "FXCoronaData";
    // 16 KB blocks, the smallest every device takes: 48 bytes a corona.
    static constexpr uint32_t kMaxCoronas = 341;

    // Registers the material with the manager; false when it is refused.
    static bool Add(RenderMaterialManager& manager);
};

} // namespace E2
