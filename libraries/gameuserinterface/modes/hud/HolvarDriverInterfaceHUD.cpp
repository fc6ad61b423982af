/*
 * Turns button, menu and dialog events into driving actions and draws the text and colour layers
 * over the view. Button ids arrive in OnChildEvent and menu items in HandleMessage; both act
 * largely through the module, whose camera and focus train the HUD reads again when it refreshes
 * and draws. Saving runs from OpenSaveDialog through OnSaveDialogClosed to FinishSave, which may
 * go on to quit. Floating messages age by game time, the exception notice flashes by real time,
 * and the overlay fades by one fixed step per Draw.
 */
#include "hud/HolvarDriverInterfaceHUD.h"

#include "driver/HolvarDriverInterface.h"
#include "kuid/KUID.h"
#include "state/WorldClock.h"
#include "system/VoskLog.h"

#include <cstdio>
#include <ctime>

namespace driverhud {
// The position in this table is the index HighlightMenuBarButton takes, from 0 for QUIT to 6 for
// DHLP, so a change of length needs the range test there changed too.
constexpr const char* kMenuButtons[] = {"QUIT", "PAUS", "SAVE", "PREF", "MTDS", "FIND", "DHLP"};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty: it would be found at every position and
    // the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace driverhud

using namespace driverhud;

HolvarDriverInterfaceHUD::HolvarDriverInterfaceHUD(HolvarDriverInterface& module, DrivingWorld& world)
    : lyrWorldEditor(module), m_module(module), m_world(world), m_panels(module.GetDialogs().MakeHUDPanels(world))
{
    // The rest of the class uses the panels without a null test, so a UI that supplies none gets
    // the stub.
    if (!m_panels)
        m_panels = std::make_unique<DrivingHUDStubPanels>();
    UpdateVeil();
    // A click on the notice takes the same path as the other buttons and is handled in
    // OnChildEvent.
    m_module.GetDialogs().OpenExceptionNotice(
        [this](const std::string& id, int32_t code) { OnChildEvent(id, code); });
    m_world.SetScriptExceptionObserver([this] { OnScriptExceptionsChanged(); });
}

// While the local peer is pending the veil hides the panel group, whatever the module's own
// visibility says. The group flag also decides whether Draw shows the pause caption.
void HolvarDriverInterfaceHUD::UpdateVeil()
{
    m_veilVisible = m_world.IsLocalPeerPending();
    m_panelGroupVisible = !m_veilVisible && m_module.IsInterfaceVisible();
}

void HolvarDriverInterfaceHUD::OnScriptExceptionsChanged()
{
    if (m_world.IsScriptExceptionLogEmpty()) {
        m_noticeVisible = false;
        m_module.GetDialogs().ShowExceptionNotice(false, false);
        return;
    }
    m_noticeVisible = true;
    // At most one flash a second, on the clock that runs while paused.
    const double now = m_world.GetClock().GetRealTime();
    // A negative time lets the flash through at once. With exceptions at 10.0, 10.4 and 11.2
    // seconds, the first and third flash, while the second only keeps the notice shown.
    const bool flash = m_nextNoticeFlash < 0.0 || now >= m_nextNoticeFlash;
    if (flash) {
        m_noticeFlash = now + 1.0;
        m_nextNoticeFlash = now + 1.0;
    }
    m_module.GetDialogs().ShowExceptionNotice(true, flash);
}

HolvarDriverInterfaceHUD::~HolvarDriverInterfaceHUD()
{
    // The notice and the observer hold callbacks with a plain pointer to this HUD, so both are
    // withdrawn before it goes. The clock knows its pauser by the same pointer, and a pause left
    // there would have no HUD to lift it.
    m_module.GetDialogs().CloseExceptionNotice();
    m_world.SetScriptExceptionObserver({});
    m_world.GetClock().RemovePauser(this);
}

double HolvarDriverInterfaceHUD::Now() const
{
    return m_world.GetClock().GetGameTime();
}

void HolvarDriverInterfaceHUD::BeginSession()
{
    DrivingDialogs& dialogs = m_module.GetDialogs();
    dialogs.FollowMenuBarLockSetting();
    // Lists the same ids in the same order as the calls below, with "-" for the separator. A new
    // item needs an entry in both places and a branch in HandleMessage.
    m_menuItems = {"SAVE", "FIND", "-", "QTDR"};
    dialogs.AddMenuItem("SAVE", m_world.Localise("$grps_menu_save_game"));
    dialogs.AddMenuItem("FIND", m_world.Localise("$grps_menu_locate_obj"));
    dialogs.AddMenuSeparator();
    dialogs.AddMenuItem("QTDR", m_world.Localise("$grps_menu_exit_driver"));
    dialogs.AddToolbarButton("PAUS", m_world.Localise("$dmbr_pause"), "<kuid:-1:6403>", "Driver_Pause");
    m_pauseButton = true;
    // The clock is asked because this HUD may already be holding a pause when the button is made.
    m_pauseSelected = m_world.GetClock().HasPauser(this);
    m_pauseDisabled = m_world.IsMultiplayer();
}

void HolvarDriverInterfaceHUD::SetPaused(bool on)
{
    WorldClock& clock = m_world.GetClock();
    if (on)
        clock.AddPauser(this);
    else
        clock.RemovePauser(this);
    // The button shows what the clock reports and not what was asked for.
    if (m_pauseButton)
        m_pauseSelected = clock.HasPauser(this);
}

// Looks at this HUD's own entry on the clock and not at whether the clock is paused as a whole, so
// a pause held by something else does not turn the toggle round.
void HolvarDriverInterfaceHUD::TogglePause()
{
    SetPaused(!m_world.GetClock().HasPauser(this));
}

void HolvarDriverInterfaceHUD::Refresh(float /*dt*/)
{
    UpdateVeil();
    if (m_panels->HasMiniMap()) {
        // Without a focus train the map goes on following the last one.
        if (DrivingTrain* train = m_module.GetFocusTrain())
            m_panels->SetMapFollowTarget(train);
        m_panels->SetMapVisible(IsMapView());
    }
    if (m_pauseButton) {
        // Tested at each refresh, so a pause taken before the session became multiplayer is
        // dropped here and the button can't take a new one.
        m_pauseDisabled = m_world.IsMultiplayer();
        if (m_pauseDisabled) {
            m_pauseSelected = false;
            m_world.GetClock().RemovePauser(this);
        }
    }
}

void HolvarDriverInterfaceHUD::SetInterfaceVisible(bool on)
{
    // This holds until the next Refresh, where UpdateVeil works the flag out again from the veil
    // and the module.
    m_panelGroupVisible = on;
    m_panels->SetBarsVisible(on);
    m_panels->SetInterfaceVisible(on);
}

void HolvarDriverInterfaceHUD::OnViewResize(float width, float height)
{
    m_panels->Layout(width, height);
    // A square of 32 pixels near the lower right corner: in a view of 1024 x 768 it is (986,
    // 548)-(1018, 580).
    m_noticeRect = DrivingHUDPanels::Rect{width - 38.0f, height - 220.0f, width - 6.0f, height - 188.0f};
    m_module.GetDialogs().PlaceExceptionNotice(m_noticeRect);
}

void HolvarDriverInterfaceHUD::SetMapZoomFromDistance(float distance)
{
    if (!m_panels->HasMiniMap())
        return;
    // The conversion gives 0 for a distance of 0 or less and for a map without height; the map
    // then keeps its scale.
    const float scale = m_panels->ConvertScale(distance);
    if (scale > 0.0f)
        m_panels->SetMapScale(scale);
}

// A driver without a train is still selected in the bar, but the camera target stays as it was. An
// index without a driver changes nothing.
void HolvarDriverInterfaceHUD::SelectDriverEntry(size_t index)
{
    DrivingDriver* driver = m_world.GetDriverAt(index);
    if (!driver)
        return;
    m_panels->SelectDriverId(driver->GetId());
    if (DrivingTrain* train = driver->GetTrain())
        m_module.SetCameraTarget(train);
}

void HolvarDriverInterfaceHUD::ToggleNextJunction(bool forward)
{
    if (DrivingTrain* train = m_module.GetFocusTrain())
        train->ToggleNextJunction(forward);
}

// The map is in view either because it was asked for, which sets m_mapView, or because the active
// camera is far enough out. Clearing the flag alone therefore does not hide the map while the
// camera stays beyond kMapViewDistance.
bool HolvarDriverInterfaceHUD::IsMapView() const
{
    if (m_mapView)
        return true;
    const DrivingCameraRig& cameras = m_module.GetCameras();
    switch (cameras.GetActive()) {
    case DrivingCameraRig::Camera::External:
        return cameras.GetExternalDistance() >= kMapViewDistance;
    case DrivingCameraRig::Camera::Roaming: {
        WorldCoordinate focus;
        float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
        cameras.RoamingGetView(focus, pitch, yaw, distance);
        return distance >= kMapViewDistance;
    }
    default:
        return false;
    }
}

// Hands the zoom over between camera and map when the map opens or closes. Depending on mode and
// distance, either each side gets back the value it had last time, or one side's zoom is converted
// into the other's.
void HolvarDriverInterfaceHUD::ExchangeMapAndCamera(bool on, bool fromCameraZoom)
{
    DrivingHUDPanels& map = *m_panels;
    DrivingCameraRig& cameras = m_module.GetCameras();
    // A conversion that gives nothing (a map without a view yet) keeps the value.
    auto scaleFor = [&map](float value, float keep) {
        const float converted = map.ConvertScale(value);
        return converted > 0.0f ? converted : keep;
    };
    const int32_t mode = m_module.GetEffectiveCameraMode();
    if (mode == 1 || mode == 3 || mode == 4 || mode == 5 || mode == 7) {
        if (!on) {
            // m_savedMapScale holds the scale converted to a camera distance, and opening the map
            // converts it back. On a map 600 pixels high a scale of 2 is kept as about 1461.
            m_savedMapScale = scaleFor(map.GetMapScale(), m_savedMapScale);
            cameras.RoamingSetDistance(m_savedCameraDistance);
        } else {
            m_savedCameraDistance = cameras.GetExternalDistance();
            map.SetMapScale(scaleFor(m_savedMapScale, map.GetMapScale()));
        }
        return;
    }
    // When the camera's own zoom brought the change, these two modes leave both sides alone; an
    // exchange would overwrite the distance the zoom has just reached.
    if ((mode != 2 && mode != 6) || fromCameraZoom)
        return;
    WorldCoordinate focus;
    float pitch = 0.0f, yaw = 0.0f, d = cameras.GetExternalDistance();
    if (mode == 6)
        cameras.RoamingGetView(focus, pitch, yaw, d);
    // From 750 to 2000, both included, distance and scale are converted directly further down, so
    // the map opens at the camera's zoom. Outside that range the two are too far apart to share a
    // zoom, and each returns to its remembered one.
    if (d < 750.0f || d > 2000.0f) {
        if (!on) {
            m_savedMapScale = scaleFor(map.GetMapScale(), m_savedMapScale);
            if (mode == 6)
                cameras.RoamingSetDistance(m_savedCameraDistance);
            else
                cameras.SetExternalDistance(m_savedCameraDistance);
        } else {
            m_savedCameraDistance = d;
            map.SetMapScale(scaleFor(m_savedMapScale, map.GetMapScale()));
            // The roaming yaw needs a quarter turn added to become a map heading, while the
            // external camera's world yaw is used as it is.
            if (map.MapTurnsWithView() && cameras.RoamingHasTarget())
                map.SetMapHeading(mode == 6 ? yaw + 1.5707963f : cameras.GetExternalWorldYaw());
        }
    } else if (!on) {
        // The reverse of opening: on a map 600 pixels high, zoomed to a scale of 3, the camera
        // goes to about 974.
        const float distance = map.ConvertScale(map.GetMapScale());
        if (distance > 0.0f)
            cameras.RoamingSetDistance(distance);
    } else {
        map.SetMapScale(scaleFor(d, map.GetMapScale()));
    }
}

void HolvarDriverInterfaceHUD::ShowMap(bool on, bool fromCameraZoom)
{
    if (!m_panels->HasMiniMap())
        return;
    if (m_world.HasInterfaceLibrary())
        m_world.PostInterfaceMessage("Interface-Event", on ? "MapViewOn" : "MapViewOff");
    // A map reached by zooming out does not set the flag. It shows through the distance test in
    // IsMapView and goes again when the camera comes closer.
    const bool flag = on && !fromCameraZoom;
    // Only a repeated request to open is skipped, since a second exchange would save the camera
    // distance again over the first. A request to close runs the exchange even with the flag
    // already off, as after zooming out.
    if (!(flag == m_mapView && flag)) {
        ExchangeMapAndCamera(on, fromCameraZoom);
        m_mapView = flag;
    }
    // The map shows, or goes, now and not at the next refresh: a click or a
    // frame before the next tick meets the map the view now has.
    m_panels->SetMapVisible(IsMapView());
    if (m_mapView)
        m_panels->FocusMap();
    m_module.ambientTarget = on ? 0.25f : -1.0f;
}

void HolvarDriverInterfaceHUD::AddFloatingMessage(const std::string& text)
{
    m_messages.push_back(FloatingMessage{text, Now()});
}

// A positive time fades from whatever colour shows now, even in the middle of another fade. Zero
// or less sets the colour at once and ends a running fade.
void HolvarDriverInterfaceHUD::SetOverlayColour(const HUDCanvas::Colour& colour, float seconds)
{
    if (seconds > 0.0f) {
        m_overlayTarget = colour;
        m_overlayFade = seconds;
    } else {
        m_overlay = colour;
        m_overlayFade = 0.0f;
    }
}

void HolvarDriverInterfaceHUD::StepOverlay()
{
    if (m_overlayFade <= 0.0f)
        return;
    // With less than one step left the share below would exceed 1 and overshoot the target, so the
    // colour is set exactly.
    if (m_overlayFade < kFrameStep) {
        m_overlay = m_overlayTarget;
        m_overlayFade = 0.0f;
        return;
    }
    // The share is taken of the time still left, which makes the fade even: with four steps left
    // the shares are 1/4, 1/3, 1/2 and 1, and each step covers a quarter of the way.
    const float k = kFrameStep / m_overlayFade;
    m_overlay.r = m_overlay.r * (1.0f - k) + m_overlayTarget.r * k;
    m_overlay.g = m_overlay.g * (1.0f - k) + m_overlayTarget.g * k;
    m_overlay.b = m_overlay.b * (1.0f - k) + m_overlayTarget.b * k;
    m_overlay.a = m_overlay.a * (1.0f - k) + m_overlayTarget.a * k;
    m_overlayFade -= kFrameStep;
}

bool HolvarDriverInterfaceHUD::HighlightMenuBarButton(int32_t index, bool on)
{
    if (index < 0 || index > 6)
        return false;
    const std::string id = kMenuButtons[index];
    // An existing entry is changed in place, so an id has one entry at most and GetButtonFlash can
    // stop at the first match. On is stored as -1 and off as 0, which is also the answer for an id
    // without an entry.
    for (auto& entry : m_flash)
        if (entry.first == id) {
            entry.second = on ? -1.0 : 0.0;
            return true;
        }
    m_flash.emplace_back(id, on ? -1.0 : 0.0);
    return true;
}

double HolvarDriverInterfaceHUD::GetButtonFlash(const std::string& id) const
{
    for (const auto& entry : m_flash)
        if (entry.first == id)
            return entry.second;
    return 0.0;
}

void HolvarDriverInterfaceHUD::ShowDriverButtonMenu(bool on)
{
    // No time-out: it stays as the scripts left it.
    m_module.GetDialogs().ShowButtonMenu(on, -1.0);
}

void HolvarDriverInterfaceHUD::DrawLocation(HUDCanvas& canvas)
{
    if (!m_world.GetSetting("general", "show-location", false))
        return;
    const DrivingCameraRig& cameras = m_module.GetCameras();
    WorldCoordinate at;
    // Interior and roaming views give the camera's position, while the other cameras give the
    // position of the target they look at. Without a camera or a target nothing is drawn.
    switch (cameras.GetActive()) {
    case DrivingCameraRig::Camera::Interior:
        at = cameras.GetInteriorPosition();
        break;
    case DrivingCameraRig::Camera::Roaming:
        at = cameras.GetRoamingCameraPosition();
        break;
    case DrivingCameraRig::Camera::None:
        return;
    default:
        if (!cameras.GetActiveTarget())
            return;
        at = cameras.GetExternalTargetPosition();
        break;
    }
    // A cell is 720 units wide, so cell 2 with an offset of 10.5 gives 1450.5. The sum is made in
    // double because a float would lose the two decimals far from the origin.
    const double x = double(at.cellX) * 720.0 + double(at.x);
    const double y = double(at.cellY) * 720.0 + double(at.y);
    char text[96];
    std::snprintf(text, sizeof text, "XY: %0.2f, %0.2f", x, y);
    canvas.DrawText("font8", text, 10.0f, canvas.GetHeight() - 15.0f, 1.0f / 3.0f, {1, 1, 1, 1}, 1.0f);
}

void HolvarDriverInterfaceHUD::DrawFloatingMessages(HUDCanvas& canvas, double now)
{
    // Messages are added at the end with the time of their arrival, so the oldest is in front and
    // the loop can stop at the first one still in date.
    while (!m_messages.empty() && now > m_messages.front().added + kFloatingMessageSeconds)
        m_messages.erase(m_messages.begin());
    const float W = canvas.GetWidth(), H = canvas.GetHeight();
    for (const FloatingMessage& message : m_messages) {
        // One unit of t is two seconds. After 1 second t is 0.5: the text is still opaque and has
        // risen from 0.6 to 0.35 of the height. From then on it fades, reaching zero alpha at t =
        // 1, and from t = 0.6 it also shrinks and rises faster. Both rise formulas give 0.3 at t =
        // 0.6, so the text does not jump.
        const float t = float((now - message.added) * 0.5);
        const float a = t < 0.5f ? 1.0f : 1.0f - (t - 0.5f) * 2.0f;
        const float s = t < 0.6f ? 1.0f : 1.0f - (t - 0.6f) * 0.5f;
        const float r = t < 0.6f ? (t / 0.6f) * 0.3f : (t - 0.6f) / 0.3f + 0.3f;
        const float w = canvas.MeasureText("font21", message.text);
        // The text is drawn at half of s, so its width on screen is w * s * 0.5, and half of the
        // remaining width goes to its left.
        canvas.DrawText("font21", message.text, (W - w * s * 0.5f) * 0.5f, H * 0.6f - H * r, 0.5f * s, {1, 1, 1, 1}, a);
    }
}

void HolvarDriverInterfaceHUD::Draw(HUDCanvas& canvas)
{
    // The overlay fade advances and old messages are removed only further down, so both wait while
    // the element is hidden.
    if (!m_elementVisible)
        return;
    const float W = canvas.GetWidth(), H = canvas.GetHeight();
    const float fade = m_module.GetUnderwaterFade();
    // The tint gives way to a fully shown map.
    const bool fullMap = m_panels->HasMiniMap() && m_panels->IsMapVisible() && m_panels->GetMapOpacity() >= 1.0f;
    if (fade > 0.0f && !fullMap)
        canvas.FillScreen({0.1f, 0.25f, 0.3f, 0.6f * fade});
    DrawLocation(canvas);
    WorldClock& clock = m_world.GetClock();
    if (clock.IsPaused() && !clock.GetOverride() && m_panelGroupVisible) {
        const std::string caption = m_world.Localise("$drvr_hud_paused");
        const float w = canvas.MeasureText("font21", caption);
        canvas.DrawText("font21", caption, 10.0f + W / 2.0f - w / 4.0f, H / 2.0f - 15.0f, 1.0f / 3.0f, {1, 1, 1, 1},
                        1.0f);
    }
    DrawFloatingMessages(canvas, Now());
    StepOverlay();
    // Drawn last, so the overlay covers the tint and the texts as well. A nearly transparent one
    // is skipped.
    if (m_overlay.a > 0.001f)
        canvas.FillScreen(m_overlay);
}

// The base class gets each event first, whatever its code; the HUD itself acts on code 1 alone.
void HolvarDriverInterfaceHUD::OnChildEvent(const std::string& sourceId, int32_t code)
{
    lyrWorldEditor::OnChildEvent(sourceId, code);
    if (code != 1)
        return;
    if (sourceId == "PAUS") {
        if (!m_pauseDisabled)
            TogglePause();
        return;
    }
    if (sourceId == "EXCP") {
        // One dialog at a time: the flag takes the result of opening it, and the callback clears
        // it again. The notice is hidden meanwhile and returns when the observer next reports a
        // log that is not empty.
        if (!m_exceptionDialogOpen) {
            m_noticeVisible = false;
            m_module.GetDialogs().ShowExceptionNotice(false, false);
            // The dialog may outlive the HUD: its callback checks the HUD is still there.
            std::weak_ptr<int> alive = m_alive;
            m_exceptionDialogOpen = m_module.GetDialogs().OpenScriptExceptions([this, alive] {
                if (alive.lock())
                    m_exceptionDialogOpen = false;
            });
        }
        return;
    }
    if (sourceId == "RTTB") {
        m_module.SafeSetCameraMode(HolvarDriverInterface::kModeExternal);
        return;
    }
    if (sourceId == kScrollUpId || sourceId == kScrollDownId) {
        m_panels->ScrollDriverBar(sourceId == kScrollUpId ? -1.0f : 1.0f);
        return;
    }
    // Before the module has started there is no driving view to leave or return to, so tab clicks
    // end here.
    if (!IsModeTab(sourceId) || !m_module.IsStarted())
        return;
    // An unselected tab means going back to driving, a selected one leaving it. On the way back
    // the stored view is restored if the selected driver had a train on leaving; otherwise the
    // drivers are tried in turn until one brings the camera into external mode. If the module
    // refuses driving, the tab is selected again to match the mode still in force.
    if (!IsTabSelected(sourceId)) {
        // Already driving (mode 0) is no refusal.
        if (m_module.GetMode() != 0 && !m_module.SetMode(0, false))
            SetTabSelected(sourceId, true);
        else if (!m_noDriver) {
            // WriteView leaves the position behind the block, and ReadView starts wherever the
            // stream stands.
            m_viewBuffer.Seek(0, 0);
            m_module.ReadView(m_viewBuffer);
        } else
            for (size_t i = 0;
                 i < m_world.GetDriverCount() && m_module.GetCameraMode() != HolvarDriverInterface::kModeExternal; ++i)
                SelectDriverEntry(i);
    } else {
        DrivingDriver* driver = m_world.FindDriver(m_panels->GetSelectedDriverId());
        m_noDriver = !driver || !driver->GetTrain();
        m_viewBuffer.Reset();
        // The view must be stored before the switch below, or the block would hold roaming mode
        // instead of the view being left.
        m_module.WriteView(m_viewBuffer);
        m_module.SwitchCameraMode(HolvarDriverInterface::kModeRoaming);
    }
    m_module.UpdateInterfaceVisibility();
}

// A menu selection counts as handled even if its item is not known here; other messages are left
// to the caller.
bool HolvarDriverInterfaceHUD::HandleMessage(const std::string& major, const std::string& minor)
{
    if (major != "menu-item-selected")
        return false;
    if (minor == "QTDR")
        m_module.Close();
    else if (minor == "FIND")
        m_module.FindObject(nullptr, nullptr, nullptr);
    else if (minor == "ESES")
        m_module.GetDialogs().OpenSessionRulesEditor();
    else if (minor == "SAVE")
        m_module.SaveGame();
    return true;
}

// The pattern "$(SESSION) $(DATE)" with the session "Yard" and the time text "1/2, 14:05" gives
// "Yard 1-2, 14.05". Only the date text has its characters replaced; the session name goes in as
// it is.
std::string HolvarDriverInterfaceHUD::BuildDefaultSaveName(const std::string& pattern, const std::string& session,
                                                           const std::string& dateTime)
{
    std::string date = dateTime;
    for (char& c : date) {
        if (c == '/' || c == '\\')
            c = '-';
        else if (c == ':')
            c = '.';
    }
    std::string name = pattern;
    ReplaceAll(name, "$(SESSION)", session);
    ReplaceAll(name, "$(DATE)", date);
    return name;
}

std::string HolvarDriverInterfaceHUD::LocalDateTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64] = {}, time[16] = {};
    // The date follows the C locale and may contain slashes, which BuildDefaultSaveName replaces
    // along with the colon of the time.
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%H:%M", &local);
    return std::string(date) + ", " + time;
}

void HolvarDriverInterfaceHUD::OpenSaveDialog(bool quitAfterSaving)
{
    // A second request while the dialog is open is dropped together with its wish to quit, so the
    // first request decides what follows.
    if (m_saveDialogOpen)
        return;
    m_quitAfterSave = quitAfterSaving;
    std::string initial = m_rememberedName;
    // A name the player chose earlier is offered again; without one the proposal is built afresh
    // with the current time.
    if (initial.empty()) {
        m_proposedName =
            BuildDefaultSaveName(m_world.Localise("$drvr_save_name"), m_world.GetSessionName(), LocalDateTimeText());
        initial = m_proposedName;
    }
    m_saveDialogOpen = true;
    m_module.GetDialogs().OpenSaveDialog(initial,
                                         [this](bool accepted, const std::string& name, const std::string& kuid) {
                                             OnSaveDialogClosed(accepted, name, kuid);
                                         });
}

void HolvarDriverInterfaceHUD::OnSaveDialogClosed(bool accepted, const std::string& chosen,
                                                  const std::string& overwriteKuid)
{
    m_saveDialogOpen = false;
    // Cancelling also gives up the quit that was waiting for the save, so a later plain save does
    // not end the session.
    if (!accepted) {
        m_quitAfterSave = false;
        m_module.quitPromptOpen = false;
        m_module.GetDialogs().PostCancelClose();
        return;
    }
    std::string name;
    for (char c : chosen)
        if (c != '"')
            name += c;
    // An unchanged proposal is not remembered, since its date would be out of date next time.
    if (name != m_proposedName)
        m_rememberedName = name;
    FinishSave(name, overwriteKuid);
}

void HolvarDriverInterfaceHUD::FinishSave(const std::string& name, const std::string& overwriteKuid)
{
    const std::string saved = m_world.SaveGame(name, overwriteKuid);
    // Cleared before the result is known, because the prompt is over whether the save worked or
    // not.
    m_module.quitPromptOpen = false;
    if (KUID::Parse(saved.c_str(), true).IsNull()) {
        // No saved game's KUID (none, "<NULL>" or unreadable) is a failed save:
        // it keeps the session open and says so, as quitting would lose the game.
        VoskLog::LogToCurrent(2, ("HolvarDriverInterfaceHUD::FinishSave> saving \"" + name + "\" failed").c_str());
        m_quitAfterSave = false;
        m_module.GetDialogs().PostCancelClose();
        AddFloatingMessage(m_world.Localise("$drvr_game_save_failed"));
        return;
    }
    m_module.lastSaveTime = Now();
    // The flag is cleared before the request, so the wish to quit is used once. The save time is
    // already set, and whatever the quit looks at finds this save.
    if (m_quitAfterSave) {
        m_quitAfterSave = false;
        m_module.RequestQuit();
    }
    // A save under this name gives no message when it works; a failed one has already been
    // reported above.
    if (name == "game-state-snapshot")
        return;
    AddFloatingMessage(m_world.Localise("$drvr_game_saved"));
}
