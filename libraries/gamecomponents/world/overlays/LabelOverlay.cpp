/*
 * Projects world points onto the view and draws centred texts there for the registered providers.
 * DrawAll reads the camera and screen size from the world and passes them to DrawFrom, which
 * stores the projection, sets up the canvas and then calls the providers. SetProjection has to run
 * before ProjectToScreen or DrawLabel, as both use the values it stores.
 */
#include "overlays/LabelOverlay.h"

#include "state/W2WorldState.h"

#include <cmath>

// A null provider is ignored and leaves the key's present provider in place. The pointer is not
// owned, so it must be removed before the provider dies.
void LabelOverlay::AddProvider(int32_t key, LabelProvider* provider)
{
    if (provider)
        m_providers[key] = provider;
}

void LabelOverlay::RemoveProvider(int32_t key) { m_providers.erase(key); }

void LabelOverlay::SetProjection(int32_t width, int32_t height, float nearPlane, float fieldOfView,
                                 const W2Vec3& cameraPosition, const W2Quaternion& orientation)
{
    m_orientation = orientation;
    m_width = width;
    m_height = height;
    m_near = nearPlane;
    m_fieldOfView = fieldOfView;
    // A view without height gets aspect 0 and so a near plane of width 0, which ProjectToScreen
    // refuses.
    m_aspect = height > 0 ? float(width) / float(height) : 0.0f;
    // The field of view is vertical and in radians: a right angle with near plane 0.1 gives height
    // 0.2, and a 1600 by 800 view then gives width 0.4.
    m_nearHeight = 2.0f * nearPlane * std::tan(fieldOfView / 2.0f);
    m_nearWidth = m_nearHeight * m_aspect;
    m_cameraPosition = cameraPosition;
}

void LabelOverlay::DrawAll(LabelCanvas& canvas)
{
    if (!m_world || !m_world->GetCamera().exists || !m_world->HasMainView())
        return;
    int32_t width = 0;
    int32_t height = 0;
    m_world->GetScreenSize(width, height);
    if (width <= 0 || height <= 0)
        return;
    DrawFrom(canvas, width, height, m_world->GetCamera().nearPlane, m_world->GetCamera().fieldOfView,
             m_world->RenderPosition(m_world->GetFocusCoordinate()), m_world->GetFocusDirection());
}

void LabelOverlay::DrawFrom(LabelCanvas& canvas, int32_t width, int32_t height, float nearPlane, float fieldOfView,
                            const W2Vec3& cameraPosition, const W2Quaternion& orientation)
{
    if (width <= 0 || height <= 0)
        return;
    SetProjection(width, height, nearPlane, fieldOfView, cameraPosition, orientation);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    canvas.Setup(0, 0, width, height, white);
    for (const auto& [key, provider] : m_providers)
        provider->DrawLabels(canvas, m_cameraPosition);
}

bool LabelOverlay::ProjectToScreen(W2ScreenPoint& out, const W2Vec3& point, const W2Quaternion& orientation) const
{
    out = W2ScreenPoint{};
    // Written as negations so that NaN is refused too.
    if (!(m_nearWidth > 0.0f) || !(m_nearHeight > 0.0f))
        return false;
    // The world's cameras look along their -z with y up; labels want depth
    // ahead and x and y growing left and down.
    W2Vec3 first, second, third;
    orientation.Axes(first, second, third);
    const W2Vec3 v = point - m_cameraPosition;
    const float depth = -v.Dot(third);
    if (!(depth > 0.0f))
        return false;
    const float vx = -v.Dot(first);
    const float vy = -v.Dot(second);
    out.depth = 1.0f / depth;
    // With near plane 0.1 and width 0.4, a point 10 to the left at depth 10 gives 0.25 * 10 / 10 +
    // 0.5 = 0.75.
    out.u = m_near / m_nearWidth * vx / depth + 0.5f;
    out.v = m_near / m_nearHeight * vy / depth + 0.5f;
    // A point ahead but outside the view returns false with out still filled in.
    return out.u >= 0.0f && out.u < 1.0f && out.v >= 0.0f && out.v < 1.0f;
}

void LabelOverlay::DrawLabel(LabelCanvas& canvas, const W2ScreenPoint& point, float size, const char* text,
                             const float (&colour)[4], const char* font) const
{
    canvas.BeginDraw();
    if (font)
        canvas.SetFont(font);
    // Undoes the mirroring: u 0.75 lands a quarter of the way across.
    const float x = (1.0f - point.u) * float(m_width);
    // Read after SetFont, since the count belongs to the current glyph set. Size 2 with 4 items
    // lifts the text by 24 pixels.
    const float y = float(m_height) * point.v - 3.0f * size * float(canvas.GetGlyphItemCount());
    canvas.MoveTo(x, y);
    canvas.Scale(size);
    canvas.SetColour(colour);
    const char* shown = text ? text : "";
    const float textWidth = canvas.MeasureText(shown);
    canvas.DrawText(shown, -textWidth / 2.0f);
    if (font)
        canvas.SetFont(nullptr);
    canvas.EndDraw();
}
