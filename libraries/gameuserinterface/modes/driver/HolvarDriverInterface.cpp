/*
 * Runs the driving module from start-up to quitting: it builds the HUD, starts or resumes the
 * session, advances the module each frame and decides how a close ends. Update runs the base
 * editor and UpdateModule first, then ApplyFieldOfView, which settles the camera for the frame. A
 * close travels from OnCloseCommand through Close, the quit prompt and OnQuitPromptResult to
 * RequestQuit, with quitPromptOpen and m_closeConfirmed carrying its state between calls. The HUD
 * does not exist until InitInterface has run, so methods that can be called earlier test m_hud
 * first.
 */
#include "driver/HolvarDriverInterface.h"

#include "hud/HolvarDriverInterfaceHUD.h"
#include "state/WorldClock.h"

#include "controls/TrainControlsBase.h"

#include <algorithm>

HolvarDriverInterface::HolvarDriverInterface(DrivingWorld& world, DrivingCameraRig& cameras, DrivingDialogs& dialogs)
    : WorldEditor(nullptr, [&world](const std::string& m, const std::string& a) { world.PostToMainThread(m, a); }),
      m_world(world), m_cameras(cameras), m_dialogs(dialogs),
      m_screenshotMenu(dialogs, [&world](const std::string& key) { return world.Localise(key); },
                       [&world] { world.TakeScreenshot(); })
{
    m_showDriverStats = world.GetSetting("general", "show-driver-stats", false);
    // The driving module permits no editor tab.
    SetEditorModeMask(0);
    // The cameras start with the external camera active; the module looks
    // through the roaming camera until a session places it.
    m_cameraKeys = 0;
    m_previousCameraKeys = 0;
    m_cameras.Activate(DrivingCameraRig::Camera::External);
    SwitchCameraMode(kModeRoaming);
}

HolvarDriverInterface::~HolvarDriverInterface()
{
    // Leaving select-train mode first tells a connected pick target that its pipe is closed. The
    // GUI layer is cleared below, while the HUD it points at still exists, because m_hud is freed
    // after this body.
    if (m_selectTrainMode)
        SetSelectTrainMode(false);
    m_screenshotMenu.CloseMenu();
    SetGUILayer(nullptr);
    m_world.ClearNavPoints();
}

void HolvarDriverInterface::PostToLibrary(const std::string& major, const std::string& minor)
{
    if (m_world.HasInterfaceLibrary())
        m_world.PostInterfaceMessage(major, minor);
}

void HolvarDriverInterface::InitInterface()
{
    if (m_hud)
        return;
    m_hud = MakeHUD();
    SetGUILayer(m_hud.get());
    // The panels stay hidden until BeginDriving sets m_sessionBegun, unless the session has
    // already begun.
    m_hud->SetPanelGroupVisible(m_sessionBegun);
    RegisterCommands();
    RegisterWindowCommands();
    m_inputContext = kContextDriver;
}

std::unique_ptr<HolvarDriverInterfaceHUD> HolvarDriverInterface::MakeHUD()
{
    return std::make_unique<HolvarDriverInterfaceHUD>(*this, m_world);
}

void HolvarDriverInterface::InitSession()
{
    m_screenshotMenu.AddButton();
    if (m_sessionInitialised) {
        // A reloaded interface: the drivers go on where they stood.
        for (size_t i = 0; i < m_world.GetDriverCount(); ++i)
            if (DrivingDriver* driver = m_world.GetDriverAt(i))
                driver->ResumeSchedule();
    } else {
        m_sessionInitialised = true;
        m_world.OnDrivingStarts();
        // Rules that fail to start are reset and started once more.
        if (!m_world.StartSessionRules()) {
            m_world.ResetSessionRules();
            m_world.StartSessionRules();
        }
        if (m_cameraMode == kModeNone)
            SwitchCameraMode(kModeRoaming);
        if (m_world.GetDriverCount() == 0) {
            WorldCoordinate at;
            if (m_world.GetOriginMarker(at) || m_world.GetFirstStretchMidpoint(at)) {
                float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
                // Passing the same point twice gives a distance below 0.1, so the fixed start view
                // comes back: pitch 1, yaw 2 and distance 50, centred on the point found.
                ComputeViewAngles(at, at, pitch, yaw, distance);
                m_cameras.RoamingJumpTo(at, pitch, yaw, distance);
            }
        }
    }
    for (size_t i = 0; i < m_world.GetTrainCount(); ++i)
        if (DrivingTrain* train = m_world.GetTrainAt(i))
            train->SetCountdown(5.0f);
    m_world.PostWorldInterfaceMessage("World", "ModuleInit");
    // Forgetting the last target makes the next UpdateCamera announce Target-Changed again if
    // anything is targeted by then.
    m_lastTargetNode = nullptr;
    m_world.SendUsageStatisticsHit("driver-session-start", m_world.GetSessionDescription());
}

void HolvarDriverInterface::BeginDriving()
{
    if (m_started)
        return;
    m_started = true;
    // Counts the start as a save, so a quit in the first 30 seconds of game time asks nothing.
    lastSaveTime = m_world.GetClock().GetGameTime();
    // The loading pause is the one request without an owner.
    m_world.GetClock().RemovePauser(nullptr);
    m_world.OnDrivingBegins();
    if (m_hud)
        m_hud->BeginSession();
    ApplyMetricMode();
    m_sessionBegun = true;
    if (m_hud)
        m_hud->SetPanelGroupVisible(true);
    if (CXStream* saved = m_world.GetLoadingSaveStream())
        ReadView(*saved);
}

void HolvarDriverInterface::Update(float dt)
{
    WorldEditor::Update(dt);
    UpdateModule(dt);
    ApplyFieldOfView();
    WorldClock& clock = m_world.GetClock();
    // A paused world fades its ambient level to 0 unless it is being stepped. Otherwise a negative
    // ambientTarget, the initial value, stands for the full level of 1.
    if (clock.IsPaused() && !m_world.IsSingleStepping())
        m_world.SetAmbientTarget(0.0f, 1.0f);
    else
        m_world.SetAmbientTarget(ambientTarget >= 0.0f ? ambientTarget : 1.0f, 1.0f);
}

void HolvarDriverInterface::UpdateModule(float dt)
{
    if (m_started) {
        const WorldCoordinate at = m_cameras.GetActive() == DrivingCameraRig::Camera::Roaming
                                       ? m_cameras.GetRoamingCameraPosition()
                                       : m_cameras.GetExternalPosition();
        float level = 0.0f;
        m_underwater = !m_world.GetEnclosedView() && m_world.GetWaterLevel(at, level) && level > at.z;
        m_world.SetUnderwater(m_underwater);
        // The fade takes half a second to reach 1 under water and a quarter of a second to fall
        // back to 0.
        if (m_underwater)
            m_underwaterFade = std::min(1.0f, m_underwaterFade + 2.0f * dt);
        else
            m_underwaterFade = std::max(0.0f, m_underwaterFade - 4.0f * dt);
    }
    m_keyMap.Update(dt);

    if (WorldEditorTool* tool = GetActiveTool(-1)) {
        // While both buttons are held the active tool gets neither updates nor button events.
        const bool both = (m_cameraKeys & (kKeyButton1 | kKeyButton2)) == (kKeyButton1 | kKeyButton2);
        if (!both) {
            tool->Update(dt);
            // Press, Drag and Release come from comparing this frame's button bit with the last
            // frame's. m_previousCameraKeys must therefore be stored after this block, as happens
            // further down.
            const bool down = (m_cameraKeys & kKeyButton1) != 0;
            const bool wasDown = (m_previousCameraKeys & kKeyButton1) != 0;
            if (down && !wasDown)
                tool->Press();
            else if (down)
                tool->Drag();
            else if (wasDown)
                tool->Release();
        }
    }

    if (!(m_hud && m_hud->GetMapViewFlag()) && (m_scriptCameraFlags & kCamKeysBlocked) == 0)
        MoveCameraByKeys(dt);
    if (m_hud)
        m_hud->Refresh(dt);
    m_previousCameraKeys = m_cameraKeys;

    if ((m_cameraKeys & kKeyShift) != 0 && m_world.GetDebugMode()) {
        // Shift in debug mode runs time ten times faster, but a multiplayer session stays at 1 and
        // keeps its achievements.
        const bool multiplayer = m_world.IsMultiplayer();
        m_world.SetTimeMultiplier(multiplayer ? 1.0f : 10.0f);
        if (!multiplayer && !m_achievementsDisabled) {
            // Marked off whether or not the library took the call.
            m_world.DisableAchievementTracking();
            m_achievementsDisabled = true;
        }
    } else
        m_world.SetTimeMultiplier(1.0f);
}

void HolvarDriverInterface::UpdateInputContext()
{
    // The camera update comes first because it settles m_interiorVehicle, which decides between
    // the steam and the ordinary cab bindings below.
    UpdateCamera();
    uint32_t context = 2;
    switch (GetMode()) {
    case 0:
        // Without a focus train only the driver bindings apply. With one, exactly one bit is added
        // and DCC wins over the cab: a steam cab gives 0x200 | 0x800 = 0xA00.
        context = kContextDriver;
        if (GetFocusTrain()) {
            if (m_world.IsDCCMode())
                context |= kContextDCC;
            else if (m_interiorVehicle && m_interiorVehicle->IsSteamLocomotive())
                context |= kContextCabSteam;
            else
                context |= kContextCab;
        }
        break;
    case 1:
        context = 6;
        break;
    case 2:
        context = 10;
        break;
    case 3:
    case 4:
        context = 18;
        break;
    case 5:
    case 6:
    case 7:
        context = 34;
        break;
    case 8:
        context = 130;
        break;
    case 10:
        context = 258;
        break;
    case 11:
    case 12:
        context = 66;
        break;
    default:
        context = 2;
        break;
    }
    m_inputContext = context;
}

bool HolvarDriverInterface::IsModeAllowed(int32_t mode) const
{
    return mode == 0 ? true : false;
}

bool HolvarDriverInterface::SetMode(int32_t mode, bool notify)
{
    if (!WorldEditor::SetMode(mode, notify))
        return false;
    UpdateInputContext();
    if (notify)
        UpdateInterfaceVisibility();
    return true;
}

void HolvarDriverInterface::OnChangeNotification(uint32_t flags)
{
    WorldEditor::OnChangeNotification(flags);
    if (flags & 0x40)
        m_showDriverStats = m_world.GetSetting("general", "show-driver-stats", false);
}

void HolvarDriverInterface::OnLayersChanged()
{
    WorldEditor::OnLayersChanged();
    UpdateDriverBar();
}

// The newest text goes in front, so the log reads from newest to oldest and is trimmed at its end.
// A call counts as one line even if its text contains line breaks.
const std::string& HolvarDriverInterface::AddMessageLine(const std::string& text)
{
    m_messageLog = text + "\n" + m_messageLog;
    ++m_messageLineCount;
    if (m_messageLineCount > kMessageLogLines) {
        // The oldest line: after the last line break before the final character.
        if (m_messageLog.size() >= 2) {
            // The log ends with a line break, so the search starts one character before it. For
            // the log "c\nb\na\n" it finds the break after b, and erasing behind that leaves
            // "c\nb\n".
            const size_t cut = m_messageLog.rfind('\n', m_messageLog.size() - 2);
            if (cut != std::string::npos)
                m_messageLog.erase(cut + 1);
        }
        --m_messageLineCount;
    }
    if (m_messageLog.size() > kMessageLogLimit) {
        // Cut on a character boundary: never inside a UTF-8 sequence.
        size_t end = kMessageLogLimit;
        while (end > 0 && (static_cast<unsigned char>(m_messageLog[end]) & 0xC0) == 0x80)
            --end;
        m_messageLog.erase(end);
    }
    return m_messageLog;
}

void HolvarDriverInterface::UpdateInterfaceVisibility()
{
    // m_interfaceVisible is the requested state, while m_interfaceShown also takes the editor mode
    // into account. The library hears of a change in the latter only, but the HUD and dialogs are
    // set on every call.
    const bool shown = m_interfaceVisible && !IsEditorModeActive();
    const bool changed = shown != m_interfaceShown;
    m_interfaceShown = shown;
    if (m_hud) {
        m_hud->SetElementVisible(m_interfaceVisible);
        m_hud->SetInterfaceVisible(shown);
        if (m_hud->IsExceptionDialogOpen())
            m_dialogs.SetScriptExceptionsVisible(m_interfaceVisible);
    }
    if (changed)
        PostToLibrary("Interface-Event", "Toggle-Interface");
    m_dialogs.SetMenuBarVisible(m_interfaceVisible);
    m_dialogs.SetModuleWindowVisible(shown);
}

void HolvarDriverInterface::ApplyMetricMode()
{
    PostToLibrary("Interface-Event", "Set-Metric-Mode");
    if (m_hud)
        m_hud->OnMetricModeChanged();
}

bool HolvarDriverInterface::IsHUDMapMode() const
{
    return m_hud && m_hud->GetMapViewFlag();
}

void HolvarDriverInterface::SetSelectTrainMode(bool on, DrivingTrainPickTarget* pickTarget)
{
    // Asking for the current state does nothing, so a new pick target passed while the mode is
    // already on is not taken.
    if (on == m_selectTrainMode)
        return;
    m_selectTrainMode = on;
    // The pipe connects to the new target, telling the former one it is let go.
    DrivingTrainPickTarget* former = m_pickTarget;
    // The new target is stored before the former one is called back, so a callback that asks for
    // the pick target already sees the new state.
    m_pickTarget = on ? pickTarget : nullptr;
    if (former && former != m_pickTarget)
        former->OnPickPipeClosed();
    PostToLibrary("Interface-Event", on ? "Enter-Select-Train-Mode" : "Leave-Select-Train-Mode");
}

bool HolvarDriverInterface::HandleMessage(const std::string& major, const std::string& minor, float senderLeft,
                                          float senderBottom)
{
    return m_screenshotMenu.HandleMessage(major, minor, senderLeft, senderBottom);
}

// Saving, loading and quitting.

void HolvarDriverInterface::SaveGame()
{
    if (!m_world.IsAssetRestricted() && !m_world.IsMultiplayer()) {
        if (m_hud)
            m_hud->OpenSaveDialog(false);
        return;
    }
    // Multiplayer decides the wording when both reasons hold.
    m_dialogs.OpenWarning(m_world.Localise(m_world.IsMultiplayer() ? "$drvr_cant_save_multiplayer"
                                                                   : "$drvr_cant_save_asset_restriction"));
}

void HolvarDriverInterface::LoadGame()
{
    if (m_world.WasStartedFromEditor())
        m_world.PlaySoundEvent("cancel");
}

void HolvarDriverInterface::Close()
{
    // A hidden interface is brought back before any prompt opens.
    if (!m_interfaceVisible) {
        m_interfaceVisible = true;
        UpdateInterfaceVisibility();
    }
    // A save less than 30 seconds of game time ago quits without a prompt. Saved at 100, a close
    // at 120 compares 100 > 90 and quits; at 130 it compares 100 > 100 and goes on to the prompt.
    if (lastSaveTime > m_world.GetClock().GetGameTime() - kQuietQuitSeconds) {
        RequestQuit();
        return;
    }
    if (quitPromptOpen)
        return; // one prompt at a time
    quitPromptOpen = true;
    const bool canSave = !m_world.IsAssetRestricted() && !m_world.IsMultiplayer();
    m_dialogs.OpenWantSave(m_world.Localise(canSave ? "$drvr_warn_quit_and_lose_changes" : "$drvr_warn_quit_no_save"),
                           canSave, [this](int32_t result) { OnQuitPromptResult(result); });
}

// Answers whether the window may close now. Close either opens the prompt, which makes the answer
// false until the user has chosen, or goes straight to RequestQuit, which leaves no prompt open.
bool HolvarDriverInterface::RequestClose()
{
    if (m_closeConfirmed)
        return true;
    if (!quitPromptOpen)
        Close();
    return !quitPromptOpen;
}

void HolvarDriverInterface::OnCloseCommand()
{
    // In select-train mode the close command only leaves that mode; it takes a second one to start
    // quitting.
    if (m_selectTrainMode)
        SetSelectTrainMode(false);
    else
        Close();
}

void HolvarDriverInterface::OnQuitPromptResult(int32_t result)
{
    // Result 0 goes on to the save dialog and leaves quitPromptOpen set, which keeps Close from
    // opening a second prompt meanwhile.
    if (result == 0) {
        if (m_hud)
            m_hud->OpenSaveDialog(true);
        return;
    }
    quitPromptOpen = false;
    if (result == 1)
        m_dialogs.PostCancelClose();
    else if (result == 2)
        RequestQuit();
}

void HolvarDriverInterface::RequestQuit()
{
    // With an exit request already pending, confirming is enough, as RequestClose and
    // OnCloseRequest then let it through. A session started from the editor goes back there, with
    // the driver unload posted ahead of the editor load. Any other session closes the module.
    if (m_dialogs.IsExitRequestPending()) {
        m_closeConfirmed = true;
        return;
    }
    if (m_world.WasStartedFromEditor()) {
        m_world.PostWorldJob("unload-driver-interface");
        m_world.PostWorldJob("load-surveyor-interface");
        return;
    }
    CloseModule("");
}

void HolvarDriverInterface::OnCloseRequest()
{
    if (m_closeConfirmed)
        WorldEditor::OnCloseRequest();
    else
        m_dialogs.ShowExitPrompt();
}

void HolvarDriverInterface::UpdateDriverBar()
{
    if (!m_hud)
        return;
    DrivingTrain* train = m_targetTrain;
    if (!train && m_targetVehicle)
        train = m_targetVehicle->GetTrain();
    // The id stays -1 when there is no target train or no driver is aboard it, and the HUD is told
    // that too.
    int32_t id = -1;
    if (train)
        for (size_t i = 0; i < m_world.GetDriverCount(); ++i)
            if (DrivingDriver* driver = m_world.GetDriverAt(i); driver && driver->GetTrain() == train) {
                id = driver->GetId();
                break;
            }
    m_hud->SelectDriverById(id);
}

void HolvarDriverInterface::RegisterWindowCommands()
{
    m_windowCommands.clear();
    m_windowCommands["cmd_close"] = [this] { OnCloseCommand(); };
    m_windowCommands["cmd_findobject"] = [this] { FindObject(nullptr, nullptr, nullptr); };
}

bool HolvarDriverInterface::RunWindowCommand(const std::string& name)
{
    auto found = m_windowCommands.find(name);
    if (found == m_windowCommands.end())
        return false;
    // The command is copied before it runs, so one that registers the window commands again cannot
    // destroy the function being executed.
    const std::function<void()> command = found->second;
    command();
    return true;
}
