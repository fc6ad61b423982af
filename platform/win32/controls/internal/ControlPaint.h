#pragma once
// How each control looks: the state its painting needs, and the painting
// itself, which runs inside WM_PAINT.

#include <string>
#include <vector>

#include "Win32Controls.h"
#include "internal/CalendarLayout.h"
#include "internal/DateTimeFormat.h"

namespace win32::controls {

struct ButtonLook
{
    DWORD type = 0;
    DWORD style = 0;
    int check = 0;
    bool pushed = false;
    bool focused = false;
    HFONT font = nullptr;
};
void PaintButton(HWND hwnd, const ButtonLook& look);

struct StaticLook
{
    DWORD style = 0;
    HFONT font = nullptr;
    HANDLE image = nullptr;
};
void PaintStatic(HWND hwnd, const StaticLook& look);

struct TextLine
{
    size_t start = 0;
    size_t end = 0; // the line's text ends here; its break, if any, follows
};

struct EditLook
{
    std::u16string text; // as shown (masked for a password)
    std::vector<TextLine> lines;
    size_t selStart = 0;
    size_t selEnd = 0;
    size_t caret = 0;
    bool focused = false;
    int scrollX = 0;
    size_t topLine = 0;
    HFONT font = nullptr;
    DWORD style = 0;
};
void PaintEdit(HWND hwnd, const EditLook& look);

struct ListLook
{
    const std::vector<std::u16string>* items = nullptr;
    // Rows drawn as a thin line across the list instead of their text.
    const std::vector<bool>* separators = nullptr;
    int selected = -1;
    // Lists of several selected items: which are, and the item with the focus.
    const std::vector<bool>* selection = nullptr;
    int caret = -1;
    int top = 0;
    int itemHeight = 16;
    bool focused = false;
    HFONT font = nullptr;
};
void PaintList(HWND hwnd, const ListLook& look);

struct ComboLook
{
    std::u16string text;
    bool focused = false;
    bool dropped = false;
    HFONT font = nullptr;
};
void PaintCombo(HWND hwnd, const ComboLook& look);

struct ScrollLook
{
    bool vertical = false;
    RECT thumb{};
    RECT arrowLow{};
    RECT arrowHigh{};
    int pressedPart = 0;
};
void PaintScrollBar(HWND hwnd, const ScrollLook& look);
// The same look drawn into bounds of any context (a window's own bars lie
// outside its client area); an empty thumb is not drawn.
void DrawScrollBar(HDC dc, const RECT& bounds, const ScrollLook& look, HBRUSH track, bool enabled);

struct ProgressLook
{
    int low = 0;
    int high = 100;
    int pos = 0;
    bool marquee = false;
    int marqueeOffset = 0;
};
void PaintProgress(HWND hwnd, const ProgressLook& look);

struct TabLook
{
    const std::vector<std::u16string>* titles = nullptr;
    const std::vector<RECT>* rects = nullptr;
    int selected = -1;
    bool focused = false;
    HFONT font = nullptr;
};
void PaintTabs(HWND hwnd, const TabLook& look);

struct DateTimeLook
{
    std::vector<std::u16string> texts; // each element as shown
    std::vector<RECT> rects;           // where each stands
    int selected = -1;                 // the field being edited
    bool focused = false;
    bool checked = true;
    bool showNone = false;
    RECT checkBox{};
    bool upDown = false;
    RECT button{}; // the drop-down button, or both arrows of DTS_UPDOWN
    bool dropped = false;
    HFONT font = nullptr;
};
void PaintDateTime(HWND hwnd, const DateTimeLook& look);

struct CalendarLook
{
    int year = 0;
    int month = 0;
    SYSTEMTIME selected{};
    SYSTEMTIME today{};
    HFONT font = nullptr;
};
void PaintCalendar(HWND hwnd, const CalendarLook& look);

} // namespace win32::controls
