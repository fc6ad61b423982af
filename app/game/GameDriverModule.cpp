#include "GameDriverModule.h"
#include "GameDrivePostProcessing.h"

#include "AppDriveWindows.h"

#include "GameSessionWorld.h"
#include "AppInterfaceParts.h"
#include "DriveInterfaceLink.h"
#include "clock/AppClock.h"
#include "Win32.h"
#include "dialogwindows/DialogWindows.h"
#include "driver/HolvarDriverInterface.h"
#include "hud/DrivingHUDPanels.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "map/IMiniMap.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "bus/NuMessageData.h"
#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace game {

namespace {

constexpr uint32_t kReadOutColour = 0xFFFFFF, kDriveFailureColour = 0xFF7060, kPromptColour = 0xFBC927;
// The prompt's keys under its window: 16 pixels high.
constexpr const char* kPromptKeysFont = "font12";
constexpr float kPromptKeysScale = 16.0f / 36.0f;

std::string Fixed(double value, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

void Replace(std::string& text, const std::string& tag, const std::string& value)
{
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + value.size()))
        text.replace(at, tag.size(), value);
}

const char* ReverserKey(int32_t reverser)
{
    return reverser == 2 ? "$gamewindow_hud_forward" : reverser == 0 ? "$gamewindow_hud_backward"
                                                                     : "$gamewindow_hud_neutral";
}

} // namespace

GameDriverModule::GameDriverModule(GameSessionWorld& world, std::unique_ptr<GameDrive> drive,
                                   const std::vector<KeyboardMap::KeyBinding>& keys)
    : GameModule(world), m_drive(std::move(drive)),
      m_train(*m_drive, world.Localise()("$gamewindow_train_name")),
      m_drivingWorld(m_train, keys, world.Localise(),
                     [&world](const std::string& message, const std::string& argument) {
                         world.PostToOwner(message, argument);
                     }),
      m_cameras(
          [this](const void* target, WorldCoordinate& at) {
              for (GameDrivingTrain* train : Trains()) {
                  // A train is looked at through its active vehicle (the one viewed).
                  if (target == train) {
                      DrivingVehicle* viewed = train->GetActiveVehicle();
                      if (!viewed)
                          return false;
                      at = viewed->GetPosition();
                      return true;
                  }
                  for (DrivingVehicle* vehicle : train->GetVehicles())
                      if (target == vehicle) {
                          at = vehicle->GetPosition();
                          return true;
                      }
              }
              // The placed object a drive world's script targeted, where the drive's link says it stands.
              const drive::DriveInterfaceLink* link = m_drive->InterfaceLink();
              return link && target == link->ObjectTargetKey() && link->GetScriptedObjectTarget(at);
          },
          [this](DrivingVehicle* focus, WorldCoordinate& eye, WorldCoordinate& target) {
              const auto* vehicle = dynamic_cast<GameDrivingVehicle*>(focus);
              drive::DrivePlacedCameraView chosen;
              if (!m_drive->ChoosePlacedCamera(vehicle ? vehicle->GetIndex() : 0, chosen))
                  return false;
              eye = chosen.eye;
              target = chosen.target;
              return true;
          },
          [this] { m_drive->ReleasePlacedCamera(); }),
      m_hudWorld(*m_drive, world.Localise(), [this] { return m_drivingWorld.GetClock().GetGameTime(); }),
      m_mapWorld(
          *m_drive, world.Localise(), [this] { return m_drivingWorld.GetClock().GetGameTime(); },
          [&world] {
              const GameInterfaceLayer* layer = world.GetInterfaceLayer();
              return layer ? layer->GetReservedHeight() : 0.0f;
          }),
      m_overlay([] { return AppClock::Get(); }),
      m_navWorld(
          m_drivingWorld, m_train, [this](NavOverlayFrame& frame) { return NavFrame(frame); }, MakeNavIconTextures()),
      m_screenshots({[this] { m_dialogs.OpenScreenshotReview(); },
                     [this] { return std::vector<std::string>{m_drivingWorld.GetSessionName(), "driver"}; },
                     nullptr, nullptr})
{
    m_pointer = std::make_unique<GameDriverPointer>(
        [this]() -> DrivingCameraRig* { return &m_cameras; },
        GameDriverPointer::Cab{[this] {
                                   size_t index = 0;
                                   return ViewedCab(index) != nullptr;
                               },
                               [this](float x, float y, bool press) { PointCab(x, y, press); },
                               [this](int32_t dx, int32_t dy) {
                                   size_t index = 0;
                                   if (GameCab* cab = ViewedCab(index))
                                       cab->Drag(dx, dy);
                               },
                               [this] {
                                   size_t index = 0;
                                   if (GameCab* cab = ViewedCab(index))
                                       cab->Release();
                               }},
        [this](float x, float y) { return ClickAt(x, y); },
        GameDriverPointer::World{
            [this](float x, float y, GameDriverPointer::Pointed& pointed) { return PointAt(x, y, pointed); },
            [this](int32_t vehicle) { SelectVehicle(vehicle); },
            [this](int32_t vehicle) { return VehicleDriver(vehicle, true) != nullptr; },
            [this](int32_t vehicle, float x, float y) { return OpenVehicleMenu(vehicle, x, y); },
            [this](const std::string& text) { ShowHint(text); },
            [this] { return m_drivingWorld.GetDebugMode(); }, [this] { return MenuOpen(); },
            [this] { return m_drivingWorld.GetCompassMovementStyle(); },
            [this](float x, float y) { LookAtGround(x, y); },
            [this] { return m_interface && m_interface->IsSelectTrainMode(); },
            [this](int32_t train, int32_t place) { MoveSelectingDriver(train, place); },
            [this] {
                if (m_interface)
                    m_interface->SetSelectTrainMode(false);
            },
            [this](uint32_t id) { m_drive->RequestNameLabel(id); },
            [this](uint32_t id) { return !m_drive->ObjectContextMenu(id).empty(); },
            [this](uint32_t id, float x, float y) { return OpenObjectMenu(id, x, y); },
            [this] { return m_drive->HasClickObserver(); },
            [this](int32_t vehicle, uint32_t id) { m_drive->PostLeftClick(vehicle, id); },
            [this](float x, float y) {
                drive::DriveView view;
                const bool own = CameraView(view);
                return m_drive->ClickTrack(own ? &view : nullptr, m_width, m_height, x, y);
            }});
    // The order menu's "move-to-train": the module's train-selection mode for the driver.
    m_hudWorld.SetTrainSelection(
        [this](DriverScript& driver) {
            const auto* copy = dynamic_cast<const GameDriverCopy*>(&driver);
            if (!copy || !m_interface)
                return;
            m_pickTarget.driver = copy->View().id;
            m_pickTarget.selecting = true;
            m_interface->SetSelectTrainMode(true, &m_pickTarget);
        },
        [this] {
            if (m_interface)
                m_interface->SetSelectTrainMode(false);
        });
    // A right click on a vehicle on the map opens the menu a right click on it in the picture does.
    m_mapWorld.SetDriver(GameMiniMapWorld::Driver{[this](float& width, float& height) {
                                                      width = float(m_width);
                                                      height = float(m_height);
                                                  },
                                                  [this](int32_t place, float x, float y) {
                                                      return OpenVehicleMenu(place, x, y);
                                                  }});
    m_drivingWorld.SetScreenshotTaker([this] { m_screenshots.Want(); });
    // The save dialog lists the session's saved games; its thumbnail goes with the save.
    m_dialogs.SetSavedGamesLister([this] { return m_drive->SavedGames(); });
    m_dialogs.SetThumbnailKeeper(
        [this](drive::DriveSavePicture picture) { m_drivingWorld.SetSaveThumbnail(std::move(picture)); });
    // The module's driver list is the HUD's copies of the drive's drivers.
    m_hudWorld.Drivers().SetTrain(&m_train);
    m_drivingWorld.SetDrivers(&m_hudWorld.Drivers());
    ScriptDriverWindows::Install(&m_scriptWindows);
    // The interior camera stands at the eye of the cab it looks through.
    m_cameras.SetInteriorEye([this](WorldCoordinate& eye) {
        size_t index = 0;
        const GameDrivingTrain* train = InteriorCabTrain(index);
        const drive::DriveVehicleView* vehicle = train ? train->View(index) : nullptr;
        drive::DriveView view;
        if (!vehicle || !train->VehicleAt(index)->GetCab()->Eye(*vehicle, view))
            return false;
        eye = view.eye;
        return true;
    });
    // The drive's standing trains, each by its id in the drive world.
    const std::vector<uint32_t> standingIds = m_drive->StandingTrainIds();
    for (size_t t = 0; t < standingIds.size(); ++t)
        m_standing.push_back(std::make_unique<GameDrivingTrain>(
            *m_drive, "standing train " + std::to_string(t + 1), t + 1, standingIds[t]));
    m_drivingWorld.SetStandingTrains(&m_standing);
    // A targeted placed object's own interior is a cab the camera may look out of.
    m_drivingWorld.SetObjectInteriors([this](const void* object) -> DrivingCabInterior* { return ObjectCab(object); });
    Zel::LogProgress("GameDriverModule> the mini map shows %zu track stretches", m_mapWorld.GetStretches().size());
    // The HUD's widgets go into the world's window system.
    if (GameInterfaceLayer* layer = world.GetInterfaceLayer())
        m_dialogs.SetPanelMaker([this, layer]() -> std::unique_ptr<DrivingHUDPanels> {
            auto panels = std::make_unique<GameHUDPanels>(layer->GetWindowSystem(), m_hudWorld, m_mapWorld);
            m_panels = panels.get();
            return panels;
        });
    // The navigation points' markers go over the picture, in the world's window system.
    if (GameInterfaceLayer* layer = world.GetInterfaceLayer())
        new DlgNavPointOverlay(&layer->GetWindowSystem(), m_navWorld, &m_navOverlay);
    // The read-out is drawn in the window system too, under its menus, and
    // the HUD's texts under the read-out; the leave prompt is a window over them.
    if (GameInterfaceLayer* layer = world.GetInterfaceLayer()) {
        new GameReadOutWindow(layer->GetWindowSystem(), &m_readOut);
        new GameHUDTextWindow(layer->GetWindowSystem(), &m_hudTexts);
        m_dialogs.SetPromptWindows(&layer->GetWindowSystem(), &m_drivingWorld.GetClock());
        m_dialogs.SetScriptExceptionSource(&m_drivingWorld);
    }
    // They are the module window's: they go out of sight with it.
    m_dialogs.SetModuleWindowShower([this](bool visible) {
        if (m_navOverlay)
            m_navOverlay->SetVisible(visible);
        if (m_readOut)
            m_readOut->SetVisible(visible);
        if (m_hudTexts)
            m_hudTexts->SetVisible(visible);
    });
    // As the driver-load job starts the module: paused while loading, then driving.
    m_drivingWorld.GetClock().AddPauser(nullptr);
    m_interface = std::make_unique<HolvarDriverInterface>(m_drivingWorld, m_cameras, m_dialogs);
    // Its menu-bar button and menus report to its message handling.
    if (GameInterfaceLayer* layer = world.GetInterfaceLayer()) {
        m_windows = std::make_unique<GameDrivingWindows>(
            *layer,
            [this](const std::string& major, const std::string& minor, float left, float bottom) {
                m_interface->HandleMessage(major, minor, left, bottom);
            },
            CaptureKeyName(keys));
        m_dialogs.SetWindows(m_windows.get());
    }
    // Its find-object window and menu items in the world's window system.
    if (GameInterfaceLayer* layer = world.GetInterfaceLayer()) {
        m_find = std::make_unique<GameDriverFindObject>(layer->GetWindowSystem(), layer->GetMenuBar(), *m_drive,
                                                        *m_interface, m_train.GetId(), m_train.GetDisplayName(),
                                                        world.Localise());
        m_dialogs.SetFindObjectHooks([this] { m_find->Open(); },
                                     [this](const std::string& id, const std::string& caption) {
                                         m_find->AddMenuItem(id, caption);
                                     });
    }
    // The drive world's script windows minimise to the bar; their buttons are this thread's.
    if (GameInterfaceLayer* layer = world.GetInterfaceLayer(); layer && layer->GetMenuBar()) {
        m_windowButtons = std::make_shared<AppDriveWindowButtons>(
            *layer->GetMenuBar(), [this](uintptr_t id) { m_drive->OnWindowRestore(id); });
        std::weak_ptr<AppDriveWindowButtons> buttons = m_windowButtons;
        GameWorld* self = &World();
        m_drive->LinkWindowButtons([self, buttons](std::function<void(AppDriveWindowButtons&)> call) {
            self->Post([buttons, call = std::move(call)](GameWorld&) {
                if (auto live = buttons.lock())
                    call(*live);
            });
        });
    }
    m_interface->InitInterface();
    m_interface->InitSession();
    m_drivingWorld.MarkLoaded();
    m_interface->BeginDriving();
    m_interface->SetCameraTarget(&m_train);
    m_interface->SafeSetCameraMode(HolvarDriverInterface::kModeExternal);
    m_interface->UpdateInputContext();
    m_train.Apply();
    FollowNavPoints();
    // From now on the drive world's scripts find this module's HUD.
    ServeDriveInterface();
    // The drive world's scripts read the units the HUD shows.
    m_drive->SetMetricMode(m_drivingWorld.GetMetricMode());
    // The developer's post-processing window edits this drive's chain.
    GameDrivePostProcessing::BeginShowing();
    Zel::LogProgress("GameDriverModule> driving '%s', %zu vehicles, %zu keys bound", m_train.GetDisplayName().c_str(),
                     m_train.GetVehicles().size(), keys.size());
}

GameDriverModule::~GameDriverModule()
{
    GameDrivePostProcessing::EndShowing();
    // The drive world's scripts find no HUD from now on.
    if (drive::DriveInterfaceLink* link = m_drive->InterfaceLink())
        link->SetAnswers(drive::DriveInterfaceLink::Answers());
    // The drive's windows post to the buttons no more; the buttons leave the bar.
    m_drive->LinkWindowButtons(nullptr);
    m_windowButtons.reset();
    if (ScriptDriverWindows::Get() == &m_scriptWindows)
        ScriptDriverWindows::Install(nullptr);
    // The overlay reads this module's world: it goes from the window system now.
    if (m_navOverlay)
        m_navOverlay->Close();
    if (m_readOut)
        m_readOut->Close();
    if (m_hudTexts)
        m_hudTexts->Close();
    // An open prompt pauses this module's clock: its window goes now, and the module's notice with it.
    m_dialogs.CloseWindows();
    if (GameInterfaceLayer* layer = World().GetInterfaceLayer())
        layer->Update();
    m_dialogs.SetPromptWindows(nullptr, nullptr);
    m_dialogs.SetScriptExceptionSource(nullptr);
    // The find-object window calls on the module: it closes first.
    m_dialogs.SetFindObjectHooks(nullptr, nullptr);
    if (m_find) {
        m_find.reset();
        if (GameInterfaceLayer* layer = World().GetInterfaceLayer())
            layer->Update();
    }
    m_interface.reset();
    m_dialogs.SetWindows(nullptr);
    if (m_windows) {
        m_windows.reset();
        if (GameInterfaceLayer* layer = World().GetInterfaceLayer())
            layer->Update();
    }
    m_drivingWorld.SetDrivers(nullptr);
}

std::string GameDriverModule::CaptureKeyName(const std::vector<KeyboardMap::KeyBinding>& keys)
{
    for (const KeyboardMap::KeyBinding& binding : keys)
        if (binding.command == "screenshot_capture" && binding.key >= 0) {
            KeyboardMap::KeyCombination combination;
            combination.key = binding.key;
            combination.ctrl = (binding.modifiers & KeyboardMap::kControl) != 0;
            combination.alt = (binding.modifiers & KeyboardMap::kAlt) != 0;
            combination.shift = (binding.modifiers & KeyboardMap::kShift) != 0;
            return KeyboardMap::KeyText(combination);
        }
    return std::string();
}

void GameDriverModule::FollowNavPoints()
{
    drive::DriveNavView nav;
    if (m_drive->NavigationPoints(nav))
        m_drivingWorld.FollowDriveNavPoints(nav);
}

void GameDriverModule::ServeDriveInterface()
{
    if (drive::DriveInterfaceLink* link = m_drive->InterfaceLink())
        ::ServeDriveInterface(*link, *m_interface);
}

void GameDriverModule::ReportMarkers()
{
    NavPoints& nav = m_drivingWorld.GetNavPoints();
    std::string shown, told;
    for (const NavPoints::Marker& marker : nav.DisplayedMarkers()) {
        const NavigationPoint& point = marker.Point();
        NavTarget target;
        const std::string name = nav.Host().FindTarget(point.targetId, target) ? target.name : std::string("?");
        const std::string item = "\"" + point.caption + "\" at " + name;
        told += (told.empty() ? "" : ", ") + item;
        shown += (shown.empty() ? "" : ", ") + item + " " +
                 NavDistanceLine(nav.Host(), point.trackDistance, m_drivingWorld.GetMetricMode());
    }
    m_shownMarkers = shown.empty() ? "nothing" : shown;
    if (told == m_toldMarkers)
        return;
    m_toldMarkers = told;
    Zel::LogProgress("GameDriverModule> the navigation overlay shows %s", m_shownMarkers.c_str());
}

bool GameDriverModule::NavFrame(NavOverlayFrame& frame)
{
    drive::DriveView view;
    if (!CameraView(view))
        return false;
    NavFrameFromView(view, drive::kDriveVerticalFov, frame);
    // The overlay mirrors x (screen x = width * (1 - x')): its axis must
    // point to the picture's left for a point on the left to show there.
    for (float& component : frame.axisX)
        component = -component;
    frame.width = float(m_width);
    frame.height = float(m_height);
    frame.viewingDistance = m_cameras.GetExternalDistance();
    // In map view the markers stand where the map shows their targets: the
    // map's own projection (world metres to screen pixels, row vectors) and
    // its zoom as the viewing distance. Without a map to take them from, the
    // markers are placed over the picture.
    const HolvarDriverInterfaceHUD* hud = m_interface ? m_interface->GetHUD() : nullptr;
    const IMiniMap* map = m_panels ? m_panels->GetMiniMap() : nullptr;
    // A map that has not drawn yet has no projection.
    if (hud && hud->GetMapViewFlag() && map && map->GetViewMatrix()[15] != 0.0f) {
        frame.mapView = true;
        std::copy(map->GetViewMatrix(), map->GetViewMatrix() + 16, frame.mapMatrix.begin());
        frame.viewingDistance = m_panels->ConvertScale(m_panels->GetMapScale());
    }
    const GameInterfaceLayer* layer = World().GetInterfaceLayer();
    frame.menuBarReservedHeight = layer ? layer->GetReservedHeight() : 0.0f;
    return true;
}

void GameDriverModule::OnResize(int32_t width, int32_t height)
{
    // The first size is the module's start, not a resize.
    const bool resized = m_sized && (width != m_width || height != m_height);
    m_sized = true;
    m_width = width;
    m_height = height;
    m_pointer->SetWindowSize(width, height);
    if (resized)
        m_drive->PostLayoutChanged();
    // The HUD lays out its panels and places its exception notice.
    if (HolvarDriverInterfaceHUD* hud = m_interface ? m_interface->GetHUD() : nullptr)
        hud->OnViewResize(float(width), float(height));
    else if (m_panels)
        m_panels->Layout(float(width), float(height));
}

void GameDriverModule::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    if (m_dialogs.HasPrompt()) {
        if (!down)
            return;
        if (key == 'Y' || key == VK_RETURN)
            m_dialogs.Answer(2);
        else if (key == 'S' && m_dialogs.PromptOffersSave())
            m_dialogs.Answer(0);
        else if (key == 'N' || key == VK_ESCAPE)
            m_dialogs.Answer(1);
        return;
    }
    // A window of the drive world's scripts with the focus takes its keys first (Esc closes it).
    if (m_drive->OnWindowKey(key, down, modifiers))
        return;
    if (key == VK_ESCAPE) {
        if (down) {
            Zel::LogProgress("GameDriverModule::OnKey> leaving the drive after %.1f m", m_drive->TrackDistance());
            m_interface->OnCloseCommand();
        }
        return;
    }
    const float throttle = m_train.GetControls().throttle;
    const int32_t reverser = m_train.GetControls().reverser;
    const bool braking = m_train.IsBraking();
    const DrivingCameraRig::Camera camera = m_cameras.GetActive();
    m_interface->OnWindowKey(key, down, (modifiers & KeyboardMap::kShift) != 0);
    m_interface->OnShortcut(KeyboardMap::KeyEvent{key, down, modifiers});
    if (camera != m_cameras.GetActive())
        Zel::LogProgress("GameDriverModule> camera %d after key %d", int(m_cameras.GetActive()), key);
    if (throttle != m_train.GetControls().throttle || reverser != m_train.GetControls().reverser ||
        braking != m_train.IsBraking())
        Zel::LogProgress("GameDriverModule> throttle %.1f, reverser %d, brake %s",
                         double(m_train.GetControls().throttle), m_train.GetControls().reverser,
                         m_train.IsBraking() ? "on" : "off");
}

void GameDriverModule::OnChar(uint32_t codePoint)
{
    // The driver types nothing: characters are for the drive world's windows (their edit boxes).
    m_drive->OnWindowChar(codePoint);
}

void GameDriverModule::RequestClose()
{
    World().CloseWindow();
}

void GameDriverModule::OnWheel(float notches)
{
    // A window of the drive world's scripts under the pointer takes it (its page scrolls).
    if (m_drive->OnWindowWheel(notches))
        return;
    // The same unit as the in-game windows' wheel: notches.
    m_interface->OnMouseWheel(notches);
}

void GameDriverModule::Step(float seconds)
{
    WorldClock& clock = m_drivingWorld.GetClock();
    clock.Advance(seconds);
    m_interface->Update(seconds);
    m_pointer->NewTick();
    FollowHover();
    m_pointer->UpdateLookTarget();
    ViewCabs();
    for (GameDrivingTrain* train : Trains())
        train->FollowCabs();
    m_train.Apply();
    const float step = clock.ScaledStep(seconds);
    if (step > 0.0f)
        m_drive->Step(step);
    else
        // Paused: the drive stands, while its world's scripts still hear their windows.
        m_drive->StepScripts(0.0f);
    for (GameDrivingTrain* train : Trains())
        train->Refresh();
    FollowNavPoints();
    ServeDriveInterface();
    m_drivingWorld.FollowScriptExceptions();
    m_mapWorld.Refresh();
    m_hudWorld.Refresh();
    if (m_panels)
        m_panels->Refresh();
    if (++m_ticks % kReportTicks == 0)
        Zel::LogProgress("GameDriverModule::Step> frame %d, %.1f m along the track at %.1f m/s%s", m_ticks,
                         m_drive->TrackDistance(), double(m_drive->Speed()), m_drive->Derailed() ? ", derailed" : "");
}

std::vector<GameDrivingTrain*> GameDriverModule::Trains() const
{
    std::vector<GameDrivingTrain*> trains{const_cast<GameDrivingTrain*>(&m_train)};
    for (const std::unique_ptr<GameDrivingTrain>& train : m_standing)
        trains.push_back(train.get());
    return trains;
}

GameDrivingTrain* GameDriverModule::GetStandingTrain(uint32_t id) const
{
    for (const std::unique_ptr<GameDrivingTrain>& train : m_standing)
        if (train->GetId() == id)
            return train.get();
    return nullptr;
}

const GameDrivingTrain* GameDriverModule::InteriorCabTrain(size_t& index) const
{
    const DrivingCabInterior* target = m_cameras.GetInteriorTarget();
    if (!target)
        return nullptr;
    for (const GameDrivingTrain* train : Trains())
        for (size_t i = 0; const GameDrivingVehicle* vehicle = train->VehicleAt(i); ++i)
            if (vehicle->GetCab() == target && train->View(i)) {
                index = i;
                return train;
            }
    return nullptr;
}

namespace {

// A placed object as a vehicle standing 2 m long along the object's own -y
// (a vehicle's front), so a cab stands in the object's frame as in a vehicle's.
drive::DriveVehicleView ObjectAsVehicle(const KUID& asset, const WorldCoordinate& at, float yaw)
{
    drive::DriveVehicleView vehicle;
    vehicle.kuid = asset;
    // Objects turn from the y axis towards -x: their -y lies at (sin, -cos).
    const float dx = std::sin(yaw), dy = -std::cos(yaw);
    vehicle.front = WorldCoordinate(at.cellX, at.cellY, at.x + dx, at.y + dy, at.z);
    vehicle.rear = WorldCoordinate(at.cellX, at.cellY, at.x - dx, at.y - dy, at.z);
    vehicle.front.Normalise();
    vehicle.rear.Normalise();
    return vehicle;
}

} // namespace

GameCab* GameDriverModule::ObjectCab(const void* object)
{
    drive::DriveInterfaceLink* link = m_drive ? m_drive->InterfaceLink() : nullptr;
    GameCabAssets* assets = m_drive ? m_drive->CabAssets() : nullptr;
    if (!link || !assets || !object || object != link->ObjectTargetKey())
        return nullptr;
    const uint32_t id = link->GetScriptedObjectTarget();
    if (id == drive::DriveInterfaceLink::kNoObjectTarget)
        return nullptr;
    const auto known = m_objectCabs.find(id);
    if (known != m_objectCabs.end())
        return known->second.get();
    KUID asset = KUID::Null();
    WorldCoordinate at;
    float yaw = 0.0f;
    std::unique_ptr<GameCab> cab;
    bool missing = false;
    if (m_drive->PlacedObject(id, asset, at, yaw))
        cab = GameCab::Make(*assets, asset, missing);
    if (missing)
        Zel::LogWarning("GameDriverModule::ObjectCab> the interior of object %u (%s) is not installed", id,
                        asset.ToString().TextOrEmpty());
    return m_objectCabs.emplace(id, std::move(cab)).first->second.get();
}

void GameDriverModule::ViewCabs()
{
    const bool inside = m_cameras.GetActive() == DrivingCameraRig::Camera::Interior;
    int32_t viewed = -1, viewedTrain = 0;
    // The player's train's cabs and the standing trains' alike.
    for (const GameDrivingTrain* train : Trains())
        for (size_t i = 0; const GameDrivingVehicle* vehicle = train->VehicleAt(i); ++i)
            if (GameCab* cab = vehicle->GetCab()) {
                cab->SetViewed(inside && m_cameras.GetInteriorTarget() == cab);
                if (cab->IsViewed()) {
                    viewed = int32_t(i);
                    viewedTrain = int32_t(train->GetStandingPlace());
                }
            }
    // A placed object's cab the same way (no vehicle of it is heard).
    uint32_t viewedObject = drive::kDriveNoObject;
    KUID objectInterior = KUID::Null();
    for (const auto& [id, cab] : m_objectCabs)
        if (cab) {
            cab->SetViewed(inside && m_cameras.GetInteriorTarget() == cab.get());
            if (cab->IsViewed()) {
                viewedObject = id;
                objectInterior = cab->GetInteriorKUID();
            }
        }
    // The drive hears the viewed cab's own sounds from inside it.
    if (viewed < 0)
        viewedTrain = 0;
    if ((viewed != m_cabView || viewedTrain != m_cabViewTrain) && m_drive) {
        m_cabView = viewed;
        m_cabViewTrain = viewedTrain;
        m_drive->SetCabView(viewedTrain, viewed);
    }
    // Its interior's script object in the drive's world.
    if (viewedObject != m_cabObject && m_drive) {
        m_cabObject = viewedObject;
        m_drive->SetObjectCabView(viewedObject, objectInterior);
    }
}

GameCab* GameDriverModule::ViewedCab(size_t& index) const
{
    if (m_cameras.GetActive() != DrivingCameraRig::Camera::Interior)
        return nullptr;
    for (size_t i = 0; const GameDrivingVehicle* vehicle = m_train.VehicleAt(i); ++i)
        if (GameCab* cab = vehicle->GetCab(); cab && cab->IsViewed() && m_cameras.GetInteriorTarget() == cab) {
            index = i;
            return cab;
        }
    return nullptr;
}

void GameDriverModule::OnPointer(float x, float y, uint32_t buttons)
{
    // The drive world's script windows stand over the picture: what they take stays theirs.
    if (m_drive->OnWindowPointer(x, y, buttons))
        return;
    m_pointer->Report(x, y, buttons);
}

bool GameDriverModule::ClickAt(float x, float y)
{
    drive::DriveView view;
    const bool own = CameraView(view);
    const bool taken = m_drive->ClickAt(own ? &view : nullptr, m_width, m_height, x, y);
    // The driver's camera looks from the object the click named (a signal's
    // hint object): the drive's object target stands for its own camera target.
    WorldCoordinate at;
    uint32_t object = 0;
    drive::DriveInterfaceLink* link = m_drive->InterfaceLink();
    if (link && m_drive->TakeClickTarget(object, at)) {
        link->SetScriptedObjectTarget(object, at);
        m_interface->SetCameraTargetObject(link->ObjectTargetKey());
        m_interface->SwitchCameraMode(HolvarDriverInterface::kModeExternal);
        m_interface->UpdateCamera();
        return taken;
    }
    // Without one the roaming camera goes to look at it, as it looked before.
    if (m_drive->TakeClickFocus(at)) {
        WorldCoordinate focus;
        float pitch = 0, yaw = 0, distance = 0;
        m_cameras.RoamingGetView(focus, pitch, yaw, distance);
        m_cameras.RoamingJumpTo(at, pitch, yaw, distance);
        m_cameras.Activate(DrivingCameraRig::Camera::Roaming);
    }
    return taken;
}

bool GameDriverModule::PointAt(float x, float y, GameDriverPointer::Pointed& pointed)
{
    drive::DriveView view;
    const bool own = CameraView(view);
    bool found = false;
    drive::DrivePicked picked;
    if (!m_drive->PointAt(own ? &view : nullptr, m_width, m_height, x, y, found, picked))
        return false;
    pointed = GameDriverPointer::Pointed{};
    std::vector<drive::DriveVehicleView> vehicles = m_drive->Vehicles();
    // The vehicle whose cab the eye is in is not drawn: nothing of it is seen.
    if (own && view.hiddenVehicle >= 0 && size_t(view.hiddenVehicle) < vehicles.size())
        vehicles[size_t(view.hiddenVehicle)].rear = vehicles[size_t(view.hiddenVehicle)].front;
    float origin[3], direction[3], distance = 0.0f;
    int32_t vehicle = -1;
    const bool ray = drive::DriveScreenRay(own ? &view : nullptr, m_width, m_height, x, y, origin, direction);
    if (ray)
        vehicle = drive::DriveVehicleAtRay(vehicles, origin, direction, distance);
    // The standing trains' vehicles, where one is nearer.
    int32_t standingTrain = -1, standingPlace = -1;
    float standingDistance = 0.0f;
    if (ray) {
        const std::vector<std::vector<drive::DriveVehicleView>> standing = m_drive->StandingTrains();
        for (size_t t = 0; t < standing.size(); ++t) {
            std::vector<drive::DriveVehicleView> vehiclesOf = standing[t];
            const int32_t hidden = own && view.hiddenStandingTrain == int32_t(t) + 1 ? view.hiddenStandingPlace : -1;
            if (hidden >= 0 && size_t(hidden) < vehiclesOf.size())
                vehiclesOf[size_t(hidden)].rear = vehiclesOf[size_t(hidden)].front;
            float at = 0.0f;
            const int32_t place = drive::DriveVehicleAtRay(vehiclesOf, origin, direction, at);
            if (place >= 0 && (standingTrain < 0 || at < standingDistance)) {
                standingTrain = int32_t(t) + 1;
                standingPlace = place;
                standingDistance = at;
            }
        }
    }
    if (standingTrain > 0 && (vehicle < 0 || standingDistance < distance) &&
        (!found || standingDistance < picked.distance)) {
        pointed.standingTrain = standingTrain;
        pointed.standingPlace = standingPlace;
    } else if (vehicle >= 0 && (!found || distance < picked.distance)) {
        pointed.vehicle = vehicle;
    } else if (found) {
        pointed.object = true;
        pointed.picked = std::move(picked);
    }
    return true;
}

void GameDriverModule::MoveSelectingDriver(int32_t train, int32_t place)
{
    const bool selecting = m_pickTarget.selecting;
    const uint32_t driver = m_pickTarget.driver;
    // A vehicle with an engine of its own takes the driver; anything else is refused.
    if (selecting && train >= 0 && place >= 0 && m_hudWorld.Drivers().MoveDriver(driver, train, place)) {
        Zel::LogProgress("GameDriverModule::MoveSelectingDriver> driver %u moves to vehicle %d of train %d", driver,
                         place, train);
        return;
    }
    Zel::LogProgress("GameDriverModule::MoveSelectingDriver> cancel: driver %u does not move to vehicle %d of train %d",
                     driver, place, train);
    if (GameInterfaceLayer* layer = World().GetInterfaceLayer())
        layer->GetWindowSystem().TriggerSoundEvent("cancel");
}

void GameDriverModule::SelectVehicle(int32_t vehicle)
{
    const std::vector<DrivingVehicle*>& vehicles = m_train.GetVehicles();
    if (vehicle < 0 || size_t(vehicle) >= vehicles.size())
        return;
    if (!m_interface->UserSelectVehicle(vehicles[size_t(vehicle)]))
        Zel::LogProgress("GameDriverModule::SelectVehicle> vehicle %d of the train was not selected", vehicle);
}

GameDriverCopy* GameDriverModule::VehicleDriver(int32_t vehicle, bool inside)
{
    GameDrivers& drivers = m_hudWorld.Drivers();
    GameDriverCopy* onTrain = nullptr;
    for (size_t i = 0; GameDriverCopy* copy = drivers.CopyAt(i); ++i) {
        if (copy->View().vehicle == vehicle)
            return copy;
        if (!onTrain && copy->View().vehicle >= 0)
            onTrain = copy;
    }
    return inside ? nullptr : onTrain;
}

bool GameDriverModule::OpenVehicleMenu(int32_t vehicle, float x, float y)
{
    GameDriverCopy* driver = VehicleDriver(vehicle, false);
    if (!driver)
        return false;
    const size_t before = m_panels ? m_panels->OpenDriverMenus().size() : 0;
    driver->OpenOrderMenu(int32_t(std::lround(x)), int32_t(std::lround(y)), nullptr);
    if (!m_panels || m_panels->OpenDriverMenus().size() <= before)
        return false;
    Zel::LogProgress("GameDriverModule::OpenVehicleMenu> %s's order menu for vehicle %d", driver->GetLocalisedName().c_str(),
                     vehicle);
    return true;
}

class GameDriverModule::ObjectMenu final : public NuMessageRecipient
{
public:
    explicit ObjectMenu(GameDrive& drive) : m_drive(drive) { pipe.localEnd = this; }
    int HandleMessage(NuMessageData& message) override
    {
        if (message.name == NuMessageNames::MenuItemSelected()) {
            if (auto* selected = dynamic_cast<MenuSelectMessageData*>(&message)) {
                const std::string id = MenuSoup::GetID(selected->item);
                if (!id.empty() && object)
                    m_drive.ChooseObjectMenuItem(object, id);
                return 0;
            }
        }
        if ((message.name == NuMessageNames::PipeClosed() || message.name == NuMessageNames::Close()) &&
            pipe.GetTarget() && message.source == pipe.GetTarget()) {
            pipe.Disconnect();
            object = 0;
            return 0;
        }
        return NuMessageRecipient::HandleMessage(message);
    }
    NuMessagePipe pipe;
    uint32_t object = 0;

private:
    GameDrive& m_drive;
};

bool GameDriverModule::OpenObjectMenu(uint32_t id, float x, float y)
{
    GameInterfaceLayer* layer = World().GetInterfaceLayer();
    const std::vector<std::pair<std::string, std::string>> items = m_drive->ObjectContextMenu(id);
    if (!layer || items.empty())
        return false;
    TagContainer soup;
    const GameLocaliser& localise = World().Localise();
    for (const auto& [itemId, text] : items) {
        TagContainer item = MenuSoup::AddItem(soup);
        MenuSoup::SetName(item, itemId == "-" ? "-" : localise(text).c_str());
        MenuSoup::SetID(item, itemId.c_str());
    }
    if (!m_objectMenu)
        m_objectMenu = std::make_unique<ObjectMenu>(*m_drive);
    ContextualMenu* menu = ContextualMenu::Create(&layer->GetWindowSystem(), x, y, soup, nullptr, false, false);
    if (!menu)
        return false;
    m_objectMenu->pipe.ConnectTo(menu);
    m_objectMenu->object = id;
    Zel::LogProgress("GameDriverModule::OpenObjectMenu> object %u's menu, %zu items", id, items.size());
    return true;
}

uint32_t GameDriverModule::GetMenuObject() const
{
    return m_objectMenu && m_objectMenu->pipe.GetTarget() ? m_objectMenu->object : 0;
}

bool GameDriverModule::MenuOpen()
{
    GameInterfaceLayer* layer = World().GetInterfaceLayer();
    if (!layer || ContextualMenu::GetOpenCount() <= 0)
        return false;
    // A closed menu stays a child until the window system's next update deletes it.
    for (IElement* e = layer->GetWindowSystem().FirstChild(); e; e = e->NextSibling())
        if (const auto* menu = dynamic_cast<const ContextualMenu*>(e); menu && !menu->IsClosed() && menu->IsVisible())
            return true;
    return false;
}

void GameDriverModule::FollowHover()
{
    const GameDriverPointer::Hovered now = m_pointer->GetHovered();
    if (now == m_hovered)
        return;
    auto post = [this](const GameDriverPointer::Hovered& to, const char* minor) {
        if (to.Any())
            m_drive->PostObjectMessage(to.vehicle, to.id, "Interface-Event", minor);
    };
    post(m_hovered, "Mouse-Leave");
    post(now, "Mouse-Enter");
    m_hovered = now;
}

void GameDriverModule::LookAtGround(float x, float y)
{
    drive::DriveView view;
    const bool own = CameraView(view);
    WorldCoordinate at;
    // Without ground under the pixel there is no point to look at: the target stays.
    if (m_drive->GroundAt(own ? &view : nullptr, m_width, m_height, x, y, at))
        m_cameras.RoamingSetTarget(at);
}

void GameDriverModule::ShowHint(const std::string& text)
{
    if (GameInterfaceLayer* layer = World().GetInterfaceLayer())
        layer->GetWindowSystem().ShowToolTip(Zel::PString(text.c_str()), layer->GetWindowSystem().GetPointerPosition(),
                                             nullptr);
}

void GameDriverModule::PointCab(float x, float y, bool press)
{
    size_t index = 0;
    GameCab* cab = ViewedCab(index);
    drive::DriveView view;
    const std::vector<drive::DriveVehicleView> vehicles = m_drive->Vehicles();
    if (!cab || index >= vehicles.size() || !CameraView(view))
        return;
    // The ray through the pixel's centre, as the picture's frustum puts it.
    NavOverlayFrame frame;
    NavFrameFromView(view, drive::kDriveVerticalFov, frame);
    const float half = std::tan(drive::kDriveVerticalFov / 2.0f);
    const float sx = (2.0f * (x + 0.5f) / float(std::max(1, m_width)) - 1.0f) * half * float(m_width) /
                     float(std::max(1, m_height));
    const float sy = (2.0f * (y + 0.5f) / float(std::max(1, m_height)) - 1.0f) * half;
    float along[3];
    for (int k = 0; k < 3; ++k)
        along[k] = frame.forward[size_t(k)] + frame.axisX[size_t(k)] * sx + frame.axisY[size_t(k)] * sy;
    const float from[3] = {float(view.eye.cellX) * WorldCoordinate::kCellSize + view.eye.x,
                           float(view.eye.cellY) * WorldCoordinate::kCellSize + view.eye.y, view.eye.z};
    cab->Point(vehicles[index], from, along);
    if (press)
        cab->Press();
}

bool GameDriverModule::CameraView(drive::DriveView& view) const
{
    using Camera = DrivingCameraRig::Camera;
    switch (m_cameras.GetActive()) {
    case Camera::Interior: {
        // The cab the camera looks through, from its eye, with its meshes;
        // the vehicle's own meshes stand round the eye and are not drawn.
        const std::vector<drive::DriveVehicleView> vehicles = m_drive->Vehicles();
        for (size_t i = 0; const GameDrivingVehicle* vehicle = m_train.VehicleAt(i); ++i) {
            const GameCab* cab = vehicle->GetCab();
            if (!cab || m_cameras.GetInteriorTarget() != cab || i >= vehicles.size())
                continue;
            if (!cab->Eye(vehicles[i], view, m_cameras.GetInteriorYaw(), m_cameras.GetInteriorPitch()))
                return false;
            if (!cab->IsOutsideVisible())
                view.hiddenVehicle = int32_t(i);
            return true;
        }
        // A standing train's cab, from its eye where the drive's last step left it.
        size_t index = 0;
        if (const GameDrivingTrain* train = InteriorCabTrain(index); train && train->IsStanding()) {
            const GameCab* cab = train->VehicleAt(index)->GetCab();
            if (!cab->Eye(*train->View(index), view, m_cameras.GetInteriorYaw(), m_cameras.GetInteriorPitch()))
                return false;
            if (!cab->IsOutsideVisible()) {
                view.hiddenStandingTrain = int32_t(train->GetStandingPlace());
                view.hiddenStandingPlace = int32_t(index);
            }
            return true;
        }
        // A targeted placed object's cab, from its eye where the object stands.
        for (const auto& [id, cab] : m_objectCabs) {
            if (!cab || m_cameras.GetInteriorTarget() != cab.get())
                continue;
            KUID asset = KUID::Null();
            WorldCoordinate at;
            float yaw = 0.0f;
            if (!m_drive->PlacedObject(id, asset, at, yaw) ||
                !cab->Eye(ObjectAsVehicle(asset, at, yaw), view, m_cameras.GetInteriorYaw(),
                          m_cameras.GetInteriorPitch()))
                return false;
            // The object's own meshes stand round the eye.
            if (!cab->IsOutsideVisible())
                view.hiddenObject = id;
            return true;
        }
        // Without a cab: over the front vehicle's driving end, looking on along the train's way.
        if (vehicles.empty())
            return false;
        const drive::DriveVehicleView& front = vehicles.front();
        WorldCoordinate ahead = front.front;
        const float dx = (front.front.x - front.rear.x) + float(front.front.cellX - front.rear.cellX) *
                                                              WorldCoordinate::kCellSize;
        const float dy = (front.front.y - front.rear.y) + float(front.front.cellY - front.rear.cellY) *
                                                              WorldCoordinate::kCellSize;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0.0f))
            return false;
        view.eye = front.front;
        view.eye.z += kCabEyeHeight;
        // Turned (left positive) and pitched (up positive) as the cab camera's look is.
        const float heading = std::atan2(dy, dx) + m_cameras.GetInteriorYaw();
        const float pitch = m_cameras.GetInteriorPitch();
        ahead.x += std::cos(heading) * std::cos(pitch) * kCabLookAhead;
        ahead.y += std::sin(heading) * std::cos(pitch) * kCabLookAhead;
        ahead.z = view.eye.z + std::sin(pitch) * kCabLookAhead;
        view.target = ahead;
        return true;
    }
    case Camera::Roaming: {
        WorldCoordinate focus;
        float pitch = 0, yaw = 0, distance = 0;
        m_cameras.RoamingGetView(focus, pitch, yaw, distance);
        view.eye = m_cameras.GetRoamingCameraPosition();
        view.target = focus;
        return true;
    }
    case Camera::Track:
        // From the placed camera, at its look-at point or the vehicle it follows.
        view.eye = m_cameras.GetTrackEye();
        view.target = m_cameras.GetTrackTarget();
        return true;
    case Camera::None:
        return false;
    default:
        // The orbit cameras look at their target from their yaw, pitch and distance.
        if (!m_cameras.GetActiveTarget())
            return false;
        view.eye = m_cameras.GetExternalPosition();
        view.target = m_cameras.GetExternalTargetPosition();
        return true;
    }
}

bool GameDriverModule::Draw(GameFrame& frame)
{
    std::string error;
    drive::DriveView view;
    ViewCabs();
    for (GameDrivingTrain* train : Trains())
        train->FollowCabs();
    const bool viewed = CameraView(view);
    m_drive->SetView(viewed ? &view : nullptr);
    if (!m_drive->Draw(frame.picture, error)) {
        // Said once, not every frame.
        if (error != m_drawFailure)
            Zel::LogError("GameDriverModule::Draw> %s", error.c_str());
        m_drawFailure = error;
        frame.picture = drive::DrivePicture{};
    }
    // The chain's passes a read-back picture takes, then the scripts' colour.
    GameDrivePostProcessing::Apply(frame.picture, viewed ? &view : nullptr);
    m_overlay.Apply(frame.picture);
    // The 3-D view as drawn, before the HUD and windows go over it.
    m_screenshots.OnPicture(frame.picture);
    if (m_dialogs.WantsPicture())
        m_dialogs.OfferPicture(frame.picture);
    ReportMarkers();
    // The HUD's fills go into the picture, its texts to its text window.
    std::vector<GameHUDText> texts;
    // The HUD and the read-out are the module window's, hidden with it.
    const bool shown = m_interface->IsInterfaceShown();
    HolvarDriverInterfaceHUD* hud = m_interface->GetHUD();
    if (hud && shown) {
        GameHUDCanvas canvas(frame, float(m_width), float(m_height), m_hudTexts ? &texts : nullptr);
        hud->Draw(canvas);
    }
    const GameLocaliser& localise = World().Localise();
    const TrainControlsBase& controls = m_train.GetControls();
    // What drives the train: its own handles (the driver's while the driver drives), else the player's.
    drive::DriveHandlesView handles{controls.throttle, controls.reverser, m_train.IsBraking(), {}};
    m_drive->Handles(handles);
    std::string line = localise("$gamewindow_hud_readout");
    Replace(line, "$(SPEED)", Fixed(double(m_drive->Speed()) * 3.6, 0));
    Replace(line, "$(THROTTLE)", Fixed(double(handles.throttle) * 100.0, 0));
    Replace(line, "$(REVERSER)", localise(ReverserKey(handles.reverser)));
    Replace(line, "$(BRAKE)", localise(handles.brake ? "$gamewindow_hud_brake_on" : "$gamewindow_hud_brake_off"));
    Replace(line, "$(DISTANCE)", Fixed(m_drive->TrackDistance(), 1));
    if (!handles.driver.empty()) {
        std::string drives = localise("$gamewindow_hud_driver_drives");
        Replace(drives, "$(NAME)", handles.driver);
        line += "   " + drives;
    }
    // The read-out stands below the menu bar's strip.
    const GameInterfaceLayer* layer = World().GetInterfaceLayer();
    int32_t top = layer ? int32_t(layer->GetReservedHeight()) : 0;
    // In map view, below the map's options button.
    if (m_panels)
        top = std::max(top, int32_t(std::ceil(m_panels->MapControlsBottom())));
    if (shown) {
        frame.lines.push_back({line, 16, top + 12, 18, kReadOutColour});
        frame.lines.push_back({localise("$gamewindow_hud_keys"), 16, top + 40, 14, kReadOutColour});
        // Drawn by the window system, under its menus.
        if (m_readOut) {
            for (size_t i = frame.lines.size() - 2; i < frame.lines.size(); ++i)
                frame.lines[i].drawn = true;
            m_readOut->SetLines({frame.lines.end() - 2, frame.lines.end()});
        }
    }
    if (m_dialogs.HasPrompt() && m_dialogs.GetPromptWindow() && m_hudTexts) {
        // The prompt is its window's; its keys are told under it.
        const DlgWantSaveWindow& window = *m_dialogs.GetPromptWindow();
        GameHUDText keys;
        keys.font = kPromptKeysFont;
        keys.text = localise(m_dialogs.PromptOffersSave() ? "$gamewindow_prompt_keys_save" : "$gamewindow_prompt_keys");
        keys.scale = kPromptKeysScale;
        const float width = GameHUDTextWindow::MeasureText(keys.font, keys.text) * keys.scale;
        keys.x = std::round((window.left + window.right - width) / 2.0f);
        keys.y = std::round(window.bottom + 24.0f);
        keys.rgba[0] = float((kPromptColour >> 16) & 0xFF) / 255.0f;
        keys.rgba[1] = float((kPromptColour >> 8) & 0xFF) / 255.0f;
        keys.rgba[2] = float(kPromptColour & 0xFF) / 255.0f;
        texts.push_back(std::move(keys));
    } else if (m_dialogs.HasPrompt()) {
        frame.lines.push_back({m_dialogs.GetPromptText(), 16, m_height / 2 - 20, 22, kPromptColour});
        frame.lines.push_back({localise(m_dialogs.PromptOffersSave() ? "$gamewindow_prompt_keys_save"
                                                                     : "$gamewindow_prompt_keys"),
                               16, m_height / 2 + 12, 16, kPromptColour});
    }
    if (m_hudTexts)
        m_hudTexts->SetTexts(std::move(texts));
    if (!m_drawFailure.empty())
        frame.lines.push_back({m_drawFailure, 16, top + 64, 14, kDriveFailureColour});
    return true;
}

void GameDriverModule::ApplySettingsChange(uint32_t flags)
{
    m_interface->OnSettingsChanged(flags);
}

} // namespace game
