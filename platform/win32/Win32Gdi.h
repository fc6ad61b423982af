/*
 * Gives Windows drawing code the types, constants and calls it compiles against; the only bodies
 * here are the colour helpers and two forwarding inlines. Work runs through a device context:
 * obtain it, select pens, brushes, fonts or a bitmap into it, draw, select the earlier objects
 * back, then release or delete it. Colours, modes, origins and the clip region are state of that
 * context and affect later calls until changed or restored with SaveDC and RestoreDC. The
 * constants carry the Windows values, so several families reuse the same small numbers and must
 * not be mixed.
 */
#pragma once

// Drawing: device contexts, brushes, pens, bitmaps, blits and alpha blending,
// regions and clipping, fonts and text. Surfaces are 32 bits a pixel, BGRA in
// memory (blue in the lowest byte); GDI's own drawing leaves the alpha byte 0,
// as Windows does. Narrow text (the A calls) is UTF-8 here.

#include "Win32Types.h"

// Declared but never defined, so that the handle is a pointer type of its own and cannot be mixed
// up with other handles.
struct HPALETTE__;
using HPALETTE = HPALETTE__*;

using COLORREF = DWORD;

// ---------------------------------------------------------------------------
// Colours.

constexpr COLORREF RGB(int r, int g, int b)
{
    // RGB(255, 128, 0) gives 0x000080FF: red sits in the lowest byte, the reverse of a surface
    // pixel, so red and blue must be swapped when a COLORREF becomes a pixel. The masks cut each
    // part to a byte, so 256 turns into 0 and cannot spill into the next channel.
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c)
{
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c)
{
    // From 0x000080FF the shift leaves 0x80, which is 128.
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c)
{
    // The mask drops the top byte, so flag bits stored there do not disturb the colour.
    return static_cast<BYTE>((c >> 16) & 0xFF);
}
// Cannot collide with a colour made by RGB, whose top byte is 0.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// Unsigned, so failure has to be tested by equality; a test for less than zero never holds.
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;
// A cast from integer to pointer cannot be constexpr, hence an inline const, which is still one
// object across all sources. It is not null, so a null check misses it.
inline HGDIOBJ const HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1));

// System colours (GetSysColor, GetSysColorBrush, and "index + 1" as a class brush).
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
// Same index as COLOR_BACKGROUND; a switch that lists both names as cases does not compile. The
// same goes for the other paired names below.
constexpr int COLOR_DESKTOP = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
// As a class brush this becomes 6. The added one keeps index 0, COLOR_SCROLLBAR, distinct from a
// null brush.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_BTNHILIGHT = 20;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DHILIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
// Index 25 has no name here, so a table indexed by these values needs 31 slots, with a gap at 25.
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;

// ---------------------------------------------------------------------------
// Objects.

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
// Another name for NULL_BRUSH: shapes drawn with it keep their outline and leave the inside
// untouched.
constexpr int HOLLOW_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
// Takes its colour from the context it is selected into (SetDCBrushColor), so this one handle can
// paint differently in two contexts. DC_PEN works the same way with SetDCPenColor.
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// These are the kinds GetObjectType answers and GetCurrentObject takes.
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
// Memory contexts have a kind of their own, so a test for "is a context" must accept both this and
// OBJ_DC.
constexpr DWORD OBJ_MEMDC = 10;

// Pen styles are numbers, not bits: PS_DASH | PS_DOT would be 3, which is PS_DASHDOT. Mask with
// PS_STYLE_MASK and compare for equality.
constexpr UINT PS_SOLID = 0;
constexpr UINT PS_DASH = 1;
constexpr UINT PS_DOT = 2;
constexpr UINT PS_DASHDOT = 3;
constexpr UINT PS_DASHDOTDOT = 4;
constexpr UINT PS_NULL = 5;
constexpr UINT PS_INSIDEFRAME = 6;
constexpr UINT PS_STYLE_MASK = 0x0000000F;

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = 1;

struct SIZE
{
    LONG cx;
    LONG cy;
};

struct LOGBRUSH
{
    UINT lbStyle;
    COLORREF lbColor;
    // As wide as a pointer because some brush styles keep a handle here; solid and null brushes
    // ignore it.
    ULONG_PTR lbHatch;
};

struct LOGPEN
{
    UINT lopnStyle;
    // Only x holds the pen width; y is ignored.
    POINT lopnWidth;
    COLORREF lopnColor;
};

// ---------------------------------------------------------------------------
// Device contexts.

constexpr int DRIVERVERSION = 0;
// This and the following names are indices for GetDeviceCaps. Their values have gaps, so they do
// not suit a dense table.
constexpr int TECHNOLOGY = 2;
// In millimetres, whereas HORZRES is in pixels.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
// The colour depth is this multiplied by PLANES.
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
// Turns point sizes into font heights: 10 points at 96 dots an inch is -MulDiv(10, 96, 72) = -13.
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int COLORRES = 108;
constexpr int VREFRESH = 116;
// The vertical value comes first here, the other way round from HORZRES and VERTRES.
constexpr int DESKTOPVERTRES = 117;
constexpr int DESKTOPHORZRES = 118;
constexpr int SHADEBLENDCAPS = 120;

// An answer to TECHNOLOGY, not a DrawText format, although it shares their prefix and has the same
// value as DT_CENTER.
constexpr int DT_RASDISPLAY = 1;
// The RC_ values are bits within the RASTERCAPS answer, and the SB_ values bits within the
// SHADEBLENDCAPS answer; test them with &.
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;
constexpr int SB_CONST_ALPHA = 0x0001;
constexpr int SB_PIXEL_ALPHA = 0x0002;
constexpr int SB_PREMULT_ALPHA = 0x0004;

// Background modes.
constexpr int TRANSPARENT = 1;
// Text fills its background with the SetBkColor colour in this mode; in TRANSPARENT mode the
// pixels between the strokes stay as they were.
constexpr int OPAQUE = 2;

// Stretching modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
// Drops surplus rows and columns, so no new colours appear; HALFTONE averages them, which looks
// smoother but mixes colours.
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = 1;
constexpr int STRETCH_ORSCANS = 2;
constexpr int STRETCH_DELETESCANS = 3;
constexpr int STRETCH_HALFTONE = 4;

// Mix modes of pens (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
// Drawing the same line twice with this mode restores the pixels, which suits rubber-band
// outlines.
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
// The value less one is a truth table whose bit number is 2 * pen + destination. Here 12 is 1100
// in binary, so the result is 1 exactly where the pen is 1.
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
// Fills the middle of a five-pointed star drawn in one stroke, which ALTERNATE leaves empty.
constexpr int WINDING = 2;

// GetDCEx.
constexpr DWORD DCX_WINDOW = 0x00000001;
constexpr DWORD DCX_CACHE = 0x00000002;
constexpr DWORD DCX_CLIPCHILDREN = 0x00000008;
constexpr DWORD DCX_CLIPSIBLINGS = 0x00000010;
constexpr DWORD DCX_PARENTCLIP = 0x00000020;
// This flag cuts the region passed to GetDCEx out of the visible area, while DCX_INTERSECTRGN
// limits drawing to it.
constexpr DWORD DCX_EXCLUDERGN = 0x00000040;
constexpr DWORD DCX_INTERSECTRGN = 0x00000080;

// ---------------------------------------------------------------------------
// Raster operations (BitBlt, StretchBlt, PatBlt): the ternary code of
// pattern, source and destination in bits 16 to 23.

constexpr DWORD SRCCOPY = 0x00CC0020;
// The code byte follows from pattern = F0, source = CC and destination = AA: source OR destination
// is EE here, and source AND destination is 88 in SRCAND.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
// 55 is the complement of AA, the destination alone, so neither a source nor a brush plays a part.
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// This and CAPTUREBLT are flags added to an operation. SRCCOPY | CAPTUREBLT is 0x40CC0020, so
// strip them before comparing whole codes; bits 16 to 23 are unaffected.
constexpr DWORD NOMIRRORBITMAP = 0x80000000;
constexpr DWORD CAPTUREBLT = 0x40000000;

// ---------------------------------------------------------------------------
// Bitmaps.

constexpr DWORD BI_RGB = 0;
// The channel layout is given by three DWORD masks instead of being implied by the bit depth.
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
// Zero, so it is the absence of other flags and cannot be tested with &.
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_MONOCHROME = 0x0001;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_LOADTRANSPARENT = 0x0020;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;

struct BITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // The length of a row in bytes, padding included. A 1-bit row 17 pixels wide needs 3 bytes and
    // takes 4 when WORD-aligned.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

struct BITMAPINFOHEADER
{
    // The caller sets this to the size of the header, which is how the header variants are told
    // apart.
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows bottom-up; negative: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits are 9 bytes stored as 12, so two rows take
    // 24. It may be 0 for BI_RGB.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

// Blue comes first, unlike COLORREF with red in its lowest byte; copying one over the other swaps
// red and blue.
struct RGBQUAD
{
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    // Stands for a table of variable length: a full 8-bit palette needs room for 255 more entries
    // behind the structure. With BI_BITFIELDS the masks sit here instead.
    RGBQUAD bmiColors[1];
};

// Starts with a BITMAP, so GetObjectW can fill either structure for a DIB section, depending on
// the size passed.
struct DIBSECTION
{
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    // The masks of red, green and blue, in that order.
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// AlphaBlend.
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

struct BLENDFUNCTION
{
    BYTE BlendOp;
    BYTE BlendFlags;
    // Scales the whole source: 255 leaves it as it is, 128 makes it about half as strong.
    BYTE SourceConstantAlpha;
    // With AC_SRC_ALPHA, a half-opaque full red is stored as red 128, alpha 128; over red 100 it
    // gives 128 + 100 * 127 / 255, about 178. Pixels whose alpha byte is 0 do not cover the
    // destination in this mode, which matters for a source painted with plain GDI calls.
    BYTE AlphaFormat;
};

// ---------------------------------------------------------------------------
// Regions.

constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// Failure is 0, but an empty result is NULLREGION, which is 1; a non-zero answer therefore does
// not mean that the region has any area.
constexpr int RGN_ERROR = ERROR;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
// The first region minus the second, so unlike AND, OR and XOR the order of the operands matters.
constexpr int RGN_DIFF = 4;
// Copies the first region; the second is ignored.
constexpr int RGN_COPY = 5;
// Selects what GetRandomRgn returns; it is not a combine mode, although it equals RGN_DIFF.
constexpr int SYSRGN = 4;

// ScrollWindowEx.
constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
// Takes effect only together with SW_INVALIDATE.
constexpr UINT SW_ERASE = 0x0004;
constexpr UINT SW_SMOOTHSCROLL = 0x0010;

// ---------------------------------------------------------------------------
// Fonts and text.

constexpr int LF_FACESIZE = 32;

constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_EXTRALIGHT = 200;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_REGULAR = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_EXTRABOLD = 800;
constexpr int FW_HEAVY = 900;

constexpr BYTE ANSI_CHARSET = 0;
// Not zero, so a LOGFONT cleared to zeros asks for ANSI_CHARSET rather than for this.
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE OEM_CHARSET = 255;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE OUT_DEVICE_PRECIS = 5;
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE OUT_OUTLINE_PRECIS = 8;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
// Glyphs are drawn in one-bit coverage for this quality, anti-aliased for every other.
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
// The family occupies the high four bits and the pitch the low ones, so they are ORed into one
// byte: FIXED_PITCH | FF_MODERN is 0x31.
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;
// By GDI convention this bit means the opposite of its name: when set in tmPitchAndFamily, the
// font has variable pitch.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// AddFontResourceExW.
constexpr DWORD FR_PRIVATE = 0x10;
constexpr DWORD FR_NOT_ENUM = 0x20;

struct LOGFONTW
{
    LONG lfHeight; // negative: character height; positive: cell height; 0: the default
    LONG lfWidth;
    // In tenths of a degree, counter-clockwise: 900 writes upwards.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Room for 31 characters and the closing NUL.
    WCHAR lfFaceName[LF_FACESIZE];
};

// Matches LOGFONTW field by field up to the name, so a conversion copies the numbers and
// re-encodes only the name.
struct LOGFONTA
{
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Counted in bytes: a name in two-byte UTF-8 letters has room for only 15 of them before the
    // NUL.
    char lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICW
{
    // Ascent plus descent. External leading is not included: with ascent 13, descent 3 and
    // external leading 1, the height is 16 and lines advance by 17.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // Part of tmHeight; subtracting it gives the character height, the measure a negative lfHeight
    // asks for.
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

// Text alignment (SetTextAlign).
constexpr UINT TA_NOUPDATECP = 0;
// Text calls then start at the current position instead of their x and y, and move it along.
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
// Contains the TA_RIGHT bit (6 is 4 + 2), so mask with TA_CENTER and compare for equality; testing
// TA_RIGHT alone also matches centred text.
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
// Contains the TA_BOTTOM bit (24 is 16 + 8) and needs the same care.
constexpr UINT TA_BASELINE = 24;

// ExtTextOutW.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// DrawText.
constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
// Works only together with DT_SINGLELINE, as does DT_BOTTOM.
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_TABSTOP = 0x00000080;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
// Measures and stores the size in the rectangle without drawing, which is one reason DrawTextW
// takes a rectangle it can write to.
constexpr UINT DT_CALCRECT = 0x00000400;
// Without this flag an ampersand underlines the next character, and a doubled one prints a single
// ampersand.
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_INTERNAL = 0x00001000;
constexpr UINT DT_EDITCONTROL = 0x00002000;
constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;
constexpr UINT DT_MODIFYSTRING = 0x00010000;
constexpr UINT DT_RTLREADING = 0x00020000;
constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
constexpr UINT DT_NOFULLWIDTHCHARBREAK = 0x00080000;
constexpr UINT DT_HIDEPREFIX = 0x00100000;
constexpr UINT DT_PREFIXONLY = 0x00200000;

// ---------------------------------------------------------------------------
// Edges and focus rectangles (DrawEdge).

constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT BDR_OUTER = 0x0003;
constexpr UINT BDR_INNER = 0x000C;
// An edge is one outer line plus one inner line: 1 | 4 = 5 here, 2 | 8 = 10 for EDGE_SUNKEN.
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_SOFT = 0x1000;
// Shrinks the caller's rectangle to the area inside the edge, which is why DrawEdge takes it
// without const.
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;
constexpr UINT BF_MONO = 0x8000;

// ---------------------------------------------------------------------------
// Calls.

int MulDiv(int number, int numerator, int denominator);

// Device contexts. CreateDCW/A know only "DISPLAY": a context of the screen
// that measures and draws nowhere.
HDC GetDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
HDC GetWindowDC(HWND hwnd);
// Pairs with GetDC, GetDCEx and GetWindowDC; contexts from CreateCompatibleDC or CreateDC go to
// DeleteDC instead.
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);
HDC CreateCompatibleDC(HDC dc);
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const void* devMode);
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const void* devMode);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
// A positive number is one SaveDC answered; a negative one counts back from the latest, so -1
// undoes the last save. States saved after the restored one are dropped.
BOOL RestoreDC(HDC dc, int saved);
int GetDeviceCaps(HDC dc, int index);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC dc, POINT* origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, POINT* old);
// The window origin is subtracted and the viewport origin added: with window x 3 and viewport x
// 10, logical 5 is device 12.
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC dc, POINT* origin);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// Objects. Stock objects survive DeleteObject; a bitmap selected into a
// context cannot be deleted.
HGDIOBJ GetStockObject(int index);
// Answers the object selected before; keep it and select it back before deleting the new one. For
// a region the answer is its complexity instead.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
DWORD GetObjectType(HGDIOBJ object);
int GetObjectW(HGDIOBJ object, int size, void* buffer);
// Forwards to the wide version, so for a font the buffer must be a LOGFONTW.
inline int GetObject(HGDIOBJ object, int size, void* buffer)
{
    return GetObjectW(object, size, buffer);
}
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL GdiFlush();

DWORD GetSysColor(int index);
// The brush belongs to the system, so callers do not delete it.
HBRUSH GetSysColorBrush(int index);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* pen);
COLORREF SetDCBrushColor(HDC dc, COLORREF color);
COLORREF GetDCBrushColor(HDC dc);
COLORREF SetDCPenColor(HDC dc, COLORREF color);
COLORREF GetDCPenColor(HDC dc);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

// Drawing, in logical coordinates (the viewport origin added), clipped.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
// Drawn by inverting, so a second call with the same rectangle removes it.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
// Outlined with the current pen and filled with the current brush. The right and bottom sides are
// excluded: 0 to 10 covers pixels 0 to 9.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// Joins the last point to the first by itself, unlike Polyline.
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC dc, POINT* position);
// The end point itself is left unpainted.
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
// Has no source, so only operations that ignore it make sense, such as PATCOPY, PATINVERT,
// DSTINVERT, BLACKNESS and WHITENESS.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                DWORD rop);
// Source over destination; with AC_SRC_ALPHA the source is premultiplied.
BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth, int srcHeight,
                BLENDFUNCTION blend);
inline BOOL GdiAlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                          int srcHeight, BLENDFUNCTION blend)
{
    return AlphaBlend(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, blend);
}

// Bitmaps: 32 bits a pixel in memory whatever depth they report; 1-bit
// bitmaps (CreateBitmap with 1 bit a pixel) hold black and white.
// Sides must be 1 to 32767 and the pixels fit in 1 GiB; rows given by the
// caller must be at least as long as the width needs and WORD-aligned
// (CreateBitmap, CreateBitmapIndirect) or DWORD-aligned (DIBs).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 32 bits a pixel, BI_RGB or BI_BITFIELDS with the standard masks.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// IMAGE_BITMAP from a BMP file with LR_LOADFROMFILE (1, 4, 8, 24 and 32 bits a
// pixel, uncompressed); IMAGE_CURSOR and IMAGE_ICON of the stock ids.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);

// Regions. Rectangles with right < left or bottom < top are refused.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// The destination must already exist as a region; it may be the same handle as either operand.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* box);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
// Clipping: regions in device coordinates.
int SelectClipRgn(HDC dc, HRGN region);
int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
// Takes logical coordinates, so moving the viewport origin shifts the rectangle, unlike a region
// given to SelectClipRgn.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// The clip box in logical coordinates.
int GetClipBox(HDC dc, RECT* box);
int GetClipRgn(HDC dc, HRGN region);
// SYSRGN: the visible area of the context's window in screen coordinates.
int GetRandomRgn(HDC dc, HRGN region, INT which);

// Update regions.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRgn(HWND hwnd, HRGN region);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect,
                   UINT flags);
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

// Fonts. Face names are matched through fontconfig; the Windows faces the
// system names ("Arial", "Tahoma", "Times New Roman", ...) fall back to the
// DejaVu faces.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);
HFONT CreateFontIndirectW(const LOGFONTW* font);
HFONT CreateFontIndirectA(const LOGFONTA* font);
// A font file private to the process: its family is matched before fontconfig's.
int AddFontResourceExW(LPCWSTR path, DWORD flags, void* reserved);
// Path and flags must match those given to AddFontResourceExW.
BOOL RemoveFontResourceExW(LPCWSTR path, DWORD flags, void* reserved);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
int GetTextFaceW(HDC dc, int count, LPWSTR face);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
// The count is in bytes, so a letter such as é counts as two.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
// Both ends are included, so the buffer needs last - first + 1 entries: 26 for A to Z.
BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, INT* widths);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx);
// count -1: the text ends at its NUL. Answers the text's height (with
// DT_VCENTER or DT_BOTTOM, the offset from the rectangle's top to the text's
// bottom), 0 on failure.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
