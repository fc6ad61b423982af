#pragma once

#include "draw/UIVertex.h"

#include <cstdint>

class TextureGroup;

namespace E2 {
class VertexDecl;
}
class DrawTarget2D;

// The per-level drawing state of a DisplayInterface. A local point (x, y) maps
// to the target as: scale by (scaleX, scaleY); apply the linear part
// (X = m00 x + m10 y, Y = m01 x + m11 y); add (tx, ty); multiply by (zoomX,
// zoomY); then the projection (row-major, row vectors) and pixel snapping.
struct DrawState
{
    float m00 = 1.0f, m01 = 0.0f, m10 = 0.0f, m11 = 1.0f;
    float tx = 0.0f, ty = 0.0f;
    float zoomX = 1.0f, zoomY = 1.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float clipX0 = 0.0f, clipY0 = 0.0f, clipX1 = 0.0f, clipY1 = 0.0f;
    float depth = 0.0f;
    float opacity = 1.0f;
};

// A local box for hit tests, bounds inclusive; x0 > x1 or y0 > y1 is empty.
struct UIBox2D
{
    float x0 = 0.0f, y0 = 0.0f, x1 = -1.0f, y1 = -1.0f;
};

struct UIPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

// The immediate-mode 2-D drawing context of the in-game interface. An owner
// binds it to a DrawTarget2D for one pass (Begin with a target ... Begin with
// none); elements push and pop states, queue vertices (mapped to target pixels
// as they are queued) and flush them as fans, strips or indexed triangles,
// clipped to the current clip rectangle. Untextured drawing uses the glyph
// atlas's white cell, so solid shapes and text share one texture; it keeps
// the atlas bound to the target, so ending the pass (or beginning one on
// another target) leaves untextured mode first and the next pass starts
// textured. A nested Begin on the same target keeps the mode.
//
// The state stack holds 16 states and the queues 4096 vertices and 6144
// indices, all inside the object (no allocation while drawing). Pushes past
// the stack are refused and matched by the pops that follow; vertices and
// indices past the queues are dropped, so a deep tree or a runaway caller
// draws less, never past the arrays.
//
// A value type: a copy takes the queues and the target with it (a push button
// keeps the context it was drawn with to hit-test its label later). One thread
// uses a context; untextured mode and text hold the glyph atlas lock.
class DisplayInterface
{
public:
    static constexpr uint32_t kStateCount = 16;
    static constexpr uint32_t kVertexCapacity = 4096;
    static constexpr uint32_t kIndexCapacity = 6144;

    DisplayInterface();

    void Begin(int32_t x, int32_t y, int32_t width, int32_t height, DrawTarget2D* target);
    void End() { Begin(0, 0, 0, 0, nullptr); }

    void PushState();
    void PushStateFrom(uint32_t levelsBelow);
    void PopState();
    void RevertState();

    void Translate(float dx, float dy);
    void Scale(float sx, float sy);
    void Zoom(float zx, float zy);
    void Rotate(float angle);
    void FlipHorizontal();
    void FoldScale();
    void MultiplyOpacity(float factor);

    bool ClipToRect(float x0, float y0, float x1, float y1);
    void ResetClip();
    UIPoint GetClipOrigin() const;
    UIPoint GetClipEnd() const;
    UIClipRect GetClipRectLocal() const;
    UIPoint FromScreen(UIPoint screen) const;
    bool HitTestLocal(UIPoint screen, const UIBox2D& box) const;
    UIPoint GetPixelSize() const;
    // The local point in target coordinates (steps of AddVertex, unsnapped
    // when snap is false).
    UIPoint MapToTarget(float x, float y, bool snap) const;

    void AddVertex(float x, float y, float u, float v, float r, float g, float b, float a);
    void AppendIndex(uint16_t index);
    void FlushPolygon(bool clip);
    void FlushStrip(bool clip);
    void FlushIndexed(bool clip);
    void FillRectPixels(float x0, float y0, float x1, float y1, float r, float g, float b, float a);
    // One skin image stretched over the local rectangle, tinted; nothing when
    // the slot has no loaded image or there is no target.
    void DrawSkinQuad(TextureGroup& skin, int32_t slot, float x0, float y0, float x1, float y1, const float* colour);
    // A picture in memory (texels 0xAARRGGBB, rows top down) over the local
    // quad (corners from the top left clockwise, with their texture
    // coordinates), tinted; false, nothing drawn, when the target cannot show it.
    bool DrawPictureQuad(const uint32_t* texels, int32_t width, int32_t height, const float x[4], const float y[4],
                         const float u[4], const float v[4], const float* colour);
    void SetTextureMode(bool textured);
    void CreateSubContext(DisplayInterface& other) const;
    // Forgets the target and keeps the states (a kept copy for hit tests).
    void ClearTarget() { m_target = nullptr; }

    DrawState& State() { return m_states[m_index]; }
    const DrawState& State() const { return m_states[m_index]; }
    const DrawState& StateAt(uint32_t index) const { return m_states[index < kStateCount ? index : 0]; }
    uint32_t GetStateIndex() const { return m_index; }
    DrawTarget2D* GetTarget() const { return m_target; }
    uint32_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetIndexCount() const { return m_indexCount; }
    const UIVertex* GetVertices() const { return m_vertices; }
    const uint16_t* GetIndices() const { return m_indices; }
    bool IsSolidMode() const { return m_solidMode; }
    bool IsUVRemapped() const { return m_uvRemap; }
    const float* GetUVWindow() const { return m_uvWindow; }
    const E2::VertexDecl* GetVertexDecl() const { return m_decl; }
    int32_t GetViewportX() const { return m_viewport[0]; }
    int32_t GetViewportY() const { return m_viewport[1]; }

private:
    const DrawState& Parent() const { return m_states[m_index ? m_index - 1 : 0]; }
    uint32_t PackColour(float r, float g, float b, float a);
    void Submit(bool clip);

    float m_colourCache[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    uint32_t m_packedCache = 0;
    bool m_uvRemap = false;
    float m_uvWindow[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool m_solidMode = false;
    DrawState m_states[kStateCount];
    uint32_t m_index = 0;
    uint32_t m_refusedPushes = 0;
    const E2::VertexDecl* m_decl = nullptr;
    uint32_t m_vertexCount = 0;
    uint32_t m_indexCount = 0;
    UIVertex m_vertices[kVertexCapacity];
    uint16_t m_indices[kIndexCapacity];
    DrawTarget2D* m_target = nullptr;
    int32_t m_viewport[4] = {0, 0, 0, 0};
};
