/*
 * Puts the running drive behind the interfaces the driving module and its HUD read: world, trains,
 * vehicles, cameras, dialogs and a text canvas. State flows in when Refresh copies the drive's
 * vehicle views and the Follow methods take over its navigation points and script exceptions; it
 * flows out when Apply sends the train's control settings to the drive. Vehicles and navigation
 * targets answer from those copies, so they are as fresh as the last refresh. The dialogs keep
 * bare pointers to windows in the window system, look them up again before use, and clear their
 * own state before they call back.
 */
#include "GameDriving.h"

#include "GameDrivingWindows.h"
#include "GameDrivers.h"
#include "GameHUD.h"
#include "DriveInterfaceLink.h"

#include "clock/AppClock.h"
#include "dialogwindows/DialogWindows.h"
#include "exceptions/DlgExceptionNotify.h"
#include "exceptions/DlgExceptionWindow.h"
#include "image/ZelBitmap.h"
#include "persistence/W2ScreenCapture.h"
#include "session/DlgSessionWindow.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "log/ZelLogChannel.h"
#include "settings/AppSettings.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <algorithm>
#include <cmath>

namespace game {

// The settings are read only once the asset index reports them loaded; until then debug mode
// counts as off. The compass style below falls back to 0 in the same way.
bool GameDrivingWorld::GetDebugMode() const
{
    return AssetIndex::Global().AreSettingsLoaded() && AppSettings::GetDebugMode();
}

int32_t GameDrivingWorld::GetCompassMovementStyle() const
{
    return AssetIndex::Global().AreSettingsLoaded() ? AppSettings::GetCompassMovementStyle() : 0;
}

bool GameDrivingWorld::IsAssetRestricted() const { return !m_train.GetDrive().CanSaveGames(); }

// Returns the saved game's KUID as text, or an empty string when the drive refused, with the
// reason in the log. An empty overwriteKuid becomes the null KUID. m_lastSaved is set either way,
// so after a failure it holds the null KUID and not the previous save.
std::string GameDrivingWorld::SaveGame(const std::string& name, const std::string& overwriteKuid)
{
    const KUID overwrite = overwriteKuid.empty() ? KUID::Null() : KUID::Parse(overwriteKuid.c_str(), false);
    // The thumbnail serves one save attempt, successful or not. The member is reset explicitly
    // because a moved-from struct may keep its old width, and a width above 0 is what marks a
    // picture as present below.
    const drive::DriveSavePicture picture = std::move(m_saveThumbnail);
    m_saveThumbnail = drive::DriveSavePicture();
    std::string error;
    const KUID saved = m_train.GetDrive().SaveGame(name, overwrite, picture.width > 0 ? &picture : nullptr, error);
    m_lastSaved = saved;
    if (saved.IsNull()) {
        Zel::LogError("GameDrivingWorld::SaveGame> \"%s\" was not saved: %s", name.c_str(), error.c_str());
        return std::string();
    }
    const std::string text = saved.ToString().TextOrEmpty();
    Zel::LogProgress("GameDrivingWorld::SaveGame> \"%s\" saved as %s after %.1f m", name.c_str(), text.c_str(),
                     m_train.GetDrive().TrackDistance());
    return text;
}

namespace {

// Starts from a copy of the front so that whatever else the coordinate carries comes from there;
// x, y and z are then averaged. Ends at x 10 and x 20 give 15.
WorldCoordinate Midpoint(const drive::DriveVehicleView& view)
{
    WorldCoordinate at = view.front;
    at.x = (view.front.x + view.rear.x) * 0.5f;
    at.y = (view.front.y + view.rear.y) * 0.5f;
    at.z = (view.front.z + view.rear.z) * 0.5f;
    return at;
}

// The point at a distance from another, angles in radians. Yaw 0 with pitch 0 goes towards
// negative y, a quarter turn of yaw goes towards positive x, and positive pitch raises the point.
// LookExternalFrom is its inverse, so the signs in both must change together.
WorldCoordinate Offset(WorldCoordinate at, float yaw, float pitch, float distance)
{
    at.x += distance * std::cos(pitch) * std::sin(yaw);
    at.y -= distance * std::cos(pitch) * std::cos(yaw);
    at.z += distance * std::sin(pitch);
    return at;
}

} // namespace

DrivingTrain* GameDrivingVehicle::GetTrain()
{
    return &m_train;
}

// The view is looked up at each call because an adapter can outlive its place in the train; with
// no view the answer is false, and the two getters below give an empty text and a default
// coordinate.
bool GameDrivingVehicle::IsSteamLocomotive() const
{
    const drive::DriveVehicleView* view = m_train.View(m_index);
    return view && view->steam;
}

std::string GameDrivingVehicle::GetDescription() const
{
    const drive::DriveVehicleView* view = m_train.View(m_index);
    return view ? std::string(view->kuid.ToString().TextOrEmpty()) : std::string();
}

WorldCoordinate GameDrivingVehicle::GetPosition() const
{
    const drive::DriveVehicleView* view = m_train.View(m_index);
    return view ? Midpoint(*view) : WorldCoordinate();
}

// Link 0 is the neighbour towards the front of the list, any other value the one behind. Both ends
// give null: in a train of three, index 0 has none at link 0 and index 2 none at link 1. Testing
// m_index > 0 first keeps index 0 from being reduced below zero.
DrivingVehicle* GameDrivingVehicle::GetNeighbour(int32_t link)
{
    const std::vector<DrivingVehicle*>& vehicles = m_train.GetVehicles();
    if (link == 0)
        return m_index > 0 && m_index - 1 < vehicles.size() ? vehicles[m_index - 1] : nullptr;
    return m_index + 1 < vehicles.size() ? vehicles[m_index + 1] : nullptr;
}

namespace {

// The id the interface link shows for the player's train, or 1 when there is no link or it shows
// no train. The constructor reads it once, so a later change in the link does not alter the
// train's id.
uint32_t ShownTrainId(GameDrive& drive)
{
    const drive::DriveInterfaceLink* link = drive.InterfaceLink();
    const uint32_t id = link ? link->GetShownTrain() : drive::DriveInterfaceLink::kNoTrain;
    return id == drive::DriveInterfaceLink::kNoTrain ? 1u : id;
}

} // namespace

GameDrivingTrain::GameDrivingTrain(GameDrive& drive, std::string name)
    : m_drive(drive), m_name(std::move(name)), m_id(ShownTrainId(drive))
{
    // The session's order starts the train released and in forward.
    m_controls.trainBrakeSetting = 0.0f;
    m_controls.trainBrakeState = 0;
    m_controls.reverser = 2;
    Refresh();
}

// Here standing counts from 1, because 0 is what Refresh takes for the player's own train: 1
// stands for the first entry of StandingTrains(). The id is the caller's choice and is what
// FindTrain compares.
GameDrivingTrain::GameDrivingTrain(GameDrive& drive, std::string name, size_t standing, uint32_t id)
    : m_drive(drive), m_name(std::move(name)), m_standing(standing), m_id(id)
{
    m_controls.trainBrakeSetting = 2.0f;
    Refresh();
}

// Copies the vehicle views, adds adapters for places that have none yet, then rebuilds the vehicle
// list and checks the active vehicle. The order matters: the list takes one adapter for each view,
// so the adapters must have caught up first.
void GameDrivingTrain::Refresh()
{
    if (m_standing == 0) {
        m_views = m_drive.Vehicles();
    } else {
        std::vector<std::vector<drive::DriveVehicleView>> standing = m_drive.StandingTrains();
        // A train gone from the drive keeps no vehicles (its adapters stay).
        m_views = m_standing <= standing.size() ? std::move(standing[m_standing - 1])
                                                : std::vector<drive::DriveVehicleView>{};
    }
    // Adapters are never freed before the train: a vehicle the module holds stays valid.
    while (m_adapters.size() < m_views.size()) {
        // The new adapter's place is the current count, so m_adapters[i] always belongs to
        // m_views[i]. An adapter is made once and reused by later refreshes, and its cab with it.
        // Without cab assets the vehicle simply has no cab.
        const size_t index = m_adapters.size();
        std::unique_ptr<GameCab> cab;
        bool missing = false;
        if (GameCabAssets* assets = m_drive.CabAssets())
            cab = GameCab::Make(*assets, m_views[index].kuid, missing);
        // The cab's controls the user sets drive the train, as the cab's script would.
        if (cab)
            cab->SetUserChange([this](const std::string& name, float value) {
                // Values that are not finite are dropped before the clamps, since std::clamp lets
                // a NaN through and std::lround has no defined result for one. After that a
                // throttle of 1.3 becomes 1, and a reverser of 1.6 rounds to 2.
                if (!std::isfinite(value))
                    return;
                Zel::LogProgress("GameDrivingTrain> the cab's %s set to %.2f", name.c_str(), double(value));
                if (name == "throttle")
                    m_controls.throttle = std::clamp(value, 0.0f, 1.0f);
                else if (name == "reverser")
                    m_controls.reverser = std::clamp(int32_t(std::lround(value)), 0, 2);
                else if (name == "trainbrake")
                    m_controls.trainBrakeSetting = value;
            });
        // Its steam handles' keys, which a steam cab's script takes.
        if (cab)
            cab->SetUserKey([this](const std::string& event) {
                // The steam handles are kept apart from m_controls and move by fixed steps: the
                // regulator within 0 to 1, the reverser within -1 to 1. Other event names change
                // nothing.
                if (event == "steam-regulator-up" || event == "steam-regulator-down")
                    m_regulator = std::clamp(m_regulator + (event == "steam-regulator-up" ? kRegulatorStep
                                                                                          : -kRegulatorStep),
                                             0.0f, 1.0f);
                else if (event == "steam-reverser-up" || event == "steam-reverser-down")
                    m_steamReverser = std::clamp(m_steamReverser + (event == "steam-reverser-up" ? kSteamReverserStep
                                                                                                 : -kSteamReverserStep),
                                                 -1.0f, 1.0f);
            });
        // The adapter holds a reference to this train and the cab's handlers capture its address,
        // so the train must not move in memory while its adapters exist.
        m_adapters.push_back(std::make_unique<GameDrivingVehicle>(*this, index, std::move(cab), missing));
    }
    // There may be more adapters than views after the train has shrunk. With three adapters and
    // two views only the first two are listed; the third stays allocated for anyone still holding
    // it.
    m_vehicles.clear();
    for (size_t i = 0; i < m_views.size(); ++i)
        m_vehicles.push_back(m_adapters[i].get());
    // The active vehicle must be one of the listed ones. If it has dropped out, the front vehicle
    // takes over, and an empty train has none.
    if (!m_active || std::find(m_vehicles.begin(), m_vehicles.end(), m_active) == m_vehicles.end())
        m_active = m_vehicles.empty() ? nullptr : m_vehicles.front();
}

// Control changes made by the cab, its keys or StepThrottle stay in this object until this call
// hands them to the drive. Both the ordinary controls and the steam handles are sent each time.
void GameDrivingTrain::Apply()
{
    m_drive.SetThrottle(m_controls.throttle);
    m_drive.SetReverser(m_controls.reverser);
    m_drive.SetBrake(IsBraking());
    m_drive.SetRegulator(m_regulator);
    m_drive.SetSteamReverser(m_steamReverser);
}

// The reverse of the cabs' change handlers: the train's settings are shown on every listed
// vehicle's cab, so a control moved in one cab also moves in the others. The cast holds because
// Refresh fills m_vehicles from GameDrivingVehicle adapters alone.
void GameDrivingTrain::FollowCabs()
{
    for (DrivingVehicle* vehicle : m_vehicles)
        if (GameCab* cab = static_cast<GameDrivingVehicle*>(vehicle)->GetCab())
            cab->Follow(m_controls);
}

void GameDrivingTrain::StepThrottle(int32_t direction)
{
    // The throttle may stand between notches after a cab has set it, so it is rounded to the
    // nearest one before the step. Were there eight notches, 0.30 would be 2.4, round to 2, and a
    // step up would give 3/8, or 0.375. The clamp stops steps past either end.
    const float notch = std::round(m_controls.throttle * float(kNotches)) + float(direction);
    m_controls.throttle = std::clamp(notch / float(kNotches), 0.0f, 1.0f);
    m_controls.stopGently = 0;
}

// The player's train is tested first, so it wins if a standing train has the same id. The result
// is borrowed and null for an unknown id; empty places in the standing list are skipped.
DrivingTrain* GameDrivingWorld::FindTrain(uint32_t id)
{
    if (id == m_train.GetId())
        return &m_train;
    if (m_standing)
        for (const std::unique_ptr<GameDrivingTrain>& train : *m_standing)
            if (train && train->GetId() == id)
                return train.get();
    return nullptr;
}

// m_navHost is given the member m_localise, not the parameter, which has been moved from by then.
// Members are initialised in the order they are declared, so m_localise has to stay declared
// before m_navHost.
GameDrivingWorld::GameDrivingWorld(GameDrivingTrain& train, std::vector<KeyboardMap::KeyBinding> keys,
                                   GameLocaliser localise, Poster toMainThread)
    : m_train(train), m_keys(std::move(keys)), m_localise(std::move(localise)), m_navHost(train, m_localise),
      m_toMainThread(std::move(toMainThread))
{
}

// m_drivers may be null; the module then sees an empty driver list, and the two lookups below
// return null.
size_t GameDrivingWorld::GetDriverCount() const
{
    return m_drivers ? m_drivers->GetDrivingCount() : 0;
}

DrivingDriver* GameDrivingWorld::GetDriverAt(size_t index)
{
    return m_drivers ? m_drivers->GetDrivingAt(index) : nullptr;
}

DrivingDriver* GameDrivingWorld::FindDriver(int32_t id)
{
    return m_drivers ? m_drivers->FindDriving(id) : nullptr;
}

bool GameDrivingWorld::WriteNavPointState(CXStream& stream)
{
    m_navPoints.Save(stream);
    return !stream.HasFailed();
}

// Targets are taken over on every call, since their positions and distances change as the train
// runs. The saved point state is loaded only when its record differs from the last one, so an
// unchanged record does not overwrite what m_navPoints holds.
void GameDrivingWorld::FollowDriveNavPoints(const drive::DriveNavView& view)
{
    m_navHost.FollowDrive(view.targets);
    if (view.record == m_navRecord)
        return;
    // The record is remembered before it is loaded, so the same record is not tried again on the
    // next call whatever Load makes of it.
    m_navRecord = view.record;
    CXStreamDynamicBuffer stream;
    stream.Write(m_navRecord.data(), m_navRecord.size());
    // Writing leaves the stream at its end; without going back to the start, Load would find
    // nothing to read.
    stream.Seek(0, 0);
    m_navPoints.Load(stream);
}

// Only targets handed over by the drive can have a distance. When the id is unknown or its target
// has none, the result is false and metres is left as it was.
bool GameNavPointsHost::TrackDistance(uint32_t id, float& metres) const
{
    for (const drive::DriveNavTargetView& target : m_driveTargets)
        if (target.id == id && target.hasDistance) {
            metres = target.trackDistance;
            return true;
        }
    return false;
}

// Targets come from one of two sources, never mixed: the drive's list once the host follows the
// drive, otherwise the train's own vehicles. Both go through FindTarget, so a listed target and
// one looked up by id are filled in alike.
void GameNavPointsHost::CollectTargets(std::vector<NavTarget>& out)
{
    if (m_followsDrive) {
        for (const drive::DriveNavTargetView& target : m_driveTargets) {
            NavTarget made;
            if (FindTarget(target.id, made))
                out.push_back(made);
        }
        return;
    }
    const std::vector<DrivingVehicle*>& vehicles = m_train.GetVehicles();
    for (uint32_t i = 0; i < vehicles.size(); ++i) {
        NavTarget target;
        if (FindTarget(i, target))
            out.push_back(target);
    }
}

// The meaning of an id depends on the source: the drive's own target id when following it,
// otherwise the vehicle's place, 0 being the front. On failure out is untouched; on success it is
// reset first so that nothing of an earlier target remains.
bool GameNavPointsHost::FindTarget(uint32_t id, NavTarget& out)
{
    if (m_followsDrive) {
        for (const drive::DriveNavTargetView& target : m_driveTargets)
            if (target.id == id) {
                out = NavTarget{};
                out.id = id;
                out.name = target.name;
                out.isVehicle = target.isVehicle;
                out.position = target.position;
                return true;
            }
        return false;
    }
    const std::vector<DrivingVehicle*>& vehicles = m_train.GetVehicles();
    if (id >= vehicles.size())
        return false;
    out = NavTarget{};
    out.id = id;
    out.name = vehicles[id]->GetDescription();
    out.isVehicle = true;
    out.position = vehicles[id]->GetPosition();
    return true;
}

// Answers with the front vehicle's midpoint as of the last refresh. With no vehicles it returns
// false and leaves position alone.
bool GameDrivingWorld::GetFirstStretchMidpoint(WorldCoordinate& position)
{
    // The train stands on the route's track.
    const std::vector<DrivingVehicle*>& vehicles = m_train.GetVehicles();
    if (vehicles.empty())
        return false;
    position = vehicles.front()->GetPosition();
    return true;
}

// Without a poster the message is dropped silently.
void GameDrivingWorld::PostToMainThread(const std::string& message, const std::string& argument)
{
    if (m_toMainThread)
        m_toMainThread(message, argument);
}

// World jobs are not run here; the request only leaves a warning in the log.
void GameDrivingWorld::PostWorldJob(const std::string& job)
{
    Zel::LogWarning("GameDrivingWorld::PostWorldJob> '%s' is not a job of this program's worlds", job.c_str());
}

// The release hook runs only on a change away from the tracking camera, and before m_active
// changes, so the hook still sees Track as active. Choosing Track again while it is active
// releases nothing.
void GameCameraRig::Activate(Camera camera)
{
    if (m_active == Camera::Track && camera != Camera::Track && m_releaseTrack)
        m_releaseTrack();
    m_active = camera;
}

bool GameCameraRig::SelectTrackingCamera(DrivingVehicle* focus)
{
    // The chooser writes into locals, so when it finds no place the old tracking view and the
    // active camera stay as they were.
    WorldCoordinate eye, target;
    if (!m_chooseTrack || !m_chooseTrack(focus, eye, target))
        return false;
    m_trackEye = eye;
    m_trackTarget = target;
    m_active = Camera::Track;
    return true;
}

// Asks m_locate for the target's place on each call, so the external camera follows a moving
// vehicle. Without a target or a locator it gives a default coordinate.
WorldCoordinate GameCameraRig::GetExternalTargetPosition() const
{
    WorldCoordinate at;
    if (m_target && m_locate)
        m_locate(m_target, at);
    return at;
}

WorldCoordinate GameCameraRig::GetExternalPosition() const
{
    return Offset(GetExternalTargetPosition(), m_yaw, m_pitch, m_distance);
}

// Falls back to the external camera's target when no interior eye is available, so callers always
// get a position.
WorldCoordinate GameCameraRig::GetInteriorPosition() const
{
    WorldCoordinate eye;
    if (m_interiorEye && m_interiorEye(eye))
        return eye;
    return GetExternalTargetPosition();
}

void GameCameraRig::TurnInterior(float yaw, float pitch)
{
    // A NaN added to the stored angles would stay there through every later turn, so such input is
    // ignored whole.
    if (!std::isfinite(yaw) || !std::isfinite(pitch))
        return;
    // The remainder keeps yaw within half a turn either way: 3.0 plus 0.5 is 3.5, which becomes
    // about -2.78, the same direction. Pitch is not wrapped but stopped at its limit.
    m_interiorYaw = std::remainder(m_interiorYaw + yaw, 2.0f * 3.14159265f);
    m_interiorPitch = std::clamp(m_interiorPitch + pitch, -kInteriorPitchLimit, kInteriorPitchLimit);
}

// A distance that is not finite keeps the current one; others are held between kNearest and
// kFarthest.
void GameCameraRig::SetExternalDistance(float distance)
{
    m_distance = std::isfinite(distance) ? std::clamp(distance, kNearest, kFarthest) : m_distance;
}

void GameCameraRig::SetExternalView(float yaw, float pitch, float distance)
{
    m_yaw = yaw;
    // 1.5 is just short of a quarter turn (about 1.571), so the cosine of the pitch stays positive
    // and the eye cannot pass over the top to the other side of its target.
    m_pitch = std::clamp(pitch, -1.5f, 1.5f);
    SetExternalDistance(distance);
}

void GameCameraRig::TurnExternal(float yaw, float pitch)
{
    SetExternalView(m_yaw + yaw, m_pitch + pitch, m_distance);
}

// Finds the yaw, pitch and distance with which Offset leads from one point back to the other. For
// dx 3, dy -4 and dz 0 the ground distance is 5 and the yaw about 0.64, and Offset then gives x +3
// and y -4 again. The limits of SetExternalView still apply, so a very near or far eye is not
// reproduced exactly. The camera's target itself is not changed.
void GameCameraRig::LookExternalFrom(const WorldCoordinate& from, const WorldCoordinate& to)
{
    const float dx = from.x - to.x, dy = from.y - to.y, dz = from.z - to.z;
    const float ground = std::sqrt(dx * dx + dy * dy);
    SetExternalView(std::atan2(dx, -dy), std::atan2(dz, ground), std::sqrt(ground * ground + dz * dz));
}

// Pitch comes before yaw here and in RoamingGetView, the opposite of SetExternalView and Offset.
// The values are stored without limits, so a view read with RoamingGetView can be put back
// exactly.
void GameCameraRig::RoamingJumpTo(const WorldCoordinate& at, float pitch, float yaw, float distance)
{
    m_roamingFocus = at;
    m_roamingPitch = pitch;
    m_roamingYaw = yaw;
    m_roamingDistance = distance;
}

void GameCameraRig::RoamingGetView(WorldCoordinate& focus, float& pitch, float& yaw, float& distance) const
{
    focus = m_roamingFocus;
    pitch = m_roamingPitch;
    yaw = m_roamingYaw;
    distance = m_roamingDistance;
}

WorldCoordinate GameCameraRig::GetRoamingCameraPosition() const
{
    return Offset(m_roamingFocus, m_roamingYaw, m_roamingPitch, m_roamingDistance);
}

// The windows' callbacks capture this object, so they must be closed before its members go.
GameDrivingDialogs::~GameDrivingDialogs() { CloseWindows(); }

// Tells the observer only when the list has changed in length, order, message or repeat count. The
// new list is stored before the observer is called, so an observer that reads the records sees the
// current ones.
void GameDrivingWorld::FollowScriptExceptions()
{
    std::vector<ScriptExceptionRecord> now = m_train.GetDrive().ScriptExceptions();
    const auto same = [](const ScriptExceptionRecord& a, const ScriptExceptionRecord& b) {
        return a.count == b.count && a.message == b.message;
    };
    if (std::equal(now.begin(), now.end(), m_exceptions.begin(), m_exceptions.end(), same))
        return;
    m_exceptions = std::move(now);
    if (m_exceptionObserver)
        m_exceptionObserver();
}

bool GameDrivingDialogs::OpenScriptExceptions(std::function<void()> onClosed)
{
    // An empty log has nothing to list.
    if (!m_system || !m_exceptionSource || m_exceptionWindow || m_exceptionSource->GetExceptionRecords().empty())
        return false;
    // The window system deletes the window; its dialog's end tells us first.
    m_exceptionWindow = new DlgExceptionWindow(m_system, *m_exceptionSource, [this, onClosed = std::move(onClosed)] {
        // Cleared before onClosed runs, so that the callback can open the window again;
        // OpenScriptExceptions refuses while the pointer is set.
        m_exceptionWindow = nullptr;
        if (onClosed)
            onClosed();
    });
    m_exceptionWindow->SetZLevel(kPromptZLevel);
    return true;
}

void GameDrivingDialogs::OpenExceptionNotice(std::function<void(const std::string&, int32_t)> onEvent)
{
    if (!m_system || m_notice)
        return;
    // The notice is given the address of m_notice, so this object must stay where it is while the
    // notice exists. It starts hidden and appears through ShowExceptionNotice.
    auto* notice = new DlgExceptionNotify(m_system, std::move(onEvent), &m_notice);
    m_notice = notice;
    notice->SetZLevel(kNoticeZLevel);
    notice->SetVisible(false);
    // Where the HUD puts it, until its view tells it otherwise.
    const float w = m_system->Width(), h = m_system->Height();
    // A square of 32 by 32, 6 in from the right edge: on a 1024 by 768 screen it spans 986 to 1018
    // across and 548 to 580 down.
    notice->Place(w - 38.0f, h - 220.0f, w - 6.0f, h - 188.0f);
}

DlgExceptionNotify* GameDrivingDialogs::GetExceptionNotice() const
{
    // The cast relies on OpenExceptionNotice being the one place that sets m_notice to a window.
    return static_cast<DlgExceptionNotify*>(m_notice);
}

void GameDrivingDialogs::ShowExceptionNotice(bool visible, bool flash)
{
    DlgExceptionNotify* notice = GetExceptionNotice();
    if (!notice)
        return;
    notice->SetVisible(visible);
    if (visible)
        notice->BringToFront();
    if (flash)
        notice->FlashUntil(AppClock::Get() + 1.0);
}

void GameDrivingDialogs::PlaceExceptionNotice(const DrivingHUDPanels::Rect& rect)
{
    if (DlgExceptionNotify* notice = GetExceptionNotice())
        notice->Place(rect.x0, rect.y0, rect.x1, rect.y1);
}

void GameDrivingDialogs::CloseExceptionNotice()
{
    if (m_notice)
        m_notice->Close();
}

void GameDrivingDialogs::SetScriptExceptionsVisible(bool visible)
{
    if (m_exceptionWindow)
        m_exceptionWindow->SetVisible(visible);
}

void GameDrivingDialogs::CloseWindows()
{
    CloseExceptionNotice();
    if (m_exceptionWindow && !m_exceptionWindow->IsWindowClosed())
        m_exceptionWindow->Close();
    // An open save dialog ends cancelled.
    if (DlgSessionWindow* save = GetSaveWindow())
        save->GetDialog().Close();
    m_saveWindow = nullptr;
    // The prompt's result callback is not run here: ClosePrompt drops it before closing the
    // window.
    ClosePrompt();
    if (DlgWarningWindow* notice = GetWarningWindow())
        notice->GetWarning().Close();
    m_warningWindow = nullptr;
}

// The text is stored and logged even without a window system, where no window is opened.
void GameDrivingDialogs::OpenWarning(const std::string& text)
{
    m_warning = text;
    Zel::LogProgress("GameDrivingDialogs::OpenWarning> %s", text.c_str());
    if (!m_system)
        return;
    // One notice at a time: the newer one takes the older one's place.
    if (DlgWarningWindow* older = GetWarningWindow())
        older->GetWarning().Close();
    auto* window = new DlgWarningWindow(m_system, text, nullptr, true, std::string(), false);
    window->SetZLevel(kPromptZLevel);
    m_warningWindow = window;
}

// The window system owns the window and may already have deleted it, so the stored pointer is only
// compared with the system's children until it is found among them; only then is it used.
// GetPromptWindow and GetSaveWindow do the same. Null also means that the warning has closed but
// its window is still listed.
DlgWarningWindow* GameDrivingDialogs::GetWarningWindow() const
{
    if (!m_system || !m_warningWindow)
        return nullptr;
    for (const IElement* child = m_system->FirstChild(); child; child = child->NextSibling())
        if (child == m_warningWindow)
            return m_warningWindow->IsWindowClosed() || m_warningWindow->GetWarning().IsClosed() ? nullptr
                                                                                                 : m_warningWindow;
    return nullptr;
}

void GameDrivingDialogs::ClosePrompt()
{
    // The callback goes first: closing the window can lead back through its handler to Finish,
    // which then finds nothing to call. That is how a replaced prompt ends without an answer.
    m_onResult = nullptr;
    m_prompt.clear();
    if (DlgWantSaveWindow* window = GetPromptWindow()) {
        m_promptWindow = nullptr;
        window->GetPrompt().Close();
    }
}

void GameDrivingDialogs::OpenWantSave(const std::string& text, bool offerSave, std::function<void(int32_t)> onResult)
{
    // One prompt at a time: a second one takes the first's place unanswered.
    ClosePrompt();
    // Text, offer and callback are set before the window is made, because the window may answer
    // inside its constructor and Finish needs them then. Without a window system the prompt stays
    // pending and Answer can still end it.
    m_prompt = text;
    m_promptOffersSave = offerSave;
    m_onResult = std::move(onResult);
    Zel::LogProgress("GameDrivingDialogs::OpenWantSave> %s", text.c_str());
    if (!m_system)
        return;
    auto* window = new DlgWantSaveWindow(
        m_system, m_clock, text,
        [this](DlgWantSave& prompt) {
            m_promptWindow = nullptr;
            Finish(prompt.GetResult());
        },
        offerSave);
    window->SetZLevel(kPromptZLevel);
    // A window that answered at once (closed in its constructor) is not kept.
    m_promptWindow = window->GetPrompt().IsClosed() ? nullptr : window;
}

DlgWantSaveWindow* GameDrivingDialogs::GetPromptWindow() const
{
    if (!m_system || !m_promptWindow)
        return nullptr;
    for (const IElement* child = m_system->FirstChild(); child; child = child->NextSibling())
        if (child == m_promptWindow)
            return m_promptWindow->IsWindowClosed() ? nullptr : m_promptWindow;
    return nullptr;
}

// Without a window system the dialog counts as cancelled at once, so onClosed still gets its
// answer. The list of saved games is read once, as the dialog opens.
void GameDrivingDialogs::OpenSaveDialog(const std::string& initialName,
                                        std::function<void(bool, const std::string&, const std::string&)> onClosed)
{
    Zel::LogProgress("GameDrivingDialogs::OpenSaveDialog> offering \"%s\"", initialName.c_str());
    if (!m_system) {
        if (onClosed)
            onClosed(false, std::string(), std::string());
        return;
    }
    auto* window = new DlgSessionWindow(
        m_system, initialName,
        [this, onClosed](DlgSession& dialog) {
            m_saveWindow = nullptr;
            const bool accepted = dialog.IsAccepted();
            const DlgSession::Result result = dialog.GetResult();
            // The picture is handed over before onClosed runs, so a save started in that callback
            // can already use it. An accepted dialog without a usable thumbnail hands over an
            // empty picture, which replaces one left from earlier.
            if (accepted && m_keepThumbnail) {
                drive::DriveSavePicture kept;
                const std::unique_ptr<Zel::Bitmap> small =
                    result.thumbnail ? DownscaleImage(*result.thumbnail, kThumbnailWidth, kThumbnailHeight) : nullptr;
                if (small && small->Width() == kThumbnailWidth && small->Height() == kThumbnailHeight) {
                    kept.width = kThumbnailWidth;
                    kept.height = kThumbnailHeight;
                    kept.pixels.reserve(size_t(kThumbnailWidth) * kThumbnailHeight);
                    // Pixels go in row by row from y 0, and each is made opaque: 0x00123456
                    // becomes 0xFF123456.
                    for (int32_t y = 0; y < kThumbnailHeight; ++y)
                        for (int32_t x = 0; x < kThumbnailWidth; ++x)
                            kept.pixels.push_back(small->GetPixel(Zel::Point{x, y}) | 0xFF000000u);
                }
                m_keepThumbnail(std::move(kept));
            }
            // Name and KUID are empty unless the dialog was accepted. An empty KUID on an accepted
            // one means a new save, which matches how SaveGame reads its overwriteKuid.
            if (onClosed)
                onClosed(accepted, accepted ? result.name : std::string(),
                         accepted && !result.replace.IsNull() ? std::string(result.replace.ToString().TextOrEmpty())
                                                              : std::string());
        },
        SavedGames(), [] { return AppClock::Get(); });
    window->SetZLevel(kPromptZLevel);
    m_saveWindow = window->GetDialog().IsClosed() ? nullptr : window;
}

std::vector<DlgSession::Session> GameDrivingDialogs::SavedGames() const
{
    std::vector<DlgSession::Session> sessions;
    if (m_listSavedGames)
        for (const drive::DriveSession::SavedGame& game : m_listSavedGames())
            sessions.push_back({game.name, game.kuid});
    return sessions;
}

DlgSessionWindow* GameDrivingDialogs::GetSaveWindow() const
{
    if (!m_system || !m_saveWindow)
        return nullptr;
    for (const IElement* child = m_system->FirstChild(); child; child = child->NextSibling())
        if (child == m_saveWindow)
            return m_saveWindow->IsWindowClosed() ? nullptr : m_saveWindow;
    return nullptr;
}

// True from the opening of the save dialog until it is shown, the time in which OfferPicture
// accepts a picture.
bool GameDrivingDialogs::WantsPicture() const
{
    const DlgSessionWindow* window = GetSaveWindow();
    return window && !const_cast<DlgSessionWindow*>(window)->GetDialog().IsShown();
}

void GameDrivingDialogs::OfferPicture(const drive::DrivePicture& picture)
{
    DlgSessionWindow* window = GetSaveWindow();
    if (!window || window->GetDialog().IsShown())
        return;
    // The buffer must hold exactly three bytes a pixel, 921600 for 640 by 480; otherwise the row
    // copy below could read past its end.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3) {
        // Nothing drawn: the dialog shows without a thumbnail.
        window->OnThumbnailCaptured(nullptr);
        return;
    }
    Zel::Bitmap view(Zel::Size{picture.width, picture.height}, Zel::Bitmap::ARGB32);
    for (int32_t y = 0; y < picture.height; ++y) {
        uint8_t* row = view.Row(y);
        const uint8_t* rgb = picture.rgb.data() + size_t(y) * size_t(picture.width) * 3;
        for (int32_t x = 0; x < picture.width; ++x) {
            // The source bytes are red, green, blue and the bitmap's are blue, green, red, alpha:
            // 10, 20, 30 becomes 30, 20, 10, 255.
            row[x * 4 + 0] = rgb[x * 3 + 2];
            row[x * 4 + 1] = rgb[x * 3 + 1];
            row[x * 4 + 2] = rgb[x * 3 + 0];
            row[x * 4 + 3] = 0xFF;
        }
    }
    // The bitmap is a local and ends with this call.
    window->OnThumbnailCaptured(&view);
}

void GameDrivingDialogs::AddMenuBarButton(const std::string& id, const std::string& caption,
                                          const std::string& iconKuid, const std::string& helpName)
{
    if (m_windows)
        m_windows->AddMenuBarButton(id, caption, iconKuid, helpName);
}

// Returns 0 when there are no windows to open a menu in; onClosed is then never called.
int32_t GameDrivingDialogs::OpenContextMenu(float x, float y,
                                            const std::vector<std::pair<std::string, std::string>>& items,
                                            std::function<void()> onClosed)
{
    return m_windows ? m_windows->OpenContextMenu(x, y, items, std::move(onClosed)) : 0;
}

void GameDrivingDialogs::CloseContextMenu(int32_t handle)
{
    if (m_windows)
        m_windows->CloseContextMenu(handle);
}

void GameDrivingDialogs::ShowButtonMenu(bool show, double seconds)
{
    if (m_windows)
        m_windows->ShowButtonMenu(show, seconds);
}

void GameDrivingDialogs::SetMenuBarVisible(bool visible)
{
    if (m_windows)
        m_windows->SetMenuBarVisible(visible);
}

void GameDrivingDialogs::OpenScreenshotReview()
{
    if (m_windows)
        m_windows->OpenScreenshotReview();
}

void GameDrivingDialogs::OpenSettingsPage(const std::string& pageKuid)
{
    if (m_windows)
        m_windows->OpenSettingsPage(pageKuid);
}

// Answers the prompt from code: 0 saves, 2 goes on without saving, any other value cancels. A 0 is
// ignored when the prompt does not offer saving. With no window open, the answer goes straight to
// Finish.
void GameDrivingDialogs::Answer(int32_t result)
{
    if (result == 0 && !PromptOffersSave())
        return;
    // The window answers as its buttons do and closes with its answer.
    if (DlgWantSaveWindow* window = GetPromptWindow()) {
        window->GetPrompt().OnChildEvent(result == 2 ? "DONT" : result == 0 ? "SAVE" : "CNCL", 1);
        // If the window took the answer, its handler has already run Finish, and going on would
        // answer twice.
        if (!HasPrompt())
            return;
        // The window did not take it: it closes unanswered and the prompt ends here.
        std::function<void(int32_t)> done = std::move(m_onResult);
        // ClosePrompt discards the callback, so it is moved out before the call and put back for
        // Finish to use.
        ClosePrompt();
        m_onResult = std::move(done);
    }
    Finish(result);
}

void GameDrivingDialogs::Finish(int32_t result)
{
    // The callback is taken out and the prompt cleared before it runs, so it is called at most
    // once and may open another prompt itself. The explicit null is needed because a moved-from
    // std::function is not sure to be empty.
    std::function<void(int32_t)> done = std::move(m_onResult);
    m_onResult = nullptr;
    m_prompt.clear();
    if (done)
        done(result);
}

// Joins all digits of the font's name into one number: a name with 14 in it gives 14, while digits
// apart, as in "a1b2", give 12. No digits, or a zero, give 12.
float GameHUDCanvas::FontUnits(const std::string& font)
{
    int32_t units = 0;
    for (char c : font)
        if (c >= '0' && c <= '9')
            units = units * 10 + (c - '0');
    return units > 0 ? float(units) : 12.0f;
}

void GameHUDCanvas::FillScreen(const Colour& colour)
{
    drive::DrivePicture& picture = m_frame.picture;
    const float a = std::clamp(colour.a, 0.0f, 1.0f);
    if (a <= 0.0f)
        return;
    const float over[3] = {colour.r * 255.0f, colour.g * 255.0f, colour.b * 255.0f};
    // Blends each byte towards the colour, with i % 3 picking red, green or blue. Half-opaque
    // white over 100 gives 177.5, stored as 177. Only the picture is changed, not text already
    // queued.
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = uint8_t(std::clamp(float(picture.rgb[i]) * (1.0f - a) + over[i % 3] * a, 0.0f, 255.0f));
}

void GameHUDCanvas::DrawText(const std::string& font, const std::string& text, float x, float y, float scale,
                             const Colour& colour, float alpha)
{
    if (alpha * colour.a <= 0.0f || text.empty())
        return;
    // With a text list the string is queued with its font, colour and alpha kept apart. Without
    // one it becomes a plain line of the frame, which has no alpha: there the alpha only decides
    // whether the text is drawn at all.
    if (m_texts) {
        GameHUDText drawn;
        drawn.font = font;
        drawn.text = text;
        drawn.x = x;
        drawn.y = y;
        drawn.scale = scale;
        drawn.rgba[0] = colour.r;
        drawn.rgba[1] = colour.g;
        drawn.rgba[2] = colour.b;
        drawn.rgba[3] = colour.a;
        drawn.alpha = alpha;
        m_texts->push_back(std::move(drawn));
        return;
    }
    // A font of 12 units at scale 1 gives a size of 36, so a baseline at y 100 puts the line's top
    // at 71. Tiny scales stop at a size of 10.
    const float size = std::max(10.0f, FontUnits(font) * 3.0f * scale);
    const auto channel = [](float c) { return uint32_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const uint32_t rgb = channel(colour.r) << 16 | channel(colour.g) << 8 | channel(colour.b);
    // The canvas's y is the baseline; a text line's is its top.
    m_frame.lines.push_back({text, int32_t(x), int32_t(y - size * 0.8f), int32_t(size), rgb});
}

// Has to follow the same path as DrawText, or layouts would not fit what is drawn. Without a text
// list the width is an estimate of 0.55 of the size for each byte: five letters at 12 units give
// 99. Scale is not included.
float GameHUDCanvas::MeasureText(const std::string& font, const std::string& text)
{
    if (m_texts)
        return GameHUDTextWindow::MeasureText(font, text);
    return float(text.size()) * FontUnits(font) * 3.0f * 0.55f;
}

} // namespace game
