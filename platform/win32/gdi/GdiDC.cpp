// Device contexts: window, memory and display contexts, their state and
// the objects selected into them.

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "DisplayDriver.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"
#include "gdi/GdiLocal.h"
#include "gdi/WindowSurfaces.h"

using win32::Region;
using win32::Surface;
using win32::WindowManager;
using win32::WindowRecord;
using win32::WindowSurfaces;
using namespace win32::gdi;

namespace win32::gdi {

namespace {

// The result Measure hands to NewWindowDC. It carries plain values and a handle but no
// WindowRecord pointers, so it stays usable after the window manager's lock is gone.
struct WindowArea
{
    bool display = false; // the desktop: a context that draws nowhere
    HWND root = nullptr;
    int rootWidth = 0;
    int rootHeight = 0;
    // Top left of the drawable area, measured from the top left of the root window. Contexts draw
    // on a surface that covers the whole root, so this is what places a child window on it.
    POINT origin{0, 0};
    POINT rootScreen{0, 0};
    Region vis; // device coordinates
};

RECT Moved(RECT r, int dx, int dy)
{
    OffsetRect(&r, dx, dy);
    return r;
}

// What a context of the window may draw on, from the window manager.
bool Measure(HWND hwnd, bool nonClient, DWORD flags, WindowArea* out)
{
    // The window manager's lock is held only inside this function. NewWindowDC takes the GDI lock
    // after it returns, so the two are not nested on this path; keep it that way when moving code
    // between them.
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    WindowRecord* w = wm.Find(hwnd);
    if (!w)
        return false;
    WindowRecord* r = wm.Root(w);
    // The desktop, windows under the message root and windows whose root is the desktop itself
    // have no surface to draw on. Only the display flag is set for them, and the other fields keep
    // their defaults.
    if (w == wm.desktop() || r == wm.messageRoot() || r == wm.desktop()) {
        out->display = true;
        return true;
    }
    // All rectangles below are shifted so that the root's top left is (0, 0). With the root at
    // (100, 50) on screen, a client area at (130, 90)-(230, 190) becomes (30, 40)-(130, 140).
    const RECT rootRect = wm.WindowRectOnScreen(r);
    const int dx = -rootRect.left, dy = -rootRect.top;
    const RECT area = Moved(nonClient ? wm.WindowRectOnScreen(w) : wm.ClientRectOnScreen(w), dx, dy);
    Region vis(area);
    // An invisible window still gets a context and a surface. Its visible region is merely empty,
    // which also ends the loop below before its first pass.
    if (!wm.IsVisible(w))
        vis = Region();
    // Climbs from the window to its root and cuts the region down to each parent's client area.
    // The root's own siblings are not looked at, since other top-level windows do not share its
    // surface.
    for (WindowRecord* n = w; n != r && n->parent && !vis.IsEmpty(); n = n->parent) {
        WindowRecord* p = n->parent;
        vis = vis.Intersect(Moved(wm.ClientRectOnScreen(p), dx, dy));
        // The style counts at every level of the climb, but the DCX flag speaks only for the
        // window the context was asked for.
        if ((n->style & WS_CLIPSIBLINGS) || (n == w && (flags & DCX_CLIPSIBLINGS))) {
            for (WindowRecord* sibling : p->children) {
                if (sibling == n)
                    break; // the rest lie below
                if (sibling->style & WS_VISIBLE)
                    vis = vis.Subtract(Moved(wm.WindowRectOnScreen(sibling), dx, dy));
            }
        }
    }
    if ((w->style & WS_CLIPCHILDREN) || (flags & DCX_CLIPCHILDREN)) {
        for (WindowRecord* child : w->children) {
            if (child->style & WS_VISIBLE)
                vis = vis.Subtract(Moved(wm.WindowRectOnScreen(child), dx, dy));
        }
    }
    // Moves the region from root coordinates to the context's own. In the example above (30,
    // 40)-(130, 140) becomes (0, 0)-(100, 100), and the (30, 40) taken off here is kept in origin.
    vis.Offset(-area.left, -area.top);
    out->root = r->hwnd;
    out->rootWidth = rootRect.right - rootRect.left;
    out->rootHeight = rootRect.bottom - rootRect.top;
    out->origin = POINT{area.left, area.top};
    out->rootScreen = POINT{rootRect.left, rootRect.top};
    out->vis = std::move(vis);
    return true;
}

// Pairs each stock handle with a shared reference to its object; SelectObject later replaces both
// halves together. No bitmap is chosen here, so a memory context needs SelectBitmap as well.
void SetDefaults(DC* dc)
{
    dc->s.brush = Stock(WHITE_BRUSH);
    dc->s.brushObj = Share(dc->s.brush);
    dc->s.pen = Stock(BLACK_PEN);
    dc->s.penObj = Share(dc->s.pen);
    dc->s.font = Stock(SYSTEM_FONT);
    dc->s.fontObj = Share(dc->s.font);
}

// The caller must hold the GDI lock. No surface, window or root is set, which is why code that
// reads pixels has to test the surface first.
HDC NewDisplayDC()
{
    auto dc = std::make_shared<DC>();
    dc->type = DC::Type::Display;
    SetDefaults(dc.get());
    return static_cast<HDC>(Add(dc));
}

// Points a context at a bitmap's pixels and resets origin and visible region to cover the whole
// bitmap. The caller holds the lock and has already checked that the object is a bitmap this
// context may take.
void SelectBitmap(DC* dc, HGDIOBJ handle, const std::shared_ptr<Object>& object)
{
    // The old bitmap is released before the new one is marked. In the other order, selecting the
    // bitmap that is already in the context would leave it marked as free. A new context has no
    // old bitmap yet.
    if (auto* old = static_cast<Bitmap*>(dc->s.bitmapObj.get()))
        old->selected = false;
    auto* b = static_cast<Bitmap*>(object.get());
    // Stock bitmaps are not marked, so one of them can sit in many memory contexts at once, as the
    // default bitmap does.
    if (!b->stock)
        b->selected = true;
    dc->s.bitmap = handle;
    dc->s.bitmapObj = object;
    dc->surface = b->surface;
    dc->origin = POINT{0, 0};
    dc->vis = Region(RECT{0, 0, b->surface->width(), b->surface->height()});
    dc->ClipChanged();
}

} // namespace

// Common path behind GetDC, GetDCEx and GetWindowDC. A null window gives a display context, and an
// unknown one gives null with the last error set. The optional paint region is in device
// coordinates and can only narrow the visible region.
HDC NewWindowDC(HWND hwnd, bool nonClient, DWORD flags, const Region* paint)
{
    WindowArea area;
    if (!hwnd) {
        auto lock = Lock();
        return NewDisplayDC();
    }
    if (!Measure(hwnd, nonClient, flags, &area)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto lock = Lock();
    if (area.display)
        return NewDisplayDC();
    auto dc = std::make_shared<DC>();
    dc->type = DC::Type::Window;
    dc->hwnd = hwnd;
    dc->root = area.root;
    dc->nonClient = nonClient;
    // The surface is requested by root and root size, so contexts for a parent and its child name
    // the same root and differ in origin and visible region.
    dc->surface = WindowSurfaces::AcquireLocked(area.root, area.rootWidth, area.rootHeight);
    dc->origin = area.origin;
    dc->rootScreen = area.rootScreen;
    dc->vis = paint ? area.vis.Intersect(*paint) : area.vis;
    SetDefaults(dc.get());
    return static_cast<HDC>(Add(dc));
}

// Takes the GDI lock itself and quietly ignores a handle that is not a context.
void ReleaseWindowDC(HDC handle)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return;
    // The root is read from the context, so the surface has to be marked before Remove drops the
    // table's entry; dc must not be used after that.
    if (dc->type == DC::Type::Window && dc->root)
        WindowSurfaces::MarkDirtyLocked(dc->root);
    Remove(handle);
}

} // namespace win32::gdi

int MulDiv(int number, int numerator, int denominator)
{
    // The error value -1 is also a possible quotient, as in MulDiv(-1, 1, 1), so a caller cannot
    // tell the two apart by the result alone.
    if (denominator == 0)
        return -1;
    // The product of two 32-bit values fits in 64 bits, so only the final quotient can go out of
    // range.
    const int64_t product = int64_t(number) * int64_t(numerator);
    const int64_t d = denominator;
    // Rounded half away from zero.
    const bool negative = (product < 0) != (d < 0);
    // Adding half the divisor to the magnitude does the rounding, and the sign is put back
    // afterwards. MulDiv(5, 1, 2) gives (5 + 1) / 2 = 3 and MulDiv(-5, 1, 2) gives -3.
    const int64_t q = (std::llabs(product) + std::llabs(d) / 2) / std::llabs(d);
    const int64_t result = negative ? -q : q;
    if (result > INT32_MAX || result < INT32_MIN)
        return -1;
    return int(result);
}

HDC GetDC(HWND hwnd)
{
    return NewWindowDC(hwnd, false, 0, nullptr);
}

// Builds a normal window context first and then narrows its visible region. DCX_WINDOW selects the
// whole window instead of the client area, and the clipping flags are passed on to Measure.
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags)
{
    HDC dc = NewWindowDC(hwnd, (flags & DCX_WINDOW) != 0, flags, nullptr);
    if (!dc || !(flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN)))
        return dc;
    // The region is in the context's device coordinates here.
    auto lock = Lock();
    DC* d = FindDC(dc);
    auto* r = Find<RegionObject>(clip, Kind::Region);
    // A clip handle that is no region leaves the context as it was, and the caller still receives
    // it.
    if (d && r) {
        // If both flags are given, intersecting wins. The change goes into vis and not into the
        // saved state, so neither RestoreDC nor a newly selected clip region undoes it.
        d->vis = (flags & DCX_INTERSECTRGN) ? d->vis.Intersect(r->rgn) : d->vis.Subtract(r->rgn);
        d->ClipChanged();
    }
    return dc;
}

HDC GetWindowDC(HWND hwnd)
{
    return NewWindowDC(hwnd, true, 0, nullptr);
}

// Ignores the window argument and goes by the context alone. Memory contexts are refused with 0;
// they are ended by DeleteDC.
int ReleaseDC(HWND, HDC dc)
{
    {
        // The inner scope gives the lock back before ReleaseWindowDC takes it for itself.
        auto lock = Lock();
        DC* d = FindDC(dc);
        if (!d || d->type == DC::Type::Memory)
            return 0;
    }
    ReleaseWindowDC(dc);
    return 1;
}

HWND WindowFromDC(HDC dc)
{
    auto lock = Lock();
    DC* d = FindDC(dc);
    return d ? d->hwnd : nullptr;
}

// Ignores the reference context. The new one starts with the default bitmap, so it has a surface
// even before the caller selects a bitmap of its own.
HDC CreateCompatibleDC(HDC)
{
    auto lock = Lock();
    auto dc = std::make_shared<DC>();
    dc->type = DC::Type::Memory;
    SetDefaults(dc.get());
    HGDIOBJ bm = DefaultBitmap();
    SelectBitmap(dc.get(), bm, Share(bm));
    return static_cast<HDC>(Add(dc));
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void*)
{
    const std::u16string_view want = u"DISPLAY";
    auto is = [&](LPCWSTR s) {
        if (!s)
            return false;
        std::u16string_view v(s);
        if (v.size() != want.size())
            return false;
        for (size_t i = 0; i < v.size(); ++i) {
            // Folds only ASCII a to z, where the capital lies 32 below: 'd' (100) becomes 'D'
            // (68). Other characters must match exactly.
            char16_t c = v[i] >= u'a' && v[i] <= u'z' ? char16_t(v[i] - 32) : v[i];
            if (c != want[i])
                return false;
        }
        return true;
    };
    // The device name counts only when the driver is null. A wrong driver name fails even if the
    // device is "DISPLAY".
    if (!is(driver) && !(driver == nullptr && is(device))) {
        win32::Log::Write("CreateDCW> only the display device is available");
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto lock = Lock();
    return NewDisplayDC();
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devMode)
{
    std::u16string d = driver ? win32::detail::FromUtf8(driver) : std::u16string();
    std::u16string v = device ? win32::detail::FromUtf8(device) : std::u16string();
    std::u16string p = port ? win32::detail::FromUtf8(port) : std::u16string();
    // Null arguments are passed on as null and not as empty strings, because CreateDCW treats a
    // null driver differently from one that does not match.
    return CreateDCW(driver ? d.c_str() : nullptr, device ? v.c_str() : nullptr, port ? p.c_str() : nullptr, devMode);
}

BOOL DeleteDC(HDC handle)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Frees the current bitmap for selection elsewhere; without this SelectObject would go on
    // refusing it for other contexts.
    if (auto* b = static_cast<Bitmap*>(dc->s.bitmapObj.get()))
        b->selected = false;
    for (DCState& st : dc->saved) {
        if (auto* b = static_cast<Bitmap*>(st.bitmapObj.get()); b && b != dc->s.bitmapObj.get())
            b->selected = false;
    }
    if (dc->type == DC::Type::Window && dc->root)
        WindowSurfaces::MarkDirtyLocked(dc->root);
    Remove(handle);
    return TRUE;
}

// Returns the depth of the stack after the push, so the first save gives 1 and 0 is left to mean
// failure. The copy holds shared references to the selected objects. Surface, origin and visible
// region lie outside it.
int SaveDC(HDC handle)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->s);
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int saved)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    const int n = int(dc->saved.size());
    // Positive values name a level, negative ones count back from the newest. With three saves, -1
    // gives 3 + (-1) + 1 = level 3 and -3 gives level 1. Zero fails the range check.
    const int level = saved < 0 ? n + saved + 1 : saved;
    if (level < 1 || level > n)
        return FALSE;
    // A copy is needed because the resize destroys this entry along with all newer ones. Restoring
    // level 1 of 3 leaves the stack empty.
    DCState state = dc->saved[size_t(level - 1)];
    dc->saved.resize(size_t(level - 1));
    // Surface, origin and visible region follow the bitmap but are not in the saved state, so
    // SelectBitmap has to rebuild them. It runs before the state is overwritten because it reads
    // the bitmap being replaced from there.
    if (state.bitmap != dc->s.bitmap && state.bitmapObj)
        SelectBitmap(dc, state.bitmap, state.bitmapObj);
    dc->s = state;
    dc->ClipChanged();
    return TRUE;
}

int GetDeviceCaps(HDC handle, int index)
{
    {
        // The lock covers only the handle check and is released before the display driver is asked
        // for the screen size.
        auto lock = Lock();
        if (!FindDC(handle))
            return 0;
    }
    const RECT screen = win32::DisplayDriver::Current().GetScreenRect();
    const int w = screen.right - screen.left;
    const int h = screen.bottom - screen.top;
    switch (index) {
    case TECHNOLOGY:
        return DT_RASDISPLAY;
    case HORZRES:
    case DESKTOPHORZRES:
        return w;
    case VERTRES:
    case DESKTOPVERTRES:
        return h;
    case HORZSIZE:
        // Millimetres at the 96 dots per inch reported below: 25.4 / 96, scaled by ten to stay in
        // integers. A width of 1920 gives 508.
        return MulDiv(w, 254, 960);
    case VERTSIZE:
        return MulDiv(h, 254, 960);
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        return 51;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case SHADEBLENDCAPS:
        return SB_CONST_ALPHA | SB_PIXEL_ALPHA | SB_PREMULT_ALPHA;
    case COLORRES:
        return 24;
    case VREFRESH:
        return 60;
    default:
        return 0;
    }
}

namespace {

// Shared by the viewport and window origin setters; the member pointer picks which one is changed.
// With relative set, (10, 5) moved by (3, -2) becomes (13, 3).
BOOL SetOrigin(HDC handle, POINT DCState::*field, int x, int y, POINT* old, bool relative)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return FALSE;
    POINT& p = dc->s.*field;
    // Must come before the assignment, since p refers to the live value. The caller may pass null
    // if the old origin is of no interest.
    if (old)
        *old = p;
    p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
}

} // namespace

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old)
{
    return SetOrigin(dc, &DCState::viewportOrg, x, y, old, false);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old)
{
    return SetOrigin(dc, &DCState::viewportOrg, dx, dy, old, true);
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old)
{
    return SetOrigin(dc, &DCState::windowOrg, x, y, old, false);
}

BOOL GetViewportOrgEx(HDC handle, POINT* origin)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->s.viewportOrg;
    return TRUE;
}

BOOL GetWindowOrgEx(HDC handle, POINT* origin)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->s.windowOrg;
    return TRUE;
}

BOOL LPtoDP(HDC handle, POINT* points, int count)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    // A null array is accepted when count is zero or less, as the loop then touches nothing.
    if (!dc || (!points && count > 0))
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = dc->ToDevice(points[i].x, points[i].y);
    return TRUE;
}

BOOL DPtoLP(HDC handle, POINT* points, int count)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc || (!points && count > 0))
        return FALSE;
    // The mapping is a pure shift without scaling, so going back is one subtraction, with the
    // offset fetched once for all points.
    const POINT o = dc->DeviceOffset();
    for (int i = 0; i < count; ++i)
        points[i] = POINT{points[i].x - o.x, points[i].y - o.y};
    return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    // Holds a reference for the rest of the call, so the object outlives the exchange whichever
    // slot it goes into.
    std::shared_ptr<Object> o = Share(object);
    if (!dc || !o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Changes the handle and the reference that keeps its object alive together, then returns the
    // old handle so the caller can select it back later.
    auto swap = [&](HGDIOBJ& slot, std::shared_ptr<Object>& held) {
        HGDIOBJ old = slot;
        slot = object;
        held = o;
        return old;
    };
    switch (o->kind) {
    case Kind::Brush:
        return swap(dc->s.brush, dc->s.brushObj);
    case Kind::Pen:
        return swap(dc->s.pen, dc->s.penObj);
    case Kind::Font:
        return swap(dc->s.font, dc->s.fontObj);
    case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(o.get());
        // Reselecting the bitmap this context already holds is allowed; one marked as held by
        // another context is not. This refusal is logged but does not set the last error.
        if (dc->type != DC::Type::Memory || (b->selected && dc->s.bitmap != object)) {
            win32::Log::Write("SelectObject> a bitmap goes into one memory device context at a time");
            return nullptr;
        }
        HGDIOBJ old = dc->s.bitmap;
        SelectBitmap(dc, object, o);
        return old;
    }
    case Kind::Region: {
        dc->s.hasClip = true;
        // A region has no handle slot, so there is no previous object to return. The caller gets
        // the kind of the resulting clip, cast to a handle, and that is read only after
        // ClipChanged.
        dc->s.clip = static_cast<RegionObject*>(o.get())->rgn;
        dc->ClipChanged();
        return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(dc->Clip().Kind()));
    }
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_BRUSH:
        return dc->s.brush;
    case OBJ_PEN:
        return dc->s.pen;
    case OBJ_FONT:
        return dc->s.font;
    case OBJ_BITMAP:
        return dc->s.bitmap;
    default:
        return nullptr;
    }
}

BOOL GdiFlush()
{
    return TRUE;
}

// Generates a setter that returns the previous value and a matching getter. Neither checks the
// value, so attributes with a limited range, such as the modes below, have functions written out
// instead.
#define VOSK_DC_ATTRIBUTE(Type, SetName, GetName, field, failure)                                                      \
    Type SetName(HDC handle, Type value)                                                                               \
    {                                                                                                                  \
        auto lock = Lock();                                                                                            \
        DC* dc = FindDC(handle);                                                                                       \
        if (!dc)                                                                                                       \
            return failure;                                                                                            \
        Type old = dc->s.field;                                                                                        \
        dc->s.field = value;                                                                                           \
        return old;                                                                                                    \
    }                                                                                                                  \
    Type GetName(HDC handle)                                                                                           \
    {                                                                                                                  \
        auto lock = Lock();                                                                                            \
        DC* dc = FindDC(handle);                                                                                       \
        return dc ? dc->s.field : failure;                                                                             \
    }

// For example, this line makes SetTextColor and GetTextColor work on s.text, with CLR_INVALID for
// a handle that is not a context.
VOSK_DC_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, text, CLR_INVALID)
VOSK_DC_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, bk, CLR_INVALID)
VOSK_DC_ATTRIBUTE(COLORREF, SetDCBrushColor, GetDCBrushColor, dcBrush, CLR_INVALID)
VOSK_DC_ATTRIBUTE(COLORREF, SetDCPenColor, GetDCPenColor, dcPen, CLR_INVALID)
VOSK_DC_ATTRIBUTE(UINT, SetTextAlign, GetTextAlign, textAlign, GDI_ERROR)

#undef VOSK_DC_ATTRIBUTE

int SetBkMode(HDC handle, int mode)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    // Both valid modes are nonzero, so a result of 0 can only mean failure, and the old mode then
    // stays in force.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int old = dc->s.bkMode;
    dc->s.bkMode = mode;
    return old;
}

int GetBkMode(HDC handle)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    return dc ? dc->s.bkMode : 0;
}

int SetROP2(HDC handle, int mode)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    // The valid codes run without gaps from R2_BLACK (1) to R2_WHITE (16), so two comparisons are
    // enough and 0 stays free as the error value.
    if (!dc || mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    int old = dc->s.rop2;
    dc->s.rop2 = mode;
    return old;
}

int GetROP2(HDC handle)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    return dc ? dc->s.rop2 : 0;
}

int SetStretchBltMode(HDC handle, int mode)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    // The four modes are consecutive, BLACKONWHITE (1) to HALFTONE (4). Anything else leaves the
    // stored mode alone.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    int old = dc->s.stretchMode;
    dc->s.stretchMode = mode;
    return old;
}

int GetStretchBltMode(HDC handle)
{
    auto lock = Lock();
    DC* dc = FindDC(handle);
    return dc ? dc->s.stretchMode : 0;
}
