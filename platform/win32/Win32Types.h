/*
 * Gives the window code its common vocabulary: handle types that point to structs left undefined
 * here, plain structures that messages carry by address, and small functions that pack two 16-bit
 * halves into a message parameter and take them apart again. The packers go through MAKELONG and
 * the GET_ readers through LOWORD and HIWORD, so the order of the halves is settled in one place.
 * Signed readings, such as positions and wheel steps, are cast to SHORT after extraction.
 */
#pragma once

// Handles, structures and word-packing helpers of the window layer.

#include "Win32Base.h"

// Opaque handles; each kind is its own pointer type so they do not mix.
struct HWND__;
struct HINSTANCE__;
struct HMENU__;
struct HICON__;
struct HBRUSH__;
struct HDC__;
struct HFONT__;
struct HRGN__;
struct HBITMAP__;
struct HPEN__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HCURSOR = HICON;
using HBRUSH = HBRUSH__*;
using HDC = HDC__*;
using HFONT = HFONT__*;
using HRGN = HRGN__*;
using HBITMAP = HBITMAP__*;
using HPEN = HPEN__*;
using HGDIOBJ = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

// ---------------------------------------------------------------------------
// Structures.

struct POINT
{
    LONG x;
    LONG y;
};

// Right and bottom are exclusive: the width is right - left, with no 1 added.
struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSW
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct WNDCLASSEXW
{
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// cy stands before cx and y before x, as in the Windows layout, so a positional initialiser must
// follow that order.
struct CREATESTRUCTW
{
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct WINDOWPOS
{
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

// SetWindowPosCore sends the new window, old window and old client rectangles in rgrc, in that
// order, and reads the new client rectangle back from rgrc[0].
struct NCCALCSIZE_PARAMS
{
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

// ShowWindow takes the maximised place from ptMaxPosition and ptMaxSize; the sizing loop clamps to
// the two track sizes.
struct MINMAXINFO
{
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct STYLESTRUCT
{
    DWORD styleOld;
    DWORD styleNew;
};

// length must equal sizeof(WINDOWPLACEMENT), or SetWindowPlacement refuses the structure.
struct WINDOWPLACEMENT
{
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

struct PAINTSTRUCT
{
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

struct NMHDR
{
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

struct TRACKMOUSEEVENT
{
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

struct INITCOMMONCONTROLSEX
{
    DWORD dwSize;
    DWORD dwICC;
};

// ---------------------------------------------------------------------------
// Word packing helpers.

constexpr WORD LOWORD(DWORD_PTR v)
{
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(DWORD_PTR v)
{
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr BYTE LOBYTE(DWORD_PTR v)
{
    return static_cast<BYTE>(v & 0xFF);
}
constexpr BYTE HIBYTE(DWORD_PTR v)
{
    return static_cast<BYTE>((v >> 8) & 0xFF);
}
// Both halves are masked, so a negative low half cannot spill into the high one: MAKELONG(-1, 2)
// is 0x0002FFFF.
constexpr LONG MAKELONG(int64_t lo, int64_t hi)
{
    return static_cast<LONG>((static_cast<uint32_t>(lo) & 0xFFFFu) | ((static_cast<uint32_t>(hi) & 0xFFFFu) << 16));
}
constexpr WPARAM MAKEWPARAM(int64_t lo, int64_t hi)
{
    // The step through DWORD keeps a set top bit from being sign-extended when the target is 64
    // bits wide: halves 0 and -1 give 0xFFFF0000 with zeros above it.
    return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi)));
}
constexpr LPARAM MAKELPARAM(int64_t lo, int64_t hi)
{
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi)));
}
constexpr LRESULT MAKELRESULT(int64_t lo, int64_t hi)
{
    return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(lo, hi)));
}
// Mouse positions in lParam are signed 16-bit values.
constexpr int GET_X_LPARAM(LPARAM lp)
{
    // Without the cast to SHORT, a point 10 pixels left of the origin (0xFFF6) would read as 65526
    // instead of -10.
    return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp)));
}
constexpr int GET_Y_LPARAM(LPARAM lp)
{
    return static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)));
}
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wp)
{
    return static_cast<SHORT>(HIWORD(wp));
}
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp)
{
    return LOWORD(wp);
}
constexpr WORD GET_XBUTTON_WPARAM(WPARAM wp)
{
    return HIWORD(wp);
}
inline LPCWSTR MAKEINTATOM(WORD atom)
{
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(atom));
}
inline LPCWSTR MAKEINTRESOURCEW(WORD id)
{
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id));
}
// Tells a number packed by MAKEINTRESOURCEW from a real string address by its upper bits. Null
// passes as well, so callers that need an identifier must also check for 0.
inline bool IS_INTRESOURCE(const void* p)
{
    return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0;
}
