/*
 * Runs a drive in a desktop window, from loading the session to tearing the window down. Open
 * fills one State, which the window procedure reaches through a global pointer, and draws the
 * first frame. After that each timer tick steps the session, has the renderer draw it and copies
 * the picture into a bitmap that WM_PAINT shows. Key presses change the throttle, reverser and
 * brake kept in the State and hand all three to the session. Close destroys the window before the
 * bitmap and the State, as the procedure still uses them.
 */
#include "DriveWindow.h"

#include "DrivePng.h"
#include "DriveRenderer.h"
#include "DriveSession.h"
#include "Win32.h"
#include "Win32Gdi.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <cstring>

namespace drive {

struct DriveWindow::State
{
    // Declared before the renderer, so it is destroyed after it.
    DriveSession session;
    DriveRenderer renderer;
    HWND window = nullptr;
    HBITMAP bitmap = nullptr;
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    float throttle = 0.0f;
    bool reverse = false;
    bool braking = false;
    int32_t frames = 0;
    void (*quit)() = nullptr;
};

namespace window {

constexpr char16_t kClass[] = u"VoskDriveWindow";
constexpr UINT_PTR kTimer = 1;
DriveWindow::State* g_state = nullptr;

// The world steps before the picture is drawn, so a failed draw still moves the drive on; the
// window then keeps showing the last good picture.
void Frame(DriveWindow::State& s)
{
    s.session.Step(kDriveStepSeconds);
    if (++s.frames % 300 == 0)
        Zel::LogProgress("DriveWindow> frame %d, %.1f m along the track at %.1f m/s", s.frames,
                         s.session.TrackDistance(), double(s.session.Speed()));
    DrivePicture picture;
    std::string error;
    if (!s.renderer.Draw(s.session, picture, error)) {
        Zel::LogError("DriveWindow::Frame> %s", error.c_str());
        return;
    }
    // The DIB is top-down, 0x00RRGGBB a pixel.
    for (size_t i = 0; i < size_t(s.width) * size_t(s.height); ++i)
        s.pixels[i] = uint32_t(picture.rgb[i * 3]) << 16 | uint32_t(picture.rgb[i * 3 + 1]) << 8 |
                      uint32_t(picture.rgb[i * 3 + 2]);
    InvalidateRect(s.window, nullptr, FALSE);
}

void Key(DriveWindow::State& s, WPARAM key)
{
    // Steps of 0.1 in floating point may not land exactly on zero, so the reverser accepts
    // anything under half a step as shut.
    if (key == 'A' || key == VK_UP)
        s.throttle = std::min(1.0f, s.throttle + 0.1f);
    else if (key == 'Z' || key == VK_DOWN)
        s.throttle = std::max(0.0f, s.throttle - 0.1f);
    else if (key == 'R' && s.throttle < 0.05f)
        s.reverse = !s.reverse;
    else if (key == 'B')
        s.braking = !s.braking;
    else
        return;
    // All three controls are sent whichever key changed. The reverser takes 0 for backward and 2
    // for forward.
    s.session.SetThrottle(s.throttle);
    s.session.SetReverser(s.reverse ? 0 : 2);
    s.session.SetBrake(s.braking);
    Zel::LogProgress("DriveWindow> throttle %.1f, %s, brake %s", double(s.throttle), s.reverse ? "backward" : "forward",
                     s.braking ? "on" : "off");
}

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    DriveWindow::State* s = g_state;
    switch (message) {
    case WM_TIMER:
        // The next tick counts from the end of this frame, so the loop waits
        // (and reads the desktop's input) between frames however long one takes.
        if (s && s->window == hwnd) {
            KillTimer(hwnd, kTimer);
            Frame(*s);
            SetTimer(hwnd, kTimer, 33, nullptr);
        }
        return 0;
    case WM_KEYDOWN:
        if (s && s->window == hwnd)
            Key(*s, wParam);
        return 0;
    case WM_PAINT: {
        // BeginPaint and EndPaint run even with no bitmap, since they validate the window;
        // otherwise WM_PAINT would keep coming.
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (s && s->bitmap) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, s->bitmap);
            BitBlt(dc, 0, 0, s->width, s->height, memory, 0, 0, SRCCOPY);
            // The bitmap is selected out again before the memory DC goes, so that Close can delete
            // it.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        if (s && s->quit)
            s->quit();
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        // Clearing the handle tells Close that the window is already gone; the State and its
        // bitmap stay until then.
        if (s && s->window == hwnd) {
            KillTimer(hwnd, kTimer);
            s->window = nullptr;
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace window

DriveWindow::DriveWindow() = default;

DriveWindow::~DriveWindow()
{
    Close();
}

bool DriveWindow::Open(const DriveOptions& options, std::string& error)
{
    Close();
    m_state = std::make_unique<State>();
    State& s = *m_state;
    s.width = options.width;
    s.height = options.height;
    s.quit = options.onClose;
    DriveRequest request;
    request.route = options.route;
    request.session = options.session;
    // The renderer starts only once the session has loaded. A failure here drops the State before
    // the global pointer ever refers to it.
    if (!s.session.Load(request, error) || !s.renderer.Start(s.width, s.height, options.shaderFolder, error)) {
        m_state.reset();
        return false;
    }
    s.throttle = options.throttle;
    s.session.SetThrottle(s.throttle);
    // A window class is registered once per process, so a later Open reuses this result, a failure
    // included.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &window::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = window::kClass;
        return RegisterClassW(&wc) != 0;
    }();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = s.width;
    info.bmiHeader.biHeight = -s.height; // top-down
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows need no padding, so Frame can fill the pixels as one run of
    // width times height.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    s.bitmap = registered ? CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    s.pixels = static_cast<uint32_t*>(bits);
    RECT frame{0, 0, s.width, s.height};
    // Grows the rectangle by the borders and caption, so that the client area matches the
    // picture's size.
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    // Set before the window is created, because its procedure is already called during
    // CreateWindowExW.
    window::g_state = &s;
    s.window = s.bitmap
                   ? CreateWindowExW(0, window::kClass, u"Vosk - Drive", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)
                   : nullptr;
    if (!s.window) {
        error = "the drive's window could not be made";
        Close();
        return false;
    }
    // The keys go to the drive.
    SetForegroundWindow(s.window);
    SetFocus(s.window);
    SetTimer(s.window, window::kTimer, 33, nullptr);
    window::Frame(s);
    return true;
}

void DriveWindow::Close()
{
    if (!m_state)
        return;
    // DestroyWindow sends WM_DESTROY at once, and its handler stops the timer through the global
    // pointer, so that pointer is cleared only afterwards.
    if (m_state->window)
        DestroyWindow(m_state->window);
    if (m_state->bitmap)
        DeleteObject(m_state->bitmap);
    window::g_state = nullptr;
    m_state.reset();
}

} // namespace drive
