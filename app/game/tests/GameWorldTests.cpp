// The game window's world on its own thread: the main menu, the drive its
// Drive entry starts and the driver's key map over it, against a recording
// window and a recording drive.

#include "GameWorldThread.h"
#include "AppDriveWindows.h"
#include "GameDriverModule.h"
#include "GameDrivePostProcessing.h"
#include "PostProcessingSettings.h"
#include "controls/IRadio.h"
#include "postprocess/PostProcessingController.h"
#include "exceptions/DlgExceptionNotify.h"
#include "exceptions/DlgExceptionWindow.h"
#include "AppGameplayMenus.h"
#include "GameMainMenu.h"
#include "helppopups/DlgHelpPopupWindow.h"
#include "gameplaymenu/GSOGameplayMenuHost.h"
#include "GameSessionWorld.h"
#include "GameWindowDesktop.h"
#include "GameWindowStart.h"
#include "GameWindows.h"
#include "EngineLogCapture.h"
#include "gamewindow/GameWorldRegistry.h"
#include "Win32TestSupport.h"
#include "workers/CXWorkerHost.h"
#include "Win32.h"
#include "driver/HolvarDriverInterface.h"
#include "menu/HolvarMenuInterface.h"
#include "hud/DrivingHUDPanels.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "menubar/DlgMenuBar.h"
#include "menu/ContextualMenu.h"
#include "menubar/HelpAddress.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "dialogwindows/DialogWindows.h"
#include "static/IStatic.h"
#include "menu/IMenuList.h"
#include "element/UIWindowSystem.h"
#include "GameHUD.h"
#include "map/IMiniMap.h"
#include "orders/IDriverOrderBar.h"
#include "fonts/FontManager.h"
#include "fonts/TTFontTexture.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "clock/AppClock.h"
#include "GameScriptWindows.h"
#include "GameToolTip.h"
#include "bus/NuMessageData.h"
#include "context/HolvarSystemMenuBar.h"
#include "GameNavOverlay.h"
#include "GameObjectPreview.h"
#include "GamePreviewPictures.h"
#include "image/ZelBitmap.h"
#include "preview/ObjectPreviewCameraInterface.h"
#include "preview/PreviewServices.h"
#include "draw/DisplayInterface.h"
#include "ui/ResourceHandle.h"
#include "ui/TextureGroup.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "window/VWindow.h"
#include "dialogwindows/DlgSettingsWindow.h"
#include "dialogwindows/DlgEulaPromptWindow.h"
#include "dialogwindows/DlgVYLoginWindow.h"
#include "browser/IBrowser.h"
#include "dialog/LayoutElements.h"
#include "index/AssetIndex.h"
#include "ClassesTestSupport.h"
#include "GameInstalledScripts.h"
#include "manager/KOBSpecLookup.h"
#include "settings/DlgSettings.h"
#include "assetdetails/DlgAssetDetailsWindow.h"
#include "context/HolvarScriptContext.h"
#include "downloads/IDownloadList.h"
#include "DriveSampleContent.h"
#include "screenshots/DlgScreenshotReviewWindow.h"
#include "GameScreenshotMenuSteps.h"
#include "TestSupport.h"
#include "io/ZelMemoryBuffer.h"
#include "paths/ZelDataPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace game;
using namespace std::chrono_literals;

std::string Localise(const std::string& key)
{
    static const std::map<std::string, std::string> texts = {
        {"$gamewindow_menu_title", "Vosk"},
        {"$gamewindow_title", "Vosk - Game"},
        {"$gamewindow_menu_drive", "Drive the sample route"},
        {"$gamewindow_menu_quit", "Quit"},
        {"$gamewindow_menu_drive_failed", "The drive could not start:"},
        {"$gamewindow_menu_preview_failed", "The asset preview could not open:"},
        {"$gamewindow_hud_readout", "$(SPEED) km/h, throttle $(THROTTLE) %, $(REVERSER), brake $(BRAKE), $(DISTANCE) m"},
        {"$gamewindow_hud_forward", "forward"},
        {"$gamewindow_hud_backward", "backward"},
        {"$gamewindow_hud_neutral", "neutral"},
        {"$gamewindow_hud_brake_on", "on"},
        {"$gamewindow_hud_brake_off", "off"},
        {"$drvr_warn_quit_no_save", "Leave driving? This session cannot be saved."},
        {"$drvr_hud_paused", "Paused"},
    };
    const auto found = texts.find(key);
    return found == texts.end() ? key : found->second;
}

// The window: what the world posted and the frames it presented.
class RecordingOwner : public GameWorldOwner
{
public:
    void PostToOwner(const std::string& message, const std::string& parameter) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_posted.push_back(message + " " + parameter);
        m_changed.notify_all();
    }
    void Present(GameFrame frame) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // The newest frames are enough: each may carry a whole picture.
        if (m_frames.size() >= 32)
            m_frames.erase(m_frames.begin());
        m_frames.push_back(std::move(frame));
        m_changed.notify_all();
    }
    // Waits for a presented frame that passes the check (newest first).
    bool WaitForFrame(const std::function<bool(const GameFrame&)>& check, GameFrame* out = nullptr)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] {
            for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
                if (check(*it)) {
                    if (out)
                        *out = *it;
                    return true;
                }
            return false;
        });
    }
    // Waits for a presented frame that holds a line with the text.
    bool WaitForLine(const std::string& text, GameFrame* out = nullptr)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] {
            for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it)
                for (const GameTextLine& line : it->lines)
                    if (line.text.find(text) != std::string::npos) {
                        if (out)
                            *out = *it;
                        return true;
                    }
            return false;
        });
    }
    std::vector<std::string> Posted()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_posted;
    }
    void ForgetFrames()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_frames.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_posted;
    std::vector<GameFrame> m_frames;
};

// What the drive was told, kept past the drive's end.
struct DriveRecord
{
    std::mutex mutex;
    float throttle = -1.0f;
    int32_t reverser = -1;
    bool brake = false;
    int32_t steps = 0;
    std::vector<float> scriptSteps; // the paused drive's steps of its world's scripts alone
    int32_t opened = 0;
    std::thread::id madeOn, endedOn;
    bool ended = false;
    int32_t views = 0; // the draws seen from a camera of the module's
    drive::DriveView view;
    // The picture's size and colour, the track the drive has.
    int32_t pictureWidth = 2, pictureHeight = 1;
    uint8_t pictureGrey = 1;
    // The drive draws pictures of this size and grey from now on.
    void SetPicture(int32_t width, int32_t height, uint8_t grey)
    {
        std::lock_guard<std::mutex> hold(mutex);
        pictureWidth = width;
        pictureHeight = height;
        pictureGrey = grey;
    }
    std::vector<GameTrackPiece> track;
    // What the drive's achievements library answers, and how often it was asked.
    bool achievementsShown = false;
    int32_t achievementsAsked = 0;
    // The keys offered to the drive world's control sets, and its layout notices.
    struct ScriptKey
    {
        uint32_t contexts;
        int32_t key;
        bool pressed;
    };
    std::vector<ScriptKey> scriptKeys;
    int32_t layoutChanges = 0;
    std::vector<bool> metricModes;
    // The vehicle-name display as the module switched it.
    std::vector<bool> vehicleLabels;
    // The drive world's on-screen help option (on, as a world is made) and
    // what the module set it to.
    bool onScreenHelp = true;
    std::vector<bool> onScreenHelpSet;
    // The pointer reports offered to the drive world's windows.
    struct WindowPointer
    {
        float x, y;
        uint32_t buttons;
        bool operator==(const WindowPointer&) const = default;
    };
    std::vector<WindowPointer> windowPointers;
    // The keys and typed characters offered to them, and whether a window with the focus takes them.
    struct WindowKey
    {
        int32_t key;
        bool down;
        uint32_t modifiers;
        bool operator==(const WindowKey&) const = default;
    };
    std::vector<WindowKey> windowKeys;
    std::vector<uint32_t> windowChars;
    bool windowTakesKeys = false;
    // The drive's windows take every pointer report (none reaches the picture).
    bool windowTakesPointer = true;
    // The clicks given to the objects of the picture: the pixel, and whether a view came with it.
    struct Click
    {
        float x, y;
        bool viewed;
        bool operator==(const Click&) const = default;
    };
    std::vector<Click> clicks;
    // What a click asks of the driver's camera: the object it names for it to look at.
    bool clickFocuses = false;
    WorldCoordinate clickFocus;
    bool focusPending = false;
    // The wheel offered to them, and whether the pointer is over one of them.
    std::vector<float> windowWheels;
    bool windowTakesWheel = false;
    // The link the module gives the drive for its windows' bar buttons, and the windows it restores.
    GameDrive::WindowButtonPost buttonPost;
    int32_t buttonLinks = 0, buttonUnlinks = 0;
    std::vector<uintptr_t> restoredWindows;
    // The placed camera the drive chooses for its tracking view (none when
    // cameraSees is false), the focus places it was asked about and its releases.
    bool cameraSees = false;
    drive::DrivePlacedCameraView placed;
    std::vector<size_t> cameraFocus;
    int32_t cameraReleases = 0;
    // The drive world's script-exception log, and the dialog-open flags it was given.
    std::vector<ScriptExceptionRecord> exceptions;
    std::vector<bool> exceptionDialogOpen;
};

class RecordingDrive : public GameDrive
{
public:
    explicit RecordingDrive(DriveRecord& record) : m_record(record)
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.madeOn = std::this_thread::get_id();
        ++m_record.opened;
    }
    ~RecordingDrive() override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.endedOn = std::this_thread::get_id();
        m_record.ended = true;
    }
    void Step(float) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        ++m_record.steps;
    }
    void StepScripts(float seconds) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.scriptSteps.push_back(seconds);
    }
    void SetThrottle(float throttle) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.throttle = throttle;
    }
    void SetReverser(int32_t reverser) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.reverser = reverser;
    }
    void SetBrake(bool on) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.brake = on;
    }
    bool ChoosePlacedCamera(size_t focus, drive::DrivePlacedCameraView& out) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.cameraFocus.push_back(focus);
        if (m_record.cameraSees)
            out = m_record.placed;
        return m_record.cameraSees;
    }
    void ReleasePlacedCamera() override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        ++m_record.cameraReleases;
    }
    double TrackDistance() const override { return 12.34; }
    float Speed() const override { return 10.0f; }
    bool Derailed() const override { return false; }
    std::vector<drive::DriveVehicleView> Vehicles() const override
    {
        drive::DriveVehicleView loco, wagon;
        // Assets of their own, so that each is a target of its own name.
        loco.kuid = KUID(-1, 990004, 127);
        wagon.kuid = KUID(-1, 990001, 127);
        loco.front = WorldCoordinate(0, 0, 100.0f, 20.0f, 5.0f);
        loco.rear = WorldCoordinate(0, 0, 84.0f, 20.0f, 5.0f);
        wagon.front = WorldCoordinate(0, 0, 83.0f, 20.0f, 5.0f);
        wagon.rear = WorldCoordinate(0, 0, 70.0f, 20.0f, 5.0f);
        return {loco, wagon};
    }
    void SetView(const drive::DriveView* view) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        if (view) {
            ++m_record.views;
            m_record.view = *view;
        }
    }
    bool Draw(drive::DrivePicture& picture, std::string&) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        if (m_record.pictureWidth == 2) {
            picture.width = 2;
            picture.height = 1;
            picture.rgb = {1, 2, 3, 4, 5, 6};
            return true;
        }
        picture.width = m_record.pictureWidth;
        picture.height = m_record.pictureHeight;
        picture.rgb.assign(size_t(picture.width) * size_t(picture.height) * 3, m_record.pictureGrey);
        return true;
    }
    std::vector<GameTrackPiece> TrackPieces() override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        return m_record.track;
    }
    bool ShowAchievements() override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        ++m_record.achievementsAsked;
        return m_record.achievementsShown;
    }
    void DispatchControlSetKey(uint32_t contexts, const KeyboardMap::KeyEvent& event) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.scriptKeys.push_back(DriveRecord::ScriptKey{contexts, event.key, event.pressed});
    }
    void PostLayoutChanged() override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        ++m_record.layoutChanges;
    }
    void SetMetricMode(bool metric) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.metricModes.push_back(metric);
    }
    void SetVehicleLabels(bool on) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.vehicleLabels.push_back(on);
    }
    bool GetOnScreenHelp() override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        return m_record.onScreenHelp;
    }
    void SetOnScreenHelp(bool on) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.onScreenHelp = on;
        m_record.onScreenHelpSet.push_back(on);
    }
    bool ClickAt(const drive::DriveView* view, int32_t, int32_t, float x, float y) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.clicks.push_back(DriveRecord::Click{x, y, view != nullptr});
        m_record.focusPending = m_record.clickFocuses;
        return true;
    }
    bool TakeClickFocus(WorldCoordinate& at) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        if (!m_record.focusPending)
            return false;
        m_record.focusPending = false;
        at = m_record.clickFocus;
        return true;
    }
    bool OnWindowPointer(float x, float y, uint32_t buttons) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.windowPointers.push_back(DriveRecord::WindowPointer{x, y, buttons});
        return m_record.windowTakesPointer;
    }
    bool OnWindowKey(int32_t key, bool down, uint32_t modifiers) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.windowKeys.push_back(DriveRecord::WindowKey{key, down, modifiers});
        return m_record.windowTakesKeys;
    }
    bool OnWindowChar(uint32_t codePoint) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.windowChars.push_back(codePoint);
        return m_record.windowTakesKeys;
    }
    bool OnWindowWheel(float notches) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.windowWheels.push_back(notches);
        return m_record.windowTakesWheel;
    }
    void LinkWindowButtons(WindowButtonPost post) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        ++(post ? m_record.buttonLinks : m_record.buttonUnlinks);
        if (post)
            m_record.buttonPost = std::move(post);
    }
    void OnWindowRestore(uintptr_t id) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.restoredWindows.push_back(id);
    }
    std::vector<ScriptExceptionRecord> ScriptExceptions() override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        return m_record.exceptions;
    }
    void SetScriptExceptionDialogOpen(bool open) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.exceptionDialogOpen.push_back(open);
    }

private:
    DriveRecord& m_record;
};

std::string ShippedKeys()
{
    std::ifstream in(std::string(VOSK_RESOURCES_DIR) + "/Interface/DriverKeys.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RecordingSource : public GameDriveSource
{
public:
    std::unique_ptr<GameDrive> Open(int32_t width, int32_t height, std::string& error) override
    {
        size = {width, height};
        if (!failure.empty()) {
            error = failure;
            return nullptr;
        }
        return std::make_unique<RecordingDrive>(record);
    }
    std::unique_ptr<GameDrive> Resume(const KUID& savedGame, int32_t width, int32_t height,
                                      std::string& error) override
    {
        resumed.push_back(savedGame);
        return Open(width, height, error);
    }
    std::vector<KeyboardMap::KeyBinding> DriverKeys() override { return ParseKeyBindings(ShippedKeys()); }
    void LoadContent(const KUID& route, const KUID& session) override
    {
        std::lock_guard<std::mutex> hold(record.mutex);
        contents.emplace_back(route, session);
    }

    DriveRecord record;
    std::vector<std::pair<KUID, KUID>> contents; // route, session; under record.mutex
    std::vector<KUID> resumed;
    std::string failure;
    std::pair<int32_t, int32_t> size{0, 0};
};

using gametest::OnWorld;

// Lets the jobs that jobs posted run: each round runs after what the one before queued.
void Settle(GameSessionWorld& world)
{
    for (int round = 0; round < 3; ++round)
        OnWorld(world, [](GameSessionWorld&) {});
}

// The process's user settings as they stood, put back at the end: a test
// that left them unloaded would make every later test in the same process
// that reads a setting on a world's thread wait out the settings' load.
class UsersSettingsKept
{
public:
    UsersSettingsKept() : m_loaded(AssetIndex::Global().AreSettingsLoaded())
    {
        if (m_loaded)
            m_settings = AssetIndex::Global().CopySettings();
    }
    ~UsersSettingsKept()
    {
        if (m_loaded)
            AssetIndex::Global().LoadSettings(m_settings);
        else
            AssetIndex::Global().UnloadSettings();
    }
    UsersSettingsKept(const UsersSettingsKept&) = delete;
    UsersSettingsKept& operator=(const UsersSettingsKept&) = delete;

private:
    bool m_loaded;
    TagContainer m_settings;
};

// The user's settings with post-processing off, for tests that read the
// drive's picture as drawn (the setting's default tones it); as they stood
// again at the end.
struct PostProcessingOffInTheUsersSettings
{
    PostProcessingOffInTheUsersSettings()
    {
        AssetIndex::Global().UnloadSettings();
        AssetIndex::Global().StartEmptySettings();
        KOBSetSettingInt("render", "post_processing", 0);
    }
    UsersSettingsKept kept;
};

// The main menu at 1280 x 720, then Enter on its drive tile: the driving module runs.
void StartTheDrive(GameSessionWorld& world, RecordingOwner& owner)
{
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(1280, 720); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    ASSERT_TRUE(owner.WaitForLine("Drive the sample route"));
    world.PostKey(VK_RETURN, true, 0);
    Settle(world);
}

struct Controls
{
    float throttle;
    int32_t reverser;
    bool brake;
};

TEST(GameWorld, EnterOnDriveStartsTheDriveWhoseKeyMapMovesThrottleReverserAndBrake)
{
    const PostProcessingOffInTheUsersSettings asDrawn;
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(1280, 720); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    ASSERT_TRUE(owner.WaitForLine("Drive the sample route"));
    OnWorld(world, [](GameSessionWorld& w) {
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetSelected(), GameMainMenu::Entry::Drive);
        // The main menu module holds the drive tile, laid out on its first page
        // ahead of the installed gameplay menus' tiles (the sample content's
        // when an earlier test installed it).
        EXPECT_EQ(menu->GetInterface().GetRecords().size(), 1u + menu->GetServices().GetScriptMenus().size());
        ASSERT_NE(menu->GetServices().GetDriveTile(), nullptr);
        EXPECT_EQ(menu->GetServices().GetDriveTile()->GetMode(), 1);
        EXPECT_EQ(menu->GetServices().GetDriveTile()->GetRect(), menu->GetInterface().TileRect(0));
    });

    world.PostKey(VK_RETURN, true, 0);
    Settle(world);
    EXPECT_EQ(drives.size, std::make_pair(1280, 720));
    OnWorld(world, [](GameSessionWorld& w) { ASSERT_NE(dynamic_cast<GameDriverModule*>(w.GetModule()), nullptr); });

    OnWorld(world, [](GameSessionWorld& w) {
        auto& driver = static_cast<GameDriverModule&>(*w.GetModule());
        // Started as the driver-load job starts it, looking at the player's train.
        EXPECT_TRUE(driver.GetInterface().IsStarted());
        EXPECT_NE(driver.GetInterface().GetFocusTrain(), nullptr);
        EXPECT_NE(driver.GetInterface().GetHUD(), nullptr);
        EXPECT_FALSE(driver.GetDrivingWorld().GetClock().IsPaused());
        EXPECT_EQ(driver.GetInterface().GetCameraMode(), HolvarDriverInterface::kModeExternal);
    });

    struct Case
    {
        int32_t key;
        uint32_t modifiers;
        Controls expected;
    };
    const Case cases[] = {
        {'A', 0, {0.1f, 2, false}},
        {'A', 0, {0.2f, 2, false}},
        {VK_UP, 0, {0.3f, 2, false}},
        {'Z', 0, {0.2f, 2, false}},
        {'R', 0, {0.2f, 2, false}}, // refused: the throttle is open
        {'S', 0, {0.0f, 2, false}},
        {'R', 0, {0.0f, 0, false}},
        {'R', 0, {0.0f, 2, false}},
        {'N', 0, {0.0f, 1, false}},
        {'F', 0, {0.0f, 2, false}},
        {'F', KeyboardMap::kShift, {0.0f, 0, false}},
        {'B', 0, {0.0f, 0, true}},
        {'V', 0, {0.0f, 0, false}},
        {'Q', 0, {0.0f, 0, false}}, // bound to nothing
    };
    for (int i = 0; i < 12; ++i) {
        world.PostKey('A', true, 0); // ten notches and no more
        world.PostKey('A', false, 0);
    }
    OnWorld(world, [](GameSessionWorld& w) {
        EXPECT_FLOAT_EQ(static_cast<GameDriverModule*>(w.GetModule())->GetThrottle(), 1.0f);
    });
    for (int i = 0; i < 12; ++i) {
        world.PostKey('Z', true, 0);
        world.PostKey('Z', false, 0);
    }
    for (const Case& c : cases) {
        world.PostKey(c.key, true, c.modifiers);
        world.PostKey(c.key, false, c.modifiers);
        OnWorld(world, [&c](GameSessionWorld& w) {
            auto* driver = static_cast<GameDriverModule*>(w.GetModule());
            EXPECT_NEAR(driver->GetThrottle(), c.expected.throttle, 1e-5f) << "key " << c.key;
            EXPECT_EQ(driver->GetReverser(), c.expected.reverser) << "key " << c.key;
            EXPECT_EQ(driver->GetBrake(), c.expected.brake) << "key " << c.key;
        });
    }
    // The next tick hands the controls to the drive.
    OnWorld(world, [](GameSessionWorld& w) { w.GetModule()->Step(GameSessionWorld::kTickSeconds); });
    {
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_NEAR(drives.record.throttle, 0.0f, 1e-5f);
        EXPECT_EQ(drives.record.reverser, 0);
        EXPECT_FALSE(drives.record.brake);
    }
    world.PostKey('A', true, 0);
    world.PostKey('A', false, 0);
    world.PostKey('B', true, 0);
    world.PostKey('B', false, 0);
    OnWorld(world, [](GameSessionWorld& w) { w.GetModule()->Step(GameSessionWorld::kTickSeconds); });
    {
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_NEAR(drives.record.throttle, 0.1f, 1e-5f);
        EXPECT_TRUE(drives.record.brake);
    }
    // A key held down steps its command again on every tick once it has been
    // down the repeat delay (13 ticks are short of it, the 14th and 15th past).
    world.PostKey('A', true, 0);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        for (int i = 0; i < 13; ++i)
            driver->Step(GameSessionWorld::kTickSeconds);
        EXPECT_NEAR(driver->GetThrottle(), 0.2f, 1e-5f) << "a tap's length steps once";
        driver->Step(GameSessionWorld::kTickSeconds);
        driver->Step(GameSessionWorld::kTickSeconds);
        EXPECT_NEAR(driver->GetThrottle(), 0.4f, 1e-5f);
    });
    world.PostKey('A', false, 0);
    world.PostKey('V', true, 0);
    world.PostKey('V', false, 0);
    world.PostKey('S', true, 0);
    world.PostKey('S', false, 0);

    // The ticks step the drive and show its picture with the read-out over it.
    GameFrame frame;
    ASSERT_TRUE(owner.WaitForLine("36 km/h, throttle 0 %, backward, brake off, 12.3 m", &frame));
    EXPECT_EQ(frame.picture.rgb, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    {
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_GT(drives.record.steps, 0);
    }

    // Escape within 30 s of the start: the module leaves at once, asking the
    // game window for the next world (the main menu's).
    world.PostKey(VK_ESCAPE, true, 0);
    Settle(world);
    EXPECT_EQ(owner.Posted(), std::vector<std::string>{"close-holvar-interface-module "});
}

// The picture is seen from the module's active camera: the external camera
// round the train's front, the cab over the front vehicle's driving end
// looking along the train's way; without a camera, the drive's own view.
// While driving, every key also reaches the drive world's control sets with
// the driver's input contexts, and each new size of the window tells the
// world's scripts their layout changed (the size the drive starts at and an
// unchanged one do not). The world's scripts read the units the HUD shows,
// from the start and after the user's toggle.
TEST(GameWorld, TheDrivesKeysAndNewSizesReachItsWorldsScripts)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_NO_FATAL_FAILURE(StartTheDrive(world, owner));
    OnWorld(world, [](GameSessionWorld& w) { ASSERT_NE(dynamic_cast<GameDriverModule*>(w.GetModule()), nullptr); });
    world.PostKey('H', true, 0);
    world.PostKey('H', false, 0);
    world.PostKey('A', true, 0); // the throttle's key, offered as well
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(1280, 720); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(1024, 768); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(800, 600); }));
    OnWorld(world, [](GameSessionWorld& w) {
        static_cast<GameDriverModule*>(w.GetModule())->GetDrivingWorld().ToggleMetricMode();
    });
    Settle(world);
    std::lock_guard<std::mutex> hold(drives.record.mutex);
    const auto& keys = drives.record.scriptKeys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].key, 'H');
    EXPECT_TRUE(keys[0].pressed);
    EXPECT_EQ(keys[1].key, 'H');
    EXPECT_FALSE(keys[1].pressed);
    EXPECT_EQ(keys[2].key, 'A');
    for (const auto& k : keys)
        EXPECT_NE(k.contexts & HolvarDriverInterface::kContextDriver, 0u);
    EXPECT_EQ(drives.record.layoutChanges, 2);
    EXPECT_EQ(drives.record.metricModes, (std::vector<bool>{true, false}));
}

// The driver's vehicle-name toggle (its shipped key shift N) switches the
// drive's vehicles' name labels: off at the start, on at the first press, off
// at the next; N alone is the reverser's neutral and switches nothing.
TEST(GameWorld, TheVehicleNameToggleSwitchesTheDrivesVehicleLabels)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_NO_FATAL_FAILURE(StartTheDrive(world, owner));
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        EXPECT_FALSE(driver->GetDrivingWorld().GetVehicleNames());
    });
    const struct
    {
        uint32_t modifiers;
        std::vector<bool> switched;
        bool names;
    } presses[] = {
        {0, {}, false},
        {KeyboardMap::kShift, {true}, true},
        {KeyboardMap::kShift, {true, false}, false},
    };
    for (const auto& press : presses) {
        world.PostKey('N', true, press.modifiers);
        world.PostKey('N', false, press.modifiers);
        Settle(world);
        OnWorld(world, [&press](GameSessionWorld& w) {
            EXPECT_EQ(static_cast<GameDriverModule*>(w.GetModule())->GetDrivingWorld().GetVehicleNames(), press.names);
        });
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.vehicleLabels, press.switched);
    }
}

// The driver's help toggle (its shipped key shift H) turns the drive
// world's on-screen help option to the other of its value as it stands now:
// on as the world is made, off at the first press, on at the next; and from
// a value a script set, its other. H alone is the horn.
TEST(GameWorld, TheHelpToggleTurnsTheDriveWorldsOnScreenHelpOption)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_NO_FATAL_FAILURE(StartTheDrive(world, owner));
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        EXPECT_TRUE(driver->GetDrivingWorld().GetOnScreenHelp()) << "on as the world is made";
    });
    const auto press = [&](uint32_t modifiers) {
        world.PostKey('H', true, modifiers);
        world.PostKey('H', false, modifiers);
        Settle(world);
    };
    const struct
    {
        uint32_t modifiers;
        bool scriptSets; // a script sets the option off before the press
        std::vector<bool> set;
        bool help;
    } presses[] = {
        {0, false, {}, true},
        {KeyboardMap::kShift, false, {false}, false},
        {KeyboardMap::kShift, false, {false, true}, true},
        {KeyboardMap::kShift, true, {false, true, true}, true},
    };
    for (const auto& p : presses) {
        if (p.scriptSets) {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            drives.record.onScreenHelp = false;
        }
        press(p.modifiers);
        OnWorld(world, [&p](GameSessionWorld& w) {
            EXPECT_EQ(static_cast<GameDriverModule*>(w.GetModule())->GetDrivingWorld().GetOnScreenHelp(), p.help);
        });
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.onScreenHelpSet, p.set);
    }
}

TEST(GameWorld, TheDrivesPictureIsSeenFromTheDriversCamera)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_NO_FATAL_FAILURE(StartTheDrive(world, owner));
    auto distance = [](const WorldCoordinate& a, const WorldCoordinate& b) {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        drive::DriveView view;
        ASSERT_TRUE(driver->CameraView(view)); // external, on the front vehicle's middle
        EXPECT_FLOAT_EQ(view.target.x, 92.0f);
        EXPECT_FLOAT_EQ(view.target.y, 20.0f);
        EXPECT_NEAR(distance(view.eye, view.target), driver->GetCameras().GetExternalDistance(), 1e-3f);
        EXPECT_GT(view.eye.z, view.target.z);

        driver->GetCameras().Activate(DrivingCameraRig::Camera::Interior);
        ASSERT_TRUE(driver->CameraView(view));
        EXPECT_FLOAT_EQ(view.eye.x, 100.0f);
        EXPECT_FLOAT_EQ(view.eye.z, 5.0f + GameDriverModule::kCabEyeHeight);
        EXPECT_FLOAT_EQ(view.target.x, 100.0f + GameDriverModule::kCabLookAhead); // on along +x
        EXPECT_FLOAT_EQ(view.target.y, 20.0f);
        // Turned and pitched, the look without a cab goes with the camera's turns.
        const float ahead = GameDriverModule::kCabLookAhead, eyeZ = 5.0f + GameDriverModule::kCabEyeHeight;
        const struct
        {
            const char* what;
            float yaw, pitch; // the turn on from the step before
            float x, y, z;    // where it looks
        } turns[] = {
            {"a quarter turn left", 1.5707963f, 0.0f, 100.0f, 20.0f + ahead, eyeZ},
            {"back and up", -1.5707963f, 0.5f, 100.0f + std::cos(0.5f) * ahead, 20.0f, eyeZ + std::sin(0.5f) * ahead},
            {"level again", 0.0f, -0.5f, 100.0f + ahead, 20.0f, eyeZ},
        };
        for (const auto& turn : turns) {
            driver->GetCameras().TurnInterior(turn.yaw, turn.pitch);
            ASSERT_TRUE(driver->CameraView(view)) << turn.what;
            EXPECT_NEAR(view.target.x, turn.x, 1e-3f) << turn.what;
            EXPECT_NEAR(view.target.y, turn.y, 1e-3f) << turn.what;
            EXPECT_NEAR(view.target.z, turn.z, 1e-3f) << turn.what;
            EXPECT_FLOAT_EQ(view.eye.x, 100.0f) << turn.what;
        }

        driver->GetCameras().Activate(DrivingCameraRig::Camera::None);
        EXPECT_FALSE(driver->CameraView(view));
        driver->GetCameras().Activate(DrivingCameraRig::Camera::External);
    });
    // The module's frames hand the drive its camera before they draw.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            if (drives.record.views > 0)
                break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no frame was drawn from the camera";
        world.PostKey(VK_SHIFT, false, 0); // keeps the world's frames coming
        Settle(world);
    }
    std::lock_guard<std::mutex> hold(drives.record.mutex);
    EXPECT_FLOAT_EQ(drives.record.view.target.x, 92.0f);
}

// The tracking mode views the train through the placed camera the drive
// chooses for the focus vehicle, from where it stands at what it looks at;
// when none sees the train the view falls back to the external camera, and
// leaving the mode lets go of the placed camera.
TEST(GameWorld, TheTrackingModeViewsTheTrainThroughThePlacedCameraTheDriveChooses)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_NO_FATAL_FAILURE(StartTheDrive(world, owner));
    {
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        drives.record.cameraSees = true;
        drives.record.placed.eye = WorldCoordinate(0, 0, 90.0f, -10.0f, 8.0f);
        drives.record.placed.target = WorldCoordinate(0, 0, 92.0f, 20.0f, 5.0f);
    }
    using Camera = DrivingCameraRig::Camera;
    // The shipped key of the tracking view.
    world.PostKey('3', true, 0);
    world.PostKey('3', false, 0);
    Settle(world);
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        HolvarDriverInterface& face = driver->GetInterface();
        EXPECT_EQ(face.GetCameraMode(), 3);
        EXPECT_EQ(driver->GetCameras().GetActive(), Camera::Track);
        drive::DriveView view;
        ASSERT_TRUE(driver->CameraView(view));
        EXPECT_FLOAT_EQ(view.eye.x, 90.0f);
        EXPECT_FLOAT_EQ(view.eye.y, -10.0f);
        EXPECT_FLOAT_EQ(view.eye.z, 8.0f);
        EXPECT_FLOAT_EQ(view.target.y, 20.0f);
        EXPECT_EQ(face.GetEffectiveCameraMode(), 3);
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            ASSERT_FALSE(drives.record.cameraFocus.empty());
            EXPECT_EQ(drives.record.cameraFocus.back(), 0u) << "the front vehicle followed";
            EXPECT_EQ(drives.record.cameraReleases, 0);
            drives.record.cameraSees = false;
        }
        // No placed camera sees the train: the external camera, still in the tracking mode.
        face.UpdateCamera();
        EXPECT_EQ(face.GetCameraMode(), 3);
        EXPECT_EQ(driver->GetCameras().GetActive(), Camera::External);
        ASSERT_TRUE(driver->CameraView(view));
        EXPECT_FLOAT_EQ(view.target.x, 92.0f);
        EXPECT_NE(view.eye.y, -10.0f);
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            EXPECT_EQ(drives.record.cameraReleases, 1) << "let go of on leaving it";
            drives.record.cameraSees = true;
        }
        face.UpdateCamera();
        EXPECT_EQ(driver->GetCameras().GetActive(), Camera::Track);
        face.SafeSetCameraMode(2);
        EXPECT_EQ(driver->GetCameras().GetActive(), Camera::External);
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.cameraReleases, 2);
    });
}

TEST(GameWorld, LeavingADriveLaterAsksFirstAndTheDriveEndsOnItsThread)
{
    RecordingOwner owner;
    RecordingSource drives;
    {
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
        OnWorld(world, [](GameSessionWorld& w) {
            auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
            ASSERT_NE(driver, nullptr);
            driver->GetDrivingWorld().GetClock().SetGameTime(100.0);
        });
        // N and Escape stay: no close. The prompt is a window over the
        // picture while it is open, its world paused, its keys told under it
        // by the HUD's texts; none of it is a line of the frame.
        for (const int32_t stay : {int32_t('N'), int32_t(VK_ESCAPE)}) {
            world.PostKey(VK_ESCAPE, true, 0);
            OnWorld(world, [](GameSessionWorld& w) {
                auto* driver = static_cast<GameDriverModule*>(w.GetModule());
                ASSERT_TRUE(driver->GetDialogs().HasPrompt());
                DlgWantSaveWindow* window = driver->GetDialogs().GetPromptWindow();
                ASSERT_NE(window, nullptr);
                EXPECT_EQ(window->GetPrompt().GetMessage(), "Leave driving? This session cannot be saved.");
                EXPECT_EQ(window->GetPrompt().GetLayout(), "DlgNoSave.txt") << "leave or cancel, no save";
                EXPECT_GT(window->GetZLevel(), GameReadOutWindow::kZLevel);
                EXPECT_TRUE(driver->GetDrivingWorld().GetClock().IsPaused());
                GameFrame frame;
                ASSERT_TRUE(driver->Draw(frame));
                for (const GameTextLine& line : frame.lines)
                    EXPECT_EQ(line.text.find("Leave driving?"), std::string::npos) << line.text;
                ASSERT_NE(driver->GetHUDTexts(), nullptr);
                const std::vector<GameHUDText>& texts = driver->GetHUDTexts()->GetTexts();
                const auto keys = std::find_if(texts.begin(), texts.end(), [](const GameHUDText& text) {
                    return text.text == "$gamewindow_prompt_keys";
                });
                ASSERT_NE(keys, texts.end());
                EXPECT_GT(keys->y, window->bottom) << "under the window";
            });
            world.PostKey(stay, true, 0);
            world.PostKey(stay, false, 0);
            OnWorld(world, [](GameSessionWorld& w) {
                auto* driver = static_cast<GameDriverModule*>(w.GetModule());
                EXPECT_FALSE(driver->GetDialogs().HasPrompt());
                EXPECT_EQ(driver->GetDialogs().GetPromptWindow(), nullptr);
                w.GetInterfaceLayer()->Update();
                EXPECT_FALSE(driver->GetDrivingWorld().GetClock().IsPaused()) << "the drive runs on";
                GameFrame frame;
                ASSERT_TRUE(driver->Draw(frame));
                for (const GameHUDText& text : driver->GetHUDTexts()->GetTexts())
                    EXPECT_NE(text.text, "$gamewindow_prompt_keys");
            });
            EXPECT_TRUE(owner.Posted().empty());
        }
        // Y leaves.
        world.PostKey(VK_ESCAPE, true, 0);
        world.PostKey('Y', true, 0);
        Settle(world);
        EXPECT_EQ(owner.Posted(), std::vector<std::string>{"close-holvar-interface-module "});
    }
    std::lock_guard<std::mutex> hold(drives.record.mutex);
    EXPECT_TRUE(drives.record.ended);
    EXPECT_EQ(drives.record.madeOn, drives.record.endedOn);
    EXPECT_NE(drives.record.madeOn, std::this_thread::get_id());
}

// The leave prompt's window answers by its buttons, clicked as a user
// does: Cancel stays in the drive, Leave leaves it.
TEST(GameWorld, TheLeavePromptsButtonsAnswerIt)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        driver->GetDrivingWorld().GetClock().SetGameTime(100.0);
    });
    const auto click = [&](const char* id) {
        UIPoint at{-1.0f, -1.0f};
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* driver = static_cast<GameDriverModule*>(w.GetModule());
            DlgWantSaveWindow* window = driver->GetDialogs().GetPromptWindow();
            ASSERT_NE(window, nullptr);
            IElement* button = window->Find(id);
            ASSERT_NE(button, nullptr) << id;
            const UIPoint middle{(button->left + button->right) / 2.0f, (button->top + button->bottom) / 2.0f};
            at = button->ToScreen(middle);
        });
        ASSERT_GE(at.x, 0.0f);
        world.PostPointer(int32_t(at.x), int32_t(at.y), GameInterfaceLayer::kLeftButton);
        world.PostPointer(int32_t(at.x), int32_t(at.y), 0);
        Settle(world);
    };
    world.PostKey(VK_ESCAPE, true, 0);
    click("CNCL");
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr) << "still driving";
        EXPECT_FALSE(driver->GetDialogs().HasPrompt());
        EXPECT_EQ(driver->GetDialogs().GetPromptWindow(), nullptr);
    });
    EXPECT_TRUE(owner.Posted().empty());
    world.PostKey(VK_ESCAPE, true, 0);
    click("DONT");
    EXPECT_EQ(owner.Posted(), std::vector<std::string>{"close-holvar-interface-module "});
}

// The driving module's warnings (a save the session cannot make) are
// notices over the picture, not texts kept unseen: the text in the window,
// OK only, over the HUD's texts and the read-out; its OK closes it and the
// drive goes on. A newer warning takes an older one's place.
TEST(GameWorld, TheDrivesWarningIsANoticeOverThePictureThatItsOKCloses)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    UIPoint ok{-1.0f, -1.0f};
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->GetDialogs().GetWarningWindow(), nullptr);
        driver->GetDialogs().OpenWarning("An older warning.");
        DlgWarningWindow* older = driver->GetDialogs().GetWarningWindow();
        ASSERT_NE(older, nullptr);
        driver->GetDialogs().OpenWarning("This session cannot be saved.");
        DlgWarningWindow* window = driver->GetDialogs().GetWarningWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_NE(window, older);
        EXPECT_TRUE(older->GetWarning().IsClosed());
        auto* message = dynamic_cast<IStatic*>(window->Find("MESS"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(std::string(message->GetText().TextOrEmpty()), "This session cannot be saved.");
        EXPECT_NE(window->GetWarning().GetRightOverlay(), DlgWarning::kCancel) << "a notice: OK only";
        EXPECT_GT(window->GetZLevel(), GameReadOutWindow::kZLevel);
        EXPECT_FALSE(driver->GetDrivingWorld().GetClock().IsPaused());
        IElement* button = window->Find("VW_L");
        ASSERT_NE(button, nullptr);
        ok = button->ToScreen(UIPoint{(button->left + button->right) / 2.0f, (button->top + button->bottom) / 2.0f});
    });
    ASSERT_GE(ok.x, 0.0f);
    world.PostPointer(int32_t(ok.x), int32_t(ok.y), GameInterfaceLayer::kLeftButton);
    world.PostPointer(int32_t(ok.x), int32_t(ok.y), 0);
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr) << "still driving";
        EXPECT_EQ(driver->GetDialogs().GetWarningWindow(), nullptr);
    });
    EXPECT_TRUE(owner.Posted().empty());
}

// The drive world's script exceptions reach the HUD at the next step: its
// notice's icon shows over the picture, and a click on it opens the
// exception dialog over the picture,
// listing the drive's log and holding the log's dialog flag while open. Its
// close button lets the HUD open another; only a changed log shows the
// notice again.
TEST(GameWorld, TheDrivesScriptExceptionsShowTheHUDsNoticeWhoseClickOpensTheirDialog)
{
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    UIPoint iconAt{-1.0f, -1.0f};
    const auto hudOf = [](GameSessionWorld& w) -> HolvarDriverInterfaceHUD& {
        return *static_cast<GameDriverModule*>(w.GetModule())->GetInterface().GetHUD();
    };
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        driver->Step(GameSessionWorld::kTickSeconds);
        EXPECT_FALSE(hudOf(w).IsExceptionNoticeVisible());
        hudOf(w).OnChildEvent("EXCP", 1);
        EXPECT_EQ(driver->GetDialogs().GetExceptionWindow(), nullptr) << "an empty log has no dialog yet";
        hudOf(w).OnChildEvent("EXCP", 0);
    });
    OnWorld(world, [&](GameSessionWorld& w) {
        // The log changes on the world's thread: the world ticks on its own,
        // and a tick between the change and the look would be the next step.
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            drives.record.exceptions = {{"Script failed", "in Init, line 3", 2}, {"Bad index", "line 9", 1}};
            drives.record.exceptionDialogOpen.clear();
        }
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        EXPECT_FALSE(hudOf(w).IsExceptionNoticeVisible()) << "not before the next step";
        DlgExceptionNotify* notice = driver->GetDialogs().GetExceptionNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_FALSE(notice->IsVisible());
        driver->Step(GameSessionWorld::kTickSeconds);
        ASSERT_TRUE(hudOf(w).IsExceptionNoticeVisible());
        // The notice's icon over the picture, where the HUD puts it.
        EXPECT_TRUE(notice->IsVisible());
        EXPECT_EQ(notice->GetZLevel(), GameDrivingDialogs::kNoticeZLevel);
        const float width = w.GetInterfaceLayer()->GetWindowSystem().Width();
        const float height = w.GetInterfaceLayer()->GetWindowSystem().Height();
        EXPECT_EQ((std::vector<float>{notice->left, notice->top, notice->right, notice->bottom}),
                  (std::vector<float>{width - 38.0f, height - 220.0f, width - 6.0f, height - 188.0f}));
        iconAt = UIPoint{(notice->left + notice->right) / 2.0f, (notice->top + notice->bottom) / 2.0f};
    });
    // The user clicks the icon: the icon's click, not the picture's behind it.
    ASSERT_GE(iconAt.x, 0.0f);
    world.PostPointer(int32_t(iconAt.x), int32_t(iconAt.y), GameInterfaceLayer::kLeftButton);
    world.PostPointer(int32_t(iconAt.x), int32_t(iconAt.y), 0);
    Settle(world);
    {
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_TRUE(drives.record.clicks.empty());
    }
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        EXPECT_FALSE(hudOf(w).IsExceptionNoticeVisible());
        EXPECT_FALSE(driver->GetDialogs().GetExceptionNotice()->IsVisible());
        EXPECT_TRUE(hudOf(w).IsExceptionDialogOpen());
        DlgExceptionWindow* window = driver->GetDialogs().GetExceptionWindow();
        ASSERT_NE(window, nullptr);
        std::vector<std::string> rows;
        for (const DlgException::Row& row : window->GetDialog().GetRows())
            rows.push_back(row.label);
        EXPECT_EQ(rows, (std::vector<std::string>{"Script failed (2)", "Bad index"}));
        EXPECT_GT(window->GetZLevel(), GameReadOutWindow::kZLevel);
        // One at a time.
        EXPECT_FALSE(driver->GetDialogs().OpenScriptExceptions({}));
        const auto click = [window](const char* id) {
            IElement* button = window->Find(id);
            ASSERT_NE(button, nullptr) << id;
            button->OnChildEvent(button, 1);
        };
        click("MORE");
        EXPECT_EQ(window->GetDialog().GetText(), "Script failed\r\n\r\nin Init, line 3");
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            EXPECT_EQ(drives.record.exceptionDialogOpen, (std::vector<bool>{true}));
        }
        click("CLOS");
        w.GetInterfaceLayer()->Update();
    });
    Settle(world);
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr) << "still driving";
        EXPECT_EQ(driver->GetDialogs().GetExceptionWindow(), nullptr);
        EXPECT_FALSE(hudOf(w).IsExceptionDialogOpen());
        driver->Step(GameSessionWorld::kTickSeconds);
        EXPECT_FALSE(hudOf(w).IsExceptionNoticeVisible()) << "the same log again";
    });
    {
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.exceptionDialogOpen, (std::vector<bool>{true, false}));
        drives.record.exceptions[1].count = 3;
    }
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        driver->Step(GameSessionWorld::kTickSeconds);
        EXPECT_TRUE(hudOf(w).IsExceptionNoticeVisible()) << "a repeat changes the log";
        EXPECT_TRUE(driver->GetDialogs().GetExceptionNotice()->IsVisible());
    });
}

TEST(GameWorld, ThePauseCommandStopsTheDriveAndTheHUDSaysSo)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    world.PostKey('P', true, 0);
    world.PostKey('P', false, 0);
    int32_t before = 0;
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        EXPECT_TRUE(driver->GetDrivingWorld().GetClock().IsPaused());
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            before = drives.record.steps;
        }
        driver->Step(GameSessionWorld::kTickSeconds);
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.steps, before); // paused: the drive stands still
        // Its world's scripts alone still run, their clock standing.
        ASSERT_FALSE(drives.record.scriptSteps.empty());
        EXPECT_EQ(drives.record.scriptSteps.back(), 0.0f);
    });
    // The HUD's caption is its text window's, in the middle of the view, not a line of the frame.
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        GameFrame frame;
        ASSERT_TRUE(driver->Draw(frame));
        for (const GameTextLine& line : frame.lines)
            EXPECT_NE(line.text, "Paused");
        ASSERT_NE(driver->GetHUDTexts(), nullptr);
        const std::vector<GameHUDText>& texts = driver->GetHUDTexts()->GetTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "Paused");
        EXPECT_EQ(texts[0].font, "font21");
        EXPECT_FLOAT_EQ(texts[0].scale, 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(texts[0].alpha, 1.0f);
        const float width = GameHUDTextWindow::MeasureText("font21", "Paused");
        EXPECT_GT(width, 0.0f);
        const float screen = float(w.GetInterfaceLayer()->GetWindowSystem().right);
        EXPECT_FLOAT_EQ(texts[0].x, 10.0f + screen / 2.0f - width / 4.0f) << "measured as the font draws it";
    });
    world.PostKey('P', true, 0);
    world.PostKey('P', false, 0);
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        EXPECT_FALSE(driver->GetDrivingWorld().GetClock().IsPaused());
        size_t scriptSteps = 0;
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            before = drives.record.steps;
            scriptSteps = drives.record.scriptSteps.size();
        }
        driver->Step(GameSessionWorld::kTickSeconds);
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.steps, before + 1);
        EXPECT_EQ(drives.record.scriptSteps.size(), scriptSteps) << "the drive's step runs its scripts itself";
    });
}

TEST(GameWorld, QuitOrACloseRequestClosesTheWindowExactlyOnce)
{
    for (const bool byMenu : {true, false}) {
        RecordingOwner owner;
        RecordingSource drives;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        if (byMenu) {
            world.PostKey(VK_DOWN, true, 0);
            world.PostKey(VK_RETURN, true, 0);
            world.PostKey(VK_RETURN, true, 0); // chosen already: nothing more
        } else {
            ASSERT_TRUE(world.Post([](GameWorld& w) { w.RequestClose(); }));
        }
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.RequestClose(); }));
        Settle(world);
        EXPECT_EQ(owner.Posted(), std::vector<std::string>{"close-holvar-interface-module close-window"}) << byMenu;
        EXPECT_EQ(drives.record.opened, 0);
    }
}

// A gameplay menu's commands: a route or a session loaded goes to the drive
// source, and the driving interface then drives it (the driving interface
// before anything was loaded is refused); a saved game loaded, then the
// driving interface, resumes it, and a session loaded after it is driven
// instead.
TEST(GameWorld, AGameplayMenusCommandsLoadTheirRouteOrSessionAndDriveIt)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    using Kind = GSOMenuCommand::Kind;
    const KUID route(100, 2, 0), session(100, 3, 0), savedGame(100, 7, 0), null = KUID::Null();
    struct Case
    {
        const char* name;
        std::vector<GSOMenuCommand> commands;
        std::vector<bool> answers;
        std::vector<std::pair<KUID, KUID>> contents; // what reached the drive source
        int opened;                                  // drives opened
        std::vector<KUID> resumed;
    };
    const Case cases[] = {
        {"a route",
         {{Kind::LoadRoute, route}, {Kind::LoadDriverUserInterface, null}},
         {true, true},
         {{route, null}},
         1,
         {}},
        {"a session",
         {{Kind::LoadSession, session}, {Kind::LoadDriverUserInterface, null}},
         {true, true},
         {{null, session}},
         1,
         {}},
        {"nothing loaded", {{Kind::LoadDriverUserInterface, null}, {Kind::LoadRoute, null}}, {false, false}, {}, 0, {}},
        {"a saved game, then a session",
         {{Kind::LoadDriverSavedSession, savedGame},
          {Kind::LoadSession, GameMenuServices::kDriveTile},
          {Kind::LoadDriverUserInterface, null}},
         {true, true, true},
         {{null, GameMenuServices::kDriveTile}},
         1,
         {}},
        {"a saved game",
         {{Kind::LoadDriverSavedSession, savedGame}, {Kind::LoadDriverUserInterface, null}},
         {true, true},
         {},
         1,
         {savedGame}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            drives.contents.clear();
            drives.record.opened = 0;
        }
        drives.resumed.clear();
        OnWorld(world, [&c](GameSessionWorld& w) {
            auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
            ASSERT_NE(menu, nullptr);
            std::vector<bool> answers;
            for (const GSOMenuCommand& command : c.commands)
                answers.push_back(menu->GetServices().RunCommand(command));
            EXPECT_EQ(answers, c.answers);
        });
        Settle(world);
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.contents, c.contents);
        EXPECT_EQ(drives.record.opened, c.opened);
        EXPECT_EQ(drives.resumed, c.resumed);
    }
    OnWorld(world, [](GameSessionWorld& w) { EXPECT_NE(dynamic_cast<GameDriverModule*>(w.GetModule()), nullptr); });
}

// A gameplay menu's command for another menu: a new main menu replaces the
// one whose script asked, after the script's step (one that is not
// installed leaves the new menu's tiles).
TEST(GameWorld, AGameplayMenusMenuCommandReplacesTheMainMenu)
{
    const UsersSettingsKept kept;
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    const GameModule* first = nullptr;
    EngineLogCapture log;
    OnWorld(world, [&first](GameSessionWorld& w) {
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        first = menu;
        EXPECT_TRUE(
            menu->GetServices().RunCommand({GSOMenuCommand::Kind::LoadMenuUserInterface, KUID(400, 990054, 0)}));
        EXPECT_EQ(w.GetModule(), menu) << "not inside the script's step";
    });
    Settle(world);
    OnWorld(world, [&first](GameSessionWorld& w) {
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(static_cast<const GameModule*>(menu), first) << "a new main menu";
        EXPECT_EQ(menu->GetInterface().GetActive(), nullptr);
    });
    EXPECT_EQ(log.Count("<kuid:400:990054> is no installed gameplay menu"), 1u);
}

// The last gameplay menu asked for is kept as the "last-menu" user setting of
// "interface", and the null KUID opens the one kept (here not installed, so
// the tiles show and the log names it); without loaded settings nothing is
// read or kept, and the menu shows at once.
TEST(GameWorld, AMenuAskedForIsKeptAsTheLastMenuAndTheNullKUIDOpensIt)
{
    const UsersSettingsKept kept;
    AssetIndex::Global().LoadSettings(TagContainer::MakeNew());
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    const auto tilesShow = [](GameSessionWorld& w) {
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetInterface().GetActive(), nullptr);
    };
    const KUID kept1(400, 990061, 0), kept2(400, 990062, 3);
    struct Step
    {
        std::string asked;
        KUID stored;         // "last-menu" afterwards
        const char* logLine; // a line the load writes (empty: none expected)
    };
    const Step steps[] = {
        {"", KUID::Null(), ""},
        {"<kuid:400:990061>", kept1, "<kuid:400:990061> is no installed gameplay menu"},
        {"", kept1, "the last menu <kuid:400:990061> is not installed"},
        {"<kuid2:400:990062:3>", kept2, "<kuid2:400:990062:3> is no installed gameplay menu"},
        {"not a kuid", kept2, "'not a kuid' is no KUID"},
        {"", kept2, "the last menu <kuid2:400:990062:3> is not installed"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("asked '" + step.asked + "'");
        EngineLogCapture log;
        const std::string asked = step.asked;
        ASSERT_TRUE(world.Post([asked](GameWorld& w) { w.LoadMenuUserInterface(asked); }));
        OnWorld(world, tilesShow);
        EXPECT_EQ(KOBGetSettingKUID("interface", "last-menu"), step.stored);
        if (*step.logLine) {
            EXPECT_EQ(log.Count(step.logLine), 1u);
        }
        EXPECT_EQ(log.Count("the last menu"), *step.logLine && step.asked.empty() ? 1u : 0u);
    }

    // Settings not loaded: the menu neither waits for them nor keeps the KUID.
    AssetIndex::Global().UnloadSettings();
    EngineLogCapture log;
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface("<kuid:400:990063>"); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    OnWorld(world, tilesShow);
    EXPECT_EQ(log.Count("were not loaded within"), 0u) << "the menu waited for the settings";
    EXPECT_EQ(log.Count("the last menu"), 0u);
    AssetIndex::Global().LoadSettings(TagContainer::MakeNew());
    EXPECT_TRUE(KOBGetSettingKUID("interface", "last-menu").IsNull());
}

TEST(GameWorld, ADriveThatCannotOpenLeavesTheMenuWithItsReason)
{
    RecordingOwner owner;
    RecordingSource drives;
    drives.failure = "the route is not installed";
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    world.PostKey(VK_RETURN, true, 0);
    Settle(world);
    EXPECT_TRUE(owner.WaitForLine("The drive could not start: the route is not installed"));
    OnWorld(world, [](GameSessionWorld& w) {
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetSelected(), GameMainMenu::Entry::Drive);
    });
}

TEST(GameWorld, AnEndingWorldRunsTheJobsQueuedBeforeItEnds)
{
    RecordingOwner owner;
    RecordingSource drives;
    auto world = std::make_unique<GameSessionWorld>(owner, drives, &Localise);
    int ran = 0;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(world->Post([&ran](GameWorld&) { ++ran; }));
    world.reset();
    EXPECT_EQ(ran, 50);
}

// The picture's pixel at (x, y).
std::array<int, 3> PixelAt(const drive::DrivePicture& picture, int32_t x, int32_t y)
{
    const size_t i = (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
    return {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
}

// Pixels of a region that differ from a colour.
int CountUnlike(const drive::DrivePicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                std::array<int, 3> colour)
{
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (PixelAt(picture, x, y) != colour)
                ++n;
    return n;
}

// The installation's layouts and string table with faces of fixed metrics:
// the in-game windows are laid out and their text drawn as in the program.
class GameInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        AppClock::Set(10.0);
    }
    void TearDown() override { FontManager::Get().ResetForTests(); }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
};

TEST_F(GameInterfaceTest, TheMenuBarIsDrawnOverTheFrameAndAPressOnMenuOpensItsMenuThere)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    const std::array<int, 3> background{0x10, 0x18, 0x20};
    GameFrame frame;
    ASSERT_TRUE(owner.WaitForFrame([](const GameFrame& f) { return f.picture.width == 1024; }, &frame));
    ASSERT_EQ(frame.picture.height, 768);
    OnWorld(world, [](GameSessionWorld& w) {
        ASSERT_NE(w.GetInterfaceLayer(), nullptr);
        DlgMenuBar* bar = w.GetInterfaceLayer()->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_FLOAT_EQ(bar->GetReservedHeight(), 36.0f);
        EXPECT_FALSE(bar->IsMenuOpen());
        // The Menu button's tooltip would stand below the strip, where this looks for the menu.
        ASSERT_NE(w.GetInterfaceLayer()->GetToolTip(), nullptr);
        w.GetInterfaceLayer()->GetToolTip()->SetVisible(false);
    });

    // The strip's band across the top: its colour at 90 % over the menu's background.
    const float* band = DlgMenuBar::kBandColour;
    for (const int32_t x : {0, 500, 1023}) {
        const std::array<int, 3> got = PixelAt(frame.picture, x, 2);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[size_t(c)], band[c] * 0.9f * 255.0f + float(background[size_t(c)]) * 0.1f, 1.5f)
                << "x " << x << " channel " << c;
    }
    // Below the strip the picture is the menu's own: its background and the drive tile's box, drawn in.
    EXPECT_EQ(PixelAt(frame.picture, 500, 36), background);
    EXPECT_TRUE(frame.boxes.empty());
    MenuRect tile;
    OnWorld(world, [&tile](GameSessionWorld& w) {
        tile = static_cast<GameMainMenu*>(w.GetModule())->GetServices().GetDriveTile()->GetRect();
    });
    const std::array<int, 3> tileColour = PixelAt(frame.picture, int32_t(tile.x0) + 2, int32_t(tile.y0) + 2);
    EXPECT_NE(tileColour, background);
    EXPECT_EQ(CountUnlike(frame.picture, int32_t(tile.x0), int32_t(tile.y0), int32_t(tile.x1), int32_t(tile.y1),
                          tileColour),
              0);
    EXPECT_EQ(CountUnlike(frame.picture, 0, 36, int32_t(tile.x0), 768, background), 0);
    EXPECT_EQ(CountUnlike(frame.picture, int32_t(tile.x1), 36, 1024, 768, background), 0);
    // The Menu button's label in white glyphs (10-128 by 6-31), and nothing so bright elsewhere on the strip.
    int label = 0, elsewhere = 0;
    for (int32_t y = 0; y < 36; ++y)
        for (int32_t x = 0; x < 1024; ++x)
            if (PixelAt(frame.picture, x, y) == std::array<int, 3>{255, 255, 255})
                ++((x >= 10 && x < 128 && y >= 6 && y < 31) ? label : elsewhere);
    EXPECT_GE(label, 4 * 5 * 3) << "four glyphs of the label";
    EXPECT_EQ(elsewhere, 0);
    // The title moves below the strip.
    const auto title = std::find_if(frame.lines.begin(), frame.lines.end(),
                                    [](const GameTextLine& l) { return l.text == "Vosk"; });
    ASSERT_NE(title, frame.lines.end());
    EXPECT_GE(title->y, 36);

    // A press and release on the Menu button: its menu opens and is drawn below the strip.
    owner.ForgetFrames();
    world.PostPointer(60, 18, GameInterfaceLayer::kLeftButton);
    world.PostPointer(60, 18, 0);
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) { EXPECT_TRUE(w.GetInterfaceLayer()->GetMenuBar()->IsMenuOpen()); });
    ASSERT_TRUE(owner.WaitForFrame(
        [&](const GameFrame& f) {
            return f.picture.width == 1024 && CountUnlike(f.picture, 0, 36, int32_t(tile.x0), 768, background) > 0;
        },
        &frame));
    EXPECT_GT(CountUnlike(frame.picture, 0, 36, int32_t(tile.x0), 400, background), 50);
    // Escape closes the open menu; the main menu module does not see it (it would quit).
    owner.ForgetFrames();
    world.PostKey(VK_ESCAPE, true, 0);
    world.PostKey(VK_ESCAPE, false, 0);
    ASSERT_TRUE(owner.WaitForFrame([&](const GameFrame& f) {
        return f.picture.width == 1024 && CountUnlike(f.picture, 0, 36, int32_t(tile.x0), 768, background) == 0;
    }));
    OnWorld(world, [](GameSessionWorld& w) { EXPECT_FALSE(w.GetInterfaceLayer()->GetMenuBar()->IsMenuOpen()); });
    EXPECT_TRUE(owner.Posted().empty());

    // Opened again, a press away from the menu takes its focus, and it closes.
    // The menu takes the focus in the first frame that draws it: a frame kept
    // from before the Escape still shows it open, and a press away sent after
    // that one would come before the menu has the focus to lose.
    owner.ForgetFrames();
    world.PostPointer(60, 18, GameInterfaceLayer::kLeftButton);
    world.PostPointer(60, 18, 0);
    Settle(world);
    ASSERT_TRUE(owner.WaitForFrame([&](const GameFrame& f) {
        return f.picture.width == 1024 && CountUnlike(f.picture, 0, 36, int32_t(tile.x0), 768, background) > 0;
    }));
    OnWorld(world, [](GameSessionWorld& w) {
        const ContextualMenu* menu = w.GetInterfaceLayer()->GetMenuBar()->GetOpenMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(w.GetInterfaceLayer()->GetWindowSystem().GetFocusChild(), menu);
    });
    owner.ForgetFrames();
    world.PostPointer(700, 400, GameInterfaceLayer::kLeftButton);
    world.PostPointer(700, 400, 0);
    ASSERT_TRUE(owner.WaitForFrame([&](const GameFrame& f) {
        return f.picture.width == 1024 && CountUnlike(f.picture, 0, 36, int32_t(tile.x0), 768, background) == 0;
    }));
    OnWorld(world, [](GameSessionWorld& w) { EXPECT_FALSE(w.GetInterfaceLayer()->GetMenuBar()->IsMenuOpen()); });
    EXPECT_EQ(CountUnlike(frame.picture, 600, 200, 1024, 768, background), 0) << "the menu stays by its button";

    // Its last row, Exit Game (four rows and the separator below the list's top), asks the
    // game window to close, once the press that opened the menu is half a second past.
    world.PostPointer(60, 18, GameInterfaceLayer::kLeftButton);
    world.PostPointer(60, 18, 0);
    Settle(world);
    AppClock::Advance(1.0);
    const int32_t exitRow = 36 + 4 + 4 * int32_t(IMenuList::kRowHeight) + int32_t(IMenuList::kSeparatorHeight) + 5;
    // Kept from here: the frame without the menu may come before the test looks.
    owner.ForgetFrames();
    world.PostPointer(60, exitRow, GameInterfaceLayer::kLeftButton);
    world.PostPointer(60, exitRow, 0);
    Settle(world);
    EXPECT_EQ(owner.Posted(), std::vector<std::string>{"Close "});
    // The chosen menu closes.
    EXPECT_TRUE(owner.WaitForFrame([&](const GameFrame& f) {
        return f.picture.width == 1024 && CountUnlike(f.picture, 0, 36, int32_t(tile.x0), 768, background) == 0;
    }));
}

// The menu bar's exit waits while an open window refuses to close (a
// want-save prompt not yet answered) and goes on once it has: "Leave
// without saving" lets the game window close, and so does a prompt's
// cancel, which closes the prompt that refused.
TEST_F(GameInterfaceTest, TheMenuBarsExitWaitsForAnOpenPromptsAnswer)
{
    for (const char* answer : {"DONT", "CNCL"}) {
        SCOPED_TRACE(answer);
        RecordingOwner owner;
        RecordingSource drives;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        DlgWantSaveWindow* prompt = nullptr;
        OnWorld(world, [&prompt](GameSessionWorld& w) {
            GameInterfaceLayer& layer = *w.GetInterfaceLayer();
            prompt = new DlgWantSaveWindow(&layer.GetWindowSystem(), nullptr, "Save the route?", {}, true);
            EXPECT_FALSE(layer.CanCloseAll());
            layer.GetMenuBar()->RequestClose();
        });
        Settle(world);
        EXPECT_TRUE(owner.Posted().empty()) << "no close while the prompt waits";
        // The bar tries again on each frame it draws.
        OnWorld(world, [&](GameSessionWorld& w) { w.GetInterfaceLayer()->GetMenuBar()->UpdateFrame(); });
        Settle(world);
        EXPECT_TRUE(owner.Posted().empty()) << "still none while the prompt waits";
        OnWorld(world, [&](GameSessionWorld& w) {
            IElement* button = prompt->Find(answer);
            ASSERT_NE(button, nullptr);
            button->OnChildEvent(button, 1);
            w.GetInterfaceLayer()->Update();
            w.GetInterfaceLayer()->GetMenuBar()->UpdateFrame();
        });
        Settle(world);
        EXPECT_EQ(owner.Posted(), std::vector<std::string>{"Close "});
        OnWorld(world, [](GameSessionWorld& w) { EXPECT_TRUE(w.GetInterfaceLayer()->CanCloseAll()); });
    }
}

TEST_F(GameInterfaceTest, TheMenuBarsNewLauncherWindowGoesToTheProgramsMainThread)
{
    struct Row
    {
        int32_t row;
        const char* posted;
    };
    // The menu's rows from its top (36) below the list's 4-pixel band: Options, New Launcher Window, Login Details.
    const Row rows[] = {{1, "application-command new-launch-window"}};
    for (const Row& r : rows) {
        RecordingOwner owner;
        RecordingSource drives;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        world.PostPointer(60, 18, GameInterfaceLayer::kLeftButton);
        world.PostPointer(60, 18, 0);
        Settle(world);
        AppClock::Advance(1.0);
        const int32_t y = 36 + 4 + r.row * int32_t(IMenuList::kRowHeight) + 5;
        world.PostPointer(60, y, GameInterfaceLayer::kLeftButton);
        world.PostPointer(60, y, 0);
        Settle(world);
        EXPECT_EQ(owner.Posted(), std::vector<std::string>{r.posted}) << r.row;
    }
}

// The help pop-ups open in the game world's window system.
std::vector<DlgHelpPopupWindow*> OpenHelpPopups(GameSessionWorld& w)
{
    std::vector<DlgHelpPopupWindow*> open;
    UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
    for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
        if (auto* popup = dynamic_cast<DlgHelpPopupWindow*>(child); popup && !popup->IsWindowClosed())
            open.push_back(popup);
    return open;
}

// The main menu's gameplay-menu scripts run outside a world: their
// Interface's help pop-ups open in the game world's window system, over the
// menu, and are drawn over its frame.
TEST_F(GameInterfaceTest, TheMainMenusScriptHelpPopUpsOpenInTheGameWorldsWindowsOverTheMenu)
{
    // Settings of its own: no pop-up silenced.
    AssetIndex::Global().StartEmptySettings();
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    GameFrame before;
    ASSERT_TRUE(owner.WaitForFrame([](const GameFrame& f) { return f.picture.width == 1024; }, &before));
    IRect2 box;
    OnWorld(world, [&box](GameSessionWorld& w) {
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        AppGameplayMenus& menus = menu->GetServices().GetMenus();
        menus.MakeContext();
        ASSERT_NE(menus.GetInterface(), nullptr);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(menus.GetInterfaceHost().GetDisplaySize(width, height));
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 768);
        menus.GetInterfaceHost().ShowHelpPopup("Choose a tile to begin.", KUID(400, 8420, 0), "tiles", 300.0f,
                                               150.0f);
        const std::vector<DlgHelpPopupWindow*> open = OpenHelpPopups(w);
        ASSERT_EQ(open.size(), 1u);
        box = IRect2(open[0]->left, open[0]->top, open[0]->right, open[0]->bottom);
        EXPECT_NEAR((box.left + box.right) / 2.0f, 512.0f, 0.5f);
    });
    // Drawn over the menu (its frame and text; the menu shows through): its
    // box differs from the menu's frame, and nothing outside it does.
    const auto changed = [&before](const GameFrame& f, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += PixelAt(f.picture, x, y) != PixelAt(before.picture, x, y) ? 1 : 0;
        return n;
    };
    const int32_t x0 = int32_t(box.left), y0 = int32_t(box.top), x1 = int32_t(box.right), y1 = int32_t(box.bottom);
    GameFrame after;
    int32_t most = 0;
    ASSERT_TRUE(owner.WaitForFrame(
        [&](const GameFrame& f) {
            if (f.picture.width != 1024 || f.picture.height != 768)
                return false;
            most = std::max(most, changed(f, x0, y0, x1, y1));
            return most > 500;
        },
        &after))
        << "the pop-up is drawn over the menu: " << most << " of " << (x1 - x0) * (y1 - y0) << " at " << x0 << ","
        << y0 << "-" << x1 << "," << y1;
    EXPECT_EQ(changed(after, 0, 36, 1024, y0), 0) << "above it, below the menu bar";
    EXPECT_EQ(changed(after, 0, y1, 1024, 768), 0) << "below it";
    OnWorld(world, [](GameSessionWorld& w) {
        UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
        for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
            if (auto* popup = dynamic_cast<DlgHelpPopupWindow*>(child))
                popup->Close();
        w.GetInterfaceLayer()->Update();
    });
}

// An installed gameplay-menu asset's own script, run by the program's script
// classes, calls Interface.ShowHelpPopup as its tile is clicked open: the
// pop-up, with the script's text, opens in the game world's windows over the
// main menu and is drawn in its frame; once the user asked not to see it
// again, opening the menu shows none.
TEST_F(GameInterfaceTest, AnInstalledGameplayMenusScriptShowsItsHelpPopUpWhenItsTileIsClickedOpen)
{
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
        EXPECT_EQ(classestest::RunInAProcessOfItsOwn(), 0) << "run alone, in a process of its own";
        return;
    }
    CLASSES_NEEDS_FRESH_PROCESS();
    const KUID kHelpMenu(400, 990070, 0);
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    ASSERT_TRUE(vosktest::SpecAssetDatabase::Ensure(VOSK_WIRING_FIXTURES, {"helpmenu"}, nullptr).Ready());
    KOBInvalidateSpecResolution();
    ASSERT_TRUE(gametest::StartInstalledScriptClasses());
    AssetIndex::Global().StartEmptySettings();

    for (const bool silenced : {false, true}) {
        RecordingOwner owner;
        RecordingSource drives;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        GameFrame before;
        ASSERT_TRUE(owner.WaitForFrame([](const GameFrame& f) { return f.picture.width == 1024; }, &before));
        Settle(world);
        MenuRect tile;
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
            ASSERT_NE(menu, nullptr);
            const GameScriptMenuTile* shown = menu->GetServices().FindScriptTile(kHelpMenu);
            ASSERT_NE(shown, nullptr) << "the installed menu has a tile";
            EXPECT_EQ(shown->GetMode(), 1);
            tile = shown->GetRect();
            EXPECT_TRUE(OpenHelpPopups(w).empty());
        });
        ASSERT_GT(tile.x1, tile.x0);
        const int32_t x = int32_t((tile.x0 + tile.x1) / 2.0f), y = int32_t((tile.y0 + tile.y1) / 2.0f);
        world.PostPointer(x, y, GameInterfaceLayer::kLeftButton);
        world.PostPointer(x, y, 0);
        Settle(world);
        IRect2 box;
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
            ASSERT_NE(menu, nullptr);
            const GameScriptMenuTile* opened = menu->GetServices().FindScriptTile(kHelpMenu);
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(opened->GetMode(), 2) << "opened by the click";
            const std::vector<DlgHelpPopupWindow*> open = OpenHelpPopups(w);
            if (silenced) {
                EXPECT_TRUE(open.empty()) << "the user asked not to see it again";
                return;
            }
            ASSERT_EQ(open.size(), 1u);
            ASSERT_NE(open[0]->GetTextElement(), nullptr);
            EXPECT_STREQ(open[0]->GetTextElement()->GetText().Text(), "This menu only shows its help.");
            box = IRect2(open[0]->left, open[0]->top, open[0]->right, open[0]->bottom);
            EXPECT_NEAR((box.left + box.right) / 2.0f, 512.0f, 0.5f);
        });
        if (silenced)
            break;
        // Drawn in the window's frame: its box is no longer the menu's picture.
        int32_t most = 0;
        ASSERT_TRUE(owner.WaitForFrame([&](const GameFrame& f) {
            if (f.picture.width != 1024 || f.picture.height != 768)
                return false;
            int32_t n = 0;
            for (int32_t py = int32_t(box.top); py < int32_t(box.bottom); ++py)
                for (int32_t px = int32_t(box.left); px < int32_t(box.right); ++px)
                    n += PixelAt(f.picture, px, py) != PixelAt(before.picture, px, py) ? 1 : 0;
            most = std::max(most, n);
            return most > 500;
        })) << "the pop-up is drawn: " << most;
        OnWorld(world, [&](GameSessionWorld& w) {
            for (DlgHelpPopupWindow* popup : OpenHelpPopups(w))
                popup->Close();
            w.GetInterfaceLayer()->Update();
        });
        // Not again: what the pop-up's "DONT", ticked as it closes, stores.
        HelpPopup::MarkShown(std::string(kHelpMenu.ToString().TextOrEmpty()), "opened");
    }
    AssetIndex::Global().DeleteSettingsSection(HelpPopup::kSection);
}

TEST_F(GameInterfaceTest, TheHelpMenusFirstEntryOpensTheHelpPageOfTheModuleThatRuns)
{
    struct Case
    {
        bool driving;
        const char* page;
    };
    const Case cases[] = {{false, "Menu"}, {true, "Driver"}};
    for (const Case& c : cases) {
        RecordingOwner owner;
        RecordingSource drives;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([&c](GameWorld& w) {
            if (c.driving)
                static_cast<GameSessionWorld&>(w).StartDrive();
            else
                w.LoadMenuUserInterface("");
        }));
        // The help button at the strip's right end; its menu opens kept inside the screen.
        world.PostPointer(995, 18, GameInterfaceLayer::kLeftButton);
        world.PostPointer(995, 18, 0);
        Settle(world);
        float menuLeft = 0.0f;
        OnWorld(world, [&menuLeft](GameSessionWorld& w) {
            DlgMenuBar* bar = w.GetInterfaceLayer()->GetMenuBar();
            ASSERT_TRUE(bar->IsMenuOpen());
            menuLeft = bar->GetOpenMenu()->left;
        });
        AppClock::Advance(1.0);
        const int32_t y = 36 + 4 + 5;
        world.PostPointer(int32_t(menuLeft) + 40, y, GameInterfaceLayer::kLeftButton);
        world.PostPointer(int32_t(menuLeft) + 40, y, 0);
        Settle(world);
        EXPECT_EQ(owner.Posted(), std::vector<std::string>{std::string("application-command open-url ") +
                                                           HelpAddress::HelpPage(c.page)})
            << c.page;
    }
}

TEST_F(GameInterfaceTest, AchievementsWithoutAnAccountShowsAWarningDialogDrawnOverTheFrame)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    const std::array<int, 3> background{0x10, 0x18, 0x20};
    world.PostPointer(60, 18, GameInterfaceLayer::kLeftButton);
    world.PostPointer(60, 18, 0);
    Settle(world);
    AppClock::Advance(1.0);
    // The fourth row, Achievements: this program has none to show, so the bar warns.
    // The frames from here on are kept: the one that shows the warning may come at once.
    owner.ForgetFrames();
    const int32_t y = 36 + 4 + 3 * int32_t(IMenuList::kRowHeight) + 5;
    world.PostPointer(60, y, GameInterfaceLayer::kLeftButton);
    world.PostPointer(60, y, 0);
    Settle(world);
    IElement* warning = nullptr;
    OnWorld(world, [&warning](GameSessionWorld& w) {
        UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
        for (IElement* c = system.FirstChild(); c; c = c->NextSibling())
            if (dynamic_cast<DlgWarningWindow*>(c))
                warning = c;
    });
    ASSERT_NE(warning, nullptr);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    OnWorld(world, [&](GameSessionWorld&) {
        x0 = warning->left, y0 = warning->top, x1 = warning->right, y1 = warning->bottom;
    });
    ASSERT_LT(x0, x1);
    EXPECT_GE(y0, 36.0f) << "below the menu bar";
    // Its text is drawn inside its rectangle over the menu's background.
    GameFrame frame;
    ASSERT_TRUE(owner.WaitForFrame(
        [&](const GameFrame& f) {
            return f.picture.width == 1024 &&
                   CountUnlike(f.picture, int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), background) > 20;
        },
        &frame));
    EXPECT_TRUE(owner.Posted().empty());
}

// While driving, Achievements asks the drive's achievements library for its
// window; the bar warns only when it could not show one.
TEST_F(GameInterfaceTest, AchievementsWhileDrivingAsksTheDrivesLibraryAndWarnsOnlyWhenItCouldNotShowItsWindow)
{
    struct Case
    {
        bool shown;
        bool warned;
    };
    const Case cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        RecordingOwner owner;
        RecordingSource drives;
        drives.record.achievementsShown = c.shown;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
        Settle(world);
        world.PostPointer(60, 18, GameInterfaceLayer::kLeftButton);
        world.PostPointer(60, 18, 0);
        Settle(world);
        AppClock::Advance(1.0);
        const int32_t y = 36 + 4 + 3 * int32_t(IMenuList::kRowHeight) + 5;
        world.PostPointer(60, y, GameInterfaceLayer::kLeftButton);
        world.PostPointer(60, y, 0);
        Settle(world);
        int warnings = 0;
        OnWorld(world, [&warnings](GameSessionWorld& w) {
            EXPECT_NE(dynamic_cast<GameDriverModule*>(w.GetModule()), nullptr);
            UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
            for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
                warnings += dynamic_cast<DlgWarningWindow*>(child) != nullptr;
        });
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            EXPECT_EQ(drives.record.achievementsAsked, 1) << c.shown;
        }
        EXPECT_EQ(warnings, c.warned ? 1 : 0) << c.shown;
    }
}

// While driving, the pointer below the menu bar goes to the windows the
// drive world's scripts opened over its picture, with the buttons held; over
// the bar it stays the bar's.
TEST_F(GameInterfaceTest, WhileDrivingThePointerBelowTheBarReachesTheDriveWorldsWindows)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    Settle(world);
    world.PostPointer(300, 200, GameInterfaceLayer::kLeftButton);
    world.PostPointer(310, 205, 0);
    world.PostPointer(60, 5, 0);
    Settle(world);
    std::lock_guard<std::mutex> hold(drives.record.mutex);
    using P = DriveRecord::WindowPointer;
    EXPECT_EQ(drives.record.windowPointers,
              (std::vector<P>{P{300, 200, GameInterfaceLayer::kLeftButton}, P{310, 205, 0}}));
}

// The topmost window takes the press: a game-window window (the login
// window) over the drive's picture keeps its press, held drag and release
// from the drive world's windows and the cab under it, and so does the
// pointer moving over it; a press that began on the picture stays the
// picture's when it ends over the window, and the picture beside the
// window gets the pointer as ever.
TEST_F(GameInterfaceTest, WhileDrivingAGameWindowsWindowTakesThePressOverTheDriveWorldsWindows)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    Settle(world);
    IRect2 login;
    OnWorld(world, [&](GameSessionWorld& w) {
        GameInterfaceLayer& layer = *w.GetInterfaceLayer();
        layer.OpenLogin();
        ASSERT_NE(layer.GetLoginWindow(), nullptr);
        const DialogRect& window = *layer.GetLoginWindow();
        login = IRect2(window.left, window.top, window.right, window.bottom);
    });
    ASSERT_GT(login.Width(), 40.0f);
    ASSERT_GT(login.left, 20.0f) << "room beside the window";
    const int32_t inX = int32_t(login.left + login.Width() / 2), inY = int32_t(login.top + login.Height() / 2);
    const int32_t outX = int32_t(login.left) - 10, outY = inY;
    constexpr uint32_t L = GameInterfaceLayer::kLeftButton;
    struct Report
    {
        int32_t x, y;
        uint32_t buttons;
        bool reaches;
        const char* why;
    };
    const Report reports[] = {
        {inX, inY, 0, false, "moving over the window"},
        {inX, inY, L, false, "a press on the window"},
        {outX, outY, L, false, "held from the window to the picture"},
        {outX, outY, 0, false, "released on the picture, pressed on the window"},
        {outX, outY, 0, true, "moving over the picture"},
        {outX, outY, L, true, "a press on the picture"},
        {inX, inY, L, true, "held from the picture over the window"},
        {inX, inY, 0, true, "released over the window, pressed on the picture"},
    };
    using P = DriveRecord::WindowPointer;
    std::vector<P> expected;
    for (const Report& r : reports) {
        world.PostPointer(r.x, r.y, r.buttons);
        if (r.reaches)
            expected.push_back(P{float(r.x), float(r.y), r.buttons});
    }
    Settle(world);
    OnWorld(world, [&](GameSessionWorld& w) {
        EXPECT_NE(w.GetInterfaceLayer()->GetLoginWindow(), nullptr) << "the clicks left it open";
    });
    std::lock_guard<std::mutex> hold(drives.record.mutex);
    EXPECT_EQ(drives.record.windowPointers, expected);
}

// The wheel over a window of the drive world's scripts is that window's:
// the camera does not zoom; elsewhere it zooms as ever.
TEST_F(GameInterfaceTest, WhileDrivingTheWheelOverADriveWorldsWindowIsThatWindowsNotTheCameras)
{
    for (const bool over : {true, false}) {
        RecordingOwner owner;
        RecordingSource drives;
        drives.record.windowTakesWheel = over;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
        float before = 0.0f;
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* driver = static_cast<GameDriverModule*>(w.GetModule());
            driver->GetCameras().Activate(DrivingCameraRig::Camera::External);
            before = driver->GetCameras().GetExternalDistance();
        });
        world.PostWheel(-2.0f);
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* driver = static_cast<GameDriverModule*>(w.GetModule());
            EXPECT_FLOAT_EQ(driver->GetCameras().GetExternalDistance(), over ? before : before + 5.0f) << over;
        });
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.windowWheels, std::vector<float>{-2.0f}) << over;
    }
}

// The wheel over a game-window window (the login window) is that window's:
// neither the drive world's windows nor the camera see it; beside it the
// camera zooms as ever.
TEST_F(GameInterfaceTest, WhileDrivingTheWheelOverAGameWindowsWindowStaysOffTheDrive)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    IRect2 login;
    float before = 0.0f;
    OnWorld(world, [&](GameSessionWorld& w) {
        GameInterfaceLayer& layer = *w.GetInterfaceLayer();
        layer.OpenLogin();
        ASSERT_NE(layer.GetLoginWindow(), nullptr);
        const DialogRect& window = *layer.GetLoginWindow();
        login = IRect2(window.left, window.top, window.right, window.bottom);
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        driver->GetCameras().Activate(DrivingCameraRig::Camera::External);
        before = driver->GetCameras().GetExternalDistance();
    });
    ASSERT_GT(login.left, 20.0f);
    const int32_t y = int32_t(login.top + login.Height() / 2);
    world.PostPointer(int32_t(login.left + login.Width() / 2), y, 0);
    world.PostWheel(-2.0f);
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        EXPECT_FLOAT_EQ(driver->GetCameras().GetExternalDistance(), before) << "over the window";
    });
    world.PostPointer(int32_t(login.left) - 10, y, 0);
    world.PostWheel(-2.0f);
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        EXPECT_FLOAT_EQ(driver->GetCameras().GetExternalDistance(), before + 5.0f) << "beside it";
    });
    std::lock_guard<std::mutex> hold(drives.record.mutex);
    EXPECT_EQ(drives.record.windowWheels, std::vector<float>{-2.0f}) << "only the wheel beside the window";
}

// The driving module links the drive's windows to the game window's bar:
// a button the drive posts stands on the bar once the world's thread has
// run the job, a click on it hands the drive the window's id back, and the
// module unlinks as it goes; a job posted after that finds no buttons.
TEST_F(GameInterfaceTest, WhileDrivingTheDriveWorldsMinimisedWindowsHaveButtonsOnTheBar)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    Settle(world);
    GameDrive::WindowButtonPost post;
    {
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.buttonLinks, 1);
        post = drives.record.buttonPost;
    }
    ASSERT_TRUE(post);
    // As the drive's thread does: the job runs later, on the world's.
    std::thread([post] { post([](AppDriveWindowButtons& buttons) { buttons.Add(77, "Timetable", "The timetable"); }); }).join();
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        DlgMenuBar* bar = w.GetInterfaceLayer()->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->GetWindowButtons().GetButtons().size(), 1u);
        EXPECT_EQ(bar->GetWindowButtons().GetButtons()[0].label, "Timetable");
        // The click on it, as the bar takes it.
        auto* stand = static_cast<IElement*>(bar->GetWindowButtons().GetButtons()[0].window);
        MenuBarButton* button = bar->FindWindowButton(stand);
        ASSERT_NE(button, nullptr);
        bar->RemoveWindowButton(button);
        EXPECT_TRUE(bar->GetWindowButtons().GetButtons().empty());
    });
    {
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.restoredWindows, std::vector<uintptr_t>{77});
    }
    world.PostKey(VK_ESCAPE, true, 0);
    Settle(world);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    Settle(world);
    std::thread([post] { post([](AppDriveWindowButtons& buttons) { buttons.Add(78, "Late", "Too late"); }); }).join();
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        EXPECT_TRUE(w.GetInterfaceLayer()->GetMenuBar()->GetWindowButtons().GetButtons().empty()) << "the module went";
    });
    std::lock_guard<std::mutex> hold(drives.record.mutex);
    EXPECT_EQ(drives.record.buttonUnlinks, 1);
}

// While driving, keys and typed characters go first to the drive world's
// windows (the one holding the focus). What such a window takes stays its
// own: Esc closing it does not leave the drive, a typed key moves no handle.
// What it leaves, the driver's keys do as ever.
TEST_F(GameInterfaceTest, WhileDrivingKeysAndTypedTextGoToTheDriveWorldsFocusedWindowFirst)
{
    for (const bool taken : {true, false}) {
        RecordingOwner owner;
        RecordingSource drives;
        drives.record.windowTakesKeys = taken;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
        Settle(world);
        world.PostKey('A', true, 0);
        world.PostKey('A', false, 0);
        world.PostKey('Q', true, KeyboardMap::kControl);
        world.PostChar('a');
        world.PostChar(0x00E9);
        float throttle = -1.0f;
        OnWorld(world, [&throttle](GameSessionWorld& w) {
            auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
            ASSERT_NE(driver, nullptr);
            throttle = driver->GetThrottle();
        });
        world.PostKey(VK_ESCAPE, true, 0);
        Settle(world);
        EXPECT_NEAR(throttle, taken ? 0.0f : 0.1f, 1e-5f) << taken;
        EXPECT_EQ(owner.Posted(), taken ? std::vector<std::string>{}
                                         : std::vector<std::string>{"close-holvar-interface-module "})
            << taken;
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        using K = DriveRecord::WindowKey;
        EXPECT_EQ(drives.record.windowKeys, (std::vector<K>{K{'A', true, 0}, K{'A', false, 0},
                                                            K{'Q', true, KeyboardMap::kControl}, K{VK_ESCAPE, true, 0}}))
            << taken;
        EXPECT_EQ(drives.record.windowChars, (std::vector<uint32_t>{'a', 0x00E9})) << taken;
    }
}

using gametest::ScreenshotMenu;

// The driving module's screenshot button on the bar drops its menu below
// itself; "Review Screenshots" opens the review window in the game (one:
// again, the same comes to the front). Each pick closes the menu, and the
// button opens it again.
TEST_F(GameInterfaceTest, TheDriversScreenshotButtonsMenuOpensTheScreenshotReviewInTheGame)
{
    AssetIndex::Global().UnloadSettings();
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    Settle(world);
    ScreenshotMenu menu(world);
    EXPECT_TRUE(menu.Reviews().empty());
    // Until the settings load the review is only wanted.
    menu.PickRow(1);
    EXPECT_TRUE(menu.Reviews().empty());
    AssetIndex::Global().StartEmptySettings();
    OnWorld(world, [](GameSessionWorld& w) { w.GetInterfaceLayer()->Update(); });
    const std::vector<IElement*> opened = menu.Reviews();
    ASSERT_EQ(opened.size(), 1u);
    menu.PickRow(1);
    EXPECT_EQ(menu.Reviews(), opened) << "the open window comes to the front";
    OnWorld(world, [&](GameSessionWorld& w) {
        // In front of every window shown (the drive's hidden exception notice stands higher).
        IElement* front = w.GetInterfaceLayer()->GetWindowSystem().LastChild();
        while (front && !front->IsVisible())
            front = front->PreviousSibling();
        EXPECT_EQ(front, opened[0]);
        opened[0]->Close();
        w.GetInterfaceLayer()->Update();
        EXPECT_EQ(w.GetInterfaceLayer()->GetScreenshotReviewWindow(), nullptr);
    });
    menu.PickRow(1);
    EXPECT_EQ(menu.Reviews().size(), 1u) << "a new window once the first closed";
}

// The menu's Capture writes the drive's next 3-D picture (not the HUD or
// windows over it) into the user's screenshots folder as a JPEG, tagged with
// the session; until the user settings load it waits. With "always-review"
// the review opens after it and lists it.
// Points the process's data paths back at the installation they named as it
// ends: the shared sample database, made by an earlier round, reads its
// assets' files below them.
class RestoredDataPaths
{
public:
    RestoredDataPaths() : m_installation(std::filesystem::path(Zel::GetResourcesPath().Text()).parent_path()) {}
    ~RestoredDataPaths()
    {
        if (!m_installation.empty()) {
            EXPECT_TRUE(Zel::SetupDataPaths(CXString(m_installation.c_str())));
        }
    }

private:
    const std::filesystem::path m_installation;
};

TEST_F(GameInterfaceTest, CaptureWritesTheDrivesPictureAsAScreenshotAndAlwaysReviewShowsIt)
{
    const RestoredDataPaths restored;
    vosktest::TempFolder roots("game-screenshots");
    std::filesystem::create_directories(roots / "install/Resources/builtin");
    std::filesystem::create_directories(roots / "user");
    std::ofstream(roots / "install/override-data-path.txt") << (roots / "user");
    ASSERT_TRUE(Zel::SetupDataPaths(CXString((roots / "install").c_str())));
    const std::filesystem::path shots = roots / "user/screenshots";
    auto files = [&shots] {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(shots, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    AssetIndex::Global().UnloadSettings();
    RecordingOwner owner;
    RecordingSource drives;
    drives.record.pictureWidth = 64;
    drives.record.pictureHeight = 48;
    drives.record.pictureGrey = 150;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    Settle(world);
    ScreenshotMenu menu(world);
    menu.PickRow(0);
    ASSERT_TRUE(owner.WaitForFrame([](const GameFrame& f) { return f.picture.width == 64; }));
    Settle(world);
    EXPECT_TRUE(files().empty()) << "nothing before the settings are loaded";

    AssetIndex::Global().StartEmptySettings();
    ASSERT_TRUE(KOBSetSettingBool("screenshot", "always-review", true));
    std::string written;
    for (int i = 0; i < 200 && written.empty(); ++i) {
        OnWorld(world, [&written](GameSessionWorld& w) {
            auto* module = dynamic_cast<GameDriverModule*>(w.GetModule());
            ASSERT_NE(module, nullptr);
            if (module->GetScreenshots().Last().written)
                written = module->GetScreenshots().Last().file;
        });
        if (written.empty())
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(written.empty()) << "the next frame takes the picture";
    EXPECT_EQ(files(), std::vector<std::string>{written});
    EXPECT_EQ(written.size(), std::string("2027-01-01 024512.jpg").size());
    EXPECT_EQ(written.substr(written.size() - 4), ".jpg");

    std::ifstream in(shots / written, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Zel::MemoryBuffer buffer;
    ASSERT_TRUE(buffer.Wrap(bytes.data(), uint32_t(bytes.size())));
    Zel::Bitmap picture;
    ASSERT_TRUE(picture.LoadFromMemory(buffer, written.c_str()));
    EXPECT_EQ(picture.Width(), 64);
    EXPECT_EQ(picture.Height(), 48);
    // The drive's grey everywhere, the top rows too: the read-out and menu bar are not in it.
    for (int32_t y : {0, 5, 24, 47}) {
        uint32_t colour = 0;
        picture.RowToARGB()(&colour, picture.Row(y) + 32 * 4, 1);
        EXPECT_NEAR(int((colour >> 8) & 0xFF), 150, 4) << y;
    }

    const TagContainer section = KOBGetSettingsSection("screenshots");
    ASSERT_EQ(section.GetTagKind(Zel::PString(written.c_str())), BCSKindSoup);
    const Zel::PString tags = section.GetSoup(Zel::PString(written.c_str())).GetString(TagContainer::MakeTagName("tags"));
    ASSERT_NE(tags.Text(), nullptr);
    EXPECT_NE(std::string(tags.Text()).find("driver"), std::string::npos) << tags.Text();

    OnWorld(world, [](GameSessionWorld& w) { w.GetInterfaceLayer()->Update(); });
    EXPECT_EQ(menu.Reviews().size(), 1u) << "always-review opens the review";
}

IElement* MakeSettingsBrowser(const LayoutElementRequest&)
{
    return new IBrowser();
}

// The menu's first row, Options, opens the settings window in the game, over
// the frame, filled from the user settings; while the asset database has not
// loaded them it is only wanted, and opens once they are. Opening it again
// brings the same window to the front.
TEST_F(GameInterfaceTest, OptionsOpensTheSettingsWindowInTheGameOnceTheSettingsAreLoaded)
{
    RegisterLayoutElement("htmlbox", &MakeSettingsBrowser);
    AssetIndex::Global().UnloadSettings();
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    const std::array<int, 3> background{0x10, 0x18, 0x20};
    world.PostPointer(60, 18, GameInterfaceLayer::kLeftButton);
    world.PostPointer(60, 18, 0);
    Settle(world);
    AppClock::Advance(1.0);
    const int32_t y = 36 + 4 + 5;
    world.PostPointer(60, y, GameInterfaceLayer::kLeftButton);
    world.PostPointer(60, y, 0);
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) { EXPECT_EQ(w.GetInterfaceLayer()->GetSettingsWindow(), nullptr); });
    EXPECT_TRUE(owner.Posted().empty()) << "nothing goes to the program's desktop windows";

    // The settings load; the layer's next update (each tick's) opens the window.
    AssetIndex::Global().StartEmptySettings();
    ASSERT_TRUE(KOBSetSettingBool("general", "show-kuids", true));
    DlgSettingsWindow* window = nullptr;
    owner.ForgetFrames();
    OnWorld(world, [&window](GameSessionWorld& w) {
        w.GetInterfaceLayer()->Update();
        window = dynamic_cast<DlgSettingsWindow*>(w.GetInterfaceLayer()->GetSettingsWindow());
    });
    ASSERT_NE(window, nullptr);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    OnWorld(world, [&](GameSessionWorld& w) {
        x0 = window->left, y0 = window->top, x1 = window->right, y1 = window->bottom;
        // The general page (the list's second entry) shows the stored value.
        IBrowser* tabs = window->GetBrowser("TABS");
        ASSERT_NE(tabs, nullptr);
        CXURL general;
        general.Parse("live://behavior/1");
        tabs->Navigate(general);
        EXPECT_TRUE(window->GetSettings().IsGeneralShown());
        EXPECT_NE(window->GetShownGeneralPage().find("live://property/show-kuids><img kuid='<kuid:-3:10202>'"),
                  std::string::npos);
        EXPECT_NE(window->GetShownGeneralPage().find("Show KUIDs"), std::string::npos) << "its caption";
        EXPECT_NE(window->GetShownPageList().find("General"), std::string::npos);
        // Options again: the same window, no second one.
        w.GetInterfaceLayer()->OpenSettings();
        size_t settingsWindows = 0;
        for (IElement* c = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); c; c = c->NextSibling())
            settingsWindows += dynamic_cast<DlgSettingsWindow*>(c) ? 1 : 0;
        EXPECT_EQ(settingsWindows, 1u);
    });
    EXPECT_GE(y0, 36.0f) << "below the menu bar";
    EXPECT_TRUE(owner.WaitForFrame([&](const GameFrame& f) {
        return f.picture.width == 1024 &&
               CountUnlike(f.picture, int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1), background) > 1000;
    }));
    // Cancel closes it; the slot empties.
    OnWorld(world, [&](GameSessionWorld& w) {
        IElement* cancel = window->Find("CNCL");
        ASSERT_NE(cancel, nullptr);
        cancel->OnChildEvent(cancel, 1);
        w.GetInterfaceLayer()->Update();
        EXPECT_EQ(w.GetInterfaceLayer()->GetSettingsWindow(), nullptr);
    });
    EXPECT_TRUE(owner.Posted().empty());
    AssetIndex::Global().DeleteSettingsSection("general");
    RegisterLayoutElement("htmlbox", nullptr);
}

// Login Details (the menu's third row) open the account login in the game,
// over the online services the program gave; a registration's terms prompt
// opens over it.
TEST_F(GameInterfaceTest, LoginDetailsOpenTheLoginWindowInTheGameAndItsTermsPrompt)
{
    int32_t sourced = 0;
    GameInterfaceLayer::SetAccountSource([&sourced](OnlineAccountServices::Wiring& wiring) {
        ++sourced;
        wiring.secretFolder = "/nonexistent";
    });
    RecordingOwner owner;
    RecordingSource drives;
    {
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        world.PostPointer(60, 18, GameInterfaceLayer::kLeftButton);
        world.PostPointer(60, 18, 0);
        Settle(world);
        AppClock::Advance(1.0);
        const int32_t y = 36 + 4 + 2 * int32_t(IMenuList::kRowHeight) + 5;
        world.PostPointer(60, y, GameInterfaceLayer::kLeftButton);
        world.PostPointer(60, y, 0);
        Settle(world);
        EXPECT_TRUE(owner.Posted().empty()) << "no desktop window";
        OnWorld(world, [&](GameSessionWorld& w) {
            GameInterfaceLayer& layer = *w.GetInterfaceLayer();
            auto* login = dynamic_cast<DlgVYLoginWindow*>(layer.GetLoginWindow());
            ASSERT_NE(login, nullptr);
            EXPECT_EQ(sourced, 1);
            layer.OpenLogin();
            EXPECT_EQ(layer.GetLoginWindow(), login) << "the same window again";
            // Registering with every field valid asks for the terms first.
            login->GetLogin().OnChildEvent("RGST", 1);
            login->GetLogin().Type(DlgVYLogin::kUser, "alice");
            login->GetLogin().Type(DlgVYLogin::kPass, "Secret_1");
            login->GetLogin().Type(DlgVYLogin::kPass2, "Secret_1");
            login->GetLogin().Type(DlgVYLogin::kEmail, "alice@example.org");
            login->GetLogin().Type(DlgVYLogin::kEmail2, "alice@example.org");
            login->GetLogin().Type(DlgVYLogin::kFirstName, "Alice");
            login->GetLogin().Type(DlgVYLogin::kLastName, "Smith");
            login->GetLogin().OnChildEvent("VW_L", 1);
            DlgEulaPromptWindow* terms = nullptr;
            for (IElement* c = layer.GetWindowSystem().FirstChild(); c; c = c->NextSibling())
                if (auto* t = dynamic_cast<DlgEulaPromptWindow*>(c))
                    terms = t;
            ASSERT_NE(terms, nullptr);
            EXPECT_NE(terms->GetPrompt().GetAddress().find("VY_License_Text.php?lang="), std::string::npos);
            // Without a download manager the terms cannot arrive; cancel answers, and the login stays.
            terms->UpdateFrame();
            EXPECT_FALSE(terms->GetPrompt().IsAcceptEnabled());
            IElement* cancel = terms->Find("CNCL");
            ASSERT_NE(cancel, nullptr);
            cancel->OnChildEvent(cancel, 1);
            EXPECT_TRUE(terms->IsWindowClosed());
            EXPECT_FALSE(login->IsWindowClosed());
            EXPECT_TRUE(login->GetLogin().IsInputEnabled());
            // Closed, the slot empties.
            login->Close();
            layer.Update();
            EXPECT_EQ(layer.GetLoginWindow(), nullptr);
        });
    }
    GameInterfaceLayer::SetAccountSource(nullptr);
}

// While a world's window system lives, script windows minimise to its menu
// bar as buttons (the window hidden until the button goes) and open their
// menus where the pointer was; while its driving module lives, script
// windows join the module's window list and the scripts' colour overlay
// tints the drive's picture. Each seam is given up when its part goes.
// The module's text lines are drawn over the picture after the windows:
// those a shown in-game window covers are left out, the rest stay (the menu
// bar across the top covers none of the main menu's).
TEST_F(GameInterfaceTest, TheModulesLinesThatAWindowCoversAreLeftOutWhileItIsShown)
{
    GameInterfaceLayer layer{GameInterfaceLayer::Services{}};
    layer.SetScreenSize(1024, 768);
    struct Line
    {
        const char* text;
        int32_t x, y, size;
        bool shownUnderTheWindow;
    };
    // The window stands at 300, 200 - 700, 500.
    const Line lines[] = {
        {"Vosk", 40, 40, 36, true},                       // above it, below the bar
        {"Drive the sample route", 320, 300, 16, false},  // inside it
        {"Quit", 250, 320, 24, false},                    // reaching into it from the left
        {"Up/Down: choose", 40, 708, 14, true},           // below it
        {"Esc", 710, 300, 16, true},                      // right of it
        {"Title", 310, 180, 24, false},                   // reaching into its top
        {"Reading", 600, 10, 14, false},                  // under the bar's strip
    };
    auto drawn = [&]() {
        GameFrame frame;
        for (const Line& l : lines)
            frame.lines.push_back({l.text, l.x, l.y, l.size, 0xFFFFFF});
        layer.DrawOver(frame);
        std::vector<std::string> texts;
        for (const GameTextLine& line : frame.lines)
            texts.push_back(line.text);
        return texts;
    };
    std::vector<std::string> all, uncovered;
    for (const Line& l : lines) {
        all.push_back(l.text);
        if (l.shownUnderTheWindow)
            uncovered.push_back(l.text);
    }
    ASSERT_GT(layer.GetReservedHeight(), 24.0f) << "the bar's strip is shown";
    all.erase(std::find(all.begin(), all.end(), std::string("Reading")));
    EXPECT_EQ(drawn(), all) << "only the menu bar is shown: its strip covers the one line under it";
    // A see-through window (an overlay of the HUD) covers nothing.
    auto* overlay = new VWindow(&layer.GetWindowSystem());
    overlay->left = overlay->top = 0;
    overlay->right = 1024;
    overlay->bottom = 768;
    EXPECT_EQ(drawn(), all);
    overlay->Close();
    // A framed dialog does.
    auto* window = new DlgWarningWindow(&layer.GetWindowSystem(), "A warning", nullptr, true, std::string(), false);
    window->left = 300;
    window->top = 200;
    window->right = 700;
    window->bottom = 500;
    EXPECT_EQ(drawn(), uncovered);
    window->SetVisible(false);
    EXPECT_EQ(drawn(), all) << "a hidden window covers nothing";
    window->Close();
    layer.Update();
    EXPECT_EQ(drawn(), all);
}

// The titles of the game window's asset details window's list (none: no window).
std::vector<std::string> AssetDetailsTitles(GameSessionWorld& world, bool& visible)
{
    std::vector<std::string> titles;
    visible = false;
    OnWorld(world, [&](GameSessionWorld& w) {
        for (IElement* c = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); c; c = c->NextSibling())
            if (auto* details = dynamic_cast<DlgAssetDetailsWindow*>(c)) {
                visible = details->IsVisible();
                for (int32_t row = 0; DownloadListEntry* entry = details->GetList().EntryAt(row); ++row)
                    titles.push_back(entry->GetTitle().TextOrEmpty());
            }
    });
    return titles;
}

// A script's "holvar://install/<kuid>" link, in a world's context on another
// thread, opens the game window's asset details window listing the asset;
// an asset the database does not know adds nothing, and once the game
// window's world has gone nothing opens.
TEST_F(GameInterfaceTest, AScriptsInstallLinkOpensTheAssetDetailsWindowInTheGame)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    RecordingOwner owner;
    RecordingSource drives;
    auto world = std::make_unique<GameSessionWorld>(owner, drives, &Localise);
    ASSERT_TRUE(world->Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    Settle(*world);
    bool visible = false;
    EXPECT_TRUE(AssetDetailsTitles(*world, visible).empty());

    HolvarScriptContext context; // a drive world's, on this thread
    EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://install/<kuid:-1:990014>")));
    Settle(*world);
    EXPECT_EQ(AssetDetailsTitles(*world, visible), (std::vector<std::string>{"Sample Platelayers' Hut"}));
    EXPECT_TRUE(visible);
    // The same window again: an unknown asset joins nothing, a known one joins the list.
    EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://install/<kuid:-1:990199>")));
    EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://install/<kuid:-1:990011>")));
    Settle(*world);
    EXPECT_EQ(AssetDetailsTitles(*world, visible),
              (std::vector<std::string>{"Sample Platelayers' Hut", "Sample Route"}));
    OnWorld(*world, [](GameSessionWorld& w) {
        size_t windows = 0;
        for (IElement* c = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); c; c = c->NextSibling())
            windows += dynamic_cast<DlgAssetDetailsWindow*>(c) != nullptr;
        EXPECT_EQ(windows, 1u);
    });
    world.reset();
    EXPECT_TRUE(context.DispatchCommand(Zel::PString("holvar://install/<kuid:-1:990014>")));
}

TEST_F(GameInterfaceTest, ScriptWindowsReachTheMenuBarThePointerTheDriversWindowListAndTheOverlay)
{
    const PostProcessingOffInTheUsersSettings asDrawn;
    {
        RecordingOwner owner;
        RecordingSource drives;
        drives.record.SetPicture(64, 48, 100);
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        ASSERT_TRUE(owner.WaitForLine("Drive the sample route"));
        world.PostPointer(300, 200, 0);
        Settle(world);
        OnWorld(world, [](GameSessionWorld& w) {
            DlgMenuBar* bar = w.GetInterfaceLayer()->GetMenuBar();
            ScriptWindowMenuBar* buttons = ScriptWindowMenuBar::Get();
            ASSERT_NE(buttons, nullptr);
            auto* window = new VWindow(&w.GetInterfaceLayer()->GetWindowSystem());
            EXPECT_FALSE(buttons->HasWindowButton(window));
            buttons->AddWindowButton("Timetable", "The day's trains", window);
            EXPECT_TRUE(buttons->HasWindowButton(window));
            ASSERT_NE(bar->FindWindowButton(window), nullptr);
            EXPECT_FALSE(window->IsVisible());
            EXPECT_EQ(buttons->GetWindowButtonCaption(window), "Timetable");
            buttons->SetWindowButtonCaption(window, "*Timetable");
            EXPECT_EQ(bar->FindWindowButton(window)->GetLabel(), "*Timetable");
            buttons->RemoveWindowButton(window);
            EXPECT_FALSE(buttons->HasWindowButton(window));
            EXPECT_EQ(bar->FindWindowButton(window), nullptr);
            EXPECT_TRUE(window->IsVisible());
            EXPECT_EQ(buttons->GetWindowButtonCaption(window), "");
            window->Close();

            float x = 0, y = 0;
            ASSERT_NE(ScriptMenuPosition::Get(), nullptr);
            ASSERT_TRUE(ScriptMenuPosition::Get()->GetStoredPosition(x, y));
            EXPECT_FLOAT_EQ(x, 300.0f);
            EXPECT_FLOAT_EQ(y, 200.0f);
            // Not driving: no driver's list, no overlay.
            EXPECT_EQ(ScriptDriverWindows::Get(), nullptr);
            EXPECT_EQ(ScriptColourOverlay::Get(), nullptr);
        });

        world.PostKey(VK_RETURN, true, 0);
        Settle(world);
        OnWorld(world, [](GameSessionWorld& w) {
            auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
            ASSERT_NE(driver, nullptr);
            EXPECT_EQ(ScriptDriverWindows::Get(), &driver->GetScriptWindows());
            ASSERT_EQ(ScriptColourOverlay::Get(), &driver->GetColourOverlay());
            const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
            ScriptColourOverlay::Get()->SetColour(red, 0.0f);
        });
        owner.ForgetFrames();
        // Half red over the drive's grey, below the menu bar: 100 * 0.5 + 255 * 0.5 in red, 50 in green and blue.
        const size_t at = (size_t(44) * 64 + 32) * 3;
        GameFrame frame;
        ASSERT_TRUE(owner.WaitForFrame(
            [at](const GameFrame& f) {
                return f.picture.width == 64 && f.picture.rgb.size() > at + 2 && f.picture.rgb[at + 1] == 50;
            },
            &frame));
        EXPECT_EQ(frame.picture.rgb[at], 178);
        EXPECT_EQ(frame.picture.rgb[at + 2], 50);
    }
    EXPECT_EQ(ScriptWindowMenuBar::Get(), nullptr);
    EXPECT_EQ(ScriptMenuPosition::Get(), nullptr);
    EXPECT_EQ(ScriptDriverWindows::Get(), nullptr);
    EXPECT_EQ(ScriptColourOverlay::Get(), nullptr);
}

// A script library's button is one of the bar's right-hand buttons on the
// world's thread only: a click on it reaches the library, and its system
// menu is a contextual menu where the context puts it.
TEST_F(GameInterfaceTest, ALibrarysSystemMenuButtonIsTheBarsOnItsWorldsThreadAndItsMenuOpensAndCloses)
{
    struct Listener : NuMessageRecipient
    {
        std::vector<std::string> heard;
        int HandleMessage(NuMessageData& message) override
        {
            heard.push_back(message.name.TextOrEmpty());
            return 0;
        }
    };
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    ASSERT_TRUE(owner.WaitForLine("Drive the sample route"));
    EXPECT_EQ(HolvarSystemMenuBar::Get(), nullptr) << "none on a thread without a game window";
    auto library = std::make_shared<Listener>();
    float centre[2] = {0, 0};
    NuMessageRecipient* button = nullptr;
    OnWorld(world, [&](GameSessionWorld& w) {
        HolvarSystemMenuBar* bar = HolvarSystemMenuBar::Get();
        ASSERT_NE(bar, nullptr);
        const KUID icon(-1, 6261, 0);
        button = bar->AddButton(icon, "Timetable", "click", "The day's trains", library.get());
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(bar->HasButton(button));
        EXPECT_EQ(bar->GetButtonIcon(button), icon);
        float l = 0, t = 0, r = 0, b = 0;
        ASSERT_TRUE(bar->GetButtonRect(button, l, t, r, b));
        EXPECT_GT(r, l);
        EXPECT_LE(b, bar->GetReservedHeight()) << "on the bar's strip";
        EXPECT_GT(l, float(w.GetInterfaceLayer()->GetWindowSystem().Width()) * 0.5f) << "on the right";
        centre[0] = (l + r) * 0.5f;
        centre[1] = (t + b) * 0.5f;
        bar->HoldOpen(5.0);
        // Its text is the bar's button's label, drawn over the icon; a new text replaces it.
        DlgMenuBar* strip = w.GetInterfaceLayer()->GetMenuBar();
        std::function<IRadio*(IElement&, const char*)> labelled = [&](IElement& e, const char* text) -> IRadio* {
            for (IElement* c = e.FirstChild(); c; c = c->NextSibling()) {
                if (auto* radio = dynamic_cast<IRadio*>(c); radio && strip->GetRightButtonText(radio) == text)
                    return radio;
                if (IRadio* found = labelled(*c, text))
                    return found;
            }
            return nullptr;
        };
        EXPECT_NE(labelled(*strip, "Timetable"), nullptr);
        bar->UpdateButton(button, icon, "Timetable (2)", "The day's trains");
        EXPECT_EQ(labelled(*strip, "Timetable"), nullptr);
        IRadio* shown = labelled(*strip, "Timetable (2)");
        ASSERT_NE(shown, nullptr);
        // Its blink is the bar's: lit every other half second until its end, then over.
        bar->SetButtonBlinkEnd(button, bar->Now() + 1.0);
        EXPECT_GT(bar->GetButtonBlinkEnd(button), 0.0);
        const bool litNow = strip->IsButtonLit(shown);
        AppClock::Advance(0.5);
        EXPECT_NE(strip->IsButtonLit(shown), litNow);
        AppClock::Advance(1.0);
        EXPECT_EQ(bar->GetButtonBlinkEnd(button), 0.0);
        EXPECT_FALSE(strip->IsButtonLit(shown));
    });
    world.PostPointer(int32_t(centre[0]), int32_t(centre[1]), GameInterfaceLayer::kLeftButton);
    world.PostPointer(int32_t(centre[0]), int32_t(centre[1]), 0);
    Settle(world);
    EXPECT_EQ(library->heard, std::vector<std::string>{"click"});
    OnWorld(world, [&](GameSessionWorld& w) {
        HolvarSystemMenuBar* bar = HolvarSystemMenuBar::Get();
        ASSERT_NE(bar, nullptr);
        TagContainer soup = TagContainer::MakeNew();
        soup.GetOrAddSoup(Zel::PString("0")).SetString(Zel::PString(".name"), Zel::PString("Show"));
        NuMessageRecipient* menu = bar->OpenMenu(centre[0], 36.0f, soup);
        auto* contextual = dynamic_cast<ContextualMenu*>(menu);
        ASSERT_NE(contextual, nullptr);
        EXPECT_FLOAT_EQ(contextual->top, 36.0f);
        bar->CloseMenu(menu);
        w.GetInterfaceLayer()->GetWindowSystem().Update();
        bool open = false;
        for (IElement* child = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); child; child = child->NextSibling())
            open = open || dynamic_cast<ContextualMenu*>(child) != nullptr;
        EXPECT_FALSE(open) << "closed";
        bar->RemoveButton(button);
        EXPECT_FALSE(bar->HasButton(button));
        EXPECT_FALSE(bar->GetButtonRect(button, centre[0], centre[0], centre[0], centre[0]));
    });
}

// The in-memory passes of a drive's post-processing chain: greyscale is the
// pixel's luma, sepia the toning matrix, each rounded and held to 255.
TEST(GameDrivePostProcessing, GreyscaleAndSepiaToneEachPixel)
{
    struct Case
    {
        std::array<uint8_t, 3> in, grey, sepia;
    };
    const Case cases[] = {
        {{100, 100, 100}, {100, 100, 100}, {135, 120, 94}},
        {{255, 0, 0}, {76, 76, 76}, {100, 89, 69}},
        {{0, 0, 255}, {29, 29, 29}, {48, 43, 33}},
        {{255, 255, 255}, {255, 255, 255}, {255, 255, 239}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 3> grey = c.in, sepia = c.in;
        GameDrivePostProcessing::Greyscale(grey.data());
        GameDrivePostProcessing::Sepia(sepia.data());
        EXPECT_EQ(grey, c.grey) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
        EXPECT_EQ(sepia, c.sepia) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    }
}

// A chain tones a picture with the passes its last build strung: the
// automatic low set's tone mapping, greyscale or sepia as the manual list
// switches them on, both in the list's order (grey, then sepia); nothing
// when disabled.
TEST(GameDrivePostProcessing, AChainTonesAPictureWithThePassesItsLastBuildStrung)
{
    PostProcessingController chain(nullptr, nullptr);
    PostProcessingSettings settings(&chain);
    auto toned = [&](std::array<uint8_t, 3> pixel) {
        drive::DrivePicture picture;
        picture.width = 2;
        picture.height = 1;
        picture.rgb = {pixel[0], pixel[1], pixel[2], pixel[0], pixel[1], pixel[2]};
        GameDrivePostProcessing::Apply(chain, picture);
        EXPECT_EQ(picture.rgb[3], picture.rgb[0]) << "every pixel alike";
        return std::array<uint8_t, 3>{picture.rgb[0], picture.rgb[1], picture.rgb[2]};
    };
    const std::array<uint8_t, 3> red{255, 0, 0}, grey{100, 100, 100};
    settings.Apply(&chain);
    EXPECT_NE(toned(grey), grey) << "automatic low";
    settings.SetMode(0);
    settings.Apply(&chain);
    EXPECT_EQ(toned(red), red) << "disabled";
    EXPECT_EQ(toned(grey), grey) << "disabled";
    settings.SetMode(PostProcessingSettings::kManualMode);
    settings.SetChoice("grey.enabled", 1);
    settings.Apply(&chain);
    EXPECT_EQ(toned(red), (std::array<uint8_t, 3>{76, 76, 76}));
    settings.SetChoice("grey.enabled", 0);
    settings.SetChoice("sepia.enabled", 1);
    settings.Apply(&chain);
    EXPECT_EQ(toned(red), (std::array<uint8_t, 3>{100, 89, 69}));
    settings.SetChoice("grey.enabled", 1);
    settings.Apply(&chain);
    EXPECT_EQ(toned(red), (std::array<uint8_t, 3>{103, 91, 71})) << "grey 76, then sepia";
    settings.SetMode(2);
    settings.Apply(&chain);
    EXPECT_NE(toned(grey), grey) << "automatic high";
    EXPECT_NE(toned(red), (std::array<uint8_t, 3>{103, 91, 71})) << "the manual groups are not run";
}

// The developer's window edits the shown drive's chain: there is none while
// no drive is shown; in the manual mode with sepia on, every frame the drive
// draws is toned before the HUD goes over it, and the automatic mode leaves
// it as drawn when disabled.
TEST(GameWorld, TheShownDrivesPostProcessingChainTonesItsPicture)
{
    const PostProcessingOffInTheUsersSettings asDrawn;
    EXPECT_EQ(GameDrivePostProcessing::Current(), nullptr);
    RecordingOwner owner;
    RecordingSource drives;
    drives.record.SetPicture(64, 48, 100);
    {
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        ASSERT_TRUE(owner.WaitForLine("Drive the sample route"));
        EXPECT_EQ(GameDrivePostProcessing::Current(), nullptr) << "the menu shows no drive";
        world.PostKey(VK_RETURN, true, 0);
        Settle(world);
        PostProcessingController* chain = GameDrivePostProcessing::Current();
        ASSERT_EQ(chain, &GameDrivePostProcessing::Chain());
        PostProcessingSettings settings(chain);
        settings.SetMode(PostProcessingSettings::kManualMode);
        settings.SetChoice("sepia.enabled", 1);
        settings.Apply(chain);
        // Below the menu bar, the drive's grey 100 toned to sepia.
        const size_t at = (size_t(44) * 64 + 32) * 3;
        auto pixel = [at](const GameFrame& f) {
            return f.picture.width == 64 && f.picture.rgb.size() > at + 2
                       ? std::array<int, 3>{f.picture.rgb[at], f.picture.rgb[at + 1], f.picture.rgb[at + 2]}
                       : std::array<int, 3>{-1, -1, -1};
        };
        owner.ForgetFrames();
        EXPECT_TRUE(owner.WaitForFrame(
            [&](const GameFrame& f) { return pixel(f) == std::array<int, 3>{135, 120, 94}; }, nullptr));
        settings.SetChoice("sepia.enabled", 0);
        settings.SetMode(0);
        settings.Apply(chain);
        owner.ForgetFrames();
        EXPECT_TRUE(owner.WaitForFrame(
            [&](const GameFrame& f) { return pixel(f) == std::array<int, 3>{100, 100, 100}; }, nullptr));
    }
    EXPECT_EQ(GameDrivePostProcessing::Current(), nullptr) << "the drive went with its window";
}

// The user's "post_processing" setting, read as each drive begins: its
// default (the automatic low set) tones the drive's every frame, 0 leaves
// it as drawn, and 1 tones it again at the next drive.
TEST(GameWorld, TheUsersPostProcessingSettingChoosesWhetherTheDrivesPictureIsToned)
{
    const UsersSettingsKept kept;
    GameDrivePostProcessing::Chain().SetMode(PostProcessingController::kAutoLow);
    struct Case
    {
        const char* what;
        int32_t setting; // -1: the user never set it
        bool toned;
    };
    const Case cases[] = {{"the default", -1, true}, {"off", 0, false}, {"the low set", 1, true}};
    for (const Case& c : cases) {
        AssetIndex::Global().UnloadSettings();
        AssetIndex::Global().StartEmptySettings();
        if (c.setting >= 0) {
            ASSERT_TRUE(KOBSetSettingInt("render", "post_processing", c.setting));
        }
        RecordingOwner owner;
        RecordingSource drives;
        drives.record.SetPicture(64, 48, 100);
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
        ASSERT_TRUE(owner.WaitForLine("Drive the sample route"));
        world.PostKey(VK_RETURN, true, 0);
        Settle(world);
        ASSERT_NE(GameDrivePostProcessing::Current(), nullptr) << c.what;
        EXPECT_EQ(GameDrivePostProcessing::Chain().GetMode(),
                  c.setting == 0 ? PostProcessingController::kDisabled : PostProcessingController::kAutoLow)
            << c.what;
        // Below the menu bar, the drive's grey 100.
        const size_t at = (size_t(44) * 64 + 32) * 3;
        GameFrame frame;
        owner.ForgetFrames();
        ASSERT_TRUE(owner.WaitForFrame(
            [&](const GameFrame& f) { return f.picture.width == 64 && f.picture.rgb.size() > at + 2; }, &frame))
            << c.what;
        const std::array<int, 3> pixel{frame.picture.rgb[at], frame.picture.rgb[at + 1], frame.picture.rgb[at + 2]};
        EXPECT_EQ(pixel != (std::array<int, 3>{100, 100, 100}), c.toned)
            << c.what << ": " << pixel[0] << "," << pixel[1] << "," << pixel[2];
    }
}

// The overlay's colour: set at once without a time, faded over the time
// from where it stood otherwise; values outside 0..1 are held to it. Its
// blend lays the colour over the picture by its cover.
TEST(GameColourOverlay, ItFadesFromWhereItStandsToTheNewColourOverItsTime)
{
    double now = 5.0;
    GameColourOverlay overlay([&now] { return now; });
    struct Step
    {
        double at;
        float colour[4];
        float seconds;
        double readAt;
        float expected[4];
    };
    const Step steps[] = {
        {5.0, {0.2f, 0.4f, 0.6f, 1.0f}, 0.0f, 5.0, {0.2f, 0.4f, 0.6f, 1.0f}},   // at once
        {6.0, {1.0f, 0.0f, 0.0f, 0.0f}, 2.0f, 7.0, {0.6f, 0.2f, 0.3f, 0.5f}},   // halfway
        {7.0, {1.0f, 0.0f, 0.0f, 0.0f}, 2.0f, 20.0, {1.0f, 0.0f, 0.0f, 0.0f}},  // faded out, from halfway
        {20.0, {2.0f, -1.0f, 0.5f, 0.25f}, -1.0f, 20.0, {1.0f, 0.0f, 0.5f, 0.25f}}, // held to 0..1
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.readAt);
        now = step.at;
        overlay.SetColour(step.colour, step.seconds);
        now = step.readAt;
        float colour[4];
        overlay.GetColour(colour);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(colour[i], step.expected[i], 1e-5f) << i;
    }
    drive::DrivePicture picture;
    picture.width = 1;
    picture.height = 1;
    picture.rgb = {200, 100, 0};
    overlay.Apply(picture); // a quarter of (255, 0, 127.5) over three quarters of the picture
    EXPECT_EQ(picture.rgb, (std::vector<uint8_t>{214, 75, 32}));
    const float clear[4] = {0, 0, 0, 0};
    overlay.SetColour(clear, 0.0f);
    overlay.Apply(picture);
    EXPECT_EQ(picture.rgb, (std::vector<uint8_t>{214, 75, 32}));
}

// The drive's world's scripts set the overlay from their own thread while
// the game window's reads it for each frame: every colour read is one that
// was set whole (never a mix of two), and the last one set stands.
TEST(GameColourOverlay, ColoursSetFromTheScriptsThreadAreReadWhole)
{
    GameColourOverlay overlay([] { return 1.0; });
    std::thread scripts([&overlay] {
        for (int i = 0; i <= 2000; ++i) {
            const float v = float(i % 2);
            const float colour[4] = {v, v, v, 1.0f};
            overlay.SetColour(colour, 0.0f);
        }
    });
    int mixed = 0;
    for (int i = 0; i < 2000; ++i) {
        float colour[4];
        overlay.GetColour(colour);
        mixed += colour[0] != colour[1] || colour[1] != colour[2];
    }
    scripts.join();
    EXPECT_EQ(mixed, 0);
    float last[4];
    overlay.GetColour(last);
    EXPECT_EQ(last[0], 0.0f);
    EXPECT_EQ(last[3], 1.0f);
}

// A straight piece of track from (x0, y0) to (x1, y1) inside the cell.
GameTrackPiece Straight(int16_t cellX, int16_t cellY, float x0, float y0, float x1, float y1)
{
    GameTrackPiece piece;
    piece.curve.InitHermite(Zel::Vector3{x0, y0, 0.0f}, Zel::Vector3{x1 - x0, y1 - y0, 0.0f}, Zel::Vector3{x1, y1, 0.0f},
                            Zel::Vector3{x1 - x0, y1 - y0, 0.0f});
    piece.cellX = cellX;
    piece.cellY = cellY;
    return piece;
}

// The shipped driver keys bind the driver bar's toggle: in the drive, "O"
// shows the HUD's driver bar and order bar together, and hides them again.
TEST_F(GameInterfaceTest, TheDriverBarsKeyShowsAndHidesTheDrivesOrderBar)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    Settle(world);
    bool shown = false;
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        ASSERT_NE(driver->GetPanels(), nullptr);
        shown = driver->GetPanels()->GetOrderBar()->IsVisible();
    });
    for (int32_t press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        world.PostKey('O', true, 0);
        world.PostKey('O', false, 0);
        Settle(world);
        shown = !shown;
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
            ASSERT_NE(driver, nullptr);
            EXPECT_EQ(driver->GetPanels()->GetOrderBar()->IsVisible(), shown);
            EXPECT_EQ(driver->GetPanels()->GetDriverBar()->IsVisible(), shown);
        });
    }
}

TEST_F(GameInterfaceTest, TheHUDsWidgetsReadTheDriveAndMapViewDrawsTheTrackOverThePicture)
{
    RecordingOwner owner;
    RecordingSource drives;
    drives.record.pictureWidth = 1024;
    drives.record.pictureHeight = 768;
    drives.record.pictureGrey = 0;
    // A loop round the first cell's corner: two pieces in cell (0, 0), one in (1, 0), one stretch with no curve.
    drives.record.track = {Straight(0, 0, 60, 20, 700, 20), Straight(0, 0, 60, 20, 60, 400), Straight(1, 0, -20, 20, 100, 400),
                           Straight(0, 0, std::nanf(""), 0, 0, 0)};
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        // The read-out's text is drawn into the picture too; the counts below are the map's.
        ASSERT_NE(driver->GetReadOut(), nullptr);
        driver->GetReadOut()->SetVisible(false);
        GameMiniMapWorld& map = driver->GetMapWorld();
        // The track: three stretches with a curve, each with its cell and its bounds in metres from cell (0, 0).
        const std::vector<MiniMapStretch> stretches = map.GetStretches();
        ASSERT_EQ(stretches.size(), 3u);
        EXPECT_EQ(stretches[2].cellX, 1);
        EXPECT_NEAR(stretches[2].bounds.x0, 720.0 - 20.0, 1e-3);
        EXPECT_NEAR(stretches[2].bounds.x1, 720.0 + 100.0, 1e-3);
        EXPECT_NEAR(stretches[0].bounds.y1, 20.0, 1e-3);
        const MiniMapBox ground = map.GetGroundBounds();
        EXPECT_NEAR(ground.x0, 60.0 - GameMiniMapWorld::kGroundMargin, 1e-3);
        EXPECT_NEAR(ground.x1, 820.0 + GameMiniMapWorld::kGroundMargin, 1e-3);
        EXPECT_NEAR(ground.y0, 20.0 - GameMiniMapWorld::kGroundMargin, 1e-3);
        EXPECT_NEAR(ground.y1, 400.0 + GameMiniMapWorld::kGroundMargin, 1e-3);
        // The train: its two vehicles' middles and facing, the engine first, one train labelled.
        const std::vector<MiniMapVehicle*> vehicles = map.GetVehicles();
        ASSERT_EQ(vehicles.size(), 2u);
        EXPECT_DOUBLE_EQ(vehicles[0]->GetPosition().x, 92.0);
        EXPECT_DOUBLE_EQ(vehicles[1]->GetPosition().x, 76.5);
        EXPECT_DOUBLE_EQ(vehicles[0]->GetFacing().x, 1.0);
        EXPECT_FLOAT_EQ(vehicles[0]->GetFrontExtent(), 8.0f);
        EXPECT_TRUE(vehicles[0]->IsEngine());
        EXPECT_FALSE(vehicles[1]->IsEngine());
        EXPECT_EQ(vehicles[0]->GetTrain(), vehicles[1]->GetTrain());
        const std::vector<MiniMapTrain> trains = map.GetTrains();
        ASSERT_EQ(trains.size(), 1u);
        EXPECT_DOUBLE_EQ(trains[0].middle.x, (92.0 + 76.5) / 2.0);
        EXPECT_DOUBLE_EQ(map.GetCameraPosition().x, trains[0].middle.x);
        EXPECT_EQ(map.GetMenuBarHeight(), 36);

        // The panels are the widgets in the world's window system, the map hidden until map view.
        GameHUDPanels* panels = driver->GetPanels();
        ASSERT_NE(panels, nullptr);
        EXPECT_EQ(panels->GetMiniMap()->GetParent(), &w.GetInterfaceLayer()->GetWindowSystem());
        EXPECT_EQ(panels->GetMiniMap()->GetWorld(), &map);
        EXPECT_FALSE(panels->IsMapVisible());
        EXPECT_FLOAT_EQ(panels->GetOrderBar()->left, 73.0f);
        EXPECT_FLOAT_EQ(panels->GetOrderBar()->top, 768.0f - 80.0f);
        EXPECT_FLOAT_EQ(panels->GetOrderBar()->right, 1024.0f - 220.0f);
        EXPECT_EQ(panels->GetDriverBar()->CountListedDrivers(), 0) << "the drive has no drivers";
        // A map scale and a camera distance convert through the view's height; nonsense converts to nothing.
        EXPECT_FLOAT_EQ(panels->ConvertScale(768.0f * GameHUDPanels::kScaleFactor / 2.0f), 2.0f);
        EXPECT_FLOAT_EQ(panels->ConvertScale(0.0f), 0.0f);
        EXPECT_FLOAT_EQ(panels->ConvertScale(std::nanf("")), 0.0f);
    });
    GameFrame frame;
    owner.ForgetFrames();
    // The drive's loading screen stands until the drive's first picture, which may come after the settling above.
    ASSERT_TRUE(owner.WaitForFrame([](const GameFrame& f) { return f.picture.width == 1024 && !f.loading; }, &frame));
    EXPECT_EQ(CountUnlike(frame.picture, 0, 36, 1024, 768, {0, 0, 0}), 0) << "no map before map view";

    // M: map view. The map covers the view below the strip and shows the track.
    owner.ForgetFrames();
    world.PostKey('M', true, 0);
    world.PostKey('M', false, 0);
    ASSERT_TRUE(owner.WaitForFrame(
        [](const GameFrame& f) {
            return f.picture.width == 1024 && !f.loading && CountUnlike(f.picture, 0, 36, 1024, 768, {0, 0, 0}) > 1000;
        },
        &frame));
    UIPoint along{-1.0f, -1.0f};
    OnWorld(world, [&along](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        EXPECT_TRUE(driver->GetPanels()->IsMapVisible());
        // Where the track's straight from (60, 20) to (700, 20) lies on the screen, half way.
        along = driver->GetPanels()->GetMiniMap()->Project(MiniMapPoint{380.0, 20.0, 0.0});
        EXPECT_GT(driver->GetPanels()->GetMiniMap()->m_lineQuadCount, 0u);
    });
    // The map's ground over the whole view below the strip, and the track's blue band on it.
    EXPECT_EQ(CountUnlike(frame.picture, 0, 36, 1024, 768, {0, 0, 0}), 1024 * (768 - 36));
    ASSERT_GT(along.x, 0.0f);
    ASSERT_LT(along.x, 1024.0f);
    int blue = 0;
    for (int32_t dy = -2; dy <= 2; ++dy) {
        const std::array<int, 3> p = PixelAt(frame.picture, int32_t(along.x), int32_t(along.y) + dy);
        if (p[2] > 180 && p[0] < 90)
            ++blue;
    }
    EXPECT_GE(blue, 1) << "the band at " << along.x << ", " << along.y;
    EXPECT_LT(PixelAt(frame.picture, 1000, 740)[2], 180) << "ground, not track, far from it";

    // M again: the map goes, the picture is the drive's again.
    owner.ForgetFrames();
    world.PostKey('M', true, 0);
    world.PostKey('M', false, 0);
    Settle(world);
    EXPECT_TRUE(owner.WaitForFrame(
        [](const GameFrame& f) { return f.picture.width == 1024 && CountUnlike(f.picture, 0, 36, 1024, 768, {0, 0, 0}) == 0; }));

    // Leaving the drive from map view (the map holding the focus): Escape is the module's, and
    // the panels leave the window system with the module, which carries on without them.
    world.PostKey('M', true, 0);
    world.PostKey('M', false, 0);
    ASSERT_TRUE(owner.WaitForFrame(
        [](const GameFrame& f) { return f.picture.width == 1024 && CountUnlike(f.picture, 0, 36, 1024, 768, {0, 0, 0}) > 1000; }));
    world.PostKey(VK_ESCAPE, true, 0);
    Settle(world);
    EXPECT_EQ(owner.Posted(), std::vector<std::string>{"close-holvar-interface-module "});
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    world.PostKey(VK_UP, true, 0);
    world.PostWheel(1.0f);
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
        EXPECT_EQ(system.GetFocusChild(), nullptr);
        // The installed gameplay menus' tiles (the sample content's when an
        // earlier test installed it) stand in the main menu's tile layer.
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        const IElement* tiles = menu->GetServices().GetTileLayer();
        const IElement* tip = w.GetInterfaceLayer()->GetToolTip();
        EXPECT_NE(tip, nullptr);
        int windows = 0;
        for (IElement* c = system.FirstChild(); c; c = c->NextSibling())
            windows += c != tiles && c != tip;
        EXPECT_EQ(windows, 1) << "the menu bar alone";
    });
}

TEST(GameWorld, TheTicksMoveTheInterfaceClockOnAndNeverBack)
{
    RecordingOwner owner;
    RecordingSource drives;
    for (const double start : {0.0, 1.0e6}) {
        AppClock::Set(start);
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
        // Each tick presents the drive's frame: the clock read after two of them.
        std::vector<double> seen;
        for (int frame = 0; frame < 2; ++frame) {
            owner.ForgetFrames();
            ASSERT_TRUE(owner.WaitForFrame([](const GameFrame&) { return true; }));
            OnWorld(world, [&seen](GameSessionWorld&) { seen.push_back(AppClock::Get()); });
        }
        if (start == 0.0) {
            EXPECT_GT(seen[1], seen[0]);
            EXPECT_GT(seen[1], 0.0);
        } else {
            // A clock already further on is left where it is.
            EXPECT_EQ(seen[0], start);
            EXPECT_EQ(seen[1], start);
        }
    }
}

TEST(GameWorld, TheDriversViewBlockCarriesTheNavigationPointSetsAimedAtTheTrainsVehicles)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        NavPoints& nav = driver->GetDrivingWorld().GetNavPoints();
        // The train's two vehicles are the targets, by their place in the train.
        std::vector<NavTarget> targets;
        nav.Host().CollectTargets(targets);
        ASSERT_EQ(targets.size(), 2u);
        EXPECT_TRUE(targets[1].isVehicle);
        EXPECT_EQ(targets[1].id, 1u);
        EXPECT_FLOAT_EQ(targets[1].position.x, 76.5f); // the wagon's middle
        NavTarget none;
        EXPECT_FALSE(nav.Host().FindTarget(2, none));

        TagContainer points = TagContainer::MakeNew();
        for (const char* caption : {"the engine", "nowhere"}) {
            TagContainer point = TagContainer::MakeNew();
            const bool engine = caption == std::string("the engine");
            point.SetString(Zel::PString("tobj"), Zel::PString(engine ? targets[0].name.c_str() : "no such object"));
            point.SetInt(Zel::PString("style"), 1);
            point.SetString(Zel::PString("text"), Zel::PString(caption));
            points.SetSoup(Zel::PString(engine ? "0" : "1"), point);
        }
        ASSERT_EQ(nav.CreateSet("route", 0, points, {}), nullptr);
        ASSERT_NE(nav.FindSet("route"), nullptr);

        // Written with the view, cleared, read back with the view: the set returns with its points.
        CXStreamDynamicBuffer stream;
        ASSERT_TRUE(driver->GetInterface().WriteView(stream));
        nav.Clear();
        ASSERT_EQ(nav.FindSet("route"), nullptr);
        stream.Seek(0, 0);
        driver->GetInterface().ReadView(stream);
        const NavigationPointSet* set = nav.FindSet("route");
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->points.size(), 2u);
        EXPECT_EQ(set->points[0].caption, "the engine");
        EXPECT_EQ(set->points[0].targetId, 0u);
        EXPECT_EQ(set->points[1].targetId, kNavNoTarget);
    });
}

// The driving module opens the navigation-point overlay in its world's
// window system: it sees the picture's camera, and a set aimed at the
// train's wagon gets its marker placed where the wagon shows, at the
// camera's distance from it. The overlay goes with the module.
TEST_F(GameInterfaceTest, TheDriversNavigationOverlayPlacesAMarkerOnTheWagonInThePicture)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    ASSERT_TRUE(owner.WaitForLine("Drive the sample route"));
    world.PostKey(VK_RETURN, true, 0);
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        DlgNavPointOverlay* overlay = driver->GetNavOverlay();
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->GetParent(), &w.GetInterfaceLayer()->GetWindowSystem());
        EXPECT_EQ(overlay->GetZLevel(), DlgNavPointOverlay::kZLevel);
        // The installed icons (none unless an earlier test installed the icon asset), until others are given.
        EXPECT_EQ(driver->GetNavOverlayWorld().GetIconTextures()->GetEntryCount(), MakeNavIconTextures()->GetEntryCount());

        drive::DriveView view;
        ASSERT_TRUE(driver->CameraView(view));
        NavOverlayFrame frame;
        ASSERT_TRUE(driver->NavFrame(frame));
        EXPECT_FLOAT_EQ(frame.cameraPosition.x, view.eye.x);
        EXPECT_FLOAT_EQ(frame.cameraPosition.z, view.eye.z);
        const float dx = view.target.x - view.eye.x, dy = view.target.y - view.eye.y, dz = view.target.z - view.eye.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(frame.forward[0], dx / length, 1e-5f);
        EXPECT_NEAR(frame.forward[2], dz / length, 1e-5f);
        EXPECT_NEAR(frame.axisX[2], 0.0f, 1e-6f) << "level across the picture";
        EXPECT_GT(frame.axisY[2], -1.0f);
        EXPECT_LT(frame.axisY[2], 0.0f) << "the picture's y grows downwards";
        EXPECT_FLOAT_EQ(frame.fieldOfView, drive::kDriveVerticalFov);
        EXPECT_FLOAT_EQ(frame.nearDistance, view.nearest);
        EXPECT_FLOAT_EQ(frame.width, 1024.0f);
        EXPECT_FLOAT_EQ(frame.menuBarReservedHeight, 36.0f);

        auto icons = std::make_unique<TextureGroup>(CXString("NavPoints::m_iconTexture"), nullptr);
        icons->Assign(std::vector<ResourceHandle>(4));
        driver->GetNavOverlayWorld().SetIconTextures(std::move(icons));
        NavPoints& nav = driver->GetDrivingWorld().GetNavPoints();
        std::vector<NavTarget> targets;
        nav.Host().CollectTargets(targets);
        ASSERT_EQ(targets.size(), 2u);
        TagContainer points = TagContainer::MakeNew();
        TagContainer point = TagContainer::MakeNew();
        point.SetString(Zel::PString("tobj"), Zel::PString(targets[1].name.c_str()));
        point.SetInt(Zel::PString("style"), 1);
        point.SetString(Zel::PString("text"), Zel::PString("the wagon"));
        points.SetSoup(Zel::PString("0"), point);
        ASSERT_EQ(nav.CreateSet("wagon", 0, points, {}), nullptr);
    });
    // The next frames draw the overlay, which places the marker.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (bool placed = false; !placed;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no marker was placed";
        world.PostKey(VK_SHIFT, false, 0);
        Settle(world);
        OnWorld(world, [&placed](GameSessionWorld& w) {
            auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
            ASSERT_NE(driver, nullptr);
            NavPoints& nav = driver->GetDrivingWorld().GetNavPoints();
            if (nav.DisplayedMarkers().empty())
                return;
            placed = true;
            const NavigationPoint& marker = nav.FindSet("wagon")->points[0];
            drive::DriveView view;
            ASSERT_TRUE(driver->CameraView(view));
            // The wagon's middle, as the navigation host names it.
            NavTarget wagon;
            ASSERT_EQ(marker.targetId, 1u);
            ASSERT_TRUE(nav.Host().FindTarget(1, wagon));
            EXPECT_FLOAT_EQ(wagon.position.x, 76.5f);
            const float dx = wagon.position.x - view.eye.x, dy = wagon.position.y - view.eye.y,
                        dz = wagon.position.z - view.eye.z;
            EXPECT_NEAR(marker.cameraDistance, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-3f);
            EXPECT_NEAR(marker.trackDistance, marker.cameraDistance, 1e-3f);
            EXPECT_GT(marker.screenX, 0.0f);
            EXPECT_LT(marker.screenX, 1024.0f);
            EXPECT_GT(marker.screenY, 0.0f);
            EXPECT_LT(marker.screenY, 768.0f);
            EXPECT_GT(marker.halfSize, 0.0f);
        });
    }
}

TEST_F(GameInterfaceTest, TheWheelZoomsTheDriversCameraAndInMapViewTheMap)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    float before = 0.0f, scale = 0.0f;
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        driver->GetCameras().Activate(DrivingCameraRig::Camera::External);
        before = driver->GetCameras().GetExternalDistance();
    });
    // No window takes it: two notches towards the user move the orbit camera out by 2.5 m each.
    world.PostWheel(-2.0f);
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        EXPECT_FLOAT_EQ(driver->GetCameras().GetExternalDistance(), before + 5.0f);
    });
    // In map view the map holds the focus and takes the wheel: it zooms, the camera stays.
    world.PostKey('M', true, 0);
    world.PostKey('M', false, 0);
    // The HUD shows the map at its next update: a few ticks at most.
    bool shown = false;
    for (int tick = 0; tick < 30 && !shown; ++tick) {
        owner.ForgetFrames();
        ASSERT_TRUE(owner.WaitForFrame([](const GameFrame&) { return true; }));
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* driver = static_cast<GameDriverModule*>(w.GetModule());
            shown = driver->GetPanels()->IsMapVisible();
            before = driver->GetCameras().GetExternalDistance();
            scale = driver->GetPanels()->GetMapScale();
        });
    }
    ASSERT_TRUE(shown);
    world.PostWheel(1.0f);
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = static_cast<GameDriverModule*>(w.GetModule());
        ASSERT_TRUE(driver->GetPanels()->IsMapVisible());
        EXPECT_GT(driver->GetPanels()->GetMapScale(), scale);
        EXPECT_FLOAT_EQ(driver->GetCameras().GetExternalDistance(), before);
    });
}

// A right drag over the picture turns the driver's camera (mouse look): the
// orbit camera round the train; the left button held as well moves the
// camera in and out; a move without the right button, or after its release,
// turns nothing. The roaming camera, under the unset
// "compass_movement_style" (0), is not turned: the drag moves its target
// instead (to the ground under the pointer, which this drive has none of).
// This drive's train has no cab: the cab camera's drag is GameCabTest's.
TEST_F(GameInterfaceTest, ARightDragOverThePictureTurnsTheDriversCameraAndLeftWithItMovesItOut)
{
    RecordingOwner owner;
    RecordingSource drives;
    drives.record.windowTakesPointer = false;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    using Camera = DrivingCameraRig::Camera;
    struct View
    {
        float yaw = 0, pitch = 0, distance = 0;
        bool looking = false;
    };
    auto read = [&](Camera camera) {
        View v;
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* driver = static_cast<GameDriverModule*>(w.GetModule());
            GameCameraRig& cameras = driver->GetCameras();
            WorldCoordinate focus;
            if (camera == Camera::Roaming)
                cameras.RoamingGetView(focus, v.pitch, v.yaw, v.distance);
            else {
                v.yaw = cameras.GetExternalYaw();
                v.pitch = cameras.GetExternalPitch();
                v.distance = cameras.GetExternalDistance();
            }
            v.looking = driver->GetPointer().IsMouseLook();
            EXPECT_EQ(cameras.GetActive(), camera);
        });
        return v;
    };
    const float k = GameDriverPointer::kLookRadiansPerPixel, out = GameDriverPointer::kDistancePerPixel;
    struct Step
    {
        const char* what;
        int32_t x, y;
        uint32_t buttons;
        float yaw, pitch, distance; // the change since the step before
        bool looking;
    };
    const uint32_t right = GameInterfaceLayer::kRightButton, both = right | GameInterfaceLayer::kLeftButton;
    const Step steps[] = {
        {"a move", 500, 400, 0, 0, 0, 0, false},
        {"another move", 520, 420, 0, 0, 0, 0, false},
        {"the right press", 500, 400, right, 0, 0, 0, true},
        {"dragged right and up", 540, 380, right, -40 * k, 20 * k, 0, true},
        {"dragged left and down", 530, 410, right, 10 * k, -30 * k, 0, true},
        {"the left as well, down", 530, 460, both, 0, 0, 50 * out, true},
        {"let go", 530, 460, 0, 0, 0, 0, false},
        {"a move after", 600, 300, 0, 0, 0, 0, false},
    };
    // The driver-load job the start posted has run: the interface has its
    // train and camera mode. Each tick the interface puts its own mode's
    // camera back on the rig, so the camera is chosen through the interface,
    // as the driver's camera keys choose it.
    Settle(world);
    using Face = HolvarDriverInterface;
    const std::pair<Camera, int32_t> modes[] = {{Camera::External, Face::kModeExternal},
                                                 {Camera::Roaming, Face::kModeRoaming}};
    for (const auto& [camera, mode] : modes) {
        OnWorld(world, [&, mode = mode](GameSessionWorld& w) {
            auto* driver = static_cast<GameDriverModule*>(w.GetModule());
            driver->GetInterface().SafeSetCameraMode(mode);
            ASSERT_EQ(driver->GetInterface().GetCameraMode(), mode);
        });
        View before = read(camera);
        for (const Step& step : steps) {
            world.PostPointer(step.x, step.y, step.buttons);
            const View now = read(camera);
            const std::string what = std::string(step.what) + " (camera " + std::to_string(int(camera)) + ")";
            const float turns = camera == Camera::Roaming ? 0.0f : 1.0f;
            EXPECT_NEAR(now.yaw - before.yaw, step.yaw * turns, 1e-5f) << what;
            EXPECT_NEAR(now.pitch - before.pitch, step.pitch * turns, 1e-5f) << what;
            EXPECT_NEAR(now.distance - before.distance, camera == Camera::External ? step.distance : 0.0f, 1e-4f)
                << what;
            EXPECT_EQ(now.looking, step.looking && camera != Camera::Roaming) << what;
            before = now;
        }
    }
}

// A left click over the picture goes to the object the picture shows at its
// pixel, seen from the driver's camera; a right press and drag, a left press
// with the right held, and a move reach no object.
TEST_F(GameInterfaceTest, ALeftClickOverThePictureGoesToTheObjectAtItsPixelAndADragDoesNot)
{
    RecordingOwner owner;
    RecordingSource drives;
    drives.record.windowTakesPointer = false;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnWorld(world, [](GameSessionWorld& w) {
        static_cast<GameDriverModule*>(w.GetModule())->GetCameras().Activate(DrivingCameraRig::Camera::External);
    });
    using Click = DriveRecord::Click;
    const uint32_t left = GameInterfaceLayer::kLeftButton, right = GameInterfaceLayer::kRightButton;
    struct Step
    {
        const char* what;
        int32_t x, y;
        uint32_t buttons;
        std::vector<Click> clicks; // given by this step
    };
    const Step steps[] = {
        {"a move", 500, 400, 0, {}},
        {"a left press", 500, 400, left, {Click{500, 400, true}}},
        {"its release", 500, 400, 0, {}},
        {"a right press", 300, 350, right, {}},
        {"dragged", 340, 360, right, {}},
        {"the left as well", 340, 360, right | left, {}},
        {"both let go", 340, 360, 0, {}},
        {"another left press", 620, 410, left, {Click{620, 410, true}}},
        {"dragged with it", 650, 420, left, {}},
        {"let go", 650, 420, 0, {}},
    };
    for (const Step& step : steps) {
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            drives.record.clicks.clear();
        }
        world.PostPointer(step.x, step.y, step.buttons);
        Settle(world);
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_EQ(drives.record.clicks, step.clicks) << step.what;
    }
}

// A click on an object that names another for the driver's camera (a
// signal's hint object) brings the roaming camera to look at that one, its
// pitch, heading and distance kept; a click that names none leaves the
// camera as it was.
TEST_F(GameInterfaceTest, AClickThatNamesAnObjectForTheDriversCameraTakesTheRoamingCameraToIt)
{
    RecordingOwner owner;
    RecordingSource drives;
    drives.record.windowTakesPointer = false;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    using Camera = DrivingCameraRig::Camera;
    struct View
    {
        Camera active = Camera::None;
        WorldCoordinate focus;
        float pitch = 0, yaw = 0, distance = 0;
    };
    auto read = [&] {
        View v;
        OnWorld(world, [&](GameSessionWorld& w) {
            GameCameraRig& cameras = static_cast<GameDriverModule*>(w.GetModule())->GetCameras();
            v.active = cameras.GetActive();
            cameras.RoamingGetView(v.focus, v.pitch, v.yaw, v.distance);
        });
        return v;
    };
    OnWorld(world, [](GameSessionWorld& w) {
        GameCameraRig& cameras = static_cast<GameDriverModule*>(w.GetModule())->GetCameras();
        cameras.Activate(Camera::External);
        cameras.RoamingJumpTo(WorldCoordinate(0, 0, 5.0f, 6.0f, 1.0f), 0.3f, 1.2f, 40.0f);
    });
    const WorldCoordinate named(1, -1, 50.0f, 60.0f, 2.0f);
    const uint32_t left = GameInterfaceLayer::kLeftButton;
    struct Step
    {
        const char* what;
        bool focuses;
        Camera active;
        WorldCoordinate focus;
    };
    const Step steps[] = {
        {"a click naming none", false, Camera::External, WorldCoordinate(0, 0, 5.0f, 6.0f, 1.0f)},
        {"a click naming an object", true, Camera::Roaming, named},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            drives.record.clickFocuses = step.focuses;
            drives.record.clickFocus = named;
            drives.record.clicks.clear();
        }
        world.PostPointer(400, 300, left);
        world.PostPointer(400, 300, 0);
        const View now = read();
        {
            std::lock_guard<std::mutex> hold(drives.record.mutex);
            EXPECT_EQ(drives.record.clicks.size(), 1u);
        }
        EXPECT_EQ(now.active, step.active);
        EXPECT_EQ(now.focus.cellX, step.focus.cellX);
        EXPECT_EQ(now.focus.cellY, step.focus.cellY);
        EXPECT_EQ(now.focus.x, step.focus.x);
        EXPECT_EQ(now.focus.y, step.focus.y);
        EXPECT_EQ(now.focus.z, step.focus.z);
        EXPECT_FLOAT_EQ(now.pitch, 0.3f);
        EXPECT_FLOAT_EQ(now.yaw, 1.2f);
        EXPECT_FLOAT_EQ(now.distance, 40.0f);
    }
}

TEST(GameKeyBindings, LinesGiveCommandsAndKeysAndBadLinesAreCounted)
{
    int32_t rejected = -1;
    const auto bindings = ParseKeyBindings("; a comment\n\n"
                                           "cabin_throttle_up \"a\"\n"
                                           "  cabin_throttle_down \"page down\"\r\n"
                                           "cabin_rev_forward \"ctrl shift f\"\n"
                                           "cabin_brake_release \"no such key\"\n"
                                           "cabin_brake_application b\n",
                                           &rejected);
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].command, "cabin_throttle_up");
    EXPECT_EQ(bindings[0].key, 'A');
    EXPECT_EQ(bindings[0].modifiers, 0u);
    EXPECT_EQ(bindings[1].command, "cabin_throttle_down");
    EXPECT_EQ(bindings[1].key, 34); // page down
    EXPECT_EQ(bindings[2].key, 'F');
    EXPECT_EQ(bindings[2].modifiers, KeyboardMap::kControl | KeyboardMap::kShift);
    EXPECT_EQ(rejected, 2);

    // The installation's file binds every line.
    const std::string shipped = ShippedKeys();
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(ParseKeyBindings(shipped, &rejected).size(), 25u);
    EXPECT_EQ(rejected, 0);
}

class GameWindowDesktopTest : public win32test::Win32Test
{
};

// The game window's platform on the headless window layer: the window
// opens at its frame with the control focused and filling it, the world's
// frames reach the control, a key to the control reaches the world, and the
// close box ends the world and the drive, unbinds the view and closes the
// window once.
TEST_F(GameWindowDesktopTest, OpensAtItsFrameRunsItsWorldAndClosesByTheProtocol)
{
    RecordingSource drives;
    int closed = 0;
    {
        GameWindowDesktop platform(drives, &Localise, [&closed] { ++closed; });
        UIWindowHolvarGame game(platform);
        platform.Attach(game);
        game.Open();
        HWND window = platform.GetNativeWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(platform.GetWidth(), UIWindowHolvarGame::kMinWidth);
        EXPECT_EQ(platform.GetHeight(), UIWindowHolvarGame::kMinHeight);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        EXPECT_EQ(origin.x, UIWindowHolvarGame::kLeft);
        EXPECT_EQ(origin.y, UIWindowHolvarGame::kTop);
        RECT control{};
        GetClientRect(platform.GetControl(), &control);
        EXPECT_EQ(control.right - control.left, UIWindowHolvarGame::kMinWidth);
        EXPECT_EQ(control.bottom - control.top, UIWindowHolvarGame::kMinHeight);
        char16_t title[64] = {};
        GetWindowTextW(window, title, 64);
        EXPECT_EQ(std::u16string(title), u"Vosk - Game");
        platform.SetVisible(true);
        EXPECT_EQ(GetFocus(), platform.GetControl());
        // Every key is the game's, Enter and the arrows included.
        EXPECT_EQ(SendMessageW(platform.GetControl(), WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS,
                  DLGC_WANTALLKEYS);

        ASSERT_TRUE(game.CreateWorld());
        EXPECT_EQ(game.BoundViewCount().load(), 1);
        game.GetWorld()->Post([](GameWorld& w) { w.LoadMenuUserInterface(""); });
        ASSERT_TRUE(win32test::PumpWhileWaiting([&] { return platform.GetShownFrames() > 0; },
                                                std::chrono::seconds(20), 16));

        // A larger window: the control follows and its world takes the new size.
        SetWindowPos(window, nullptr, 0, 0, 1300, 900, SWP_NOMOVE | SWP_NOZORDER);
        win32test::Pump();
        GetClientRect(platform.GetControl(), &control);
        EXPECT_EQ(control.right, platform.GetWidth());
        EXPECT_EQ(control.bottom, platform.GetHeight());
        EXPECT_GT(platform.GetWidth(), UIWindowHolvarGame::kMinWidth);
        {
            auto world = std::static_pointer_cast<GameSessionWorld>(game.GetWorld());
            const int32_t width = platform.GetWidth(), height = platform.GetHeight();
            OnWorld(*world, [width, height](GameSessionWorld& w) {
                EXPECT_EQ(w.GetWidth(), width);
                EXPECT_EQ(w.GetHeight(), height);
            });
        }

        PostMessageW(platform.GetControl(), WM_KEYDOWN, VK_RETURN, 0);
        ASSERT_TRUE(win32test::PumpWhileWaiting(
            [&] {
                std::lock_guard<std::mutex> hold(drives.record.mutex);
                return drives.record.opened == 1;
            },
            std::chrono::seconds(20), 16));

        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(win32test::PumpWhileWaiting([&] { return closed > 0; }, std::chrono::seconds(20), 16));
        win32test::Pump();
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(platform.GetNativeWindow(), nullptr);
        EXPECT_FALSE(game.HasWorld());
        EXPECT_FALSE(game.HasScene());
        EXPECT_EQ(game.BoundViewCount().load(), 0);
        std::lock_guard<std::mutex> hold(drives.record.mutex);
        EXPECT_TRUE(drives.record.ended);
        EXPECT_EQ(drives.record.madeOn, drives.record.endedOn);
    }
    EXPECT_EQ(closed, 1);
    CXWorkerHost::Shutdown();
}

// What the object preview's world was asked, from the world's thread.
struct PreviewRecord
{
    std::mutex mutex;
    std::vector<KUID> loads;
    // Whether the world stood vehicles on the alternative track at each load.
    std::vector<bool> loadAlternative;
    bool alternative = false;
    std::pair<int32_t, int32_t> size{0, 0};
    std::vector<std::array<double, 3>> cameras;
    std::thread::id madeOn, endedOn;
    int made = 0, ended = 0;
};

// A preview world whose picture is one colour once an asset has loaded;
// its clock runs a tenth of a second a read.
class RecordingPreviewWorld : public PreviewWorld
{
public:
    static constexpr float kColour[3] = {0x30 / 255.0f, 0xC0 / 255.0f, 0x60 / 255.0f};
    RecordingPreviewWorld(PreviewRecord& record, int32_t width, int32_t height) : m_record(record)
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.size = {width, height};
        m_record.madeOn = std::this_thread::get_id();
        ++m_record.made;
    }
    ~RecordingPreviewWorld() override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.endedOn = std::this_thread::get_id();
        ++m_record.ended;
    }
    void PostLoadObjectPreview(const KUID& asset, std::atomic<int32_t>* pending) override
    {
        {
            std::lock_guard<std::mutex> hold(m_record.mutex);
            m_record.loads.push_back(asset);
            m_record.loadAlternative.push_back(m_record.alternative);
        }
        m_shown = asset;
        if (pending)
            pending->fetch_sub(1);
    }
    double GetClock() override { return m_clock += 0.1; }
    int32_t GetCaptureWidth() override { return m_record.size.first; }
    void SetAlternativeTrack(bool on) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.alternative = on;
    }
    void Resize(int32_t width, int32_t height) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.size = {width, height};
    }
    bool DrawCapture(DisplayInterface& display, const float x[4], const float y[4], const float u[4],
                     const float v[4]) override
    {
        if (m_shown.IsNull())
            return false;
        display.SetTextureMode(false);
        for (int i = 0; i < 4; ++i)
            display.AddVertex(x[i], y[i], u[i], v[i], kColour[0], kColour[1], kColour[2], 1.0f);
        display.FlushPolygon(true);
        return true;
    }
    void SetCameraTransform(const double position[3], const float[4]) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.cameras.push_back({position[0], position[1], position[2]});
    }

private:
    PreviewRecord& m_record;
    KUID m_shown;
    double m_clock = 0.0;
};

class RecordingPreviews : public PreviewServices
{
public:
    explicit RecordingPreviews(PreviewRecord& record) : m_record(record) {}
    std::unique_ptr<PreviewWorld> CreateWorld(int32_t width, int32_t height) override
    {
        return std::make_unique<RecordingPreviewWorld>(m_record, width, height);
    }

private:
    PreviewRecord& m_record;
};

class GameObjectPreviewTest : public GameInterfaceTest
{
protected:
    void SetUp() override
    {
        GameInterfaceTest::SetUp();
        PreviewServices::Install(&previews);
    }
    void TearDown() override
    {
        PreviewServices::Install(nullptr);
        GameInterfaceTest::TearDown();
    }
    PreviewRecord record;
    RecordingPreviews previews{record};
    const KUID asset{400, 424201, 0};
};

TEST_F(GameObjectPreviewTest, TheAssetsPreviewFillsAWindowBelowTheMenuBarAndItsCameraCircles)
{
    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([asset = asset](GameWorld& w) {
        static_cast<GameSessionWorld&>(w).LoadObjectPreviewInterface(asset);
    }));
    const std::array<int, 3> shown{0x30, 0xC0, 0x60};
    GameFrame frame;
    ASSERT_TRUE(owner.WaitForFrame(
        [&](const GameFrame& f) { return f.picture.width == 1024 && PixelAt(f.picture, 512, 500) == shown; }, &frame));
    float reserved = 0.0f;
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* preview = dynamic_cast<GameObjectPreview*>(w.GetModule());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->GetView()->GetCurrentAsset(), asset);
        reserved = w.GetInterfaceLayer()->GetReservedHeight();
    });
    ASSERT_GT(reserved, 8.0f) << "the menu bar keeps its strip";
    const int32_t top = int32_t(reserved);
    // The view's picture inset by a pixel fills the window under the bar; the bar stays over it.
    EXPECT_EQ(CountUnlike(frame.picture, 1, top + 1, 1023, 767, shown), 0);
    EXPECT_NE(PixelAt(frame.picture, 512, top / 2), shown);
    EXPECT_EQ(PixelAt(frame.picture, 0, 500), (std::array<int, 3>{0, 0, 0})) << "the view's black edge";
    // A later frame: the camera has moved on round the asset.
    owner.ForgetFrames();
    ASSERT_TRUE(owner.WaitForFrame([](const GameFrame&) { return true; }));
    Settle(world);
    std::lock_guard<std::mutex> hold(record.mutex);
    EXPECT_EQ(record.made, 1);
    EXPECT_EQ(record.size, (std::pair<int32_t, int32_t>{1024, 768 - top}));
    ASSERT_EQ(record.loads.size(), 2u);
    EXPECT_TRUE(record.loads[0].IsNull()) << "the new world starts empty";
    EXPECT_EQ(record.loads[1], asset);
    EXPECT_EQ(record.loadAlternative, (std::vector<bool>{true, true}))
        << "the module's world stands vehicles on the alternative track from its first load";
    ASSERT_GE(record.cameras.size(), 2u);
    EXPECT_NE(record.cameras.front(), record.cameras.back());
}

TEST_F(GameObjectPreviewTest, EscClosesTheWindowAndThePreviewsWorldEndsOnTheWorldsThread)
{
    RecordingOwner owner;
    RecordingSource drives;
    auto world = std::make_unique<GameSessionWorld>(owner, drives, &Localise);
    ASSERT_TRUE(world->Post([asset = asset](GameWorld& w) {
        static_cast<GameSessionWorld&>(w).LoadObjectPreviewInterface(asset);
    }));
    ASSERT_TRUE(owner.WaitForFrame([](const GameFrame& f) { return f.picture.width == 1024; }));
    // Space frames the asset again and leaves the window open.
    world->PostKey(VK_SPACE, true, 0);
    world->PostKey(VK_SPACE, false, 0);
    Settle(*world);
    EXPECT_TRUE(owner.Posted().empty());
    world->PostKey(VK_ESCAPE, true, 0);
    Settle(*world);
    EXPECT_EQ(owner.Posted(), std::vector<std::string>{"close-holvar-interface-module close-window"});
    std::thread::id worldThread;
    OnWorld(*world, [&](GameSessionWorld&) { worldThread = std::this_thread::get_id(); });
    world.reset();
    std::lock_guard<std::mutex> hold(record.mutex);
    EXPECT_EQ(record.made, 1);
    EXPECT_EQ(record.ended, 1);
    EXPECT_EQ(record.madeOn, worldThread);
    EXPECT_EQ(record.endedOn, worldThread);
}

TEST_F(GameObjectPreviewTest, WithoutAnAssetOrWithoutPreviewsTheMenuShowsTheReason)
{
    struct Case
    {
        bool installed;
        KUID asset;
        const char* line;
    };
    for (const Case& c : {Case{true, KUID::Null(), "The asset preview could not open: no asset to preview"},
                          Case{false, KUID(400, 424201, 0),
                               "The asset preview could not open: previews are not part of this program"}}) {
        PreviewServices::Install(c.installed ? &previews : nullptr);
        RecordingOwner owner;
        RecordingSource drives;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([asset = c.asset](GameWorld& w) {
            static_cast<GameSessionWorld&>(w).LoadObjectPreviewInterface(asset);
        }));
        EXPECT_TRUE(owner.WaitForLine(c.line)) << c.line;
        OnWorld(world, [](GameSessionWorld& w) { EXPECT_NE(dynamic_cast<GameMainMenu*>(w.GetModule()), nullptr); });
    }
    std::lock_guard<std::mutex> hold(record.mutex);
    EXPECT_EQ(record.made, 0);
}

TEST_F(GameObjectPreviewTest, TheThumbnailJobsPicturesAreThePreviewWorldsPictureAtEachSize)
{
    GamePreviewPictures pictures;
    ASSERT_TRUE(pictures.WaitForRendererInit());
    pictures.SetSize(240, 180);
    ASSERT_TRUE(pictures.InitRenderView());
    const struct
    {
        int32_t width, height, mode;
    } sizes[] = {{240, 180, 0}, {128, 64, 1}};
    for (const auto& size : sizes) {
        pictures.SetSize(size.width, size.height);
        Zel::Bitmap picture;
        ASSERT_TRUE(pictures.RenderAssetPreview(asset, size.mode, picture)) << size.width;
        // The world draws untextured; the job's target is gone once it answers.
        EXPECT_EQ(TTFontTexture::Get().GetBoundTarget(), nullptr) << "the glyph atlas still names the job's target";
        ASSERT_EQ(picture.Width(), size.width);
        ASSERT_EQ(picture.Height(), size.height);
        size_t unlike = 0;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x) {
                const uint8_t* p = picture.Row(y) + x * 4; // blue, green, red, alpha
                unlike += !(p[0] == 0x60 && p[1] == 0xC0 && p[2] == 0x30 && p[3] == 255);
            }
        EXPECT_EQ(unlike, 0u) << size.width << " by " << size.height;
    }
    Zel::Bitmap none;
    EXPECT_FALSE(pictures.RenderAssetPreview(KUID::Null(), 0, none));
    pictures.Close();
    std::lock_guard<std::mutex> hold(record.mutex);
    EXPECT_EQ(record.made, 1) << "one preview world for the job";
    EXPECT_EQ(record.ended, 1);
    EXPECT_EQ(record.size, (std::pair<int32_t, int32_t>{128, 64}));
    EXPECT_EQ(record.loads, (std::vector<KUID>{asset, asset})) << "the null KUID is never loaded";
}

// The program's start tells the asset kinds apart by the specs the
// database makes of them; a gameplay menu's KUID in the main menu's mode
// opens that installed menu (its script's page) without a click.
TEST_F(GameInterfaceTest, TheStartTellsKindsApartByTheirSpecsAndOpensTheInstalledMenuItNames)
{
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
        EXPECT_EQ(classestest::RunInAProcessOfItsOwn(), 0) << "run alone, in a process of its own";
        return;
    }
    CLASSES_NEEDS_FRESH_PROCESS();
    const KUID kHelpMenu(400, 990070, 0);
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    ASSERT_TRUE(vosktest::SpecAssetDatabase::Ensure(VOSK_WIRING_FIXTURES, {"helpmenu"}, nullptr).Ready());
    KOBInvalidateSpecResolution();
    ASSERT_TRUE(gametest::StartInstalledScriptClasses());
    AssetIndex::Global().StartEmptySettings();

    using Kind = GameModuleHost::AssetKind;
    const std::pair<KUID, Kind> kinds[] = {
        {KUID::Parse("<kuid:-1:990011>", true), Kind::kRoute},
        {KUID::Parse("<kuid:-1:990012>", true), Kind::kSession},
        {KUID::Parse("<kuid:-1:990004>", true), Kind::kVehicle},
        {KUID::Parse("<kuid:-1:990014>", true), Kind::kOther},
        {kHelpMenu, Kind::kGameplayMenu},
        {KUID(400, 990099, 0), Kind::kMissing},
    };
    for (const auto& [kuid, kind] : kinds)
        EXPECT_EQ(int(GetGameAssetKind(kuid)), int(kind)) << kuid.ToString().TextOrEmpty();

    RecordingOwner owner;
    RecordingSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    GameWindowWorldCommands commands(std::shared_ptr<GameWorld>(&world, [](GameWorld*) {}));
    commands.LoadMenuUserInterface(kHelpMenu);
    Settle(world);
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetSelectedMenu(), kHelpMenu);
        const GameScriptMenuTile* opened = menu->GetServices().FindScriptTile(kHelpMenu);
        ASSERT_NE(opened, nullptr) << "the installed menu has a tile";
        EXPECT_EQ(opened->GetMode(), 2) << "opened by the start, not by a click";
    });
    // Kept as the last menu: the main menu without a KUID opens it again.
    EXPECT_EQ(KOBGetSettingKUID("interface", "last-menu"), kHelpMenu);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    Settle(world);
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetSelectedMenu(), kHelpMenu);
    });
}

// A drive source that records what the start loaded into it and which
// modules it was asked for: the route editor is a module that records the
// settings changes it takes; the test track is refused (the menu follows).
struct StartRecord
{
    std::mutex mutex;
    std::vector<std::pair<KUID, KUID>> contents;
    std::vector<GameTestTrackRequest> testTracks;
    std::vector<uint32_t> settingsChanges;
    int planners = 0;
};

class SettingsRecordingModule final : public GameModule
{
public:
    SettingsRecordingModule(GameSessionWorld& world, StartRecord& record) : GameModule(world), m_record(record) {}
    void OnKey(int32_t, bool, uint32_t) override {}
    bool Draw(GameFrame&) override { return false; }
    void ApplySettingsChange(uint32_t flags) override
    {
        std::lock_guard<std::mutex> hold(m_record.mutex);
        m_record.settingsChanges.push_back(flags);
    }

private:
    StartRecord& m_record;
};

class StartRecordingSource final : public RecordingSource
{
public:
    explicit StartRecordingSource(StartRecord& start) : m_start(start) {}
    void LoadContent(const KUID& route, const KUID& session) override
    {
        std::lock_guard<std::mutex> hold(m_start.mutex);
        m_start.contents.emplace_back(route, session);
    }
    std::unique_ptr<GameModule> OpenPlanner(GameSessionWorld& world, bool, int32_t, int32_t, std::string&) override
    {
        std::lock_guard<std::mutex> hold(m_start.mutex);
        ++m_start.planners;
        return std::make_unique<SettingsRecordingModule>(world, m_start);
    }
    std::unique_ptr<GameModule> OpenTestTrack(GameSessionWorld&, const GameTestTrackRequest& request,
                                              std::string& error) override
    {
        std::lock_guard<std::mutex> hold(m_start.mutex);
        m_start.testTracks.push_back(request);
        error = "no test track here";
        return nullptr;
    }

private:
    StartRecord& m_start;
};

class GameWindowStartTest : public win32test::Win32Test
{
protected:
    // The menus asked for by KUID are kept as the last menu: not past the test.
    const UsersSettingsKept m_kept;
    void TearDown() override
    {
        CXWorkerHost::Shutdown();
        win32test::Win32Test::TearDown();
    }
    GameWindowModuleHost::Wiring Wiring(GameModuleHost::AssetKind kind)
    {
        GameWindowModuleHost::Wiring wiring;
        wiring.kindOf = [kind](const KUID&) { return kind; };
        wiring.showMessage = [this](const std::string& text) { messages.push_back(text); };
        wiring.wantsFullScreen = [] { return false; };
        return wiring;
    }
    // The one world running in a game window.
    static std::shared_ptr<GameSessionWorld> RunningWorld()
    {
        EXPECT_EQ(GameWorldRegistry::Count(), 1u);
        return std::static_pointer_cast<GameSessionWorld>(GameWorldRegistry::GetCurrent());
    }
    std::vector<std::string> messages;
};

// The launcher's and the content manager's windows through GameWindows::Open:
// the mode and the asset's kind decide what the window's world loads and
// which module it then runs.
TEST_F(GameWindowStartTest, EachModeAndAssetKindStartsItsModuleInTheWindowsWorld)
{
    using Kind = GameModuleHost::AssetKind;
    const KUID asset(-1, 990050, 0);
    enum class Module { Driver, Planner, Menu };
    struct Case
    {
        int32_t mode;
        Kind kind;
        bool withAsset;
        std::vector<std::pair<KUID, KUID>> contents;
        std::vector<std::pair<KUID, KUID>> testTracks; // course, vehicle
        KUID object;                                   // the object loaded for the preview
        Module module;
    };
    const KUID null = KUID::Null();
    const Case cases[] = {
        {2, Kind::kSession, true, {{null, asset}}, {}, null, Module::Driver},
        {2, Kind::kRoute, true, {{asset, null}}, {}, null, Module::Driver},
        {2, Kind::kRoute, false, {}, {}, null, Module::Driver},
        {1, Kind::kRoute, true, {{asset, null}}, {}, null, Module::Planner},
        {3, Kind::kVehicle, true, {}, {{null, asset}}, null, Module::Menu},
        {3, Kind::kTestTrackCourse, true, {}, {{asset, null}}, null, Module::Menu},
        {3, Kind::kOther, false, {}, {{null, null}}, null, Module::Menu},
        {0, Kind::kVehicle, true, {}, {}, asset, Module::Menu}, // no previews here: the menu with the reason
        {4, Kind::kGameplayMenu, true, {}, {}, null, Module::Menu},
    };
    PreviewServices::Install(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " kind " + std::to_string(int(c.kind)));
        StartRecord record;
        size_t open = 0;
        GameWindows windows(&Localise, [&open](size_t n) { open = n; });
        windows.SetStartWiring(Wiring(c.kind));
        ASSERT_TRUE(windows.Open(std::make_unique<StartRecordingSource>(record), c.mode, c.withAsset ? asset : null));
        EXPECT_EQ(open, 1u);
        std::shared_ptr<GameSessionWorld> world = RunningWorld();
        ASSERT_NE(world, nullptr);
        Settle(*world);
        OnWorld(*world, [&](GameSessionWorld& w) {
            switch (c.module) {
            case Module::Driver:
                EXPECT_NE(dynamic_cast<GameDriverModule*>(w.GetModule()), nullptr) << w.GetLastFailure();
                break;
            case Module::Planner:
                EXPECT_NE(dynamic_cast<SettingsRecordingModule*>(w.GetModule()), nullptr);
                break;
            case Module::Menu:
                EXPECT_NE(dynamic_cast<GameMainMenu*>(w.GetModule()), nullptr);
                break;
            }
            EXPECT_EQ(w.GetLoadedObject(), c.object);
        });
        {
            std::lock_guard<std::mutex> hold(record.mutex);
            EXPECT_EQ(record.contents, c.contents);
            std::vector<std::pair<KUID, KUID>> testTracks;
            for (const GameTestTrackRequest& r : record.testTracks)
                testTracks.emplace_back(r.course, r.vehicle);
            EXPECT_EQ(testTracks, c.testTracks);
        }
        // The world goes with its window (its drive uses the window's source).
        world.reset();
        windows.CloseAll();
    }
    EXPECT_TRUE(messages.empty());
}

// A gameplay menu that is not installed still starts the main menu, its tiles shown.
TEST_F(GameWindowStartTest, AMenuKUIDWithoutAnInstalledMenuShowsTheTiles)
{
    StartRecord record;
    GameWindows windows(&Localise, [](size_t) {});
    windows.SetStartWiring(Wiring(GameModuleHost::AssetKind::kGameplayMenu));
    EngineLogCapture log;
    ASSERT_TRUE(windows.Open(std::make_unique<StartRecordingSource>(record), 4, KUID(400, 990051, 0)));
    std::shared_ptr<GameSessionWorld> world = RunningWorld();
    ASSERT_NE(world, nullptr);
    Settle(*world);
    OnWorld(*world, [](GameSessionWorld& w) {
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetSelected(), GameMainMenu::Entry::Drive);
        EXPECT_EQ(menu->GetInterface().GetActive(), nullptr) << "no menu open";
    });
    EXPECT_EQ(log.Count("<kuid:400:990051> is no installed gameplay menu"), 1u);
    world.reset();
    windows.CloseAll();
}

// An asset that does not load: the message says which, nothing reaches a
// world, Open answers false and the window, never shown, closes by its
// protocol.
TEST_F(GameWindowStartTest, AnAssetThatDoesNotLoadIsNamedAndItsWindowCloses)
{
    StartRecord record;
    size_t reports = 0, open = 99;
    GameWindows windows(&Localise, [&](size_t n) {
        ++reports;
        open = n;
    });
    windows.SetStartWiring(Wiring(GameModuleHost::AssetKind::kMissing));
    EXPECT_FALSE(windows.Open(std::make_unique<StartRecordingSource>(record), 2, KUID(400, 990052, 0)));
    EXPECT_EQ(messages, (std::vector<std::string>{"Could not find or could not load asset: <kuid:400:990052>"}));
    ASSERT_TRUE(win32test::PumpWhileWaiting([&] { return windows.GetOpenCount() == 0 && reports > 0; },
                                            std::chrono::seconds(60), 16));
    EXPECT_EQ(open, 0u);
    EXPECT_EQ(GameWorldRegistry::Count(), 0u) << "its world left the registry";
    std::lock_guard<std::mutex> hold(record.mutex);
    EXPECT_TRUE(record.contents.empty());
    EXPECT_EQ(record.planners, 0);
}

// The render control's preview flag: set by an object's preview, cleared by
// a route, a session or the test track.
TEST_F(GameWindowStartTest, TheControlsPreviewFlagFollowsWhatTheWorldLoaded)
{
    using Kind = GameModuleHost::AssetKind;
    struct Case
    {
        int32_t mode;
        Kind kind;
        bool preview;
    };
    for (const Case& c : {Case{0, Kind::kOther, true}, Case{1, Kind::kRoute, false}, Case{0, Kind::kVehicle, true},
                          Case{3, Kind::kVehicle, false}, Case{2, Kind::kSession, false}}) {
        StartRecord record;
        StartRecordingSource drives(record);
        GameWindowDesktop platform(drives, &Localise, [] {});
        UIWindowHolvarGame game(platform);
        platform.Attach(game);
        game.Open();
        ASSERT_TRUE(game.CreateWorld());
        platform.SetPreviewLoaded(!c.preview);
        {
            GameWindowModuleHost host(platform, Wiring(c.kind));
            GameWindowWorldCommands commands(game.GetWorld());
            EXPECT_TRUE(GameModuleStart::StartModule(host, commands, c.mode, KUID(400, 990053, 0)));
        }
        EXPECT_EQ(platform.GetPreviewLoaded(), c.preview) << c.mode << " " << int(c.kind);
        Settle(*std::static_pointer_cast<GameSessionWorld>(game.GetWorld()));
        game.HandleMessage("ForceClose", std::string(), true);
        win32test::Pump();
    }
}

// The application's settings change reaches the module of every world
// running in a game window; the bits the worlds ignore reach none.
TEST_F(GameWindowStartTest, ASettingsChangeReachesTheModuleOfEveryRunningWorld)
{
    StartRecord first, second;
    GameWindows windows(&Localise, [](size_t) {});
    windows.SetStartWiring(Wiring(GameModuleHost::AssetKind::kRoute));
    ASSERT_TRUE(windows.Open(std::make_unique<StartRecordingSource>(first), 1));
    ASSERT_TRUE(windows.Open(std::make_unique<StartRecordingSource>(second), 1));
    ASSERT_EQ(GameWorldRegistry::Count(), 2u);
    std::vector<std::shared_ptr<GameSessionWorld>> worlds;
    GameWorldRegistry::ForEach([&worlds](const std::shared_ptr<GameWorld>& w) {
        worlds.push_back(std::static_pointer_cast<GameSessionWorld>(w));
    });
    ASSERT_EQ(worlds.size(), 2u);
    for (const auto& world : worlds)
        Settle(*world);
    BroadcastGameSettingsChange(0x140);
    BroadcastGameSettingsChange(0x403 | 0x40);
    for (const auto& world : worlds)
        Settle(*world);
    for (StartRecord* record : {&first, &second}) {
        std::lock_guard<std::mutex> hold(record->mutex);
        EXPECT_EQ(record->planners, 1);
        EXPECT_EQ(record->settingsChanges, (std::vector<uint32_t>{0x403}));
    }
    worlds.clear();
    windows.CloseAll();
}

TEST(GamePreviewPictures, WithoutPreviewsTheThumbnailJobHasNoRenderer)
{
    PreviewServices::Install(nullptr);
    GamePreviewPictures pictures;
    EXPECT_FALSE(pictures.WaitForRendererInit());
    GamePreviewPictures::Install();
    EXPECT_NE(ContentPreviewWindow::Make(), nullptr);
    ContentPreviewWindow::InstallFactory(nullptr);
}

} // namespace
