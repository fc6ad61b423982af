/*
 * Draws one frame of the map in layers: ground images, track bands, trackside symbols, section
 * grid, trains, labels and the compass. Draw picks centre and heading, and DrawBody has
 * UpdateViewTransform rebuild the matrices before a layer calls Project or culls against
 * m_visibleArea. Track bands and terrain squares are gathered in quad buffers that are reused
 * between frames, then sent as joined strips. Gradients, train names and object names meet in
 * m_labels, which CollectObjectLabels resolves and draws once the other layers have added theirs.
 * Junctions, industries and vehicles are tested against the pointer on the way, and the first hit
 * is kept.
 */
#include "map/IMiniMap.h"

#include "clock/AppClock.h"
#include "controls/IButton.h"
#include "controls/IRadio.h"
#include "draw/DrawTarget2D.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace MiniMapLayersDetail {

// Edge length of a section in world units: cell 2 begins at 1440.
constexpr double kCell = 720.0;
constexpr float kHalfPi = 1.57079633f;
const float kMapWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// A skin image over four corners with their texture coordinates; nothing
// when the image is not loaded or there is no target.
void SkinCorners(DisplayInterface& display, TextureGroup* skin, int32_t slot, const UIPoint (&p)[4],
                 const UIPoint (&uv)[4], const float* c)
{
    DrawTarget2D* target = display.GetTarget();
    // BindSkin is tested last, so ResetSkin is reached only after a successful bind. The flush
    // comes before the reset so that the polygon is drawn with the skin still bound.
    if (!skin || !skin->IsTextureLoaded(slot) || !target || !target->BindSkin(*skin, slot))
        return;
    for (int i = 0; i < 4; ++i)
        display.AddVertex(p[i].x, p[i].y, uv[i].x, uv[i].y, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    target->ResetSkin(*skin);
}

// Texture mode is switched on again at the end whatever it was before, since SkinCorners does not
// set it itself.
void SolidCorners(DisplayInterface& display, const UIPoint (&p)[4], const float* c)
{
    display.SetTextureMode(false);
    for (int i = 0; i < 4; ++i)
        display.AddVertex(p[i].x, p[i].y, 0, 0, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    display.SetTextureMode(true);
}

UIPoint Normalised(UIPoint d)
{
    const float l = std::sqrt(d.x * d.x + d.y * d.y);
    // A zero vector stays zero instead of being divided by its length.
    return l > 0.0f ? UIPoint{d.x / l, d.y / l} : UIPoint{0.0f, 0.0f};
}

// Callers handle a null font: they use a cell height of 12 and a width of 0, and the labels keep
// only their leader lines.
TTFont* LabelFont()
{
    return FontManager::Get().GetFont(Zel::PString("swiss12"));
}

} // namespace MiniMapLayersDetail

using namespace MiniMapLayersDetail;

// ---- view ----------------------------------------------------------------------

void IMiniMap::UpdateViewTransform()
{
    const float o = m_scale * m_viewScale;
    const float s = std::sin(m_heading), c = std::cos(m_heading);
    const float ex = (left + right) / 2.0f, ey = (top + bottom) / 2.0f;
    float* m = m_viewMatrix;
    std::fill(m, m + 16, 0.0f);
    // The element's y grows downward. At a heading of a quarter turn (s 1, c 0) world x runs right
    // and y runs up; at heading 0 x runs up and y runs left.
    m[0] = o * s;
    m[4] = -o * c;
    m[1] = -o * c;
    m[5] = -o * s;
    m[10] = 1.0f;
    m[15] = 1.0f;
    // The shift puts m_centre on the middle of the element. With o 2, a quarter-turn heading,
    // centre (100, 50) and a 200 by 100 element at the origin, m[12] is -100 and world x 110 lands
    // on 120, 20 to the right of the middle.
    m[12] = ex - float(m_centre.x * m[0] + m_centre.y * m[4]);
    m[13] = ey - float(m_centre.x * m[1] + m_centre.y * m[5]);
    // The rotation-and-scale part is orthogonal up to o: its inverse is its
    // transpose over o squared.
    float* n = m_inverseViewMatrix;
    std::fill(n, n + 16, 0.0f);
    const float o2 = o * o;
    // At scale zero there is no inverse: these entries stay 0 and ElementToWorld gives the world
    // origin for every point.
    if (o2 > 0.0f) {
        n[0] = m[0] / o2;
        n[1] = m[4] / o2;
        n[4] = m[1] / o2;
        n[5] = m[5] / o2;
        n[12] = -(m[12] * n[0] + m[13] * n[4]);
        n[13] = -(m[12] * n[1] + m[13] * n[5]);
    }
    n[10] = 1.0f;
    n[15] = 1.0f;
    m_labelScale = 1.0f;
    // This becomes an upright box around the four turned corners, so for a rotated view it is
    // larger than the view itself, and culling against it may keep things just outside.
    m_visibleArea = MiniMapBox();
    const UIPoint corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (const UIPoint& p : corners) {
        const MiniMapPoint w = ElementToWorld(p);
        m_visibleArea.Extend(w.x, w.y);
    }
    m_visibleArea.z0 = -100000.0;
    m_visibleArea.z1 = 100000.0;
}

// The point's height plays no part. The sum is formed in double and narrowed to float at the end.
UIPoint IMiniMap::Project(const MiniMapPoint& p) const
{
    const float* m = m_viewMatrix;
    return UIPoint{float(p.x * m[0] + p.y * m[4] + m[12]), float(p.x * m[1] + p.y * m[5] + m[13])};
}

MiniMapPoint IMiniMap::ElementToWorld(UIPoint p) const
{
    const float* n = m_inverseViewMatrix;
    return MiniMapPoint{double(p.x * n[0] + p.y * n[4] + n[12]), double(p.x * n[1] + p.y * n[5] + n[13]), 0.0};
}

// ---- frame ---------------------------------------------------------------------

void IMiniMap::Draw(DisplayInterface& display)
{
    // Without a world nothing is drawn, not even the base element.
    if (!m_world)
        return;
    const double clock = m_world->GetClock();
    m_frameTime = float(clock - m_lastClock);
    m_lastClock = clock;
    Update();
    // Labels last for one frame, so the list is emptied before the first layer adds to it.
    m_labels.Clear();
    // A named target takes precedence over the camera. If the name is not found, this step leaves
    // the view alone, since the camera branch is not tried either.
    if (!m_viewTarget.empty()) {
        if (MiniMapObject* target = m_world->FindObjectByName(m_viewTarget)) {
            m_target = m_centre = target->GetPosition();
            m_initialViewPending = false;
            if (m_allowRotation)
                m_heading = 0.0f;
        }
    } else if (m_viewFollowsCamera) {
        m_target = m_centre = m_world->GetCameraPosition();
        m_initialViewPending = false;
        if (m_viewFollowsCameraRoll && m_allowRotation)
            m_heading = m_world->GetCameraRoll() + kHalfPi;
    }
    display.PushState();
    // The outer state holds this clip, the inner one the tighter clip DrawBody may set. When
    // ClipToRect returns false the layers and the placing of the buttons are skipped, but the
    // state is still popped.
    if (display.ClipToRect(left, top, right, bottom)) {
        display.PushState();
        DrawBody(display, m_drawBackground);
        // Trains come before the labels because DrawConsists adds the train names that
        // CollectObjectLabels lays out with the rest.
        if (m_displayConsist)
            DrawConsists(display);
        if (m_displayObjectLabels)
            CollectObjectLabels(display);
        DrawControls(display, m_displayScrollButtons, m_displayCompass, true, m_displayZoomButtons,
                     m_displayOptionsMenu);
        display.PopState();
    }
    display.PopState();
    IElement::Draw(display);
}

void IMiniMap::DrawBody(DisplayInterface& display, bool withBackground)
{
    if (withBackground) {
        // The opacity is squared, so 0.5 gives a backdrop of 0.25.
        const float a = m_backgroundOpacity * m_backgroundOpacity;
        display.SetTextureMode(false);
        display.AddVertex(left, top, 0, 0, 0.23529412f, 0.3764706f, 0.44705883f, a);
        display.AddVertex(right, top, 1, 0, 0.23529412f, 0.3764706f, 0.44705883f, a);
        display.AddVertex(right, bottom, 1, 1, 0.21568628f, 0.34509805f, 0.40784314f, a);
        display.AddVertex(left, bottom, 0, 1, 0.21568628f, 0.34509805f, 0.40784314f, a);
        display.FlushPolygon(true);
        const UIPoint px = display.GetPixelSize();
        // Keeps the later layers one pixel inside the edge, so a rim of backdrop stays visible.
        // The clip is still in force on return: the caller has to hold a pushed state, as Draw
        // does.
        display.ClipToRect(left + px.x, top + px.y, right - px.x, bottom - px.y);
        display.SetTextureMode(true);
    }
    if (!m_world)
        return;
    // Only the target is clamped; the matrices are built from m_centre. They must be ready before
    // the layers below, which cull and project with them.
    m_target = m_worldBounds.Clamp(m_target);
    UpdateViewTransform();
    display.PushState();
    display.MultiplyOpacity(m_backgroundOpacity);
    // Called even when the images are switched off, since DrawGround also asks the world to
    // prepare them.
    DrawGround(display, m_displayMapBackground && m_backgroundOpacity > 0.0f);
    display.PopState();
    TextureGroup& atlas = GetSkin();
    // The track's bands are untextured: they show without the skin, its symbols only with it.
    if (m_trackOpacity > 0.0f && !atlas.IsTextureLoaded(0)) {
        display.PushState();
        display.MultiplyOpacity(m_trackOpacity);
        DrawTrack(display);
        display.PopState();
    }
    if (m_trackOpacity > 0.0f && atlas.IsTextureLoaded(0)) {
        display.PushState();
        display.MultiplyOpacity(m_trackOpacity);
        DrawTrack(display);
        DrawTracksideSymbols(display);
        DrawOverlay(display);
        display.PopState();
        display.PushState();
        // The grid follows the background's opacity, not the track's, hence a state of its own.
        display.MultiplyOpacity(m_backgroundOpacity);
        DrawSectionGrid(display, m_gridCellOffset[0], m_gridCellOffset[1]);
        display.PopState();
    }
}

void IMiniMap::DrawGround(DisplayInterface& display, bool textured)
{
    m_groundQuadsDrawn = 0;
    const std::vector<MiniMapSection> sections = m_world->GetSections();
    int32_t reported = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        MiniMapBox box;
        const double sx = double(sections[i].cellX) * kCell, sy = double(sections[i].cellY) * kCell;
        box.Extend(sx, sy);
        box.Extend(sx + kCell, sy + kCell);
        if (!box.Intersects(m_visibleArea))
            continue;
        // After two calls that return true, the remaining visible sections wait for a later frame.
        // This stands before the test of textured, so images are prepared while the ground is
        // hidden.
        if (reported < 2 && m_world->EnsureMapImage(i))
            ++reported;
        if (!textured)
            continue;
        const bool material = m_world->BindMapMaterial(display, i);
        display.SetTextureMode(material);
        const float c = material ? 1.0f : 0.8f;
        const UIPoint p[4] = {Project(MiniMapPoint{sx, sy, 0}), Project(MiniMapPoint{sx + kCell, sy, 0}),
                              Project(MiniMapPoint{sx + kCell, sy + kCell, 0}),
                              Project(MiniMapPoint{sx, sy + kCell, 0})};
        // The texture coordinates stay 1/256 off each edge, which keeps filtering away from the
        // image's border.
        const float e0 = 1.0f / 256.0f, e1 = 255.0f / 256.0f;
        const UIPoint uv[4] = {{e0, e0}, {e1, e0}, {e1, e1}, {e0, e1}};
        for (int k = 0; k < 4; ++k)
            display.AddVertex(p[k].x, p[k].y, uv[k].x, uv[k].y, c, c, c, 1.0f);
        display.FlushPolygon(true);
        ++m_groundQuadsDrawn;
    }
    m_world->UnbindMapMaterial(display);
    display.SetTextureMode(true);
    if (reported < 2 && !sections.empty()) {
        // One step of the background pass toward the next section without an image.
        for (size_t n = 0; n < sections.size(); ++n) {
            // The cursor lives on between frames, and the list may have become shorter since.
            if (m_groundCursor < 0 || size_t(m_groundCursor) >= sections.size())
                m_groundCursor = 0;
            // On true the cursor stays put, so the next pass asks for the same section again and
            // moves on once the call returns false.
            if (m_world->EnsureMapImage(size_t(m_groundCursor)))
                break;
            ++m_groundCursor;
            // The end of the list closes this frame's pass: from cursor 7 of 10, sections 7 to 9
            // are asked and the cursor returns to 0.
            if (size_t(m_groundCursor) >= sections.size()) {
                m_groundCursor = 0;
                break;
            }
        }
    }
}

void IMiniMap::DrawSectionGrid(DisplayInterface& display, float ax, float ay)
{
    m_gridEdgesDrawn = 0;
    // This equals 5 * (m_scale - 0.01): no grid below a scale of 0.02, full opacity from 0.21.
    const float a = std::min(1.0f, (m_scale - 0.01f) / 10.0f * 50.0f);
    if (a < 0.05f)
        return;
    const float colour[4] = {0.5f, 0.5f, 0.5f, a};
    const float half = display.GetPixelSize().x / 2.0f;
    for (const MiniMapSection& s : m_world->GetSections()) {
        MiniMapBox box;
        box.Extend(double(s.cellX) * kCell, double(s.cellY) * kCell);
        box.Extend(double(s.cellX + 1) * kCell, double(s.cellY + 1) * kCell);
        if (!box.Intersects(m_visibleArea))
            continue;
        // The offset counts in cells: 0.5 moves the lines by 360 world units.
        const double X = double(s.cellX) + ax, Y = double(s.cellY) + ay;
        // Each section brings all four edges, so two visible neighbours both draw their common
        // edge, and m_gridEdgesDrawn counts it twice.
        const double edges[4][4] = {
            {X, Y, X + 1, Y}, {X, Y + 1, X + 1, Y + 1}, {X, Y, X, Y + 1}, {X + 1, Y, X + 1, Y + 1}};
        for (const auto& e : edges) {
            const UIPoint p0 = Project(MiniMapPoint{e[0] * kCell, e[1] * kCell, 0});
            const UIPoint p1 = Project(MiniMapPoint{e[2] * kCell, e[3] * kCell, 0});
            const UIPoint d = Normalised(UIPoint{p1.x - p0.x, p1.y - p0.y});
            const UIPoint side{d.y * half, -d.x * half};
            const UIPoint q[4] = {{p0.x + side.x, p0.y + side.y},
                                  {p1.x + side.x, p1.y + side.y},
                                  {p1.x - side.x, p1.y - side.y},
                                  {p0.x - side.x, p0.y - side.y}};
            SolidCorners(display, q, colour);
            ++m_gridEdgesDrawn;
        }
    }
}

// The unnamed flag has no effect. A zoomMode of 0 hides the zoom buttons, 2 moves them, and other
// values leave them where Layout put them.
void IMiniMap::DrawControls(DisplayInterface& display, bool scrollButtons, bool compass, bool, int32_t zoomMode,
                            bool optionsMenu)
{
    m_optionsButtonOffset = m_world ? m_world->GetMenuBarHeight() : 0;
    // The shift below subtracts from the positions found here, so Layout has to run first. The
    // menu bar height is stored ahead of it.
    Layout();
    if (zoomMode == 2) {
        const float u = m_buttonUnit;
        for (IElement* e : {static_cast<IElement*>(m_zoomIn), static_cast<IElement*>(m_zoomOut)}) {
            e->left -= 1.7f * u;
            e->right -= 1.7f * u;
            e->top -= 5.5f * u;
            e->bottom -= 5.5f * u;
        }
    }
    // The qualified call runs IElement's own version and passes over an override in the button
    // class.
    m_zoomIn->IElement::SetVisible(zoomMode != 0);
    m_zoomOut->IElement::SetVisible(zoomMode != 0);
    for (IButton* b : m_scrollButtons)
        b->SetVisible(scrollButtons);
    m_optionsButton->SetVisible(optionsMenu);
    if (!compass)
        return;
    const float hw = (right - left) / 2.0f, hh = (bottom - top) / 2.0f;
    // The size follows the width up to a limit: an element 400 wide gives r 100, w about 67.3 and
    // a ring centre about 54.9 in from the right and the top.
    const float r = std::min(hw / 2.0f, 128.0f);
    const float grey[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    TextureGroup& skin = GetSkin();
    const UIPoint uv[4] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    const float w = r / 1.5f * 1.01f;
    const UIPoint ring{right - 10.0f - w / 1.5f, top + 10.0f + w / 1.5f};
    UIPoint p[4];
    for (int i = 0; i < 4; ++i) {
        // The corners sit a quarter turn apart at distance w, which is thus half the diagonal.
        // Subtracting the heading turns the image the same way as the map.
        const float angle = float(i) * kHalfPi - m_heading;
        p[i] = UIPoint{ring.x + std::sin(angle) * w, ring.y + std::cos(angle) * w};
    }
    SkinCorners(display, &skin, 1, p, uv, grey);
    const float q = r * 0.25f * 1.01f;
    const UIPoint c{left + hw, top + hh};
    // The marker in the middle does not turn with the heading.
    const UIPoint marker[4] = {{c.x + q, c.y}, {c.x, c.y - q}, {c.x - q, c.y}, {c.x, c.y + q}};
    SkinCorners(display, &skin, 2, marker, uv, grey);
}

// ---- track ---------------------------------------------------------------------

bool IMiniMap::AddQuad(std::vector<MiniMapQuad>& buffer, size_t& count, const MiniMapQuad& quad)
{
    // count is the filled part of the buffer, so setting it to 0 reuses the storage. A full buffer
    // grows by kQuadStep until its size is above kQuadFullAbove; from then on the quad is refused
    // and count stays as it is.
    if (count == buffer.size()) {
        if (buffer.size() > kQuadFullAbove)
            return false;
        buffer.resize(buffer.size() + kQuadStep);
    }
    buffer[count++] = quad;
    return true;
}

void IMiniMap::DrawTrack(DisplayInterface& display)
{
    // Both are reset before the early return, so no band of an earlier frame stays on record.
    m_lineQuadCount = 0;
    m_stretchStarts.clear();
    m_segmentsPerStretch = m_scale < 0.08f ? 2 : m_scale < 0.8f ? 4 : m_scale < 1.5f ? 8 : 16;
    const float o = m_scale * m_viewScale;
    // Track fades with o: 0.3 gives 0.4, below 0.075 nothing is drawn, and from 0.75 it is opaque.
    float alpha = o / 0.75f;
    if (alpha < 0.1f)
        return;
    if (o >= 0.75f)
        alpha = 1.0f;
    for (const MiniMapStretch& s : m_world->GetStretches()) {
        if (!s.bounds.Intersects(m_visibleArea))
            continue;
        if (!s.isTrack || !s.visibleOnMinimap || s.hasReferencedSpecs)
            continue;
        float colour[4] = {s.rgb[0], s.rgb[1], s.rgb[2], alpha};
        // Priority 1 keeps the stretch's own colour, 3 becomes light blue and other values deep
        // blue.
        if (s.priority == 3) {
            colour[0] = 0.0f;
            colour[1] = 0.73f;
            colour[2] = 1.0f;
        } else if (s.priority != 1) {
            colour[0] = 0.165f;
            colour[1] = 0.0f;
            colour[2] = 1.0f;
        }
        AddStretchGeometry(s, colour);
    }
    FlushTrackLines(display);
}

void IMiniMap::AddStretchGeometry(const MiniMapStretch& stretch, const float (&colour)[4])
{
    if (!stretch.valid)
        return;
    const int32_t n = std::max<int32_t>(1, m_segmentsPerStretch);
    const float step = 1.0f / float(n);
    const double ox = double(stretch.cellX) * kCell, oy = double(stretch.cellY) * kCell;
    const auto at = [&](int32_t k) {
        const Zel::Vector3 v = stretch.segment.Evaluate(float(k) * step);
        return MiniMapPoint{ox + v.x, oy + v.y, v.z};
    };
    const float o = m_scale * m_viewScale;
    // Half the width of the band. It grows with the zoom but never goes below 0.75, so the track
    // stays at least 1.5 units wide.
    const float w = std::max(o, 0.75f);
    UIPoint previousA{}, previousB{};
    double length = 0.0;
    MiniMapPoint last = at(0);
    UIPoint anchor{};
    const size_t start = m_lineQuadCount;
    // n pieces need n + 1 points. Each takes its direction from the next, so the last pass
    // evaluates the segment past its end: with n 4 the parameter is 1.25 there, used for the
    // direction alone.
    for (int32_t k = 0; k <= n; ++k) {
        const MiniMapPoint here = at(k);
        const UIPoint p = Project(here);
        const UIPoint q = Project(at(k + 1));
        const float dx = q.x - p.x, dy = q.y - p.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        UIPoint a = p, b = p;
        // a and b lie on either side, at right angles to the direction. When both points project
        // onto the same spot, a and b stay on the centre line.
        if (len > 0.0f) {
            a = UIPoint{p.x + dy * w / len, p.y - dx * w / len};
            b = UIPoint{p.x - dy * w / len, p.y + dx * w / len};
        }
        // The first point has no predecessor. The corners go round the piece: old a, old b, new b,
        // new a; FlushTrackLines relies on 2 and 3 being the far edge.
        if (k >= 1) {
            MiniMapQuad quad{{previousA.x, previousB.x, b.x, a.x},
                             {previousA.y, previousB.y, b.y, a.y},
                             {colour[0], colour[1], colour[2], colour[3]}};
            AddQuad(m_lineQuads, m_lineQuadCount, quad);
            // Measured without height, because the gradient divides the rise by the flat distance.
            length += std::hypot(here.x - last.x, here.y - last.y);
        }
        // The gradient label hangs on the middle point, at the edge further right on the screen,
        // since its text starts to the right of it.
        if (k == n / 2)
            anchor = a.x > b.x ? a : b;
        previousA = a;
        previousB = b;
        last = here;
    }
    // Recorded only when a quad was stored, as a full buffer may refuse them all. Each start also
    // ends the range of the stretch before it.
    if (m_lineQuadCount > start)
        m_stretchStarts.push_back(start);
    if (m_displayGradients && m_scale > 0.7f && length > 0.0) {
        // The sign follows the direction of the stretch: a rise of 3 over 150 gives 2.00, a fall
        // of 3 gives -2.00.
        const double rise = at(n).z - at(0).z;
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", 100.0 * rise / length);
        // The clamped part stays at 0.1 up to a scale of 1.95 and reaches 0.16 at 2.7.
        const float f = std::clamp((m_scale - 0.7f) / 10.0f * 0.8f, 0.1f, 0.16f) * m_labelScale * 1.2f;
        TTFont* font = LabelFont();
        const float cell = font ? float(font->GetHeight()) : 12.0f;
        const float width = font ? float(font->MeasureText(text, -1)) * f : 0.0f;
        m_labels.AddLabel(Zel::PString(text), anchor, UIPoint{anchor.x + 2.5f * m_viewScale, anchor.y}, 3.0f * cell * f,
                          width, f);
    }
}

void IMiniMap::FlushTrackLines(DisplayInterface& display)
{
    display.SetTextureMode(false);
    bool any = false;
    for (size_t s = 0; s < m_stretchStarts.size(); ++s) {
        const size_t from = m_stretchStarts[s];
        const size_t to = s + 1 < m_stretchStarts.size() ? m_stretchStarts[s + 1] : m_lineQuadCount;
        if (from >= to)
            continue;
        const MiniMapQuad& first = m_lineQuads[from];
        const float* c = first.colour;
        // A stretch of k quads takes up to 2k + 4 vertices: the join, the first edge, two for each
        // quad and the closing repeat. For 16 quads that is 36, so the strip is sent once 988
        // vertices are waiting.
        if (display.GetVertexCount() >= 1024 - 2 * (to - from + 2)) {
            display.FlushStrip(true);
            any = false;
        }
        // Strips of consecutive stretches are joined by repeated vertices.
        if (any)
            display.AddVertex(first.x[0], first.y[0], 0, 0, c[0], c[1], c[2], c[3]);
        display.AddVertex(first.x[0], first.y[0], 0, 0, c[0], c[1], c[2], c[3]);
        display.AddVertex(first.x[1], first.y[1], 0, 0, c[0], c[1], c[2], c[3]);
        // Only the far edge is added, as the near edge equals the far edge of the quad before.
        for (size_t i = from; i < to; ++i) {
            const MiniMapQuad& q = m_lineQuads[i];
            display.AddVertex(q.x[3], q.y[3], 0, 0, c[0], c[1], c[2], c[3]);
            display.AddVertex(q.x[2], q.y[2], 0, 0, c[0], c[1], c[2], c[3]);
        }
        const MiniMapQuad& lastQuad = m_lineQuads[to - 1];
        // Together with the repeated first vertex of the next stretch this makes triangles without
        // area, so no band appears between the two.
        display.AddVertex(lastQuad.x[2], lastQuad.y[2], 0, 0, c[0], c[1], c[2], c[3]);
        any = true;
    }
    display.FlushStrip(true);
    display.SetTextureMode(true);
}

// ---- trackside -----------------------------------------------------------------

void IMiniMap::JunctionQuad(const MiniMapObject& junction, float size, UIPoint (&corners)[4]) const
{
    const MiniMapPoint at = junction.GetPosition();
    const MiniMapPoint t = junction.GetTangent();
    const UIPoint p = Project(at);
    // The tangent is projected as a second point, so the direction already contains the heading.
    const UIPoint d = Project(MiniMapPoint{at.x + t.x, at.y + t.y, at.z + t.z});
    const UIPoint u = Normalised(UIPoint{d.x - p.x, d.y - p.y});
    // Half a side: the square is 96 * size across, with corners 0 and 1 behind the junction and 2
    // and 3 ahead of it along the tangent.
    const float x = 48.0f * size;
    const float N = u.x * x, M = u.y * x;
    corners[0] = UIPoint{p.x - N - M, p.y - M + N};
    corners[1] = UIPoint{p.x - N + M, p.y - M - N};
    corners[2] = UIPoint{p.x + N + M, p.y + M - N};
    corners[3] = UIPoint{p.x + N - M, p.y + M + N};
}

bool IMiniMap::InsideQuad(const UIPoint (&c)[4], UIPoint p)
{
    // Inside a convex quad: on the same side of all four edges.
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const UIPoint a = c[i], b = c[(i + 1) % 4];
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        const int s = cross > 0.0f ? 1 : cross < 0.0f ? -1 : 0;
        // A point on an edge's line favours neither side, so the border counts as inside. Either
        // winding works, since only a change of sign rejects the point.
        if (s == 0)
            continue;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

void IMiniMap::DrawJunctionIcon(DisplayInterface& display, MiniMapObject& junction, const float* colour, float size)
{
    UIPoint corners[4];
    JunctionQuad(junction, size, corners);
    int32_t d = junction.GetJunctionDirection();
    // Without the flag 0 and 2 change places while 1 stays: a two-way junction with d 0 then gets
    // entry 5 instead of 4.
    if (!junction.GetOrientationFlag())
        d = d == 0 ? 2 : d == 2 ? 0 : d;
    const int32_t entry = junction.IsThreeWay() ? (d == 0 ? 6 : d == 2 ? 8 : 7) : (d == 0 ? 4 : d == 2 ? 5 : 7);
    const UIPoint uv[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    SkinCorners(display, m_driverSkin, entry, corners, uv, colour);
    if (!junction.IsUserSwitchable())
        SkinCorners(display, m_trackIcons, 2, corners, uv, colour);
    ++m_symbolsDrawn;
    // The first junction hit keeps the hover, tested on the very corners its icon was drawn with.
    if (!m_hoverCandidate && m_hoverTesting && InsideQuad(corners, m_pointerPos))
        m_hoverCandidate = &junction;
}

void IMiniMap::DrawCentredIcon(DisplayInterface& display, TextureGroup* group, int32_t entry, UIPoint at, float half)
{
    const UIPoint p[4] = {
        {at.x - half, at.y - half}, {at.x + half, at.y - half}, {at.x + half, at.y + half}, {at.x - half, at.y + half}};
    const UIPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SkinCorners(display, group, entry, p, uv, kMapWhite);
    ++m_symbolsDrawn;
}

void IMiniMap::DrawTrackMarkIcon(DisplayInterface& display, const MiniMapObject& mark, float size)
{
    const MiniMapPoint t = mark.GetTangent();
    // Together with the turn below this gives the direction the view matrix would give the
    // tangent, without the scale. For a quarter-turn heading and tangent (1, 0), dir is (-1, 0)
    // and half a turn makes it (1, 0), to the right.
    UIPoint dir = Normalised(UIPoint{float(-t.x), float(t.y)});
    const float turn = m_heading + kHalfPi;
    const UIPoint ab{dir.x * std::cos(turn) - dir.y * std::sin(turn), dir.x * std::sin(turn) + dir.y * std::cos(turn)};
    const UIPoint c = Project(mark.GetPosition());
    // Half the length along the track and half the width across it: size 1 gives 36 by 24 times
    // m_viewScale.
    const float l = 18.0f * size * m_viewScale, w = 12.0f * size * m_viewScale;
    const UIPoint L{ab.x * l, ab.y * l}, W{-ab.y * w, ab.x * w};
    const UIPoint p[4] = {{c.x - L.x - W.x, c.y - L.y - W.y},
                          {c.x - L.x + W.x, c.y - L.y + W.y},
                          {c.x + L.x + W.x, c.y + L.y + W.y},
                          {c.x + L.x - W.x, c.y + L.y - W.y}};
    const UIPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SkinCorners(display, m_trackIcons, 1, p, uv, kMapWhite);
    ++m_symbolsDrawn;
}

void IMiniMap::AddObjectSquare(const MiniMapPoint& at, float yaw, const float* colour)
{
    const UIPoint c = Project(at);
    const float cs = std::cos(yaw) * 3.0f, sn = std::sin(yaw) * 3.0f;
    // The corners are in strip order, row by row, not round the square. At yaw 0 about (50, 50)
    // they are (47, 47), (53, 47), (47, 53) and (53, 53), so a square is 6 units wide at any zoom.
    MiniMapQuad q{{c.x - cs - (-sn), c.x + cs - (-sn), c.x - cs + (-sn), c.x + cs + (-sn)},
                  {c.y - sn - cs, c.y + sn - cs, c.y - sn + cs, c.y + sn + cs},
                  {colour[0], colour[1], colour[2], colour[3]}};
    AddQuad(m_objectSquares, m_objectSquareCount, q);
}

void IMiniMap::FlushObjectSquares(DisplayInterface& display)
{
    TextureGroup& atlas = GetSkin();
    DrawTarget2D* target = display.GetTarget();
    if (!atlas.IsTextureLoaded(0) || !target || !target->BindSkin(atlas, 0))
        return;
    // All squares use the same part of one image and can share a strip; u and v follow the corner
    // order of AddObjectSquare.
    const float u[4] = {0.55f, 0.55f, 0.95f, 0.95f}, v[4] = {0.05f, 0.45f, 0.05f, 0.45f};
    for (size_t i = 0; i < m_objectSquareCount; ++i) {
        const MiniMapQuad& q = m_objectSquares[i];
        if (display.GetVertexCount() > 1023)
            display.FlushStrip(true);
        // The repeated first vertex here and the repeated last one below separate the squares. The
        // first square of a strip needs no lead-in.
        if (display.GetVertexCount() > 0)
            display.AddVertex(q.x[0], q.y[0], u[0], v[0], q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
        for (int k = 0; k < 4; ++k)
            display.AddVertex(q.x[k], q.y[k], u[k], v[k], q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
        display.AddVertex(q.x[3], q.y[3], u[3], v[3], q.colour[0], q.colour[1], q.colour[2], q.colour[3]);
    }
    display.FlushStrip(true);
    target->ResetSkin(atlas);
}

void IMiniMap::DrawTracksideSymbols(DisplayInterface& display)
{
    m_symbolsDrawn = 0;
    if (m_scale <= 0.25f)
        return;
    m_objectSquareCount = 0;
    if (!m_displayJunctions && !m_displaySignals && !m_displayTrackmarks && !m_displayTriggers &&
        !m_displayTerrainObjects)
        return;
    // Squares have an opacity of 0.2 up to a scale of 2.8 and of 1 from 10.
    const float aSq = std::clamp((m_scale - 1.0f) / 9.0f, 0.2f, 1.0f);
    // Swings between 0.6 and 1 and is applied to the hovered junction.
    const float pulse = float(std::sin(AppClock::Get() * 8.0) * 0.2 + 0.8);
    // Junctions hold their size at 0.5 * m_viewScale up to a scale of about 2.69 and grow from
    // there; signals step from 1 to 1.5 at the same point.
    const float j = std::max((m_scale - 0.25f) / 9.75f, 0.25f) * 2.0f * m_viewScale;
    const float s = (m_scale - 0.25f) / 9.75f <= 0.25f ? 1.0f : 1.5f;
    const float ev = (m_scale - 0.4f) / 9.6f;
    // Steps from 1.5 to just over 1.75 as the scale passes 2.8, then grows with it.
    const float e = ev <= 0.25f ? 1.5f : ev + 1.5f;
    for (MiniMapObject* object : m_world->QueryObjects(m_visibleArea)) {
        const MiniMapObject::Kind kind = object->GetKind();
        const MiniMapPoint at = object->GetPosition();
        const MiniMapPoint lateral = object->GetLateralOffset();
        switch (kind) {
        case MiniMapObject::Kind::Junction:
            if (m_displayJunctions) {
                const float a = (j > 0.2f ? 1.0f : 5.0f * j) * (object == m_hovered ? pulse : 1.0f);
                const float colour[4] = {1.0f, 1.0f, 1.0f, a};
                DrawJunctionIcon(display, *object, colour, j);
            }
            break;
        case MiniMapObject::Kind::Signal:
            if (m_displaySignals) {
                // The sideways offset shrinks with the zoom: at scale 1 the icon stands 0.8 of it
                // away, from 5 on it is at the object's own position.
                const double k = std::max(1.0 - m_scale / 5.0, 0.0);
                DrawCentredIcon(display, m_driverSkin, object->GetSignalState(),
                                Project(MiniMapPoint{at.x + k * lateral.x, at.y + k * lateral.y, at.z}),
                                s * 12.0f * m_viewScale);
            }
            break;
        case MiniMapObject::Kind::TrackMark:
        case MiniMapObject::Kind::SecondMarker:
            if (m_scale > 0.4f && m_displayTrackmarks)
                DrawTrackMarkIcon(display, *object, e);
            break;
        case MiniMapObject::Kind::Trigger:
            if (m_scale > 0.4f && m_displayTriggers)
                DrawCentredIcon(display, m_trackIcons, 0,
                                Project(MiniMapPoint{at.x + lateral.x, at.y + lateral.y, at.z}),
                                e * 12.0f * m_viewScale);
            break;
        default:
            // Kinds without an icon, such as industries and vehicles, become squares. A colour
            // from GetColour is brightened by half, which can take it above 1.
            if (m_scale > 1.0f && m_displayTerrainObjects) {
                float rgb[3] = {1.0f, 1.0f, 1.0f};
                const bool hasSpec = object->GetColour(rgb);
                const float colour[4] = {hasSpec ? rgb[0] * 1.5f : 1.0f, hasSpec ? rgb[1] * 1.5f : 1.0f,
                                         hasSpec ? rgb[2] * 1.5f : 1.0f, aSq};
                AddObjectSquare(at, object->GetYaw(), colour);
            }
            break;
        }
    }
    // Sent after the loop, so the squares lie above the icons.
    if (m_objectSquareCount > 0)
        FlushObjectSquares(display);
}

// ---- labels and trains ------------------------------------------------------------

bool IMiniMap::HoverTestSquare(MiniMapObject& object, UIPoint p, UIPoint u, float g)
{
    // The corners are laid out as in JunctionQuad, with g as half a side along the unit direction
    // u. A hit replaces the candidate, so callers test only while there is none.
    const UIPoint corners[4] = {{p.x - g * u.x - g * u.y, p.y - g * u.y + g * u.x},
                                {p.x - g * u.x + g * u.y, p.y - g * u.y - g * u.x},
                                {p.x + g * u.x + g * u.y, p.y + g * u.y - g * u.x},
                                {p.x + g * u.x - g * u.y, p.y + g * u.y + g * u.x}};
    if (InsideQuad(corners, m_pointerPos)) {
        m_hoverCandidate = &object;
        return true;
    }
    return false;
}

void IMiniMap::CollectObjectLabels(DisplayInterface& display)
{
    TTFont* font = LabelFont();
    if (m_scale > 0.08f) {
        // The clamp gives 1/6 up to a scale of about 1.19 and 1/3 from about 2.3.
        const float b = std::clamp((m_scale - 0.08f) / 10.0f * 1.5f, 1.0f / 6.0f, 1.0f / 3.0f) * m_labelScale;
        const bool trackside = m_displayTracksideLabels && m_scale > 0.4f;
        // The set gives an object one label even if the query returns it twice. It is ordered by
        // address, which also decides the order of object labels with an equal y.
        std::set<MiniMapObject*> candidates;
        for (MiniMapObject* object : m_world->QueryObjects(m_visibleArea)) {
            const MiniMapObject::Kind kind = object->GetKind();
            // Read again for each object, so the first hit ends the testing; a junction hit while
            // its icon was drawn has already ended it.
            const bool hoverTest = !m_hoverCandidate && m_hoverTesting;
            const UIPoint p = Project(object->GetPosition());
            switch (kind) {
            case MiniMapObject::Kind::TrackMark:
            case MiniMapObject::Kind::SecondMarker:
                if (trackside && m_displayTrackmarks)
                    candidates.insert(object);
                break;
            case MiniMapObject::Kind::Signal:
                if (trackside && m_displaySignals)
                    candidates.insert(object);
                break;
            case MiniMapObject::Kind::Junction:
                if (trackside && m_displayJunctions)
                    candidates.insert(object);
                break;
            case MiniMapObject::Kind::Trigger:
                if (trackside && m_displayTriggers)
                    candidates.insert(object);
                break;
            case MiniMapObject::Kind::Industry:
                if (m_displayIndustryNames) {
                    if (hoverTest)
                        HoverTestSquare(*object, p, UIPoint{0.0f, -1.0f}, 48.0f * b);
                    candidates.insert(object);
                }
                break;
            case MiniMapObject::Kind::Vehicle:
                // Vehicles are only tested for the pointer here; DrawConsists adds the names of
                // their trains.
                if (hoverTest) {
                    const MiniMapPoint at = object->GetPosition(), t = object->GetTangent();
                    const UIPoint d = Project(MiniMapPoint{at.x + t.x, at.y + t.y, at.z});
                    HoverTestSquare(*object, p, Normalised(UIPoint{d.x - p.x, d.y - p.y}), 48.0f * b);
                }
                break;
            case MiniMapObject::Kind::Other:
                if (m_displayNamedObjects)
                    candidates.insert(object);
                break;
            }
        }
        for (MiniMapObject* object : candidates) {
            const std::string name = object->GetDisplayName();
            if (name.empty())
                continue;
            MiniMapPoint at = object->GetPosition();
            if (object->GetKind() == MiniMapObject::Kind::Signal) {
                const MiniMapPoint lateral = object->GetLateralOffset();
                // Twice the lateral offset puts the label further out than the icon, which is
                // moved by less than one.
                at.x += 2.0 * lateral.x;
                at.y += 2.0 * lateral.y;
            }
            const UIPoint p = Project(at);
            // The box has to hold the whole text, so the widest line and the number of lines are
            // needed. A line break at the end counts as one more line.
            size_t lines = 1;
            float widest = 0.0f;
            size_t from = 0;
            while (true) {
                const size_t to = name.find('\n', from);
                const std::string line = name.substr(from, to == std::string::npos ? std::string::npos : to - from);
                if (font)
                    widest = std::max(widest, float(font->MeasureText(line.c_str(), -1)));
                if (to == std::string::npos)
                    break;
                ++lines;
                from = to + 1;
            }
            const float cell = font ? float(font->GetHeight()) : 12.0f;
            m_labels.AddLabel(Zel::PString(name.c_str()), p, UIPoint{p.x + 10.0f * m_labelScale, p.y},
                              3.0f * cell * b * float(lines), widest * b, b);
        }
    }
    // Outside the scale test, because train names are in the list at any scale.
    m_labels.ResolveOverlaps();
    m_labels.Draw(display, font);
}

void IMiniMap::DrawConsists(DisplayInterface& display)
{
    if (m_scale > 0.15f) {
        m_nearestVehicle = nullptr;
        float nearest = 1e30f;
        double sumX = 0.0, sumY = 0.0;
        int32_t counted = 0;
        for (MiniMapVehicle* v : m_world->GetVehicles()) {
            const MiniMapPoint at = v->GetPosition(), f = v->GetFacing();
            const MiniMapPoint front{at.x + f.x * v->GetFrontExtent(), at.y + f.y * v->GetFrontExtent(), at.z};
            const MiniMapPoint back{at.x - f.x * v->GetBackExtent(), at.y - f.y * v->GetBackExtent(), at.z};
            const UIPoint F = Project(front), K = Project(back);
            const UIPoint V{F.x - K.x, F.y - K.y};
            const float L = std::sqrt(V.x * V.x + V.y * V.y);
            const UIPoint u = L > 0.0f ? UIPoint{V.x / L, V.y / L} : UIPoint{0.0f, 0.0f};
            // Half the width is a tenth of the length: a vehicle 50 long is drawn 10 wide. With a
            // length of zero the shape shrinks to a point.
            const float q = 0.1f * L;
            const float gx = q * u.x, gy = q * u.y;
            float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            // The followed train turns green, and the middles of its vehicles are summed for the
            // new centre.
            if (m_followedVehicle && v->GetTrain() == m_followedVehicle->GetTrain()) {
                colour[0] = colour[2] = 0.0f;
                sumX += (front.x + back.x) / 2.0;
                sumY += (front.y + back.y) / 2.0;
                ++counted;
            }
            // Comes after the green, so a derailed vehicle of the followed train is red.
            if (v->IsDerailed()) {
                colour[0] = 1.0f;
                colour[1] = colour[2] = 0.0f;
            }
            const UIPoint p[4] = {
                {F.x - gy, F.y + gx}, {F.x + gy, F.y - gx}, {K.x + gy, K.y - gx}, {K.x - gy, K.y + gx}};
            const UIPoint engine[4] = {{0, 1}, {0, 0.5f}, {1, 0.5f}, {1, 1}};
            const UIPoint car[4] = {{0, 0.5f}, {0, 0}, {1, 0}, {1, 0.5f}};
            SkinCorners(display, m_driverSkin, 3, p, v->IsEngine() ? engine : car, colour);
            const float mx = (F.x + K.x) / 2.0f - m_pointerPos.x, my = (F.y + K.y) / 2.0f - m_pointerPos.y;
            const float distance = std::sqrt(mx * mx + my * my);
            if (distance < nearest) {
                nearest = distance;
                m_nearestVehicle = v;
            }
        }
        // Cleared only after the loop, which compares each vehicle's train with the followed one.
        if (m_followedVehicle && m_followedVehicle->IsDerailed())
            m_followedVehicle = nullptr;
        if (m_nearestVehicle && m_nearestVehicle->IsDerailed())
            m_nearestVehicle = nullptr;
        if (counted > 0) {
            // The view goes to the mean of the vehicle middles: 100 and 140 give 120. The matrices
            // of this frame are already built, so the new centre does not affect what is drawn
            // now.
            m_target = m_centre = MiniMapPoint{sumX / counted, sumY / counted, m_centre.z};
            m_initialViewPending = false;
        }
        // The reach grows with the zoom: at scale 2 the pointer has to be within 20 units of the
        // vehicle's middle.
        if (nearest > 10.0f * m_scale)
            m_nearestVehicle = nullptr;
    }
    TTFont* font = LabelFont();
    // The clamp keeps the size at 1/6 even below a scale of 0.15, where the vehicles themselves
    // are not drawn.
    const float f = std::clamp((m_scale - 0.15f) / 10.0f * 1.5f, 1.0f / 6.0f, 1.0f / 3.0f) * m_labelScale;
    const float cell = font ? float(font->GetHeight()) : 12.0f;
    for (const MiniMapTrain& train : m_world->GetTrains()) {
        const UIPoint m = Project(train.middle);
        const std::string text = train.name;
        const float width = font ? float(font->MeasureText(text.c_str(), -1)) * f : 0.0f;
        m_labels.AddLabel(Zel::PString(text.c_str()), m, UIPoint{m.x + 10.0f * m_labelScale, m.y}, 3.0f * cell * f,
                          width, f);
    }
}
