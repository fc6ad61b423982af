#pragma once
// The seam between the window manager and what shows its windows: screen
// size and metrics, news of top-level windows, and the polling of input.
// The headless driver keeps windows in memory; a desktop driver shows them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Win32.h"

namespace win32 {

enum class WindowChange
{
    Created,
    Destroyed,
    Shown,
    Hidden,
    Moved,
    TextChanged,
    // Its place among the top-level windows changed (brought to the top).
    Restacked
};

// A display mode: size in pixels, colour depth and refresh rate.
struct DisplayMode
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    int refreshRate = 60;
};

// A desktop's real message box, built above the layer (its dialogs install
// one): answers the id of the button pressed, 0 when it could not be shown.
using MessageBoxPresenter = int (*)(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);
void InstallMessageBoxPresenter(MessageBoxPresenter presenter);
MessageBoxPresenter InstalledMessageBoxPresenter();

class DisplayDriver
{
public:
    virtual ~DisplayDriver() = default;
    virtual const char* GetName() const = 0;
    // The primary screen in virtual-screen coordinates.
    virtual RECT GetScreenRect() const = 0;
    virtual RECT GetVirtualScreenRect() const { return GetScreenRect(); }
    // GetSystemMetrics; the default answers those of a 96-dpi desktop.
    virtual int GetSystemMetric(int index) const;
    // A top-level window changed; called without any window-manager lock held.
    virtual void OnWindowChanged(HWND hwnd, WindowChange change);
    // Runs on a thread about to look at its queue: a driver turns its pending
    // input into window-manager input here.
    virtual void PumpEvents() {}
    // How long a thread may block for messages before PumpEvents runs again;
    // 0 when input arrives by itself and wakes the queue.
    virtual uint32_t GetPollIntervalMs() const { return 0; }
    // Shows a message box (type checked by MessageBoxW) and answers the id of
    // the button pressed. Called without any window-manager lock held. This one
    // has no display to show it on: caption, text and the answer go to standard
    // error, and the answer is the default button, as a user pressing Enter gives.
    virtual int ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);
    // The modes the display offers; the default, one display that keeps its
    // size: that size at 32 bits and 60 Hz.
    virtual std::vector<DisplayMode> GetDisplayModes() const;
    virtual DisplayMode GetCurrentDisplayMode() const;
    // Puts the display in a mode for full-screen windows (null: back to the
    // desktop's own), or with test only checks that it could; answers a
    // DISP_CHANGE_ code. The default takes only the display's own size.
    virtual LONG SetDisplayMode(const DisplayMode* mode, bool test);
    // The desktop's clipboard text (UTF-16 with Windows line ends); false when
    // the driver has none to offer, as the headless one, whose clipboard is
    // the process's own. Called without any window-manager lock held.
    virtual bool GetClipboardText(std::u16string* text)
    {
        (void)text;
        return false;
    }
    virtual void SetClipboardText(const std::u16string& text) { (void)text; }
    // The cursor to show changed: the stock cursor's IDC_ id (0 for none or
    // another), and whether ShowCursor's count lets it show. Called without
    // any window-manager lock held.
    virtual void OnCursorChanged(WORD stockId, bool visible)
    {
        (void)stockId;
        (void)visible;
    }
    // The id of the button that Enter presses in a box of this type: the
    // MB_DEFBUTTON one, or the first when the box has fewer buttons (Help
    // closes no box, so it never counts).
    static int DefaultButton(UINT type);

    // Replaces the driver; meant for start-up, before the first window.
    static void Install(std::unique_ptr<DisplayDriver> driver);
    // The installed driver; the headless driver when none was installed.
    static DisplayDriver& Current();
};

} // namespace win32
