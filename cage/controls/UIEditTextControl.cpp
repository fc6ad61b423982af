/*
 * Wraps a native edit window and keeps a UTF-8 copy of its text in m_editText, with "\n" as the
 * line break. Text bound for the window goes through NativeLines, and text read back goes through
 * UnifyLineBreaks, so comparisons work on one form. A user's edit reaches WndProc as EN_CHANGE; it
 * compares the window's text with the previous copy, then announces the change or puts the old
 * text back. Menu commands reach HandleMessage, which sends them on to the window or answers
 * whether they can be used now.
 */
#include "controls/UIEditTextControl.h"

#include <algorithm>
#include <string>

#include "Win32Controls.h"
#include "shell/CageText.h"

namespace {

// "\r\n", "\n\r", "\r" and "\n" each become "\n".
std::string UnifyLineBreaks(const char* text)
{
    std::string out;
    for (const char* p = text; p && *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            // Only the opposite character completes a pair, so "\n\n" stays two breaks while
            // "\r\n\n" gives two, not three. Reading p[1] is in bounds because at worst it is the
            // terminator.
            const char other = *p == '\r' ? '\n' : '\r';
            if (p[1] == other)
                ++p;
            out += '\n';
        } else {
            out += *p;
        }
    }
    return out;
}

// Every line break as "\r\n" for the native control; a break that was already
// "\r\n" stays one break.
std::u16string NativeLines(const CXString& text)
{
    std::string out;
    for (const char c : UnifyLineBreaks(text.Text())) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return CageWide(CXString(out.c_str()));
}

uint64_t CharacterCount(const char* text)
{
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped: "é" is C3 A9 and
    // counts once.
    uint64_t count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p)
        if ((*p & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

bool UIEditTextControl::Accepts(const CXString& text) const
{
    // A negative limit counts as 0, which admits only empty text.
    return CharacterCount(text.Text()) <= static_cast<uint64_t>(std::max(m_textLimit, 0));
}

void UIEditTextControl::SetText(const CXString& text)
{
    // The box holds its text as it reads it back: "\n" the only line break.
    const CXString unified(UnifyLineBreaks(text.Text()).c_str());
    // Text over the limit is refused whole, not cut. Equal text returns early, which leaves the
    // caret and the undo state alone.
    if (!Accepts(unified) || unified.EqualsText(m_editText.Text()))
        return;
    // The copy is updated before the window, so an EN_CHANGE sent from within SetWindowTextW finds
    // no difference in WndProc.
    m_editText = unified;
    StoreText(unified);
    if (!m_hwnd)
        return;
    SuppressNotifications(1);
    SetWindowTextW(m_hwnd, NativeLines(unified).c_str());
    SendMessageW(m_hwnd, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    SuppressNotifications(-1);
}

CXString UIEditTextControl::GetText()
{
    if (m_hwnd) {
        // The reported length can exceed the real one, so the count GetWindowTextW returns decides
        // how much is decoded. The extra unit holds the terminator.
        const int length = GetWindowTextLengthW(m_hwnd);
        std::u16string units(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
        const int copied = GetWindowTextW(m_hwnd, units.data(), length + 1);
        const CXString decoded = CageFromWide(units.data(), static_cast<size_t>(std::max(copied, 0)));
        m_editText = CXString(UnifyLineBreaks(decoded.Text()).c_str());
        StoreText(m_editText);
    }
    return m_editText;
}

void UIEditTextControl::SetSelection(int32_t start, int32_t end)
{
    if (!m_hwnd)
        return;
    // Clamping keeps -1 from reaching EM_SETSEL, where it has a special meaning. An end before the
    // start collapses to a caret: (5, 2) becomes (5, 5).
    const int32_t from = std::max(start, 0);
    SendMessageW(m_hwnd, EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(std::max(end, from)));
}

void UIEditTextControl::GetSelection(int32_t& start, int32_t& end)
{
    start = 0;
    end = 0;
    if (!m_hwnd)
        return;
    DWORD from = 0;
    DWORD to = 0;
    SendMessageW(m_hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    start = static_cast<int32_t>(from);
    end = static_cast<int32_t>(to);
}

void UIEditTextControl::SetEditable(bool editable)
{
    // The state is held by the window alone, so this must be called after the window is made.
    if (m_hwnd)
        SendMessageW(m_hwnd, EM_SETREADONLY, editable ? FALSE : TRUE, 0);
}

void UIEditTextControl::SetTextLimit(int32_t count)
{
    m_textLimit = count;
    // This limits typing and pasting, and does not shorten text already there. EM_LIMITTEXT takes
    // 0 as the control's own maximum, so a limit of 0 is enforced by Accepts.
    if (m_hwnd)
        SendMessageW(m_hwnd, EM_LIMITTEXT, static_cast<WPARAM>(std::max(count, 0)), 0);
}

void UIEditTextControl::CreateControlWindow()
{
    DWORD style = m_multiLine ? (WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
                                 ES_WANTRETURN)
                              : (WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL);
    if (m_password)
        style |= ES_PASSWORD;
    CreateSystemWindow(WC_EDITW, style, 0, NativeLines(m_editText));
    if (m_hwnd)
        SendMessageW(m_hwnd, EM_LIMITTEXT, static_cast<WPARAM>(std::max(m_textLimit, 0)), 0);
}

LRESULT UIEditTextControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && wParam == 1) {
        RaiseMessage("UIEditTextControl::enter");
        return 0;
    }
    if (msg == WM_COMMAND && m_hwnd && reinterpret_cast<HWND>(lParam) == m_hwnd && HIWORD(wParam) == EN_CHANGE) {
        // The copy must be taken first, because GetText overwrites m_editText with the window's
        // new text.
        const CXString old = m_editText;
        const CXString now = GetText();
        if (!now.EqualsText(old.Text())) {
            if (!Accepts(now)) {
                // m_editText now holds the refused text, so SetText sees old as different and
                // writes it back.
                SetText(old);
            } else if (!AreNotificationsSuppressed()) {
                RaiseMessage("UIEditTextControl::text-changed");
            }
        }
        return 0;
    }
    return UIControl::WndProc(msg, wParam, lParam);
}

void UIEditTextControl::FocusGained()
{
    RaiseMessage("UIEditTextControl::text-opened");
}

void UIEditTextControl::FocusLost()
{
    RaiseMessage("UIEditTextControl::text-closed");
}

void UIEditTextControl::HandleMessage(CXResult& result, const CXMessage& message)
{
    struct Command
    {
        const char* name;
        UINT native;
    };
    static const Command kCommands[] = {
        {"edit-copy", WM_COPY}, {"edit-cut", WM_CUT}, {"edit-paste", WM_PASTE}, {"edit-clear", WM_CLEAR},
        {"edit-undo", WM_UNDO},
    };
    if (message.Is("edit-select-all")) {
        SetSelection(0, static_cast<int32_t>(GetText().Length()));
        result = CXResultOK;
        return;
    }
    for (const Command& c : kCommands) {
        if (message.Is(c.name)) {
            if (m_hwnd)
                SendMessageW(m_hwnd, c.native, 0, 0);
            result = CXResultOK;
            return;
        }
    }
    // The answers follow the window's present state: select-all needs text, copy, cut and clear
    // need a non-empty selection, and undo asks EM_CANUNDO. Paste is offered without a look at the
    // clipboard.
    if (message.Is("update-command-status")) {
        const CXString& command = message.GetParameter(0);
        int32_t start = 0;
        int32_t end = 0;
        if (command.EqualsText("edit-select-all")) {
            result = GetText().Length() > 0 ? CXResultOK : -11;
            return;
        }
        if (command.EqualsText("edit-copy") || command.EqualsText("edit-cut") || command.EqualsText("edit-clear")) {
            GetSelection(start, end);
            result = start < end ? CXResultOK : -11;
            return;
        }
        if (command.EqualsText("edit-paste")) {
            result = CXResultOK;
            return;
        }
        if (command.EqualsText("edit-undo")) {
            result = m_hwnd && SendMessageW(m_hwnd, EM_CANUNDO, 0, 0) ? CXResultOK : -11;
            return;
        }
        if (command.EqualsText("edit-redo")) {
            result = CXResultNotHandled;
            return;
        }
    }
    UIControl::HandleMessage(result, message);
}
