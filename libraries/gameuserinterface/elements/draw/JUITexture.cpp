/*
 * Draws nine-slice regions as textured quads, clipped in software. SetDrawContext with a display
 * takes the lock, publishes the display and pushes its clip; Draw then binds the skin, cuts source
 * and destination into nine matching parts and sends them through DrawTiled or straight to
 * DrawPiece, which clips each quad and emits its vertices. SetDrawContext with null undoes this,
 * so the two calls must come in pairs on one thread.
 */
#include "draw/JUITexture.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace JUITextureDetail {

// Recursive because Draw locks it again on the thread that already holds it from SetDrawContext.
std::recursive_mutex g_lock;
DisplayInterface* g_display = nullptr;
// SetDrawContext cuts each new clip to the one below before pushing it, so testing against the top
// entry is enough.
std::vector<UIClipRect> g_clips;

// A reversed rectangle counts as empty too.
bool Empty(const UIClipRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

// The rectangle cut to the top of the clip stack, its orientation kept.
UIClipRect ClipToStack(UIClipRect r)
{
    if (g_clips.empty())
        return r;
    const bool flipX = r.x0 > r.x1;
    const bool flipY = r.y0 > r.y1;
    if (flipX)
        std::swap(r.x0, r.x1);
    if (flipY)
        std::swap(r.y0, r.y1);
    const UIClipRect& c = g_clips.back();
    UIClipRect q{std::max(r.x0, c.x0), std::max(r.y0, c.y0), std::min(r.x1, c.x1), std::min(r.y1, c.y1)};
    // Clips that do not overlap become a zero rectangle; pushed on the stack, it makes later
    // pieces come out empty as well.
    if (Empty(q))
        return UIClipRect{0, 0, 0, 0};
    if (flipX)
        std::swap(q.x0, q.x1);
    if (flipY)
        std::swap(q.y0, q.y1);
    return q;
}

// What the quads of one Draw call have in common. The region is held by reference, so a Piece must
// not outlive that call.
struct Piece
{
    const JUITexture& region;
    float colour[4];
    int32_t textureWidth;
    int32_t textureHeight;
};

// Clips the destination and trims the source in proportion, so that clipping cuts the image off
// instead of squeezing it.
void DrawPiece(const Piece& piece, UIClipRect s, const UIClipRect& d)
{
    const UIClipRect q = ClipToStack(d);
    if (Empty(q))
        return;
    const int32_t dw = d.x1 - d.x0;
    const int32_t dh = d.y1 - d.y0;
    const int32_t sw = s.x1 - s.x0;
    const int32_t sh = s.y1 - s.y0;
    if (dw != 0) {
        // With a destination of 0..100, a source of 0..50 and a clip starting at 20, the source
        // start moves by 20 * 50 / 100 = 10. Multiplying before dividing keeps the integer result
        // from collapsing to 0.
        s.x0 += (q.x0 - d.x0) * sw / dw;
        s.x1 += (q.x1 - d.x1) * sw / dw;
    } else {
        s.x0 += q.x0 - d.x0;
        s.x1 += q.x1 - d.x1;
    }
    if (dh != 0) {
        s.y0 += (q.y0 - d.y0) * sh / dh;
        s.y1 += (q.y1 - d.y1) * sh / dh;
    } else {
        s.y0 += q.y0 - d.y0;
        s.y1 += q.y1 - d.y1;
    }
    const float tw = float(piece.textureWidth);
    const float th = float(piece.textureHeight);
    float uv[4][2];
    // Here the rectangle's x runs along the texture's height. Going right on the screen walks v
    // from s.x1 back to s.x0, and going down walks u from s.y0 to s.y1: a quarter turn.
    if (piece.region.flags & JUITexture::kTransposed) {
        const float c[4][2] = {{float(s.y0) / tw, float(s.x1) / th},
                               {float(s.y0) / tw, float(s.x0) / th},
                               {float(s.y1) / tw, float(s.x0) / th},
                               {float(s.y1) / tw, float(s.x1) / th}};
        std::copy(&c[0][0], &c[0][0] + 8, &uv[0][0]);
    } else {
        const float c[4][2] = {{float(s.x0) / tw, float(s.y0) / th},
                               {float(s.x1) / tw, float(s.y0) / th},
                               {float(s.x1) / tw, float(s.y1) / th},
                               {float(s.x0) / tw, float(s.y1) / th}};
        std::copy(&c[0][0], &c[0][0] + 8, &uv[0][0]);
    }
    const float* k = piece.colour;
    DisplayInterface& display = *g_display;
    // The corners go round from the upper left to the upper right, lower right and lower left, the
    // order in which uv was filled.
    display.AddVertex(float(q.x0), float(q.y0), uv[0][0], uv[0][1], k[0], k[1], k[2], k[3]);
    display.AddVertex(float(q.x1), float(q.y0), uv[1][0], uv[1][1], k[0], k[1], k[2], k[3]);
    display.AddVertex(float(q.x1), float(q.y1), uv[2][0], uv[2][1], k[0], k[1], k[2], k[3]);
    display.AddVertex(float(q.x0), float(q.y1), uv[3][0], uv[3][1], k[0], k[1], k[2], k[3]);
    display.FlushPolygon(false);
}

// Covers d with copies of s along the axes asked for; along the others one tile spans the whole
// destination, so DrawPiece stretches it.
void DrawTiled(const Piece& piece, const UIClipRect& s, const UIClipRect& d, bool across, bool down)
{
    if (Empty(d))
        return;
    int32_t tileW = s.x1 - s.x0;
    int32_t tileH = s.y1 - s.y0;
    int32_t columns = 1;
    int32_t rows = 1;
    // Rounds up so that a partial tile is counted: 100 pixels of 30-pixel tiles give (100 + 29) /
    // 30 = 4. A source without positive width falls back to stretching and so is never a divisor.
    if (across && tileW > 0)
        columns = (d.x1 - d.x0 + tileW - 1) / tileW;
    else
        tileW = d.x1 - d.x0;
    if (down && tileH > 0)
        rows = (d.y1 - d.y0 + tileH - 1) / tileH;
    else
        tileH = d.y1 - d.y0;
    // A tiny source over a huge destination is not worth millions of quads.
    columns = std::min(columns, 4096);
    rows = std::min(rows, 4096);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            UIClipRect pd{d.x0 + column * tileW, d.y0 + row * tileH, d.x0 + (column + 1) * tileW,
                          d.y0 + (row + 1) * tileH};
            UIClipRect ps = s;
            // The last of those four tiles would span 90..120. It is cut to 100 and its source
            // loses the same 20 pixels, so the pattern keeps its scale.
            if (across && pd.x1 > d.x1) {
                ps.x1 -= pd.x1 - d.x1;
                pd.x1 = d.x1;
            }
            if (down && pd.y1 > d.y1) {
                ps.y1 -= pd.y1 - d.y1;
                pd.y1 = d.y1;
            }
            DrawPiece(piece, ps, pd);
        }
    }
}

} // namespace JUITextureDetail

void JUITexture::SetDrawContext(DisplayInterface* display)
{
    using namespace JUITextureDetail;
    if (display) {
        // The lock stays held after this returns and is released by the call with null, which
        // therefore must follow on the same thread.
        g_lock.lock();
        g_display = display;
        UIClipRect clip = display->GetClipRectLocal();
        if (!g_clips.empty())
            clip = ClipToStack(clip);
        g_clips.push_back(clip);
        return;
    }
    // Cleared before the unlock, so a Draw from another thread finds no display and returns.
    g_display = nullptr;
    if (!g_clips.empty())
        g_clips.pop_back();
    g_lock.unlock();
}

void JUITexture::Draw(const JUITexture& e, const UIClipRect& dest, float alpha)
{
    using namespace JUITextureDetail;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!e.group || !g_display || dest.x0 >= dest.x1 || dest.y0 >= dest.y1)
        return;
    DrawTarget2D* target = g_display->GetTarget();
    int32_t tw = 0;
    int32_t th = 0;
    if (!target || !target->BindSkin(*e.group, e.textureIndex, &tw, &th))
        return;
    // The product is taken in 64 bits so that two large sides cannot overflow. The bind has
    // succeeded by now, so this exit has to reset the skin as well.
    if (int64_t(tw) * int64_t(th) <= 0) {
        target->ResetSkin(*e.group);
        return;
    }
    // The four cut lines across the source: sourceX 10, width 30 and insets of 8 give 10, 18, 32
    // and 40.
    int32_t x0 = e.sourceX, x3 = e.sourceX + e.sourceWidth, x1 = x0 + e.insetLeft, x2 = x3 - e.insetRight;
    int32_t y0 = e.sourceY, y3 = e.sourceY + e.sourceHeight, y1 = y0 + e.insetTop, y2 = y3 - e.insetBottom;
    if (e.flags & kSwapColumns)
        std::swap(x1, x2);
    if (e.flags & kSwapRows)
        std::swap(y1, y2);
    if (e.flags & kTransposed) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    // Halving applies to the destination borders only: an 8-pixel source inset is drawn 4 pixels
    // wide, and one of 7 gives 3.
    const int32_t k = (e.flags & kHalfBorders) ? 2 : 1;
    const int32_t X1 = dest.x0 + e.insetLeft / k;
    const int32_t X2 = dest.x1 - e.insetRight / k;
    const int32_t Y1 = dest.y0 + e.insetTop / k;
    const int32_t Y2 = dest.y1 - e.insetBottom / k;
    const int32_t L = dest.x0, T = dest.y0, R = dest.x1, B = dest.y1;
    Piece piece{e, {e.colour[0], e.colour[1], e.colour[2], e.colour[3] * alpha}, tw, th};
    // The middle strips vanish when the destination is too small: 0..10 with insets of 8 gives X1
    // = 8 and X2 = 2, which DrawTiled rejects as empty.
    DrawTiled(piece, {x1, y0, x2, y1}, {X1, T, X2, Y1}, (e.flags & kRepeatTopBottom) != 0, false);
    DrawTiled(piece, {x1, y2, x2, y3}, {X1, Y2, X2, B}, (e.flags & kRepeatTopBottom) != 0, false);
    DrawTiled(piece, {x0, y1, x1, y2}, {L, Y1, X1, Y2}, false, (e.flags & kRepeatLeftRight) != 0);
    DrawTiled(piece, {x2, y1, x3, y2}, {X2, Y1, R, Y2}, false, (e.flags & kRepeatLeftRight) != 0);
    // Source and destination pairs for the corners, which are drawn as single pieces whatever the
    // repeat flags say.
    const UIClipRect corners[4][2] = {
        {{x0, y0, x1, y1}, {L, T, X1, Y1}},
        {{x2, y0, x3, y1}, {X2, T, R, Y1}},
        {{x0, y2, x1, y3}, {L, Y2, X1, B}},
        {{x2, y2, x3, y3}, {X2, Y2, R, B}},
    };
    for (const auto& corner : corners)
        if (!Empty(corner[1]))
            DrawPiece(piece, corner[0], corner[1]);
    DrawTiled(piece, {x1, y1, x2, y2}, {X1, Y1, X2, Y2}, (e.flags & kRepeatCentreAcross) != 0,
              (e.flags & kRepeatCentreDown) != 0);
    // Ends the binding made above, so that later drawing on the target does not sample this skin.
    target->ResetSkin(*e.group);
}
