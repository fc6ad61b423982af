#pragma once
// The drawing layer's objects behind their handles; private to the window layer.
// Every GDI call takes the one drawing lock for its whole run, so objects,
// surfaces and the glyph cache are never used by two threads at once. The
// lock is never taken while the window manager's lock is held by the same
// thread for longer than a lookup, and the window manager's lock is never
// taken inside the drawing lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Win32.h"
#include "Win32Gdi.h"
#include "gdi/FontFace.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"

namespace win32::gdi {

enum class Kind : uint8_t
{
    Pen = 1,
    Brush = 2,
    DC = 3,
    Font = 6,
    Bitmap = 7,
    Region = 8
};

struct Object
{
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
};

struct Brush : Object
{
    Brush() : Object(Kind::Brush) {}
    COLORREF color = 0;
    bool hollow = false;
    bool dcBrush = false; // DC_BRUSH: the context's brush colour
    int sysIndex = -1;    // GetSysColorBrush
};

struct Pen : Object
{
    Pen() : Object(Kind::Pen) {}
    UINT style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool dcPen = false;
};

struct Font : Object
{
    Font() : Object(Kind::Font) {}
    LOGFONTW lf{};
    std::shared_ptr<FontFace> face; // resolved on first use
};

struct Bitmap : Object
{
    Bitmap() : Object(Kind::Bitmap) {}
    std::shared_ptr<Surface> surface;
    WORD bitsPixel = 32;
    bool dib = false;
    bool selected = false; // into a memory context
};

struct RegionObject : Object
{
    RegionObject() : Object(Kind::Region) {}
    Region rgn;
};

struct DCState
{
    HGDIOBJ brush = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;
    std::shared_ptr<Object> brushObj;
    std::shared_ptr<Object> penObj;
    std::shared_ptr<Object> fontObj;
    std::shared_ptr<Object> bitmapObj;
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    COLORREF dcBrush = RGB(255, 255, 255);
    COLORREF dcPen = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    int rop2 = R2_COPYPEN;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    POINT position{0, 0};
    bool hasClip = false;
    Region clip; // device coordinates
};

struct DC : Object
{
    enum class Type
    {
        Memory,
        Window,
        Display
    };
    DC() : Object(Kind::DC) {}
    Type type = Type::Memory;
    HWND hwnd = nullptr; // Window: the window drawn into
    HWND root = nullptr; // Window: the top-level window that owns the surface
    bool nonClient = false;
    std::shared_ptr<Surface> surface; // null: draws nowhere
    POINT origin{0, 0};               // device (0, 0) on the surface
    POINT rootScreen{0, 0};           // Window: the surface's top left on the screen
    Region vis;                       // device coordinates
    DCState s;
    std::vector<DCState> saved;

    // vis cut by the selected clip region, in device coordinates.
    const Region& Clip();
    void ClipChanged() { clipValid_ = false; }

    POINT ToDevice(int x, int y) const
    {
        return POINT{x - s.windowOrg.x + s.viewportOrg.x, y - s.windowOrg.y + s.viewportOrg.y};
    }
    POINT DeviceOffset() const { return POINT{s.viewportOrg.x - s.windowOrg.x, s.viewportOrg.y - s.windowOrg.y}; }

private:
    Region clipCache_;
    bool clipValid_ = false;
};

// The drawing lock (see above).
std::unique_lock<std::mutex> Lock();

// Handle table; the lock is held for all of these.
HGDIOBJ Add(std::shared_ptr<Object> object);
std::shared_ptr<Object> Share(HGDIOBJ handle);
Object* Find(HGDIOBJ handle);
template <typename T>
T* Find(HGDIOBJ handle, Kind kind)
{
    Object* o = Find(handle);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
DC* FindDC(HDC dc);
void Remove(HGDIOBJ handle);
// The stock object; the lock held.
HGDIOBJ Stock(int index);
// A memory context's bitmap before any other is selected: 1 by 1, black.
HGDIOBJ DefaultBitmap();

// The colour a brush paints with in this context; false for a hollow or
// unknown brush. Brush handles 1 to 31 stand for system colour (handle - 1).
bool BrushColor(DC* dc, HBRUSH brush, COLORREF* color);
COLORREF SysColor(int index);
// The pen in the context; false for PS_NULL.
bool PenOf(DC* dc, COLORREF* color, int* width);

// Pixels.
inline uint32_t ToPixel(COLORREF c)
{
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}
inline COLORREF FromPixel(uint32_t p)
{
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}
// A device rectangle filled with one pixel value through the clip; rop2 mixes.
void FillDevice(DC* dc, RECT rect, uint32_t pixel, int rop2 = R2_COPYPEN);
// One device pixel through the clip.
void PlotDevice(DC* dc, int x, int y, uint32_t pixel, int rop2 = R2_COPYPEN);
// The pen mix of two pixels.
uint32_t Mix2(int rop2, uint32_t pen, uint32_t dst);

// Text. The face of the context's font, resolved on first use.
FontFace& FaceOf(DC* dc);
// Width of code points [from, to); tabs advance to the next multiple of
// tabWidth from the run's start when tabWidth > 0.
int MeasureRun(FontFace& face, const std::u32string& text, size_t from, size_t to, int tabWidth = 0);
// One line of text with its pen at (x, baseline) in device coordinates, in
// the text colour, with the font's underline and strike-out; the cell behind
// it filled with the background colour in OPAQUE mode. dx gives the advances
// when not null; the character at underline (or none, -1) gets a prefix
// underline.
// The device rectangle holding every pixel DrawRun draws for this run
// without its own advances.
RECT RunBounds(DC* dc, FontFace& face, int x, int baseline, const std::u32string& text, int underline = -1,
               int tabWidth = 0);
void DrawRun(DC* dc, FontFace& face, int x, int baseline, const std::u32string& text, const INT* dx, int underline = -1,
             int tabWidth = 0);

// The surface and drawing state of a window context, taken from the window
// manager (its lock must not be held). flags: DCX_ values. False when the
// window does not exist.
bool SetUpWindowDC(DC* dc, HWND hwnd, bool nonClient, DWORD flags);
// A new window context; the paint region (client coordinates) narrows it
// when given.
HDC NewWindowDC(HWND hwnd, bool nonClient, DWORD flags, const Region* paint);
// A context released: its window's surface is due to be shown.
void ReleaseWindowDC(HDC dc);
// A copy of a region object's area; takes the drawing lock. False for a bad handle.
bool RegionOf(HRGN region, Region* out);

} // namespace win32::gdi
