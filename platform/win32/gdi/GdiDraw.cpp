// Rectangles, edges, lines, ellipses, polygons and single pixels.

#include <algorithm>
#include <cmath>
#include <vector>

#include "gdi/GdiLocal.h"

using namespace win32::gdi;

namespace {

// Shifts a logical rectangle by the context's offset without scaling or reordering it. Callers
// that accept swapped corners sort them first.
RECT ToDevice(DC* dc, const RECT& r)
{
    const POINT o = dc->DeviceOffset();
    return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

// A pen dot: one pixel, or a square of the pen's width around it.
void Dot(DC* dc, int x, int y, uint32_t pixel, int width)
{
    if (width <= 1) {
        PlotDevice(dc, x, y, pixel, dc->s.rop2);
        return;
    }
    // Odd widths are centred: 3 covers x - 1 to x + 1. Even widths have their extra pixel on the
    // left and top: 2 covers x - 1 and x.
    const int half = width / 2;
    FillDevice(dc, RECT{x - half, y - half, x - half + width, y - half + width}, pixel, dc->s.rop2);
}

// From (x0, y0) towards (x1, y1), the end point left out.
void Line(DC* dc, POINT a, POINT b, uint32_t pixel, int width)
{
    int x = a.x, y = a.y;
    const int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
    const int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
    // Integer Bresenham with dy kept negative, so one error term serves all directions. From (0,
    // 0) to (3, 1) it starts at 3 - 1 = 2 and visits (0, 0), (1, 0) and (2, 1). Equal end points
    // draw nothing.
    int err = dx + dy;
    while (x != b.x || y != b.y) {
        Dot(dc, x, y, pixel, width);
        // Doubled once, before either step changes err, so both tests judge the same error. When
        // both pass, the move is diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void FillBrush(DC* dc, const RECT& device)
{
    COLORREF c;
    // If BrushColor yields no colour, the area is left untouched, which is how an unfilled shape
    // comes about.
    if (BrushColor(dc, static_cast<HBRUSH>(dc->s.brush), &c))
        FillDevice(dc, device, ToPixel(c), dc->s.rop2);
}

// Spans of a polygon's interior on row y (pixel centres), even-odd or winding.
void PolygonSpans(const std::vector<POINT>& pts, int y, bool winding, std::vector<std::pair<double, int>>& xs)
{
    xs.clear();
    // Vertices have whole coordinates and the sampling line lies half way between them, so a row
    // cannot pass exactly through a vertex.
    const double cy = y + 0.5;
    for (size_t i = 0; i < pts.size(); ++i) {
        const POINT& p = pts[i];
        const POINT& q = pts[(i + 1) % pts.size()];
        // Horizontal edges cross no sampling line, and the slope below would divide by zero for
        // them.
        if (p.y == q.y)
            continue;
        const bool up = q.y < p.y;
        const double y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
        if (cy < y0 || cy >= y1)
            continue;
        // Where the edge meets the row centre. For an edge from (0, 0) to (4, 8) and row 2, x is
        // 2.5 * 4 / 8 = 1.25. The second value records whether the edge runs down (1) or up (-1).
        const double x = p.x + (cy - p.y) * double(q.x - p.x) / double(q.y - p.y);
        xs.emplace_back(x, up ? -1 : 1);
    }
    // Edges are found in vertex order. Polygon takes the crossings two at a time as start and end,
    // which only works from left to right.
    std::sort(xs.begin(), xs.end());
    (void)winding;
}

} // namespace

int FillRect(HDC handle, const RECT* rect, HBRUSH brush)
{
    if (!rect)
        return 0;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    COLORREF c;
    if (!dc || !BrushColor(dc, brush, &c))
        return 0;
    // The context's rop2 is not passed on here, unlike in Rectangle and Ellipse.
    FillDevice(dc, ToDevice(dc, *rect), ToPixel(c));
    return 1;
}

BOOL FillRgn(HDC handle, HRGN region, HBRUSH brush)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    auto* r = Find<RegionObject>(region, Kind::Region);
    COLORREF c;
    if (!dc || !r || !BrushColor(dc, brush, &c))
        return FALSE;
    const POINT o = dc->DeviceOffset();
    // Each rectangle is taken by value, so shifting it to device coordinates leaves the caller's
    // region unchanged.
    for (RECT x : r->rgn.Rects()) {
        OffsetRect(&x, o.x, o.y);
        FillDevice(dc, x, ToPixel(c));
    }
    return TRUE;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush)
{
    if (!rect)
        return 0;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    COLORREF c;
    if (!dc || !BrushColor(dc, brush, &c))
        return 0;
    const RECT r = ToDevice(dc, *rect);
    // An empty rectangle counts as success with nothing to draw; 0 is kept for a bad handle, a
    // null rectangle or a brush without a colour.
    if (r.left >= r.right || r.top >= r.bottom)
        return 1;
    const uint32_t p = ToPixel(c);
    FillDevice(dc, RECT{r.left, r.top, r.right, r.top + 1}, p);
    FillDevice(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, p);
    // The two side strips start one row down and stop one row short, as the corners belong to the
    // top and bottom strips.
    FillDevice(dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, p);
    FillDevice(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, p);
    return 1;
}

BOOL InvertRect(HDC handle, const RECT* rect)
{
    if (!rect)
        return FALSE;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    // R2_NOT looks only at the destination, so the pixel value 0 has no effect. A second call with
    // the same rectangle restores the picture.
    FillDevice(dc, ToDevice(dc, *rect), 0, R2_NOT);
    return TRUE;
}

BOOL DrawFocusRect(HDC handle, const RECT* rect)
{
    if (!rect)
        return FALSE;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    // A dotted frame drawn with XOR, so a second call takes it away.
    const RECT r = ToDevice(dc, *rect);
    const uint32_t white = 0x00FFFFFF;
    for (int x = r.left; x < r.right; x += 2) {
        PlotDevice(dc, x, r.top, white, R2_XORPEN);
        // In a frame one pixel high the top and bottom rows coincide. Plotting both would XOR the
        // same pixel twice and wipe out the dot.
        if (r.bottom - 1 > r.top)
            PlotDevice(dc, x, r.bottom - 1, white, R2_XORPEN);
    }
    // The top and bottom rows are already done, so the sides start at the next dot below the
    // corner and stop before the last row. The test on the right edge guards a one pixel wide
    // frame in the same way.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
        PlotDevice(dc, r.left, y, white, R2_XORPEN);
        if (r.right - 1 > r.left)
            PlotDevice(dc, r.right - 1, y, white, R2_XORPEN);
    }
    return TRUE;
}

BOOL DrawEdge(HDC handle, RECT* rect, UINT edge, UINT flags)
{
    if (!rect)
        return FALSE;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    RECT r = ToDevice(dc, *rect);
    // Draws one ring and then shrinks r on the sides that were asked for, so the next call lands
    // just inside. Two rings on all sides turn (0, 0)-(10, 10) into (2, 2)-(8, 8). Bottom and
    // right are drawn last and so win the corners they share with top and left.
    auto line = [&](int pass, COLORREF topLeft, COLORREF bottomRight) {
        (void)pass;
        if (r.left >= r.right || r.top >= r.bottom)
            return;
        const uint32_t tl = ToPixel(topLeft), br = ToPixel(bottomRight);
        if (flags & BF_TOP)
            FillDevice(dc, RECT{r.left, r.top, r.right, r.top + 1}, tl);
        if (flags & BF_LEFT)
            FillDevice(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, tl);
        if (flags & BF_BOTTOM)
            FillDevice(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
        if (flags & BF_RIGHT)
            FillDevice(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
        if (flags & BF_LEFT)
            r.left += 1;
        if (flags & BF_TOP)
            r.top += 1;
        if (flags & BF_RIGHT)
            r.right -= 1;
        if (flags & BF_BOTTOM)
            r.bottom -= 1;
    };
    // Flat and mono edges use one colour per ring, so raised or sunken makes no difference here.
    // If both flags are set, BF_MONO decides the colours.
    if (flags & (BF_FLAT | BF_MONO)) {
        const COLORREF c = SysColor((flags & BF_MONO) ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW);
        if (edge & BDR_OUTER)
            line(0, c, c);
        if (edge & BDR_INNER)
            line(1, (flags & BF_MONO) ? SysColor(COLOR_WINDOW) : SysColor(COLOR_BTNFACE),
                 (flags & BF_MONO) ? SysColor(COLOR_WINDOW) : SysColor(COLOR_BTNFACE));
    } else {
        // The outer ring has to come first, because r shrinks with each one. If both raised and
        // sunken bits are set for a ring, raised wins.
        if (edge & BDR_RAISEDOUTER)
            line(0, SysColor(COLOR_3DLIGHT), SysColor(COLOR_3DDKSHADOW));
        else if (edge & BDR_SUNKENOUTER)
            line(0, SysColor(COLOR_BTNSHADOW), SysColor(COLOR_BTNHIGHLIGHT));
        if (edge & BDR_RAISEDINNER)
            line(1, SysColor(COLOR_BTNHIGHLIGHT), SysColor(COLOR_BTNSHADOW));
        else if (edge & BDR_SUNKENINNER)
            line(1, SysColor(COLOR_3DDKSHADOW), SysColor(COLOR_3DLIGHT));
    }
    // By now r is what the rings left over, so the fill does not touch them.
    if (flags & BF_MIDDLE)
        FillDevice(dc, r, ToPixel(SysColor(COLOR_BTNFACE)));
    if (flags & BF_ADJUST) {
        // Gives the caller the remaining inner area, shifted back to logical coordinates.
        const POINT o = dc->DeviceOffset();
        *rect = RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
    }
    return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    // The corners may come in either order; they are sorted before the shift.
    RECT r =
        ToDevice(dc, RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
    COLORREF pc;
    int width;
    if (!PenOf(dc, &pc, &width)) {
        // Without a pen the filled area is one pixel smaller on the right and bottom.
        FillBrush(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1});
        return TRUE;
    }
    // Limits the pen to half the shorter side, so opposite bands do not run into each other. A pen
    // of 10 on a 12 by 8 box is cut to min(10, 8 / 2) = 4. The limit is at least 1.
    const int w = std::min(width, std::max(1, std::min(r.right - r.left, r.bottom - r.top) / 2));
    FillBrush(dc, RECT{r.left + w, r.top + w, r.right - w, r.bottom - w});
    const uint32_t p = ToPixel(pc);
    FillDevice(dc, RECT{r.left, r.top, r.right, r.top + w}, p, dc->s.rop2);
    FillDevice(dc, RECT{r.left, r.bottom - w, r.right, r.bottom}, p, dc->s.rop2);
    // The side bands leave out the corners that the top and bottom bands already cover. With a
    // mode such as R2_XORPEN a second pass would undo the first.
    FillDevice(dc, RECT{r.left, r.top + w, r.left + w, r.bottom - w}, p, dc->s.rop2);
    FillDevice(dc, RECT{r.right - w, r.top + w, r.right, r.bottom - w}, p, dc->s.rop2);
    return TRUE;
}

BOOL Ellipse(HDC handle, int left, int top, int right, int bottom)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    const RECT r =
        ToDevice(dc, RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)});
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return TRUE;
    const double a = w / 2.0, b = h / 2.0;
    const double cx = r.left + a, cy = r.top + b;
    // Row by row: the pixels whose centres lie inside, as [x0, x1).
    std::vector<std::pair<int, int>> rows(size_t(h), {0, 0});
    for (int y = 0; y < h; ++y) {
        // Distance of the row's centre from the middle as a fraction of the vertical radius. In a
        // 4 by 4 box at (0, 0), row 0 gives (0.5 - 2) / 2 = -0.75, so s is 0.4375 and half about
        // 1.32.
        const double t = (r.top + y + 0.5 - cy) / b;
        const double s = 1.0 - t * t;
        if (s < 0)
            continue;
        const double half = a * std::sqrt(s);
        // Rounds to pixels whose centres lie inside. In that row x0 is ceil(0.18) = 1 and x1 is
        // floor(2.82) + 1 = 3, so pixels 1 and 2 are covered.
        int x0 = int(std::ceil(cx - half - 0.5));
        int x1 = int(std::floor(cx + half - 0.5)) + 1;
        rows[size_t(y)] = {std::max(x0, int(r.left)), std::min(x1, int(r.right))};
    }
    COLORREF pc;
    int width;
    const bool pen = PenOf(dc, &pc, &width);
    COLORREF bc;
    const bool brush = BrushColor(dc, static_cast<HBRUSH>(dc->s.brush), &bc);
    for (int y = 0; y < h; ++y) {
        auto [x0, x1] = rows[size_t(y)];
        if (x0 >= x1)
            continue;
        if (!pen) {
            if (brush)
                FillDevice(dc, RECT{x0, r.top + y, x1, r.top + y + 1}, ToPixel(bc), dc->s.rop2);
            continue;
        }
        // The outline is what lies outside the span of the rows next to this one.
        auto span = [&](int yy) { return yy < 0 || yy >= h ? std::pair<int, int>{0, 0} : rows[size_t(yy)]; };
        // Starts as an empty interior, so a row within a pen's width of the top or bottom is drawn
        // wholly with the pen.
        int inner0 = x1, inner1 = x0;
        auto [a0, a1] = span(y - width);
        auto [b0, b1] = span(y + width);
        if (a0 < a1 && b0 < b1) {
            // The interior must lie inside both rows a pen's width away and that far from this
            // row's own ends. For row 1 of the 4 by 4 box with a pen of 1 it is max(1, 0, 1) = 1
            // to min(3, 4, 3) = 3.
            inner0 = std::max({a0, b0, x0 + width});
            inner1 = std::min({a1, b1, x1 - width});
        }
        const uint32_t p = ToPixel(pc);
        if (inner0 >= inner1) {
            FillDevice(dc, RECT{x0, r.top + y, x1, r.top + y + 1}, p, dc->s.rop2);
            continue;
        }
        // Pen and brush spans do not overlap, so each pixel goes through rop2 once.
        FillDevice(dc, RECT{x0, r.top + y, inner0, r.top + y + 1}, p, dc->s.rop2);
        FillDevice(dc, RECT{inner1, r.top + y, x1, r.top + y + 1}, p, dc->s.rop2);
        if (brush)
            FillDevice(dc, RECT{inner0, r.top + y, inner1, r.top + y + 1}, ToPixel(bc), dc->s.rop2);
    }
    return TRUE;
}

BOOL Polygon(HDC handle, const POINT* points, int count)
{
    if (!points || count < 2)
        return FALSE;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    std::vector<POINT> pts(static_cast<size_t>(count));
    // Start values that the first point replaces; count is at least 2 here, so both end up as real
    // rows.
    int top = INT32_MAX, bottom = INT32_MIN;
    for (int i = 0; i < count; ++i) {
        pts[size_t(i)] = dc->ToDevice(points[i].x, points[i].y);
        top = std::min(top, int(pts[size_t(i)].y));
        bottom = std::max(bottom, int(pts[size_t(i)].y));
    }
    COLORREF bc;
    if (BrushColor(dc, static_cast<HBRUSH>(dc->s.brush), &bc)) {
        std::vector<std::pair<double, int>> xs;
        for (int y = top; y < bottom; ++y) {
            PolygonSpans(pts, y, false, xs);
            // Pairing neighbouring crossings gives the even-odd rule: inside between the first and
            // second, outside up to the third.
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                // Both ends round the same way: a pixel belongs to the span if its centre is at or
                // after the start and before the end. Crossings at 1.25 and 5.5 fill pixels 1 to
                // 4. Shapes that meet at the same x neither overlap nor leave a gap.
                const int x0 = int(std::ceil(xs[i].first - 0.5));
                const int x1 = int(std::ceil(xs[i + 1].first - 0.5));
                FillDevice(dc, RECT{x0, y, x1, y + 1}, ToPixel(bc), dc->s.rop2);
            }
        }
    }
    COLORREF pc;
    int width;
    if (PenOf(dc, &pc, &width)) {
        // The modulo closes the outline back to the first point. Line leaves out each end point,
        // and the following edge draws it as its start. The outline comes after the fill and so
        // lies on top.
        for (size_t i = 0; i < pts.size(); ++i)
            Line(dc, pts[i], pts[(i + 1) % pts.size()], ToPixel(pc), width);
    }
    return TRUE;
}

BOOL MoveToEx(HDC handle, int x, int y, POINT* old)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->s.position;
    // Kept in logical coordinates. LineTo converts it when drawing, so changing an origin in
    // between also shifts the start of the line.
    dc->s.position = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC handle, POINT* position)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc || !position)
        return FALSE;
    *position = dc->s.position;
    return TRUE;
}

BOOL LineTo(HDC handle, int x, int y)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    COLORREF pc;
    int width;
    if (PenOf(dc, &pc, &width))
        Line(dc, dc->ToDevice(dc->s.position.x, dc->s.position.y), dc->ToDevice(x, y), ToPixel(pc), width);
    // The position moves even if there is no pen to draw with, so a chain of calls keeps its path.
    dc->s.position = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC handle, const POINT* points, int count)
{
    if (!points || count < 2)
        return FALSE;
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    COLORREF pc;
    int width;
    if (!PenOf(dc, &pc, &width))
        return TRUE;
    // Each segment's missing end point is drawn as the start of the next, so only the very last
    // point stays out. The current position is neither used nor changed.
    for (int i = 0; i + 1 < count; ++i)
        Line(dc, dc->ToDevice(points[i].x, points[i].y), dc->ToDevice(points[i + 1].x, points[i + 1].y), ToPixel(pc),
             width);
    return TRUE;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return CLR_INVALID;
    const POINT p = dc->ToDevice(x, y);
    // Tested here so that the caller learns through CLR_INVALID that nothing was drawn.
    if (!dc->surface || !dc->Clip().Contains(p.x, p.y))
        return CLR_INVALID;
    PlotDevice(dc, p.x, p.y, ToPixel(color));
    return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC handle, int x, int y)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return CLR_INVALID;
    const POINT p = dc->ToDevice(x, y);
    if (!dc->surface || !dc->Clip().Contains(p.x, p.y))
        return CLR_INVALID;
    // The clip test uses device coordinates, but the surface covers the whole root window, so the
    // origin is added for the read. With an origin of (30, 40), device point (5, 6) is surface
    // pixel (35, 46).
    return FromPixel(dc->surface->Pixel(p.x + dc->origin.x, p.y + dc->origin.y));
}
