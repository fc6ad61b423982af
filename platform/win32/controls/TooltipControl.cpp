// "tooltips_class32": a pop-up that shows a tool's text after the mouse has
// rested on the tool for the initial delay, and hides it after the automatic
// pop delay, when the mouse leaves the tool, or on a button press. A tool
// added with TTF_SUBCLASS needs no relaying: the tip subclasses its window
// and sees the window's mouse messages itself.

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "CommonControls.h"
#include "Win32Gdi.h"
#include "internal/ControlSupport.h"

namespace win32::controls {

namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kHideTimer = 2;
constexpr UINT kDefaultInitial = 500;
constexpr UINT kDefaultAutoPop = 5000;
constexpr int kPadding = 3;

// The windows subclassed for tips: the procedure they had, and the tips that
// watch them. A window is restored when its last tip lets go of it (unless a
// later subclass sits on top, when the entry stays to chain through).
struct Subclassed
{
    WNDPROC original = nullptr;
    std::vector<HWND> tips;
};
std::mutex g_subclassMutex;
std::map<HWND, Subclassed> g_subclassed;

LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC original = nullptr;
    std::vector<HWND> tips;
    {
        std::lock_guard<std::mutex> lock(g_subclassMutex);
        auto it = g_subclassed.find(hwnd);
        if (it == g_subclassed.end())
            return DefWindowProcW(hwnd, msg, wParam, lParam);
        original = it->second.original;
        tips = it->second.tips;
        if (msg == WM_NCDESTROY)
            g_subclassed.erase(it);
    }
    if (msg == WM_NCDESTROY)
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &pt);
        const MSG relayed{hwnd, msg, wParam, lParam, static_cast<DWORD>(GetMessageTime()), pt};
        for (HWND tip : tips) {
            if (IsWindow(tip))
                SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
        }
    }
    return CallWindowProcW(original, hwnd, msg, wParam, lParam);
}

void Subclass(HWND window, HWND tip)
{
    if (!IsWindow(window))
        return;
    std::lock_guard<std::mutex> lock(g_subclassMutex);
    auto it = g_subclassed.find(window);
    if (it == g_subclassed.end()) {
        const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
        if (!original)
            return;
        it = g_subclassed.emplace(window, Subclassed{original, {}}).first;
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc));
    }
    if (std::find(it->second.tips.begin(), it->second.tips.end(), tip) == it->second.tips.end())
        it->second.tips.push_back(tip);
}

void Unsubclass(HWND window, HWND tip)
{
    std::lock_guard<std::mutex> lock(g_subclassMutex);
    auto it = g_subclassed.find(window);
    if (it == g_subclassed.end())
        return;
    auto& tips = it->second.tips;
    tips.erase(std::remove(tips.begin(), tips.end(), tip), tips.end());
    if (!tips.empty())
        return;
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == &SubclassProc) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.original));
        g_subclassed.erase(it);
    }
}

class TooltipControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    struct Tool
    {
        HWND owner = nullptr;
        UINT_PTR id = 0;
        UINT flags = 0;
        RECT rect{};
        std::u16string text;
    };
    Tool* Find(const TTTOOLINFOW* info);
    // The window whose mouse messages a tool is about.
    static HWND WindowOf(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.owner; }
    // Lets go of the tool's window unless another subclassing tool still watches it.
    void Release(HWND hwnd, const Tool& tool) const;
    // The tool under a point given in the window's client coordinates.
    int Hit(HWND window, POINT p) const;
    void Relay(HWND hwnd, const MSG& msg);
    void Show(HWND hwnd);
    void Hide(HWND hwnd);

    std::vector<Tool> m_tools;
    bool m_active = true;
    UINT m_initial = kDefaultInitial;
    UINT m_autoPop = kDefaultAutoPop;
    int m_pending = -1;
    int m_shown = -1;
};

TooltipControl::Tool* TooltipControl::Find(const TTTOOLINFOW* info)
{
    if (!info)
        return nullptr;
    for (Tool& t : m_tools) {
        if (t.owner == info->hwnd && t.id == info->uId)
            return &t;
    }
    return nullptr;
}

void TooltipControl::Release(HWND hwnd, const Tool& tool) const
{
    if (!(tool.flags & TTF_SUBCLASS))
        return;
    const HWND window = WindowOf(tool);
    for (const Tool& t : m_tools) {
        if (&t != &tool && (t.flags & TTF_SUBCLASS) && WindowOf(t) == window)
            return;
    }
    Unsubclass(window, hwnd);
}

int TooltipControl::Hit(HWND window, POINT p) const
{
    for (size_t i = 0; i < m_tools.size(); ++i) {
        const Tool& t = m_tools[i];
        if (t.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(t.id) == window)
                return static_cast<int>(i);
        } else if (t.owner == window && PtInRect(&t.rect, p)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TooltipControl::Relay(HWND hwnd, const MSG& msg)
{
    if (msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MBUTTONDBLCLK) {
        KillTimer(hwnd, kShowTimer);
        m_pending = -1;
        Hide(hwnd);
        return;
    }
    if (msg.message != WM_MOUSEMOVE)
        return;
    const int hit = Hit(msg.hwnd, POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
    if (hit == m_shown && hit >= 0)
        return;
    if (hit != m_shown)
        Hide(hwnd);
    if (hit < 0 || !m_active) {
        KillTimer(hwnd, kShowTimer);
        m_pending = -1;
        return;
    }
    if (hit != m_pending) {
        m_pending = hit;
        SetTimer(hwnd, kShowTimer, m_initial, nullptr);
    }
}

void TooltipControl::Show(HWND hwnd)
{
    if (m_pending < 0 || m_pending >= static_cast<int>(m_tools.size()))
        return;
    m_shown = m_pending;
    m_pending = -1;
    const std::u16string& text = m_tools[static_cast<size_t>(m_shown)].text;
    SetWindowTextW(hwnd, text.c_str());
    POINT cursor;
    GetCursorPos(&cursor);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    const int w = TextWidth(font, text) + 2 * kPadding + 2;
    const int h = LineHeight(font) + 2 * kPadding;
    SetWindowPos(hwnd, HWND_TOPMOST, cursor.x, cursor.y + 20, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetTimer(hwnd, kHideTimer, m_autoPop, nullptr);
}

void TooltipControl::Hide(HWND hwnd)
{
    if (m_shown < 0)
        return;
    m_shown = -1;
    KillTimer(hwnd, kHideTimer);
    ShowWindow(hwnd, SW_HIDE);
}

LRESULT TooltipControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* info = reinterpret_cast<TTTOOLINFOW*>(lParam);
    switch (msg) {
    case WM_CREATE:
        return win32::CommonControls::AreRegistered(ICC_BAR_CLASSES) ? 0 : -1;
    case WM_DESTROY:
        for (const Tool& t : m_tools) {
            if (t.flags & TTF_SUBCLASS)
                Unsubclass(WindowOf(t), hwnd);
        }
        m_tools.clear();
        return 0;
    case TTM_ADDTOOLW: {
        if (!info || Find(info))
            return FALSE;
        Tool tool;
        tool.owner = info->hwnd;
        tool.id = info->uId;
        tool.flags = info->uFlags;
        tool.rect = info->rect;
        if (info->lpszText && !IS_INTRESOURCE(info->lpszText))
            tool.text = info->lpszText;
        if (tool.flags & TTF_SUBCLASS)
            Subclass(WindowOf(tool), hwnd);
        m_tools.push_back(std::move(tool));
        return TRUE;
    }
    case TTM_DELTOOLW:
        for (size_t i = 0; i < m_tools.size(); ++i) {
            if (info && m_tools[i].owner == info->hwnd && m_tools[i].id == info->uId) {
                if (static_cast<int>(i) == m_shown)
                    Hide(hwnd);
                Release(hwnd, m_tools[i]);
                m_tools.erase(m_tools.begin() + static_cast<std::ptrdiff_t>(i));
                m_pending = -1;
                KillTimer(hwnd, kShowTimer);
                break;
            }
        }
        return 0;
    case TTM_UPDATETIPTEXTW:
        if (Tool* tool = Find(info)) {
            tool->text = (info->lpszText && !IS_INTRESOURCE(info->lpszText)) ? info->lpszText : u"";
            if (m_shown >= 0 && &m_tools[static_cast<size_t>(m_shown)] == tool) {
                SetWindowTextW(hwnd, tool->text.c_str());
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    case TTM_GETTEXTW:
        // The caller's buffer is taken as large enough, as Windows does for this message.
        if (Tool* tool = Find(info)) {
            if (info->lpszText) {
                std::copy(tool->text.begin(), tool->text.end(), info->lpszText);
                info->lpszText[tool->text.size()] = 0;
            }
        }
        return 0;
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(m_tools.size());
    case TTM_ACTIVATE:
        m_active = wParam != 0;
        if (!m_active) {
            KillTimer(hwnd, kShowTimer);
            m_pending = -1;
            Hide(hwnd);
        }
        return 0;
    case TTM_SETDELAYTIME: {
        const int value = static_cast<SHORT>(LOWORD(lParam));
        if (wParam == TTDT_AUTOMATIC) {
            m_initial = value < 0 ? kDefaultInitial : static_cast<UINT>(value);
            m_autoPop = value < 0 ? kDefaultAutoPop : static_cast<UINT>(value) * 10;
        } else if (wParam == TTDT_INITIAL) {
            m_initial = value < 0 ? kDefaultInitial : static_cast<UINT>(value);
        } else if (wParam == TTDT_AUTOPOP) {
            m_autoPop = value < 0 ? kDefaultAutoPop : static_cast<UINT>(value);
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        return wParam == TTDT_AUTOPOP ? m_autoPop : m_initial;
    case TTM_RELAYEVENT:
        if (const MSG* relayed = reinterpret_cast<const MSG*>(lParam))
            Relay(hwnd, *relayed);
        return 0;
    case TTM_POP:
        Hide(hwnd);
        return 0;
    case WM_TIMER:
        KillTimer(hwnd, wParam);
        if (wParam == kShowTimer)
            Show(hwnd);
        else if (wParam == kHideTimer)
            Hide(hwnd);
        return 0;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc) {
            RECT client;
            GetClientRect(hwnd, &client);
            FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
            FrameRect(dc, &client, GetSysColorBrush(COLOR_INFOTEXT));
            HGDIOBJ old = SelectObject(dc, ControlFont(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0))));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
            const std::u16string text = m_shown >= 0 ? m_tools[static_cast<size_t>(m_shown)].text : u"";
            RECT inner = client;
            InflateRect(&inner, -kPadding, -kPadding);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, old);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A tip is a tool window that is never activated, whatever styles it was made with.
    if (msg == WM_NCCREATE)
        SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
    return DispatchToState<TooltipControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
