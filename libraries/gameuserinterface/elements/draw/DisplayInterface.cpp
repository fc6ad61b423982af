/*
 * Maps local shapes to target pixels through a stack of states and hands them to the target as
 * clipped, indexed triangles. Begin sets the bounds of the pass and pushes a working level;
 * AddVertex then transforms with the state current at that moment, and a flush builds the indices,
 * clips, draws and empties the queues. Texture coordinates are fixed when a vertex is queued but
 * the bound texture counts when it is flushed, so bindings and texture mode may change only
 * between shapes.
 */
#include "draw/DisplayInterface.h"

#include "draw/ClipTrianglesToRect.h"
#include "draw/DrawTarget2D.h"
#include "fonts/TTFontTexture.h"

#include "interface/VertexDecl.h"
#include "math/CXColor.h"
#include "system/VoskLog.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace DisplayInterfaceDetail {

// Shared by all contexts and threads, so each message is logged once per process. The two queue
// warnings share one flag: whichever queue fills first silences the other.
std::atomic<bool> g_stackWarned{false};
std::atomic<bool> g_queueWarned{false};

void WarnOnce(std::atomic<bool>& flag, const char* text)
{
    if (!flag.exchange(true))
        VoskLog::LogToCurrent(2, text);
}

} // namespace DisplayInterfaceDetail

DisplayInterface::DisplayInterface() : m_decl(GetVertexDeclP3fC01CT02f()) {}

void DisplayInterface::Begin(int32_t x, int32_t y, int32_t width, int32_t height, DrawTarget2D* target)
{
    // Untextured mode holds the atlas bound to the target (and its lock): a
    // pass that ends or moves on gives it back, or the atlas outlives the
    // target and other threads wait on its lock.
    if (m_solidMode && target != m_target)
        SetTextureMode(true);
    // Dropping to level 0 and forgetting refused pushes keeps unbalanced pushes of one pass out of
    // the next.
    if (!target) {
        m_index = 0;
        m_refusedPushes = 0;
        m_target = nullptr;
        return;
    }
    m_target = target;
    m_viewport[0] = 0;
    m_viewport[1] = 0;
    m_viewport[2] = target->GetWidth();
    m_viewport[3] = target->GetHeight();
    DrawState& s = State();
    s.clipX0 = float(x);
    s.clipY0 = float(y);
    s.clipX1 = float(x + width);
    s.clipY1 = float(y + height);
    s.tx += float(x);
    s.ty += float(y);
    // The level just set up stays below as the parent, so ClipToRect and ResetClip on the working
    // level have the bounds of the pass to fall back on.
    PushState();
}

void DisplayInterface::PushState() { PushStateFrom(0); }

void DisplayInterface::PushStateFrom(uint32_t levelsBelow)
{
    // With 16 states the top index is 15, and a push made there is counted instead of stored, so
    // that its pop does not remove a real level.
    if (m_index + 1 >= kStateCount) {
        ++m_refusedPushes;
        DisplayInterfaceDetail::WarnOnce(DisplayInterfaceDetail::g_stackWarned,
                                         "DisplayInterface::PushState> state stack full; drawing is nested too deep");
        return;
    }
    // Copies an older level to the new top. From level 3, levelsBelow 1 copies level 2, and 5 is
    // held at level 0.
    const uint32_t from = levelsBelow > m_index ? 0 : m_index - levelsBelow;
    m_states[m_index + 1] = m_states[from];
    ++m_index;
}

void DisplayInterface::PopState()
{
    // Refused pushes are the innermost ones, so their pops arrive first and must be used up before
    // a stored level goes.
    if (m_refusedPushes) {
        --m_refusedPushes;
        return;
    }
    if (m_index)
        --m_index;
}

// Takes the values of the level below without popping and drops the vertices queued so far. Level
// 0 has no parent and keeps its values.
void DisplayInterface::RevertState()
{
    m_vertexCount = 0;
    if (m_index)
        m_states[m_index] = m_states[m_index - 1];
}

// The offset is added after scale and rotation but before zoom: with zoom 2, moving by 5 shifts
// the drawing by 10 pixels, whatever the scale is.
void DisplayInterface::Translate(float dx, float dy)
{
    State().tx += dx;
    State().ty += dy;
}

void DisplayInterface::Scale(float sx, float sy)
{
    State().scaleX *= sx;
    State().scaleY *= sy;
}

// Unlike Scale, this also stretches the translation already set.
void DisplayInterface::Zoom(float zx, float zy)
{
    State().zoomX *= zx;
    State().zoomY *= zy;
}

// The turn applies to local points before the linear part already there. From the identity, a
// quarter turn sends (1, 0) to (0, 1), which is clockwise where y points down.
void DisplayInterface::Rotate(float angle)
{
    DrawState& s = State();
    const float c = std::cos(angle);
    const float n = std::sin(angle);
    // Each pair of results needs both old values, so all four are computed before any is stored.
    const float m00 = s.m00 * c + s.m10 * n;
    const float m10 = s.m10 * c - s.m00 * n;
    const float m01 = s.m01 * c + s.m11 * n;
    const float m11 = s.m11 * c - s.m01 * n;
    s.m00 = m00;
    s.m10 = m10;
    s.m01 = m01;
    s.m11 = m11;
}

// Mirrors about the local origin, not the middle of the shape: x = 10 lands where -10 did, so a
// caller has to translate by the width to stay in place.
void DisplayInterface::FlipHorizontal()
{
    State().m00 = -State().m00;
    State().m10 = -State().m10;
}

// Moves the scale into the zoom while points keep their place. With scale 2, tx 10 and zoom 1, x =
// 3 maps to 16; afterwards tx is 5 and zoom 2, and (3 + 5) * 2 is 16 again. Under a rotation this
// holds only if both scales are equal. Later translations are then stretched by the old scale too.
void DisplayInterface::FoldScale()
{
    DrawState& s = State();
    // A zero scale has nothing to fold into the zoom.
    if (s.scaleX != 0.0f) {
        s.zoomX *= s.scaleX;
        s.tx /= s.scaleX;
        s.scaleX = 1.0f;
    }
    if (s.scaleY != 0.0f) {
        s.zoomY *= s.scaleY;
        s.ty /= s.scaleY;
        s.scaleY = 1.0f;
    }
}

void DisplayInterface::MultiplyOpacity(float factor) { State().opacity *= factor; }

UIPoint DisplayInterface::MapToTarget(float x, float y, bool snap) const
{
    const DrawState& s = State();
    const float sx = x * s.scaleX;
    const float sy = y * s.scaleY;
    float X = (s.m00 * sx + s.m10 * sy + s.tx) * s.zoomX;
    float Y = (s.m01 * sx + s.m11 * sy + s.ty) * s.zoomY;
    const float (&p)[4][4] = s.projection;
    const float px = X * p[0][0] + Y * p[1][0] + s.depth * p[2][0] + p[3][0];
    const float py = X * p[0][1] + Y * p[1][1] + s.depth * p[2][1] + p[3][1];
    const float pw = X * p[0][3] + Y * p[1][3] + s.depth * p[2][3] + p[3][3];
    // Perspective divide. The identity projection gives pw = 1 and changes nothing; a zero pw
    // skips the division.
    X = pw != 0.0f ? px / pw : px;
    Y = pw != 0.0f ? py / pw : py;
    if (!snap)
        return UIPoint{X, Y};
    if (m_target)
        return UIPoint{float(std::floor(double(X))), float(std::floor(double(Y)))};
    // Without a target a small bias lifts values just short of a whole pixel: 4.9995 becomes 5
    // here but 4 when a target is set.
    return UIPoint{float(std::floor(double(X) + 0.001)), float(std::floor(double(Y) + 0.001))};
}

bool DisplayInterface::ClipToRect(float x0, float y0, float x1, float y1)
{
    DrawState& s = State();
    auto map = [&s](float x, float y) {
        const float sx = x * s.scaleX;
        const float sy = y * s.scaleY;
        return UIPoint{(s.m00 * sx + s.m10 * sy + s.tx) * s.zoomX, (s.m01 * sx + s.m11 * sy + s.ty) * s.zoomY};
    };
    UIPoint a = map(x0, y0);
    UIPoint b = map(x1, y1);
    a.x += float(m_viewport[0]);
    a.y += float(m_viewport[1]);
    b.x += float(m_viewport[0]);
    b.y += float(m_viewport[1]);
    // With a rotation or flip the corners may swap: the clip is the box they span.
    const float nx0 = std::min(a.x, b.x);
    const float nx1 = std::max(a.x, b.x);
    const float ny0 = std::min(a.y, b.y);
    const float ny1 = std::max(a.y, b.y);
    const DrawState& parent = Parent();
    s.clipX0 = std::max(nx0, parent.clipX0);
    s.clipY0 = std::max(ny0, parent.clipY0);
    s.clipX1 = std::min(nx1, parent.clipX1);
    s.clipY1 = std::min(ny1, parent.clipY1);
    // Keeps the ends in order when nothing overlaps: a parent ending at 100 and a request for
    // 120..150 leave the empty range 120..120.
    if (s.clipX0 > s.clipX1)
        s.clipX1 = s.clipX0;
    if (s.clipY0 > s.clipY1)
        s.clipY1 = s.clipY0;
    // Truncates as Submit does, so the answer matches what can be drawn: 10.2..10.9 covers no
    // whole pixel and gives false.
    return int32_t(s.clipX0) < int32_t(s.clipX1) && int32_t(s.clipY0) < int32_t(s.clipY1);
}

void DisplayInterface::ResetClip()
{
    const DrawState& parent = Parent();
    DrawState& s = State();
    s.clipX0 = parent.clipX0;
    s.clipY0 = parent.clipY0;
    s.clipX1 = parent.clipX1;
    s.clipY1 = parent.clipY1;
}

// Undoes zoom, translation, linear part and scale in that order; the projection is not undone. The
// transposed matrix serves as the inverse, which holds because Rotate and FlipHorizontal keep the
// axes at unit length and right angles. A zero zoom or scale yields 0 for its step instead of
// dividing.
UIPoint DisplayInterface::FromScreen(UIPoint screen) const
{
    const DrawState& s = State();
    const float x = (s.zoomX != 0.0f ? screen.x / s.zoomX : 0.0f) - s.tx;
    const float y = (s.zoomY != 0.0f ? screen.y / s.zoomY : 0.0f) - s.ty;
    const float lx = s.m00 * x + s.m01 * y;
    const float ly = s.m10 * x + s.m11 * y;
    return UIPoint{s.scaleX != 0.0f ? lx / s.scaleX : 0.0f, s.scaleY != 0.0f ? ly / s.scaleY : 0.0f};
}

UIPoint DisplayInterface::GetClipOrigin() const
{
    const DrawState& s = State();
    return FromScreen(UIPoint{s.clipX0 - float(m_viewport[0]), s.clipY0 - float(m_viewport[1])});
}

UIPoint DisplayInterface::GetClipEnd() const
{
    const DrawState& s = State();
    return FromScreen(UIPoint{s.clipX1 - float(m_viewport[0]), s.clipY1 - float(m_viewport[1])});
}

// Conversion to whole numbers cuts towards zero, so -0.5 becomes 0. Under a flip or rotation the
// first corner can lie beyond the second.
UIClipRect DisplayInterface::GetClipRectLocal() const
{
    const UIPoint a = GetClipOrigin();
    const UIPoint b = GetClipEnd();
    return UIClipRect{int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y)};
}

bool DisplayInterface::HitTestLocal(UIPoint screen, const UIBox2D& box) const
{
    if (box.x0 > box.x1 || box.y0 > box.y1)
        return false;
    const UIPoint p = FromScreen(screen);
    return p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1;
}

// The local length of one target pixel, for lines that must stay one pixel wide: scale 2 and zoom
// 2 give 0.25. Rotation and projection are ignored.
UIPoint DisplayInterface::GetPixelSize() const
{
    const DrawState& s = State();
    const float dx = s.scaleX * s.zoomX;
    const float dy = s.scaleY * s.zoomY;
    return UIPoint{dx != 0.0f ? 1.0f / dx : 0.0f, dy != 0.0f ? 1.0f / dy : 0.0f};
}

// Remembers the last colour, since the corners of a shape often share one. The cache starts at -1
// in all channels, which no colour within 0..1 matches, so the first one is packed.
uint32_t DisplayInterface::PackColour(float r, float g, float b, float a)
{
    if (r == m_colourCache[0] && g == m_colourCache[1] && b == m_colourCache[2] && a == m_colourCache[3])
        return m_packedCache;
    CXColor colour;
    colour.SetRGBA(r, g, b, a);
    m_colourCache[0] = r;
    m_colourCache[1] = g;
    m_colourCache[2] = b;
    m_colourCache[3] = a;
    m_packedCache = colour.ToRGBA32();
    return m_packedCache;
}

void DisplayInterface::AddVertex(float x, float y, float u, float v, float r, float g, float b, float a)
{
    if (m_vertexCount >= kVertexCapacity) {
        DisplayInterfaceDetail::WarnOnce(DisplayInterfaceDetail::g_queueWarned,
                                         "DisplayInterface::AddVertex> vertex queue full; the excess is dropped");
        return;
    }
    const UIPoint p = MapToTarget(x, y, true);
    UIVertex& out = m_vertices[m_vertexCount++];
    out.x = p.x;
    out.y = p.y;
    out.z = State().depth;
    out.colour = PackColour(r, g, b, a * State().opacity);
    // Squeezes 0..1 into the atlas cell, given as origin and extent: u = 0.5 with origin 0.25 and
    // extent 0.5 gives 0.5. Without the clamp a coordinate could reach neighbouring glyphs.
    if (m_uvRemap) {
        u = std::clamp(u, 0.0f, 1.0f);
        v = std::clamp(v, 0.0f, 1.0f);
        u = m_uvWindow[0] + u * m_uvWindow[2];
        v = m_uvWindow[1] + v * m_uvWindow[3];
    }
    out.u = u;
    out.v = v;
}

// Indices count from the first vertex queued since the last flush, so a caller batching several
// shapes adds GetVertexCount() as it stood before each shape.
void DisplayInterface::AppendIndex(uint16_t index)
{
    if (m_indexCount >= kIndexCapacity) {
        DisplayInterfaceDetail::WarnOnce(DisplayInterfaceDetail::g_queueWarned,
                                         "DisplayInterface::AppendIndex> index queue full; the excess is dropped");
        return;
    }
    m_indices[m_indexCount++] = index;
}

// Fans from vertex 0, so the outline must be convex or at least wholly visible from that corner.
// Four vertices give 0,1,2 and 0,2,3. From an empty index queue there is room for 2048 triangles,
// so vertices past the first 2050 are not drawn.
void DisplayInterface::FlushPolygon(bool clip)
{
    for (uint32_t i = 2; i < m_vertexCount && m_indexCount + 3 <= kIndexCapacity; ++i) {
        m_indices[m_indexCount++] = 0;
        m_indices[m_indexCount++] = uint16_t(i - 1);
        m_indices[m_indexCount++] = uint16_t(i);
    }
    Submit(clip);
}

void DisplayInterface::FlushStrip(bool clip)
{
    for (uint32_t i = 2; i < m_vertexCount && m_indexCount + 3 <= kIndexCapacity; ++i) {
        m_indices[m_indexCount++] = uint16_t(i - 2);
        // Every second triangle swaps its last two corners so that all wind the same way: 0,1,2 is
        // followed by 1,3,2.
        if (i % 2 == 0) {
            m_indices[m_indexCount++] = uint16_t(i - 1);
            m_indices[m_indexCount++] = uint16_t(i);
        } else {
            m_indices[m_indexCount++] = uint16_t(i);
            m_indices[m_indexCount++] = uint16_t(i - 1);
        }
    }
    Submit(clip);
}

void DisplayInterface::FlushIndexed(bool clip) { Submit(clip); }

// Common end of the flushes. The queues are emptied even when nothing was drawn, because the next
// shape numbers its vertices from 0.
void DisplayInterface::Submit(bool clip)
{
    const bool draw = m_target && m_vertexCount >= 3 && m_indexCount >= 3;
    if (draw) {
        uint32_t vertices = m_vertexCount;
        uint32_t indices = m_indexCount;
        bool keep = true;
        if (clip) {
            const DrawState& s = State();
            const UIClipRect rect{int32_t(s.clipX0), int32_t(s.clipY0), int32_t(s.clipX1), int32_t(s.clipY1)};
            // Cut corners go behind the queued vertices in the same arrays. If they do not fit,
            // the whole flush is skipped.
            keep = ClipTrianglesToRect(m_vertices, vertices, kVertexCapacity, m_indices, indices, kIndexCapacity,
                                       rect);
        }
        if (keep)
            m_target->DrawIndexed(m_decl, m_vertices, vertices, m_indices, indices);
    }
    m_vertexCount = 0;
    m_indexCount = 0;
}

// Takes target pixels: transform and opacity are not applied, but the clip is. Local arrays leave
// queued vertices untouched. Textured mode is on afterwards, whichever mode the caller was in.
void DisplayInterface::FillRectPixels(float x0, float y0, float x1, float y1, float r, float g, float b, float a)
{
    SetTextureMode(false);
    CXColor colour;
    colour.SetRGBA(r, g, b, a);
    const uint32_t packed = colour.ToRGBA32();
    const float u = m_uvWindow[0];
    const float v = m_uvWindow[1];
    UIVertex vertices[16];
    uint16_t indices[32] = {0, 1, 2, 0, 2, 3};
    vertices[0] = UIVertex{x0, y0, 0.0f, packed, u, v};
    vertices[1] = UIVertex{x1, y0, 0.0f, packed, u, v};
    vertices[2] = UIVertex{x1, y1, 0.0f, packed, u, v};
    vertices[3] = UIVertex{x0, y1, 0.0f, packed, u, v};
    uint32_t vertexCount = 4;
    uint32_t indexCount = 6;
    const DrawState& s = State();
    const UIClipRect rect{int32_t(s.clipX0), int32_t(s.clipY0), int32_t(s.clipX1), int32_t(s.clipY1)};
    if (m_target && ClipTrianglesToRect(vertices, vertexCount, 16, indices, indexCount, 32, rect))
        m_target->DrawIndexed(m_decl, vertices, vertexCount, indices, indexCount);
    SetTextureMode(true);
}

void DisplayInterface::SetTextureMode(bool textured)
{
    // Repeating the current mode must not bind or unbind the atlas a second time.
    if (m_solidMode == !textured)
        return;
    TTFontTexture& atlas = TTFontTexture::Get();
    if (textured) {
        m_solidMode = false;
        // Needs the target the atlas was bound to, which is why Begin leaves untextured mode
        // before it replaces m_target.
        atlas.Unbind(m_target);
        m_uvRemap = false;
        return;
    }
    m_solidMode = true;
    atlas.Lock();
    float cell[4];
    // The white cell is made on first need. Its texels are opaque white, so the vertex colour
    // comes through unchanged.
    if (!atlas.Find(TTFontTexture::kWhiteCellKey, cell[0], cell[1], cell[2], cell[3])) {
        uint32_t white[16];
        std::fill(std::begin(white), std::end(white), 0xFFFFFFFFu);
        atlas.Add(TTFontTexture::kWhiteCellKey, 4, 4, white);
        if (!atlas.Find(TTFontTexture::kWhiteCellKey, cell[0], cell[1], cell[2], cell[3])) {
            atlas.Unlock();
            return;
        }
    }
    atlas.Bind(m_target, "DisplayInterface::SetTextureMode");
    m_uvRemap = true;
    for (int i = 0; i < 4; ++i)
        m_uvWindow[i] = cell[i];
    atlas.Unlock();
}

// Sets up a fresh context with the current transform but a clip as large as the target; queues and
// texture mode are not carried over. The other context must not be this one, as it is reset before
// anything is read.
void DisplayInterface::CreateSubContext(DisplayInterface& other) const
{
    other = DisplayInterface();
    other.m_target = m_target;
    other.m_viewport[0] = 0;
    other.m_viewport[1] = 0;
    other.m_viewport[2] = m_target ? m_target->GetWidth() : 0;
    other.m_viewport[3] = m_target ? m_target->GetHeight() : 0;
    DrawState& s = other.State();
    s = State();
    s.clipX0 = float(other.m_viewport[0]);
    s.clipY0 = float(other.m_viewport[1]);
    s.clipX1 = float(other.m_viewport[0] + other.m_viewport[2]);
    s.clipY1 = float(other.m_viewport[1] + other.m_viewport[3]);
    // Translation is multiplied by the zoom later, so the viewport offset is divided by it first:
    // 20 pixels at zoom 2 add 10.
    if (State().zoomX != 0.0f)
        s.tx += float(m_viewport[0]) / State().zoomX;
    if (State().zoomY != 0.0f)
        s.ty += float(m_viewport[1]) / State().zoomY;
    other.PushState();
}

// Expects empty queues, since leftover vertices would join the fan, and textured mode, since the
// remap would squeeze the image coordinates into the white cell.
void DisplayInterface::DrawSkinQuad(TextureGroup& skin, int32_t slot, float x0, float y0, float x1, float y1,
                                    const float* c)
{
    DrawTarget2D* target = GetTarget();
    if (!skin.IsTextureLoaded(slot) || !target || !target->BindSkin(skin, slot))
        return;
    AddVertex(x0, y0, 0, 0, c[0], c[1], c[2], c[3]);
    AddVertex(x1, y0, 1, 0, c[0], c[1], c[2], c[3]);
    AddVertex(x1, y1, 1, 1, c[0], c[1], c[2], c[3]);
    AddVertex(x0, y1, 0, 1, c[0], c[1], c[2], c[3]);
    FlushPolygon(true);
    // The quad must be flushed before the skin is released, because drawing uses the texture bound
    // at that moment.
    target->ResetSkin(skin);
}

// True means the target accepted the picture, even if the clip then left nothing of the quad. The
// queues must be empty on entry, as for DrawSkinQuad.
bool DisplayInterface::DrawPictureQuad(const uint32_t* texels, int32_t width, int32_t height, const float x[4],
                                       const float y[4], const float u[4], const float v[4], const float* c)
{
    DrawTarget2D* target = GetTarget();
    if (!target || !target->BindPicture(texels, width, height))
        return false;
    for (int i = 0; i < 4; ++i)
        AddVertex(x[i], y[i], u[i], v[i], c[0], c[1], c[2], c[3]);
    FlushPolygon(true);
    target->ResetPicture();
    return true;
}
