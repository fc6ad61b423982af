// Region objects, clipping, the system region, update regions and scrolling.

#include <algorithm>

#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"
#include "gdi/GdiLocal.h"

using win32::Region;
using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::gdi;

namespace win32::gdi {

// Copies the region out under the GDI lock, so callers can go on to take the window manager's lock
// with this one already released. On a bad handle it returns false and leaves *out untouched.
bool RegionOf(HRGN region, Region* out)
{
    auto lock = Lock();
    auto* r = Find<RegionObject>(region, Kind::Region);
    if (!r)
        return false;
    *out = r->rgn;
    return true;
}

} // namespace win32::gdi

namespace {

// Wraps a copy of r in a new object and registers it in the handle table. The caller must already
// hold Lock().
HRGN NewRegion(const Region& r)
{
    auto o = std::make_shared<RegionObject>();
    o->rgn = r;
    return static_cast<HRGN>(Add(o));
}

// Only edges that cross count as inverted. Equal edges pass, so CreateRectRgn(5, 5, 5, 9) succeeds
// and yields an empty region, because Region stores no rectangle of zero width.
bool Inverted(int left, int top, int right, int bottom)
{
    return right < left || bottom < top;
}

// The clip the context has, or its whole visible area when none is selected.
Region CurrentClip(DC* dc)
{
    return dc->s.hasClip ? dc->s.clip : dc->vis;
}

// An empty r still sets hasClip: an empty clip hides all drawing, while no clip falls back to the
// visible area. ClipChanged() comes last, after both fields are set, because callers read
// dc->Clip() straight afterwards.
void SetClip(DC* dc, Region r)
{
    dc->s.hasClip = true;
    dc->s.clip = std::move(r);
    dc->ClipChanged();
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    if (Inverted(left, top, right, bottom)) {
        win32::Log::Write("CreateRectRgn> inverted rectangle (%d, %d, %d, %d)", left, top, right, bottom);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto lock = Lock();
    return NewRegion(Region(RECT{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

// Replaces the contents behind an existing handle. Contexts that selected this region earlier keep
// their clip, since selecting stores a copy.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    if (Inverted(left, top, right, bottom))
        return FALSE;
    auto lock = Lock();
    auto* r = Find<RegionObject>(region, Kind::Region);
    if (!r)
        return FALSE;
    r->rgn = Region(RECT{left, top, right, bottom});
    return TRUE;
}

// The destination must already exist and may also be one of the sources, as the result is built
// apart and assigned at the end. For RGN_COPY, b is never looked up and may be null.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode)
{
    auto lock = Lock();
    auto* d = Find<RegionObject>(dst, Kind::Region);
    auto* ra = Find<RegionObject>(a, Kind::Region);
    auto* rb = mode == RGN_COPY ? ra : Find<RegionObject>(b, Kind::Region);
    // The range check also guards the cast below, which relies on Region::Op sharing its numbering
    // with the RGN_ modes.
    if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    if (mode == RGN_COPY)
        d->rgn = ra->rgn;
    else
        d->rgn = Region::Combine(ra->rgn, rb->rgn, static_cast<Region::Op>(mode));
    return d->rgn.Kind();
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    auto lock = Lock();
    auto* r = Find<RegionObject>(region, Kind::Region);
    if (!r)
        return ERROR;
    r->rgn.Offset(dx, dy);
    return r->rgn.Kind();
}

// An empty region succeeds with a box of (0, 0, 0, 0) and NULLREGION, which differs from ERROR.
int GetRgnBox(HRGN region, RECT* box)
{
    auto lock = Lock();
    auto* r = Find<RegionObject>(region, Kind::Region);
    if (!r || !box)
        return ERROR;
    *box = r->rgn.Box();
    return r->rgn.Kind();
}

// Right and bottom edges lie outside: in a region from 0 to 10, x = 9 hits and x = 10 does not.
BOOL PtInRegion(HRGN region, int x, int y)
{
    auto lock = Lock();
    auto* r = Find<RegionObject>(region, Kind::Region);
    return r && r->rgn.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect)
{
    auto lock = Lock();
    auto* r = Find<RegionObject>(region, Kind::Region);
    return r && rect && r->rgn.Overlaps(*rect) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    auto lock = Lock();
    auto* ra = Find<RegionObject>(a, Kind::Region);
    auto* rb = Find<RegionObject>(b, Kind::Region);
    if (!ra || !rb)
        return ERROR - 1;
    return ra->rgn == rb->rgn ? TRUE : FALSE;
}

int SelectClipRgn(HDC dc, HRGN region)
{
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

// Combines in device coordinates, without the conversion IntersectClipRect makes. With no clip
// selected the other operand is the visible area: if that spans x 0 to 100, RGN_DIFF with 0 to 50
// leaves 50 to 100. A null region is accepted only with RGN_COPY, where it removes the clip.
int ExtSelectClipRgn(HDC handle, HRGN region, int mode)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    auto* r = region ? Find<RegionObject>(region, Kind::Region) : nullptr;
    if (!dc || (region && !r) || mode < RGN_AND || mode > RGN_COPY || (!region && mode != RGN_COPY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    if (!region) {
        dc->s.hasClip = false;
        dc->s.clip = Region();
        dc->ClipChanged();
    } else if (mode == RGN_COPY) {
        SetClip(dc, r->rgn);
    } else {
        SetClip(dc, Region::Combine(CurrentClip(dc), r->rgn, static_cast<Region::Op>(mode)));
    }
    return dc->Clip().Kind();
}

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return ERROR;
    // The rectangle arrives in logical coordinates and the clip is kept in device coordinates, so
    // both corners are converted first.
    const POINT a = dc->ToDevice(left, top), b = dc->ToDevice(right, bottom);
    SetClip(dc, CurrentClip(dc).Intersect(RECT{a.x, a.y, b.x, b.y}));
    return dc->Clip().Kind();
}

int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return ERROR;
    const POINT a = dc->ToDevice(left, top), b = dc->ToDevice(right, bottom);
    // Without a selected clip this starts from a copy of the visible area, so from here on the
    // context has a clip of its own.
    SetClip(dc, CurrentClip(dc).Subtract(RECT{a.x, a.y, b.x, b.y}));
    return dc->Clip().Kind();
}

int GetClipBox(HDC handle, RECT* box)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc || !box)
        return ERROR;
    const Region& clip = dc->Clip();
    RECT b = clip.Box();
    // Turns the device box back into logical coordinates: with an offset of 10, a box from 30 to
    // 50 reads 20 to 40. An empty clip skips this, so its box stays at zero.
    if (!clip.IsEmpty()) {
        const POINT o = dc->DeviceOffset();
        OffsetRect(&b, -o.x, -o.y);
    }
    *box = b;
    return clip.Kind();
}

// Returns -1 for a bad handle, 0 when no clip is selected, leaving the region as it was, and 1
// after copying the clip in device coordinates.
int GetClipRgn(HDC handle, HRGN region)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    auto* r = Find<RegionObject>(region, Kind::Region);
    if (!dc || !r)
        return -1;
    if (!dc->s.hasClip)
        return 0;
    r->rgn = dc->s.clip;
    return 1;
}

int GetRandomRgn(HDC handle, HRGN region, INT which)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    auto* r = Find<RegionObject>(region, Kind::Region);
    if (!dc || !r || which != SYSRGN)
        return -1;
    // Works on a copy, since the shift to screen coordinates must not move the context's own
    // visible area. With origin.x 8 and rootScreen.x 200, a left edge of 0 becomes 208.
    Region vis = dc->vis;
    if (dc->type == DC::Type::Window)
        vis.Offset(dc->origin.x + dc->rootScreen.x, dc->origin.y + dc->rootScreen.y);
    r->rgn = std::move(vis);
    return 1;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase)
{
    Region area;
    if (region && !RegionOf(region, &area)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    // A null window means the desktop here, whereas ValidateRgn passes it to FindOrFail.
    WindowRecord* w = hwnd ? wm.Find(hwnd) : wm.desktop();
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    wm.InvalidateRegion(w, region ? &area : nullptr, erase != FALSE, false, false);
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region)
{
    Region area;
    if (region && !RegionOf(region, &area)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    wm.ValidateRegion(w, region ? &area : nullptr, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL)
{
    // The update region is copied under the window manager's lock, which is dropped before the GDI
    // lock is taken, so the two are never nested here. With nothing pending the copy stays empty
    // and the result is NULLREGION.
    Region update;
    {
        WindowManager& wm = WindowManager::Get();
        auto lock = wm.Lock();
        WindowRecord* w = wm.FindOrFail(hwnd);
        if (!w)
            return ERROR;
        if (w->hasUpdate)
            update = w->update;
    }
    auto lock = Lock();
    auto* r = Find<RegionObject>(region, Kind::Region);
    if (!r)
        return ERROR;
    r->rgn = std::move(update);
    return r->rgn.Kind();
}

// Moves the shown pixels first, then the pending update region, then the children, and only then
// invalidates what was uncovered. Invalidating earlier would shift the fresh strip along with the
// old update region.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                   UINT flags)
{
    RECT client;
    if (!GetClientRect(hwnd, &client))
        return ERROR;
    const RECT area = scroll ? *scroll : client;
    RECT limit = client;
    if (clip)
        IntersectRect(&limit, &limit, clip);
    const Region target = Region(area).Intersect(limit);
    // Starts as the whole target, so if there is no context or surface to copy pixels in,
    // everything is reported for repainting.
    Region uncovered = target;
    if (HDC dc = GetDC(hwnd)) {
        auto lock = Lock();
        DC* d = FindDC(dc);
        if (d && d->surface && (dx || dy)) {
            // The pixels move within what the window shows; where no shown
            // pixel lands, the window repaints.
            Region moved = target.Intersect(d->vis);
            // With a target from 0 to 100, all visible, and dy = -10, the shifted area is -10 to
            // 90, cut to 0 to 90, which leaves 90 to 100 uncovered.
            moved.Offset(dx, dy);
            moved = moved.Intersect(target).Intersect(d->vis);
            uncovered = target.Subtract(moved);
            win32::Surface& surface = *d->surface;
            // Steps back from destination to source and into surface coordinates: in that example
            // rows 0 to 90 come from 10 to 100, plus the origin.
            RECT from = moved.Box();
            OffsetRect(&from, -dx + d->origin.x, -dy + d->origin.y);
            const int w = from.right - from.left, h = from.bottom - from.top;
            // Source and destination can overlap, so the source box is buffered whole before any
            // row is written. An empty area gives a zero box, and neither loop runs.
            std::vector<uint32_t> copy(size_t(std::max(w, 0)) * size_t(std::max(h, 0)));
            for (int y = 0; y < h; ++y)
                std::copy_n(surface.Row(from.top + y) + from.left, w, &copy[size_t(y) * size_t(w)]);
            for (const RECT& r : moved.Rects()) {
                for (int y = r.top; y < r.bottom; ++y) {
                    const int sy = y - dy + d->origin.y - from.top;
                    const int sx = r.left - dx + d->origin.x - from.left;
                    std::copy_n(&copy[size_t(sy) * size_t(w) + size_t(sx)], r.right - r.left,
                                surface.Row(y + d->origin.y) + r.left + d->origin.x);
                }
            }
        } else if (d && !(dx || dy)) {
            uncovered = Region();
        }
        // The GDI lock is released before ReleaseDC, and d must not be used past this point.
        lock.unlock();
        ReleaseDC(hwnd, dc);
    }
    WindowManager& wm = WindowManager::Get();
    // Handles and rectangles are copied so that SetWindowPos can run without the window manager's
    // lock and without holding record pointers.
    std::vector<std::pair<HWND, RECT>> children;
    {
        auto lock = wm.Lock();
        WindowRecord* w = wm.Find(hwnd);
        if (!w)
            return ERROR;
        // What was invalid inside the scrolled area moves with it.
        if (w->hasUpdate) {
            // An invalid strip from 50 to 60 moves to 40 to 50 for dy = -10. Parts pushed out of
            // the target are dropped, and parts that began outside it stay put.
            Region inside = w->update.Intersect(target);
            inside.Offset(dx, dy);
            w->update = w->update.Subtract(target).Union(inside.Intersect(target));
            w->hasUpdate = !w->update.IsEmpty();
        }
        if (flags & SW_SCROLLCHILDREN) {
            for (WindowRecord* c : w->children) {
                if (!scroll || target.Overlaps(c->window))
                    children.emplace_back(c->hwnd, c->window);
            }
        }
    }
    for (auto& [child, r] : children)
        SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (flags & SW_INVALIDATE) {
        auto lock = wm.Lock();
        // Looked up again because the lock was released while the children moved, and the window
        // may be gone by now.
        if (WindowRecord* w = wm.Find(hwnd))
            wm.InvalidateRegion(w, &uncovered, (flags & SW_ERASE) != 0, (flags & SW_SCROLLCHILDREN) == 0, false);
    }
    if (updateRect)
        *updateRect = uncovered.Box();
    if (update) {
        auto lock = Lock();
        if (auto* r = Find<RegionObject>(update, Kind::Region))
            r->rgn = uncovered;
    }
    return uncovered.Kind();
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip)
{
    // Children move only when the whole client area scrolls. A scroll that uncovers nothing
    // returns NULLREGION, which still counts as success.
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}
