/*
 * Keeps the game's native window and the child control that shows its frames, and carries data
 * between them and the game's world. Present and PostToOwner store a frame or message under
 * m_mutex and post a notice; the window procedures then collect it through TakeFrame or
 * DeliverPosted. Input goes the other way: HandleControl posts keys, wheel, pointer and size to
 * m_world, while HandleWindow passes window events to m_game. The mutex guards the world pointer,
 * the pending frame and the message queue; the frame being shown, its bitmap and the fonts are
 * used without it while messages are handled. OpenNative must come before CreateControl, since the
 * control is the window's child.
 */
#include "GameWindowDesktop.h"

#include "GameSessionWorld.h"
#include "Win32Gdi.h"
#include "Win32System.h"
#include "log/ZelLogChannel.h"
#include "workers/CXWorkerHost.h"

#include <algorithm>

namespace game {

namespace {

constexpr char16_t kWindowClass[] = u"VoskGameWindow";
constexpr char16_t kControlClass[] = u"VoskGameRenderControl";
// Posted to the window: messages of the worlds and jobs are waiting.
constexpr UINT kPostedMessage = WM_APP + 1;
// Posted to the control: a new frame is waiting.
constexpr UINT kFramePresented = WM_APP + 2;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// Null until OpenNative or CreateControl has stored the object, and again once closing has cleared
// it. Messages sent while a window is being made or destroyed therefore go to DefWindowProcW and
// never reach the object.
GameWindowDesktop* Owner(HWND hwnd)
{
    return reinterpret_cast<GameWindowDesktop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (GameWindowDesktop* owner = Owner(hwnd))
        return owner->HandleWindow(hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (GameWindowDesktop* owner = Owner(hwnd))
        return owner->HandleControl(hwnd, message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterClasses()
{
    // The static runs the registration once for the process, since a class name can't be
    // registered twice. The result is kept, so after a failure each later OpenNative returns
    // without a window.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kWindowClass;
        const bool window = RegisterClassW(&wc) != 0;
        wc.lpfnWndProc = &ControlProc;
        wc.lpszClassName = kControlClass;
        return window && RegisterClassW(&wc) != 0;
    }();
    return registered;
}

std::u16string Wide(const std::string& text)
{
    if (text.empty())
        return std::u16string();
    // The byte count is passed instead of -1, so the length covers no terminator: a two-byte UTF-8
    // "é" gives one unit. A failed conversion gives an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0);
    std::u16string wide(size_t(std::max(length, 0)), u'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), int(text.size()), wide.data(), length);
    return wide;
}

COLORREF Colour(uint32_t rgb)
{
    // The input has red in its high byte, a COLORREF has it in the low one: 0x102030 becomes
    // 0x00302010.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

uint32_t KeyModifiers()
{
    // GetKeyState sets the high bit of its short result for a held key, which makes it negative.
    // It gives the state as of the message being handled, so the modifiers match the key even when
    // messages are handled late.
    return (GetKeyState(VK_SHIFT) < 0 ? KeyboardMap::kShift : 0) |
           (GetKeyState(VK_CONTROL) < 0 ? KeyboardMap::kControl : 0) |
           (GetKeyState(VK_MENU) < 0 ? KeyboardMap::kAlt : 0);
}

} // namespace

GameWindowDesktop::GameWindowDesktop(GameDriveSource& drives, GameLocaliser localise, std::function<void()> onClosed,
                                     std::function<void(const std::string&)> onCommand)
    : m_drives(drives), m_localise(std::move(localise)), m_onClosed(std::move(onClosed)),
      m_onCommand(std::move(onCommand))
{
}

GameWindowDesktop::~GameWindowDesktop()
{
    // A teardown job still running uses this platform.
    if (CXWorkerHost::Exists())
        CXWorkerHost::Get().WaitForOwner(this);
    if (m_window) {
        // Both links are cut before the window goes, because DestroyWindow sends messages at once
        // and they must not enter an object being destroyed. The control is a child and is
        // destroyed with the window.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        if (m_control)
            SetWindowLongPtrW(m_control, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    for (auto& font : m_fonts)
        DeleteObject(font.second);
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

void GameWindowDesktop::OpenNative()
{
    if (m_window || !RegisterClasses())
        return;
    const std::u16string title = Wide(m_localise("$gamewindow_title"));
    m_window = CreateWindowExW(0, kWindowClass, title.c_str(), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 800, 600,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!m_window) {
        Zel::LogError("GameWindowDesktop::OpenNative> the game window could not be made");
        return;
    }
    // Stored only after creation, so the size and activation messages sent by CreateWindowExW
    // itself are not handled here.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void GameWindowDesktop::CreateControl()
{
    if (!m_window || m_control)
        return;
    m_control = CreateWindowExW(0, kControlClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, m_window, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (m_control)
        SetWindowLongPtrW(m_control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void GameWindowDesktop::SetVisible(bool visible)
{
    if (!m_window)
        return;
    ShowWindow(m_window, visible ? SW_SHOW : SW_HIDE);
    if (visible) {
        SetForegroundWindow(m_window);
        FocusControl();
    }
}

void GameWindowDesktop::SetWindowFrame(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!m_window)
        return;
    // The frame given is the client area's: the window's edges go round it.
    RECT frame{left, top, right, bottom};
    // The given left and top are the client area's too, so the outer window starts further up and
    // left than these numbers. The menu bar's height is added only when there is one.
    AdjustWindowRectEx(&frame, kWindowStyle, m_menuBar ? TRUE : FALSE, 0);
    SetWindowPos(m_window, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER);
}

void GameWindowDesktop::SetMinimumSize(int32_t width, int32_t height)
{
    // Only stored here: the limit takes effect when Windows next asks through WM_GETMINMAXINFO, so
    // a window that is already smaller is not resized by this call.
    m_minWidth = width;
    m_minHeight = height;
}

void GameWindowDesktop::RestorePlacement(const std::string& key)
{
    // No placement is stored yet: the window stays where it opened.
    (void)key;
}

void GameWindowDesktop::SetControlFrame(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (m_control)
        MoveWindow(m_control, left, top, right - left, bottom - top, TRUE);
}

void GameWindowDesktop::CloseControl()
{
    if (!m_control)
        return;
    SetWindowLongPtrW(m_control, GWLP_USERDATA, 0);
    DestroyWindow(m_control);
    m_control = nullptr;
}

void GameWindowDesktop::CloseNative()
{
    if (!m_window)
        return;
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
    // Cleared before the callback, so code run from it finds the window closed and a new
    // OpenNative is not turned away.
    m_window = nullptr;
    Zel::LogProgress("GameWindowDesktop::CloseNative> the game window is closed");
    if (m_onClosed)
        m_onClosed();
}

int32_t GameWindowDesktop::GetWidth() const
{
    RECT client{};
    if (!m_window || !GetClientRect(m_window, &client))
        return 0;
    return client.right - client.left;
}

int32_t GameWindowDesktop::GetHeight() const
{
    RECT client{};
    if (!m_window || !GetClientRect(m_window, &client))
        return 0;
    return client.bottom - client.top;
}

void GameWindowDesktop::FocusControl()
{
    if (m_control)
        SetFocus(m_control);
}

void GameWindowDesktop::ToggleFullScreen()
{
    if (!m_window)
        return;
    const LONG_PTR style = GetWindowLongPtrW(m_window, GWL_STYLE);
    if (!m_fullScreen) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        // GetWindowRect saves the frame to return to before anything is changed. If either call
        // fails, the style, the size and m_fullScreen stay as they were.
        if (!GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
            !GetWindowRect(m_window, &m_windowedFrame)) {
            Zel::LogError("GameWindowDesktop::ToggleFullScreen> the screen's size is not known; the window stays");
            return;
        }
        // Without its frame over the whole screen: the window layer's display
        // driver tells the desktop that such a window is a full-screen one.
        m_fullScreen = true;
        // The flag is set before the style and size change, because SetWindowPos can send
        // WM_GETMINMAXINFO during the call and the handler reads it. SWP_FRAMECHANGED makes
        // Windows apply the new style to the frame.
        SetWindowLongPtrW(m_window, GWL_STYLE, (style & ~LONG_PTR(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
        const RECT& r = monitor.rcMonitor;
        SetWindowPos(m_window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
        Zel::LogProgress("GameWindowDesktop::ToggleFullScreen> full screen, %dx%d", int(r.right - r.left),
                         int(r.bottom - r.top));
    } else {
        // Lowered first, so the minimum size counts again while the window takes its old frame
        // back.
        m_fullScreen = false;
        SetWindowLongPtrW(m_window, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_OVERLAPPEDWINDOW);
        const RECT& r = m_windowedFrame;
        SetWindowPos(m_window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_NOZORDER);
        Zel::LogProgress("GameWindowDesktop::ToggleFullScreen> back in its window");
    }
    FocusControl();
}

void GameWindowDesktop::SetControlWorld(GameWorld* world)
{
    // The input handlers hold the same mutex from their null test to their post, so the world
    // can't be exchanged between the two. A null world makes them drop input.
    std::lock_guard<std::mutex> hold(m_mutex);
    // Every world of this window was made by CreateWorld.
    m_world = static_cast<GameSessionWorld*>(world);
}

void GameWindowDesktop::CreateSceneAndView()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // A frame presented while there was no control raised this flag without posting a notice, and
    // later frames would then post none either. Lowering it makes the next Present notify the
    // control.
    m_hasPending = false;
}

void GameWindowDesktop::SetWindowView(uint64_t renderWindow, bool attach)
{
    if (!m_game)
        return;
    // A render window seen for the first time is entered as detached, so detaching it changes
    // nothing. Attaching the same window twice raises the count by one only, which keeps the count
    // equal to real changes.
    bool& attached = m_attached[renderWindow];
    if (attached == attach)
        return;
    attached = attach;
    m_game->BoundViewCount().fetch_add(attach ? 1 : -1);
}

void GameWindowDesktop::ReleaseRenderWindow(uint64_t renderWindow)
{
    m_attached.erase(renderWindow);
}

void GameWindowDesktop::DestroyScene()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // A notice may still be in the control's queue; TakeFrame then finds the flag down and does
    // nothing. The frame already shown stays, so the control can still repaint it.
    m_pending = GameFrame{};
    m_hasPending = false;
}

std::shared_ptr<GameWorld> GameWindowDesktop::CreateWorld()
{
    return std::make_shared<GameSessionWorld>(*this, m_drives, m_localise);
}

void GameWindowDesktop::QueueJob(std::function<void()> job)
{
    // The job is queued under this object as its owner, which is what the destructor waits on.
    CXWorkerHost::Get().QueueJob(this, std::move(job));
}

void GameWindowDesktop::PostToOwner(const std::string& message, const std::string& parameter)
{
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Messages keep their order in the queue. One stored while there is no window gets no
        // notice and waits until a later notice empties the queue.
        m_posted.emplace_back(message, parameter);
        window = m_window;
    }
    if (window)
        PostMessageW(window, kPostedMessage, 0, 0);
}

void GameWindowDesktop::Present(GameFrame frame)
{
    HWND control = nullptr;
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Only the frame that raises the flag posts a notice. If three frames come before the
        // control handles it, the first posts, the other two replace the pending frame, and the
        // third is shown.
        first = !m_hasPending;
        m_pending = std::move(frame);
        m_hasPending = true;
        control = m_control;
    }
    // One notice for any number of frames: the control takes the newest.
    if (first && control)
        PostMessageW(control, kFramePresented, 0, 0);
}

void GameWindowDesktop::DeliverPosted()
{
    for (;;) {
        std::pair<std::string, std::string> posted;
        {
            // The lock is held only to take one message out, because handling it may call
            // PostToOwner, which locks the same mutex. One notice empties the whole queue, so the
            // notices after it may find nothing and return.
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_posted.empty())
                return;
            posted = std::move(m_posted.front());
            m_posted.pop_front();
        }
        if (posted.first == GameSessionWorld::kApplicationCommand) {
            // The program's own windows open on this thread.
            if (m_onCommand)
                m_onCommand(posted.second);
            else
                Zel::LogWarning("GameWindowDesktop::DeliverPosted> no program takes \"%s\"", posted.second.c_str());
            continue;
        }
        if (m_game)
            m_game->HandleMessage(posted.first, posted.second, true);
    }
}

void GameWindowDesktop::TakeFrame()
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (!m_hasPending)
            return;
        m_shown = std::move(m_pending);
        m_pending = GameFrame{};
        m_hasPending = false;
    }
    ++m_shownFrames;
    const drive::DrivePicture& picture = m_shown.picture;
    // The pixel data must match the size exactly, 3 bytes a pixel (12 for 2 by 2), or the copy
    // below would read past its end. A frame without a picture leaves the old bitmap for later,
    // and Paint fills the background instead.
    if (picture.width > 0 && picture.height > 0 &&
        picture.rgb.size() == size_t(picture.width) * size_t(picture.height) * 3) {
        if (picture.width != m_bitmapWidth || picture.height != m_bitmapHeight) {
            if (m_bitmap)
                DeleteObject(m_bitmap);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = picture.width;
            // A negative height puts the first row at the top, the order in which the copy below
            // writes the rows.
            info.bmiHeader.biHeight = -picture.height; // top-down
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            m_pixels = m_bitmap ? static_cast<uint32_t*>(bits) : nullptr;
            // A failed creation records a size of 0 by 0, so the next picture differs from it and
            // creation is tried again.
            m_bitmapWidth = m_bitmap ? picture.width : 0;
            m_bitmapHeight = m_bitmap ? picture.height : 0;
        }
        // Each pixel becomes 0x00RRGGBB, the layout of a 32-bit BI_RGB bitmap: 16, 32, 48 gives
        // 0x00102030. At four bytes a pixel the rows need no padding, so one running index covers
        // the whole picture.
        if (m_pixels)
            for (size_t i = 0; i < size_t(m_bitmapWidth) * size_t(m_bitmapHeight); ++i)
                m_pixels[i] = uint32_t(picture.rgb[i * 3]) << 16 | uint32_t(picture.rgb[i * 3 + 1]) << 8 |
                              uint32_t(picture.rgb[i * 3 + 2]);
    }
    if (m_control)
        InvalidateRect(m_control, nullptr, FALSE);
}

HFONT GameWindowDesktop::Font(int32_t size)
{
    // Fonts are made once per size and kept until the destructor, since a paint may use them for
    // many lines. The reference points into the map, so a failed creation leaves null there and
    // the next call tries again.
    HFONT& font = m_fonts[size];
    if (!font)
        font = CreateFontW(-size, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    return font;
}

void GameWindowDesktop::Paint(HDC dc)
{
    RECT client{};
    GetClientRect(m_control, &client);
    // Without a picture in the shown frame its width is 0, so an older bitmap still in memory is
    // not drawn behind the new texts.
    const bool picture = m_bitmap && m_shown.picture.width == m_bitmapWidth && m_shown.picture.width > 0;
    HBRUSH background = CreateSolidBrush(Colour(m_shown.background));
    if (picture) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, m_bitmap);
        BitBlt(dc, 0, 0, m_bitmapWidth, m_bitmapHeight, memory, 0, 0, SRCCOPY);
        // The bitmap must be out of the memory DC before that is deleted; DeleteObject fails on a
        // bitmap that is still selected, and TakeFrame deletes it at the next change of size.
        SelectObject(memory, old);
        DeleteDC(memory);
        // What the picture leaves of a larger control.
        RECT right{m_bitmapWidth, 0, client.right, client.bottom};
        // Ends where the right strip begins, so the two don't overlap: an 800 by 600 picture in a
        // 1000 by 700 control leaves 800 to 1000 over the full height, and 0 to 800 from 600 down.
        RECT below{0, m_bitmapHeight, std::min<LONG>(client.right, m_bitmapWidth), client.bottom};
        if (right.left < right.right)
            FillRect(dc, &right, background);
        if (below.top < below.bottom)
            FillRect(dc, &below, background);
    } else {
        FillRect(dc, &client, background);
    }
    DeleteObject(background);
    for (const GameBox& box : m_shown.boxes) {
        RECT r{box.x0, box.y0, box.x1, box.y1};
        HBRUSH brush = CreateSolidBrush(Colour(box.rgb));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    SetBkMode(dc, TRANSPARENT);
    for (const GameTextLine& line : m_shown.lines) {
        if (line.drawn)
            continue;
        const std::u16string text = Wide(line.text);
        HGDIOBJ old = SelectObject(dc, Font(line.size));
        // A dark shadow keeps the text readable over the sky and the ground.
        SetTextColor(dc, RGB(0, 0, 0));
        TextOutW(dc, line.x + 1, line.y + 1, text.c_str(), int(text.size()));
        SetTextColor(dc, Colour(line.rgb));
        TextOutW(dc, line.x, line.y, text.c_str(), int(text.size()));
        SelectObject(dc, old);
    }
}

LRESULT GameWindowDesktop::HandleWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kPostedMessage:
        DeliverPosted();
        return 0;
    case WM_CLOSE:
        // The world decides (its module may ask first); the window goes by the protocol.
        if (m_game && m_game->HandleMessage("Close", std::string(), true) == UIWindowHolvarGame::kNoWorld)
            m_game->HandleMessage("ForceClose", std::string(), true);
        // DefWindowProcW would destroy the window on WM_CLOSE, so it is not called; the window
        // stays until CloseNative. ForceClose is sent only when no world is there to decide.
        return 0;
    case WM_SIZE:
        if (m_game)
            m_game->FrameChanged();
        return 0;
    case WM_ENTERSIZEMOVE:
        if (m_game)
            m_game->HandleMessage("UIWindow::BeginResizeMove", std::string(), true);
        return 0;
    case WM_EXITSIZEMOVE:
        if (m_game)
            m_game->HandleMessage("UIWindow::EndResizeMove", std::string(), true);
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // The stored minimum is for the client area, while Windows wants the outer size, so the
        // frame is added. Without a minimum width the system's own limits stay.
        RECT frame{0, 0, m_minWidth, m_minHeight};
        AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
        // Full screen is the screen's size, whatever the window's least.
        if (m_minWidth > 0 && limits && !m_fullScreen) {
            limits->ptMinTrackSize.x = frame.right - frame.left;
            limits->ptMinTrackSize.y = frame.bottom - frame.top;
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (m_game && LOWORD(wParam) != WA_INACTIVE)
            m_game->HandleMessage("activate", std::string(), true);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT GameWindowDesktop::HandleControl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kFramePresented:
        TakeFrame();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Nonzero says the background is dealt with. Paint covers the whole control itself, and
        // erasing first would make it flicker.
        return 1;
    case WM_SIZE: {
        // The world lays its interface out for the control's new size (at least 1 by 1).
        const int32_t width = std::max<int32_t>(1, LOWORD(lParam)), height = std::max<int32_t>(1, HIWORD(lParam));
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_world)
            m_world->Post([width, height](GameWorld& w) { w.SetScreenSize(width, height); });
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Windows counts 120 for one notch: 60 from a finer wheel gives 0.5, and -240 gives two
        // notches back.
        const float notches = float(GET_WHEEL_DELTA_WPARAM(wParam)) / 120.0f;
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_world && notches != 0.0f)
            m_world->PostWheel(notches);
        return 0;
    }
    case WM_GETDLGCODE:
        // Every key is the game's: Enter, Escape, Tab and the arrows are not dialog navigation here.
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
    case WM_KEYUP: {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_world)
            m_world->PostKey(int32_t(wParam), message == WM_KEYDOWN, KeyModifiers());
        return 0;
    }
    case WM_CHAR: {
        // Typed characters, for the in-game window's edit box that has the focus.
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_world)
            m_world->PostChar(uint32_t(wParam));
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE: {
        if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
            FocusControl();
            // With the mouse captured, moves and the button's release still arrive when the
            // pointer is dragged out of the control.
            SetCapture(hwnd);
        }
        // The buttons held after this message, for the in-game windows.
        const uint32_t buttons = ((wParam & MK_LBUTTON) ? GameInterfaceLayer::kLeftButton : 0u) |
                                 ((wParam & MK_RBUTTON) ? GameInterfaceLayer::kRightButton : 0u);
        // Capture ends with the last button only: letting go of the left while the right is held
        // leaves the right bit set, and the drag goes on.
        if ((message == WM_LBUTTONUP || message == WM_RBUTTONUP) && buttons == 0)
            ReleaseCapture();
        // Locked only after the focus and capture calls, which can send messages to window
        // procedures before they return.
        std::lock_guard<std::mutex> hold(m_mutex);
        // The coordinates are read as signed values, since a captured pointer can be left of or
        // above the control: -5 stays -5, where LOWORD would give 65531.
        if (m_world)
            m_world->PostPointer(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), buttons);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace game
