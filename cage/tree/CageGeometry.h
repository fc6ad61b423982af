#pragma once

#include <cstdint>

// The toolkit's point, and its rectangle with right and bottom exclusive, as
// in GDI. Operations that make a rectangle set `empty` when it has no area;
// those that take one read only the four edges.
struct CagePoint
{
    int32_t x = 0;
    int32_t y = 0;
};

struct CageRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool empty = true;

    static CageRect Make(int32_t l, int32_t t, int32_t r, int32_t b) { return CageRect{l, t, r, b, r <= l || b <= t}; }
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool HasArea() const { return right > left && bottom > top; }
    bool Contains(CagePoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    CageRect Offset(int32_t dx, int32_t dy) const { return Make(left + dx, top + dy, right + dx, bottom + dy); }
    CageRect Intersect(const CageRect& o) const;
    bool SameAs(const CageRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom && empty == o.empty;
    }
};

inline CageRect CageRect::Intersect(const CageRect& o) const
{
    return Make(left > o.left ? left : o.left, top > o.top ? top : o.top, right < o.right ? right : o.right,
                bottom < o.bottom ? bottom : o.bottom);
}
