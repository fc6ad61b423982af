#pragma once

#include "markers/MarkerRenderClient.h"
#include "origin/W2RenderOriginObserver.h"

// The route editor's world-space compass at the point the camera looks at:
// a figure the render server's material "Compass" makes from 12 vertex
// numbers, with its size and colour as material parameters. It keeps its
// node at the focus in render coordinates and follows moves of the floating
// render origin.
//
// The world's render-command thread makes every call; no locks.
class Compass : public W2RenderOriginObserver
{
public:
    static constexpr float kDefaultSize = 2.0f;

    Compass(MarkerRenderClient& client, HolvarRenderCommandThread* thread, W2RenderOrigin* origin);
    ~Compass() override;

    void OnRenderOriginMoved(const Zel::Vector3& offset) override;

    // Builds the render objects and puts the compass into the world.
    void Create();
    void SetSize(float size);
    void SetColour(const float colour[4]);
    void SetVisible(bool visible);
    void SetPosition(const WorldCoordinate& position);
    // Sends the render position for the origin's cell, unless unchanged.
    void UpdatePosition();

    bool IsCreated() const { return m_renderable != 0; }

private:
    void SetBoundsFor(float size);

    MarkerRenderClient& m_client;
    MarkerRenderClient::Handle m_chunk = 0;
    MarkerRenderClient::Handle m_material = 0;
    MarkerRenderClient::Handle m_lod = 0;
    MarkerRenderClient::Handle m_mesh = 0;
    MarkerRenderClient::Handle m_texture0 = 0;
    MarkerRenderClient::Handle m_texture1 = 0;
    MarkerRenderClient::Handle m_node = 0;
    WorldCoordinate m_position;
    MarkerRenderClient::Handle m_renderable = 0;
    bool m_sent = false;
    float m_sentPosition[3] = {0, 0, 0};
};
