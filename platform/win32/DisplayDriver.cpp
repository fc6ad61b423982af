/*
 * Holds the process's current display driver and the behaviour drivers inherit: metrics, display
 * modes and a message box written to standard error. Install publishes a driver through an atomic
 * pointer; Current reads it without a lock and, when there is none, makes a headless one under the
 * mutex. The inherited sizes and modes are worked out from the virtual GetScreenRect at each call,
 * so they follow a driver whose screen changes size. Window news passes through NotifyDriver to
 * whichever driver is current at that moment.
 */
#include "DisplayDriver.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <mutex>
#include <vector>

#include "HeadlessDriver.h"
#include "gdi/WindowSurfaces.h"
#include "Win32Internal.h"
#include "Win32Log.h"
#include "WindowManager.h"

namespace win32 {

namespace {

// Built on first use, so it is ready even for a call made during static initialisation.
std::mutex& DriverMutex()
{
    static std::mutex m;
    return m;
}

// Replaced drivers are kept alive: another thread may still be inside one.
std::vector<std::unique_ptr<DisplayDriver>>& Drivers()
{
    // Never deleted, so references handed out by Current stay good until the process ends, static
    // destruction included.
    static auto* drivers = new std::vector<std::unique_ptr<DisplayDriver>>;
    return *drivers;
}

// Does not own: the driver belongs to Drivers(). Null until the first Install or Current.
std::atomic<DisplayDriver*> g_current{nullptr};

} // namespace

void DisplayDriver::Install(std::unique_ptr<DisplayDriver> driver)
{
    if (!driver)
        return;
    std::lock_guard<std::mutex> lock(DriverMutex());
    // Taken before the move below, which leaves driver null.
    g_current.store(driver.get());
    Drivers().push_back(std::move(driver));
}

DisplayDriver& DisplayDriver::Current()
{
    if (DisplayDriver* d = g_current.load())
        return *d;
    std::lock_guard<std::mutex> lock(DriverMutex());
    // Looked at again under the mutex: two threads may both have seen null, and the second must
    // use the first one's driver instead of adding another.
    if (!g_current.load()) {
        Drivers().push_back(std::make_unique<HeadlessDriver>());
        g_current.store(Drivers().back().get());
    }
    return *g_current.load();
}

void DisplayDriver::OnWindowChanged(HWND, WindowChange) {}

namespace {

// The buttons of each MB_ button kind, left to right.
struct ButtonSet
{
    int count;
    int ids[3];
};

// Indexed by the MB_TYPEMASK bits, so the rows must stay in the order of the MB_ values 0 to 6.
// Zeros past count are padding.
constexpr ButtonSet kButtons[] = {
    {1, {IDOK, 0, 0}},                       // MB_OK
    {2, {IDOK, IDCANCEL, 0}},                // MB_OKCANCEL
    {3, {IDABORT, IDRETRY, IDIGNORE}},       // MB_ABORTRETRYIGNORE
    {3, {IDYES, IDNO, IDCANCEL}},            // MB_YESNOCANCEL
    {2, {IDYES, IDNO, 0}},                   // MB_YESNO
    {2, {IDRETRY, IDCANCEL, 0}},             // MB_RETRYCANCEL
    {3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}}, // MB_CANCELTRYCONTINUE
};

const char* ButtonName(int id)
{
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "Abort";
    case IDRETRY:
        return "Retry";
    case IDIGNORE:
        return "Ignore";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    case IDTRYAGAIN:
        return "Try Again";
    case IDCONTINUE:
        return "Continue";
    default:
        return "?";
    }
}

} // namespace

namespace {

// Null when none is installed. It is kept and handed back here; the ShowMessageBox below does not
// consult it.
std::atomic<MessageBoxPresenter> g_presenter{nullptr};

} // namespace

void InstallMessageBoxPresenter(MessageBoxPresenter presenter)
{
    g_presenter.store(presenter);
}

MessageBoxPresenter InstalledMessageBoxPresenter()
{
    return g_presenter.load();
}

std::vector<DisplayMode> DisplayDriver::GetDisplayModes() const
{
    return {GetCurrentDisplayMode()};
}

DisplayMode DisplayDriver::GetCurrentDisplayMode() const
{
    const RECT s = GetScreenRect();
    DisplayMode m;
    m.width = s.right - s.left;
    m.height = s.bottom - s.top;
    return m;
}

// The test flag goes unnamed because nothing is switched in either case, so a trial and a real
// request get the same answer.
LONG DisplayDriver::SetDisplayMode(const DisplayMode* mode, bool)
{
    if (!mode)
        return DISP_CHANGE_SUCCESSFUL;
    for (const DisplayMode& m : GetDisplayModes()) {
        // Size alone decides: on a 1920 x 1080 screen a request for that size at 16 bits succeeds
        // too.
        if (m.width == mode->width && m.height == mode->height)
            return DISP_CHANGE_SUCCESSFUL;
    }
    Log::Write("DisplayDriver::SetDisplayMode> the display keeps its mode; only its own size is available");
    return DISP_CHANGE_BADMODE;
}

int DisplayDriver::DefaultButton(UINT type)
{
    const UINT kind = type & MB_TYPEMASK;
    // The mask lets through values up to 15 but the table ends at 6; a kind beyond it has no
    // default and answers 0.
    if (kind >= sizeof(kButtons) / sizeof(kButtons[0]))
        return 0;
    const ButtonSet& set = kButtons[kind];
    // The MB_DEFBUTTON values are 0x100 apart, so the shift gives an index from 0. MB_YESNO with
    // MB_DEFBUTTON2 gives 1, IDNO; with MB_DEFBUTTON3 it gives 2, past its two buttons, and falls
    // back to IDYES.
    const int index = static_cast<int>((type & MB_DEFMASK) >> 8);
    return set.ids[index < set.count ? index : 0];
}

int DisplayDriver::ShowMessageBox(HWND, std::u16string_view text, std::u16string_view caption, UINT type)
{
    // An unknown kind answers 0, which the line below shows as "?".
    const int answer = DefaultButton(type);
    // One write, so that lines of other threads do not cut into the box.
    const std::string line = detail::ToUtf8(caption) + ": " + detail::ToUtf8(text) + " [" + ButtonName(answer) + "]\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return answer;
}

int DisplayDriver::GetSystemMetric(int index) const
{
    const RECT screen = GetScreenRect();
    const RECT virt = GetVirtualScreenRect();
    const int cx = screen.right - screen.left;
    const int cy = screen.bottom - screen.top;
    switch (index) {
    case SM_CXSCREEN:
        return cx;
    case SM_CYSCREEN:
        return cy;
    // Can be negative on a driver whose virtual screen reaches left of the primary one.
    case SM_XVIRTUALSCREEN:
        return virt.left;
    case SM_YVIRTUALSCREEN:
        return virt.top;
    case SM_CXVIRTUALSCREEN:
        return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN:
        return virt.bottom - virt.top;
    case SM_CXFULLSCREEN:
        return cx;
    case SM_CYFULLSCREEN:
        // The screen less one caption: 1080 gives 1057.
        return cy - 23;
    case SM_CXMAXIMIZED:
        // A maximised window reaches past each edge by its size frame and padded border, 4 + 4, so
        // 1920 gives 1936.
        return cx + 16;
    case SM_CYMAXIMIZED:
        return cy + 16;
    case SM_CXMAXTRACK:
        // Measured on the virtual screen, as a window may be dragged wider than the primary one.
        return virt.right - virt.left + 24;
    case SM_CYMAXTRACK:
        return virt.bottom - virt.top + 24;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CYSMCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME:
        return 3;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
        return 4;
    case SM_CXPADDEDBORDER:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 20;
    case SM_CXSIZE:
        return 36;
    case SM_CYSIZE:
        return 22;
    case SM_CXMIN:
    case SM_CXMINTRACK:
        return 136;
    case SM_CYMIN:
    case SM_CYMINTRACK:
        return 39;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER:
        return 1;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
        return 1;
    case SM_CMOUSEBUTTONS:
        return 5;
    case SM_SWAPBUTTON:
        return 0;
    default:
        // Windows also answers 0 for an index it does not know.
        return 0;
    }
}

} // namespace win32

namespace win32::detail {

void NotifyDriver(HWND hwnd, WindowChange change)
{
    // Done here rather than in OnWindowChanged, so it happens whichever driver is installed and
    // before that driver hears of it.
    if (change == WindowChange::Destroyed)
        WindowSurfaces::Forget(hwnd);
    DisplayDriver::Current().OnWindowChanged(hwnd, change);
}

} // namespace win32::detail

int GetSystemMetrics(int index)
{
    return win32::DisplayDriver::Current().GetSystemMetric(index);
}
