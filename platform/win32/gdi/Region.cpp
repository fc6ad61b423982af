/*
 * Keeps an area as a list of half-open rectangles sorted into horizontal bands: those in a band
 * share top and bottom, run left to right and never touch. Combine cuts both operands at every
 * horizontal edge, gathers each band's spans with SpansOf, merges them with CombineSpans and joins
 * equal bands that meet. Every operation keeps this form, so equal areas have equal lists, and the
 * queries can stop at the first rectangle that starts too low.
 */
#include "gdi/Region.h"

#include <algorithm>

namespace win32 {

namespace {

struct Span
{
    LONG left;
    LONG right;
    bool operator==(const Span& o) const { return left == o.left && right == o.right; }
};

// The spans of rects covering the band [y0, y1); from is moved past bands
// that end at or above y0, which later bands never need again.
void SpansOf(const std::vector<RECT>& rects, size_t& from, LONG y0, std::vector<Span>& out)
{
    out.clear();
    while (from < rects.size() && rects[from].bottom <= y0)
        ++from;
    // Testing y0 alone is enough, because Combine cuts at every edge and no rectangle can begin or
    // end inside the band. Calls must come with rising y0, as from never moves back.
    for (size_t i = from; i < rects.size() && rects[i].top <= y0; ++i) {
        if (rects[i].bottom > y0)
            out.push_back(Span{rects[i].left, rects[i].right});
    }
}

bool Keep(bool a, bool b, Region::Op op)
{
    switch (op) {
    case Region::Op::And:
        return a && b;
    case Region::Op::Or:
        return a || b;
    case Region::Op::Xor:
        return a != b;
    case Region::Op::Diff:
        return a && !b;
    }
    return false;
}

void CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, Region::Op op, std::vector<Span>& out)
{
    out.clear();
    std::vector<LONG> xs;
    xs.reserve((a.size() + b.size()) * 2);
    for (const Span& s : a) {
        xs.push_back(s.left);
        xs.push_back(s.right);
    }
    for (const Span& s : b) {
        xs.push_back(s.left);
        xs.push_back(s.right);
    }
    // Between neighbouring edges membership cannot change, so each piece is decided once at its
    // left end. Xor of [0, 10) and [5, 15) gives pieces at 0, 5 and 10, of which [0, 5) and [10,
    // 15) stay.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const LONG x0 = xs[i], x1 = xs[i + 1];
        while (ia < a.size() && a[ia].right <= x0)
            ++ia;
        while (ib < b.size() && b[ib].right <= x0)
            ++ib;
        const bool inA = ia < a.size() && a[ia].left <= x0;
        const bool inB = ib < b.size() && b[ib].left <= x0;
        if (!Keep(inA, inB, op))
            continue;
        // Touching pieces are joined, so Or of the same two spans yields [0, 15) and not three
        // parts.
        if (!out.empty() && out.back().right == x0)
            out.back().right = x1;
        else
            out.push_back(Span{x0, x1});
    }
}

} // namespace

Region::Region(const RECT& rect)
{
    if (rect.left < rect.right && rect.top < rect.bottom)
        rects_.push_back(rect);
}

RECT Region::Box() const
{
    if (rects_.empty())
        return RECT{0, 0, 0, 0};
    // The bands are sorted, so top and bottom come from the first and last rectangles, but left
    // and right need the full scan.
    RECT box = rects_.front();
    box.bottom = rects_.back().bottom;
    for (const RECT& r : rects_) {
        box.left = std::min(box.left, r.left);
        box.right = std::max(box.right, r.right);
    }
    return box;
}

int Region::Kind() const
{
    // NULLREGION, SIMPLEREGION, COMPLEXREGION.
    return rects_.empty() ? 1 : rects_.size() == 1 ? 2 : 3;
}

bool Region::Contains(int x, int y) const
{
    for (const RECT& r : rects_) {
        if (r.top > y)
            break;
        if (y < r.bottom && x >= r.left && x < r.right)
            return true;
    }
    return false;
}

bool Region::Overlaps(const RECT& rect) const
{
    for (const RECT& r : rects_) {
        if (r.top >= rect.bottom)
            break;
        if (r.bottom > rect.top && r.left < rect.right && r.right > rect.left)
            return true;
    }
    return false;
}

void Region::Offset(int dx, int dy)
{
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

Region Region::Intersect(const RECT& rect) const
{
    Region out;
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return out;
    // Cutting bands by one rectangle keeps them banded, but bands may now merge.
    for (const RECT& r : rects_) {
        RECT c{std::max(r.left, rect.left), std::max(r.top, rect.top), std::min(r.right, rect.right),
               std::min(r.bottom, rect.bottom)};
        if (c.left < c.right && c.top < c.bottom)
            out.rects_.push_back(c);
    }
    // Or with an empty region changes no pixel but joins bands that have become equal. Bands
    // spanning x 0 to 10 and 0 to 20, cut to 0 to 10, end up as one rectangle.
    if (out.rects_.size() > 1)
        return Combine(out, Region(), Op::Or);
    return out;
}

Region Region::Combine(const Region& a, const Region& b, Op op)
{
    std::vector<LONG> ys;
    ys.reserve((a.rects_.size() + b.rects_.size()) * 2);
    for (const RECT& r : a.rects_) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    for (const RECT& r : b.rects_) {
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Region out;
    std::vector<Span> sa, sb, band, previous;
    size_t ia = 0, ib = 0;
    size_t previousStart = 0;
    LONG previousBottom = 0;
    bool havePrevious = false;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const LONG y0 = ys[k], y1 = ys[k + 1];
        SpansOf(a.rects_, ia, y0, sa);
        SpansOf(b.rects_, ib, y0, sb);
        CombineSpans(sa, sb, op, band);
        if (band.empty()) {
            // A gap ends the run, so bands above and below it are never joined.
            havePrevious = false;
            continue;
        }
        // Stretches the last band downwards instead of adding an equal one. previousStart marks
        // its first rectangle, and all from there on move their bottom together.
        if (havePrevious && previousBottom == y0 && band == previous) {
            for (size_t i = previousStart; i < out.rects_.size(); ++i)
                out.rects_[i].bottom = y1;
        } else {
            previousStart = out.rects_.size();
            for (const Span& s : band)
                out.rects_.push_back(RECT{s.left, y0, s.right, y1});
            previous = band;
        }
        previousBottom = y1;
        havePrevious = true;
    }
    return out;
}

bool Region::operator==(const Region& other) const
{
    // Comparing lists is enough only because each area has a single banded form. Code that fills
    // rects_ without merging would break this.
    if (rects_.size() != other.rects_.size())
        return false;
    for (size_t i = 0; i < rects_.size(); ++i) {
        const RECT& a = rects_[i];
        const RECT& b = other.rects_[i];
        if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
            return false;
    }
    return true;
}

} // namespace win32
