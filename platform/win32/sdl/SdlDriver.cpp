/*
 * Shows the layer's windows on a real desktop through SDL and feeds the desktop's input back into
 * the layer. SDL is driven from the thread that created the driver: window, cursor, mode and
 * clipboard changes from other threads are left under pendingMutex_ and carried out by the next
 * PumpEvents. That call first applies what was left, then handles SDL's events, then copies the
 * repainted windows to the screen. windows_ leads from a layer window to its SDL window and ids_
 * from SDL's id back, so both must change together. Without a desktop, a headless driver is
 * installed instead.
 */
#include "sdl/SdlDriver.h"
#include "sdl/SdlXErrors.h"
#include "sdl/SdlXFullScreen.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HeadlessDriver.h"
#include "InputSink.h"
#include "Win32Clock.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "clipboard/FileDrop.h"
#include "gdi/WindowSurfaces.h"

namespace win32 {

namespace {

uint32_t Time()
{
    return static_cast<uint32_t>(Clock::Now());
}

// The virtual key of an SDL key; 0 when it has none.
BYTE VirtualKey(SDL_Keycode k)
{
    // SDL names letter keys by their lower-case character, Windows by the upper-case one: SDLK_c
    // becomes 'A' + 2 = 'C'. The ranges here work because both sides number these keys in
    // sequence.
    if (k >= SDLK_a && k <= SDLK_z)
        return BYTE('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return BYTE('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return BYTE(VK_F1 + (k - SDLK_F1));
    // SDL places keypad 0 after 9, while VK_NUMPAD0 comes before 1, so 0 has a case of its own
    // below.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return BYTE(VK_NUMPAD0 + 1 + (k - SDLK_KP_1));
    switch (k) {
    case SDLK_KP_0:
        return VK_NUMPAD0;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LSHIFT:
        return VK_LSHIFT;
    case SDLK_RSHIFT:
        return VK_RSHIFT;
    case SDLK_LCTRL:
        return VK_LCONTROL;
    case SDLK_RCTRL:
        return VK_RCONTROL;
    case SDLK_LALT:
        return VK_LMENU;
    case SDLK_RALT:
        return VK_RMENU;
    case SDLK_CAPSLOCK:
        return VK_CAPITAL;
    case SDLK_PAUSE:
        return VK_PAUSE;
    case SDLK_MINUS:
        return VK_OEM_MINUS;
    case SDLK_EQUALS:
        return VK_OEM_PLUS;
    case SDLK_LEFTBRACKET:
        return VK_OEM_4;
    case SDLK_RIGHTBRACKET:
        return VK_OEM_6;
    case SDLK_BACKSLASH:
        return VK_OEM_5;
    case SDLK_SEMICOLON:
        return VK_OEM_1;
    case SDLK_QUOTE:
        return VK_OEM_7;
    case SDLK_BACKQUOTE:
        return VK_OEM_3;
    case SDLK_COMMA:
        return VK_OEM_COMMA;
    case SDLK_PERIOD:
        return VK_OEM_PERIOD;
    case SDLK_SLASH:
        return VK_OEM_2;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
        return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    default:
        // Handle drops a key that has no virtual key.
        return 0;
    }
}

MouseButton ButtonOf(uint8_t b)
{
    switch (b) {
    case SDL_BUTTON_RIGHT:
        return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
        return MouseButton::Middle;
    case SDL_BUTTON_X1:
        return MouseButton::X1;
    case SDL_BUTTON_X2:
        return MouseButton::X2;
    // The left button, and also any button SDL numbers beyond those above.
    default:
        return MouseButton::Left;
    }
}

} // namespace

namespace {

DisplayMode ModeOf(const SDL_DisplayMode& m)
{
    DisplayMode out;
    out.width = m.w;
    out.height = m.h;
    // A 24-bit desktop is a 32-bit one to Windows code.
    const int bits = int(SDL_BITSPERPIXEL(m.format));
    // 24 and more become 32, while a 16-bit mode stays 16. A refresh rate SDL does not know is 0
    // and is given as 60.
    out.bitsPerPixel = bits >= 24 ? 32 : bits;
    out.refreshRate = m.refresh_rate > 0 ? m.refresh_rate : 60;
    return out;
}

// A refresh rate of 0 or 1 means the default rate in Windows modes, so it matches any: 800x600 at
// 32 bits and 0 Hz equals the same mode at 75 Hz. Size and depth must be equal.
bool SameMode(const DisplayMode& a, const DisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
           (a.refreshRate == b.refreshRate || a.refreshRate <= 1 || b.refreshRate <= 1);
}

} // namespace

std::unique_ptr<SdlDriver> SdlDriver::Create()
{
    // The window layer paints its own pixels: plain X11 window surfaces are all it
    // needs. Left to itself SDL probes for an accelerated GL driver to back them,
    // which loads a GL driver (and its threads) into every desktop process.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log::Write("SdlDriver::Create> SDL video did not start: %s", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlDriver> d(new SdlDriver);
    // The thread that may call SDL from now on; other methods compare with it to decide between
    // acting and queueing.
    d->thread_ = GetCurrentThreadId();
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0)
        d->screen_ = RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    SDL_DisplayMode current;
    if (SDL_GetDesktopDisplayMode(0, &current) == 0)
        d->desktopMode_ = ModeOf(current);
    else
        d->desktopMode_ = DisplayMode{int(d->screen_.right - d->screen_.left), int(d->screen_.bottom - d->screen_.top)};
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0)
            d->modes_.push_back(ModeOf(m));
    }
    // Keeps modes_ from being empty, so that at least the desktop's own mode is offered.
    if (d->modes_.empty())
        d->modes_.push_back(d->desktopMode_);
    sdlx::InstallErrorHandler();
    // Handle takes typed characters from SDL_TEXTINPUT events, which come only while text input is
    // started.
    SDL_StartTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    return d;
}

// Installs a driver and returns its name. A variable that is set but empty counts as unset, and a
// forced SDL video driver is enough without a display. If SDL does not start, the headless driver
// is used as if there were no desktop.
const char* SdlDriver::InstallForEnvironment()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    const bool desktop = (display && *display) || (wayland && *wayland) || (forced && *forced);
    if (desktop) {
        if (auto d = SdlDriver::Create()) {
            DisplayDriver::Install(std::move(d));
            return "sdl";
        }
    }
    DisplayDriver::Install(std::make_unique<HeadlessDriver>());
    return "headless";
}

void SdlDriver::Shutdown()
{
    // Null when another driver is installed, so a second call, or one under the headless driver,
    // does nothing.
    auto* d = dynamic_cast<SdlDriver*>(&DisplayDriver::Current());
    if (!d)
        return;
    DisplayDriver::Install(std::make_unique<HeadlessDriver>());
    for (auto& [kind, c] : d->sdlCursors_)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(c));
    d->sdlCursors_.clear();
    for (auto& [hwnd, w] : d->windows_)
        SDL_DestroyWindow(w);
    d->windows_.clear();
    d->ids_.clear();
    sdlx::SyncPending();
    SDL_Quit();
}

SdlDriver::~SdlDriver()
{
    for (auto& [hwnd, w] : windows_)
        SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SdlDriver::ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)
{
    // An installed presenter takes the message box over; without one the base class shows it.
    if (MessageBoxPresenter presenter = InstalledMessageBoxPresenter())
        return presenter(owner, text, caption, type);
    return DisplayDriver::ShowMessageBox(owner, text, caption, type);
}

std::vector<DisplayMode> SdlDriver::GetDisplayModes() const
{
    return modes_;
}

DisplayMode SdlDriver::GetCurrentDisplayMode() const
{
    // The method is const and the mutex is not mutable, hence the cast. fullScreenMode_ and
    // fullMode_ are written together under this lock and must be read together.
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(pendingMutex_));
    return fullScreenMode_ ? fullMode_ : desktopMode_;
}

// Takes a mode for full-screen windows, or null to go back to the desktop's. The mode is only
// recorded; the windows change in PumpEvents, so a call from another thread succeeds before
// anything is seen on the screen. With test, the mode is checked and nothing is stored.
LONG SdlDriver::SetDisplayMode(const DisplayMode* mode, bool test)
{
    if (mode) {
        const bool offered =
            std::any_of(modes_.begin(), modes_.end(), [&](const DisplayMode& m) { return SameMode(m, *mode); });
        if (!offered) {
            Log::Write("SdlDriver::SetDisplayMode> the display offers no %dx%d mode at %d bits and %d Hz", mode->width,
                       mode->height, mode->bitsPerPixel, mode->refreshRate);
            return DISP_CHANGE_BADMODE;
        }
    }
    if (test)
        return DISP_CHANGE_SUCCESSFUL;
    {
        // Held for the block only: PumpEvents locks the same mutex, and calling it with the lock
        // held would deadlock.
        std::lock_guard<std::mutex> lock(pendingMutex_);
        fullScreenMode_ = mode != nullptr;
        if (mode)
            fullMode_ = *mode;
        modeChanged_ = true;
    }
    if (GetCurrentThreadId() == thread_)
        PumpEvents();
    return DISP_CHANGE_SUCCESSFUL;
}

// Brings one window in line with the recorded mode. With a mode set, a window that covers the
// screen goes to SDL full screen; it leaves when the mode ends or it no longer covers. Without a
// mode, a covering window that can be activated is only marked full screen for the desktop.
void SdlDriver::ApplyFullScreen(HWND hwnd, SDL_Window* w)
{
    bool active = false;
    DisplayMode mode;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        active = fullScreenMode_;
        mode = fullMode_;
    }
    RECT r{};
    // Visible, reaching every edge of the screen and without a caption. WS_CAPTION is two bits, so
    // both are compared: a window with just a border still counts.
    const bool covers = GetWindowRect(hwnd, &r) && IsWindowVisible(hwnd) && r.left <= screen_.left &&
                        r.top <= screen_.top && r.right >= screen_.right && r.bottom >= screen_.bottom &&
                        (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) != WS_CAPTION;
    const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) == SDL_WINDOW_FULLSCREEN;
    // Without a mode of its own the window keeps the desktop's: the desktop is
    // told that it is the full-screen window (no panels or decorations over it).
    const bool desktopFull = !active && covers && TakesActivationFromDesktop(hwnd);
    // desktopFull_ remembers what the desktop was last told, so that it hears only about changes.
    if (desktopFull != (desktopFull_.count(hwnd) != 0)) {
        sdlx::SetFullScreenState(w, desktopFull);
        if (desktopFull)
            desktopFull_.insert(hwnd);
        else
            desktopFull_.erase(hwnd);
    }
    if (active && covers && !full) {
        SDL_DisplayMode want{};
        SDL_DisplayMode closest{};
        want.w = mode.width;
        want.h = mode.height;
        want.refresh_rate = mode.refreshRate;
        // The request may name no refresh rate, so SDL picks the real mode nearest to it. It must
        // be set before the switch, which uses the window's display mode.
        if (SDL_GetClosestDisplayMode(0, &want, &closest) && SDL_SetWindowDisplayMode(w, &closest) == 0 &&
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0)
            return;
        Log::Write("SdlDriver> the window could not take the full-screen mode: %s", SDL_GetError());
    } else if (full && (!active || !covers)) {
        SDL_SetWindowFullscreen(w, 0);
    }
}

RECT SdlDriver::GetScreenRect() const
{
    return screen_;
}

void SdlDriver::OnWindowChanged(HWND hwnd, WindowChange change)
{
    if (GetCurrentThreadId() == thread_) {
        Apply(hwnd, change);
        return;
    }
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // Only the kind of change is queued. Apply reads position, title and visibility when it runs,
    // and so uses the window's state at that time.
    pending_.emplace_back(hwnd, change);
}

// Carries one change over to the SDL window, on the driver's thread. The SDL window is made at the
// first change of any kind but Destroyed, so the code after that can rely on w.
void SdlDriver::Apply(HWND hwnd, WindowChange change)
{
    auto it = windows_.find(hwnd);
    SDL_Window* w = it == windows_.end() ? nullptr : it->second;
    // Handled before GetWindowRect, as a destroyed window may have no rectangle left to ask for.
    if (change == WindowChange::Destroyed) {
        if (w) {
            // Focus and id are read while the SDL window still exists; after SDL_DestroyWindow
            // neither can be asked.
            const bool hadFocus = (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
            ids_.erase(SDL_GetWindowID(w));
            SDL_DestroyWindow(w);
            windows_.erase(it);
            lost_.erase(hwnd);
            desktopFull_.erase(hwnd);
            if (hadFocus)
                ReturnFocusToForeground(hwnd);
        }
        return;
    }
    RECT r;
    if (!GetWindowRect(hwnd, &r))
        return;
    // A layer window may be empty, but an SDL window needs at least one pixel each way.
    const int width = std::max(1, int(r.right - r.left)), height = std::max(1, int(r.bottom - r.top));
    if (!w) {
        // One more than the length, for the terminating zero that GetWindowTextW writes; the
        // resize below cuts it off again.
        std::u16string title(size_t(GetWindowTextLengthW(hwnd)) + 1, u'\0');
        GetWindowTextW(hwnd, title.data(), int(title.size()));
        title.resize(title.size() - 1);
        // Made hidden, and shown further down only if the layer's window is visible.
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
        // A pop-up is one to the desktop too: no window manager places,
        // lists or focuses it.
        if (!TakesActivationFromDesktop(hwnd))
            flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
        w = SDL_CreateWindow(detail::ToUtf8(title).c_str(), r.left, r.top, width, height, flags);
        if (!w) {
            Log::Write("SdlDriver> SDL could not make a window: %s", SDL_GetError());
            return;
        }
        windows_[hwnd] = w;
        sdlx::NoteDisplayOf(w);
        // Events carry only SDL's id; without this entry Handle would drop them.
        ids_[SDL_GetWindowID(w)] = hwnd;
    }
    switch (change) {
    case WindowChange::Moved: {
        int x, y, cw, ch;
        SDL_GetWindowPosition(w, &x, &y);
        SDL_GetWindowSize(w, &cw, &ch);
        // SDL is asked only for what differs, so a place or size that the desktop itself reported
        // is not requested again.
        if (x != r.left || y != r.top)
            SDL_SetWindowPosition(w, r.left, r.top);
        if (cw != width || ch != height)
            SDL_SetWindowSize(w, width, height);
        break;
    }
    case WindowChange::Restacked:
        // No window manager stacks the X windows: they follow the layer's
        // order, the lowest raised first.
        RaiseInLayerOrder();
        break;
    case WindowChange::TextChanged: {
        std::u16string title(size_t(GetWindowTextLengthW(hwnd)) + 1, u'\0');
        GetWindowTextW(hwnd, title.data(), int(title.size()));
        title.resize(title.size() - 1);
        SDL_SetWindowTitle(w, detail::ToUtf8(title).c_str());
        break;
    }
    default:
        break;
    }
    if (IsWindowVisible(hwnd)) {
        // Read before SDL_ShowWindow sets the flag; the placement after Present depends on it.
        const bool appearing = !(SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN);
        if (appearing)
            SDL_ShowWindow(w);
        if (change == WindowChange::Moved || change == WindowChange::Shown)
            ApplyFullScreen(hwnd, w);
        Present(hwnd);
        // Mapping the window, or SDL making its surface, may put the X window
        // back where it was made (an accelerated surface recreates it): where
        // the layer has the window holds, whatever the window did while hidden.
        if (appearing && !(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)) {
            SDL_SetWindowPosition(w, r.left, r.top);
            int cw = 0, ch = 0;
            SDL_GetWindowSize(w, &cw, &ch);
            if (cw != width || ch != height) {
                // The new size makes the surface just presented out of date, so the pixels are
                // copied again.
                SDL_SetWindowSize(w, width, height);
                Present(hwnd);
            }
        }
    } else if (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) {
        // Read before hiding, which takes the focus away.
        const bool hadFocus = (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
        SDL_HideWindow(w);
        if (hadFocus)
            ReturnFocusToForeground(hwnd);
    }
}

// Whether the desktop may treat the window as one to activate. Children, WS_EX_NOACTIVATE windows
// and uncaptioned pop-ups with WS_EX_TOOLWINDOW are not. The pop-up menus carry WS_EX_NOACTIVATE,
// so they become SDL pop-ups and the focus events on them are ignored.
bool SdlDriver::TakesActivationFromDesktop(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return false;
    const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    const DWORD exStyle = DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE));
    if ((style & WS_CHILD) || (exStyle & WS_EX_NOACTIVATE))
        return false;
    const bool captioned = (style & WS_CAPTION) == WS_CAPTION;
    return !((style & WS_POPUP) && !captioned && (exStyle & WS_EX_TOOLWINDOW));
}

// Walks the layer's windows from the top and raises the shown ones in reverse, so the top one is
// raised last: A over B over C is raised as C, B, A.
void SdlDriver::RaiseInLayerOrder()
{
    std::vector<SDL_Window*> topDown;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        auto it = windows_.find(h);
        if (it != windows_.end() && (SDL_GetWindowFlags(it->second) & SDL_WINDOW_SHOWN))
            topDown.push_back(it->second);
    }
    for (auto w = topDown.rbegin(); w != topDown.rend(); ++w)
        SDL_RaiseWindow(*w);
}

void SdlDriver::ReturnFocusToForeground(HWND leaving)
{
    // Without a window manager the X server hands the keyboard to nobody when
    // the focused window goes; the active window had it before the pop-up.
    HWND foreground = GetForegroundWindow();
    if (!foreground || foreground == leaving)
        return;
    auto it = windows_.find(foreground);
    // Focus goes only to a window that SDL is showing.
    if (it != windows_.end() && (SDL_GetWindowFlags(it->second) & SDL_WINDOW_SHOWN))
        SDL_SetWindowInputFocus(it->second);
}

HWND SdlDriver::WindowOf(uint32_t sdlId) const
{
    auto it = ids_.find(sdlId);
    // Null for a window already destroyed, whose late events Handle then ignores.
    return it == ids_.end() ? nullptr : it->second;
}

// Copies the layer's pixels of a window to its SDL surface and shows them. A window without an SDL
// window or surface is left alone.
void SdlDriver::Present(HWND hwnd)
{
    auto it = windows_.find(hwnd);
    if (it == windows_.end())
        return;
    SDL_Window* w = it->second;
    // Fetched anew for each copy: SDL's surface stops being valid when the window is resized.
    SDL_Surface* target = SDL_GetWindowSurface(w);
    if (!target)
        return;
    WindowSurfaces::With(hwnd, [&](const Surface& s) {
        if (SDL_LockSurface(target) != 0)
            return;
        // During a resize the two surfaces can differ in size; only the part they share is copied.
        const int width = std::min(s.width(), target->w);
        const int height = std::min(s.height(), target->h);
        // True when the target has the layer's own layout, 0x00RRGGBB in four bytes; then whole
        // rows can be copied. Rows go one by one, since pitch may be larger than width * 4.
        const bool direct = target->format->BytesPerPixel == 4 && target->format->Rmask == 0x00FF0000 &&
                            target->format->Gmask == 0x0000FF00 && target->format->Bmask == 0x000000FF;
        for (int y = 0; y < height; ++y) {
            auto* out = static_cast<uint8_t*>(target->pixels) + ptrdiff_t(y) * target->pitch;
            if (direct) {
                std::memcpy(out, s.Row(y), size_t(width) * 4);
                continue;
            }
            const uint32_t* in = s.Row(y);
            for (int x = 0; x < width; ++x) {
                // The slow way for other formats: 0x00FF8000 splits into red 0xFF, green 0x80 and
                // blue 0, which SDL_MapRGB packs in the target's format.
                const uint32_t p = in[x];
                const uint32_t v = SDL_MapRGB(target->format, uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
                std::memcpy(out + size_t(x) * target->format->BytesPerPixel, &v, target->format->BytesPerPixel);
            }
        }
        SDL_UnlockSurface(target);
    });
    SDL_UpdateWindowSurface(w);
}

void SdlDriver::Handle(const SDL_Event& e)
{
    // SDL measures from the window's corner, so the layer's own rectangle is added: (10, 5) in a
    // window at (300, 200) becomes (310, 205). Fails when the window is gone, and the mouse is
    // then not moved.
    auto screenPoint = [&](uint32_t id, int x, int y, POINT* p) {
        RECT r;
        HWND hwnd = WindowOf(id);
        if (!hwnd || !GetWindowRect(hwnd, &r))
            return false;
        *p = POINT{r.left + x, r.top + y};
        return true;
    };
    auto desktopPoint = [&](POINT* p) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        *p = POINT{x, y};
        // Cannot fail; it returns a value so that it can stand in for screenPoint in the
        // conditions below.
        return true;
    };
    POINT p;
    switch (e.type) {
    case SDL_MOUSEMOTION:
        // While a button is held the window under the mouse may be the one
        // being dragged, already moved past where the event was measured: the
        // desktop's own pointer position holds then.
        if (e.motion.state ? desktopPoint(&p) : screenPoint(e.motion.windowID, e.motion.x, e.motion.y, &p))
            InputSink::MoveMouse(p.x, p.y, Time());
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            // The desktop showed the pressed window on top (without a window
            // manager the layer may still have another above it): the layer's
            // hit test must find what the user sees. A disabled owner of a
            // modal window stays where it is.
            HWND pressed = WindowOf(e.button.windowID);
            if (pressed && IsWindowEnabled(pressed))
                SetWindowPos(pressed, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        // A release can end a drag, so like motion with a button held it takes the desktop's
        // pointer position. The mouse is moved first, so that the button change happens at the
        // right place.
        if (e.type == SDL_MOUSEBUTTONUP ? desktopPoint(&p) : screenPoint(e.button.windowID, e.button.x, e.button.y, &p))
            InputSink::MoveMouse(p.x, p.y, Time());
        InputSink::SetMouseButton(ButtonOf(e.button.button), e.type == SDL_MOUSEBUTTONDOWN, Time());
        break;
    case SDL_MOUSEWHEEL:
        // SDL counts notches and Windows multiples of WHEEL_DELTA, which is 120: two notches give
        // 240. The two axes are passed on separately.
        if (e.wheel.y)
            InputSink::TurnWheel(e.wheel.y * WHEEL_DELTA, false, Time());
        if (e.wheel.x)
            InputSink::TurnWheel(e.wheel.x * WHEEL_DELTA, true, Time());
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (BYTE vk = VirtualKey(e.key.keysym.sym)) {
            // Printable text arrives through text input instead.
            InputSink::SetKey(vk, e.type == SDL_KEYDOWN, WORD(e.key.keysym.scancode), false, Time(), true);
        }
        break;
    case SDL_TEXTINPUT:
        // One event may hold several characters, and one outside the basic plane becomes two
        // UTF-16 units; each unit is typed on its own.
        for (char16_t unit : detail::FromUtf8(e.text.text))
            InputSink::TypeChar(unit, Time());
        break;
    case SDL_DROPBEGIN:
        // A drop comes as a begin, one event per file and a complete; drops_ gathers the names in
        // between.
        drops_.clear();
        break;
    case SDL_DROPFILE:
        if (e.drop.file) {
            drops_.emplace_back(e.drop.file);
            // SDL hands the string over to the receiver of the event, so it is freed once copied.
            SDL_free(e.drop.file);
        }
        break;
    case SDL_DROPCOMPLETE: {
        POINT at;
        // The fallback when the drop names no known window; otherwise the mouse position within
        // that window is used.
        GetCursorPos(&at);
        int mx = 0, my = 0;
        RECT r;
        HWND hwnd = WindowOf(e.drop.windowID);
        if (hwnd && GetWindowRect(hwnd, &r)) {
            SDL_GetMouseState(&mx, &my);
            at = POINT{r.left + mx, r.top + my};
        }
        std::vector<std::string> files;
        files.swap(drops_);
        FileDrop::Deliver(at, files);
        break;
    }
    case SDL_WINDOWEVENT: {
        HWND hwnd = WindowOf(e.window.windowID);
        if (!hwnd)
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // Posted as the system menu's close command, so the program can still ask or refuse.
            PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Present(hwnd);
            break;
        case SDL_WINDOWEVENT_MOVED: {
            RECT r;
            // Acts only on a real difference, so the echo of a move the layer made itself goes no
            // further. The size case does the same.
            if (GetWindowRect(hwnd, &r) && (r.left != e.window.data1 || r.top != e.window.data2))
                SetWindowPos(hwnd, nullptr, e.window.data1, e.window.data2, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            RECT r;
            if (GetWindowRect(hwnd, &r) && (r.right - r.left != e.window.data1 || r.bottom - r.top != e.window.data2))
                SetWindowPos(hwnd, nullptr, 0, 0, e.window.data1, e.window.data2,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Pop-ups must not become the foreground window even if the desktop gives them the
            // focus.
            if (TakesActivationFromDesktop(hwnd))
                SetForegroundWindow(hwnd);
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

void SdlDriver::OnCursorChanged(WORD stockId, bool visible)
{
    if (GetCurrentThreadId() == thread_) {
        ApplyCursor(stockId, visible);
        return;
    }
    // Only the latest cursor is kept, unlike window changes, which queue up: an older cursor is of
    // no use once a newer one is set.
    std::lock_guard<std::mutex> lock(pendingMutex_);
    cursorPending_ = true;
    cursorId_ = stockId;
    cursorVisible_ = visible;
}

// Shows or hides the pointer and sets its shape from the stock cursor id. An id without a case
// gets the arrow.
void SdlDriver::ApplyCursor(WORD id, bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    SDL_SystemCursor kind = SDL_SYSTEM_CURSOR_ARROW;
    switch (id) {
    case 32513:
        kind = SDL_SYSTEM_CURSOR_IBEAM;
        break;
    case 32514:
        kind = SDL_SYSTEM_CURSOR_WAIT;
        break;
    case 32515:
        kind = SDL_SYSTEM_CURSOR_CROSSHAIR;
        break;
    case 32642:
        kind = SDL_SYSTEM_CURSOR_SIZENWSE;
        break;
    case 32643:
        kind = SDL_SYSTEM_CURSOR_SIZENESW;
        break;
    case 32644:
        kind = SDL_SYSTEM_CURSOR_SIZEWE;
        break;
    case 32645:
        kind = SDL_SYSTEM_CURSOR_SIZENS;
        break;
    case 32646:
        kind = SDL_SYSTEM_CURSOR_SIZEALL;
        break;
    case 32648:
        kind = SDL_SYSTEM_CURSOR_NO;
        break;
    case 32649:
        kind = SDL_SYSTEM_CURSOR_HAND;
        break;
    case 32650:
        kind = SDL_SYSTEM_CURSOR_WAITARROW;
        break;
    default:
        break;
    }
    // A reference into the cache, so the cursor made below is stored and used again for the same
    // kind; Shutdown frees them. If SDL cannot make it the entry stays null and the next call
    // tries again.
    void*& c = sdlCursors_[int(kind)];
    if (!c)
        c = SDL_CreateSystemCursor(kind);
    if (c)
        SDL_SetCursor(static_cast<SDL_Cursor*>(c));
}

bool SdlDriver::GetClipboardText(std::u16string* text)
{
    // SDL may be asked only on the driver's thread; on any other the call reports no text.
    if (GetCurrentThreadId() != thread_ || !SDL_HasClipboardText())
        return false;
    char* got = SDL_GetClipboardText();
    if (!got)
        return false;
    std::string s = got;
    SDL_free(got);
    std::string windows;
    // Windows text ends lines with \r\n. A \r goes in before each \n that lacks one, so
    // "a\nb\r\nc" becomes "a\r\nb\r\nc" and existing pairs are not doubled.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            windows.push_back('\r');
        windows.push_back(s[i]);
    }
    *text = detail::FromUtf8(windows);
    return true;
}

void SdlDriver::SetClipboardText(const std::u16string& text)
{
    std::string s = detail::ToUtf8(text);
    std::string desktop;
    // The reverse: the \r of a \r\n pair is dropped and a lone \r is kept.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            continue;
        desktop.push_back(s[i]);
    }
    if (GetCurrentThreadId() == thread_) {
        SDL_SetClipboardText(desktop.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // A later text from another thread replaces one still waiting.
    clipboard_ = std::move(desktop);
    clipboardPending_ = true;
}

// One round of work for the driver's thread; on any other thread it returns at once. Changes left
// by other threads come before SDL's events, so that the events meet windows already up to date.
void SdlDriver::PumpEvents()
{
    if (GetCurrentThreadId() != thread_)
        return;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        if (clipboardPending_)
            SDL_SetClipboardText(clipboard_.c_str());
        clipboardPending_ = false;
    }
    bool cursor = false;
    WORD cursorId = 0;
    bool cursorVisible = true;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // Takes the flag and clears it in one step; the cursor is then applied without the lock.
        std::swap(cursor, cursorPending_);
        cursorId = cursorId_;
        cursorVisible = cursorVisible_;
    }
    if (cursor)
        ApplyCursor(cursorId, cursorVisible);
    bool modeChanged = false;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        std::swap(modeChanged, modeChanged_);
    }
    if (modeChanged) {
        // The lock is already released here, as ApplyFullScreen takes it itself.
        for (auto& [hwnd, w] : windows_)
            ApplyFullScreen(hwnd, w);
    }
    std::vector<std::pair<HWND, WindowChange>> pending;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // Swapped out rather than walked under the lock: Apply can reach ApplyFullScreen, which
        // locks the same mutex, and other threads can queue new changes meanwhile.
        pending.swap(pending_);
    }
    for (auto& [hwnd, change] : pending)
        Apply(hwnd, change);
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Handle(e);
    // After the events, so that what they caused to be repainted is shown in the same round.
    for (HWND hwnd : WindowSurfaces::TakeDirty())
        Present(hwnd);
    CloseLostWindows();
}

// Matches the X resources named in collected errors against the driver's windows, to find those
// that another client destroyed.
void SdlDriver::CloseLostWindows()
{
    const std::vector<uint64_t> resources = sdlx::TakeErrorResources();
    if (resources.empty())
        return;
    for (auto& [hwnd, w] : windows_) {
        const uint64_t x = sdlx::X11WindowOf(w);
        if (!x || std::find(resources.begin(), resources.end(), x) == resources.end())
            continue;
        // Closed as its close button would: the program decides what goes.
        if (lost_.insert(hwnd).second) {
            Log::Write("SdlDriver::PumpEvents> The desktop lost a window (another client destroyed it); closing it");
            PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }
}

} // namespace win32
