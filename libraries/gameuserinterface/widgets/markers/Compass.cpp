/*
 * Builds a figure from render-client objects and keeps its renderable at a world coordinate,
 * expressed relative to the render origin's cell. Create makes the objects from the chunk up to
 * the renderable; the size, colour and visibility setters do nothing before it, while SetPosition
 * stores its coordinate regardless. New positions and origin moves both end in UpdatePosition,
 * which sends only a position that differs from the last one sent.
 */
#include "markers/Compass.h"

#include <cfloat>

namespace {

// <kuid:-1:6258>: a built-in asset, without a version as the others are.
const KUID kCompassTextures(-1, 6258, 127);

} // namespace

Compass::Compass(MarkerRenderClient& client, HolvarRenderCommandThread* thread, W2RenderOrigin* origin)
    : W2RenderOriginObserver(thread, origin), m_client(client)
{
}

// The renderable leaves the world and is released before the node and mesh it shows. Handles still
// 0, such as a texture that was not found, are skipped.
Compass::~Compass()
{
    if (m_renderable) {
        m_client.RemoveFromWorld(m_renderable);
        m_client.Release(m_renderable);
    }
    for (MarkerRenderClient::Handle h : {m_node, m_texture0, m_texture1, m_lod, m_mesh, m_material, m_chunk})
        if (h)
            m_client.Release(h);
}

// The offset is not added up: the position is worked out anew from the stored coordinate and the
// origin's cell, so rounding errors cannot build up over many moves.
void Compass::OnRenderOriginMoved(const Zel::Vector3&) { UpdatePosition(); }

void Compass::Create()
{
    // Running twice would overwrite the handles and leave the first set unreleased.
    if (m_renderable)
        return;
    m_texture0 = m_client.GetTextureGroupEntry(kCompassTextures, 0);
    m_texture1 = m_client.GetTextureGroupEntry(kCompassTextures, 5);
    m_chunk = m_client.NewChunk();
    m_client.SetVertexBuffer(m_chunk, "NoVertex", 12);
    m_material = m_client.NewMaterial("Compass", "CompassMaterial");
    static constexpr int32_t kBlend[6] = {2, 8, 2, 0, 7, 8};
    m_client.SetBlendOverride(m_material, kBlend);
    m_client.SetTexture(m_material, "texture0", m_texture0);
    m_client.SetTexture(m_material, "texture1", m_texture1);
    const float size = kDefaultSize;
    m_client.SetParameter(m_material, "compassSize", MarkerRenderClient::kOneFloat, &size);
    static constexpr float kWhite[4] = {1, 1, 1, 1};
    m_client.SetParameter(m_material, "compassColor", MarkerRenderClient::kFourFloats, kWhite);
    m_lod = m_client.NewLOD("Compass");
    m_client.AddChunk(m_lod, m_chunk);
    m_client.AddMaterial(m_lod, m_material);
    m_mesh = m_client.NewMesh();
    m_client.SetLODCount(m_mesh, 1);
    m_client.SetLOD(m_mesh, 0, m_lod, FLT_MAX);
    m_node = m_client.NewGeometryNode();
    m_client.ShowMesh(m_node, m_mesh, 1, "CompassNode");
    SetBoundsFor(kDefaultSize);
    UpdatePosition();
    m_renderable = m_client.NewRenderable(m_node);
    m_client.AddToWorld(m_renderable);
}

// The box stands on the position rather than around it: size 2 gives x and y from -2 to 2 and z
// from 0 to 4.
void Compass::SetBoundsFor(float size)
{
    const float minimum[3] = {-size, -size, 0.0f};
    const float maximum[3] = {size, size, 2.0f * size};
    m_client.SetBounds(m_mesh, minimum, maximum);
}

// A size given before Create is dropped, not remembered. Afterwards the material and the mesh
// bounds must change together, or the box no longer fits the drawn figure.
void Compass::SetSize(float size)
{
    if (!m_material)
        return;
    m_client.SetParameter(m_material, "compassSize", MarkerRenderClient::kOneFloat, &size);
    SetBoundsFor(size);
}

void Compass::SetColour(const float colour[4])
{
    if (m_material)
        m_client.SetParameter(m_material, "compassColor", MarkerRenderClient::kFourFloats, colour);
}

void Compass::SetVisible(bool visible)
{
    if (m_renderable)
        m_client.SetRenderableVisible(m_renderable, visible);
}

void Compass::SetPosition(const WorldCoordinate& position)
{
    m_position = position;
    UpdatePosition();
}

void Compass::UpdatePosition()
{
    if (!m_renderable)
        return;
    const W2RenderCell origin = GetOriginCell();
    // Cells are subtracted as signed integers before the change to float, so nearby cells give
    // small, exact differences: cell 3 seen from origin cell 5 gives -2 cell sizes plus the offset
    // within the cell. Height has no cell part.
    const float p[3] = {
        float(int32_t(m_position.cellX) - int32_t(origin.x)) * WorldCoordinate::kCellSize + m_position.x,
        float(int32_t(m_position.cellY) - int32_t(origin.y)) * WorldCoordinate::kCellSize + m_position.y,
        m_position.z};
    // m_sent lets the first position through even when it is 0, 0, 0, which the initial
    // m_sentPosition would otherwise match.
    if (m_sent && p[0] == m_sentPosition[0] && p[1] == m_sentPosition[1] && p[2] == m_sentPosition[2])
        return;
    m_sent = true;
    for (int i = 0; i < 3; ++i)
        m_sentPosition[i] = p[i];
    m_client.SetRenderablePosition(m_renderable, p[0], p[1], p[2]);
}
