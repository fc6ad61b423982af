// Rectangle helpers.

#include <algorithm>

#include "Win32.h"

namespace {

// Inverted rectangles count as empty too. Right and bottom lie outside the area, so {5, 0, 5, 10}
// is empty.
bool Empty(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

} // namespace

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect)
{
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(RECT* dst, const RECT* src)
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect)
{
    return !rect || Empty(*rect) ? TRUE : FALSE;
}

// Compares the edges, not the areas: {0, 0, 0, 0} and {5, 5, 5, 5} are both empty yet not equal.
BOOL EqualRect(const RECT* a, const RECT* b)
{
    if (!a || !b)
        return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? TRUE : FALSE;
}

// {0, 0, 10, 10} holds (9, 9) but not (10, 10), so rectangles that share an edge never both claim
// a point.
BOOL PtInRect(const RECT* rect, POINT p)
{
    if (!rect)
        return FALSE;
    return p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom ? TRUE : FALSE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

// Negative amounts shrink and may invert: {0, 0, 10, 10} by -6 gives {6, 6, 4, 4}, which Empty
// reports as empty.
BOOL InflateRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // Built in a local, so dst may be one of the inputs. Rectangles that only touch, such as {0,
    // 0, 10, 10} and {10, 0, 20, 10}, give left = right = 10 and count as disjoint.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (Empty(r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    // Empty inputs are left out, or {0, 0, 0, 0} joined with {50, 50, 60, 60} would stretch the
    // result to the origin.
    const bool ea = Empty(*a);
    const bool eb = Empty(*b);
    if (ea && eb) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (ea) {
        *dst = *b;
    } else if (eb) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return TRUE;
}
