#include "internal/ControlPaint.h"

#include "internal/ControlSupport.h"

namespace win32::controls {

namespace {

// Validates the window; the drawing itself comes with the drawing layer.
void Validate(HWND hwnd)
{
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
}

} // namespace

void PaintButton(HWND hwnd, const ButtonLook& look)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (look.type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = (look.pushed ? ODS_SELECTED : 0) | (look.focused ? ODS_FOCUS : 0) |
                         (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
        item.hwndItem = hwnd;
        item.hDC = dc;
        GetClientRect(hwnd, &item.rcItem);
        if (HWND parent = ParentOf(hwnd))
            SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    }
    EndPaint(hwnd, &ps);
}

void PaintStatic(HWND hwnd, const StaticLook&)
{
    Validate(hwnd);
}

void PaintEdit(HWND hwnd, const EditLook&)
{
    Validate(hwnd);
}

void PaintList(HWND hwnd, const ListLook&)
{
    Validate(hwnd);
}

void PaintCombo(HWND hwnd, const ComboLook&)
{
    Validate(hwnd);
}

void PaintScrollBar(HWND hwnd, const ScrollLook&)
{
    Validate(hwnd);
}

void PaintProgress(HWND hwnd, const ProgressLook&)
{
    Validate(hwnd);
}

void PaintTabs(HWND hwnd, const TabLook&)
{
    Validate(hwnd);
}

} // namespace win32::controls
