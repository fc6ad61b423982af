#pragma once
// A set of pixels as disjoint rectangles in y-x bands: sorted by top, then
// left; rectangles of one band share top and bottom, touch no neighbour in
// the band, and bands that could merge are merged. Two equal sets therefore
// have equal rectangle lists.

#include <vector>

#include "Win32Types.h"

namespace win32 {

class Region
{
public:
    enum class Op
    {
        And = 1,
        Or = 2,
        Xor = 3,
        Diff = 4
    };

    Region() = default;
    // Empty for an empty rectangle.
    explicit Region(const RECT& rect);

    bool IsEmpty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    // The bounding box; all zeros when empty.
    RECT Box() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    bool Contains(int x, int y) const;
    bool Overlaps(const RECT& rect) const;
    void Offset(int dx, int dy);

    static Region Combine(const Region& a, const Region& b, Op op);
    Region Intersect(const Region& other) const { return Combine(*this, other, Op::And); }
    Region Intersect(const RECT& rect) const;
    Region Union(const Region& other) const { return Combine(*this, other, Op::Or); }
    Region Subtract(const Region& other) const { return Combine(*this, other, Op::Diff); }
    Region Subtract(const RECT& rect) const { return Combine(*this, Region(rect), Op::Diff); }

    bool operator==(const Region& other) const;
    bool operator!=(const Region& other) const { return !(*this == other); }

private:
    std::vector<RECT> rects_;
};

} // namespace win32
