// The real message box: the text beside its icon, the buttons its type names
// with the default one lit, answering the id of the button pressed.

#include "internal/MessageBoxDialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "DisplayDriver.h"
#include "Win32Controls.h"
#include "Win32Log.h"
#include "internal/CommonDialog.h"

namespace win32::dialogs {

namespace {

constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kGap = 10;
constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kTextId = 0xFFFF;

struct ButtonText
{
    int id;
    const char16_t* text;
};

std::vector<ButtonText> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
    case MB_YESNO:
        return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
    case MB_CANCELTRYCONTINUE:
        return {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
    default:
        return {{IDOK, u"OK"}};
    }
}

// The glyph and colour of the icon a type asks for; no glyph without one.
struct IconLook
{
    const char16_t* glyph;
    COLORREF colour;
};

IconLook IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return {u"\u00D7", RGB(200, 30, 30)};
    case MB_ICONQUESTION:
        return {u"?", RGB(30, 90, 200)};
    case MB_ICONWARNING:
        return {u"!", RGB(220, 160, 0)};
    case MB_ICONINFORMATION:
        return {u"i", RGB(30, 90, 200)};
    default:
        return {nullptr, 0};
    }
}

class MessageBoxWindow final : public DialogHandler
{
public:
    MessageBoxWindow(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)
        : owner_(owner), text_(text), caption_(caption), type_(type), buttons_(ButtonsOf(type)), icon_(IconOf(type))
    {
        const int index = int((type & MB_DEFMASK) >> 8);
        defaultId_ = buttons_[size_t(index) < buttons_.size() ? size_t(index) : 0].id;
        for (const ButtonText& b : buttons_)
            cancelable_ = cancelable_ || b.id == IDCANCEL;
        // A box with only OK closes with Escape too, answering OK.
        if (buttons_.size() == 1)
            cancelable_ = true;
    }

    int Run()
    {
        // The text's size sets the box's.
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        RECT measure{0, 0, 420, 0};
        DrawTextW(dc, text_.c_str(), int(text_.size()), &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        const int iconWidth = icon_.glyph ? kIconSize + kMargin : 0;
        const int textWidth = std::max(int(measure.right), 60);
        const int textHeight = std::max(int(measure.bottom), icon_.glyph ? kIconSize : 16);
        const int buttonsWidth = int(buttons_.size()) * kButtonWidth + int(buttons_.size() - 1) * kGap;
        const int width = std::max(kMargin * 2 + iconWidth + textWidth, kMargin * 2 + buttonsWidth);
        const int height = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
        dialog_ = CreateCommonDialog(this, owner_, caption_, width, height);
        if (!dialog_) {
            Log::Write("MessageBoxW> the box could not be made");
            return 0;
        }
        if (type_ & (MB_SYSTEMMODAL | MB_TOPMOST))
            SetWindowPos(dialog_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        AddControl(dialog_, WC_STATICW, text_, SS_LEFT | SS_NOPREFIX, kMargin + iconWidth, kMargin, textWidth,
                   textHeight, kTextId);
        HWND focus = nullptr;
        int x = (width - buttonsWidth) / 2;
        const int y = height - kMargin - kButtonHeight;
        for (const ButtonText& b : buttons_) {
            const bool isDefault = b.id == defaultId_;
            HWND button = AddControl(dialog_, WC_BUTTONW, b.text,
                                     (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP |
                                         (b.id == buttons_.front().id ? WS_GROUP : 0),
                                     x, y, kButtonWidth, kButtonHeight, b.id);
            if (isDefault)
                focus = button;
            x += kButtonWidth + kGap;
        }
        RunModal(dialog_, owner_, focus, &done_);
        dialog_ = nullptr;
        return answer_;
    }

    bool Handle(HWND dialog, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) override
    {
        switch (msg) {
        case DM_GETDEFID:
            *result = MAKELONG(defaultId_, DC_HASDEFID);
            return true;
        case WM_PAINT: {
            if (!icon_.glyph)
                return false;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dialog, &ps);
            DrawIcon(dc, RECT{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize});
            EndPaint(dialog, &ps);
            *result = 0;
            return true;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            *result = 0;
            if (id == IDCANCEL && !HasButton(IDCANCEL)) {
                // Escape and the close box: the lone OK answers; Yes and No boxes stay.
                if (cancelable_)
                    Finish(buttons_.front().id);
                return true;
            }
            if (HasButton(id))
                Finish(id);
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool HasButton(int id) const
    {
        return std::any_of(buttons_.begin(), buttons_.end(), [id](const ButtonText& b) { return b.id == id; });
    }

    void Finish(int id)
    {
        answer_ = id;
        done_ = true;
    }

    void DrawIcon(HDC dc, const RECT& r) const
    {
        HBRUSH fill = CreateSolidBrush(icon_.colour);
        HGDIOBJ oldBrush = SelectObject(dc, fill);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(fill);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        RECT t = r;
        DrawTextW(dc, icon_.glyph, -1, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }

    HWND owner_;
    std::u16string text_;
    std::u16string caption_;
    UINT type_;
    std::vector<ButtonText> buttons_;
    IconLook icon_;
    int defaultId_ = IDOK;
    bool cancelable_ = false;
    HWND dialog_ = nullptr;
    bool done_ = false;
    int answer_ = 0;
};

} // namespace

int RunMessageBoxDialog(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)
{
    MessageBoxWindow box(owner, text, caption, type);
    return box.Run();
}

void InstallMessageBoxDialog()
{
    win32::InstallMessageBoxPresenter(&RunMessageBoxDialog);
}

} // namespace win32::dialogs
