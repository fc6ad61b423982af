#pragma once
// The desktop display driver: each top-level window is an SDL2 window (without
// the desktop's frame: the layer draws its own) that shows the window's
// backing surface, and SDL's keyboard, text, mouse, wheel and window events
// become the layer's input and messages. SDL runs on the thread that made the
// driver; window news from other threads waits for that thread's next pump.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "DisplayDriver.h"

struct SDL_Window;
union SDL_Event;

namespace win32 {

class SdlDriver : public DisplayDriver
{
public:
    // Null when SDL's video does not start (no display); the reason is logged.
    static std::unique_ptr<SdlDriver> Create();
    ~SdlDriver() override;

    const char* GetName() const override { return "sdl"; }
    RECT GetScreenRect() const override;
    void OnWindowChanged(HWND hwnd, WindowChange change) override;
    void PumpEvents() override;
    uint32_t GetPollIntervalMs() const override { return 10; }
    // The desktop's clipboard has "\n" line ends; the layer's text "\r\n".
    bool GetClipboardText(std::u16string* text) override;
    void SetClipboardText(const std::u16string& text) override;
    // The installed presenter's real dialog; standard error without one.
    int ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) override;
    // The display's modes as SDL lists them. A mode is set for full-screen
    // windows: a top-level window without a caption that covers the screen
    // shows in it, through SDL's full screen, until the mode is reset. With
    // no mode set, such a window (one that may be activated) is marked as the
    // desktop's full-screen window (SdlXFullScreen) while it covers the screen.
    std::vector<DisplayMode> GetDisplayModes() const override;
    DisplayMode GetCurrentDisplayMode() const override;
    LONG SetDisplayMode(const DisplayMode* mode, bool test) override;
    // Stock cursors become SDL's system cursors.
    void OnCursorChanged(WORD stockId, bool visible) override;

    // Installs the SDL driver when a display is there (DISPLAY or
    // WAYLAND_DISPLAY, or SDL_VIDEODRIVER names one) and it starts, else the
    // headless driver; answers the installed driver's name.
    static const char* InstallForEnvironment();
    // Puts the headless driver back and closes SDL, after the last window;
    // on the SDL thread.
    static void Shutdown();

    // Whether the desktop's focus on the window makes it the active window.
    // Pop-ups (lists, calendars, menus, tooltips: non-activating windows and
    // caption-less tool windows) never take activation from their owner; the
    // X server focuses every window it maps when no window manager runs.
    static bool TakesActivationFromDesktop(HWND hwnd);

private:
    SdlDriver() = default;
    void Apply(HWND hwnd, WindowChange change);
    void Handle(const SDL_Event& e);
    void Present(HWND hwnd);
    void RaiseInLayerOrder();
    HWND WindowOf(uint32_t sdlId) const;
    // Windows named by X errors are gone from the desktop: each is told to
    // close once.
    void CloseLostWindows();

    void ApplyFullScreen(HWND hwnd, SDL_Window* w);
    // The X keyboard focus back to the active window's X window, when the
    // window that had it is hidden or destroyed.
    void ReturnFocusToForeground(HWND leaving);

    DWORD thread_ = 0;
    std::vector<DisplayMode> modes_; // read once, on the SDL thread
    DisplayMode desktopMode_;
    bool fullScreenMode_ = false; // under pendingMutex_, with the two below
    DisplayMode fullMode_;
    bool modeChanged_ = false;
    RECT screen_{0, 0, 1024, 768};
    std::mutex pendingMutex_;
    std::vector<std::pair<HWND, WindowChange>> pending_;
    bool clipboardPending_ = false;
    std::string clipboard_;          // UTF-8, "\n" line ends, waiting for the SDL thread
    std::vector<std::string> drops_; // files of the drop in progress
    bool cursorPending_ = false;
    WORD cursorId_ = 0;
    bool cursorVisible_ = true;
    std::unordered_map<int, void*> sdlCursors_; // SDL_Cursor by SDL_SystemCursor
    void ApplyCursor(WORD id, bool visible);
    // Owned by the SDL thread.
    std::unordered_map<HWND, SDL_Window*> windows_;
    std::unordered_map<uint32_t, HWND> ids_;
    std::unordered_set<HWND> lost_;
    // Windows the desktop was told are full-screen ones (no mode of their own).
    std::unordered_set<HWND> desktopFull_;
};

} // namespace win32
