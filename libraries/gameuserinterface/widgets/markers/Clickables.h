#pragma once

#include "markers/MarkerRenderClient.h"
#include "origin/W2RenderOriginObserver.h"

#include <vector>

// The route editor's markers on the track graph's points within 500 m of the
// world's focus: a textured circle over each shown point and, where a point
// floats more than 0.2 m above or below the ground, an arrow between the
// ground and the point. Each kind is one chunk drawn in one go: the server's
// materials make 6 vertices a circle and 12 an arrow and read each marker's
// record from the uniform block "ClickablesDataBlock" (16 bytes a circle, 32
// an arrow). Vertex buffers are replaced only when a count changes; the record
// arrays are reused from frame to frame.
//
// The editor's frame update on the world's render-command thread makes every
// call (and render-origin moves arrive there too); no locks.
class Clickables : public W2RenderOriginObserver
{
public:
    static constexpr float kQueryHalfSize = 500.0f;
    static constexpr float kArrowThreshold = 0.2f;

    struct Circle
    {
        float x, y, z, kind;
    };
    struct Arrow
    {
        float groundX, groundY, groundZ, difference, pointX, pointY, pointZ, kind;
    };
    static_assert(sizeof(Circle) == 16, "a circle record is 16 bytes");
    static_assert(sizeof(Arrow) == 32, "an arrow record is 32 bytes");

    Clickables(MarkerWorld& world, MarkerRenderClient& client, HolvarRenderCommandThread* thread,
               W2RenderOrigin* origin);
    ~Clickables() override;

    void OnRenderOriginMoved(const Zel::Vector3& offset) override;
    // Rebuilds the markers for this frame.
    void Update();

    // The point's marker kind: 2 on a stretch of flag 4, 1 for a junction
    // point or a stretch of flag 16, else 0; 3 for a marked point.
    static int32_t KindOf(const MarkerTrackPoint& point);
    // Whether the point gets a marker under the display switches.
    static bool Accepts(const MarkerTrackPoint& point, uint32_t switches);

    bool enabled = true;

    uint32_t GetCircleCount() const { return m_circleCount; }
    uint32_t GetArrowCount() const { return m_arrowCount; }
    const std::vector<Circle>& GetCircles() const { return m_circles; }
    const std::vector<Arrow>& GetArrows() const { return m_arrows; }

private:
    MarkerWorld& m_world;
    MarkerRenderClient& m_client;
    MarkerRenderClient::Handle m_circleChunk = 0;
    MarkerRenderClient::Handle m_circleMaterial = 0;
    MarkerRenderClient::Handle m_arrowChunk = 0;
    MarkerRenderClient::Handle m_arrowMaterial = 0;
    MarkerRenderClient::Handle m_lod = 0;
    MarkerRenderClient::Handle m_mesh = 0;
    MarkerRenderClient::Handle m_circleTexture = 0;
    MarkerRenderClient::Handle m_arrowTexture = 0;
    MarkerRenderClient::Handle m_node = 0;
    std::vector<Circle> m_circles;
    std::vector<Arrow> m_arrows;
    bool m_originMoved = false;
    uint32_t m_circleCount = 0;
    uint32_t m_arrowCount = 0;
    int32_t m_lodChunks = 1;
    float m_nodePosition[3] = {0, 0, 0};
};
