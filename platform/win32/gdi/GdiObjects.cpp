// The handle table, stock objects, brushes and pens, and the pixel helpers.

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_map>

#include "Win32Log.h"
#include "gdi/GdiLocal.h"

namespace win32::gdi {

namespace {

// Maps handle numbers to shared objects and turns brushes, pens and clip regions into colours and
// pixels. Exported functions that touch the table hold the drawing lock, while the helpers in
// win32::gdi expect it to be held already. Stock objects are built by the first call that adds or
// looks up an object, so they take the lowest handles. Fills and single pixels pass through
// DC::Clip, which keeps the visible area cached until ClipChanged is called and also keeps writes
// within the surface.
struct Table
{
    // The table is one owner among several: device contexts hold their own references to the
    // objects selected into them.
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // Only grows, so the number of a deleted object is not handed out again. Starting this high
    // keeps real handles clear of the values 1 to 31, which BrushColor reads as system colours.
    uintptr_t next = 0x20000;
    // Indexes that MakeStock does not fill stay null, and Stock returns them as such.
    HGDIOBJ stock[20] = {};
    HGDIOBJ sysBrushes[31] = {};
    HGDIOBJ defaultBitmap = nullptr;
    bool stockMade = false;
};

Table& TheTable()
{
    // Never destroyed: threads may still draw while static destruction runs.
    static auto* table = new Table;
    return *table;
}

// A fixed desktop palette: the system colours of a default desktop.
constexpr COLORREF kSysColors[31] = {
    RGB(200, 200, 200), // COLOR_SCROLLBAR
    RGB(0, 0, 0),       // COLOR_BACKGROUND
    RGB(153, 180, 209), // COLOR_ACTIVECAPTION
    RGB(191, 205, 219), // COLOR_INACTIVECAPTION
    RGB(240, 240, 240), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(100, 100, 100), // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(0, 0, 0),       // COLOR_CAPTIONTEXT
    RGB(180, 180, 180), // COLOR_ACTIVEBORDER
    RGB(244, 247, 252), // COLOR_INACTIVEBORDER
    RGB(171, 171, 171), // COLOR_APPWORKSPACE
    RGB(0, 120, 215),   // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240), // COLOR_BTNFACE
    RGB(160, 160, 160), // COLOR_BTNSHADOW
    RGB(109, 109, 109), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(0, 0, 0),       // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105), // COLOR_3DDKSHADOW
    RGB(227, 227, 227), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    RGB(0, 0, 0),       // 25, unused
    RGB(0, 102, 204),   // COLOR_HOTLIGHT
    RGB(185, 209, 234), // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242), // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 120, 215),   // COLOR_MENUHILIGHT
    RGB(240, 240, 240), // COLOR_MENUBAR
};

// The stock flag makes DeleteObject leave the object in place. The first object gets handle
// 0x20000, the second 0x20004.
HGDIOBJ AddStock(Table& t, std::shared_ptr<Object> o)
{
    o->stock = true;
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(t.next);
    t.next += 4;
    t.objects[reinterpret_cast<uintptr_t>(h)] = std::move(o);
    return h;
}

std::shared_ptr<Brush> MakeBrush(COLORREF c, bool hollow = false)
{
    auto b = std::make_shared<Brush>();
    b->color = c;
    b->hollow = hollow;
    return b;
}

std::shared_ptr<Pen> MakePen(UINT style, COLORREF c)
{
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->color = c;
    return p;
}

std::shared_ptr<Font> MakeFont(LONG height, const char16_t* face, LONG weight = FW_NORMAL)
{
    auto f = std::make_shared<Font>();
    f->lf.lfHeight = height;
    f->lf.lfWeight = weight;
    f->lf.lfCharSet = DEFAULT_CHARSET;
    // Stops one short of the array's size; the structure starts zeroed, so a cut name still ends
    // in a null.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        f->lf.lfFaceName[i] = face[i];
    return f;
}

// Runs at the start of lookups and returns at once after the first time. The flag is a plain bool,
// so the drawing lock must be held.
void MakeStock(Table& t)
{
    if (t.stockMade)
        return;
    t.stockMade = true;
    t.stock[WHITE_BRUSH] = AddStock(t, MakeBrush(RGB(255, 255, 255)));
    t.stock[LTGRAY_BRUSH] = AddStock(t, MakeBrush(RGB(192, 192, 192)));
    t.stock[GRAY_BRUSH] = AddStock(t, MakeBrush(RGB(128, 128, 128)));
    t.stock[DKGRAY_BRUSH] = AddStock(t, MakeBrush(RGB(64, 64, 64)));
    t.stock[BLACK_BRUSH] = AddStock(t, MakeBrush(RGB(0, 0, 0)));
    t.stock[NULL_BRUSH] = AddStock(t, MakeBrush(0, true));
    t.stock[WHITE_PEN] = AddStock(t, MakePen(PS_SOLID, RGB(255, 255, 255)));
    t.stock[BLACK_PEN] = AddStock(t, MakePen(PS_SOLID, RGB(0, 0, 0)));
    t.stock[NULL_PEN] = AddStock(t, MakePen(PS_NULL, 0));
    t.stock[OEM_FIXED_FONT] = AddStock(t, MakeFont(-12, u"DejaVu Sans Mono"));
    t.stock[ANSI_FIXED_FONT] = AddStock(t, MakeFont(-12, u"DejaVu Sans Mono"));
    t.stock[ANSI_VAR_FONT] = AddStock(t, MakeFont(-12, u"DejaVu Sans"));
    t.stock[SYSTEM_FONT] = AddStock(t, MakeFont(-13, u"DejaVu Sans", FW_BOLD));
    t.stock[DEVICE_DEFAULT_FONT] = AddStock(t, MakeFont(-13, u"DejaVu Sans"));
    t.stock[SYSTEM_FIXED_FONT] = AddStock(t, MakeFont(-13, u"DejaVu Sans Mono"));
    t.stock[DEFAULT_GUI_FONT] = AddStock(t, MakeFont(-11, u"DejaVu Sans"));
    // The white here is used only when no context is given; otherwise BrushColor takes the
    // context's own brush colour.
    auto dcBrush = MakeBrush(RGB(255, 255, 255));
    dcBrush->dcBrush = true;
    t.stock[DC_BRUSH] = AddStock(t, dcBrush);
    auto dcPen = MakePen(PS_SOLID, 0);
    dcPen->dcPen = true;
    t.stock[DC_PEN] = AddStock(t, dcPen);
    for (int i = 0; i < 31; ++i) {
        auto b = MakeBrush(kSysColors[i]);
        b->sysIndex = i;
        t.sysBrushes[i] = AddStock(t, b);
    }
    auto bm = std::make_shared<Bitmap>();
    bm->surface = Surface::Create(1, 1);
    bm->bitsPixel = 1;
    t.defaultBitmap = AddStock(t, bm);
}

} // namespace

// The mutex is not recursive: code that holds this lock must not call a function that takes it, or
// the thread blocks on itself. It is not freed, so it outlives static destruction as the table
// does.
std::unique_lock<std::mutex> Lock()
{
    static auto* m = new std::mutex;
    return std::unique_lock<std::mutex>(*m);
}

HGDIOBJ Add(std::shared_ptr<Object> object)
{
    Table& t = TheTable();
    MakeStock(t);
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(t.next);
    t.next += 4;
    t.objects[reinterpret_cast<uintptr_t>(h)] = std::move(object);
    return h;
}

// Returns an owning reference, which stays good after Remove. The raw pointer from Find does not
// own the object and should not be kept once the lock is released.
std::shared_ptr<Object> Share(HGDIOBJ handle)
{
    Table& t = TheTable();
    MakeStock(t);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

Object* Find(HGDIOBJ handle)
{
    Table& t = TheTable();
    MakeStock(t);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second.get();
}

DC* FindDC(HDC dc)
{
    return Find<DC>(dc, Kind::DC);
}

// Drops the table's reference only; the object is destroyed here if nobody else holds it. An
// unknown handle does nothing.
void Remove(HGDIOBJ handle)
{
    TheTable().objects.erase(reinterpret_cast<uintptr_t>(handle));
}

HGDIOBJ Stock(int index)
{
    Table& t = TheTable();
    MakeStock(t);
    if (index < 0 || index >= 20)
        return nullptr;
    return t.stock[index];
}

HGDIOBJ DefaultBitmap()
{
    Table& t = TheTable();
    MakeStock(t);
    return t.defaultBitmap;
}

COLORREF SysColor(int index)
{
    return index >= 0 && index < 31 ? kSysColors[index] : 0;
}

bool BrushColor(DC* dc, HBRUSH brush, COLORREF* color)
{
    const auto value = reinterpret_cast<uintptr_t>(brush);
    // Tested before the table lookup, as these values are not handles: 6 means index 5,
    // COLOR_WINDOW, which is white.
    if (value >= 1 && value <= 31) {
        *color = kSysColors[value - 1];
        return true;
    }
    Brush* b = Find<Brush>(brush, Kind::Brush);
    if (!b || b->hollow)
        return false;
    *color = b->dcBrush ? (dc ? dc->s.dcBrush : b->color) : b->color;
    return true;
}

bool PenOf(DC* dc, COLORREF* color, int* width)
{
    // Read from the context's own reference and not through the handle, so a pen deleted while
    // selected still draws.
    auto* p = static_cast<Pen*>(dc->s.penObj.get());
    if (!p || (p->style & PS_STYLE_MASK) == PS_NULL)
        return false;
    *color = p->dcPen ? dc->s.dcPen : p->color;
    *width = std::max(1, p->width);
    return true;
}

const Region& DC::Clip()
{
    // Anything that changes the visible region, the selected clip, the origin or the surface must
    // call ClipChanged, or drawing goes on with the old area.
    if (!clipValid_) {
        clipCache_ = s.hasClip ? vis.Intersect(s.clip) : vis;
        // The surface's bounds in device coordinates: with the origin at (10, 20) on a 100 by 50
        // surface they run from (-10, -20) to (90, 30). FillDevice and PlotDevice index rows
        // without a check of their own and depend on this cut.
        if (surface)
            clipCache_ = clipCache_.Intersect(
                RECT{-origin.x, -origin.y, surface->width() - origin.x, surface->height() - origin.y});
        else
            clipCache_ = Region();
        clipValid_ = true;
    }
    return clipCache_;
}

uint32_t Mix2(int rop2, uint32_t p, uint32_t d)
{
    // The mode less one is a four-bit truth table, one bit for each pairing of pen and destination
    // bits. R2_XORPEN is 7, giving 6, binary 0110: set where exactly one of the two is set.
    const unsigned t = unsigned(rop2 - 1) & 0xF;
    if (t == 12)
        return p; // R2_COPYPEN
    uint32_t r = 0;
    if (t & 1)
        r |= ~p & ~d;
    if (t & 2)
        r |= ~p & d;
    if (t & 4)
        r |= p & ~d;
    if (t & 8)
        r |= p & d;
    // The inversions above also set the top byte, which is no part of the colour.
    return r & 0x00FFFFFF;
}

namespace {

// One row of one pixel value. Sixteen-byte stores: the compiler leaves the
// plain loop a pixel at a time at the optimisation level we build with, and
// large fills were bound by it.
void FillPixels(uint32_t* row, int n, uint32_t pixel)
{
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int(pixel));
    int i = 0;
    // Unaligned stores, as a row may start at any pixel. For n = 10 two stores cover eight pixels
    // and the loop below writes the last two.
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), four);
    for (; i < n; ++i)
        row[i] = pixel;
#else
    std::fill_n(row, n, pixel);
#endif
}

} // namespace

void FillDevice(DC* dc, RECT rect, uint32_t pixel, int rop2)
{
    if (!dc->surface || rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    Surface& s = *dc->surface;
    for (const RECT& c : dc->Clip().Rects()) {
        // Relies on the region's rectangles being ordered by their top edge.
        if (c.top >= rect.bottom)
            break;
        RECT r{std::max(c.left, rect.left), std::max(c.top, rect.top), std::min(c.right, rect.right),
               std::min(c.bottom, rect.bottom)};
        if (r.left >= r.right || r.top >= r.bottom)
            continue;
        const int n = r.right - r.left;
        for (int y = r.top; y < r.bottom; ++y) {
            // Adding the origin turns device coordinates into surface coordinates.
            uint32_t* row = s.Row(y + dc->origin.y) + r.left + dc->origin.x;
            if (rop2 == R2_COPYPEN) {
                FillPixels(row, n, pixel);
            } else {
                for (int i = 0; i < n; ++i)
                    row[i] = Mix2(rop2, pixel, row[i]);
            }
        }
    }
}

void PlotDevice(DC* dc, int x, int y, uint32_t pixel, int rop2)
{
    if (!dc->surface || !dc->Clip().Contains(x, y))
        return;
    uint32_t& p = dc->surface->Row(y + dc->origin.y)[x + dc->origin.x];
    p = rop2 == R2_COPYPEN ? pixel : Mix2(rop2, pixel, p);
}

} // namespace win32::gdi

using namespace win32::gdi;

HGDIOBJ GetStockObject(int index)
{
    auto lock = Lock();
    HGDIOBJ h = Stock(index);
    if (!h)
        SetLastError(ERROR_INVALID_PARAMETER);
    return h;
}

DWORD GetSysColor(int index)
{
    return SysColor(index);
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index >= 31)
        return nullptr;
    auto lock = Lock();
    // Called for its side effect: it builds the stock objects, without which the array would still
    // hold nulls on a first call.
    Stock(0);
    return static_cast<HBRUSH>(TheTable().sysBrushes[index]);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto lock = Lock();
    auto b = std::make_shared<Brush>();
    // Keeps the three colour bytes and drops the high byte.
    b->color = color & 0x00FFFFFF;
    return static_cast<HBRUSH>(Add(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (brush->lbStyle == BS_NULL) {
        // The lock ends with this block, so CreateSolidBrush below can take it again.
        auto lock = Lock();
        return static_cast<HBRUSH>(Stock(NULL_BRUSH));
    }
    // Hatches and patterns paint as their colour.
    return CreateSolidBrush(brush->lbColor);
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    if ((UINT(style) & PS_STYLE_MASK) > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto lock = Lock();
    auto p = std::make_shared<Pen>();
    p->style = UINT(style);
    p->width = width < 1 ? 1 : width;
    p->color = color & 0x00FFFFFF;
    return static_cast<HPEN>(Add(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

BOOL DeleteObject(HGDIOBJ object)
{
    auto lock = Lock();
    Object* o = Find(object);
    if (!o || o->kind == Kind::DC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Reports success but removes nothing, since stock handles are shared by all callers.
    if (o->stock)
        return TRUE;
    if (o->kind == Kind::Bitmap && static_cast<Bitmap*>(o)->selected) {
        win32::Log::Write("DeleteObject> the bitmap is selected into a device context");
        return FALSE;
    }
    // Contexts that still hold the object keep it alive until they let go.
    Remove(object);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object)
{
    auto lock = Lock();
    Object* o = Find(object);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (o->kind == Kind::DC)
        return static_cast<DC*>(o)->type == DC::Type::Memory ? OBJ_MEMDC : OBJ_DC;
    // Depends on the values of Kind matching the OBJ_ constants, so they must not be renumbered.
    return DWORD(o->kind);
}

int GetObjectW(HGDIOBJ object, int size, void* buffer)
{
    auto lock = Lock();
    Object* o = Find(object);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A null buffer asks for the size needed. Otherwise at most size bytes are copied and that
    // count is returned, so a short buffer gets a cut structure and a size of 0 or less gets
    // nothing.
    auto put = [&](const void* data, int n) {
        if (!buffer)
            return n;
        if (size < n)
            n = size;
        if (n <= 0)
            return 0;
        std::memcpy(buffer, data, size_t(n));
        return n;
    };
    switch (o->kind) {
    case Kind::Brush: {
        auto* b = static_cast<Brush*>(o);
        LOGBRUSH lb{b->hollow ? BS_NULL : BS_SOLID, b->color, 0};
        return put(&lb, sizeof(lb));
    }
    case Kind::Pen: {
        auto* p = static_cast<Pen*>(o);
        LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
        return put(&lp, sizeof(lp));
    }
    case Kind::Font: {
        auto* f = static_cast<Font*>(o);
        return put(&f->lf, sizeof(f->lf));
    }
    case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(o);
        DIBSECTION ds{};
        const win32::Surface& s = *b->surface;
        ds.dsBm.bmWidth = s.width();
        ds.dsBm.bmHeight = s.height();
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = b->bitsPixel;
        // Other bitmaps report rows rounded up to 16 bits: 3 pixels of 32 bits give (96 + 15) / 16
        // * 2 = 12 bytes, and 1 pixel of 1 bit gives 2.
        ds.dsBm.bmWidthBytes = b->dib ? LONG(s.stride()) : LONG(((s.width() * b->bitsPixel + 15) / 16) * 2);
        ds.dsBm.bmBits = b->dib ? b->surface->bits() : nullptr;
        // The full DIBSECTION goes out only when the buffer can hold it or the size is being asked
        // for; a smaller buffer gets the BITMAP part.
        if (b->dib && (size >= int(sizeof(DIBSECTION)) || !buffer)) {
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = s.width();
            // A negative height marks rows stored from the top down.
            ds.dsBmih.biHeight = s.bottomUp() ? s.height() : -s.height();
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = 32;
            ds.dsBmih.biCompression = BI_RGB;
            ds.dsBmih.biSizeImage = DWORD(s.stride() * size_t(s.height()));
            return put(&ds, sizeof(ds));
        }
        return put(&ds.dsBm, sizeof(BITMAP));
    }
    // Contexts and regions end here.
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
}
