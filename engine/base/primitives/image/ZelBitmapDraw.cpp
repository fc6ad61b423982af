// Drawing into a Zel::Bitmap: lines, rectangles, circles, triangles and tiles.
// Every operation cuts its clip to the bitmap, so a caller's clip that strays
// outside can never write outside the pixel storage.

#include "image/ZelBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Zel {

namespace {

uint32_t WithAlpha(uint32_t colour, int64_t alpha)
{
    alpha = std::clamp<int64_t>(alpha, 0, 255);
    return (colour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

int32_t ToInt32(float v)
{
    // Far-off ends may land outside the int range; saturate rather than wrap.
    if (!(v > -2147483648.0f))
        return INT32_MIN;
    if (!(v < 2147483648.0f))
        return INT32_MAX;
    return int32_t(v);
}

// Clips the segment against one edge. across(p) is the coordinate the edge
// cuts (y for top and bottom, x for left and right), along(p) the other;
// outside(v) tells whether a coordinate lies beyond the edge.
template <typename Across, typename Along, typename Outside, typename Set>
bool ClipEdge(Point& a, Point& b, int32_t edge, Across across, Along along, Outside outside, Set set)
{
    const bool aOut = outside(across(a));
    const bool bOut = outside(across(b));
    const bool aOn = across(a) == edge;
    const bool bOn = across(b) == edge;
    if ((aOut && bOut) || (aOn && bOut) || (bOn && aOut))
        return false;
    Point* moved = nullptr;
    Point* other = nullptr;
    if (aOut && !bOn) {
        moved = &a;
        other = &b;
    } else if (bOut && !aOn) {
        moved = &b;
        other = &a;
    }
    if (moved != nullptr) {
        const float t = float(int64_t(edge) - across(*other)) / float(int64_t(across(*moved)) - across(*other));
        const float value = float(along(*other)) + float(int64_t(along(*moved)) - along(*other)) * t;
        set(*moved, edge, ToInt32(value));
    }
    return true;
}

} // namespace

void Bitmap::ClipLine(Point& from, Point& to, const Rect& clip)
{
    const int32_t top = clip.y;
    const int32_t bottom = int32_t(std::clamp<int64_t>(int64_t(clip.y) + clip.height - 1, INT32_MIN, INT32_MAX));
    const int32_t left = clip.x;
    const int32_t right = int32_t(std::clamp<int64_t>(int64_t(clip.x) + clip.width - 1, INT32_MIN, INT32_MAX));
    auto getX = [](const Point& p) { return p.x; };
    auto getY = [](const Point& p) { return p.y; };
    auto setY = [](Point& p, int32_t edge, int32_t along) {
        p.y = edge;
        p.x = along;
    };
    auto setX = [](Point& p, int32_t edge, int32_t along) {
        p.x = edge;
        p.y = along;
    };
    const bool kept = ClipEdge(
                          from, to, top, getY, getX, [top](int32_t v) { return v < top; }, setY) &&
                      ClipEdge(
                          from, to, bottom, getY, getX, [bottom](int32_t v) { return v > bottom; }, setY) &&
                      ClipEdge(
                          from, to, left, getX, getY, [left](int32_t v) { return v < left; }, setX) &&
                      ClipEdge(
                          from, to, right, getX, getY, [right](int32_t v) { return v > right; }, setX);
    if (!kept) {
        from.x = -1;
        to.x = -1;
    }
}

void Bitmap::PlotInside(int64_t x, int64_t y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        m_fillSpan(Address(x, y), colour, 1, 0);
}

void Bitmap::PlotClipped(int64_t x, int64_t y, uint32_t colour, const Rect& clip)
{
    if (x >= clip.x && y >= clip.y && x < int64_t(clip.x) + clip.width && y < int64_t(clip.y) + clip.height)
        m_fillSpan(Address(x, y), colour, 1, 0);
}

void Bitmap::SpanClipped(int64_t y, int64_t x0, int64_t x1, uint32_t colour, const Rect& clip)
{
    if (y < clip.y || y >= int64_t(clip.y) + clip.height)
        return;
    x0 = std::max<int64_t>(x0, clip.x);
    x1 = std::min<int64_t>(x1, int64_t(clip.x) + clip.width - 1);
    if (x1 < x0)
        return;
    m_fillSpan(Address(x0, y), colour, int32_t(x1 - x0 + 1), 0);
}

void Bitmap::DrawLine(Point from, Point to, uint32_t colour, int32_t flags, const Rect& clip)
{
    if (!HasPixels())
        return;
    const Rect c = DrawClip(clip);
    if (c.IsEmpty())
        return;
    const SpanFunction span = (flags & DrawBlend) ? m_blendSpan : m_fillSpan;
    ClipLine(from, to, c);
    if (from.x == -1 || to.x == -1)
        return;
    if (!c.Contains(from) || !c.Contains(to))
        return;
    if (from.y >= to.y)
        std::swap(from, to);
    if (flags & DrawAntiAliased) {
        DrawLineAntiAliased(from, to, colour);
        return;
    }

    const int32_t dx = to.x - from.x;
    const int32_t dy = to.y - from.y;
    const int32_t xDir = dx < 0 ? -1 : 1;
    const int32_t adx = std::abs(dx);
    if (dx == 0) {
        span(Address(from.x, from.y), colour, dy + 1, m_pitch);
        return;
    }
    if (dy == 0) {
        span(Address(std::min(from.x, to.x), from.y), colour, adx + 1, 0);
        return;
    }
    if (adx == dy) {
        span(Address(from.x, from.y), colour, dy + 1, m_pitch + xDir * m_bytesPerPixel);
        return;
    }

    // Run-length slices: the line is drawn as runs along its longer extent,
    // every run whole or whole + 1 pixels long; the first and last runs share
    // one run's worth between them.
    int64_t x = from.x;
    int64_t y = from.y;
    const bool xMajor = adx > dy;
    const int32_t longer = xMajor ? adx : dy;
    const int32_t shorter = xMajor ? dy : adx;
    const int32_t whole = longer / shorter;
    const int32_t adjustUp = (longer % shorter) * 2;
    const int32_t adjustDown = shorter * 2;
    int32_t error = (longer % shorter) - shorter * 2;
    int32_t first = whole / 2 + 1;
    const int32_t last = first;
    if (adjustUp == 0 && (whole & 1) == 0)
        --first;
    if (whole & 1)
        error += shorter;

    auto run = [&](int32_t n) {
        if (xMajor) {
            if (n > 0) {
                const int64_t start = xDir > 0 ? x : x - n + 1;
                span(Address(start, y), colour, n, 0);
                x += int64_t(xDir) * n;
            }
            ++y;
        } else {
            if (n > 0) {
                span(Address(x, y), colour, n, m_pitch);
                y += n;
            }
            x += xDir;
        }
    };
    run(first);
    for (int32_t i = 0; i < shorter - 1; ++i) {
        int32_t n = whole;
        error += adjustUp;
        if (error > 0) {
            ++n;
            error -= adjustDown;
        }
        run(n);
    }
    run(last);
}

// Wu's method with a 16-bit error accumulator: coverage is the colour's
// alpha, split between the two pixels that straddle the ideal line.
void Bitmap::DrawLineAntiAliased(Point a, Point b, uint32_t colour)
{
    const int64_t alpha = colour >> 24;
    int64_t x = a.x;
    int64_t y = a.y;
    PlotInside(x, y, colour);
    const int32_t xDir = b.x < a.x ? -1 : 1;
    int32_t dx = std::abs(b.x - a.x);
    int32_t dy = b.y - a.y;
    if (dy == 0) {
        while (dx-- > 0) {
            x += xDir;
            PlotInside(x, y, colour);
        }
        return;
    }
    if (dx == 0) {
        while (dy-- > 0)
            PlotInside(x, ++y, colour);
        return;
    }
    if (dx == dy) {
        while (dy-- > 0) {
            x += xDir;
            PlotInside(x, ++y, colour);
        }
        return;
    }
    uint32_t accumulator = 0;
    if (dy > dx) {
        const uint32_t adjust = uint32_t((uint64_t(dx) << 16) / uint64_t(dy));
        while (--dy > 0) {
            accumulator += adjust;
            if (accumulator > 0xFFFF) {
                x += xDir;
                accumulator &= 0xFFFF;
            }
            ++y;
            const int64_t w = accumulator >> 8;
            PlotInside(x, y, WithAlpha(colour, ((w ^ 254) * alpha) >> 8));
            PlotInside(x + xDir, y, WithAlpha(colour, (w * alpha) >> 8));
        }
    } else {
        const uint32_t adjust = uint32_t((uint64_t(dy) << 16) / uint64_t(dx));
        while (--dx > 0) {
            accumulator += adjust;
            if (accumulator > 0xFFFF) {
                ++y;
                accumulator &= 0xFFFF;
            }
            x += xDir;
            const int64_t w = accumulator >> 8;
            PlotInside(x, y, WithAlpha(colour, ((w ^ 254) * alpha) >> 8));
            PlotInside(x, y + 1, WithAlpha(colour, (w * alpha) >> 8));
        }
    }
    PlotInside(b.x, b.y, colour);
}

void Bitmap::DrawRect(const Rect& rect, uint32_t colour, int32_t flags, const Rect& clip)
{
    if (!HasPixels())
        return;
    if (flags & DrawFilled) {
        const Rect r = Rect::Intersect(rect, DrawClip(clip));
        if (r.IsEmpty())
            return;
        const SpanFunction span = (flags & DrawBlend) ? m_blendSpan : m_fillSpan;
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            span(Address(r.x, y), colour, r.width, 0);
        return;
    }
    if (rect.width <= 0)
        return;
    const int32_t lineFlags = (flags & DrawBlend) ? (DrawFilled | DrawBlend) : DrawFilled;
    const int32_t x0 = rect.x;
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(rect.x) + rect.width - 1, INT32_MAX));
    const int32_t y0 = rect.y;
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(rect.y) + rect.height - 1, INT32_MAX));
    if (rect.height >= 1)
        DrawLine(Point{x0, y0}, Point{x1, y0}, colour, lineFlags, clip);
    if (rect.height >= 2)
        DrawLine(Point{x0, y1}, Point{x1, y1}, colour, lineFlags, clip);
    if (rect.height >= 3) {
        // Formed in 64 bits for a rectangle at the far edge of the range.
        const int32_t inner0 = int32_t(std::min<int64_t>(int64_t(y0) + 1, y1));
        const int32_t inner1 = int32_t(std::max<int64_t>(int64_t(y1) - 1, y0));
        DrawLine(Point{x1, inner0}, Point{x1, inner1}, colour, lineFlags, clip);
        DrawLine(Point{x0, inner0}, Point{x0, inner1}, colour, lineFlags, clip);
    }
}

namespace {

// The midpoint circle's state after k steps has a closed form: j is the
// largest value with k^2 + j(j - 1) < r^2, d = (k + 1)^2 + j^2 - j - r^2 and
// e = 2(k - j) + 5 (while k < j).
int64_t SquareRootFloor(unsigned __int128 n)
{
    int64_t x = int64_t(std::sqrt(static_cast<long double>(n)));
    while (x > 0 && static_cast<unsigned __int128>(x) * x > n)
        --x;
    while (static_cast<unsigned __int128>(x + 1) * (x + 1) <= n)
        ++x;
    return x;
}

// The first step k at which j is at most limit: k^2 >= r^2 - limit(limit + 1).
int64_t FirstStepBelow(int64_t r, int64_t limit)
{
    const __int128 m = __int128(r) * r - __int128(limit) * (limit + 1);
    if (m <= 0)
        return 0;
    const int64_t k = SquareRootFloor(static_cast<unsigned __int128>(m));
    return __int128(k) * k >= m ? k : k + 1;
}

// Moves the state to step k; false when k lies past the octant's end.
bool JumpCircleState(int64_t r, int64_t k, int64_t& i, int64_t& j, int64_t& d, int64_t& e)
{
    const __int128 m = __int128(r) * r - __int128(k) * k; // j(j - 1) < m
    int64_t jk = 0;
    if (m > 0) {
        jk = (1 + SquareRootFloor(static_cast<unsigned __int128>(4 * m - 3))) / 2;
        while (jk > 0 && __int128(jk) * (jk - 1) >= m)
            --jk;
        while (__int128(jk + 1) * jk < m)
            ++jk;
    }
    if (k >= jk)
        return false;
    i = k;
    j = jk;
    d = int64_t(__int128(k + 1) * (k + 1) + __int128(jk) * jk - jk - __int128(r) * r);
    e = 2 * (k - jk) + 5;
    return true;
}

} // namespace

void Bitmap::DrawCircle(Point centre, int32_t radius, uint32_t colour, int32_t flags, const Rect& clip)
{
    if (!HasPixels() || radius < 0)
        return;
    const Rect c = DrawClip(clip);
    if (c.IsEmpty())
        return;
    const int64_t cx = centre.x;
    const int64_t cy = centre.y;
    const int64_t r = radius;
    // A smooth edge reaches one pixel beyond the radius.
    const int64_t reach = r + ((flags & DrawAntiAliased) ? 1 : 0);
    if (cx + reach < c.x || cx - reach > int64_t(c.x) + c.width - 1 || cy + reach < c.y ||
        cy - reach > int64_t(c.y) + c.height - 1)
        return;

    const bool filled = (flags & DrawFilled) != 0;
    const bool smooth = (flags & DrawAntiAliased) != 0;
    const bool plain = !filled && !smooth;
    const int64_t alpha = colour >> 24;

    auto eight = [&](int64_t i, int64_t j, uint32_t col) {
        PlotClipped(cx + i, cy + j, col, c);
        PlotClipped(cx - i, cy + j, col, c);
        PlotClipped(cx + i, cy - j, col, c);
        PlotClipped(cx - i, cy - j, col, c);
        PlotClipped(cx + j, cy + i, col, c);
        PlotClipped(cx - j, cy + i, col, c);
        PlotClipped(cx + j, cy - i, col, c);
        PlotClipped(cx - j, cy - i, col, c);
    };

    int64_t i = 0;
    int64_t j = r;
    int64_t d = 1 - r;
    int64_t e = 5 - 2 * r;
    if (plain)
        eight(i, j, colour);
    if (smooth) {
        const uint32_t half = WithAlpha(colour, alpha / 2);
        if (!filled)
            eight(0, r, half);
        eight(0, r + 1, half);
    }
    // Only offsets from the centre (along either axis) within [lo, hi] can
    // touch the clip; the run of steps where neither i nor j is among them is
    // jumped over, so that a huge circle costs what its visible part does.
    auto absRange = [](int64_t a, int64_t b) {
        if (a <= 0 && b >= 0)
            return std::pair<int64_t, int64_t>(0, std::max(-a, b));
        return std::pair<int64_t, int64_t>(std::min(std::abs(a), std::abs(b)), std::max(std::abs(a), std::abs(b)));
    };
    const auto ax = absRange(int64_t(c.x) - cx, int64_t(c.x) + c.width - 1 - cx);
    const auto ay = absRange(int64_t(c.y) - cy, int64_t(c.y) + c.height - 1 - cy);
    const std::pair<int64_t, int64_t> seen[2] = {{ax.first - 2, ax.second + 2}, {ay.first - 2, ay.second + 2}};
    auto inSeen = [&](int64_t v) {
        return (v >= seen[0].first && v <= seen[0].second) || (v >= seen[1].first && v <= seen[1].second);
    };
    while (i < j) {
        if (!inSeen(i) && !inSeen(j)) {
            // i grows towards the next range above it, j falls towards the
            // next range below it.
            int64_t next = INT64_MAX;
            for (const auto& range : seen) {
                if (range.first > i)
                    next = std::min(next, range.first);
                if (range.second < j && range.second >= 0)
                    next = std::min(next, FirstStepBelow(r, range.second));
            }
            if (next == INT64_MAX)
                break; // nothing further can be seen
            if (next - 2 > i + 2 && !JumpCircleState(r, next - 2, i, j, d, e))
                break; // the octant ends before anything can be seen
        }
        bool stepped = false;
        const int64_t iBefore = i;
        if (d < 0) {
            d += 2 * i + 3;
            e += 2;
        } else {
            --j;
            d += e;
            e += 4;
            stepped = true;
        }
        ++i;
        if (plain)
            eight(i, j, colour);
        if (filled) {
            SpanClipped(cy + i, cx - j, cx + j, colour, c);
            SpanClipped(cy - i, cx - j, cx + j, colour, c);
            // The row j left behind spans the previous step's i; rows that
            // the cy +- i fills will reach are left to them.
            if (stepped && iBefore < j) {
                SpanClipped(cy + j + 1, cx - i + 1, cx + i - 1, colour, c);
                SpanClipped(cy - j - 1, cx - i + 1, cx + i - 1, colour, c);
            }
        }
        if (smooth) {
            const double f = std::sqrt(double(i * i + j * j)) + 0.5 - double(r);
            if (!filled)
                eight(i, j, WithAlpha(colour, int64_t(double(alpha) * f)));
            eight(i, j + 1, WithAlpha(colour, int64_t(double(alpha) * (1.0 - f))));
        }
    }
    if (filled)
        SpanClipped(cy, cx - r, cx + r, colour, c);
}

namespace {

// The x an edge from upper to lower records at a row: it starts at the upper
// end and steps one pixel toward the lower end each time the running sum of
// |dx| reaches dy. A horizontal edge records its first end only.
int64_t EdgeX(Point upper, Point lower, int64_t row)
{
    const int64_t dy = int64_t(lower.y) - upper.y;
    if (dy <= 0)
        return upper.x;
    const int64_t dx = int64_t(lower.x) - upper.x;
    // Far-off vertices make the product exceed 64 bits.
    const int64_t steps = int64_t((__int128(std::abs(dx)) * (row - upper.y)) / dy);
    return upper.x + (dx < 0 ? -steps : steps);
}

} // namespace

void Bitmap::DrawTriangle(Point a, Point b, Point c, const Rect& clip, uint32_t colour, int32_t flags)
{
    if (!HasPixels())
        return;
    if (!(flags & DrawFilled)) {
        DrawLine(a, b, colour, flags, clip);
        DrawLine(b, c, colour, flags, clip);
        DrawLine(c, a, colour, flags, clip);
        return;
    }
    Point v[3] = {a, b, c};
    std::stable_sort(v, v + 3, [](const Point& p, const Point& q) { return p.y < q.y; });
    const Point top = v[0];
    const Point middle = v[1];
    const Point bottom = v[2];
    // Products of two 33-bit differences: formed in 128 bits, only the sign counts.
    const __int128 orientation = __int128(int64_t(middle.y) - top.y) * (int64_t(bottom.x) - top.x) +
                                 __int128(int64_t(middle.x) - top.x) * (int64_t(top.y) - bottom.y);
    if (orientation == 0) {
        DrawLine(top, bottom, colour, DrawFilled | (flags & DrawAntiAliased), clip);
        return;
    }
    const Rect r = DrawClip(clip);
    if (r.IsEmpty())
        return;
    // Only the rows inside the clip are walked, each edge's x found from its
    // row directly, and every span is cut to the clip: a triangle that covers
    // the whole clip fills it.
    const int64_t firstRow = std::max<int64_t>(top.y, r.y);
    const int64_t lastRow = std::min<int64_t>(bottom.y, int64_t(r.y) + r.height - 1);
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        const int64_t longX = EdgeX(top, bottom, row);
        const int64_t shortX = row >= middle.y ? EdgeX(middle, bottom, row) : EdgeX(top, middle, row);
        const int64_t left = orientation > 0 ? shortX : longX;
        const int64_t right = orientation > 0 ? longX : shortX;
        SpanClipped(row, left, right, colour, r);
    }
}

void Bitmap::TileBlit(const Bitmap& source, const Rect& area, const Rect& tileRect, int32_t flags, const Rect& clip)
{
    if (!HasPixels() || !source.HasPixels())
        return;
    const int64_t tw = tileRect.width;
    const int64_t th = tileRect.height;
    if (tw <= 0 || th <= 0)
        return;
    const Rect c = Rect::Intersect(DrawClip(clip), area);
    if (c.IsEmpty())
        return;
    const int64_t firstX = area.x + ((int64_t(c.x) - area.x) / tw) * tw;
    const int64_t firstY = area.y + ((int64_t(c.y) - area.y) / th) * th;
    const int64_t right = int64_t(c.x) + c.width;
    const int64_t bottom = int64_t(c.y) + c.height;
    // One or two tile columns give at least one whole tile width inside the
    // clipped area; the rest of each row is copied from a tile width back.
    int64_t columnsEnd = firstX;
    for (int64_t ty = firstY; ty < bottom; ty += th) {
        int64_t tx = firstX;
        for (; tx < int64_t(c.x) + tw; tx += tw)
            BlendBlit(source, Point{int32_t(tx), int32_t(ty)}, tileRect, flags, c);
        columnsEnd = tx;
    }
    if (columnsEnd >= right)
        return;
    for (int64_t y = c.y; y < bottom; ++y) {
        for (int64_t x = columnsEnd; x < right;) {
            const int32_t n = int32_t(std::min(tw, right - x));
            m_copyRow(Address(x, y), Address(x - tw, y), n);
            x += n;
        }
    }
}

} // namespace Zel
