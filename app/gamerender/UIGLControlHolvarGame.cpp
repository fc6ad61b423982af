/*
 * Turns window events into jobs for the game's world and switches the top-level window between its
 * normal frame and exclusive full screen. Key, button, wheel, text and pointer events all pass
 * through PostInput, which queues a call that looks up the receiver when it runs. Layout goes two
 * ways: straight to the render view, and as a queued job to the world. ToggleFullScreen is the one
 * place where the display mode, window style and cursor clip change; Alt+key, Close and
 * ActivationChanged all reach it. It saves the style and frame on entry, and leaving depends on
 * that saved state.
 */
#include "UIGLControlHolvarGame.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Win32.h"
#include "owner/UIActionEvent.h"
#include "settings/AppSettings.h"
#include "settings/DisplayList.h"
#include "shell/CageText.h"
#include "system/VoskLog.h"
#include "toplevel/UIWindow.h"

namespace {

constexpr int32_t kReturnKey = 13;
constexpr int32_t kAltFullScreenKey = -2;
// DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY
constexpr DWORD kModeFields = 0x5C0000;

// Only touched by the main thread, during one search.
HMONITOR g_foundMonitor = nullptr;

struct MonitorSearch
{
    const char16_t* deviceName;
};

// Enumeration callback: FALSE stops the walk at the first match, TRUE asks for the next monitor.
// The names are wrapped in string views so that their characters are compared, not their pointers.
BOOL FindMonitorByName(HMONITOR monitor, HDC__*, RECT*, LPARAM data)
{
    const auto* search = reinterpret_cast<const MonitorSearch*>(data);
    MONITORINFOEXW info{};
    // The size of the EX structure tells GetMonitorInfoW that there is room for szDevice, the
    // field compared below.
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info) && std::u16string_view(info.szDevice) == std::u16string_view(search->deviceName)) {
        g_foundMonitor = monitor;
        return FALSE;
    }
    return TRUE;
}

} // namespace

UIGLControlHolvarGame::UIGLControlHolvarGame() = default;

UIGLControlHolvarGame::~UIGLControlHolvarGame() = default;

// The world pointer is copied on the calling thread, so the job never reads m_world or the
// control. The receiver is looked up inside the job: if it has gone by then, the event is dropped
// quietly.
void UIGLControlHolvarGame::PostInput(std::function<void(GameInputReceiver&)> call)
{
    GameControlWorld* world = m_world;
    if (!world)
        return;
    world->Post([world, call = std::move(call)] {
        if (GameInputReceiver* receiver = world->GetInputReceiver())
            call(*receiver);
    });
}

void UIGLControlHolvarGame::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (!message.Is("action-event")) {
        UICustomControl::HandleMessage(result, message);
        return;
    }
    // The cast relies on the name check above; other messages must not get this far.
    const auto& event = static_cast<const UIActionEvent&>(message);
    const int32_t code = event.code;
    const int32_t modifiers = event.modifiers;
    switch (event.kind) {
    case UIActionEvent::kWheel: {
        const auto delta = static_cast<int64_t>(event.wheel);
        PostInput([code, delta](GameInputReceiver& r) { r.Wheel(code, delta); });
        break;
    }
    case UIActionEvent::kButtonPressed:
        if (UIWindow* window = UIWindow::GetWindowOf(this))
            window->BringToFront();
        PostInput([code](GameInputReceiver& r) { r.Button(code, true); });
        break;
    case UIActionEvent::kButtonReleased:
        PostInput([code](GameInputReceiver& r) { r.Button(code, false); });
        break;
    case UIActionEvent::kKeyPressed:
        // The toggle runs here, before the key is posted. The press is queued whether or not it
        // toggled anything.
        if ((modifiers & UIActionEvent::kAlt) && (code == kReturnKey || code == kAltFullScreenKey))
            ToggleFullScreen();
        PostInput([code, modifiers](GameInputReceiver& r) { r.Key(code, true, modifiers); });
        break;
    case UIActionEvent::kKeyReleased:
        PostInput([code, modifiers](GameInputReceiver& r) { r.Key(code, false, modifiers); });
        break;
    default:
        // Unknown kinds leave the result to the base class, so this returns before the OK below.
        UICustomControl::HandleMessage(result, message);
        return;
    }
    // Handled kinds report OK even when no world is attached and the input was dropped.
    result = CXResultOK;
}

// The length is in bytes of UTF-16, so 2 bytes make one unit and an odd last byte is ignored.
// Empty or null text still counts as handled, but posts nothing.
bool UIGLControlHolvarGame::TextInput(const char16_t* text, int32_t bytes, int32_t)
{
    if (!text || bytes <= 0)
        return true;
    // Converted before posting, so the job does not hold the caller's pointer.
    const CXString utf8 = CageFromWide(text, static_cast<size_t>(bytes) / 2);
    PostInput([utf8](GameInputReceiver& r) { r.Text(utf8); });
    return true;
}

void UIGLControlHolvarGame::MouseEvent(CagePoint point, int32_t modifiers, int32_t kind)
{
    if (kind != kDrag && kind != kHover) {
        UICustomControl::MouseEvent(point, modifiers, kind);
        return;
    }
    // Each coordinate goes through uint32_t before it is widened. Without that a negative x would
    // sign-extend and overwrite y: -5,7 becomes 0x00000007FFFFFFFB, where a plain cast would set
    // the whole upper half.
    const int64_t position = static_cast<int64_t>(static_cast<uint32_t>(point.x)) |
                             (static_cast<int64_t>(static_cast<uint32_t>(point.y)) << 32);
    PostInput([position, modifiers, kind](GameInputReceiver& r) { r.Pointer(position, modifiers, kind); });
}

void UIGLControlHolvarGame::Open()
{
    // Its own device context for the renderer, and no painting of ours.
    SetDrawingMode(kNoPaint);
    UICustomControl::Open();
    SetTracksHover(true);
    SetTakesFocusOnClick(true);
}

void UIGLControlHolvarGame::Close()
{
    // Leaving full screen finds the window through this control, so it comes before the base class
    // closes.
    if (m_fullScreen)
        ToggleFullScreen();
    UICustomControl::Close();
}

void UIGLControlHolvarGame::ActivationChanged(bool active)
{
    // Losing activation only ever leaves full screen; becoming active again does not return to it.
    if (!active && m_fullScreen)
        ToggleFullScreen();
    UICustomControl::ActivationChanged(active);
}

void UIGLControlHolvarGame::ApplyLayout()
{
    // The base layout runs first, so the size read next is the new one.
    UICustomControl::ApplyLayout();
    const int32_t width = std::max(GetWidth(), 1);
    const int32_t height = std::max(GetHeight(), 1);
    if (m_view)
        m_view->SetSize(width, height);
    if (GameControlWorld* world = m_world)
        world->Post([world, width, height] { world->Resize(width, height); });
}

// Checks display and mode first, then changes the display mode, and only after that restyles and
// moves the window. Called while in full screen, it leaves even if the stored mode is no longer
// offered.
void UIGLControlHolvarGame::ToggleFullScreen()
{
    const int32_t displayIndex = AppSettings::GetFullScreenDisplay();
    const DisplayList::Mode wanted{AppSettings::GetFullScreenWidth(), AppSettings::GetFullScreenHeight(),
                                   AppSettings::GetFullScreenRefreshRate(),
                                   AppSettings::GetFullScreenResolutionStretched() ? 1 : 0};
    DisplayList::Refresh();
    DisplayList::Display display;
    if (!DisplayList::GetDisplay(displayIndex, display)) {
        VoskLog::LogToCurrent(3, "UIGLControlHolvarGame::ToggleFullScreen> can't find the requested display");
        return;
    }
    DisplayList::SelectDisplay(displayIndex);
    bool found = false;
    for (int32_t i = 0; i < DisplayList::GetModeCount() && !found; ++i) {
        DisplayList::Mode mode;
        found = DisplayList::GetMode(i, mode) && mode == wanted;
    }
    bool enter = !m_fullScreen;
    if (!found) {
        if (!m_fullScreen) {
            VoskLog::LogToCurrent(3, "UIGLControlHolvarGame::ToggleFullScreen> can't find the requested mode");
            return;
        }
        enter = false;
    }
    m_fullScreen = enter;
    // Fallback rectangle, used if the monitor cannot be queried after the mode change.
    RECT target{0, 0, wanted.width, wanted.height};
    LONG changed = DISP_CHANGE_FAILED;
    if (enter) {
        g_foundMonitor = nullptr;
        MonitorSearch search{display.deviceName};
        EnumDisplayMonitors(nullptr, nullptr, &FindMonitorByName, reinterpret_cast<LPARAM>(&search));
        HMONITOR monitor = g_foundMonitor;
        g_foundMonitor = nullptr;
        if (!monitor)
            return;
        DEVMODEW mode{};
        mode.dmSize = sizeof(DEVMODEW);
        mode.dmPelsWidth = static_cast<DWORD>(wanted.width);
        mode.dmPelsHeight = static_cast<DWORD>(wanted.height);
        mode.dmBitsPerPel = 32;
        mode.dmDisplayFrequency = static_cast<DWORD>(wanted.refreshRate);
        mode.dmFields = kModeFields;
        // CDS_FULLSCREEN makes the change temporary: it is not written to the registry as the
        // user's setting.
        changed = ChangeDisplaySettingsExW(display.deviceName, &mode, nullptr, CDS_FULLSCREEN, nullptr);
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        // Read after the mode change, so the rectangle has the new resolution and the monitor's
        // place on the desktop.
        if (GetMonitorInfoW(monitor, &info))
            target = info.rcMonitor;
    } else {
        // A null mode with no flags returns to the settings stored in the registry.
        changed = ChangeDisplaySettingsW(nullptr, 0);
    }
    if (changed != DISP_CHANGE_SUCCESSFUL)
        return;
    UIWindow* window = UIWindow::GetWindowOf(this);
    HWND hwnd = window ? window->GetHWND() : nullptr;
    if (!hwnd)
        return;
    // The zero position and size passed with these flags are ignored. SWP_FRAMECHANGED makes
    // Windows recompute the frame, which a style change alone does not do.
    const UINT reframe = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED;
    if (!enter) {
        if (!m_restyled)
            return;
        m_restyled = false;
        // Visibility is taken from the window as it is now, so one hidden when its style was saved
        // but shown since stays shown.
        const auto visible = static_cast<uint32_t>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_VISIBLE;
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(m_savedStyle | visible));
        SetWindowLongW(hwnd, GWL_EXSTYLE, static_cast<LONG>(m_savedExStyle));
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, reframe);
        window->SetAnchors(m_savedFrame[0], m_savedFrame[1], m_savedFrame[2], m_savedFrame[3], 0, 0);
        ClipCursor(nullptr);
        return;
    }
    // A window already restyled must not be saved again, or the full-screen style and frame would
    // replace the ones to restore.
    if (m_restyled)
        return;
    m_restyled = true;
    const CageRect frame = window->GetFrame();
    m_savedFrame[0] = frame.left;
    m_savedFrame[1] = frame.top;
    m_savedFrame[2] = frame.right;
    m_savedFrame[3] = frame.bottom;
    m_savedStyle = static_cast<uint32_t>(GetWindowLongW(hwnd, GWL_STYLE));
    const uint32_t style = m_savedStyle & ~(WS_MINIMIZE | WS_MAXIMIZE | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU);
    m_savedExStyle = static_cast<uint32_t>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    const uint32_t exStyle = m_savedExStyle & ~(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME);
    SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
    SetWindowLongW(hwnd, GWL_EXSTYLE, static_cast<LONG>(exStyle));
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, reframe);
    // The window and the cursor clip share one rectangle, so the cursor can reach the whole window
    // and nothing beyond it.
    window->SetAnchors(target.left, target.top, target.right, target.bottom, 0, 0);
    ClipCursor(&target);
}
