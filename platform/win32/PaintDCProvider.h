#pragma once
// Where BeginPaint gets its device context. The drawing layer installs a
// provider; until then paint calls hand out no device context.

#include "Win32.h"

namespace win32 {

class PaintDCProvider
{
public:
    virtual ~PaintDCProvider() = default;
    // A device context for painting the window, clipped to paintRect (client coordinates).
    virtual HDC AcquirePaintDC(HWND hwnd, const RECT& paintRect) = 0;
    virtual void ReleasePaintDC(HWND hwnd, HDC dc) = 0;

    // Not owned; null removes the provider.
    static void Install(PaintDCProvider* provider);
    static PaintDCProvider* Current();
};

} // namespace win32
