/*
 * Marks track points near the world's focus with circles, and adds an arrow where a point lies
 * well above or below the ground. The constructor builds one scene node with a mesh and a single
 * LOD, and Update refills it from a fresh query each time. Positions are relative to the render
 * origin's cell; when that origin moves between updates, the node is shifted until the next Update
 * recomputes them. Counts of what was last sent are kept, so that buffers are resized only when
 * they change.
 */
#include "markers/Clickables.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// <kuid:-1:6258>: a built-in asset, without a version as the others are.
const KUID kMarkerTextures(-1, 6258, 127);
constexpr const char* kDataBlock = "ClickablesDataBlock";

// Starts inside out, so the first point taken sets both ends: x 10 with margin 4 gives 6 to 14.
// Until then it is no valid box, and Update uses it only when there is at least one circle.
struct Bounds
{
    float minimum[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float maximum[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void Take(float x, float y, float z, float margin)
    {
        const float p[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            minimum[i] = std::min(minimum[i], p[i] - margin);
            maximum[i] = std::max(maximum[i], p[i] + margin);
        }
    }
};

} // namespace

Clickables::Clickables(MarkerWorld& world, MarkerRenderClient& client, HolvarRenderCommandThread* thread,
                       W2RenderOrigin* origin)
    : W2RenderOriginObserver(thread, origin), m_world(world), m_client(client)
{
    m_circleChunk = m_client.NewChunk();
    m_circleMaterial = m_client.NewMaterial("ClickablesCircle", "ClickablesCirclesMaterial");
    m_arrowChunk = m_client.NewChunk();
    m_arrowMaterial = m_client.NewMaterial("ClickablesArrow", "ClickablesArrowsMaterial");
    m_lod = m_client.NewLOD("Clickables");
    m_mesh = m_client.NewMesh();
    m_node = m_client.NewGeometryNode();
    m_circleTexture = m_client.GetTextureGroupEntry(kMarkerTextures, 1);
    m_arrowTexture = m_client.GetTextureGroupEntry(kMarkerTextures, 6);
    static constexpr int32_t kBlend[6] = {2, 0, 2, 2, 2, 2};
    m_client.SetBlendOverride(m_circleMaterial, kBlend);
    m_client.SetBlendOverride(m_arrowMaterial, kBlend);
    m_client.SetTexture(m_circleMaterial, "texture0", m_circleTexture);
    const float size = 4.0f;
    m_client.SetParameter(m_circleMaterial, "size", MarkerRenderClient::kOneFloat, &size);
    static constexpr float kUpright[2] = {0.0f, 1.0f};
    // The sine and cosine of angle 0, the same pair that Update sends for a turning marker.
    m_client.SetParameter(m_circleMaterial, "rotation", MarkerRenderClient::kTwoFloats, kUpright);
    m_client.SetTexture(m_arrowMaterial, "texture0", m_arrowTexture);
    // Only the circles join the LOD here, as its entry 0. Update adds the arrows as entry 1 when
    // there are some, and relies on this order to remove them.
    m_client.AddChunk(m_lod, m_circleChunk);
    m_client.AddMaterial(m_lod, m_circleMaterial);
    m_client.SetLODCount(m_mesh, 1);
    m_client.SetLOD(m_mesh, 0, m_lod, FLT_MAX);
    // Hidden until an Update has found points, as there is no circle data to draw yet.
    m_client.SetEnabled(m_node, false);
    m_client.ShowMesh(m_node, m_mesh, 1, "ClickablesCirclesNode");
    m_client.SetNodePosition(m_node, 0, 0, 0);
    static constexpr float kIdentity[4] = {0, 0, 0, 1};
    m_client.SetNodeOrientation(m_node, kIdentity);
    const float origin0[3] = {0, 0, 0};
    m_client.SetBounds(m_mesh, origin0, origin0);
    m_client.AddToScene(m_node);
}

// The node leaves the scene before anything it shows is released. Handles that are null are
// skipped.
Clickables::~Clickables()
{
    m_client.RemoveFromScene(m_node);
    for (MarkerRenderClient::Handle h : {m_node, m_circleTexture, m_arrowTexture, m_mesh, m_lod, m_circleMaterial,
                                         m_arrowMaterial, m_circleChunk, m_arrowChunk})
        if (h)
            m_client.Release(h);
}

// Moves the node rather than the markers, whose uploaded coordinates still refer to the old
// origin. Shifts add up: two of x -100 before the next Update put the node at -200.
void Clickables::OnRenderOriginMoved(const Zel::Vector3& offset)
{
    m_nodePosition[0] += offset.x;
    m_nodePosition[1] += offset.y;
    m_nodePosition[2] += offset.z;
    m_client.SetNodePosition(m_node, m_nodePosition[0], m_nodePosition[1], m_nodePosition[2]);
    m_originMoved = true;
}

// The first match wins, so a point with flag 2 and stretch flag 4 is kind 2, and a marked one is 3
// whatever its flags.
int32_t Clickables::KindOf(const MarkerTrackPoint& point)
{
    if (point.marked)
        return 3;
    if (point.stretchFlags & 4u)
        return 2;
    if ((point.flags & 2u) || (point.stretchFlags & 16u))
        return 1;
    return 0;
}

bool Clickables::Accepts(const MarkerTrackPoint& point, uint32_t switches)
{
    if (!point.hasTrackSpec || !(point.flags & 1u))
        return false;
    // A negative class needs both switches, class 0 the first and higher classes the second. With
    // switches at 1, only class 0 passes.
    const uint32_t needed = point.splineClass < 0 ? 3u : point.splineClass == 0 ? 1u : 2u;
    if ((switches & needed) != needed)
        return false;
    // A point with several links, all of them plain, is left out unless its flag 2 is set.
    return !(point.multiLinked && !(point.flags & 2u) && point.onlyPlainLinks);
}

void Clickables::Update()
{
    const WorldCoordinate focus = m_world.GetFocus();
    if (m_world.RotateMarkers()) {
        const float a = m_world.GetMarkerAngle();
        const float rotation[2] = {std::sin(a), std::cos(a)};
        m_client.SetParameter(m_circleMaterial, "rotation", MarkerRenderClient::kTwoFloats, rotation);
    }
    Bounds bounds;
    const W2RenderCell origin = GetOriginCell();
    const uint32_t switches = m_world.GetDisplaySwitches();
    // These count the entries in use. The vectors only grow and keep old entries past the counts,
    // so sizes for the upload must come from here and not from size().
    size_t circles = 0;
    size_t arrows = 0;
    for (const MarkerTrackPoint& point : m_world.QueryPoints(focus, kQueryHalfSize)) {
        if (!Accepts(point, switches))
            continue;
        const float kind = float(KindOf(point));
        const float g = m_world.GetGroundHeight(point.position);
        const WorldCoordinate& p = point.position;
        // The cells are subtracted as signed integers before the conversion to float: a point in
        // cell 2 with the origin in cell 3 lies one cell size back, and large cell numbers cost no
        // precision.
        const float x = p.x + float(int32_t(p.cellX) - int32_t(origin.x)) * WorldCoordinate::kCellSize;
        const float y = p.y + float(int32_t(p.cellY) - int32_t(origin.y)) * WorldCoordinate::kCellSize;
        float height = p.z;
        // Beyond the threshold the circle drops to the ground and an arrow spans the gap. If that
        // threshold is passed with z 20 over ground 5, the arrow runs from 5 to 20 and the circle
        // lies at 6. Below ground the difference is negative.
        if (std::fabs(p.z - g) > kArrowThreshold) {
            const float difference = p.z - g;
            if (arrows == m_arrows.size())
                m_arrows.emplace_back();
            m_arrows[arrows++] = Arrow{x, y, g, difference, x, y, g + difference, kind};
            bounds.Take(x, y, g + difference, 4.0f);
            height = g;
        }
        if (circles == m_circles.size())
            m_circles.emplace_back();
        m_circles[circles++] = Circle{x, y, height + 1.0f, kind};
        bounds.Take(x, y, height + 1.0f, 4.0f);
    }

    // When nothing is shown the uploads are skipped as well, so the stored counts go on matching
    // the buffers as they were last set.
    const bool show = enabled && circles > 0;
    if (show) {
        m_client.SetBounds(m_mesh, bounds.minimum, bounds.maximum);
        if (circles != m_circleCount) {
            // Six vertices per circle, so 3 circles need 18; the positions themselves come from
            // the uniform block, which is sent every time because points can change while their
            // number does not.
            m_client.SetVertexBuffer(m_circleChunk, "NoVertex", uint32_t(circles * 6));
            m_circleCount = uint32_t(circles);
        }
        m_client.SetUniformBlock(m_circleMaterial, kDataBlock, m_circles.data(), circles * sizeof(Circle));
        if (arrows > 0) {
            // m_lodChunks tells whether the arrows are already in the LOD, so that they are not
            // added again on each update.
            if (m_lodChunks == 1) {
                m_client.AddChunk(m_lod, m_arrowChunk);
                m_client.AddMaterial(m_lod, m_arrowMaterial);
                m_lodChunks = 2;
            }
            if (arrows != m_arrowCount) {
                m_client.SetVertexBuffer(m_arrowChunk, "NoVertex", uint32_t(arrows * 12));
                m_arrowCount = uint32_t(arrows);
            }
            m_client.SetUniformBlock(m_arrowMaterial, kDataBlock, m_arrows.data(), arrows * sizeof(Arrow));
        } else if (m_lodChunks == 2) {
            m_client.RemoveEntry(m_lod, 1);
            m_lodChunks = 1;
        }
    }
    m_client.SetEnabled(m_node, show);
    // The markers now refer to the current origin, so the shift gathered since the last update
    // must go, or it would be applied twice.
    if (m_originMoved) {
        m_originMoved = false;
        m_nodePosition[0] = m_nodePosition[1] = m_nodePosition[2] = 0.0f;
        m_client.SetNodePosition(m_node, 0, 0, 0);
    }
}
