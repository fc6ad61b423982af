/*
 * Draws the classic controls: each Paint function takes a window and a read-only look structure
 * with the control's state, and turns them into GDI calls. A Painter on the stack opens the paint
 * and closes it on every return path, and without a device context the function leaves at once.
 * Most functions ask the parent for colours and a background brush, fill the client area, and then
 * add edges, text and focus marks. That order matters, because each step paints over the one
 * before it. The helpers ahead of the Paint functions create their pens and brushes, deselect them
 * and delete them again, so nothing outlives a call.
 */
#include "internal/ControlPaint.h"

#include <algorithm>

#include "Win32Gdi.h"
#include "internal/ControlSupport.h"

// The classic flat look in the system palette: faces, sunken fields, the
// highlight colour for selections and a dotted focus rectangle.

namespace win32::controls {

namespace {

// The side of the mark in pixels; the tick and the radio dot are drawn at fixed offsets that suit
// this size.
constexpr int kBox = 13; // check box and radio button mark
// Space between the mark and its label, on whichever side the label stands.
constexpr int kTextGap = 4;
// PaintEdit insets its text by this at the left and the top; lists and combo boxes use it at the
// left alone.
constexpr int kMargin = 2;
// A separator row's line stops this far from the list's sides.
constexpr int kSeparatorInset = 2;

// A paint that ends with EndPaint however it leaves.
class Painter
{
public:
    // BeginPaint also marks the update region as painted, so a Painter belongs in the handling of
    // WM_PAINT.
    explicit Painter(HWND hwnd) : m_hwnd(hwnd) { m_dc = BeginPaint(hwnd, &m_ps); }
    ~Painter()
    {
        // The font that came with the device context goes back before EndPaint releases the
        // context.
        if (m_dc && m_oldFont)
            SelectObject(m_dc, m_oldFont);
        // Called even when BeginPaint gave no context, so that the two calls stay paired.
        EndPaint(m_hwnd, &m_ps);
    }
    // A copy would end the same paint twice.
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    HDC dc() const { return m_dc; }
    RECT Client() const
    {
        RECT r;
        GetClientRect(m_hwnd, &r);
        return r;
    }
    // Selects the control's font, or the default one that ControlFont supplies for null. The font
    // stays the caller's and has to live as long as the Painter.
    void UseFont(HFONT font)
    {
        HGDIOBJ old = SelectObject(m_dc, ControlFont(font));
        // Keeps just the first font replaced, so that a second call still leaves the original one
        // to be restored.
        if (!m_oldFont)
            m_oldFont = old;
    }
    // The parent's brush for the control, after the control's own colours.
    HBRUSH Brush(UINT ctlMsg, int faceColour, int textColour)
    {
        // The defaults go in before the parent is asked, so a parent that answers without setting
        // colours leaves usable ones. A disabled control starts with grey text whatever textColour
        // says.
        SetTextColor(m_dc, GetSysColor(IsWindowEnabled(m_hwnd) ? textColour : COLOR_GRAYTEXT));
        SetBkColor(m_dc, GetSysColor(faceColour));
        SetBkMode(m_dc, TRANSPARENT);
        // A parent answers a WM_CTLCOLOR message with a brush, and may change the text colour of
        // the context on the way.
        HWND parent = ParentOf(m_hwnd);
        LRESULT answer =
            parent ? SendMessageW(parent, ctlMsg, reinterpret_cast<WPARAM>(m_dc), reinterpret_cast<LPARAM>(m_hwnd)) : 0;
        // Set again because the parent may have changed the mode while it had the context; opaque
        // text would draw boxes over highlights and faces.
        SetBkMode(m_dc, TRANSPARENT);
        // Neither brush belongs to the caller: one is the parent's, the other a shared system
        // brush. Don't delete the result.
        return answer ? reinterpret_cast<HBRUSH>(answer) : GetSysColorBrush(faceColour);
    }

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps{};
    HDC m_dc = nullptr;
    HGDIOBJ m_oldFont = nullptr;
};

// Reads the window text from DefWindowProcW directly, which bypasses the control's own window
// procedure and any handling of WM_GETTEXT there.
std::u16string TextOf(HWND hwnd)
{
    const int n = static_cast<int>(DefWindowProcW(hwnd, WM_GETTEXTLENGTH, 0, 0));
    // One unit more than the length, because WM_GETTEXT writes a terminating NUL and counts it in
    // the size; the resize below drops it again.
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    DefWindowProcW(hwnd, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

void Fill(HDC dc, const RECT& r, int colour)
{
    FillRect(dc, &r, GetSysColorBrush(colour));
}

// Draws a line one pixel wide. LineTo leaves out the end point, so a line from x 3 to x 5 colours
// 3 and 4.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    // A pen can't be deleted properly while it is selected, so the old one goes back first. The
    // same order holds wherever a pen or brush is made here.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// A small filled triangle pointing up, down, left or right, centred in r.
void Arrow(HDC dc, const RECT& r, char direction, bool enabled)
{
    // Integer centre of the rectangle. For 'd' in a 16 by 16 square at the origin it is (8, 8),
    // and the corners are (4, 6), (12, 6) and (8, 10).
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    POINT p[3];
    switch (direction) {
    case 'u':
        p[0] = {cx - 4, cy + 2}, p[1] = {cx + 4, cy + 2}, p[2] = {cx, cy - 2};
        break;
    case 'd':
        p[0] = {cx - 4, cy - 2}, p[1] = {cx + 4, cy - 2}, p[2] = {cx, cy + 2};
        break;
    case 'l':
        p[0] = {cx + 2, cy - 4}, p[1] = {cx + 2, cy + 4}, p[2] = {cx - 2, cy};
        break;
    // Any other letter points right; DrawScrollBar passes 'r' for it.
    default:
        p[0] = {cx - 2, cy - 4}, p[1] = {cx - 2, cy + 4}, p[2] = {cx + 2, cy};
        break;
    }
    const COLORREF colour = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    HBRUSH brush = CreateSolidBrush(colour);
    // The pen has the brush's colour, so outline and filling form one solid shape.
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Polygon(dc, p, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// Takes the rectangle by value because DrawTextW wants a writable one. The length is passed
// explicitly, so DrawTextW doesn't look for a NUL.
void Text(HDC dc, const std::u16string& text, RECT r, UINT format)
{
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// Draws a run character by character at the measured advances, so the text
// stands exactly where the control's caret and hit tests put it.
int Run(HDC dc, HFONT font, int x, int y, std::u16string_view text)
{
    for (char16_t c : text) {
        TextOutW(dc, x, y, &c, 1);
        x += TextWidth(font, std::u16string_view(&c, 1));
    }
    // The position just after the last character; it equals the starting x for an empty run.
    return x;
}

// A sunken white box, with a tick when checked (1) or greyed when indeterminate (2).
void CheckBox(HDC dc, const RECT& box, int check, bool enabled, bool pushed)
{
    const COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    // A grey field shows that the box is held down or can't be used.
    Fill(dc, box, pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    // DrawEdge takes a writable rectangle, so it gets a copy; the painters below do the same.
    RECT edge = box;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    if (check == 2) {
        // Three pixels in from each side leaves a block of 7 by 7 in a 13-pixel box.
        RECT inner{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
        Fill(dc, inner, COLOR_BTNSHADOW);
    } else if (check == 1) {
        // A tick of three strokes.
        for (int i = 0; i < 3; ++i) {
            // Each pass is one pixel lower, which makes the tick three pixels thick. With the box
            // at the origin the first pass runs from (3, 5) to (5, 7) and on to (10, 2). The
            // second line starts at the pixel which the first one left out.
            Line(dc, box.left + 3, box.top + 5 + i, box.left + 5, box.top + 7 + i, ink);
            Line(dc, box.left + 5, box.top + 7 + i, box.left + 10, box.top + 2 + i, ink);
        }
    }
}

} // namespace

// Handles every button type in one function. Owner-drawn buttons, push buttons and group boxes
// each return from their own branch; what is left is a check box or radio button with a mark and a
// label.
void PaintButton(HWND hwnd, const ButtonLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    RECT client = p.Client();
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // The parent draws the whole button, so it gets the context before any font, colour or
    // background is set here.
    if (look.type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState =
            (look.pushed ? ODS_SELECTED : 0) | (look.focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        item.hwndItem = hwnd;
        item.hDC = dc;
        item.rcItem = client;
        // The parent draws during this call, so item can live on the stack. Without a parent
        // nothing is drawn.
        if (HWND parent = ParentOf(hwnd))
            SendMessageW(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        return;
    }
    p.UseFont(look.font);
    const std::u16string text = TextOf(hwnd);
    // BS_PUSHLIKE gives a check box or radio button the face of a push button, so the style is
    // tested as well as the type.
    const bool push = look.type == BS_PUSHBUTTON || look.type == BS_DEFPUSHBUTTON || (look.style & BS_PUSHLIKE);
    if (push) {
        // Called for the text colour that the parent may set; the returned brush isn't used, and
        // the face keeps the system colour.
        p.Brush(WM_CTLCOLORBTN, COLOR_BTNFACE, COLOR_BTNTEXT);
        Fill(dc, client, COLOR_BTNFACE);
        RECT edge = client;
        if (look.type == BS_DEFPUSHBUTTON) {
            HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
            FrameRect(dc, &edge, frame);
            // The raised edge moves inside the dark frame of the default button instead of
            // covering it.
            InflateRect(&edge, -1, -1);
        }
        // A push-like button stays down while it is checked (1), not just while the mouse holds
        // it; the indeterminate state (2) doesn't lower it.
        const bool down = look.pushed || (look.check == 1 && (look.style & BS_PUSHLIKE));
        DrawEdge(dc, &edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        RECT label = client;
        // The label moves a pixel right and down along with the pressed face.
        if (down)
            OffsetRect(&label, 1, 1);
        UINT align = DT_CENTER;
        // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so the masked value is compared as
        // a whole. With neither bit or both, the label is centred.
        if ((look.style & BS_CENTER) == BS_LEFT)
            align = DT_LEFT;
        else if ((look.style & BS_CENTER) == BS_RIGHT)
            align = DT_RIGHT;
        InflateRect(&label, -4, 0);
        Text(dc, text, label, align | DT_VCENTER | DT_SINGLELINE);
        if (look.focused) {
            RECT focus = client;
            InflateRect(&focus, -4, -4);
            DrawFocusRect(dc, &focus);
        }
        return;
    }
    // A group box asks for its colours as a static control does; the other types ask as buttons.
    HBRUSH background =
        p.Brush(look.type == BS_GROUPBOX ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN, COLOR_BTNFACE, COLOR_BTNTEXT);
    FillRect(dc, &client, background);
    if (look.type == BS_GROUPBOX) {
        const int h = LineHeight(look.font);
        // The frame starts half a line down, so its top edge runs through the middle of the
        // caption. With a line height of 16 that is 8 pixels below the top.
        RECT frame{client.left, client.top + h / 2, client.right, client.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            // The caption begins 8 pixels in, and its box is 4 pixels wider than the text, which
            // leaves about 2 on each side once it is centred.
            RECT label{client.left + 8, client.top, client.left + 8 + TextWidth(look.font, text) + 4, client.top + h};
            // Wipes the piece of frame behind the caption, so this must follow DrawEdge and
            // precede the text.
            FillRect(dc, &label, background);
            Text(dc, text, label, DT_CENTER | DT_SINGLELINE | DT_TOP);
        }
        return;
    }
    // The mark: a sunken white box, checked with a tick, or a round one for radios.
    const bool leftText = (look.style & BS_LEFTTEXT) != 0;
    // Centres the mark vertically: in a client area 23 pixels high it starts at (23 - 13) / 2 = 5.
    const int top = (client.top + client.bottom - kBox) / 2;
    // BS_LEFTTEXT puts the text on the left and therefore the mark at the right edge.
    const int markLeft = leftText ? client.right - kBox : client.left;
    RECT box{markLeft, top, markLeft + kBox, top + kBox};
    const bool radio = look.type == BS_RADIOBUTTON || look.type == BS_AUTORADIOBUTTON;
    const COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (radio) {
        HBRUSH white = GetSysColorBrush(look.pushed ? COLOR_BTNFACE : COLOR_WINDOW);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ oldBrush = SelectObject(dc, white);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        if (look.check == 1) {
            HBRUSH dot = CreateSolidBrush(ink);
            SelectObject(dc, dot);
            // Four pixels in from each side leaves a dot 5 pixels across in the 13-pixel circle.
            Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
            // Selecting the other brush frees the dot for deletion. oldBrush still holds the
            // context's original brush, which is restored further down.
            SelectObject(dc, white);
            DeleteObject(dot);
        }
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    } else {
        CheckBox(dc, box, look.check, enabled, look.pushed);
    }
    RECT label = client;
    if (leftText)
        label.right = markLeft - kTextGap;
    else
        label.left = box.right + kTextGap;
    Text(dc, text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // An empty label gets no focus rectangle, since there is no text to surround.
    if (look.focused && !text.empty()) {
        const int w = TextWidth(look.font, text);
        const int h = LineHeight(look.font);
        const int y = (client.top + client.bottom - h) / 2;
        // Surrounds the measured text with one pixel to spare, not the whole label area.
        RECT focus{label.left - 1, y - 1, label.left + w + 1, y + h + 1};
        DrawFocusRect(dc, &focus);
    }
}

// Paints the background for every static type, then the bitmap or the text. An icon type ends with
// the background alone.
void PaintStatic(HWND hwnd, const StaticLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    RECT client = p.Client();
    HBRUSH background = p.Brush(WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_WINDOWTEXT);
    FillRect(dc, &client, background);
    // The low bits of the style hold one type number, so the type is masked out and compared.
    // SS_NOPREFIX and SS_ENDELLIPSIS are separate flags and are tested as bits further down.
    const DWORD type = look.style & SS_TYPEMASK;
    if (type == SS_BITMAP) {
        if (look.image) {
            BITMAP info{};
            // GetObjectW returns 0 for a handle that isn't a usable object, and then just the
            // background shows.
            if (GetObjectW(look.image, sizeof(info), &info)) {
                // BitBlt copies between contexts, so the bitmap is first selected into a temporary
                // memory one. It is copied at its own size from the top left corner, without
                // scaling.
                HDC source = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(source, look.image);
                BitBlt(dc, 0, 0, info.bmWidth, std::abs(static_cast<int>(info.bmHeight)), source, 0, 0, SRCCOPY);
                // Deselects the bitmap, which belongs to the caller, before its temporary context
                // goes away.
                SelectObject(source, old);
                DeleteDC(source);
            }
        }
        return;
    }
    if (type == SS_ICON)
        return;
    p.UseFont(look.font);
    // Left-aligned and wrapped at word ends, unless the type chooses otherwise.
    UINT format = DT_WORDBREAK;
    if (type == SS_CENTER)
        format = DT_CENTER | DT_WORDBREAK;
    else if (type == SS_RIGHT)
        format = DT_RIGHT | DT_WORDBREAK;
    else if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)
        format = DT_SINGLELINE;
    // Without this flag DrawTextW takes an ampersand as the mark of an underlined letter.
    if (look.style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    // An ellipsis at the end needs a single line, so wrapping is taken out; centring or right
    // alignment stays.
    if (look.style & SS_ENDELLIPSIS)
        format = (format & ~DT_WORDBREAK) | DT_END_ELLIPSIS | DT_SINGLELINE;
    Text(dc, TextOf(hwnd), client, format);
}

// Paints the visible lines from topLine down, then the caret. The lines hold start and end offsets
// into look.text and have to match that text, since the code cuts substrings by them.
void PaintEdit(HWND hwnd, const EditLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    RECT client = p.Client();
    // A disabled or read-only field asks the parent for static colours and falls back to the grey
    // face.
    const bool plain = IsWindowEnabled(hwnd) && !(look.style & ES_READONLY);
    HBRUSH background = plain ? p.Brush(WM_CTLCOLOREDIT, COLOR_WINDOW, COLOR_WINDOWTEXT)
                              : p.Brush(WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_WINDOWTEXT);
    FillRect(dc, &client, background);
    p.UseFont(look.font);
    const int h = LineHeight(look.font);
    // Without focus the selection is hidden, unless ES_NOHIDESEL keeps it.
    const bool showSelection = look.focused || (look.style & ES_NOHIDESEL);
    const std::u16string_view text(look.text);
    int caretX = -1;
    int caretY = 0;
    for (size_t i = look.topLine; i < look.lines.size(); ++i) {
        // topLine sits at the top margin. With a line height of 16, the third visible line starts
        // at 2 + 2 * 16 = 34.
        const int y = kMargin + static_cast<int>(i - look.topLine) * h;
        // Lines below the client area can't be seen, so long texts cost no more than a windowful.
        // A line that is partly visible is still drawn.
        if (y >= client.bottom)
            break;
        const TextLine& line = look.lines[i];
        // Scrolling right moves the start of the line left, beyond the window's edge, where
        // drawing is clipped.
        const int x0 = kMargin - look.scrollX;
        // The whole line is drawn in normal colours first; the selected part is then painted over
        // it.
        Run(dc, look.font, x0, y, text.substr(line.start, line.end - line.start));
        // Cuts the selection down to this line. For a line from 10 to 20 and a selection from 15
        // to 30, s is 15 and e is 20. On lines outside the selection s isn't below e, and nothing
        // is highlighted. selStart mustn't be greater than selEnd.
        const size_t s = std::max(look.selStart, line.start);
        const size_t e = std::min(look.selEnd, line.end);
        if (showSelection && s < e) {
            const int xs = x0 + TextWidth(look.font, text.substr(line.start, s - line.start));
            const int xe = xs + TextWidth(look.font, text.substr(s, e - s));
            RECT band{xs, y, xe, y + h};
            Fill(dc, band, COLOR_HIGHLIGHT);
            const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            Run(dc, look.font, xs, y, text.substr(s, e - s));
            // Returns to the colour in use before, which may be one the parent chose.
            SetTextColor(dc, old);
        }
        // The last line has no successor whose start could be compared, so its own index stands in
        // for i + 1 below.
        const bool last = i + 1 == look.lines.size();
        if (caretX < 0 && look.caret >= line.start &&
            (look.caret < look.lines[last ? i : i + 1].start || last || look.caret <= line.end)) {
            caretX = x0 + TextWidth(look.font, text.substr(line.start, look.caret - line.start));
            caretY = y;
        }
    }
    // caretX keeps its -1 when the caret's line is above topLine or below the window, and no caret
    // is drawn.
    if (look.focused && caretX >= 0) {
        RECT caret{caretX, caretY, caretX + 1, caretY + h};
        Fill(dc, caret, COLOR_WINDOWTEXT);
    }
}

// Paints rows from look.top until the client area is full. Serves lists with one selected item and
// lists with several: a selection table, where there is one, takes precedence over the single
// index.
void PaintList(HWND hwnd, const ListLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    RECT client = p.Client();
    HBRUSH background = p.Brush(WM_CTLCOLORLISTBOX, COLOR_WINDOW, COLOR_WINDOWTEXT);
    FillRect(dc, &client, background);
    p.UseFont(look.font);
    // Without an item list the control is just its background.
    if (!look.items)
        return;
    for (int i = look.top; i < static_cast<int>(look.items->size()); ++i) {
        const int y = (i - look.top) * look.itemHeight;
        if (y >= client.bottom)
            break;
        RECT row{client.left, y, client.right, y + look.itemHeight};
        // The separator table runs parallel to the items and needs an entry for each of them.
        if (look.separators && (*look.separators)[static_cast<size_t>(i)]) {
            // For a row height of 16, the third visible row starts at 32 and its line fills pixel
            // row 40.
            const int middle = y + look.itemHeight / 2;
            Fill(dc, RECT{row.left + kSeparatorInset, middle, row.right - kSeparatorInset, middle + 1},
                 COLOR_BTNSHADOW);
            // A separator gets no text, highlight or focus rectangle, even if its index is
            // selected.
            continue;
        }
        COLORREF old = 0;
        const bool selected = look.selection ? (*look.selection)[static_cast<size_t>(i)] : i == look.selected;
        if (selected) {
            Fill(dc, row, COLOR_HIGHLIGHT);
            // Remembers the normal colour, perhaps the parent's, so that the rows after this one
            // get it back.
            old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        RECT label = row;
        label.left += kMargin;
        // DT_NOPREFIX shows ampersands in items as they are.
        Text(dc, (*look.items)[static_cast<size_t>(i)], label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (selected)
            SetTextColor(dc, old);
        // The focus rectangle marks the selected item, or the caret where several may be.
        if (look.focused && i == (look.selection ? look.caret : look.selected))
            DrawFocusRect(dc, &row);
    }
}

// Draws the closed part of a combo box: the field with its current text and the arrow button.
void PaintCombo(HWND hwnd, const ComboLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    RECT client = p.Client();
    HBRUSH background = p.Brush(WM_CTLCOLOREDIT, COLOR_WINDOW, COLOR_WINDOWTEXT);
    FillRect(dc, &client, background);
    RECT edge = client;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    // Two pixels in from the sunken edge on three sides. With a client width of 200 and an arrow
    // width of 17, the button spans 181 to 198 and the field ends at 180.
    RECT button{client.right - arrow - 2, client.top + 2, client.right - 2, client.bottom - 2};
    Fill(dc, button, COLOR_BTNFACE);
    RECT buttonEdge = button;
    DrawEdge(dc, &buttonEdge, look.dropped ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    Arrow(dc, button, 'd', IsWindowEnabled(hwnd) != FALSE);
    p.UseFont(look.font);
    RECT field{client.left + 3, client.top + 3, button.left - 1, client.bottom - 3};
    // The field is highlighted when it has focus and the list is closed; while the list is open,
    // the field is plain.
    if (look.focused && !look.dropped) {
        Fill(dc, field, COLOR_HIGHLIGHT);
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    RECT label = field;
    label.left += kMargin;
    Text(dc, look.text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (look.focused && !look.dropped)
        DrawFocusRect(dc, &field);
}

// Collects window, colours and enabled state for DrawScrollBar, which does the drawing.
void PaintScrollBar(HWND hwnd, const ScrollLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    HBRUSH track = p.Brush(WM_CTLCOLORSCROLLBAR, COLOR_SCROLLBAR, COLOR_BTNTEXT);
    DrawScrollBar(dc, p.Client(), look, track, IsWindowEnabled(hwnd) != FALSE);
}

// Needs no window, just a context, bounds and a brush, so it can also draw a bar that isn't a
// control of its own. The part rectangles must be in the same coordinates as bounds.
void DrawScrollBar(HDC dc, const RECT& bounds, const ScrollLook& look, HBRUSH track, bool enabled)
{
    FillRect(dc, &bounds, track);
    const RECT parts[3] = {look.arrowLow, look.arrowHigh, look.thumb};
    for (int i = 0; i < 3; ++i) {
        RECT r = parts[i];
        // A part without area, such as the thumb when there is none, is left out.
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        Fill(dc, r, COLOR_BTNFACE);
        // Part 1 is the low arrow and part 5 the high one. The thumb looks the same whether it is
        // held or not.
        const bool pressed = (i == 0 && look.pressedPart == 1) || (i == 1 && look.pressedPart == 5);
        DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        // The third part is the thumb, which has no arrow.
        if (i < 2)
            Arrow(dc, parts[i], look.vertical ? (i == 0 ? 'u' : 'd') : (i == 0 ? 'l' : 'r'), enabled);
    }
}

// Draws the bar in system colours without asking the parent. It shows either a moving block or a
// share of the width.
void PaintProgress(HWND hwnd, const ProgressLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    RECT client = p.Client();
    Fill(dc, client, COLOR_BTNFACE);
    RECT edge = client;
    DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    RECT inner{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    const int width = inner.right - inner.left;
    if (look.marquee) {
        const int block = std::max(1, width / 4);
        // The offset gives the block's right end. With a width of 100 the block is 25 wide: at
        // offset 10 it spans -15 to 10 and shows 10 pixels, and at 125 it has left on the right.
        const int x = inner.left + look.marqueeOffset - block;
        // Cuts the block to the inside of the frame, so it slides in and out at the ends.
        RECT bar{std::max(inner.left, x), inner.top, std::min(inner.right, x + block), inner.bottom};
        if (bar.right > bar.left)
            Fill(dc, bar, COLOR_HIGHLIGHT);
        return;
    }
    const long long span = static_cast<long long>(look.high) - look.low;
    // Multiplies before dividing, in 64 bits, to keep the fraction without overflow: a position of
    // 50 in 0 to 200 over 100 pixels gives 5000 / 200 = 25. An empty or reversed range shows no
    // bar. pos is expected to lie within the range, as it isn't clamped here.
    const int filled = span > 0 ? static_cast<int>((look.pos - look.low) * static_cast<long long>(width) / span) : 0;
    RECT bar{inner.left, inner.top, inner.left + filled, inner.bottom};
    if (filled > 0)
        Fill(dc, bar, COLOR_HIGHLIGHT);
}

void PaintTabs(HWND hwnd, const TabLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    // The controls of the pages lie below the tabs, made after them: the tabs
    // never paint over them.
    for (HWND below = GetWindow(hwnd, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT)) {
        if (!IsWindowVisible(below))
            continue;
        RECT r;
        GetWindowRect(below, &r);
        // GetWindowRect answers in screen coordinates, while the clip region works in this
        // window's client coordinates.
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        ScreenToClient(hwnd, &corners[0]);
        ScreenToClient(hwnd, &corners[1]);
        // Has to happen before the first fill, since clipping affects later drawing alone.
        ExcludeClipRect(dc, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
    RECT client = p.Client();
    HBRUSH face = p.Brush(WM_CTLCOLORSTATIC, COLOR_BTNFACE, COLOR_BTNTEXT);
    FillRect(dc, &client, face);
    p.UseFont(look.font);
    if (!look.titles || !look.rects)
        return;
    // The first tab's bottom stands for the whole row, so the tabs are expected in a single row.
    const int rowBottom = look.rects->empty() ? 0 : (*look.rects)[0].bottom;
    RECT body{client.left, rowBottom, client.right, client.bottom};
    // The body comes before the tabs so that the selected one can cover part of its top edge.
    DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
    // Stops at the shorter of the two lists, so a title without a rectangle isn't drawn.
    for (size_t i = 0; i < look.titles->size() && i < look.rects->size(); ++i) {
        RECT tab = (*look.rects)[i];
        // The selected tab stands 2 pixels higher than the others and reaches a pixel into the
        // body: of rectangles from 0 to 20, it fills 0 to 21 and the others 2 to 20.
        const bool selected = static_cast<int>(i) == look.selected;
        if (!selected)
            tab.top += 2;
        else
            tab.bottom += 1;
        Fill(dc, tab, COLOR_BTNFACE);
        RECT edge = tab;
        // No bottom edge, so that a tab opens into the body.
        DrawEdge(dc, &edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        Text(dc, (*look.titles)[i], tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (selected && look.focused) {
            RECT focus = tab;
            InflateRect(&focus, -3, -3);
            DrawFocusRect(dc, &focus);
        }
    }
}

// Paints the frame, the optional check box, the button and then the date fields one by one. texts
// and rects run parallel, with one entry for each piece of the format.
void PaintDateTime(HWND hwnd, const DateTimeLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    RECT client = p.Client();
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HBRUSH background = p.Brush(WM_CTLCOLOREDIT, COLOR_WINDOW, COLOR_WINDOWTEXT);
    FillRect(dc, &client, background);
    RECT edge = client;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    if (look.showNone)
        CheckBox(dc, look.checkBox, look.checked ? 1 : 0, enabled, false);
    RECT button = look.button;
    // An empty rectangle means that there is no button to draw.
    if (button.right > button.left && button.bottom > button.top) {
        Fill(dc, button, COLOR_BTNFACE);
        if (look.upDown) {
            // The upper half steps up and the lower half down; both share the middle line, so no
            // gap is left at odd heights.
            const int middle = (button.top + button.bottom) / 2;
            RECT up{button.left, button.top, button.right, middle};
            RECT down{button.left, middle, button.right, button.bottom};
            RECT upEdge = up, downEdge = down;
            DrawEdge(dc, &upEdge, EDGE_RAISED, BF_RECT);
            DrawEdge(dc, &downEdge, EDGE_RAISED, BF_RECT);
            Arrow(dc, up, 'u', enabled);
            Arrow(dc, down, 'd', enabled);
        } else {
            RECT buttonEdge = button;
            DrawEdge(dc, &buttonEdge, look.dropped ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
            Arrow(dc, button, 'd', enabled);
        }
    }
    p.UseFont(look.font);
    // Without a value (an unchecked box) the fields are grey, as when disabled.
    SetTextColor(dc, GetSysColor(enabled && look.checked ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    for (size_t i = 0; i < look.texts.size() && i < look.rects.size(); ++i) {
        const RECT& r = look.rects[i];
        // Fields that begin at or beyond the button are hidden. The loop stops here, so the
        // rectangles must run from left to right. button.left is used even when the button has no
        // area, so it must then mark the right end of the text.
        if (r.left >= button.left)
            break;
        const bool selected = look.focused && look.checked && static_cast<int>(i) == look.selected;
        COLORREF old = 0;
        if (selected) {
            // The highlight stops at the button rather than running across it.
            RECT band{r.left, r.top, std::min(r.right, button.left), r.bottom};
            Fill(dc, band, COLOR_HIGHLIGHT);
            old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        Run(dc, look.font, r.left, r.top, look.texts[i]);
        if (selected)
            SetTextColor(dc, old);
    }
}

// Paints one month as a title with arrows, a row of weekday names and a grid of six weeks. Its
// colours come from the system palette without a question to the parent.
void PaintCalendar(HWND hwnd, const CalendarLook& look)
{
    Painter p(hwnd);
    HDC dc = p.dc();
    if (!dc)
        return;
    RECT client = p.Client();
    Fill(dc, client, COLOR_WINDOW);
    // The geometry depends on the font alone, not on the window's size, so the window has to be
    // made large enough for it.
    const CalendarLayout l = CalendarLayout::Measure(look.font);
    p.UseFont(look.font);
    // The other painters get this from Painter::Brush, which isn't called here.
    SetBkMode(dc, TRANSPARENT);
    Fill(dc, l.title, COLOR_BTNFACE);
    Arrow(dc, l.previous, 'l', true);
    Arrow(dc, l.next, 'r', true);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    std::u16string title(MonthName(look.month, true));
    SYSTEMTIME first{};
    first.wYear = static_cast<WORD>(look.year);
    first.wMonth = static_cast<WORD>(look.month);
    first.wDay = 1;
    title += u' ';
    // Just the year of first is used for this text, giving a title such as "March 2024".
    title += DateElementText(DateElement{DateField::Year, 4, {}}, first);
    Text(dc, title, l.title, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    for (int d = 0; d < 7; ++d) {
        RECT cell{l.grid.left + d * l.cellWidth, l.weekdays.top, l.grid.left + (d + 1) * l.cellWidth,
                  l.weekdays.bottom};
        // The first two letters, from "Su" to "Sa". Column 0 is Sunday, so FirstShownDay has to
        // return a Sunday for the headings to fit.
        Text(dc, std::u16string(WeekdayName(d, false).substr(0, 2)), cell,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    Line(dc, l.grid.left, l.weekdays.bottom, l.grid.right, l.weekdays.bottom, GetSysColor(COLOR_BTNSHADOW));
    const SYSTEMTIME start = FirstShownDay(look.year, look.month);
    // Six weeks hold any month: at most 6 leading days and 31 of its own make 37. Day k = 16 lands
    // in row 2, column 2.
    for (int k = 0; k < 42; ++k) {
        const SYSTEMTIME day = AddDays(start, k);
        RECT cell = l.Cell(k / 7, k % 7);
        // Compares the date parts alone, since the selected value may carry a time of day.
        const bool selected =
            day.wYear == look.selected.wYear && day.wMonth == look.selected.wMonth && day.wDay == look.selected.wDay;
        // Days of the neighbouring months fill the rest of the grid in grey.
        const bool inMonth = day.wMonth == look.month;
        if (selected) {
            Fill(dc, cell, COLOR_HIGHLIGHT);
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, GetSysColor(inMonth ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        }
        // Drawn after the highlight, so that today's frame stays visible on the selected day.
        if (day.wYear == look.today.wYear && day.wMonth == look.today.wMonth && day.wDay == look.today.wDay) {
            HBRUSH ring = CreateSolidBrush(RGB(192, 0, 0));
            FrameRect(dc, &cell, ring);
            DeleteObject(ring);
        }
        Text(dc, DateElementText(DateElement{DateField::Day, 1, {}}, day), cell,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

} // namespace win32::controls
