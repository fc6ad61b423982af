#include "library/RenderPluginPlacement.h"

namespace {

Zel::Quaternion Product(const Zel::Quaternion& a, const Zel::Quaternion& b)
{
    Zel::Quaternion q;
    q.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    q.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    q.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    q.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    return q;
}

} // namespace

RenderPluginPlacement PlaceRenderPluginMesh(const RenderPluginPlacementSource& source)
{
    RenderPluginPlacement out;
    const Zel::Vector3& offset = source.meshOffset;
    if (source.hasWorldCoordinate) {
        WorldCoordinate at = source.coordinate;
        at.Normalise();
        const Zel::Vector3 turned = source.orientation.RotateVector(offset);
        out.cellX = at.cellX;
        out.cellY = at.cellY;
        out.position = Zel::Vector3{at.x + turned.x, at.y + turned.y, at.z + turned.z};
        if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f) {
            const WorldCoordinate ground(at.cellX, at.cellY, out.position.x, out.position.y, out.position.z);
            out.position.z = (source.groundHeight ? source.groundHeight(ground) : 0.0f) + offset.z;
        }
    } else {
        out.position = Zel::Vector3{source.position.x + offset.x, source.position.y + offset.y, source.position.z + offset.z};
    }
    out.angle = Product(source.orientation, source.meshOrientation).ToEuler().z;
    out.value = source.variation;
    return out;
}
