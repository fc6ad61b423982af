#pragma once

#include <cstdint>

namespace E2 {

class RenderMaterialManager;

// The route editor's world markers as the render server draws them: three
// unlit materials whose programs make each marker's geometry from the vertex
// number of an attribute-less ("NoVertex") chunk.
//
//   material             programs     geometry
//   "Compass"            Compass      12 vertices: a four-pointed star on the
//                                     ground, "compassSize" metres from its
//                                     centre to a point, in "compassColor"
//                                     (the north point red)
//   "ClickablesCircle"   Clickables   6 vertices a circle: a disc of radius
//                                     "size" / 2 facing the camera, turned by
//                                     "rotation" (sine, cosine), coloured by
//                                     its record's kind
//   "ClickablesArrow"    Clickables   12 vertices an arrow: a shaft from the
//                                     ground to the point and a head at the
//                                     point, facing the camera
//                        (CLICKABLES_ARROWS)
//
// Each circle is one 16-byte record (x, y, z, kind) and each arrow two
// vec4s (ground x, y, z, height difference; point x, y, z, kind) of the
// buffer block "ClickablesDataBlock" the client binds; at most
// kMaxCircles circles and kMaxArrows arrows a draw (a record past them
// makes no triangle). The programs multiply in the textures the client
// binds: the compass's "texture0" and "texture1" over its square, a
// circle's "texture0" turned with it (its clear texels cut away), an
// arrow's "texture0" with u across the arrow and v from the ground up.
class MarkerMaterials
{
public:
    static constexpr const char* kCompass = "Compass";
    static constexpr const char* kCircle = "ClickablesCircle";
    static constexpr const char* kArrow = "ClickablesArrow";
    static constexpr const char* kRecordBlock = "ClickablesDataBlock";
    // 16 KB blocks, the smallest every device takes.
    static constexpr uint32_t kMaxCircles = 1024;
    static constexpr uint32_t kMaxArrows = 512;

    // Registers the three materials with the manager; false when one is refused.
    static bool Add(RenderMaterialManager& manager);
};

} // namespace E2
