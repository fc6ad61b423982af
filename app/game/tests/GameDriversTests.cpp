// The drive's drivers in the game window's driving HUD, over a database of the
// sample content: the session's driver listed by the HUD's world and shown
// by the driver bar and the order bar, and orders picked in the order menu
// or edited on the bar reaching the drive's driver.

#include "EngineLogCapture.h"
#include "GameWorldThread.h"
#include "GameDriverModule.h"
#include "GameDrivers.h"
#include "GameDriving.h"
#include "GameHUD.h"
#include "GameInterfaceLayer.h"
#include "GameSessionWorld.h"
#include "GameToolTip.h"

#include "DrivePick.h"
#include "DriveSession.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetEdits.h"
#include "element/ElementAssetImages.h"
#include "element/IElement.h"
#include "map/IMiniMap.h"
#include "DriveSampleContent.h"
#include "bus/NuMessageData.h"
#include "clock/AppClock.h"
#include "index/AssetIndex.h"
#include "settings/AppSettings.h"
#include "state/W2WorldSettings.h"
#include "state/W2WorldState.h"
#include "driverbar/IDriverBar.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "driver/HolvarDriverInterface.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "droplist/IDropList.h"
#include "find/DlgFindObjectWindow.h"
#include "menubar/DlgMenuBar.h"
#include "fonts/FontManager.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "menu/ContextualMenu.h"
#include "menu/IMenuList.h"
#include "menu/MenuSoup.h"
#include "objects/MapKindSpecFactories.h"
#include "orders/IDriverOrderBar.h"
#include "orders/IDriverOrderMenu.h"
#include "precache/PrecacheManager.h"
#include "spec/HolvarBaseSpec.h"
#include "specs/MOVehicleAssetSpec.h"
#include "static/IStatic.h"
#include "specs/TrackMeshSpecs.h"
#include "textures/TextureFile.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "MapObjectAssetSpec.h"
#include "navpoints/NavPointOverlay.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "AppInterfaceParts.h"
#include "GameMainMenu.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "files/HolvarAssetAccessor.h"
#include "persistence/W2WorldFileIO.h"
#include "results/ResultsLog.h"
#include "dialogwindows/DialogWindows.h"
#include "session/DlgSessionWindow.h"
#include "streams/CXStreamHolvarAsset.h"
#include "DriveInterfaceLink.h"
#include "interface/GSOInterfaceWorldHost.h"
#include "AppWorldScripts.h"
#include "junctions/MOJunction.h"
#include "signals/MOSignal.h"
#include "vehicle/MOVehicle.h"
#include "world/GSOWorldCamera.h"
#include "world/GSOWorldStateHost.h"
#include "world/GSOWorld.h"
#include "GameCabViewScripts.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "graph/Trackpos.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace samplecontenthud {
// The sample map symbols' signal discs: danger, caution, clear (tools/samplecontent/SampleHUD.h).
constexpr uint32_t kSignalColours[3] = {0xFFDC1E1E, 0xFFF0AA14, 0xFF28C83C};
} // namespace samplecontenthud

namespace gamedriverstest {

using namespace game;

constexpr float kStep = 1.0f / 30.0f;
const KUID kSampleDriver(-1, 990007, 127);

// A standing train put 20 m on along its track on the drive's world, then two
// of the module's steps for what follows it to catch up.
void MoveOnAndStep(drive::DriveSession& session, TrainControls& standing, GameDriverModule& module)
{
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        Trackpos ahead;
        ASSERT_TRUE(standing.GetFrontEndPosition(ahead));
        ASSERT_TRUE(ahead.Advance(20.0f));
        ASSERT_TRUE(standing.Reposition(ahead));
    }));
    module.Step(kStep);
    module.Step(kStep);
}

std::string Localise(const std::string& key)
{
    static const std::map<std::string, std::string> texts = {
        {"$gamewindow_order_drive", "You drive"},
        {"$gamewindow_order_drive_on", "Drive on"},
        {"$gamewindow_order_stop", "Stop"},
        {"$gamewindow_order_drive_to", "Drive to"},
        {"$drvr_vehicle_menu_repeat", "Repeat Schedule"},
        {"$drvr_vehicle_menu_dont_repeat", "Don't Repeat Schedule"},
        {"$gamewindow_hud_readout", "throttle $(THROTTLE) %   reverser $(REVERSER)   brake $(BRAKE)"},
        {"$gamewindow_hud_driver_drives", "$(NAME) drives"},
        {"$gamewindow_hud_brake_on", "on"},
        {"$gamewindow_hud_brake_off", "off"},
        {"$gamewindow_hud_forward", "forward"},
        {"$gamewindow_hud_neutral", "neutral"},
    };
    const auto it = texts.find(key);
    return it == texts.end() ? key : it->second;
}

// The sample session's drive as the driving module has it, without a picture.
class SessionDrive final : public GameDrive
{
public:
    // From the session's start, or resumed from a saved game.
    bool Load(std::string& error, const KUID& savedGame = KUID::Null())
    {
        drive::DriveRequest request;
        request.savedGame = savedGame;
        request.standing = standing;
        return m_session.Load(request, error);
    }
    // The trains standing on the route besides the player's (set before the load).
    std::vector<drive::DriveStandingTrain> standing;
    std::vector<std::vector<drive::DriveVehicleView>> StandingTrains() const override
    {
        return m_session.StandingTrains();
    }
    std::vector<uint32_t> StandingTrainIds() const override { return m_session.StandingTrainIds(); }
    // The vehicles' cabs are the installed interiors (set before the load); none by default.
    bool cabs = false;
    GameCabAssets* CabAssets() override { return cabs ? &m_cabAssets : nullptr; }
    bool MoveDriver(uint32_t driver, int32_t train, int32_t place) override
    {
        return m_session.MoveDriver(driver, train, place);
    }

    void Step(float seconds) override { m_session.Step(seconds); }
    void SetHeadlights(bool on) override { m_session.SetHeadlights(on); }
    bool GetOnScreenHelp() override { return m_session.GetOnScreenHelp(); }
    void SetOnScreenHelp(bool on) override { m_session.SetOnScreenHelp(on); }
    void SetCabView(int32_t train, int32_t place) override { m_session.SetCabView(train, place); }
    void SetObjectCabView(uint32_t object, const KUID& interior) override
    {
        m_session.SetObjectCabView(object, interior);
    }
    std::vector<drive::DriveCoronaView> Lights() const { return m_session.VehicleCoronas(); }
    // The camera the steps' corona pass sees the lights from.
    void LookFrom(const WorldCoordinate& eye, const WorldCoordinate& target) { m_session.LookFrom(eye, target); }
    void SetThrottle(float throttle) override { m_session.SetThrottle(throttle); }
    void SetReverser(int32_t reverser) override { m_session.SetReverser(reverser); }
    void SetBrake(bool on) override { m_session.SetBrake(on); }
    double TrackDistance() const override { return m_session.TrackDistance(); }
    float Speed() const override { return m_session.Speed(); }
    bool Derailed() const override { return m_session.Derailed(); }
    std::vector<drive::DriveVehicleView> Vehicles() const override { return m_session.TrainVehicles(); }
    // The fixture picture when one is set.
    bool Draw(drive::DrivePicture& drawn, std::string& error) override
    {
        if (picture.width > 0) {
            drawn = picture;
            return true;
        }
        error = "no picture";
        return false;
    }
    bool CanSaveGames() const override { return true; }
    std::vector<drive::DriveSession::SavedGame> SavedGames() const override { return m_session.SavedGames(); }
    KUID SaveGame(const std::string& name, const KUID& overwrite, const drive::DriveSavePicture* thumbnail,
                  std::string& error) override
    {
        return m_session.SaveGame(name, overwrite, thumbnail, error);
    }
    drive::DrivePicture picture;
    std::vector<drive::DriveDriverView> Drivers() const override { return m_session.Drivers(); }
    bool GiveOrder(const std::string& order, bool now) override { return m_session.GiveOrder(order, now); }
    bool ArrangeOrders(const std::vector<uint32_t>& numbers) override { return m_session.ArrangeOrders(numbers); }
    std::vector<drive::DriveDestinationView> Destinations() const override { return m_session.Destinations(); }
    bool GiveDriveTo(uint32_t id, bool now) override { return m_session.GiveDriveToObject(id, now); }
    bool Handles(drive::DriveHandlesView& handles) const override
    {
        handles = m_session.Handles();
        return true;
    }
    bool SetRepeat(bool on) override { return m_session.SetRepeat(on); }
    std::vector<drive::DriveSceneryView> Scenery() const override { return m_session.Scenery(); }
    // The sample route has no placed object whose asset names an interior:
    // where set, this asset stands in for every object's own.
    KUID objectAsset = KUID::Null();
    bool PlacedObject(uint32_t id, KUID& asset, WorldCoordinate& at, float& yaw) override
    {
        if (!m_session.PlacedObject(id, asset, at, yaw))
            return false;
        if (!objectAsset.IsNull())
            asset = objectAsset;
        return true;
    }
    // The sample's world runs no scripts here: its command entries are the test's, picks recorded.
    std::vector<drive::DriveCommandItem> CommandMenu(uint32_t driver) override
    {
        askedFor.push_back(driver);
        return commandMenu;
    }
    bool PostCommandMessage(uint32_t driver, uint32_t node, const std::string& major, const std::string& minor) override
    {
        posted.push_back(std::to_string(driver) + " " + std::to_string(node) + " " + major + " " + minor);
        return true;
    }

    // The placed objects' right-click menus are the test's, choices recorded.
    std::vector<std::pair<std::string, std::string>> objectMenu;
    std::vector<std::string> chosen;
    std::vector<std::pair<std::string, std::string>> ObjectContextMenu(uint32_t) override { return objectMenu; }
    bool ChooseObjectMenuItem(uint32_t id, const std::string& item) override
    {
        chosen.push_back(std::to_string(id) + " " + item);
        return true;
    }

    // The sample's world runs no scripts here: its navigation points are the test's.
    bool NavigationPoints(drive::DriveNavView& view) const override
    {
        view = navigation;
        return view.present;
    }
    drive::DriveInterfaceLink* InterfaceLink() override { return &m_session.InterfaceLink(); }
    // What a pixel shows, picked in the session's world as the game's drive picks it.
    bool PointAt(const drive::DriveView* view, int32_t width, int32_t height, float x, float y, bool& found,
                 drive::DrivePicked& picked) override
    {
        found = drive::DrivePickAtScreen(m_session, view, width, height, x, y, picked, true);
        return true;
    }
    // The ground and the hovered things' messages as the game's drive reaches them.
    bool GroundAt(const drive::DriveView* view, int32_t width, int32_t height, float x, float y,
                  WorldCoordinate& at) override
    {
        return drive::DriveGroundAtScreen(m_session, view, width, height, x, y, at);
    }
    // A click's outcome as the test sets it: the object it asked the
    // driver's camera to look from (the drive's own is GameSampleDriveClick's).
    bool ClickAt(const drive::DriveView*, int32_t, int32_t, float, float) override
    {
        clickTarget = clickAsks;
        return clickAsks;
    }
    bool TakeClickTarget(uint32_t& object, WorldCoordinate& at) override
    {
        if (!clickTarget)
            return false;
        clickTarget = false;
        object = clickTargetId;
        at = clickTargetAt;
        return true;
    }
    bool clickAsks = false, clickTarget = false;
    uint32_t clickTargetId = 0;
    WorldCoordinate clickTargetAt;
    bool HasClickObserver() override { return m_session.HasClickObserver(); }
    bool PostLeftClick(int32_t vehicle, uint32_t object) override
    {
        return m_session.PostLeftClickToObserver(vehicle, object);
    }
    bool ClickTrack(const drive::DriveView* view, int32_t width, int32_t height, float x, float y) override
    {
        return drive::DriveTrackClickAtScreen(m_session, view, width, height, x, y);
    }
    bool PostObjectMessage(int32_t vehicle, uint32_t object, const std::string& major,
                           const std::string& minor) override
    {
        {
            std::lock_guard<std::mutex> hold(hoverLock);
            hoverPosts.push_back({vehicle, object, major + "/" + minor});
        }
        return m_session.PostObjectMessage(vehicle, object, major, minor);
    }
    // What the hovered things were sent: a vehicle's place (or -1), an object's id, major/minor.
    struct HoverPost
    {
        int32_t vehicle = -1;
        uint32_t object = 0;
        std::string message;
    };
    std::mutex hoverLock;
    std::vector<HoverPost> hoverPosts;
    drive::DriveSession& Session() { return m_session; }
    void SetVehicleLabels(bool on) override { m_session.SetVehicleLabels(on); }
    drive::DriveNavView navigation;
    std::vector<drive::DriveCommandItem> commandMenu;
    std::vector<uint32_t> askedFor;
    std::vector<std::string> posted;

private:
    GameInstalledCabAssets m_cabAssets;
    drive::DriveSession m_session;
};

std::vector<std::string> Names(const DriverCommands& queue)
{
    std::vector<std::string> names;
    for (const DriverScheduleEntry& entry : queue.GetEntries()) {
        const auto* order = dynamic_cast<const GameDriveOrder*>(entry.command.get());
        names.push_back(order ? order->View().name : "?");
    }
    return names;
}

std::vector<std::string> Names(const drive::DriveDriverView& driver)
{
    std::vector<std::string> names;
    for (const drive::DriveOrderView& order : driver.orders)
        names.push_back(order.name);
    return names;
}

std::array<int, 3> PixelAt(const drive::DrivePicture& picture, int32_t x, int32_t y)
{
    const size_t i = (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
    return {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
}

// Pixels of a region within 3 of a colour given in 0 .. 1.
int CountNear(const drive::DrivePicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const float* rgb)
{
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const std::array<int, 3> p = PixelAt(picture, x, y);
            bool near = true;
            for (int k = 0; k < 3; ++k)
                near = near && std::abs(p[size_t(k)] - int(std::lround(rgb[k] * 255.0f))) <= 3;
            n += near ? 1 : 0;
        }
    return n;
}

class GameDriversTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ready = vosktest::SampleDriveContentInstalled();
        // The interface skins of the map's controls and the driver bar, as the game window installs them:
        // once for the program, as the database outlives a round and refuses a second install.
        static const bool skins = [] {
            bool installed = true;
            for (const char* folder : kSkinFolders)
                installed = installed &&
                            !vosktest::InstallFixtureFolder(std::string(VOSK_SOURCE_DIR "/data/skins/") + folder).IsNull();
            return installed;
        }();
        s_ready = s_ready && skins;
        // Look-ups an earlier suite made before the skins were there are made again.
        KOBInvalidateSpecResolution();
        KOBMarkAssetLookupCacheStale();
    }
    static constexpr const char* kSkinFolders[] = {"map-scroll", "map-zoom-in", "map-zoom-out", "map-options",
                                                   "driver-bar", "order-bar", "driver-bar-scroll", "hud-nav-icons"};
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_ready);
        FontManager::Get().ResetForTests();
        AppClock::Set(10.0);
        std::string error;
        ASSERT_TRUE(drive.Load(error)) << error;
        layer = std::make_unique<GameInterfaceLayer>(GameInterfaceLayer::Services{});
        layer->SetScreenSize(1024, 768);
        hud = std::make_unique<GameDriverHUDWorld>(drive, &Localise, [this] { return clock; });
        map = std::make_unique<GameMiniMapWorld>(drive, &Localise, [this] { return clock; }, [] { return 36.0f; });
        panels = std::make_unique<GameHUDPanels>(layer->GetWindowSystem(), *hud, *map);
    }
    void TearDown() override
    {
        panels.reset();
        map.reset();
        hud.reset();
        if (layer)
            layer->Update();
        layer.reset();
        FontManager::Get().ResetForTests();
    }

    // Steps as the driving module does: the player's controls, the drive, the HUD.
    void Drive(int32_t steps, float throttle)
    {
        for (int32_t i = 0; i < steps; ++i) {
            drive.SetThrottle(throttle);
            drive.SetBrake(false);
            drive.Step(kStep);
            clock += double(kStep);
            hud->Refresh();
            if (panels)
                panels->Refresh();
        }
    }
    GameDriverCopy& Copy()
    {
        const std::vector<DriverScript*> drivers = hud->GetDrivers();
        EXPECT_EQ(drivers.size(), 1u);
        return *static_cast<GameDriverCopy*>(drivers.at(0));
    }
    drive::DrivePicture Frame()
    {
        GameFrame frame;
        layer->DrawOver(frame);
        return frame.picture;
    }
    // A point of the order bar on a gap between orders (or after the last).
    UIPoint Gap()
    {
        IDriverOrderBar* bar = panels->GetOrderBar();
        const float mid = (bar->top + bar->bottom) * 0.5f;
        for (float x = bar->left; x < bar->right; x += 2.0f) {
            int32_t zone = 0;
            DriverCommandsPosition hover;
            if (bar->HitZone(UIPoint{x, mid}, zone, hover) && zone == IDriverOrderBar::kGap)
                return UIPoint{x, mid};
        }
        ADD_FAILURE() << "the bar has no gap";
        return UIPoint{};
    }
    // Opens the order menu on the bar's gap and picks its first item of an id (and caption).
    void Pick(const std::string& id, const char* caption = nullptr)
    {
        IDriverOrderBar* bar = panels->GetOrderBar();
        bar->OnMouseButton(0, Gap(), UIMouse::kRightDown);
        ASSERT_NE(bar->GetOrderMenu(), nullptr);
        Choose(bar->GetOrderMenu(), id, caption);
        EXPECT_EQ(bar->GetOrderMenu(), nullptr) << "the menu ends once its item is carried out";
    }
    // Picks a shown menu's first item of an id (and caption).
    void Choose(IDriverOrderMenu* menu, const std::string& id, const char* caption = nullptr)
    {
        ASSERT_NE(menu->GetContextMenu(), nullptr);
        const TagContainer items = menu->BuildItems();
        TagContainer found;
        // An item of the menu or of one of its sub-menus.
        const auto matches = [&](const TagContainer& item) {
            return MenuSoup::GetID(item) == id && (!caption || MenuSoup::GetName(item) == caption);
        };
        for (int32_t i = 0; i < MenuSoup::CountItems(items) && !found.IsAssigned(); ++i) {
            const TagContainer item = MenuSoup::GetItemAt(items, i);
            if (matches(item))
                found = item;
            for (int32_t j = 0; j < MenuSoup::CountItems(item) && !found.IsAssigned(); ++j)
                if (matches(MenuSoup::GetItemAt(item, j)))
                    found = MenuSoup::GetItemAt(item, j);
        }
        ASSERT_TRUE(found.IsAssigned()) << id << (caption ? caption : "");
        MenuSelectMessageData message(NuMessageNames::MenuItemSelected(), menu->GetContextMenu(), found);
        menu->HandleMessage(message);
        layer->Update();
    }
    // Steps with the throttle open until the train stands; false when it does not within two minutes.
    bool StandsWithin(float throttle)
    {
        for (int32_t i = 0; i < 3600; ++i) {
            Drive(1, throttle);
            if (drive.Speed() < 0.01f)
                return true;
        }
        return false;
    }

    static inline bool s_ready = false;
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    SessionDrive drive;
    double clock = 0.0;
    std::unique_ptr<GameInterfaceLayer> layer;
    std::unique_ptr<GameDriverHUDWorld> hud;
    std::unique_ptr<GameMiniMapWorld> map;
    std::unique_ptr<GameHUDPanels> panels;
};

// The sample session's driver is the HUD's one driver, with the session's
// order "drive" running; the driver bar selects it, the order bar shows its
// queue, and the frame shows its portrait in the bar's tab and its order's
// icon on the order bar. An order the drive takes shows at the next refresh.
TEST_F(GameDriversTest, TheHUDListsTheDrivesDriverAndTheBarsShowItAndItsOrders)
{
    GameDriverCopy& copy = Copy();
    EXPECT_EQ(copy.GetLocalisedName(), "Sample Driver");
    EXPECT_EQ(copy.GetAssetKUID(), kSampleDriver);
    EXPECT_EQ(Names(copy.GetCommands()), std::vector<std::string>{"drive"});
    const drive::DriveDriverView real = drive.Drivers().at(0);
    EXPECT_EQ(copy.GetCommands().GetEntries().at(0).number, real.orders.at(0).number);
    EXPECT_TRUE(copy.IsExecuting());
    EXPECT_TRUE(hud->DrivesOwnTrain(copy)) << "it sits in the player's train";
    EXPECT_TRUE(hud->IsRunningCommand(copy));
    EXPECT_EQ(hud->FindDriverOfCommands(copy.GetCommands()), &copy);
    EXPECT_EQ(copy.GetVehicle(), nullptr) << "the copy sits in no vehicle of the game window's";

    EXPECT_EQ(panels->GetDriverBar()->GetSelectedDriver(), &copy);
    EXPECT_EQ(panels->GetDriverBar()->CountListedDrivers(), 1);
    EXPECT_EQ(panels->GetOrderBar()->GetDriver(), &copy);
    EXPECT_EQ(panels->GetOrderBar()->GetCommands().get(), &copy.GetCommands());

    // The order bar's first cell: its icon tile at 121 .. 169 across, 704 .. 752 down.
    const float* driveColour = GameDriverHUDWorld::kDriveColour;
    drive::DrivePicture picture = Frame();
    ASSERT_EQ(picture.width, 1024);
    EXPECT_GT(CountNear(picture, 121, 704, 169, 752, driveColour), 1000);
    EXPECT_EQ(CountNear(picture, 185, 704, 233, 752, driveColour), 0) << "one order, one icon";
    // The tab's portrait: 5 .. 69 across, 697 .. 761 down.
    EXPECT_GT(CountNear(picture, 5, 697, 69, 761, GameDriverHUDWorld::kPortraitColour), 2500);
    EXPECT_EQ(GameDriverHUDWorld::Initials(copy.GetLocalisedName()), "SD");

    // An order given to the drive itself: the copy (the same one) follows at the next refresh.
    ASSERT_TRUE(drive.GiveOrder("drive-on", true));
    EXPECT_EQ(Names(copy.GetCommands()), std::vector<std::string>{"drive"});
    EXPECT_TRUE(hud->Refresh());
    EXPECT_FALSE(hud->Refresh()) << "nothing new";
    EXPECT_EQ(&Copy(), &copy);
    EXPECT_EQ(Names(copy.GetCommands()), std::vector<std::string>{"drive-on"});
    picture = Frame();
    EXPECT_EQ(CountNear(picture, 121, 704, 169, 752, driveColour), 0);
    EXPECT_GT(CountNear(picture, 121, 704, 169, 752, GameDriverHUDWorld::kDriveOnColour), 1000);
}

// A compiled texture of the sample content as the program installs it, decoded.
GameHUDPictures::Picture SampleTexture(const char* file)
{
    std::ifstream in(std::string(VOSK_SOURCE_DIR "/data/sample/") + file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GameHUDPictures::Picture picture;
    EXPECT_TRUE(texturefile::DecodeFullLevel(bytes, picture.width, picture.height, picture.texels)) << file;
    return picture;
}

// The share of a region's pixels that show the picture stretched over it:
// each pixel within 3 of the texel under it or of one beside that.
double ShareShowing(const drive::DrivePicture& frame, int32_t x0, int32_t y0, int32_t side,
                    const GameHUDPictures::Picture& picture)
{
    int32_t shown = 0;
    for (int32_t y = y0; y < y0 + side; ++y)
        for (int32_t x = x0; x < x0 + side; ++x) {
            const std::array<int, 3> p = PixelAt(frame, x, y);
            const int32_t u = int32_t((float(x - x0) + 0.5f) * float(picture.width) / float(side));
            const int32_t v = int32_t((float(y - y0) + 0.5f) * float(picture.height) / float(side));
            bool near = false;
            for (int32_t dv = -1; dv <= 1 && !near; ++dv)
                for (int32_t du = -1; du <= 1 && !near; ++du) {
                    const int32_t tu = std::clamp(u + du, 0, int32_t(picture.width) - 1);
                    const int32_t tv = std::clamp(v + dv, 0, int32_t(picture.height) - 1);
                    const uint32_t t = picture.texels[size_t(tv) * picture.width + size_t(tu)];
                    near = std::abs(p[0] - int((t >> 16) & 0xFF)) <= 3 && std::abs(p[1] - int((t >> 8) & 0xFF)) <= 3 &&
                           std::abs(p[2] - int(t & 0xFF)) <= 3;
                }
            shown += near ? 1 : 0;
        }
    return double(shown) / double(side * side);
}

// The bars draw the installed pictures: the tab shows the driver's face
// texture over its portrait square, the order bar the icon asset of the
// running order over its cell, and a new front order shows its own icon.
TEST_F(GameDriversTest, TheBarsShowTheDriversFaceAndTheOrdersIconFromTheirAssets)
{
    const GameHUDPictures::Picture face = SampleTexture("driver/face.texture");
    const GameHUDPictures::Picture driveIcon = SampleTexture("hud-order-drive/icon.texture");
    const GameHUDPictures::Picture driveOn = SampleTexture("hud-order-drive-on/icon.texture");
    ASSERT_EQ(face.width, 64u);
    ASSERT_EQ(driveIcon.width, 64u);
    drive::DrivePicture frame = Frame();
    ASSERT_EQ(frame.width, 1024);
    // The tab's portrait, 5 .. 69 across and 697 .. 761 down; the first order's cell, 121 .. 169 and 704 .. 752.
    EXPECT_GT(ShareShowing(frame, 5, 697, 64, face), 0.97);
    EXPECT_GT(ShareShowing(frame, 121, 704, 48, driveIcon), 0.97);
    EXPECT_LT(ShareShowing(frame, 121, 704, 48, driveOn), 0.8) << "the icons differ";
    const float skin[3] = {0xEB / 255.0f, 0xBE / 255.0f, 0x96 / 255.0f};
    EXPECT_GT(CountNear(frame, 5, 697, 69, 761, skin), 400) << "a face, not a tile";

    ASSERT_TRUE(drive.GiveOrder("drive-on", true));
    Drive(1, 0.0f);
    frame = Frame();
    EXPECT_GT(ShareShowing(frame, 121, 704, 48, driveOn), 0.97);
    EXPECT_GT(ShareShowing(frame, 5, 697, 64, face), 0.97);
}

// In map view the map shows the drive's signals and junction levers with the
// installed symbols (the texture groups the map names): each signal's disc
// in the colour of its state where the map puts the signal, and the lock
// over each lever (the drive's drivers throw them, not the player).
TEST_F(GameDriversTest, TheMapShowsTheDrivesSignalsInTheColoursOfTheirStates)
{
    // The program's image resolver, as the game window installs it; the panels made again under it.
    IElement::SetAssetImageResolver(&ElementAssetImages::Resolve);
    panels.reset();
    layer->Update();
    panels = std::make_unique<GameHUDPanels>(layer->GetWindowSystem(), *hud, *map);
    panels->Layout(1024.0f, 768.0f);
    panels->SetMapVisible(true);
    panels->SetMapScale(4.0f);
    // The player's map options: signals and junctions shown.
    panels->GetMiniMap()->m_displaySignals = true;
    panels->GetMiniMap()->m_displayJunctions = true;
    Drive(2, 0.0f);
    map->Refresh();
    const std::vector<MiniMapObject*> shown = map->QueryObjects(MiniMapBox());
    const drive::DrivePicture frame = Frame();
    IElement::SetAssetImageResolver(nullptr);
    EXPECT_GT(panels->GetMiniMap()->m_symbolsDrawn, 0);
    int32_t signals = 0, levers = 0, seen = 0, red = 0;
    for (const drive::DriveSceneryView& view : drive.Session().Scenery()) {
        if (view.classId == drive::kDriveLeverClass) {
            ++levers;
            // The drive's levers are its drivers': the lock lies over each (the track icons' entry 2).
            const UIPoint at = panels->GetMiniMap()->Project(GameMiniMapWorld::ToMap(view.position));
            const int32_t x = int32_t(at.x), y = int32_t(at.y);
            if (x > 20 && y > 60 && x < 1004 && y < 690) {
                // Light grey (the lock's, blended as the icon's alpha gives it), not the arrow's white.
                int32_t grey = 0;
                for (int32_t py = y - 14; py < y + 14; ++py)
                    for (int32_t px = x - 14; px < x + 14; ++px) {
                        const std::array<int, 3> p = PixelAt(frame, px, py);
                        const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
                        grey += lo >= 185 && hi <= 215 && hi - lo <= 6 ? 1 : 0;
                    }
                EXPECT_GT(grey, 20) << "lever at " << x << ", " << y;
            }
        }
        if (view.classId != drive::kDriveSignalClass)
            continue;
        ++signals;
        const UIPoint at = panels->GetMiniMap()->Project(GameMiniMapWorld::ToMap(view.position));
        if (at.x < 20.0f || at.y < 60.0f || at.x > 1004.0f || at.y > 690.0f)
            continue;
        const uint32_t c = samplecontenthud::kSignalColours[std::clamp(view.signalState, 0, 2)];
        const float rgb[3] = {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                              float(c & 0xFF) / 255.0f};
        const int32_t x = int32_t(at.x), y = int32_t(at.y);
        const int32_t near = CountNear(frame, x - 12, y - 12, x + 12, y + 12, rgb);
        EXPECT_GT(near, 15) << "signal at " << x << ", " << y << " state " << view.signalState;
        // The disc's colour nowhere else on the map but round its signals.
        if (view.signalState == 0)
            red += near;
        ++seen;
    }
    const float danger[3] = {0xDC / 255.0f, 0x1E / 255.0f, 0x1E / 255.0f};
    EXPECT_EQ(CountNear(frame, 0, 36, 1024, 690, danger), red);
    size_t marks = 0;
    for (const drive::DriveSceneryView& view : drive.Session().Scenery())
        marks += view.trackMark || view.trigger ? 1 : 0;
    EXPECT_EQ(size_t(signals + levers) + marks + drive.Vehicles().size(), shown.size())
        << "the map knows every signal, lever, mark, trigger and vehicle";
    EXPECT_GT(seen, 0) << "a signal in view";
}

// The route's track mark by the platform and the trigger east of it are
// the map's, by the names they go by and along the track (east on the
// southern straight); drawn over the platform, each adds its symbol, and
// with their options off neither is drawn.
TEST_F(GameDriversTest, TheMapShowsTheRoutesTrackMarkAndTriggerByTheirNames)
{
    IElement::SetAssetImageResolver(&ElementAssetImages::Resolve);
    panels.reset();
    layer->Update();
    panels = std::make_unique<GameHUDPanels>(layer->GetWindowSystem(), *hud, *map);
    panels->Layout(1024.0f, 768.0f);
    panels->SetMapVisible(true);
    panels->SetMapScale(4.0f);
    Drive(1, 0.0f);
    map->Refresh();
    std::vector<drive::DriveSceneryView> marked;
    for (const drive::DriveSceneryView& view : drive.Session().Scenery())
        if (view.trackMark || view.trigger)
            marked.push_back(view);
    ASSERT_EQ(marked.size(), 2u) << "the route's mark and trigger";
    ASSERT_TRUE(marked[0].trackMark);
    ASSERT_TRUE(marked[1].trigger);
    const std::vector<MiniMapObject*> shown = map->QueryObjects(MiniMapBox());
    const auto find = [&](MiniMapObject::Kind kind) -> MiniMapObject* {
        MiniMapObject* found = nullptr;
        for (MiniMapObject* object : shown)
            if (object->GetKind() == kind) {
                EXPECT_EQ(found, nullptr) << "one of the kind";
                found = object;
            }
        return found;
    };
    MiniMapObject* mark = find(MiniMapObject::Kind::TrackMark);
    MiniMapObject* trigger = find(MiniMapObject::Kind::Trigger);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(mark->GetDisplayName(), marked[0].name);
    EXPECT_EQ(trigger->GetDisplayName(), marked[1].name);
    EXPECT_EQ(marked[0].name.rfind("Trackmark ", 0), 0u) << marked[0].name;
    EXPECT_EQ(marked[1].name.rfind("Trigger ", 0), 0u) << marked[1].name;
    EXPECT_NEAR(mark->GetTangent().x, 1.0, 1e-3);
    EXPECT_NEAR(mark->GetTangent().y, 0.0, 1e-3);
    // The mark by the platform's eastern half, the trigger east of the platform.
    EXPECT_NEAR(mark->GetPosition().x, 705.0, 1.0);
    EXPECT_GT(trigger->GetPosition().x, 725.0);

    IMiniMap* minimap = panels->GetMiniMap();
    minimap->SetViewCentre(mark->GetPosition(), true);
    Frame();
    const int32_t all = minimap->m_symbolsDrawn;
    minimap->m_displayTrackmarks = false;
    Frame();
    const int32_t withoutMark = minimap->m_symbolsDrawn;
    minimap->m_displayTriggers = false;
    Frame();
    const int32_t withoutEither = minimap->m_symbolsDrawn;
    IElement::SetAssetImageResolver(nullptr);
    EXPECT_EQ(all - withoutMark, 1) << "the mark's symbol";
    EXPECT_EQ(withoutMark - withoutEither, 1) << "the trigger's symbol";
}

// An interface skin's texture as the installation holds it, decoded.
GameHUDPictures::Picture SkinTexture(const std::string& file)
{
    std::ifstream in(std::string(VOSK_SOURCE_DIR "/data/skins/") + file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GameHUDPictures::Picture picture;
    EXPECT_TRUE(texturefile::DecodeFullLevel(bytes, picture.width, picture.height, picture.texels)) << file;
    return picture;
}

// A square picture turned clockwise on the screen by quarter turns.
GameHUDPictures::Picture Turned(const GameHUDPictures::Picture& picture, int32_t quarters)
{
    GameHUDPictures::Picture turned = picture;
    const uint32_t n = picture.width;
    for (int32_t q = 0; q < quarters; ++q) {
        const std::vector<uint32_t> from = turned.texels;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x)
                turned.texels[size_t(y) * n + x] = from[size_t(n - 1 - x) * n + y];
    }
    return turned;
}

// The share of the picture's opaque texels (or only those of one colour),
// stretched over (x0, y0) w by h, whose pixels show them (within 3 of the
// texel or of one beside it); only rows above stopY count.
double ShareShowingOpaque(const drive::DrivePicture& frame, int32_t x0, int32_t y0, int32_t w, int32_t h,
                          const GameHUDPictures::Picture& picture, int32_t stopY = 1 << 30, uint32_t only = 0)
{
    int32_t opaque = 0, shown = 0;
    for (int32_t y = y0; y < std::min(y0 + h, stopY); ++y)
        for (int32_t x = x0; x < x0 + w; ++x) {
            const int32_t u = int32_t((float(x - x0) + 0.5f) * float(picture.width) / float(w));
            const int32_t v = int32_t((float(y - y0) + 0.5f) * float(picture.height) / float(h));
            const uint32_t texel = picture.texels[size_t(v) * picture.width + size_t(u)];
            if ((texel >> 24) != 0xFF || (only != 0 && texel != only))
                continue;
            ++opaque;
            const std::array<int, 3> p = PixelAt(frame, x, y);
            const auto showing = [&p](uint32_t t) {
                return std::abs(p[0] - int((t >> 16) & 0xFF)) <= 3 && std::abs(p[1] - int((t >> 8) & 0xFF)) <= 3 &&
                       std::abs(p[2] - int(t & 0xFF)) <= 3;
            };
            // One colour's texels: the pixel is that colour.
            bool near = only != 0 && showing(only);
            for (int32_t dv = -1; dv <= 1 && !near && only == 0; ++dv)
                for (int32_t du = -1; du <= 1 && !near; ++du) {
                    const int32_t tu = std::clamp(u + du, 0, int32_t(picture.width) - 1);
                    const int32_t tv = std::clamp(v + dv, 0, int32_t(picture.height) - 1);
                    near = showing(picture.texels[size_t(tv) * picture.width + size_t(tu)]);
                }
            shown += near ? 1 : 0;
        }
    return opaque == 0 ? 0.0 : double(shown) / double(opaque);
}

// In map view the map's controls show the installed skins where the map
// lays them out on a 1024 by 768 screen under a 36-pixel menu bar: the
// scroll arrow turned to each of its four ways (the up one below the menu
// bar), the zoom buttons' plus and minus, and the options button with its
// label beside it. Out of map view, the driver bar's tab and its
// placeholder of no selected driver show the bar's texture group, its
// scroll buttons their arrow (turned over for down), and the order bar's end
// caps its atlas.
TEST_F(GameDriversTest, TheMapsControlsAndTheDriverBarShowTheirInstalledSkins)
{
    EXPECT_EQ(KUID(int32_t(IDriverBar::kImageKuidUser), int32_t(IDriverBar::kImageKuidContent), 0),
              KUID(30501, 237762, 0));
    IElement::SetAssetImageResolver(&ElementAssetImages::Resolve);
    panels.reset();
    layer->Update();
    panels = std::make_unique<GameHUDPanels>(layer->GetWindowSystem(), *hud, *map);
    panels->Layout(1024.0f, 768.0f);
    panels->SetMapVisible(true);
    const drive::DrivePicture mapView = Frame();
    panels->SetMapVisible(false);
    const drive::DrivePicture orderView = Frame();
    panels->GetDriverBar()->SelectDriver(nullptr, false);
    const drive::DrivePicture barView = Frame();
    // The bar's scroll buttons where a long list puts them, drawn alone (the bar hides them unless it scrolls).
    IElement* up = panels->GetScrollUpButton();
    IElement* down = panels->GetScrollDownButton();
    up->left = 0.0f, up->top = 100.0f, up->right = 72.0f, up->bottom = 124.0f;
    down->left = 0.0f, down->top = 124.0f, down->right = 72.0f, down->bottom = 148.0f;
    drive::DrivePicture buttons;
    buttons.width = 200;
    buttons.height = 200;
    buttons.rgb.assign(200 * 200 * 3, 0);
    {
        DrawTarget2DImage target(buttons.rgb.data(), 200, 200);
        DisplayInterface display;
        display.Begin(0, 0, 200, 200, &target);
        up->Draw(display);
        down->Draw(display);
        display.End();
    }
    IElement::SetAssetImageResolver(nullptr);
    ASSERT_EQ(mapView.width, 1024);
    ASSERT_EQ(mapView.height, 768);

    const GameHUDPictures::Picture scroll = SkinTexture("map-scroll/normal.texture");
    ASSERT_EQ(scroll.width, 32u);
    struct Control
    {
        const char* name;
        int32_t x0, y0, side;
        GameHUDPictures::Picture picture;
    };
    const Control controls[] = {
        {"scroll left", 12, 372, 24, Turned(scroll, 3)},
        {"scroll right", 988, 372, 24, Turned(scroll, 1)},
        {"scroll up", 500, 48, 24, scroll},
        {"scroll down", 500, 732, 24, Turned(scroll, 2)},
        {"zoom in", 946, 726, 36, SkinTexture("map-zoom-in/normal.texture")},
        {"zoom out", 982, 726, 36, SkinTexture("map-zoom-out/normal.texture")},
        {"options", 6, 42, 12, SkinTexture("map-options/normal.texture")},
    };
    // The whole picture, and its light sign alone (a wrongly turned arrow shows about four fifths of it).
    constexpr uint32_t kSign = 0xFFECF0F4;
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(ShareShowingOpaque(mapView, c.x0, c.y0, c.side, c.side, c.picture), 0.9);
        EXPECT_GT(ShareShowingOpaque(mapView, c.x0, c.y0, c.side, c.side, c.picture, 1 << 30, kSign), 0.9);
    }
    EXPECT_LT(ShareShowingOpaque(mapView, 982, 726, 36, 36, controls[4].picture, 1 << 30, kSign), 0.9)
        << "zoom out shows no plus";
    // The options label, white, beside its button and level with it.
    int32_t label = 0, below = 0;
    for (int32_t y = 36; y < 100; ++y)
        for (int32_t x = 20; x < 90; ++x) {
            const std::array<int, 3> p = PixelAt(mapView, x, y);
            const bool white = p[0] > 200 && p[1] > 200 && p[2] > 200;
            label += white && y < 60 ? 1 : 0;
            below += white && y >= 62 ? 1 : 0;
        }
    EXPECT_GT(label, 20);
    EXPECT_EQ(below, 0);

    // The tab, 0 .. 64 across and 640 .. 768 down, above the placeholder at 5 .. 69, 697 .. 761.
    EXPECT_GT(ShareShowingOpaque(barView, 0, 640, 64, 128, SkinTexture("driver-bar/tab.texture"), 697), 0.97);
    EXPECT_GT(ShareShowingOpaque(barView, 5, 697, 64, 64, SkinTexture("driver-bar/placeholder.texture")), 0.97);
    // The scroll buttons' arrow, up and turned over for down.
    const GameHUDPictures::Picture arrow = SkinTexture("driver-bar-scroll/normal.texture");
    ASSERT_EQ(arrow.width, 64u);
    GameHUDPictures::Picture over = arrow;
    std::reverse(over.texels.begin(), over.texels.end());
    EXPECT_GT(ShareShowingOpaque(buttons, 0, 100, 72, 24, arrow, 1 << 30, kSign), 0.9);
    EXPECT_GT(ShareShowingOpaque(buttons, 0, 124, 72, 24, over, 1 << 30, kSign), 0.9);
    EXPECT_LT(ShareShowingOpaque(buttons, 0, 124, 72, 24, arrow, 1 << 30, kSign), 0.9);
    EXPECT_GT(ShareShowingOpaque(buttons, 0, 100, 72, 24, arrow), 0.9);
    // The order bar's end caps (73 .. 105 and 772 .. 804 across, 688 .. 768 down) from its atlas's halves,
    // rows 50 .. 126: their opaque rims.
    const GameHUDPictures::Picture atlas = SkinTexture("order-bar/atlas.texture");
    ASSERT_EQ(atlas.width, 128u);
    const auto region = [&atlas](uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
        GameHUDPictures::Picture part;
        part.width = w;
        part.height = h;
        for (uint32_t y = y0; y < y0 + h; ++y)
            for (uint32_t x = x0; x < x0 + w; ++x)
                part.texels.push_back(atlas.texels[size_t(y) * atlas.width + x]);
        return part;
    };
    IDriverOrderBar* bar = panels->GetOrderBar();
    panels->Refresh();
    ASSERT_EQ(bar->left, 73.0f);
    ASSERT_EQ(bar->right, 804.0f);
    ASSERT_NE(bar->GetCommands(), nullptr) << "the driver's queue shown";
    EXPECT_GT(ShareShowingOpaque(orderView, 73, 688, 32, 80, region(0, 50, 64, 76)), 0.9);
    EXPECT_GT(ShareShowingOpaque(orderView, 772, 688, 32, 80, region(64, 50, 64, 76)), 0.9);
}

// The HUD's pictures: the file a configuration tag names, inside the asset,
// decoded; none for a tag the asset lacks or an asset not installed.
TEST_F(GameDriversTest, TheHUDsPicturesAreTheTextureFilesTheirAssetsName)
{
    struct Case
    {
        const char* name;
        KUID asset;
        const char* tag;
        uint32_t side;
    };
    const Case cases[] = {
        {"the driver's face", kSampleDriver, "face-texture", 64},
        {"the stop order's icon", GameDriverHUDWorld::OrderIconAsset("stop"), "texture", 64},
        {"a ground texture", KUID(-1, 990008, 127), "texture", 16},
        {"a tag the driver lacks", kSampleDriver, "texture", 0},
        {"an asset not installed", KUID(-1, 990099, 127), "texture", 0},
        {"no asset", KUID::Null(), "texture", 0},
    };
    GameHUDPictures pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t twice = 0; twice < 2; ++twice) {
            const GameHUDPictures::Picture* picture = pictures.Find(c.asset, c.tag);
            if (c.side == 0) {
                EXPECT_EQ(picture, nullptr);
                continue;
            }
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->width, c.side);
            EXPECT_EQ(picture->height, c.side);
            EXPECT_EQ(picture->texels.size(), size_t(c.side) * c.side);
            EXPECT_EQ(picture, pictures.Find(c.asset, c.tag)) << "kept, not read again";
        }
    }
    EXPECT_TRUE(GameDriverHUDWorld::OrderIconAsset("repeat").IsNull());
    EXPECT_FALSE(GameDriverHUDWorld::OrderIconAsset("drive-to").IsNull());
}

// The order menu on the bar: "Stop" ends the player's drive of the standing
// train; "Drive" (no order left) lets the driver drive on without the
// player's throttle; "Stop" again brakes the train to a stand, the player's
// throttle held open refused meanwhile; the menu's own drive orders join the
// queue, "You drive" handing the throttle back.
TEST_F(GameDriversTest, TheOrderMenusStopStopsTheTrainAndItsDriveLetsTheDriverDriveOn)
{
    // What the menu offers the player's running order: the drive's orders, no item that does nothing.
    {
        IDriverOrderBar* bar = panels->GetOrderBar();
        bar->OnMouseButton(0, Gap(), UIMouse::kRightDown);
        ASSERT_NE(bar->GetOrderMenu(), nullptr);
        const TagContainer items = bar->GetOrderMenu()->BuildItems();
        std::vector<std::string> offered;
        for (int32_t i = 0; i < MenuSoup::CountItems(items); ++i) {
            const TagContainer item = MenuSoup::GetItemAt(items, i);
            // A drive order by its caption, a separator by its name ("-"), the rest by id.
            const std::string id = MenuSoup::GetID(item);
            offered.push_back(id == "native-command" || id.empty() ? MenuSoup::GetName(item) : id);
        }
        EXPECT_EQ(offered, (std::vector<std::string>{"reverse", "stop", "stop-schedule", "toggle-repeat",
                                                     "move-to-train", "-", "You drive", "Drive on", "Stop",
                                                     "Drive to"}));
        bar->SetCommands(nullptr);
        bar->SetCommands(Copy().GetDriverCommandsRef());
        layer->Update();
    }
    Pick("stop");
    Drive(1, 0.0f);
    EXPECT_TRUE(Names(drive.Drivers().at(0)).empty()) << "a standing train's stop ends at once";
    EXPECT_TRUE(Copy().GetCommands().IsEmpty());
    EXPECT_FALSE(hud->IsRunningCommand(Copy()));

    Pick("drive");
    Drive(240, 0.0f);
    EXPECT_GT(drive.Speed(), 0.5f) << "the driver drives with the throttle closed";
    EXPECT_EQ(Names(Copy().GetCommands()), std::vector<std::string>{"drive-on"});
    EXPECT_TRUE(drive.Drivers().at(0).driving);

    Pick("stop");
    ASSERT_TRUE(StandsWithin(1.0f)) << "the throttle held open does not keep it going";
    EXPECT_TRUE(Names(drive.Drivers().at(0)).empty());
    EXPECT_FALSE(drive.Drivers().at(0).driving);

    Pick("native-command", "You drive");
    const double before = drive.TrackDistance();
    Drive(240, 1.0f);
    EXPECT_GT(drive.TrackDistance(), before + 1.0) << "the player's throttle drives again";
    EXPECT_EQ(Names(Copy().GetCommands()), std::vector<std::string>{"drive"});

    // A drive order picked while the player drives takes over from "drive":
    // the driver stops the moving train, its stop running until it stands.
    ASSERT_GT(drive.Speed(), 0.5f);
    Pick("native-command", "Stop");
    Drive(1, 1.0f);
    EXPECT_EQ(Names(drive.Drivers().at(0)), std::vector<std::string>{"stop"});
    EXPECT_EQ(drive.Drivers().at(0).current, 0);
    // Behind the driver's own order one waits.
    ASSERT_TRUE(drive.GiveOrder("drive-on", true));
    Pick("native-command", "Stop");
    Drive(30, 0.0f);
    EXPECT_EQ(Names(drive.Drivers().at(0)), (std::vector<std::string>{"drive-on", "stop"}));
    EXPECT_EQ(Names(Copy().GetCommands()), (std::vector<std::string>{"drive-on", "stop"}));
}

// The menu's "Change Direction" reaches the drive: the driver brakes the
// moving train, turns it round and drives it on; its "Repeat Schedule" sets
// the drive's queue repeating, and the item then offered clears it.
TEST_F(GameDriversTest, TheMenusChangeDirectionAndRepeatReachTheDrive)
{
    ASSERT_TRUE(drive.GiveOrder("drive-on", true));
    Drive(240, 0.0f);
    ASSERT_GT(drive.Speed(), 3.0f);
    const KUID leading = drive.Vehicles().front().kuid;
    const KUID last = drive.Vehicles().back().kuid;
    Pick("reverse");
    for (int32_t i = 0; i < 1800 && drive.Vehicles().front().kuid == leading; ++i)
        Drive(1, 0.0f);
    EXPECT_EQ(drive.Vehicles().front().kuid, last) << "turned round";
    Drive(300, 0.0f);
    EXPECT_GT(drive.Speed(), 1.0f) << "and driven on";
    EXPECT_TRUE(drive.Drivers().at(0).driving);
    EXPECT_EQ(Names(drive.Drivers().at(0)), std::vector<std::string>{"drive-on"}) << "the queue stays";

    EXPECT_FALSE(drive.Drivers().at(0).repeat);
    Pick("toggle-repeat", "Repeat Schedule");
    Drive(1, 0.0f);
    EXPECT_TRUE(drive.Drivers().at(0).repeat);
    EXPECT_TRUE(Copy().GetCommands().GetRepeat());
    Pick("toggle-repeat", "Don't Repeat Schedule");
    Drive(1, 0.0f);
    EXPECT_FALSE(drive.Drivers().at(0).repeat);
    EXPECT_FALSE(Copy().GetCommands().GetRepeat());
}

// The menu's "Drive to" lists the placed objects on the track, each once by
// name; picking the platform's takes the train there and stops it there.
TEST_F(GameDriversTest, TheMenusDriveToTakesTheTrainToThePlacePicked)
{
    const KUID platform(-1, 990018, 127);
    const std::vector<drive::DriveDestinationView> places = drive.Destinations();
    ASSERT_GE(places.size(), 4u) << "signals, levers and the platform";
    std::string platformName;
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_FALSE(places[i].name.empty());
        for (size_t j = i + 1; j < places.size(); ++j) {
            EXPECT_NE(places[i].id, places[j].id);
            EXPECT_NE(places[i].name, places[j].name);
        }
        if (places[i].kuid == platform)
            platformName = places[i].name;
    }
    ASSERT_FALSE(platformName.empty());
    WorldCoordinate at;
    for (const drive::DriveSceneryView& object : drive.Session().Scenery())
        if (object.kuid == platform)
            at = object.position;
    const auto nearest = [&] {
        float best = 1e9f;
        for (const drive::DriveVehicleView& v : drive.Vehicles()) {
            best = std::fmin(best, std::hypot(v.front.x - at.x, v.front.y - at.y));
            best = std::fmin(best, std::hypot(v.rear.x - at.x, v.rear.y - at.y));
        }
        return best;
    };
    ASSERT_GT(nearest(), 50.0f);

    Pick("native-command", platformName.c_str());
    Drive(150, 0.0f);
    EXPECT_EQ(Names(Copy().GetCommands()), std::vector<std::string>{"drive-to"}) << "in place of the player's drive";
    EXPECT_TRUE(drive.Drivers().at(0).driving);
    for (int32_t i = 0; i < 3600 && !Copy().GetCommands().IsEmpty(); i += 30)
        Drive(30, 0.0f);
    EXPECT_TRUE(Copy().GetCommands().IsEmpty());
    ASSERT_TRUE(StandsWithin(0.0f));
    EXPECT_LT(nearest(), 30.0f);
    // An id that is no object on the track is refused.
    EXPECT_FALSE(drive.GiveDriveTo(0xFFFFFFF0u, false));
}

// "Drive to" names each place by the name it goes by: a track mark or
// trigger without a name of its own by its default name, as the map and
// the scripts' navigation points name it ("Trackmark 30"); a signal by
// "Signal <id>"; an object with no default name by its asset's with its id.
TEST_F(GameDriversTest, TheDriveToPlacesGoByTheirDefaultNames)
{
    const std::vector<drive::DriveDestinationView> places = drive.Destinations();
    const std::vector<drive::DriveSceneryView> scenery = drive.Session().Scenery();
    const auto sceneryName = [&](const KUID& kuid) {
        for (const drive::DriveSceneryView& object : scenery)
            if (object.kuid == kuid)
                return object.name;
        return std::string("(not placed)");
    };
    const KUID platform(-1, 990018, 127);
    const std::string platformAsset =
        KOBGetAssetConfig(platform).GetString(Zel::PString("username")).TextOrEmpty();
    ASSERT_FALSE(platformAsset.empty());
    struct Case
    {
        KUID kuid;
        std::string prefix; // the name without its id
        bool mapName;       // the map shows it by the same name
    };
    const Case cases[] = {
        {KUID(-1, 6131, 127), "Trackmark ", true},
        {KUID(-1, 990067, 127), "Trigger ", true},
        {platform, platformAsset + " ", false},
    };
    for (const Case& c : cases) {
        const auto at = std::find_if(places.begin(), places.end(),
                                     [&](const drive::DriveDestinationView& place) { return place.kuid == c.kuid; });
        ASSERT_NE(at, places.end()) << c.prefix;
        EXPECT_EQ(at->name, c.prefix + std::to_string(at->id));
        if (c.mapName) {
            EXPECT_EQ(at->name, sceneryName(c.kuid));
        }
    }
    size_t signals = 0;
    for (const drive::DriveDestinationView& place : places)
        signals += place.name == "Signal " + std::to_string(place.id) ? 1 : 0;
    EXPECT_GE(signals, 1u) << "the sample route's signals";
}

// The order menu offers the entries the drive's driver commands give the
// driver it is for, after the drive's own orders (a submenu kept), and a
// pick of one goes to the drive for the entry's node, from that driver; an
// order a command gave shows with its tooltip as its caption.
TEST_F(GameDriversTest, TheOrderMenuOffersTheDrivesCommandEntriesAndSendsAPickToTheDrive)
{
    const auto entry = [](const char* label, uint32_t node, const char* major, const char* minor) {
        drive::DriveCommandItem item;
        item.label = label;
        item.node = node;
        item.major = major;
        item.minor = minor;
        return item;
    };
    drive::DriveCommandItem more = entry("More Orders", 0, "", "");
    more.items = {entry("Wait Here", 43, "SampleWait", "wait")};
    drive.commandMenu = {entry("Turn Round Here", 42, "SampleTurnCommand", "turn"), entry("-", 0, "", ""), more};
    const uint32_t id = drive.Drivers().at(0).id;

    Pick("native-command", "Turn Round Here");
    ASSERT_FALSE(drive.askedFor.empty());
    EXPECT_TRUE(std::all_of(drive.askedFor.begin(), drive.askedFor.end(), [id](uint32_t asked) { return asked == id; }));
    EXPECT_EQ(drive.posted, std::vector<std::string>{std::to_string(id) + " 42 SampleTurnCommand turn"});
    EXPECT_EQ(Names(Copy().GetCommands()), std::vector<std::string>{"drive"}) << "the drive's own queue untouched";
    Pick("native-command", "Wait Here");
    ASSERT_EQ(drive.posted.size(), 2u);
    EXPECT_EQ(drive.posted[1], std::to_string(id) + " 43 SampleWait wait");
    // The drive's own orders are still its own messages, for no node.
    Pick("native-command", Localise("$gamewindow_order_stop").c_str());
    EXPECT_EQ(drive.posted.size(), 2u);

    drive::DriveDriverView view = drive.Drivers().at(0);
    drive::DriveOrderView scripted;
    scripted.icon = KUID(-1, 990064, 127);
    scripted.number = 9;
    scripted.tooltip = "Turn Round Here";
    view.orders = {scripted};
    GameDriverCopy copy(hud->Drivers(), view);
    ASSERT_EQ(copy.GetCommands().Count(), 1u);
    const auto* order = dynamic_cast<const GameDriveOrder*>(copy.GetCommands().GetEntries()[0].command.get());
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Caption(), "Turn Round Here");
    EXPECT_EQ(copy.GetCommands().GetEntries()[0].number, 9u);
}

// The bar's edits reach the drive's queue: an order dragged to another gap
// moves there (to the front: it runs now), one dragged off leaves it (the
// running "drive-on" dragged off, the queued "stop" runs and stops the
// train, and only then the "drive" behind it starts); "Abandon Schedule"
// empties it.
TEST_F(GameDriversTest, OrdersMovedOrDraggedOffTheBarAreMovedOrTakenFromTheDrivesQueue)
{
    ASSERT_TRUE(drive.GiveOrder("drive-on", true));
    ASSERT_TRUE(drive.GiveOrder("stop", false));
    ASSERT_TRUE(drive.GiveOrder("drive", false));
    Drive(240, 0.0f);
    ASSERT_GT(drive.Speed(), 0.5f);
    ASSERT_EQ(Names(Copy().GetCommands()), (std::vector<std::string>{"drive-on", "stop", "drive"}));
    IDriverOrderBar* bar = panels->GetOrderBar();

    // The last icon dragged onto the first gap and let go there: the drive's queue is the bar's.
    {
        const float mid = (bar->top + bar->bottom) * 0.5f;
        const UIPoint last{145.0f + 128.0f, mid};
        const UIPoint first = Gap();
        int32_t zone = 0;
        DriverCommandsPosition hover;
        ASSERT_TRUE(bar->HitZone(first, zone, hover));
        ASSERT_EQ(hover.GetIndex(), 0) << "the gap before the first order";
        bar->OnMouseButton(0, last, UIMouse::kLeftDown);
        bar->OnMouseButton(0, first, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
        bar->OnPointerUp(0);
        EXPECT_EQ(Names(drive.Drivers().at(0)), (std::vector<std::string>{"drive", "drive-on", "stop"}));
        Drive(1, 0.0f);
        EXPECT_FALSE(drive.Drivers().at(0).driving) << "the player's order runs now";
        EXPECT_EQ(Names(Copy().GetCommands()), (std::vector<std::string>{"drive", "drive-on", "stop"}));
        // And back: the driver drives on again.
        bar->OnMouseButton(0, UIPoint{145.0f + 64.0f, mid}, UIMouse::kLeftDown);
        bar->OnMouseButton(0, first, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
        bar->OnPointerUp(0);
        Drive(1, 0.0f);
        ASSERT_EQ(Names(drive.Drivers().at(0)), (std::vector<std::string>{"drive-on", "drive", "stop"}));
        EXPECT_TRUE(drive.Drivers().at(0).driving);
        // The order "stop" to the middle, as the test below wants it.
        bar->OnMouseButton(0, UIPoint{145.0f + 128.0f, mid}, UIMouse::kLeftDown);
        bar->OnMouseButton(0, UIPoint{145.0f + 64.0f - 32.0f + 4.0f, mid}, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
        bar->OnPointerUp(0);
        Drive(1, 0.0f);
        ASSERT_EQ(Names(drive.Drivers().at(0)), (std::vector<std::string>{"drive-on", "stop", "drive"}));
    }

    // Press on the first icon, move far above the bar, let go.
    const UIPoint icon{145.0f, (bar->top + bar->bottom) * 0.5f};
    int32_t zone = 0;
    DriverCommandsPosition hover;
    ASSERT_TRUE(bar->HitZone(icon, zone, hover));
    ASSERT_EQ(zone, IDriverOrderBar::kCommand);
    ASSERT_EQ(hover.GetIndex(), 0);
    bar->OnMouseButton(0, icon, UIMouse::kLeftDown);
    bar->OnMouseButton(0, UIPoint{400.0f, 200.0f}, UIMouse::kLeftDown | UIMouse::kLeftWasDown);
    bar->OnPointerUp(0);
    EXPECT_EQ(Names(drive.Drivers().at(0)), (std::vector<std::string>{"stop", "drive"}))
        << "the drive's queue at once";
    ASSERT_TRUE(StandsWithin(0.0f));
    EXPECT_EQ(Names(Copy().GetCommands()), std::vector<std::string>{"drive"}) << "the stop ran and ended";
    EXPECT_FALSE(drive.Drivers().at(0).driving);

    Pick("stop-schedule");
    EXPECT_TRUE(Names(drive.Drivers().at(0)).empty());
    Drive(1, 0.0f);
    EXPECT_TRUE(Copy().GetCommands().IsEmpty());
}

// The order under the pointer shows its tooltip (its caption) in a box by
// the pointer, drawn over the windows; moved to another order, that one's;
// moved off the bar, the tooltip fades out over half a second and is gone.
TEST_F(GameDriversTest, TheOrderUnderThePointerShowsItsTooltipWhichFadesOnceThePointerLeavesIt)
{
    ASSERT_TRUE(drive.GiveOrder("drive-on", true));
    ASSERT_TRUE(drive.GiveOrder("stop", false));
    Drive(2, 0.0f);
    ASSERT_EQ(Names(Copy().GetCommands()), (std::vector<std::string>{"drive-on", "stop"}));
    std::string captions[2];
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(Copy().GetCommands().GetEntries().at(i).command->GetTooltip(captions[i]));
        ASSERT_FALSE(captions[i].empty());
    }
    ASSERT_NE(captions[0], captions[1]);
    GameToolTipWindow* tip = layer->GetToolTip();
    ASSERT_NE(tip, nullptr);
    IDriverOrderBar* bar = panels->GetOrderBar();
    const float mid = (bar->top + bar->bottom) * 0.5f;
    const drive::DrivePicture none = Frame();

    struct Step
    {
        const char* what;
        UIPoint pointer;
        double later;
        const std::string* text;
        float alpha;
        // The pointer shows it here (else it stays where it was shown).
        bool here;
    };
    const Step steps[] = {
        {"over the first order", {145.0f, mid}, 0.0, &captions[0], 1.0f, true},
        {"over the second", {145.0f + 64.0f, mid}, 0.0, &captions[1], 1.0f, true},
        {"off the bar", {400.0f, 200.0f}, 0.0, &captions[1], 1.0f, false},
        {"a quarter second on", {400.0f, 200.0f}, 0.25, &captions[1], 0.5f, false},
        {"past half a second", {400.0f, 200.0f}, 0.3, nullptr, 0.0f, false},
    };
    UIPoint last{};
    for (const Step& step : steps) {
        if (step.later > 0.0)
            AppClock::Advance(step.later);
        else
            layer->OnPointer(step.pointer.x, step.pointer.y, 0);
        if (step.here)
            last = step.pointer;
        EXPECT_NEAR(tip->GetAlpha(), step.alpha, 0.01f) << step.what;
        EXPECT_EQ(layer->NeedsDrawing() || !step.text, true) << step.what << ": frames while it shows or fades";
        const GameToolTipWindow::Box box = tip->GetBox();
        const drive::DrivePicture drawn = Frame();
        EXPECT_EQ(tip->GetText(), step.text ? *step.text : std::string()) << step.what;
        if (!step.text) {
            EXPECT_FALSE(layer->NeedsDrawing()) << step.what << ": no more frames wanted";
            continue;
        }
        // By the pointer, on the screen, not over the pointer itself.
        EXPECT_GE(box.x0, 0.0f) << step.what;
        EXPECT_LE(box.x1, 1024.0f) << step.what;
        EXPECT_GE(box.y0, 0.0f) << step.what;
        EXPECT_LE(box.y1, 768.0f) << step.what;
        EXPECT_LT(std::abs(box.x0 - last.x), 40.0f) << step.what;
        EXPECT_FALSE(last.x >= box.x0 && last.x < box.x1 && last.y >= box.y0 && last.y < box.y1) << step.what;
        // Drawn into the picture: its box darkens what lies under it, and its text shows.
        int32_t differing = 0, bright = 0;
        for (int32_t y = int32_t(box.y0); y < int32_t(box.y1); ++y)
            for (int32_t x = int32_t(box.x0); x < int32_t(box.x1); ++x) {
                const std::array<int, 3> pixel = PixelAt(drawn, x, y);
                differing += pixel != PixelAt(none, x, y) ? 1 : 0;
                bright += pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200 ? 1 : 0;
            }
        const int32_t area = int32_t(box.x1 - box.x0) * int32_t(box.y1 - box.y0);
        EXPECT_GT(differing, area / 2) << step.what;
        if (step.alpha == 1.0f) {
            EXPECT_GT(bright, 10) << step.what << ": the text";
        }
    }
}

// A right click on the driver bar's tab opens the selected driver's own
// menu: its Stop reaches the drive, the menu ends and the driver may open
// another; one still open when the panels go ends with them.
TEST_F(GameDriversTest, TheDriversPortraitOpensItsOwnMenuWhoseStopReachesTheDrive)
{
    ASSERT_TRUE(drive.GiveOrder("drive-on", true));
    Drive(240, 0.0f);
    ASSERT_GT(drive.Speed(), 0.5f);
    IDriverBar* bar = panels->GetDriverBar();
    const UIPoint tab{30.0f, 740.0f};
    bar->OnMouseButton(0, tab, UIMouse::kRightDown);
    ASSERT_EQ(panels->OpenDriverMenus().size(), 1u);
    IDriverOrderMenu* menu = panels->OpenDriverMenus().front();
    EXPECT_EQ(menu->GetDriver(), &Copy());
    bar->OnMouseButton(0, tab, UIMouse::kRightDown);
    EXPECT_EQ(panels->OpenDriverMenus().size(), 1u) << "one menu a driver";
    Choose(menu, "stop");
    EXPECT_TRUE(panels->OpenDriverMenus().empty());
    EXPECT_EQ(Names(drive.Drivers().at(0)), std::vector<std::string>{"stop"});
    ASSERT_TRUE(StandsWithin(0.0f));
    Drive(1, 0.0f);
    EXPECT_TRUE(Names(drive.Drivers().at(0)).empty());

    bar->OnMouseButton(0, tab, UIMouse::kRightDown);
    EXPECT_EQ(panels->OpenDriverMenus().size(), 1u) << "the driver opens another";
    panels.reset();
    Drive(1, 0.0f);
    EXPECT_EQ(Copy().GetCommands().Count(), 0u);
}

// The driving module's headlight switch reaches the drive's train: its
// leading diesel's headlight and ditch lights burn, and go out again.
TEST_F(GameDriversTest, TheModulesHeadlightSwitchLightsTheDrivesTrain)
{
    GameDrivingTrain train(drive, "The player's train");
    drive.Step(0.05f);
    EXPECT_TRUE(drive.Lights().empty());
    // Seen from above the train: within every light's reach.
    const std::vector<drive::DriveVehicleView> vehicles = drive.Vehicles();
    ASSERT_FALSE(vehicles.empty());
    WorldCoordinate above = vehicles[0].front;
    above.x += 20.0f;
    above.y += 20.0f;
    above.z += 40.0f;
    above.Normalise();
    drive.LookFrom(above, vehicles[0].front);
    train.SetHeadlights(true);
    EXPECT_TRUE(train.GetHeadlights());
    drive.Step(0.05f);
    EXPECT_EQ(drive.Lights().size(), 3u);
    train.SetHeadlights(false);
    drive.Step(0.05f);
    EXPECT_TRUE(drive.Lights().empty());
}

// The driving module's driver list is the HUD's copies: one driver, id 0,
// on the player's train; the module's schedule commands reach the drive.
TEST_F(GameDriversTest, TheDrivingModulesDriverListIsTheHUDsAndItsScheduleCommandsReachTheDrive)
{
    GameDrivingTrain train(drive, "The player's train");
    GameDrivers& drivers = hud->Drivers();
    EXPECT_EQ(drivers.GetDrivingCount(), 1u);
    DrivingDriver* driver = drivers.FindDriving(0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetTrain(), nullptr) << "no train set: the driver is on none of the module's";
    drivers.SetTrain(&train);
    EXPECT_EQ(driver, drivers.GetDrivingAt(0));
    EXPECT_EQ(driver->GetId(), 0);
    EXPECT_EQ(driver->GetTrain(), &train);
    EXPECT_EQ(drivers.FindDriving(1), nullptr);
    EXPECT_EQ(drivers.FindDriving(-1), nullptr);

    // Continue with the player's order running: nothing to continue.
    driver->ContinueSchedule();
    Drive(1, 0.0f);
    EXPECT_EQ(Names(drive.Drivers().at(0)), std::vector<std::string>{"drive"});
    driver->StopSchedule();
    Drive(1, 0.0f);
    EXPECT_TRUE(Names(drive.Drivers().at(0)).empty());
    driver->ContinueSchedule();
    Drive(240, 0.0f);
    EXPECT_EQ(Names(drive.Drivers().at(0)), std::vector<std::string>{"drive-on"});
    EXPECT_GT(drive.Speed(), 0.5f);
    driver->LeaveVehicle();
    EXPECT_EQ(driver->GetTrain(), &train) << "the drive's driver stays in its seat";
    driver->AbandonSchedule();
    EXPECT_TRUE(Names(drive.Drivers().at(0)).empty());
    EXPECT_TRUE(StandsWithin(0.0f)) << "an abandoned drive stops the train";
}

// What the game window's world gives to the driving module.
class Owner final : public GameWorldOwner
{
public:
    void PostToOwner(const std::string&, const std::string&) override {}
    void Present(GameFrame) override {}
};

class SessionSource final : public GameDriveSource
{
public:
    std::unique_ptr<GameDrive> Open(int32_t, int32_t, std::string& error) override
    {
        auto opened = std::make_unique<SessionDrive>();
        opened->standing = standing;
        opened->cabs = cabs;
        opened->objectAsset = objectAsset;
        opened->objectMenu = objectMenu;
        if (!opened->Load(error))
            return nullptr;
        return opened;
    }
    // The menu every placed object of the drives opened offers.
    std::vector<std::pair<std::string, std::string>> objectMenu;
    std::vector<KeyboardMap::KeyBinding> DriverKeys() override { return {}; }
    // The trains the drives opened have standing besides the player's.
    std::vector<drive::DriveStandingTrain> standing;
    // Their vehicles have the cabs their assets name.
    bool cabs = false;
    // The asset their placed objects stand for (null: their own).
    KUID objectAsset = KUID::Null();
    std::unique_ptr<GameDrive> Resume(const KUID& savedGame, int32_t, int32_t, std::string& error) override
    {
        auto opened = std::make_unique<SessionDrive>();
        if (!opened->Load(error, savedGame))
            return nullptr;
        return opened;
    }
};

using gametest::OnWorld;

// Lets the jobs that jobs posted run: each round runs after what the one before queued.
void Settle(GameSessionWorld& world)
{
    for (int round = 0; round < 3; ++round)
        OnWorld(world, [](GameSessionWorld&) {});
}

// The sample session driven in a game window's world, the body run on the
// world's thread with its driving module.
void OnDrive(const std::function<void(GameSessionWorld&, GameDriverModule* module)>& body)
{
    Owner owner;
    SessionSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* module = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(module, nullptr);
        body(w, module);
    });
}

// The body run on a game window's world's thread with its driving module.
void OnModule(GameSessionWorld& world, const std::function<void(GameSessionWorld&, GameDriverModule&)>& body)
{
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* module = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(module, nullptr);
        body(w, *module);
    });
}

// The driving module's menu of a placed object in the game window's world:
// a contextual menu of the object's items at the point given; a click on an item, once the opening guard is over,
// hands the item to the drive for that object and closes the menu. An
// object without items opens none.
TEST_F(GameDriversTest, APlacedObjectsMenuOpensInTheWindowAndItsChosenItemReachesTheDrive)
{
    Owner owner;
    SessionSource drives;
    drives.objectMenu = {{"view-details", "$drvr_vehicle_menu_view"}, {"get-out", "$drvr_vehicle_menu_get_out"}};
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    const int32_t before = ContextualMenu::GetOpenCount();
    AppClock::Set(50.0);
    OnModule(world, [&](GameSessionWorld& w, GameDriverModule& module) {
        ASSERT_NE(w.GetInterfaceLayer(), nullptr);
        ASSERT_TRUE(module.OpenObjectMenu(42, 100.0f, 100.0f));
        EXPECT_EQ(module.GetMenuObject(), 42u);
        EXPECT_EQ(ContextualMenu::GetOpenCount(), before + 1);
    });
    AppClock::Set(51.0);
    OnModule(world, [&](GameSessionWorld& w, GameDriverModule& module) {
        UIWindowSystem& system = w.GetInterfaceLayer()->GetWindowSystem();
        // The second row: "get-out".
        const UIPoint point{110.0f, 100.0f + IMenuList::kRowHeight + 5.0f};
        system.SetPointerPosition(point);
        system.OnMouseButton(0, point, UIMouse::kLeftDown);
        system.OnMouseButton(0, point, UIMouse::kLeftWasDown);
        system.Update();
        auto& drive = dynamic_cast<SessionDrive&>(module.GetDrive());
        EXPECT_EQ(drive.chosen, std::vector<std::string>{"42 get-out"});
        EXPECT_EQ(module.GetMenuObject(), 0u) << "the menu closed";
        EXPECT_EQ(ContextualMenu::GetOpenCount(), before);

        drive.objectMenu.clear();
        EXPECT_FALSE(module.OpenObjectMenu(7, 100.0f, 100.0f)) << "no items, no menu";
        EXPECT_EQ(module.GetMenuObject(), 0u);
        EXPECT_EQ(ContextualMenu::GetOpenCount(), before);
    });
}

// The module's roaming camera looks down from 30 m at the vehicle's middle.
void LookDownAt(GameDriverModule& module, const drive::DriveVehicleView& v)
{
    WorldCoordinate middle = v.front;
    middle.x += (v.rear.x - middle.x + float(v.rear.cellX - middle.cellX) * WorldCoordinate::kCellSize) / 2.0f;
    middle.y += (v.rear.y - middle.y + float(v.rear.cellY - middle.cellY) * WorldCoordinate::kCellSize) / 2.0f;
    middle.z = (middle.z + v.rear.z) / 2.0f + 2.0f;
    middle.Normalise();
    module.GetInterface().SafeSetCameraMode(HolvarDriverInterface::kModeRoaming);
    module.GetCameras().Activate(DrivingCameraRig::Camera::Roaming);
    module.GetCameras().RoamingJumpTo(middle, 1.3f, 0.0f, 30.0f);
}

// In the game window's driving module: the HUD's panels show the drive's
// driver, the module lists it on the player's train, and each tick takes
// the drive's new orders.
TEST_F(GameDriversTest, TheDrivingModuleShowsTheDrivesDriverAndTakesItsOrdersEachTick)
{
    OnDrive([](GameSessionWorld&, GameDriverModule* module) {
        const std::vector<DriverScript*> listed = module->GetHUDWorld().GetDrivers();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0]->GetLocalisedName(), "Sample Driver");
        ASSERT_NE(module->GetPanels(), nullptr);
        EXPECT_EQ(module->GetPanels()->GetOrderBar()->GetDriver(), listed[0]);
        EXPECT_EQ(module->GetPanels()->GetDriverBar()->GetSelectedDriver(), listed[0]);
        ASSERT_EQ(module->GetDrivingWorld().GetDriverCount(), 1u);
        ASSERT_NE(module->GetDrivingWorld().FindDriver(0), nullptr);
        EXPECT_EQ(module->GetDrivingWorld().FindDriver(0)->GetTrain(), &module->GetTrain());

        ASSERT_TRUE(module->GetDrive().GiveOrder("drive-on", true));
        EXPECT_EQ(Names(listed[0]->GetCommands()), std::vector<std::string>{"drive"});
        module->Step(kStep);
        EXPECT_EQ(Names(listed[0]->GetCommands()), std::vector<std::string>{"drive-on"});
        EXPECT_EQ(module->GetHUDWorld().GetDrivers().at(0), listed[0]);
    });
}

// The driving module's read-out shows what drives the train: while the
// driver drives, its throttle and reverser and the driver's name (the
// player's lever stays shut); while it brakes the train to a stand, the
// brake; once the player has the train again, the player's own handles.
TEST_F(GameDriversTest, TheReadOutShowsTheHandlesOfWhoeverDrivesTheTrain)
{
    OnDrive([](GameSessionWorld&, GameDriverModule* module) {
        const auto readOut = [module] {
            GameFrame frame;
            module->Draw(frame);
            for (const GameTextLine& line : frame.lines)
                if (line.text.rfind("throttle ", 0) == 0)
                    return line.text;
            ADD_FAILURE() << "no read-out";
            return std::string();
        };
        const auto throttleOf = [](const std::string& line) {
            int percent = -1;
            EXPECT_EQ(std::sscanf(line.c_str(), "throttle %d %%", &percent), 1) << line;
            return percent;
        };
        std::string line = readOut();
        EXPECT_EQ(line.find("drives"), std::string::npos) << line;

        ASSERT_TRUE(module->GetDrive().GiveOrder("drive-on", true));
        for (int32_t i = 0; i < 240; ++i)
            module->Step(kStep);
        ASSERT_GT(module->GetDrive().Speed(), 1.0f);
        EXPECT_EQ(module->GetTrain().GetControls().throttle, 0.0f) << "the player's lever stays shut";
        line = readOut();
        EXPECT_GT(throttleOf(line), 0) << line;
        EXPECT_NE(line.find("reverser forward"), std::string::npos) << line;
        EXPECT_NE(line.find("Sample Driver drives"), std::string::npos) << line;

        ASSERT_TRUE(module->GetDrive().GiveOrder("stop", true));
        module->Step(kStep);
        line = readOut();
        EXPECT_EQ(throttleOf(line), 0) << line;
        EXPECT_NE(line.find("brake on"), std::string::npos) << line;
        EXPECT_NE(line.find("Sample Driver drives"), std::string::npos) << line;

        ASSERT_TRUE(module->GetDrive().GiveOrder("drive", false));
        for (int32_t i = 0; i < 3600 && module->GetDrive().Speed() >= 0.01f; ++i)
            module->Step(kStep);
        ASSERT_LT(module->GetDrive().Speed(), 0.01f);
        module->Step(kStep);
        line = readOut();
        EXPECT_EQ(line.find("drives"), std::string::npos) << "the player has the train: " << line;
        EXPECT_NE(line.find("brake off"), std::string::npos) << line;
        EXPECT_EQ(throttleOf(line), int(std::lround(module->GetTrain().GetControls().throttle * 100.0f)));
    });
}

// In map view the read-out leaves the map's options button (and its label)
// at the view's top left clear: its lines move below the button, and back
// once the map goes.
TEST_F(GameDriversTest, InMapViewTheReadOutStandsBelowTheMapsOptionsButton)
{
    OnDrive([](GameSessionWorld&, GameDriverModule* module) {
        ASSERT_NE(module->GetPanels(), nullptr);
        const auto readOutTop = [module] {
            GameFrame frame;
            module->Draw(frame);
            for (const GameTextLine& line : frame.lines)
                if (line.text.rfind("throttle ", 0) == 0)
                    return line.y;
            ADD_FAILURE() << "no read-out";
            return -1;
        };
        const int32_t plain = readOutTop();
        EXPECT_EQ(module->GetPanels()->MapControlsBottom(), 0.0f) << "no map, nothing to leave clear";
        module->GetPanels()->SetMapVisible(true);
        const int32_t mapView = readOutTop();
        const float button = module->GetPanels()->MapControlsBottom();
        EXPECT_GT(button, 0.0f);
        EXPECT_GE(float(mapView), button) << "the first line's top below the button";
        EXPECT_GT(mapView, plain);
        module->GetPanels()->GetMiniMap()->m_displayOptionsMenu = false;
        EXPECT_EQ(readOutTop(), plain) << "no options button, nothing moves";
        module->GetPanels()->GetMiniMap()->m_displayOptionsMenu = true;
        module->GetPanels()->SetMapVisible(false);
        EXPECT_EQ(readOutTop(), plain);
    });
}

// The read-out is drawn in the window system's picture (the window leaves
// its lines to it), under the menus: an open menu of the menu bar is drawn
// after it, the map view and the HUD's bars before it, and beside the menu
// the read-out's text shows.
TEST_F(GameDriversTest, TheReadOutIsDrawnUnderAnOpenMenu)
{
    OnDrive([](GameSessionWorld& w, GameDriverModule* module) {
        GameReadOutWindow* readOut = module->GetReadOut();
        ASSERT_NE(readOut, nullptr);
        GameInterfaceLayer* layer = w.GetInterfaceLayer();
        DlgMenuBar* bar = layer->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        const auto draw = [&](bool withReadOut, GameTextLine* first) {
            readOut->SetVisible(withReadOut);
            layer->Update();
            GameFrame frame;
            module->Draw(frame);
            if (first) {
                const auto at = std::find_if(frame.lines.begin(), frame.lines.end(), [](const GameTextLine& line) {
                    return line.text.rfind("throttle ", 0) == 0;
                });
                EXPECT_NE(at, frame.lines.end());
                if (at != frame.lines.end())
                    *first = *at;
            }
            layer->DrawOver(frame);
            return frame.picture;
        };
        GameTextLine line;
        const drive::DrivePicture plain = draw(true, &line);
        EXPECT_TRUE(line.drawn) << "the window system draws it, the window does not";
        ASSERT_EQ(readOut->GetLines().size(), 2u);
        EXPECT_EQ(readOut->GetLines().front().text, line.text);
        const drive::DrivePicture none = draw(false, nullptr);
        // The read-out's own band: its text is in the picture.
        const auto differing = [](const drive::DrivePicture& a, const drive::DrivePicture& b, int32_t x0, int32_t y0,
                                  int32_t x1, int32_t y1) {
            int32_t n = 0;
            for (int32_t y = std::max(0, y0); y < std::min(y1, a.height); ++y)
                for (int32_t x = std::max(0, x0); x < std::min(x1, a.width); ++x)
                    n += PixelAt(a, x, y) != PixelAt(b, x, y) ? 1 : 0;
            return n;
        };
        ASSERT_GT(differing(plain, none, line.x, line.y, 1024, line.y + line.size + 2), 100);

        // Opened, the menu is drawn after the read-out (over it), the map and bars before it.
        bar->ShowMainMenu(true);
        layer->Update();
        ContextualMenu* menu = bar->GetOpenMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_LT(menu->top, float(line.y + line.size)) << "the menu reaches down over the read-out";
        std::vector<const IElement*> order;
        for (IElement* c = layer->GetWindowSystem().FirstChild(); c; c = c->NextSibling())
            order.push_back(c);
        const auto place = [&order](const IElement* element) {
            return std::find(order.begin(), order.end(), element) - order.begin();
        };
        ASSERT_LT(place(readOut), std::ptrdiff_t(order.size()));
        EXPECT_LT(place(readOut), place(menu));
        EXPECT_LT(place(module->GetPanels()->GetMiniMap()), place(readOut)) << "the read-out stands over the map view";
        EXPECT_GT(differing(draw(true, nullptr), draw(false, nullptr), menu->right, line.y, 1024, line.y + line.size + 2),
                  100)
            << "beside the menu the read-out shows";
        bar->ShowMainMenu(false);
        readOut->SetVisible(true);
    });
}

// A floating message is the HUD's text window's, not a line of the frame:
// centred across the view at half the font's size and drawn into the window
// system's picture; as it ages it rises, shrinks and fades, and after two
// seconds of the drive's clock it is gone. The HUD's own texts stand under
// the read-out and over the navigation markers.
TEST_F(GameDriversTest, AFloatingMessageRisesAndFadesInTheHUDsTextWindow)
{
    OnDrive([](GameSessionWorld& w, GameDriverModule* module) {
        GameHUDTextWindow* texts = module->GetHUDTexts();
        ASSERT_NE(texts, nullptr);
        EXPECT_LT(texts->GetZLevel(), GameReadOutWindow::kZLevel);
        EXPECT_GT(texts->GetZLevel(), DlgNavPointOverlay::kZLevel);
        HolvarDriverInterfaceHUD* hudOf = module->GetInterface().GetHUD();
        ASSERT_NE(hudOf, nullptr);
        WorldClock& clock = module->GetDrivingWorld().GetClock();
        const double start = clock.GetGameTime();
        hudOf->AddFloatingMessage("Halt reached");
        GameInterfaceLayer* layer = w.GetInterfaceLayer();
        const auto draw = [&](GameFrame& frame) {
            layer->Update();
            EXPECT_TRUE(module->Draw(frame));
            for (const GameTextLine& line : frame.lines)
                EXPECT_EQ(line.text.find("Halt reached"), std::string::npos) << "not a line of the frame";
        };
        const auto message = [&]() -> const GameHUDText* {
            for (const GameHUDText& text : texts->GetTexts())
                if (text.text == "Halt reached")
                    return &text;
            return nullptr;
        };
        GameFrame first;
        draw(first);
        ASSERT_NE(message(), nullptr);
        const GameHUDText fresh = *message();
        const float width = GameHUDTextWindow::MeasureText("font21", "Halt reached");
        EXPECT_GT(width, 0.0f);
        EXPECT_FLOAT_EQ(fresh.scale, 0.5f);
        EXPECT_FLOAT_EQ(fresh.alpha, 1.0f);
        EXPECT_NEAR(fresh.x + width * fresh.scale / 2.0f, 1024.0f / 2.0f, 1.0f) << "centred";

        // In the window system's picture: its band differs with the window shown and hidden.
        layer->DrawOver(first);
        GameFrame hidden;
        texts->SetVisible(false);
        draw(hidden);
        layer->DrawOver(hidden);
        texts->SetVisible(true);
        int32_t differing = 0;
        const int32_t y0 = int32_t(fresh.y) - 40, y1 = int32_t(fresh.y) + 12;
        for (int32_t y = std::max(0, y0); y < std::min(y1, first.picture.height); ++y)
            for (int32_t x = 0; x < first.picture.width; ++x)
                differing += PixelAt(first.picture, x, y) != PixelAt(hidden.picture, x, y) ? 1 : 0;
        EXPECT_GT(differing, 200) << "the message is drawn";

        // Older: higher, smaller, fainter.
        clock.SetGameTime(start + 1.6);
        GameFrame later;
        draw(later);
        ASSERT_NE(message(), nullptr);
        EXPECT_LT(message()->y, fresh.y);
        EXPECT_LT(message()->scale, fresh.scale);
        EXPECT_LT(message()->alpha, fresh.alpha);
        EXPECT_GT(message()->alpha, 0.0f);
        EXPECT_NEAR(message()->x + width * message()->scale / 2.0f, 1024.0f / 2.0f, 1.0f) << "still centred";

        clock.SetGameTime(start + 2.1);
        GameFrame gone;
        draw(gone);
        EXPECT_EQ(message(), nullptr);
    });
}

// What a drive world's script asks of the HUD (as Interface's natives ask
// it, through the installed parts) is done by the driving module showing the
// drive at its next tick, paused or not: the floating message is drawn in
// the HUD's text window and the map view opens; the drive world's scripts
// find the module's HUD from its start and read its map view after the tick.
TEST_F(GameDriversTest, ADriveWorldsFloatingMessageShowsInTheHUDsTextWindowAtTheModulesNextTick)
{
    InstallInterfaceParts();
    for (const bool paused : {false, true})
        OnDrive([paused](GameSessionWorld& w, GameDriverModule* module) {
            drive::DriveInterfaceLink* link = module->GetDrive().InterfaceLink();
            ASSERT_NE(link, nullptr);
            drive::DriveSession& session = static_cast<SessionDrive&>(module->GetDrive()).Session();
            const auto onDriveWorld =
                [&session](const std::function<void(GSOInterfaceModuleParts&, W2InterfaceModuleHooks&)>& body) {
                    ASSERT_TRUE(session.WithWorld([&body](W2WorldState& world, WorldList*) {
                        W2InterfaceModuleHooks* driver = world.GetDriverModule();
                        ASSERT_NE(driver, nullptr);
                        ASSERT_NE(GSOInterfaceModuleParts::Get(), nullptr);
                        body(*GSOInterfaceModuleParts::Get(), *driver);
                    }));
                };
            onDriveWorld([](GSOInterfaceModuleParts& parts, W2InterfaceModuleHooks& driver) {
                EXPECT_TRUE(parts.HasHUD(driver)) << "served from the module's start";
                EXPECT_FALSE(parts.IsMapView(driver));
                parts.AddFloatingDriverMessage(driver, "Halt reached");
                parts.SetMapView(driver, true);
            });
            const auto shown = [&]() {
                GameFrame frame;
                w.GetInterfaceLayer()->Update();
                EXPECT_TRUE(module->Draw(frame));
                for (const GameHUDText& text : module->GetHUDTexts()->GetTexts())
                    if (text.text == "Halt reached")
                        return true;
                return false;
            };
            ASSERT_NE(module->GetHUDTexts(), nullptr);
            HolvarDriverInterfaceHUD* hud = module->GetInterface().GetHUD();
            ASSERT_NE(hud, nullptr);
            EXPECT_FALSE(shown()) << "not before the module's tick";
            EXPECT_FALSE(hud->GetMapViewFlag());
            WorldClock& clock = module->GetDrivingWorld().GetClock();
            if (paused)
                clock.AddPauser(&paused);
            module->Step(kStep);
            EXPECT_TRUE(shown()) << paused;
            EXPECT_TRUE(hud->GetMapViewFlag()) << paused;
            EXPECT_EQ(link->PendingCalls(), 0u);
            if (paused)
                clock.RemovePauser(&paused);

            // The module's own change is what the scripts read after its next tick.
            hud->ShowMap(false, false);
            module->Step(kStep);
            onDriveWorld([](GSOInterfaceModuleParts& parts, W2InterfaceModuleHooks& driver) {
                EXPECT_FALSE(parts.IsMapView(driver));
            });
        });
}

// A drive world's script aiming the driver's camera at a junction lever (the
// World natives' driver camera of the drive's world, as SetCamera(Junction)
// asks it) is done by the game window's driving module at its next tick: its
// orbit camera looks at the lever from its distance, so the picture's eye
// stands that far from the lever and looks straight at it. The user's path
// to another object obeys the module's flags: refused while the user may not
// move to other objects, taken once allowed.
TEST_F(GameDriversTest, ADriveWorldsScriptAimsTheGameWindowsCameraAtAJunctionLever)
{
    InstallWorldScripts();
    OnDrive([](GameSessionWorld&, GameDriverModule* module) {
        drive::DriveSession& session = static_cast<SessionDrive&>(module->GetDrive()).Session();
        WorldCoordinate leverAt, otherAt;
        MapKindBase* lever = nullptr;
        MapKindBase* other = nullptr;
        const auto withDriverCamera = [&session](const std::function<void(GSOWorldDriverCamera&)>& body) {
            ASSERT_TRUE(session.WithWorld([&body](W2WorldState& world, WorldList*) {
                GSOWorldStateHost host(world);
                GSOWorldDriverCamera* camera = host.GetDriverCamera();
                ASSERT_NE(camera, nullptr) << "the drive's module has a camera for its scripts";
                body(*camera);
            }));
        };
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
            ASSERT_NE(list, nullptr);
            list->ForEach([&](WorldListItem* item) {
                if (auto* junction = dynamic_cast<MOJunction*>(item); junction && !lever)
                    lever = junction;
                else if (auto* object = dynamic_cast<MapKindBase*>(item);
                         object && !other && (dynamic_cast<MOJunction*>(item) || dynamic_cast<MOSignal*>(item)))
                    other = object;
            });
            ASSERT_TRUE(lever && other) << "the sample route has a lever and another lever or signal";
            leverAt = lever->GetPosition();
            otherAt = other->GetPosition();
        }));
        ASSERT_TRUE(lever && other);
        withDriverCamera([&](GSOWorldDriverCamera& camera) { EXPECT_TRUE(camera.SetObjectTarget(*lever)); });
        const auto distance = [](const WorldCoordinate& a, const WorldCoordinate& b) {
            const WorldCoordinate::Vector d = a.Difference(b);
            return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        };
        drive::DriveView before;
        const bool viewedBefore = module->CameraView(before);
        EXPECT_FALSE(viewedBefore && distance(before.target, leverAt) < 1e-3f) << "not before the module's tick";

        module->Step(kStep);
        EXPECT_EQ(module->GetInterface().GetCameraMode(), HolvarDriverInterface::kModeExternal);
        EXPECT_EQ(module->GetCameras().GetActive(), DrivingCameraRig::Camera::External);
        drive::DriveView view;
        ASSERT_TRUE(module->CameraView(view));
        EXPECT_LT(distance(view.target, leverAt), 1e-3f) << "the camera looks at the lever";
        EXPECT_NEAR(distance(view.eye, leverAt), module->GetCameras().GetExternalDistance(), 1e-2f);
        EXPECT_GT(distance(view.eye, leverAt), 1.0f) << "from its orbit, not from inside it";

        // The user's path: another object only while the flags let the user move there.
        HolvarDriverInterface& driver = module->GetInterface();
        driver.SetScriptCameraFlags(HolvarDriverInterface::kCamDefault & ~HolvarDriverInterface::kCamOtherTrains);
        withDriverCamera([&](GSOWorldDriverCamera& camera) { EXPECT_TRUE(camera.UserSetObjectTarget(*other)); });
        module->Step(kStep);
        ASSERT_TRUE(module->CameraView(view));
        EXPECT_LT(distance(view.target, leverAt), 1e-3f) << "refused: the lever stays the target";
        driver.SetScriptCameraFlags(HolvarDriverInterface::kCamDefault);
        withDriverCamera([&](GSOWorldDriverCamera& camera) { EXPECT_TRUE(camera.UserSetObjectTarget(*other)); });
        module->Step(kStep);
        ASSERT_TRUE(module->CameraView(view));
        EXPECT_LT(distance(view.target, otherAt), 1e-3f) << "taken once the flags allow it";
        withDriverCamera([&](GSOWorldDriverCamera& camera) { EXPECT_EQ(camera.GetTargetObject(), other); });
    });
}

// A drive world's script aiming the driver's camera at its trains and
// vehicles (as World.SetCamera asks it) reaches the game window's driving
// module at its next tick. The player's train is the module's own train,
// which carries the drive train's id: targeting it, or one of its vehicles,
// makes that the module's target and its active vehicle. A standing train
// is the module's own copy of it (by the same id), looked at through its
// viewed vehicle; the orbit camera follows it as it moves along the track,
// and a placed object targeted follows its object the same way. The drive's
// scripts read the module's focused train as the current one.
TEST_F(GameDriversTest, ADriveWorldsScriptAimsTheGameWindowsCameraAtItsTrainsAndVehiclesAndFollowsThem)
{
    InstallWorldScripts();
    const KUID diesel(-1, 990004, 127), red(-1, 990001, 127), blue(-1, 990002, 127);
    Owner owner;
    SessionSource drives;
    drives.standing.push_back(drive::DriveStandingTrain{{blue, diesel, red}, 8, 45.0f});
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnModule(world, [&](GameSessionWorld&, GameDriverModule& module) {
        drive::DriveSession& session = static_cast<SessionDrive&>(module.GetDrive()).Session();
        const auto withDriverCamera = [&session](const std::function<void(GSOWorldDriverCamera&, TrainList&)>& body) {
            ASSERT_TRUE(session.WithWorld([&body](W2WorldState& world, WorldList*) {
                GSOWorldStateHost host(world);
                GSOWorldDriverCamera* camera = host.GetDriverCamera();
                ASSERT_NE(camera, nullptr);
                ASSERT_NE(host.GetTrainList(), nullptr);
                body(*camera, *host.GetTrainList());
            }));
        };
        TrainControls* player = nullptr;
        TrainControls* standing = nullptr;
        withDriverCamera([&](GSOWorldDriverCamera&, TrainList& trains) {
            for (TrainControls* train : trains.GetTrains())
                (train->GetId() == session.InterfaceLink().GetShownTrain() ? player : standing) = train;
        });
        ASSERT_TRUE(player && standing) << "the player's train and the standing one";
        EXPECT_EQ(module.GetTrain().GetId(), player->GetId()) << "the module's train is the drive's player train";
        // The drive's scripts see the module's focused train as the current one after its tick.
        module.Step(kStep);
        ASSERT_TRUE(session.WithWorld([&](W2WorldState& w, WorldList*) {
            EXPECT_EQ(GSOWorldStateHost(w).GetDriverFocusTrainId(), player->GetId());
        }));
        ASSERT_EQ(standing->GetVehicles().size(), 3u);
        const auto distance = [](const WorldCoordinate& a, const WorldCoordinate& b) {
            const WorldCoordinate::Vector d = a.Difference(b);
            return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        };
        // The picture's camera after the module's tick looks at the place from its orbit.
        const auto looksAt = [&](const WorldCoordinate& at, const char* what) {
            drive::DriveView view;
            ASSERT_TRUE(module.CameraView(view)) << what;
            EXPECT_LT(distance(view.target, at), 1e-2f) << what;
            EXPECT_NEAR(distance(view.eye, at), module.GetCameras().GetExternalDistance(), 5e-2f) << what;
        };
        const auto placeOf = [&](TrainVehicle* vehicle) {
            WorldCoordinate at;
            withDriverCamera([&](GSOWorldDriverCamera&, TrainList&) {
                at = dynamic_cast<MapKindBase*>(vehicle)->GetPosition();
            });
            return at;
        };
        HolvarDriverInterface& driver = module.GetInterface();

        // The standing train: its viewed vehicle (none chosen: its front).
        TrainVehicle* front = standing->GetVehicles().front();
        withDriverCamera([&](GSOWorldDriverCamera& camera, TrainList&) { camera.SetTrainTarget(*standing); });
        EXPECT_EQ(driver.GetCameraTargetObject(), nullptr) << "not before the module's tick";
        module.Step(kStep);
        EXPECT_EQ(driver.GetCameraTargetTrain(), module.GetStandingTrain(standing->GetId()))
            << "the module's own copy of the standing train";
        EXPECT_EQ(driver.GetCameraMode(), HolvarDriverInterface::kModeExternal);
        looksAt(placeOf(front), "the standing train's front vehicle");
        withDriverCamera([&](GSOWorldDriverCamera& camera, TrainList&) {
            EXPECT_EQ(camera.GetTargetObject(), dynamic_cast<MapKindBase*>(front));
        });
        // It moves along the track: the camera follows it as the drive steps.
        const WorldCoordinate before = placeOf(front);
        MoveOnAndStep(session, *standing, module);
        const WorldCoordinate after = placeOf(front);
        EXPECT_GT(distance(before, after), 10.0f) << "the standing train moved";
        looksAt(after, "the moved vehicle, followed");

        // One of its vehicles: the one asked for.
        TrainVehicle* last = standing->GetVehicles().back();
        withDriverCamera([&](GSOWorldDriverCamera& camera, TrainList&) {
            EXPECT_TRUE(camera.SetVehicleTarget(*dynamic_cast<MapKindBase*>(last)));
            EXPECT_EQ(camera.GetTargetObject(), dynamic_cast<MapKindBase*>(last)) << "read back at once";
        });
        module.Step(kStep);
        looksAt(placeOf(last), "the standing train's last vehicle");

        // The player's train: the module's own train is the target again.
        withDriverCamera([&](GSOWorldDriverCamera& camera, TrainList&) { camera.SetTrainTarget(*player); });
        module.Step(kStep);
        EXPECT_EQ(driver.GetCameraTargetTrain(), &module.GetTrain());
        EXPECT_EQ(driver.GetCameraTargetObject(), nullptr);
        WorldCoordinate gone;
        EXPECT_FALSE(session.InterfaceLink().GetScriptedObjectTarget(gone)) << "the standing vehicle's target went";
        // And one of its vehicles: the module's vehicle at the same place is the active one.
        const std::vector<TrainVehicle*> vehicles = player->GetVehicles();
        ASSERT_GE(vehicles.size(), 2u) << "the sample consist has more than one vehicle";
        withDriverCamera([&](GSOWorldDriverCamera& camera, TrainList&) {
            EXPECT_TRUE(camera.SetVehicleTarget(*dynamic_cast<MapKindBase*>(vehicles[1])));
            EXPECT_EQ(camera.GetTargetObject(), dynamic_cast<MapKindBase*>(vehicles[1])) << "read back at once";
        });
        module.Step(kStep);
        EXPECT_EQ(driver.GetCameraTargetTrain(), &module.GetTrain());
        EXPECT_EQ(module.GetTrain().GetActiveVehicle(), module.GetTrain().GetVehicles().at(1));
        withDriverCamera([&](GSOWorldDriverCamera& camera, TrainList&) {
            EXPECT_EQ(camera.GetTargetObject(), dynamic_cast<MapKindBase*>(vehicles[1])) << "as the module answered";
        });

        // The user's path to the standing train obeys the module's flags.
        driver.SetScriptCameraFlags(HolvarDriverInterface::kCamDefault & ~HolvarDriverInterface::kCamOtherTrains);
        module.Step(kStep);
        withDriverCamera([&](GSOWorldDriverCamera& camera, TrainList&) {
            EXPECT_FALSE(camera.UserSetTrainTarget(*standing)) << "the user may not move to other trains";
            EXPECT_TRUE(camera.UserSetTrainTarget(*player)) << "its own train it may";
        });
        module.Step(kStep);
        EXPECT_EQ(driver.GetCameraTargetTrain(), &module.GetTrain());
        driver.SetScriptCameraFlags(HolvarDriverInterface::kCamDefault);
        module.Step(kStep);
        withDriverCamera([&](GSOWorldDriverCamera& camera, TrainList&) {
            EXPECT_TRUE(camera.UserSetVehicle(*dynamic_cast<MapKindBase*>(front)));
        });
        module.Step(kStep);
        looksAt(placeOf(front), "taken once the flags allow it");

        // A placed object targeted follows its object as well.
        MapKindBase* lever = nullptr;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
            list->ForEach([&](WorldListItem* item) {
                if (auto* junction = dynamic_cast<MOJunction*>(item); junction && !lever)
                    lever = junction;
            });
        }));
        ASSERT_NE(lever, nullptr);
        withDriverCamera([&](GSOWorldDriverCamera& camera, TrainList&) { EXPECT_TRUE(camera.SetObjectTarget(*lever)); });
        module.Step(kStep);
        WorldCoordinate moved;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
            moved = lever->GetPosition();
            moved.x += 6.0f;
            moved.Normalise();
            lever->StorePosition(moved);
        }));
        module.Step(kStep);
        module.Step(kStep);
        looksAt(moved, "the lever where it went");
    });
}

// A compiled script of the drive world asks for the cab view of a standing
// train's wagon (World.SetCamera(Vehicle, 1)): at the module's next tick its
// camera looks out of the cab of that train's locomotive (the wagon has none),
// the eye inside the locomotive, and it stays there as the train moves on.
TEST_F(GameDriversTest, ADriveWorldsScriptLooksOutOfAStandingTrainsCab)
{
    const std::unique_ptr<gametest::CabViewScripts> probe = gametest::StartCabViewScripts();
    ASSERT_NE(probe, nullptr);
    const KUID diesel(-1, 990004, 127), red(-1, 990001, 127), blue(-1, 990002, 127);
    Owner owner;
    SessionSource drives;
    drives.standing.push_back(drive::DriveStandingTrain{{blue, diesel, red}, 8, 45.0f});
    drives.cabs = true;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnModule(world, [&](GameSessionWorld&, GameDriverModule& module) {
        drive::DriveSession& session = static_cast<SessionDrive&>(module.GetDrive()).Session();
        TrainControls* standing = nullptr;
        int32_t read = -1;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState& w, WorldList*) {
            ASSERT_TRUE(probe->Start(w));
            GSOWorldStateHost host(w);
            ASSERT_NE(host.GetTrainList(), nullptr);
            for (TrainControls* train : host.GetTrainList()->GetTrains())
                if (train->GetId() != session.InterfaceLink().GetShownTrain())
                    standing = train;
            ASSERT_NE(standing, nullptr);
            ASSERT_EQ(standing->GetVehicles().size(), 3u);
            auto* wagon = dynamic_cast<MapKindBase*>(standing->GetVehicles().back());
            ASSERT_NE(wagon, nullptr);
            EXPECT_TRUE(probe->LookFrom(*wagon, 1));
        }));
        ASSERT_NE(standing, nullptr);
        module.Step(kStep);
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) { read = probe->Mode(); }));
        HolvarDriverInterface& driver = module.GetInterface();
        GameDrivingTrain* copy = module.GetStandingTrain(standing->GetId());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(driver.GetCameraTargetTrain(), copy);
        EXPECT_EQ(copy->GetActiveVehicle(), copy->GetVehicles().back()) << "the wagon is the one viewed";
        EXPECT_EQ(driver.GetCameraMode(), HolvarDriverInterface::kModeInternal);
        EXPECT_EQ(module.GetCameras().GetActive(), DrivingCameraRig::Camera::Interior);
        EXPECT_EQ(read, 1) << "the scripts read the cab view";
        // The eye stands inside the locomotive (the train's second vehicle), well away from the player's train.
        const auto distance = [](const WorldCoordinate& a, const WorldCoordinate& b) {
            const WorldCoordinate::Vector d = a.Difference(b);
            return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        };
        const auto inside = [&](const char* when) {
            drive::DriveView view;
            ASSERT_TRUE(module.CameraView(view)) << when;
            const drive::DriveVehicleView* loco = copy->View(1);
            ASSERT_NE(loco, nullptr) << when;
            EXPECT_EQ(loco->kuid, diesel) << when;
            const float length = distance(loco->front, loco->rear);
            EXPECT_LT(distance(view.eye, loco->front), length) << when << ": within the locomotive's length of each end";
            EXPECT_LT(distance(view.eye, loco->rear), length) << when;
            EXPECT_GT(view.eye.z, loco->front.z) << when << ": above the rails";
            EXPECT_LT(view.eye.z, loco->front.z + 5.0f) << when << ": under the roof";
            for (const drive::DriveVehicleView& own : module.GetDrive().Vehicles())
                EXPECT_GT(distance(view.eye, own.front), 10.0f) << when << ": not in the player's train";
            EXPECT_LT(view.nearest, 1.0f) << when << ": a cab's near distance";
        };
        inside("at once");
        // The locomotive's own body stands round the eye and is not drawn,
        // nor picked; the drive hears that cab's sounds from inside it.
        {
            drive::DriveView view;
            ASSERT_TRUE(module.CameraView(view));
            EXPECT_EQ(view.hiddenVehicle, -1) << "no vehicle of the player's train";
            EXPECT_EQ(view.hiddenStandingTrain, 1);
            EXPECT_EQ(view.hiddenStandingPlace, 1);
            GameDriverPointer::Pointed pointed;
            ASSERT_TRUE(module.PointAt(512.0f, 384.0f, pointed));
            EXPECT_FALSE(pointed.standingTrain == 1 && pointed.standingPlace == 1)
                << "the pointer picks nothing of the locomotive round the eye";
            module.ViewCabs();
            EXPECT_EQ(module.GetCabViewTrain(), 1);
            EXPECT_EQ(module.GetCabView(), 1);
            bool heard = false, others = false;
            for (int32_t train = 0; train <= 1; ++train)
                for (int32_t place = 0; place < 3; ++place)
                    session.WithTrainVehicle(train, place, [&](TrainVehicle& vehicle) {
                        const auto* v = dynamic_cast<const MOVehicle*>(&vehicle);
                        ASSERT_NE(v, nullptr);
                        (train == 1 && place == 1 ? heard : others) |= v->IsViewedFromCab();
                    });
            EXPECT_TRUE(heard) << "the standing locomotive is heard from its cab";
            EXPECT_FALSE(others) << "no other vehicle is";
            const KUID interior = KOBGetAssetConfig(diesel).GetAsKUID(Zel::PString("interior"), KUID::Null());
            EXPECT_FALSE(interior.IsNull());
            EXPECT_EQ(session.CabScriptInterior(), interior) << "its cab's script object is in the world";
        }
        // The train moves on 20 m: the eye goes with its cab.
        drive::DriveView before;
        ASSERT_TRUE(module.CameraView(before));
        MoveOnAndStep(session, *standing, module);
        drive::DriveView after;
        ASSERT_TRUE(module.CameraView(after));
        EXPECT_GT(distance(before.eye, after.eye), 10.0f) << "the eye moved with the train";
        inside("after the move");
        // Back outside, no cab is heard from inside.
        module.GetInterface().SafeSetCameraMode(HolvarDriverInterface::kModeExternal);
        module.Step(kStep);
        module.ViewCabs();
        EXPECT_EQ(module.GetCabView(), -1);
        EXPECT_EQ(module.GetCabViewTrain(), 0);
        EXPECT_TRUE(session.WithTrainVehicle(1, 1, [&](TrainVehicle& vehicle) {
            EXPECT_FALSE(dynamic_cast<const MOVehicle&>(vehicle).IsViewedFromCab());
        }));
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) { probe->Stop(); }));
    });
}

// A drive world's script aims the camera at a placed object (a junction
// lever) whose asset names an installed interior (here the diesel's cab):
// the cab view then looks out of that object's cab, the eye at the
// interior's default camera in the object's frame, with the cab's meshes
// drawn over the scene; no vehicle's cab is heard. The external view looks
// at the object again, and an object without an interior has no cab view.
TEST_F(GameDriversTest, TheCabViewLooksOutOfATargetedPlacedObjectsInterior)
{
    InstallWorldScripts();
    const KUID diesel(-1, 990004, 127);
    for (const bool withInterior : {true, false}) {
        SCOPED_TRACE(withInterior ? "an object with the diesel's cab" : "an object without an interior");
        Owner owner;
        SessionSource drives;
        drives.cabs = true;
        if (withInterior)
            drives.objectAsset = diesel;
        GameSessionWorld world(owner, drives, &Localise);
        ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
        OnModule(world, [&](GameSessionWorld&, GameDriverModule& module) {
            drive::DriveSession& session = static_cast<SessionDrive&>(module.GetDrive()).Session();
            MapKindBase* lever = nullptr;
            WorldCoordinate leverAt;
            ASSERT_TRUE(session.WithWorld([&](W2WorldState& w, WorldList* list) {
                list->ForEach([&](WorldListItem* item) {
                    if (auto* junction = dynamic_cast<MOJunction*>(item); junction && !lever)
                        lever = junction;
                });
                ASSERT_NE(lever, nullptr);
                leverAt = lever->GetPosition();
                GSOWorldStateHost host(w);
                ASSERT_NE(host.GetDriverCamera(), nullptr);
                EXPECT_TRUE(host.GetDriverCamera()->SetObjectTarget(*lever));
            }));
            module.Step(kStep);
            HolvarDriverInterface& driver = module.GetInterface();
            ASSERT_EQ(driver.GetCameraMode(), HolvarDriverInterface::kModeExternal) << "looking at the lever";
            driver.SafeSetCameraMode(HolvarDriverInterface::kModeInternal);
            module.Step(kStep);
            const auto distance = [](const WorldCoordinate& a, const WorldCoordinate& b) {
                const WorldCoordinate::Vector d = a.Difference(b);
                return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            };
            drive::DriveView view;
            if (!withInterior) {
                EXPECT_NE(module.GetCameras().GetActive(), DrivingCameraRig::Camera::Interior) << "no cab to look out of";
                return;
            }
            EXPECT_EQ(driver.GetCameraMode(), HolvarDriverInterface::kModeInternal);
            ASSERT_EQ(module.GetCameras().GetActive(), DrivingCameraRig::Camera::Interior);
            ASSERT_TRUE(module.CameraView(view));
            // The diesel cab's camera0 stands 6.6 m along and 3.55 m over the cab's point.
            EXPECT_NEAR(distance(view.eye, leverAt), std::hypot(6.6f, 3.55f, 0.3f), 0.1f) << "at the lever's cab eye";
            EXPECT_NEAR(view.eye.z - leverAt.z, 3.55f, 0.05f);
            EXPECT_FALSE(view.cab.empty()) << "the cab's meshes over the scene";
            EXPECT_EQ(view.hiddenObject, lever->GetId()) << "the lever's own meshes are not drawn round the eye";
            EXPECT_LT(view.nearest, 1.0f);
            module.ViewCabs();
            EXPECT_EQ(module.GetCabView(), -1) << "no vehicle's cab is heard";
            const auto* cab = dynamic_cast<const GameCab*>(module.GetCameras().GetInteriorTarget());
            ASSERT_NE(cab, nullptr);
            EXPECT_TRUE(cab->IsViewed());
            const KUID interior = KOBGetAssetConfig(diesel).GetAsKUID(Zel::PString("interior"), KUID::Null());
            EXPECT_EQ(cab->GetInteriorKUID(), interior);
            EXPECT_EQ(module.GetCabObject(), lever->GetId());
            EXPECT_EQ(session.CabScriptInterior(), interior) << "its interior's script object is in the world";

            driver.SafeSetCameraMode(HolvarDriverInterface::kModeExternal);
            module.Step(kStep);
            EXPECT_EQ(module.GetCameras().GetActive(), DrivingCameraRig::Camera::External);
            drive::DriveView outside;
            ASSERT_TRUE(module.CameraView(outside));
            EXPECT_LT(distance(outside.target, leverAt), 1e-2f) << "looking at the lever again";
            EXPECT_EQ(outside.hiddenObject, drive::kDriveNoObject);
            module.ViewCabs();
            EXPECT_FALSE(cab->IsViewed());
            EXPECT_EQ(module.GetCabObject(), drive::kDriveNoObject);
            EXPECT_TRUE(session.CabScriptInterior().IsNull()) << "and it goes";
        });
    }
}

// The driving camera on a standing train whose vehicles all go into the
// player's train (as a merge moves them) moves to the player's train at the
// module's next tick; the emptied train, once the train list lets it go,
// stands in the drive with no vehicles.
TEST_F(GameDriversTest, TheCameraOnATrainLeftWithoutVehiclesMovesToTheTrainTheyWentTo)
{
    InstallWorldScripts();
    const KUID diesel(-1, 990004, 127), red(-1, 990001, 127);
    Owner owner;
    SessionSource drives;
    drives.standing.push_back(drive::DriveStandingTrain{{diesel, red}, 8, 45.0f});
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnModule(world, [&](GameSessionWorld&, GameDriverModule& module) {
        drive::DriveSession& session = static_cast<SessionDrive&>(module.GetDrive()).Session();
        TrainControls* player = nullptr;
        TrainControls* standing = nullptr;
        uint32_t standingId = 0;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState& w, WorldList*) {
            GSOWorldStateHost host(w);
            ASSERT_NE(host.GetTrainList(), nullptr);
            for (TrainControls* train : host.GetTrainList()->GetTrains())
                (train->GetId() == session.InterfaceLink().GetShownTrain() ? player : standing) = train;
            ASSERT_TRUE(player && standing);
            standingId = standing->GetId();
            ASSERT_NE(host.GetDriverCamera(), nullptr);
            host.GetDriverCamera()->SetTrainTarget(*standing);
        }));
        ASSERT_TRUE(player && standing);
        module.Step(kStep);
        HolvarDriverInterface& driver = module.GetInterface();
        ASSERT_NE(module.GetStandingTrain(standingId), nullptr);
        EXPECT_EQ(driver.GetCameraTargetTrain(), module.GetStandingTrain(standingId)) << "on the standing train";
        size_t moved = 0;
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
            const std::vector<TrainVehicle*> vehicles = standing->GetVehicles();
            for (TrainVehicle* vehicle : vehicles)
                vehicle->SetTrain(player);
            moved = vehicles.size();
            EXPECT_TRUE(standing->GetVehicles().empty());
        }));
        EXPECT_EQ(moved, 2u);
        module.Step(kStep);
        EXPECT_EQ(driver.GetCameraTargetTrain(), &module.GetTrain()) << "moved to the train the vehicles went to";
        EXPECT_EQ(session.InterfaceLink().GetAnswers().targetTrain, player->GetId());
        // The train list lets the emptied train go after a while; the drive keeps its place, empty.
        for (int i = 0; i < 60; ++i)
            module.Step(kStep);
        const std::vector<std::vector<drive::DriveVehicleView>> views = session.StandingTrains();
        ASSERT_EQ(views.size(), 1u);
        EXPECT_TRUE(views[0].empty());
        EXPECT_TRUE(module.GetStandingTrain(standingId)->GetVehicles().empty());
        EXPECT_EQ(driver.GetCameraTargetTrain(), &module.GetTrain());
    });
}

// A drive world's score and driver button menu (as Interface's natives ask
// them, through the installed parts) reach the game window at the module's
// next tick: the score shows right-aligned on its band at the top right of
// the picture, an empty one hides it; the menu bar's strip hides and stays
// hidden frame after frame until shown again.
TEST_F(GameDriversTest, ADriveWorldsScoreShowsTopRightAndItsButtonMenuStaysAsTheScriptLeftIt)
{
    InstallInterfaceParts();
    OnDrive([](GameSessionWorld& w, GameDriverModule* module) {
        drive::DriveSession& session = static_cast<SessionDrive&>(module->GetDrive()).Session();
        const auto onDriveWorld = [&session](const std::function<void(GSOInterfaceModuleParts&, W2InterfaceModuleHooks&)>& body) {
            ASSERT_TRUE(session.WithWorld([&body](W2WorldState& world, WorldList*) {
                W2InterfaceModuleHooks* driver = world.GetDriverModule();
                ASSERT_NE(driver, nullptr);
                body(*GSOInterfaceModuleParts::Get(), *driver);
            }));
        };
        GameInterfaceLayer* layer = w.GetInterfaceLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_NE(module->GetPanels(), nullptr);
        IStatic* score = module->GetPanels()->GetScoreElement();
        ASSERT_NE(score, nullptr);
        EXPECT_FALSE(score->IsVisible()) << "no score yet";
        const float barHeight = layer->GetReservedHeight();
        ASSERT_GT(barHeight, 0.0f);

        onDriveWorld([](GSOInterfaceModuleParts& parts, W2InterfaceModuleHooks& driver) {
            parts.SetScore(driver, "Score: 1,250");
            parts.ShowDriverButtonMenu(driver, false);
        });
        layer->Update();
        EXPECT_FALSE(score->IsVisible()) << "not before the module's tick";
        EXPECT_FLOAT_EQ(layer->GetReservedHeight(), barHeight);
        module->Step(kStep);
        ASSERT_TRUE(score->IsVisible());
        EXPECT_STREQ(score->GetText().TextOrEmpty(), "Score: 1,250");
        EXPECT_FLOAT_EQ(score->right, 1024.0f - GameHUDPanels::kScoreMargin);
        EXPECT_GE(score->top, barHeight) << "below the bar's strip";
        // The strip slides on the interface's clock, which the world's turns
        // advance; a pointer over its band would bring it back.
        layer->GetWindowSystem().SetPointerPosition(UIPoint{500.0f, 500.0f});
        for (int frame = 0; frame < 10; ++frame) {
            AppClock::Advance(0.5);
            module->Step(kStep);
            layer->Update();
            GameFrame drawn;
            EXPECT_TRUE(module->Draw(drawn));
            layer->DrawOver(drawn);
        }
        ASSERT_NE(layer->GetMenuBar(), nullptr);
        EXPECT_EQ(layer->GetMenuBar()->GetHeldButtonMenu(), 0);
        EXPECT_FLOAT_EQ(layer->GetReservedHeight(), 0.0f) << "hidden with no time-out";

        // In the picture: bright text on the dark band, right of its middle; nothing there without it.
        const auto picture = [&]() {
            GameFrame frame;
            layer->Update();
            EXPECT_TRUE(module->Draw(frame));
            layer->DrawOver(frame);
            return frame;
        };
        const GameFrame with = picture();
        score->SetVisible(false);
        const GameFrame without = picture();
        score->SetVisible(true);
        int32_t differing = 0, brightRight = 0, brightLeft = 0;
        const float middle = (score->left + score->right) / 2.0f;
        for (int32_t y = int32_t(score->top); y < int32_t(score->bottom); ++y)
            for (int32_t x = int32_t(score->left); x < int32_t(score->right); ++x) {
                const std::array<int, 3> pixel = PixelAt(with.picture, x, y);
                differing += pixel != PixelAt(without.picture, x, y) ? 1 : 0;
                const bool bright = pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200;
                (float(x) > middle ? brightRight : brightLeft) += bright ? 1 : 0;
            }
        EXPECT_GT(differing, 2000) << "the band";
        EXPECT_GT(brightRight, 40) << "the text";
        EXPECT_EQ(brightLeft, 0) << "right-aligned";

        onDriveWorld([](GSOInterfaceModuleParts& parts, W2InterfaceModuleHooks& driver) {
            parts.SetScore(driver, "");
            parts.ShowDriverButtonMenu(driver, true);
        });
        module->Step(kStep);
        AppClock::Advance(1.0);
        layer->Update();
        GameFrame shown;
        EXPECT_TRUE(module->Draw(shown));
        layer->DrawOver(shown);
        EXPECT_FALSE(score->IsVisible()) << "an empty score shows nothing";
        EXPECT_FLOAT_EQ(layer->GetReservedHeight(), barHeight);
    });
}

// The driver's vehicle-name toggle (its key from the installation's key map)
// switches the game window's drive's labels: with it on, the player's front
// vehicle's name label fades in over it; pressed again, it fades out.
TEST_F(GameDriversTest, TheVehicleNameKeyShowsTheDrivesVehicleLabels)
{
    OnDrive([](GameSessionWorld&, GameDriverModule* module) {
        drive::DriveSession& session = static_cast<SessionDrive&>(module->GetDrive()).Session();
        // The installation's key for it.
        std::ifstream in(std::string(VOSK_RESOURCES_DIR) + "/Interface/DriverKeys.txt", std::ios::binary);
        const std::vector<KeyboardMap::KeyBinding> shipped =
            ParseKeyBindings(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        const auto binding = std::find_if(shipped.begin(), shipped.end(), [](const KeyboardMap::KeyBinding& b) {
            return b.command == "hud_vehicle_name_toggle";
        });
        ASSERT_NE(binding, shipped.end()) << "the installation binds a key to it";
        module->GetInterface().GetKeyMap().BindKey("hud_vehicle_name_toggle", binding->key, binding->modifiers);
        const std::vector<KeyboardMap::KeyBinding> keys{*binding};
        const auto label = [&session](bool& shown, WorldCoordinate& at) {
            return session.WithTrainVehicle(0, 0, [&](TrainVehicle& v) {
                auto* vehicle = dynamic_cast<MOVehicle*>(&v);
                ASSERT_NE(vehicle, nullptr);
                shown = vehicle->IsNameLabelShown();
                at = vehicle->GetPosition();
            });
        };
        bool shown = true;
        WorldCoordinate at;
        ASSERT_TRUE(label(shown, at));
        session.ShowFrom(at);
        const auto press = [&] {
            module->OnKey(keys.front().key, true, keys.front().modifiers);
            module->OnKey(keys.front().key, false, keys.front().modifiers);
            // Long enough for a label to fade fully in or out (3 a second).
            for (int i = 0; i < 20; ++i)
                module->Step(kStep);
        };
        for (int i = 0; i < 20; ++i)
            module->Step(kStep);
        ASSERT_TRUE(label(shown, at));
        EXPECT_FALSE(session.GetVehicleLabels());
        EXPECT_FALSE(shown) << "off at the start";
        press();
        ASSERT_TRUE(label(shown, at));
        EXPECT_TRUE(session.GetVehicleLabels());
        EXPECT_TRUE(shown) << "switched on";
        press();
        ASSERT_TRUE(label(shown, at));
        EXPECT_FALSE(session.GetVehicleLabels());
        EXPECT_FALSE(shown) << "switched off again";
    });
}

// The driver's help toggle (its key from the installation's key map) turns
// the game window's drive world's on-screen help option, the one scripts
// read and set through Interface: on as the world is made, off, on again;
// from a value set meanwhile (as a script sets it), its other.
TEST_F(GameDriversTest, TheHelpKeyTurnsTheDriveWorldsOnScreenHelpOption)
{
    OnDrive([](GameSessionWorld&, GameDriverModule* module) {
        drive::DriveSession& session = static_cast<SessionDrive&>(module->GetDrive()).Session();
        std::ifstream in(std::string(VOSK_RESOURCES_DIR) + "/Interface/DriverKeys.txt", std::ios::binary);
        const std::vector<KeyboardMap::KeyBinding> shipped =
            ParseKeyBindings(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        const auto binding = std::find_if(shipped.begin(), shipped.end(), [](const KeyboardMap::KeyBinding& b) {
            return b.command == "hud_help_toggle";
        });
        ASSERT_NE(binding, shipped.end()) << "the installation binds a key to it";
        module->GetInterface().GetKeyMap().BindKey("hud_help_toggle", binding->key, binding->modifiers);
        const auto help = [&session] {
            int on = -1;
            session.WithWorld([&on](W2WorldState& world, WorldList*) {
                if (const W2WorldSettings* settings = world.GetWorldSettings())
                    on = settings->GetOnScreenHelp() ? 1 : 0;
            });
            return on;
        };
        const auto press = [&] {
            module->OnKey(binding->key, true, binding->modifiers);
            module->OnKey(binding->key, false, binding->modifiers);
            module->Step(kStep);
        };
        EXPECT_EQ(help(), 1) << "on as the world is made";
        EXPECT_TRUE(module->GetDrivingWorld().GetOnScreenHelp());
        press();
        EXPECT_EQ(help(), 0);
        EXPECT_FALSE(module->GetDrivingWorld().GetOnScreenHelp());
        press();
        EXPECT_EQ(help(), 1);
        session.WithWorld([](W2WorldState& world, WorldList*) {
            if (W2WorldSettings* settings = world.GetWorldSettings())
                settings->SetOnScreenHelp(false);
        });
        press();
        EXPECT_EQ(help(), 1) << "the other of the value set meanwhile";
    });
}

// The score goes with the rest of the HUD when the user hides the interface
// (its key): a score the scripts change meanwhile waits hidden, and shows
// again with the interface.
TEST_F(GameDriversTest, TheScoreHidesAndShowsWithTheInterfaceAndKeepsWhatTheScriptsSetMeanwhile)
{
    InstallInterfaceParts();
    OnDrive([](GameSessionWorld&, GameDriverModule* module) {
        drive::DriveSession& session = static_cast<SessionDrive&>(module->GetDrive()).Session();
        const auto setScore = [&session, module](const std::string& text) {
            ASSERT_TRUE(session.WithWorld([&text](W2WorldState& world, WorldList*) {
                W2InterfaceModuleHooks* driver = world.GetDriverModule();
                ASSERT_NE(driver, nullptr);
                GSOInterfaceModuleParts::Get()->SetScore(*driver, text);
            }));
            module->Step(kStep);
        };
        HolvarDriverInterface& driving = module->GetInterface();
        // The user's key for it, or one given it here when the key map binds none.
        std::vector<KeyboardMap::KeyBinding> keys = driving.GetKeyMap().GetBindings("hud_interface_toggle");
        int32_t key = keys.empty() ? -1 : keys.front().key;
        uint32_t modifiers = keys.empty() ? 0 : keys.front().modifiers;
        if (key < 0) {
            key = VK_F9;
            driving.GetKeyMap().BindKey("hud_interface_toggle", key);
        }
        const auto toggle = [&] {
            module->OnKey(key, true, modifiers);
            module->OnKey(key, false, modifiers);
            module->Step(kStep);
        };
        ASSERT_NE(module->GetPanels(), nullptr);
        IStatic* score = module->GetPanels()->GetScoreElement();
        ASSERT_NE(score, nullptr);

        struct Step
        {
            const char* what;
            std::function<void()> act;
            bool interfaceVisible, scoreVisible;
            const char* text;
        };
        const Step steps[] = {
            {"a score while shown", [&] { setScore("Score: 10"); }, true, true, "Score: 10"},
            {"the interface hidden", toggle, false, false, "Score: 10"},
            {"a new score while hidden", [&] { setScore("Score: 20"); }, false, false, "Score: 20"},
            {"the interface shown again", toggle, true, true, "Score: 20"},
            {"emptied while shown", [&] { setScore(""); }, true, false, ""},
            {"hidden with no score", toggle, false, false, ""},
            {"a score while hidden again", [&] { setScore("Score: 30"); }, false, false, "Score: 30"},
            {"shown with it", toggle, true, true, "Score: 30"},
        };
        for (const Step& step : steps) {
            step.act();
            EXPECT_EQ(driving.IsInterfaceVisible(), step.interfaceVisible) << step.what;
            EXPECT_EQ(driving.GetHUD()->GetDriverBarsVisible(), step.interfaceVisible) << step.what << ": the bars";
            EXPECT_EQ(score->IsVisible(), step.scoreVisible) << step.what;
            EXPECT_STREQ(score->GetText().TextOrEmpty(), step.text) << step.what;
        }
    });
}

// The user's interface key hides what the module shows over the world: the
// menu bar (its height given back to the picture), the read-out, the HUD's
// texts and the navigation markers, so that nothing is drawn over the
// picture. The key shows them again, and so does asking to leave.
TEST_F(GameDriversTest, TheInterfaceKeyHidesTheMenuBarReadOutTextsAndMarkersAndLeavingShowsThemAgain)
{
    OnDrive([](GameSessionWorld& w, GameDriverModule* module) {
        HolvarDriverInterface& driving = module->GetInterface();
        // The installation's key for it.
        std::ifstream in(std::string(VOSK_RESOURCES_DIR) + "/Interface/DriverKeys.txt", std::ios::binary);
        const std::vector<KeyboardMap::KeyBinding> shipped =
            ParseKeyBindings(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        const auto binding = std::find_if(shipped.begin(), shipped.end(), [](const KeyboardMap::KeyBinding& b) {
            return b.command == "hud_interface_toggle";
        });
        ASSERT_NE(binding, shipped.end()) << "the installation binds a key to it";
        const int32_t key = binding->key;
        const uint32_t modifiers = binding->modifiers;
        driving.GetKeyMap().BindKey("hud_interface_toggle", key, modifiers);
        const auto toggle = [&] {
            module->OnKey(key, true, modifiers);
            module->OnKey(key, false, modifiers);
            module->Step(kStep);
        };
        GameInterfaceLayer* layer = w.GetInterfaceLayer();
        DlgMenuBar* bar = layer->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(module->GetReadOut(), nullptr);
        ASSERT_NE(module->GetHUDTexts(), nullptr);
        ASSERT_NE(module->GetNavOverlay(), nullptr);
        HolvarDriverInterfaceHUD* hud = driving.GetHUD();
        ASSERT_NE(hud, nullptr);
        layer->Update();
        const float barHeight = layer->GetReservedHeight();
        ASSERT_GT(barHeight, 0.0f);
        // Late enough in the drive that leaving asks first.
        module->GetDrivingWorld().GetClock().SetGameTime(100.0);
        const auto leave = [&] { module->OnKey(VK_ESCAPE, true, 0); };

        struct Step
        {
            const char* what;
            std::function<void()> act;
            bool shown;
        };
        const Step steps[] = {
            {"the key hides it", toggle, false},
            {"the key shows it again", toggle, true},
            {"hidden once more", toggle, false},
            {"asking to leave shows it", leave, true},
        };
        for (const Step& step : steps) {
            step.act();
            hud->AddFloatingMessage("Halt reached");
            layer->Update();
            GameFrame frame;
            ASSERT_TRUE(module->Draw(frame));
            layer->DrawOver(frame);
            EXPECT_EQ(driving.IsInterfaceShown(), step.shown) << step.what;
            EXPECT_EQ(bar->IsVisible(), step.shown) << step.what;
            EXPECT_FLOAT_EQ(layer->GetReservedHeight(), step.shown ? barHeight : 0.0f) << step.what;
            EXPECT_EQ(module->GetReadOut()->IsVisible(), step.shown) << step.what;
            EXPECT_EQ(module->GetHUDTexts()->IsVisible(), step.shown) << step.what;
            EXPECT_EQ(module->GetNavOverlay()->IsVisible(), step.shown) << step.what;
            bool message = false;
            for (const GameHUDText& text : module->GetHUDTexts()->GetTexts())
                message = message || text.text == "Halt reached";
            EXPECT_EQ(message, step.shown) << step.what;
            // The drive draws no 3-D picture here: what differs from its plain
            // background (the bottom right corner) was drawn over it.
            const drive::DrivePicture& picture = frame.picture;
            ASSERT_GT(picture.width, 0);
            const std::array<int, 3> background = PixelAt(picture, picture.width - 1, picture.height - 1);
            int32_t differing = 0;
            for (int32_t y = 0; y < picture.height; ++y)
                for (int32_t x = 0; x < picture.width; ++x)
                    differing += PixelAt(picture, x, y) != background ? 1 : 0;
            if (step.shown)
                EXPECT_GT(differing, 1000) << step.what;
            else
                EXPECT_EQ(differing, 0) << step.what << ": nothing is drawn over the picture";
        }
        EXPECT_TRUE(module->GetDialogs().HasPrompt()) << "the leave prompt is asked";
    });
}

// A saved game a test made is deleted as the test ends, however it ends: the
// database outlives a round, and a name saved under before asks first.
class DeletedAtEnd
{
public:
    explicit DeletedAtEnd(const KUID& saved) : m_saved(saved) {}
    ~DeletedAtEnd()
    {
        if (!m_saved.IsNull()) {
            EXPECT_TRUE(KOBDeleteAsset(m_saved, true, nullptr)) << m_saved.ToString().TextOrEmpty();
        }
    }

private:
    const KUID& m_saved;
};

// Saves the drive through the menu bar's Save Game: the dialog waits for the
// module's next picture, then takes the name; the saved game's KUID (null
// when the save failed).
KUID SaveFromTheMenu(GameSessionWorld& w, GameDriverModule& module, const std::string& name)
{
    HolvarDriverInterfaceHUD* hud = module.GetInterface().GetHUD();
    EXPECT_NE(hud, nullptr);
    if (!hud)
        return KUID::Null();
    EXPECT_TRUE(hud->HandleMessage("menu-item-selected", "SAVE"));
    DlgSessionWindow* window = module.GetDialogs().GetSaveWindow();
    EXPECT_NE(window, nullptr) << "the save dialog opens";
    if (!window)
        return KUID::Null();
    EXPECT_FALSE(window->GetDialog().IsShown()) << "hidden until the picture is taken";
    GameFrame frame;
    w.GetInterfaceLayer()->Update();
    EXPECT_TRUE(module.Draw(frame));
    EXPECT_TRUE(window->GetDialog().IsShown());
    window->GetDialog().SetName(name);
    window->GetDialog().OnChildEvent("VW_L", 1);
    w.GetInterfaceLayer()->Update();
    EXPECT_EQ(module.GetDialogs().GetSaveWindow(), nullptr) << "closed by its accept";
    return module.GetDrivingWorld().GetLastSavedGame();
}

// One file of an installed asset, whole (empty when it cannot be read).
std::string AssetFile(const KUID& kuid, const char* file)
{
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, kKOBOpenQuiet, nullptr))
        return std::string();
    const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
    std::vector<uint8_t> bytes;
    if (!accessor || !W2WorldFileIO::ReadWhole(*accessor, file, bytes))
        return std::string();
    return std::string(bytes.begin(), bytes.end());
}

// Save Game in the game window keeps the running drive as a saved-game
// asset (its session the parent, the name given, a 240 x 180 thumbnail of
// the picture); the drive resumed from it has its train where it stood,
// however far the first one drove on after the save.
TEST_F(GameDriversTest, SaveGameKeepsTheDriveAsASavedGameThatResumesWithTheTrainWhereItStood)
{
    KUID saved = KUID::Null();
    const DeletedAtEnd deleted(saved);
    std::vector<drive::DriveVehicleView> stood;
    double travelled = 0.0;
    OnDrive([&](GameSessionWorld& w, GameDriverModule* module) {
        // A picture to take the thumbnail from: a sky over green ground.
        drive::DrivePicture& picture = static_cast<SessionDrive&>(module->GetDrive()).picture;
        picture.width = 320;
        picture.height = 240;
        for (int32_t y = 0; y < picture.height; ++y)
            for (int32_t x = 0; x < picture.width; ++x)
                for (const uint8_t c : y < 120 ? std::array<uint8_t, 3>{90, 150, 230} : std::array<uint8_t, 3>{40, 140, 60})
                    picture.rgb.push_back(c);
        EXPECT_FALSE(module->GetDrivingWorld().IsAssetRestricted()) << "the drive keeps saved games";
        ASSERT_TRUE(module->GetDrive().GiveOrder("drive-on", true));
        for (int i = 0; i < 150; ++i)
            module->Step(kStep);
        ASSERT_GT(module->GetDrive().TrackDistance(), 2.0) << "the train moved";
        saved = SaveFromTheMenu(w, *module, "Halfway \"there\"");
        ASSERT_FALSE(saved.IsNull());
        stood = module->GetDrive().Vehicles();
        travelled = module->GetDrive().TrackDistance();
        const std::vector<HolvarDriverInterfaceHUD::FloatingMessage>& told =
            module->GetInterface().GetHUD()->GetFloatingMessages();
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().text, Localise("$drvr_game_saved"));
        for (int i = 0; i < 60; ++i)
            module->Step(kStep);
        EXPECT_GT(module->GetDrive().TrackDistance(), travelled + 0.5) << "drove on after the save";
    });
    ASSERT_FALSE(saved.IsNull());

    const TagContainer config = KOBGetAssetConfig(saved);
    ASSERT_TRUE(config.IsAssigned());
    EXPECT_STREQ(config.GetString(Zel::PString("kind")).TextOrEmpty(), "savegame");
    EXPECT_STREQ(config.GetString(Zel::PString("username")).TextOrEmpty(), "Halfway there") << "without its quotes";
    SessionDrive fresh;
    std::string error;
    ASSERT_TRUE(fresh.Load(error)) << error;
    EXPECT_EQ(config.GetAsKUID(Zel::PString("parent-asset"), KUID::Null()), fresh.Session().SessionKUID());
    const TagContainer thumbnail = config.GetSoup(Zel::PString("thumbnails")).GetSoup(Zel::PString("thumbnail"));
    EXPECT_EQ(thumbnail.GetInt(Zel::PString("width"), 0), 240);
    EXPECT_EQ(thumbnail.GetInt(Zel::PString("height"), 0), 180);
    const std::string jpeg = AssetFile(saved, "thumbnail.jpg");
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);
    const std::string data = AssetFile(saved, "data.save");
    ASSERT_GE(data.size(), 8u);
    uint32_t version = 0;
    std::memcpy(&version, data.data(), 4);
    EXPECT_EQ(version, 4u);

    SessionDrive resumed;
    ASSERT_TRUE(resumed.Load(error, saved)) << error;
    EXPECT_EQ(resumed.Session().SavedGameKUID(), saved);
    const std::vector<drive::DriveVehicleView> now = resumed.Vehicles();
    ASSERT_EQ(now.size(), stood.size());
    ASSERT_FALSE(now.empty());
    const std::vector<drive::DriveVehicleView> start = fresh.Vehicles();
    for (size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(now[i].front.cellX, stood[i].front.cellX);
        EXPECT_EQ(now[i].front.cellY, stood[i].front.cellY);
        EXPECT_NEAR(now[i].front.x, stood[i].front.x, 0.01f);
        EXPECT_NEAR(now[i].front.y, stood[i].front.y, 0.01f);
        EXPECT_NEAR(now[i].rear.x, stood[i].rear.x, 0.01f);
        EXPECT_NEAR(now[i].rear.y, stood[i].rear.y, 0.01f);
    }
    const float movedX = now[0].front.x - start[0].front.x, movedY = now[0].front.y - start[0].front.y;
    EXPECT_GT(std::sqrt(movedX * movedX + movedY * movedY), 1.0f) << "not at the session's start";
    EXPECT_NEAR(resumed.TrackDistance(), travelled, 1e-6);
}

// The save dialog lists the session's saved games: a name saved under
// before asks first (the replace warning), and once confirmed the save goes
// over that saved game, which then resumes where the second save left the
// train; declining keeps the dialog open.
TEST_F(GameDriversTest, SavingAgainUnderASavedGamesNameAsksAndThenSavesOverIt)
{
    KUID first = KUID::Null();
    const DeletedAtEnd deleted(first);
    std::vector<drive::DriveVehicleView> stood;
    OnDrive([&](GameSessionWorld& w, GameDriverModule* module) {
        ASSERT_TRUE(module->GetDrive().GiveOrder("drive-on", true));
        for (int i = 0; i < 30; ++i)
            module->Step(kStep);
        first = SaveFromTheMenu(w, *module, "Again and again");
        ASSERT_FALSE(first.IsNull());
        for (int i = 0; i < 90; ++i)
            module->Step(kStep);

        HolvarDriverInterfaceHUD* hud = module->GetInterface().GetHUD();
        ASSERT_TRUE(hud->HandleMessage("menu-item-selected", "SAVE"));
        DlgSessionWindow* window = module->GetDialogs().GetSaveWindow();
        ASSERT_NE(window, nullptr);
        bool listed = false;
        for (const DlgSession::Session& game : window->GetDialog().GetSessions())
            listed = listed || (game.kuid == first && game.name == "Again and again");
        EXPECT_TRUE(listed) << "the first save is offered";
        GameFrame frame;
        w.GetInterfaceLayer()->Update();
        EXPECT_TRUE(module->Draw(frame));
        const auto warning = [&]() -> DlgWarningWindow* {
            for (IElement* child = w.GetInterfaceLayer()->GetWindowSystem().FirstChild(); child;
                 child = child->NextSibling())
                if (auto* open = dynamic_cast<DlgWarningWindow*>(child); open && !open->GetWarning().IsClosed())
                    return open;
            return nullptr;
        };
        for (const bool confirm : {false, true}) {
            SCOPED_TRACE(confirm);
            window->GetDialog().SetName("Again and again");
            window->GetDialog().OnChildEvent("VW_L", 1);
            DlgWarningWindow* asked = warning();
            ASSERT_NE(asked, nullptr) << "the replace warning";
            EXPECT_FALSE(window->GetDialog().IsClosed());
            asked->GetWarning().Answer(!confirm);
            w.GetInterfaceLayer()->Update();
            if (!confirm) {
                EXPECT_EQ(module->GetDialogs().GetSaveWindow(), window) << "declined: still open";
            }
        }
        EXPECT_EQ(module->GetDialogs().GetSaveWindow(), nullptr);
        EXPECT_EQ(module->GetDrivingWorld().GetLastSavedGame(), first) << "saved over the first";
        stood = module->GetDrive().Vehicles();
    });
    ASSERT_FALSE(first.IsNull());
    SessionDrive resumed;
    std::string error;
    ASSERT_TRUE(resumed.Load(error, first)) << error;
    const std::vector<drive::DriveVehicleView> now = resumed.Vehicles();
    ASSERT_EQ(now.size(), stood.size());
    ASSERT_FALSE(now.empty());
    EXPECT_NEAR(now[0].front.x, stood[0].front.x, 0.01f) << "where the second save left it";
    EXPECT_NEAR(now[0].front.y, stood[0].front.y, 0.01f);
}

// Leaving a drive that keeps saved games asks with a save: the prompt
// offers Save (its keys say S), S opens the save dialog, and its accept saves
// the drive and then leaves it; N still stays, and S on a prompt without a
// save does nothing.
TEST_F(GameDriversTest, LeavingADriveThatKeepsSavedGamesOffersSaveAndSAndAcceptSaveAndLeave)
{
    class Posts final : public GameWorldOwner
    {
    public:
        void PostToOwner(const std::string& message, const std::string& argument) override
        {
            std::lock_guard<std::mutex> hold(lock);
            posted.push_back(message + " " + argument);
        }
        void Present(GameFrame) override {}
        std::vector<std::string> Posted()
        {
            std::lock_guard<std::mutex> hold(lock);
            return posted;
        }

    private:
        std::mutex lock;
        std::vector<std::string> posted;
    } owner;
    SessionSource drives;
    KUID left = KUID::Null();
    const DeletedAtEnd deleted(left);
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnWorld(world, [&left](GameSessionWorld& w) {
        auto* module = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(module, nullptr);
        module->GetDrivingWorld().GetClock().SetGameTime(100.0);
        module->OnKey(VK_ESCAPE, true, 0);
        ASSERT_TRUE(module->GetDialogs().PromptOffersSave());
        DlgWantSaveWindow* prompt = module->GetDialogs().GetPromptWindow();
        ASSERT_NE(prompt, nullptr);
        EXPECT_NE(prompt->GetPrompt().GetLayout(), "DlgNoSave.txt") << "save, leave or cancel";
        GameFrame frame;
        w.GetInterfaceLayer()->Update();
        ASSERT_TRUE(module->Draw(frame));
        bool told = false;
        for (const GameHUDText& text : module->GetHUDTexts()->GetTexts())
            told = told || text.text == "$gamewindow_prompt_keys_save";
        EXPECT_TRUE(told) << "its keys name S";
        // N stays; S on no prompt does nothing.
        module->OnKey('N', true, 0);
        EXPECT_FALSE(module->GetDialogs().HasPrompt());
        module->OnKey('S', true, 0);
        EXPECT_EQ(module->GetDialogs().GetSaveWindow(), nullptr);

        module->OnKey(VK_ESCAPE, true, 0);
        module->OnKey('S', true, 0);
        EXPECT_FALSE(module->GetDialogs().HasPrompt());
        DlgSessionWindow* save = module->GetDialogs().GetSaveWindow();
        ASSERT_NE(save, nullptr) << "S: the save dialog";
        w.GetInterfaceLayer()->Update();
        ASSERT_TRUE(module->Draw(frame));
        save->GetDialog().SetName("Before leaving");
        save->GetDialog().OnChildEvent("VW_L", 1);
        left = module->GetDrivingWorld().GetLastSavedGame();
        EXPECT_FALSE(left.IsNull()) << "saved";
    });
    Settle(world);
    const std::vector<std::string> posted = owner.Posted();
    EXPECT_NE(std::find(posted.begin(), posted.end(), "close-holvar-interface-module "), posted.end())
        << "and then left";
}

// A saved game whose "data.save" is damaged does not resume: the drive ends
// with the saved game's own message (its version not read, its file
// missing, its train's part unreadable) and the game window's main menu
// says so; nothing crashes.
TEST_F(GameDriversTest, ADamagedSavedGameIsRefusedWithItsMessageAndTheMainMenuSaysSo)
{
    KUID saved = KUID::Null();
    const DeletedAtEnd deleted(saved);
    OnDrive([&](GameSessionWorld& w, GameDriverModule* module) {
        ASSERT_TRUE(module->GetDrive().GiveOrder("drive-on", true));
        for (int i = 0; i < 30; ++i)
            module->Step(kStep);
        saved = SaveFromTheMenu(w, *module, "To be damaged");
    });
    ASSERT_FALSE(saved.IsNull());
    const std::string whole = AssetFile(saved, "data.save");
    ASSERT_GT(whole.size(), 64u);
    std::string version9 = whole;
    version9[0] = 9;
    // The drive's part is the end of the file: cut into it.
    const std::string cut = whole.substr(0, whole.size() - 20);
    std::string offTrack = whole;
    // The front vehicle's stretch (after the tag and count) far past the route's.
    const size_t stretchAt = whole.rfind("DRV3", whole.size() - 5) + 12;
    ASSERT_LT(stretchAt + 4, whole.size());
    offTrack[stretchAt + 3] = 0x7F;
    struct Case
    {
        const char* what;
        std::optional<std::string> file;
        const char* message;
    };
    const Case cases[] = {
        {"version 9", version9, "$savegame_err_unknown_vers"},
        {"no data.save", std::nullopt, "$savegame_err_file_missing"},
        {"cut short", cut, "$savegame_err_invalid_read"},
        {"off the track", offTrack, "$savegame_err_invalid_read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            KOBAssetHandle handle;
            ResultsLog log;
            ASSERT_TRUE(KOBAssetHandle::Open(handle, saved, kKOBOpenForEdit, &log));
            const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
            ASSERT_TRUE(accessor);
            if (c.file) {
                CXAutoReference<CXStreamHolvarAsset> out;
                ASSERT_TRUE(accessor->OpenAssetFileForWriting(out, CXString("data.save"), 26) && out);
                out->Write(c.file->data(), c.file->size());
            } else {
                ASSERT_TRUE(accessor->DeleteFile(CXString("data.save"), false));
            }
            ASSERT_TRUE(KOBCommitAssetEdits(handle, 0, &log, nullptr));
        }
        SessionDrive resumed;
        std::string error;
        EXPECT_FALSE(resumed.Load(error, saved));
        EXPECT_EQ(error, W2WorldFileIO::Localised(c.message));
    }

    // Through the game window: the main menu tells why.
    Owner owner;
    SessionSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([saved](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(saved); }));
    OnWorld(world, [&](GameSessionWorld& w) {
        EXPECT_EQ(dynamic_cast<GameDriverModule*>(w.GetModule()), nullptr) << "no drive";
        auto* menu = dynamic_cast<GameMainMenu*>(w.GetModule());
        ASSERT_NE(menu, nullptr);
        GameFrame frame;
        EXPECT_TRUE(menu->Draw(frame));
        std::string lines;
        for (const GameTextLine& line : frame.lines)
            lines += line.text + "\n";
        EXPECT_NE(lines.find(W2WorldFileIO::Localised("$savegame_err_invalid_read")), std::string::npos) << lines;
    });
}

// A drive's world's navigation points as its scripts made them: a set
// aimed at one object, written as the world writes it, over the objects the
// drive tells (with their distances along the track from its train).
drive::DriveNavView ToldNavigation(bool complete, float trackDistance, const WorldCoordinate& at)
{
    class Host final : public NavPointsHost
    {
    public:
        bool IsDriverModuleRunning() const override { return true; }
        bool IsInterfaceDisplayOn() const override { return true; }
        void TriggerSoundEvent(const char*) override {}
        void PostDriverMessage(const char*, const char*) override {}
        void CollectTargets(std::vector<NavTarget>& out) override
        {
            NavTarget target;
            FindTarget(7, target);
            out.push_back(target);
        }
        bool FindTarget(uint32_t id, NavTarget& out) override
        {
            out.id = id;
            out.name = "Sample Halt";
            return id == 7;
        }
        std::string GetInterfaceText(const char* key) override { return key; }
    } host;
    NavPoints points(host);
    TagContainer soup = TagContainer::MakeNew();
    TagContainer point = TagContainer::MakeNew();
    point.SetString(Zel::PString("tobj"), Zel::PString("Sample Halt"));
    point.SetString(Zel::PString("text"), Zel::PString("Platform"));
    soup.SetSoup(Zel::PString("0"), point);
    EXPECT_EQ(points.CreateSet("halt", 0, soup, {}), nullptr);
    if (complete) {
        EXPECT_EQ(points.SetPointComplete("halt", 0, true), nullptr);
    }
    CXStreamDynamicBuffer stream;
    points.Save(stream);
    drive::DriveNavView view;
    view.present = true;
    view.record.assign(stream.GetData(), stream.GetData() + stream.GetSize());
    drive::DriveNavTargetView target;
    target.id = 7;
    target.name = "Sample Halt";
    target.position = at;
    target.hasDistance = true;
    target.alongTrack = true;
    target.trackDistance = trackDistance;
    view.targets.push_back(target);
    return view;
}

// The driving module's navigation points follow the drive's world's: once
// the drive tells a set, the module has it over the drive's objects, and
// the overlay drawn in the window system places its marker with the drive's
// distance along the track from the train (not the camera's straight line)
// and shows its caption and that distance; a point the drive's world
// completes leaves the overlay at the next tick.
TEST_F(GameDriversTest, TheNavigationOverlayShowsTheDrivesPointsWithTheirDistancesAlongTheTrack)
{
    OnDrive([](GameSessionWorld& w, GameDriverModule* module) {
        auto& drive = dynamic_cast<SessionDrive&>(module->GetDrive());
        auto icons = std::make_unique<TextureGroup>(CXString("NavPoints::m_iconTexture"), nullptr);
        icons->Assign(std::vector<ResourceHandle>(4));
        module->GetNavOverlayWorld().SetIconTextures(std::move(icons));
        NavPoints& nav = module->GetDrivingWorld().GetNavPoints();
        // 200 m on from the train's front over the ground, 321.5 m along the track.
        WorldCoordinate halt = module->GetTrain().GetVehicles().front()->GetPosition();
        halt.x += 200.0f;
        drive.navigation = ToldNavigation(false, 321.5f, halt);
        EXPECT_EQ(nav.FindSet("halt"), nullptr);
        module->Step(kStep);
        const NavigationPointSet* set = nav.FindSet("halt");
        ASSERT_NE(set, nullptr) << "the drive's set is the module's";
        ASSERT_EQ(set->points.size(), 1u);
        EXPECT_EQ(set->points[0].targetId, 7u) << "aimed at the drive's object by its name";
        EXPECT_EQ(set->points[0].caption, "Platform");

        const auto drawFrame = [&] {
            GameFrame frame;
            module->Draw(frame);
            w.GetInterfaceLayer()->DrawOver(frame);
        };
        drawFrame();
        ASSERT_EQ(nav.DisplayedMarkers().size(), 1u);
        const NavigationPoint& marker = nav.DisplayedMarkers()[0].Point();
        EXPECT_FLOAT_EQ(marker.trackDistance, 321.5f) << "the drive's distance along the track";
        EXPECT_GT(std::fabs(marker.cameraDistance - marker.trackDistance), 50.0f) << "not the camera's";
        EXPECT_TRUE(NavMarkerShowsCaption(marker, false)) << "within 500 m along the track";
        EXPECT_GT(marker.halfSize, 0.0f);
        EXPECT_GE(marker.screenX, marker.halfSize);
        EXPECT_LE(marker.screenX, 1024.0f - marker.halfSize);
        EXPECT_EQ(FormatNavDistance(std::fabs(marker.trackDistance), true), "0.32");

        // Further on along the track: the caption goes, the distance follows.
        drive.navigation = ToldNavigation(false, 612.0f, halt);
        module->Step(kStep);
        drawFrame();
        ASSERT_EQ(nav.DisplayedMarkers().size(), 1u);
        EXPECT_FLOAT_EQ(nav.DisplayedMarkers()[0].Point().trackDistance, 612.0f);
        EXPECT_FALSE(NavMarkerShowsCaption(nav.DisplayedMarkers()[0].Point(), false));

        // Completed in the drive's world: no marker.
        drive.navigation = ToldNavigation(true, 612.0f, halt);
        module->Step(kStep);
        drawFrame();
        ASSERT_NE(nav.FindSet("halt"), nullptr);
        EXPECT_TRUE(nav.FindSet("halt")->points[0].complete);
        EXPECT_TRUE(nav.DisplayedMarkers().empty());
    });
}

// Metres from cell (0, 0)'s corner, x and y, of a world position, and back.
std::array<double, 2> Flat(const WorldCoordinate& c)
{
    return {double(c.cellX) * WorldCoordinate::kCellSize + c.x, double(c.cellY) * WorldCoordinate::kCellSize + c.y};
}

// The drive tells one target; the module steps, draws its frame and the
// window system over it, and answers the overlay's one marker (null: none).
const NavigationPoint* MarkerAt(GameSessionWorld& w, GameDriverModule* module, const WorldCoordinate& at)
{
    auto& drive = dynamic_cast<SessionDrive&>(module->GetDrive());
    drive.navigation = ToldNavigation(false, 150.0f, at);
    module->Step(kStep);
    for (int pass = 0; pass < 2; ++pass) {
        // The second frame's overlay sees what the first drew (the map's projection).
        GameFrame frame;
        module->Draw(frame);
        w.GetInterfaceLayer()->DrawOver(frame);
    }
    NavPoints& nav = module->GetDrivingWorld().GetNavPoints();
    return nav.DisplayedMarkers().size() == 1 ? &nav.DisplayedMarkers()[0].Point() : nullptr;
}

// A target to the left of the view (as the picture shows it) has its marker
// on the screen's left half, one to the right on the right half; one
// straight ahead stands in the middle. The overlay mirrors x: the module's
// frame gives it an x axis towards the picture's left.
TEST_F(GameDriversTest, ANavigationMarkerStandsOnTheSideOfThePictureItsTargetIsOn)
{
    OnDrive([](GameSessionWorld& w, GameDriverModule* module) {
        auto icons = std::make_unique<TextureGroup>(CXString("NavPoints::m_iconTexture"), nullptr);
        icons->Assign(std::vector<ResourceHandle>(4));
        module->GetNavOverlayWorld().SetIconTextures(std::move(icons));
        drive::DriveView view;
        ASSERT_TRUE(module->CameraView(view));
        const std::array<double, 2> eye = Flat(view.eye), target = Flat(view.target);
        double fx = target[0] - eye[0], fy = target[1] - eye[1], fz = double(view.target.z - view.eye.z);
        const double flat = std::sqrt(fx * fx + fy * fy), length = std::sqrt(fx * fx + fy * fy + fz * fz);
        ASSERT_GT(flat, 0.1) << "the view looks along the ground";
        // The picture's right, looking along the view with z up.
        const double rx = fy / flat, ry = -fx / flat;
        fx /= length;
        fy /= length;
        fz /= length;
        const struct
        {
            const char* side;
            double across; // metres to the picture's right
            float x0, x1;  // where the marker's x must lie
        } cases[] = {
            {"left", -25.0, 0.0f, 440.0f},
            {"ahead", 0.0, 480.0f, 544.0f},
            {"right", 25.0, 584.0f, 1024.0f},
        };
        for (const auto& c : cases) {
            WorldCoordinate at = view.eye;
            at.x += float(fx * 80.0 + rx * c.across);
            at.y += float(fy * 80.0 + ry * c.across);
            at.z += float(fz * 80.0);
            at.Normalise();
            const NavigationPoint* marker = MarkerAt(w, module, at);
            ASSERT_NE(marker, nullptr) << c.side;
            EXPECT_GE(marker->screenX, c.x0) << c.side;
            EXPECT_LE(marker->screenX, c.x1) << c.side;
            // On screen, not pinned to an edge.
            EXPECT_GT(marker->screenY, marker->halfSize + 37.0f) << c.side;
            EXPECT_LT(marker->screenY, 768.0f - marker->halfSize - 1.0f) << c.side;
        }
    });
}

// In map view a marker stands where the map shows its target: its screen
// x is the map's projection of the target (its y at most its lift above),
// for targets at two places; it is not pinned to the top left corner.
TEST_F(GameDriversTest, InMapViewANavigationMarkerStandsWhereTheMapShowsItsTarget)
{
    OnDrive([](GameSessionWorld& w, GameDriverModule* module) {
        auto icons = std::make_unique<TextureGroup>(CXString("NavPoints::m_iconTexture"), nullptr);
        icons->Assign(std::vector<ResourceHandle>(4));
        module->GetNavOverlayWorld().SetIconTextures(std::move(icons));
        ASSERT_NE(module->GetPanels(), nullptr);
        ASSERT_NE(module->GetInterface().GetHUD(), nullptr);
        module->GetInterface().GetHUD()->ShowMap(true, false);
        const WorldCoordinate front = module->GetTrain().GetVehicles().front()->GetPosition();
        for (const float east : {60.0f, -90.0f}) {
            WorldCoordinate at = front;
            at.x += east;
            at.y += 20.0f;
            at.Normalise();
            const NavigationPoint* marker = MarkerAt(w, module, at);
            ASSERT_TRUE(module->GetPanels()->IsMapVisible());
            NavOverlayFrame frame;
            ASSERT_TRUE(module->NavFrame(frame));
            ASSERT_TRUE(frame.mapView);
            ASSERT_NE(marker, nullptr) << east;
            const UIPoint shown = module->GetPanels()->GetMiniMap()->Project(GameMiniMapWorld::ToMap(at));
            ASSERT_GT(shown.x, 40.0f) << "the target is on the map";
            ASSERT_LT(shown.x, 984.0f);
            EXPECT_NEAR(marker->screenX, shown.x, 0.5f) << east;
            EXPECT_LE(marker->screenY, shown.y + 0.5f) << east;
            EXPECT_GE(marker->screenY, shown.y - 100.0f) << east;
            EXPECT_GT(marker->screenX, marker->halfSize + 1.0f) << "not pinned to the left";
        }
    });
}

// The installed navigation icons are the overlay's: ten entries, and a
// marker is drawn with its icon (the station's blue disc where it stands).
TEST_F(GameDriversTest, ANavigationMarkerIsDrawnWithItsInstalledIcon)
{
    EXPECT_EQ(MakeNavIconTextures()->GetEntryCount(), 10);
    OnDrive([](GameSessionWorld& w, GameDriverModule* module) {
        ASSERT_EQ(module->GetNavOverlayWorld().GetIconTextures()->GetEntryCount(), 10);
        drive::DriveView view;
        ASSERT_TRUE(module->CameraView(view));
        WorldCoordinate at = view.target;
        auto& drive = dynamic_cast<SessionDrive&>(module->GetDrive());
        drive.navigation = ToldNavigation(false, 150.0f, at);
        module->Step(kStep);
        GameFrame frame;
        for (int pass = 0; pass < 2; ++pass) {
            frame = GameFrame{};
            module->Draw(frame);
            w.GetInterfaceLayer()->DrawOver(frame);
        }
        NavPoints& nav = module->GetDrivingWorld().GetNavPoints();
        ASSERT_EQ(nav.DisplayedMarkers().size(), 1u);
        const NavigationPoint& marker = nav.DisplayedMarkers()[0].Point();
        ASSERT_GT(frame.picture.width, 0);
        const float blue[3] = {0x2F / 255.0f, 0x6F / 255.0f, 0xD0 / 255.0f};
        const int32_t x = int32_t(marker.screenX), y = int32_t(marker.screenY), r = int32_t(marker.halfSize);
        EXPECT_GT(CountNear(frame.picture, x - r, y - r, x + r, y + r, blue), r * r / 2)
            << "at " << x << ", " << y << " half size " << r;
        EXPECT_EQ(CountNear(frame.picture, 0, 0, std::max(0, x - r - 2), frame.picture.height, blue), 0)
            << "nowhere left of it";
    });
}

// The driving map shows the signals, junctions, triggers and track marks
// from the start: its options menu has them ticked (and the rest as the
// map's own defaults).
TEST_F(GameDriversTest, TheDrivingMapShowsSignalsJunctionsTriggersAndTrackMarksTickedFromTheStart)
{
    const TagContainer items = panels->GetMiniMap()->BuildOptionsSoup();
    std::map<std::string, std::string> icons;
    for (int32_t i = 0; i < MenuSoup::CountItems(items); ++i) {
        const TagContainer item = MenuSoup::GetItemAt(items, i);
        icons[MenuSoup::GetID(item)] = MenuSoup::GetIcon(item);
    }
    for (const char* id : {"signals", "junctions", "triggers", "markers"})
        EXPECT_EQ(icons[id], "tick") << id;
    EXPECT_EQ(icons["gradients"], "cross");
    EXPECT_EQ(icons["terrain-objects"], "cross");
}

// The map's objects of the drive: signals and levers as before, and a plain
// object on the track that is a track mark or a trigger as one, by the name
// it goes by and along the track's tangent; any other object is none.
TEST(GameMiniMapObjects, TheDrivesMarksAndTriggersAreTheMapsWithTheirNamesAndTangents)
{
    using Kind = MiniMapObject::Kind;
    const auto view = [](uint32_t classId, bool mark, bool trigger, const char* name) {
        drive::DriveSceneryView v;
        v.classId = classId;
        v.position = WorldCoordinate(1, 0, 10.0f, 20.0f, 3.0f);
        v.trackMark = mark;
        v.trigger = trigger;
        v.name = name;
        v.tangent[0] = 0.6f;
        v.tangent[1] = 0.8f;
        v.signalState = 2;
        v.junctionDirection = 0;
        return v;
    };
    const struct
    {
        const char* what;
        drive::DriveSceneryView view;
        bool shown;
        Kind kind;
        const char* name;
    } cases[] = {
        {"signal", view(drive::kDriveSignalClass, false, false, ""), true, Kind::Signal, ""},
        {"lever", view(drive::kDriveLeverClass, false, false, ""), true, Kind::Junction, ""},
        {"track mark", view(drive::kDriveTracksideClass, true, false, "Trackmark 30"), true, Kind::TrackMark,
         "Trackmark 30"},
        {"trigger", view(drive::kDriveTracksideClass, false, true, "Trigger 31"), true, Kind::Trigger, "Trigger 31"},
        {"plain object", view(drive::kDriveTracksideClass, false, false, ""), false, Kind::Other, ""},
        {"scenery", view(0x4D4F4253, false, false, ""), false, Kind::Other, ""},
    };
    for (const auto& c : cases) {
        GameMiniMapObject object;
        EXPECT_EQ(object.Set(c.view), c.shown) << c.what;
        EXPECT_EQ(object.GetKind(), c.kind) << c.what;
        EXPECT_EQ(object.GetDisplayName(), c.name) << c.what;
        if (!c.shown)
            continue;
        EXPECT_DOUBLE_EQ(object.GetPosition().x, 730.0) << c.what;
        EXPECT_DOUBLE_EQ(object.GetPosition().y, 20.0) << c.what;
        const bool marked = c.kind == Kind::TrackMark || c.kind == Kind::Trigger;
        EXPECT_NEAR(object.GetTangent().x, marked ? 0.6 : 1.0, 1e-6) << c.what;
        EXPECT_NEAR(object.GetTangent().y, marked ? 0.8 : 0.0, 1e-6) << c.what;
    }
}

// The menu bar's Locate Object (the driving module's "FIND" item) opens the
// find-object window over the drive: its rows name the route's objects by
// their assets, the train's vehicles and the train; a signal's row brings
// the roaming camera to the signal, the train's shows the train from
// outside, and cancel puts the roaming camera back where it was.
TEST_F(GameDriversTest, LocateObjectInTheMenuBarFindsTheDrivesObjectsAndTrainAndCancelGoesBack)
{
    OnDrive([](GameSessionWorld& w, GameDriverModule* module) {
        ASSERT_NE(module->GetFindObject(), nullptr);
        DlgMenuBar* bar = w.GetInterfaceLayer()->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        // The module's items in the main menu, in its order.
        std::vector<std::string> ids;
        const void* findOwner = nullptr;
        for (const MenuBarEntry& entry : bar->GetMainMenu())
            if (entry.owner && (entry.id == "SAVE" || entry.id == "FIND" || entry.id == "QTDR" || entry.name == "-")) {
                ids.push_back(entry.name == "-" ? "-" : entry.id);
                if (entry.id == "FIND")
                    findOwner = entry.owner;
            }
        EXPECT_EQ(ids, (std::vector<std::string>{"SAVE", "FIND", "-", "QTDR"}));
        ASSERT_NE(findOwner, nullptr);
        TagContainer item = TagContainer::MakeNew();
        MenuSoup::SetName(item, "$grps_menu_locate_obj");
        MenuSoup::SetID(item, "FIND");
        MenuSoup::SetPointer(item, uint64_t(reinterpret_cast<uintptr_t>(findOwner)));
        MenuSelectMessageData message(Zel::PString("menu-item-selected"), nullptr, item);
        bar->HandleMessage(message);
        DlgFindObjectWindow* window = module->GetFindObject()->GetWindow();
        ASSERT_NE(window, nullptr);
        // Opened, the roaming camera looks where the outside camera did: cancel comes back here.
        EXPECT_EQ(module->GetInterface().GetCameraMode(), HolvarDriverInterface::kModeRoaming);
        WorldCoordinate before;
        float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
        module->GetCameras().RoamingGetView(before, pitch, yaw, distance);
        auto* type = dynamic_cast<IDropList*>(window->Find("TYPE"));
        auto* list = dynamic_cast<IDropList*>(window->Find("LIST"));
        ASSERT_TRUE(type && list);
        EXPECT_EQ(type->GetEntryList().RowCount(), 6);
        const auto valueOf = [list](const std::string& name) {
            for (int32_t row = 0; row < list->GetEntryList().RowCount(); ++row)
                if (name == list->GetEntryList().RowAt(row)->name.TextOrEmpty())
                    return list->GetEntryList().RowAt(row)->value;
            return 0;
        };
        const std::vector<drive::DriveSceneryView> scenery = module->GetDrive().Scenery();
        const auto signal = std::find_if(scenery.begin(), scenery.end(), [](const drive::DriveSceneryView& v) {
            return v.classId == drive::kDriveSignalClass;
        });
        ASSERT_NE(signal, scenery.end());
        ASSERT_NE(valueOf("Sample Signal"), 0);
        EXPECT_NE(valueOf("Sample Diesel Locomotive"), 0) << "the train's vehicles";
        EXPECT_NE(valueOf("$gamewindow_train_name"), 0) << "the train";
        EXPECT_EQ(list->GetEntryList().RowCount(), int32_t(scenery.size() + module->GetDrive().Vehicles().size() + 1));
        // Drawn, the window's lists stay as it filled them: the kinds in their
        // order, no row chosen and accept greyed until the user picks one.
        for (int i = 0; i < 2; ++i) {
            GameFrame frame;
            w.GetInterfaceLayer()->DrawOver(frame);
        }
        for (int32_t row = 0; row < type->GetEntryList().RowCount(); ++row)
            EXPECT_EQ(type->GetEntryList().RowAt(row)->value, row);
        EXPECT_EQ(type->GetSelectedValue(-1), 0);
        EXPECT_EQ(list->GetSelectedValue(-1), -1) << "no row chosen";
        ASSERT_NE(window->GetOverlay(0), nullptr);
        EXPECT_FALSE(window->GetOverlay(0)->IsEnabled()) << "accept greyed";

        // A signal's row: the roaming camera comes to a signal (the first of its name, by row order).
        ASSERT_TRUE(list->SelectValue(valueOf("Sample Signal")));
        window->OnChildEvent(list, UIEvent::kClicked);
        EXPECT_FALSE(window->IsWindowClosed());
        WorldCoordinate focus;
        module->GetCameras().RoamingGetView(focus, pitch, yaw, distance);
        float nearest = 1e9f;
        for (const drive::DriveSceneryView& v : scenery)
            if (v.classId == drive::kDriveSignalClass) {
                const WorldCoordinate::Vector off = focus.Difference(v.position);
                nearest = std::min(nearest, std::hypot(off.x, off.y));
            }
        EXPECT_LT(nearest, 1.0f) << "the view looks at a signal";
        // The train's row: the train from outside.
        ASSERT_TRUE(list->SelectValue(valueOf("$gamewindow_train_name")));
        window->OnChildEvent(list, UIEvent::kClicked);
        EXPECT_EQ(module->GetInterface().GetCameraMode(), HolvarDriverInterface::kModeExternal);
        // Cancel: the roaming camera back where it was.
        window->Find("VW_R")->OnChildEvent(window->Find("VW_R"), 1);
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_EQ(module->GetFindObject()->GetWindow(), nullptr);
        module->GetCameras().RoamingGetView(focus, pitch, yaw, distance);
        const WorldCoordinate::Vector back = focus.Difference(before);
        EXPECT_LT(std::hypot(back.x, back.y, back.z), 0.5f);
        EXPECT_EQ(module->GetInterface().GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    });
}

// The driver's pointer over the picture, as the game window reports it: the
// locomotive the session's driver sits in hints that it has a menu and arms
// itself, so a right click on it opens the driver's order menu there; a
// right press dragged over it, or one over the ground, turns the camera
// instead. The wagon, with no driver in it, hints nothing and its right
// click opens nothing; a left click on it brings the driver's camera
// outside onto it.
TEST_F(GameDriversTest, TheDriversVehicleHintsAndItsRightClickOpensItsOrderMenuWhileOtherRightPressesLookAround)
{
    constexpr int32_t kWidth = 640, kHeight = 480;
    constexpr int32_t cx = kWidth / 2, cy = kHeight / 2;
    // The interface's clock stands far on, where the world's ticks leave it:
    // however slow the steps, no press is held for 0.75 s.
    const double clock = AppClock::Get();
    AppClock::Advance(100000.0);
    struct RestoreClock
    {
        double at;
        ~RestoreClock() { AppClock::Set(at); }
    } restore{clock};
    // A pixel of the ground, clear of the HUD's bars.
    constexpr int32_t gx = kWidth - 100, gy = kHeight / 2 - 40;
    // The right drags here turn the roaming camera ("compass_movement_style" 1).
    struct CompassStyle
    {
        bool loaded = AssetIndex::Global().AreSettingsLoaded();
        int32_t was = loaded ? AppSettings::GetCompassMovementStyle(false) : 0;
        CompassStyle()
        {
            if (!loaded)
                AssetIndex::Global().StartEmptySettings();
            AppSettings::SetCompassMovementStyle(1);
        }
        ~CompassStyle()
        {
            if (loaded)
                AppSettings::SetCompassMovementStyle(was);
            else
                AssetIndex::Global().UnloadSettings();
        }
    } style;
    Owner owner;
    SessionSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(kWidth, kHeight); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    auto onModule = [&](const std::function<void(GameSessionWorld&, GameDriverModule&)>& body) {
        OnModule(world, body);
    };
    int32_t seat = -1;
    // The roaming camera looks down at a vehicle's middle from 30 m above it.
    auto lookAt = [&](int32_t vehicle) {
        onModule([&](GameSessionWorld&, GameDriverModule& module) {
            const std::vector<drive::DriveVehicleView> vehicles = module.GetDrive().Vehicles();
            ASSERT_LT(size_t(vehicle), vehicles.size());
            LookDownAt(module, vehicles[size_t(vehicle)]);
            GameDriverPointer::Pointed pointed;
            ASSERT_TRUE(module.PointAt(float(cx), float(cy), pointed));
            ASSERT_EQ(pointed.vehicle, vehicle) << "the picture's middle shows vehicle " << vehicle;
            ASSERT_TRUE(module.PointAt(float(gx), float(gy), pointed));
            ASSERT_EQ(pointed.vehicle, -1) << "the ground's pixel shows no vehicle";
            ASSERT_FALSE(pointed.object) << "the ground's pixel shows no object";
        });
    };
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        const std::vector<drive::DriveDriverView> drivers = module.GetDrive().Drivers();
        ASSERT_EQ(drivers.size(), 1u);
        seat = drivers[0].vehicle;
        ASSERT_GE(seat, 0) << "the sample driver sits in the train";
        ASSERT_GE(module.GetDrive().Vehicles().size(), 2u);
        ASSERT_NE(module.GetPanels(), nullptr);
    });
    const int32_t other = seat == 0 ? 1 : 0;
    const uint32_t left = GameInterfaceLayer::kLeftButton, right = GameInterfaceLayer::kRightButton;
    struct Seen
    {
        std::string hint;
        bool armed = false, looking = false;
        size_t menus = 0;
        // What the hovered things were sent, in order.
        std::string posted;
    };
    // The vehicle the steps hover (-1: any); what it was sent is read from the drive.
    int32_t hovering = -1;
    auto report = [&](int32_t x, int32_t y, uint32_t buttons) {
        // A new tick first: a hover reads the pixel again.
        onModule([](GameSessionWorld&, GameDriverModule& module) { module.GetPointer().NewTick(); });
        world.PostPointer(x, y, buttons);
        Settle(world);
        Seen seen;
        onModule([&](GameSessionWorld& w, GameDriverModule& module) {
            // The tick's hover check (the world's own tick may have run it already).
            module.FollowHover();
            seen.hint = w.GetInterfaceLayer()->GetWindowSystem().GetShownToolTip().TextOrEmpty();
            seen.armed = (module.GetPointer().GetMouseFlags() & DriverInterfaceModule::kArmed) != 0;
            seen.looking = module.GetPointer().IsMouseLook();
            seen.menus = module.GetPanels()->OpenDriverMenus().size();
            auto* drive = dynamic_cast<SessionDrive*>(&module.GetDrive());
            ASSERT_NE(drive, nullptr);
            std::lock_guard<std::mutex> hold(drive->hoverLock);
            for (const SessionDrive::HoverPost& post : drive->hoverPosts) {
                if (hovering >= 0) {
                    EXPECT_EQ(post.vehicle, hovering) << post.message << " goes to the vehicle under the pointer";
                }
                seen.posted += (seen.posted.empty() ? "" : " ") + post.message;
            }
            drive->hoverPosts.clear();
        });
        return seen;
    };
    auto closeMenus = [&] {
        onModule([](GameSessionWorld&, GameDriverModule& module) {
            for (IDriverOrderMenu* menu : module.GetPanels()->OpenDriverMenus())
                module.GetPanels()->CancelDriverMenu(static_cast<const void*>(static_cast<NuMessageRecipient*>(menu)));
        });
        Settle(world);
    };

    lookAt(seat);
    hovering = seat;
    struct Step
    {
        const char* what;
        int32_t x, y;
        uint32_t buttons;
        const char* hint;
        bool armed, looking;
        size_t menus;
        // What the hovered vehicle was sent.
        const char* posted = "";
    };
    const char* menuHint = GameDriverPointer::kMenuHint;
    // A button's report hovers nothing: what was hovered is left.
    const Step steps[] = {
        {"over the driver's vehicle", cx, cy, 0, menuHint, true, false, 0, "Interface-Event/Mouse-Enter"},
        {"a right press on it waits", cx, cy, right, "", true, false, 0, "Interface-Event/Mouse-Leave"},
        // The menu stands over the picture: nothing under it hovers or hints.
        {"its release opens the driver's menu", cx, cy, 0, "", false, false, 1},
        {"over the vehicle beside the open menu", cx - 3, cy - 3, 0, "", false, false, 1},
    };
    for (const Step& step : steps) {
        const Seen seen = report(step.x, step.y, step.buttons);
        EXPECT_EQ(seen.hint, step.hint) << step.what;
        EXPECT_EQ(seen.armed, step.armed) << step.what;
        EXPECT_EQ(seen.looking, step.looking) << step.what;
        EXPECT_EQ(seen.menus, step.menus) << step.what;
        EXPECT_EQ(seen.posted, step.posted) << step.what;
    }
    onModule([](GameSessionWorld&, GameDriverModule& module) {
        ASSERT_EQ(module.GetPanels()->OpenDriverMenus().size(), 1u);
        EXPECT_EQ(module.GetPanels()->OpenDriverMenus().front()->GetDriver(),
                  module.GetHUDWorld().GetDrivers().at(0));
    });
    closeMenus();
    const Step more[] = {
        {"back over the driver's vehicle", cx, cy, 0, menuHint, true, false, 0, "Interface-Event/Mouse-Enter"},
        {"a right press on it", cx, cy, right, "", true, false, 0, "Interface-Event/Mouse-Leave"},
        {"dragged 5 pixels: the camera turns", cx + 5, cy, right, "", true, true, 0},
        {"let go: no menu", cx + 5, cy, 0, menuHint, true, false, 0, "Interface-Event/Mouse-Enter"},
        {"over the ground beside the train", gx, gy, 0, "", false, false, 0, "Interface-Event/Mouse-Leave"},
        {"a right press there turns the camera at once", gx, gy, right, "", false, true, 0},
        {"let go", gx, gy, 0, "", false, false, 0},
    };
    for (const Step& step : more) {
        const Seen seen = report(step.x, step.y, step.buttons);
        EXPECT_EQ(seen.hint, step.hint) << step.what;
        EXPECT_EQ(seen.armed, step.armed) << step.what;
        EXPECT_EQ(seen.looking, step.looking) << step.what;
        EXPECT_EQ(seen.menus, step.menus) << step.what;
        EXPECT_EQ(seen.posted, step.posted) << step.what;
    }

    lookAt(other);
    hovering = other;
    const Step wagon[] = {
        {"over the vehicle without a driver", cx, cy, 0, "", false, false, 0, "Interface-Event/Mouse-Enter"},
        {"a right press on it waits", cx, cy, right, "", false, false, 0, "Interface-Event/Mouse-Leave"},
        {"its release opens nothing", cx, cy, 0, "", false, false, 0, "Interface-Event/Mouse-Enter"},
        {"a left press on it", cx, cy, left, "", false, false, 0, "Interface-Event/Mouse-Leave"},
    };
    for (const Step& step : wagon) {
        const Seen seen = report(step.x, step.y, step.buttons);
        EXPECT_EQ(seen.hint, step.hint) << step.what;
        EXPECT_EQ(seen.armed, step.armed) << step.what;
        EXPECT_EQ(seen.looking, step.looking) << step.what;
        EXPECT_EQ(seen.menus, step.menus) << step.what;
        EXPECT_EQ(seen.posted, step.posted) << step.what;
    }
    // Let go: the camera outside shows the train anew, whatever is in the middle now.
    hovering = -1;
    report(cx, cy, 0);
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        EXPECT_EQ(module.GetInterface().GetCameraMode(), HolvarDriverInterface::kModeExternal)
            << "the click brought the camera out of roaming onto the train";
        EXPECT_EQ(module.GetTrain().GetActiveVehicle(), module.GetTrain().GetVehicles().at(size_t(other)))
            << "the camera is on the vehicle clicked";
    });
}

// The order menu's "Move to Train" in a drive with a train standing ahead
// of the player's (a wagon, a locomotive, a wagon): the driving module
// enters its train-selection mode, where a click on the ground picks
// nothing and the mode stays (a menu shown ends it); a click on the standing train's wagon is the
// pick, refused (no engine: the driver stays in its seat, "cancel") and the
// mode ends; entered again, a click on the standing train's locomotive moves
// the driver into it, and the HUD's copy shows it off the player's train.
TEST_F(GameDriversTest, MoveToTrainPicksTheStandingTrainsLocomotiveAndTheDriverMovesIntoIt)
{
    constexpr int32_t kWidth = 640, kHeight = 480;
    constexpr int32_t cx = kWidth / 2, cy = kHeight / 2;
    // A pixel of the ground, clear of the HUD's bars.
    constexpr int32_t gx = kWidth - 100, gy = kHeight / 2 - 40;
    const KUID diesel(-1, 990004, 127), red(-1, 990001, 127), blue(-1, 990002, 127);
    Owner owner;
    SessionSource drives;
    // About 170 m ahead of the player's train on the same line.
    drives.standing.push_back(drive::DriveStandingTrain{{blue, diesel, red}, 8, 45.0f});
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(kWidth, kHeight); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    auto onModule = [&](const std::function<void(GameSessionWorld&, GameDriverModule&)>& body) {
        OnModule(world, body);
    };
    // The roaming camera looks down from 30 m at a standing vehicle's middle.
    auto lookAt = [&](int32_t place) {
        onModule([&](GameSessionWorld&, GameDriverModule& module) {
            const std::vector<std::vector<drive::DriveVehicleView>> trains = module.GetDrive().StandingTrains();
            ASSERT_EQ(trains.size(), 1u);
            ASSERT_LT(size_t(place), trains[0].size());
            LookDownAt(module, trains[0][size_t(place)]);
            GameDriverPointer::Pointed pointed;
            ASSERT_TRUE(module.PointAt(float(cx), float(cy), pointed));
            EXPECT_EQ(pointed.vehicle, -1) << "no vehicle of the player's train";
            ASSERT_EQ(pointed.standingTrain, 1);
            ASSERT_EQ(pointed.standingPlace, place) << "the picture's middle shows standing vehicle " << place;
            ASSERT_TRUE(module.PointAt(float(gx), float(gy), pointed));
            ASSERT_EQ(pointed.standingTrain, -1) << "the ground's pixel shows no vehicle";
            ASSERT_FALSE(pointed.object) << "the ground's pixel shows no object";
        });
    };
    int32_t seat = -1;
    // The driver's order menu, opened on its vehicle, and its "move-to-train" picked.
    auto moveToTrain = [&] {
        onModule([&](GameSessionWorld&, GameDriverModule& module) {
            ASSERT_TRUE(module.OpenVehicleMenu(seat, 100.0f, 100.0f));
            IDriverOrderMenu* menu = module.GetPanels()->OpenDriverMenus().back();
            ASSERT_NE(menu->GetContextMenu(), nullptr);
            const TagContainer items = menu->BuildItems();
            TagContainer found;
            for (int32_t i = 0; i < MenuSoup::CountItems(items); ++i)
                if (MenuSoup::GetID(MenuSoup::GetItemAt(items, i)) == "move-to-train")
                    found = MenuSoup::GetItemAt(items, i);
            ASSERT_TRUE(found.IsAssigned()) << "the menu offers Move to Train";
            MenuSelectMessageData message(NuMessageNames::MenuItemSelected(), menu->GetContextMenu(), found);
            menu->HandleMessage(message);
            EXPECT_TRUE(module.GetInterface().IsSelectTrainMode());
        });
        Settle(world);
    };
    struct Now
    {
        bool selecting = false;
        int32_t train = -1, place = -1;
    };
    auto click = [&](int32_t x, int32_t y) {
        world.PostPointer(x, y, GameInterfaceLayer::kLeftButton);
        world.PostPointer(x, y, 0);
        Settle(world);
        Now now;
        onModule([&](GameSessionWorld&, GameDriverModule& module) {
            now.selecting = module.GetInterface().IsSelectTrainMode();
            const std::vector<drive::DriveDriverView> drivers = module.GetDrive().Drivers();
            ASSERT_EQ(drivers.size(), 1u);
            now.train = drivers[0].train;
            now.place = drivers[0].place;
        });
        return now;
    };
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        const std::vector<drive::DriveDriverView> drivers = module.GetDrive().Drivers();
        ASSERT_EQ(drivers.size(), 1u);
        seat = drivers[0].vehicle;
        ASSERT_GE(seat, 0);
        ASSERT_NE(module.GetPanels(), nullptr);
        EXPECT_FALSE(module.GetInterface().IsSelectTrainMode());
    });
    moveToTrain();
    lookAt(0);
    EngineLogCapture log;
    Now now = click(gx, gy);
    EXPECT_TRUE(now.selecting) << "a click on the ground picks nothing";
    EXPECT_EQ(now.train, 0);
    EXPECT_EQ(now.place, seat);
    // A menu shown meanwhile ends the mode; it is entered again.
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        ASSERT_TRUE(module.OpenVehicleMenu(seat, 100.0f, 100.0f));
        EXPECT_FALSE(module.GetInterface().IsSelectTrainMode()) << "showing a menu leaves the mode";
        for (IDriverOrderMenu* menu : module.GetPanels()->OpenDriverMenus())
            module.GetPanels()->CancelDriverMenu(static_cast<const void*>(static_cast<NuMessageRecipient*>(menu)));
    });
    Settle(world);
    moveToTrain();
    now = click(cx, cy);
    EXPECT_FALSE(now.selecting) << "the wagon was the pick";
    EXPECT_EQ(now.train, 0) << "a wagon takes no driver";
    EXPECT_EQ(now.place, seat);
    EXPECT_EQ(log.Count("GameDriverModule::MoveSelectingDriver> cancel: driver"), 1u) << "refused once, with a cancel";

    moveToTrain();
    lookAt(1);
    now = click(cx, cy);
    EXPECT_FALSE(now.selecting);
    EXPECT_EQ(now.train, 1) << "the driver sits in the standing train";
    EXPECT_EQ(now.place, 1) << "in its locomotive";
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        module.Step(kStep);
        const std::vector<DriverScript*> listed = module.GetHUDWorld().GetDrivers();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_FALSE(module.GetHUDWorld().DrivesOwnTrain(*listed[0])) << "off the player's train";
        EXPECT_EQ(static_cast<GameDriverCopy*>(listed[0])->View().vehicle, -1);
    });
}

// On the map view a vehicle of the train is one of the map's objects: the
// pointer over it tells it "MiniMap-Mouse-Enter" and off it
// "MiniMap-Mouse-Leave"; a right click on it opens its context menu, the
// order menu of the train's driver, at the pointer, and the map stays
// where it was; a right click on the map beside the train opens nothing
// and centres the map there.
TEST_F(GameDriversTest, ARightClickOnAVehicleOnTheMapOpensItsDriversMenuAtThePointerAndOneBesideItCentresTheMap)
{
    Owner owner;
    SessionSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(640, 480); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    auto onModule = [&](const std::function<void(GameSessionWorld&, GameDriverModule&)>& body) {
        OnModule(world, body);
    };
    // Two frames: the map finds what the pointer is over as it draws, and
    // hovers it from the next.
    auto drawn = [&] {
        onModule([](GameSessionWorld& w, GameDriverModule&) {
            for (int i = 0; i < 2; ++i) {
                GameFrame frame;
                w.GetInterfaceLayer()->DrawOver(frame);
            }
        });
    };
    // The map's messages to the train's vehicles since the last call.
    auto mapPosts = [&] {
        std::string posted;
        onModule([&](GameSessionWorld&, GameDriverModule& module) {
            auto* drive = dynamic_cast<SessionDrive*>(&module.GetDrive());
            ASSERT_NE(drive, nullptr);
            std::lock_guard<std::mutex> hold(drive->hoverLock);
            for (const SessionDrive::HoverPost& post : drive->hoverPosts)
                if (post.message.find("MiniMap-") != std::string::npos)
                    posted += (posted.empty() ? "" : " ") + std::to_string(post.vehicle) + " " + post.message;
            drive->hoverPosts.clear();
        });
        return posted;
    };
    auto report = [&](UIPoint at, uint32_t buttons) {
        world.PostPointer(int32_t(std::lround(at.x)), int32_t(std::lround(at.y)), buttons);
        Settle(world);
    };
    UIPoint onVehicle, beside;
    int32_t place = -1;
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        ASSERT_NE(module.GetPanels(), nullptr);
        ASSERT_NE(module.GetInterface().GetHUD(), nullptr);
        module.GetInterface().GetHUD()->ShowMap(true, false);
    });
    Settle(world);
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        ASSERT_TRUE(module.GetPanels()->IsMapVisible());
        // Close enough for the vehicles' squares to stand apart.
        module.GetPanels()->SetMapScale(10.0f);
        const std::vector<MiniMapVehicle*> vehicles = module.GetMapWorld().GetVehicles();
        ASSERT_GE(vehicles.size(), 2u);
        place = 1;
        // The driving map follows the camera; here it stays where it is put,
        // so that what a right click does to it shows.
        module.GetPanels()->GetMiniMap()->m_viewFollowsCamera = false;
        // Its middle 20 m off the vehicle, away from where "beside" is.
        MiniMapPoint middle = vehicles[1]->GetPosition();
        middle.x += 20.0 * vehicles[1]->GetFacing().y;
        middle.y -= 20.0 * vehicles[1]->GetFacing().x;
        module.GetPanels()->GetMiniMap()->SetViewCentre(middle, true);
        size_t shown = 0;
        for (MiniMapObject* object : module.GetMapWorld().QueryObjects(MiniMapBox()))
            if (object->GetKind() == MiniMapObject::Kind::Vehicle) {
                EXPECT_EQ(object->GetFlags() & 0x800, 0x800u) << "it takes clicks";
                ++shown;
            }
        EXPECT_EQ(shown, vehicles.size()) << "each vehicle is one of the map's objects";
    });
    // An assertion above ends only its own step: no vehicle was chosen.
    ASSERT_GE(place, 0);
    drawn();
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        const IMiniMap* map = module.GetPanels()->GetMiniMap();
        const std::vector<MiniMapVehicle*> vehicles = module.GetMapWorld().GetVehicles();
        onVehicle = map->Project(vehicles[size_t(place)]->GetPosition());
        // Across the track from the train, 60 m off.
        MiniMapPoint off = vehicles[size_t(place)]->GetPosition();
        off.x -= 60.0 * vehicles[size_t(place)]->GetFacing().y;
        off.y += 60.0 * vehicles[size_t(place)]->GetFacing().x;
        beside = map->Project(off);
    });
    ASSERT_GT(std::hypot(beside.x - onVehicle.x, beside.y - onVehicle.y), 60.0f) << "beside the train, clear of it";

    report(onVehicle, 0);
    drawn();
    report(onVehicle, 0);
    EXPECT_EQ(mapPosts(), std::to_string(place) + " Interface-Event/MiniMap-Mouse-Enter");
    MiniMapPoint target;
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        target = module.GetPanels()->GetMiniMap()->m_target;
        EXPECT_TRUE(module.GetPanels()->OpenDriverMenus().empty());
    });
    report(onVehicle, GameInterfaceLayer::kRightButton);
    report(onVehicle, 0);
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        const std::vector<IDriverOrderMenu*> menus = module.GetPanels()->OpenDriverMenus();
        ASSERT_EQ(menus.size(), 1u) << "the right click opened the vehicle's driver's menu";
        EXPECT_EQ(menus[0]->GetDriver(), module.GetHUDWorld().GetDrivers().at(0));
        ASSERT_NE(menus[0]->GetContextMenu(), nullptr);
        EXPECT_NEAR(menus[0]->GetContextMenu()->left, onVehicle.x, 1.0f) << "at the pointer";
        EXPECT_NEAR(menus[0]->GetContextMenu()->top, onVehicle.y, 1.0f) << "at the pointer";
        const MiniMapPoint now = module.GetPanels()->GetMiniMap()->m_target;
        EXPECT_EQ(now.x, target.x) << "the menu took the click: the map stays, 20 m off the vehicle";
        EXPECT_EQ(now.y, target.y);
        for (IDriverOrderMenu* menu : menus)
            module.GetPanels()->CancelDriverMenu(static_cast<const void*>(static_cast<NuMessageRecipient*>(menu)));
    });
    Settle(world);
    EXPECT_EQ(mapPosts(), "");
    // A later turn of the interface's clock: the menu's hold on the pointer has gone.
    AppClock::Advance(1.0);

    report(beside, 0);
    drawn();
    report(beside, 0);
    EXPECT_EQ(mapPosts(), std::to_string(place) + " Interface-Event/MiniMap-Mouse-Leave");
    report(beside, GameInterfaceLayer::kRightButton);
    report(beside, 0);
    onModule([&](GameSessionWorld&, GameDriverModule& module) {
        EXPECT_TRUE(module.GetPanels()->OpenDriverMenus().empty()) << "nothing to open beside the train";
        const IMiniMap* map = module.GetPanels()->GetMiniMap();
        const MiniMapPoint now = map->m_target;
        EXPECT_GT(std::hypot(now.x - target.x, now.y - target.y), 20.0) << "the map centres on the point clicked";
        EXPECT_NEAR(now.x, map->m_pointerWorld.x, 1e-6);
        EXPECT_NEAR(now.y, map->m_pointerWorld.y, 1e-6);
    });
}

// The look-target style's step: the roaming camera's target goes to the
// ground the pixel's ray meets; a pixel above the horizon shows no ground
// and leaves the target where it was.
TEST_F(GameDriversTest, TheRoamingCamerasTargetGoesToTheGroundUnderAPixelAndStaysForAPixelOfSky)
{
    constexpr int32_t kWidth = 640, kHeight = 480;
    Owner owner;
    SessionSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(kWidth, kHeight); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* module = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(module, nullptr);
        const std::vector<drive::DriveVehicleView> vehicles = module->GetDrive().Vehicles();
        ASSERT_FALSE(vehicles.empty());
        GameCameraRig& cameras = module->GetCameras();
        module->GetInterface().SafeSetCameraMode(HolvarDriverInterface::kModeRoaming);
        cameras.Activate(DrivingCameraRig::Camera::Roaming);
        WorldCoordinate start = vehicles.front().front;
        start.z += 2.0f;
        cameras.RoamingJumpTo(start, 1.3f, 0.0f, 30.0f);
        const auto focus = [&cameras] {
            WorldCoordinate at;
            float pitch = 0, yaw = 0, distance = 0;
            cameras.RoamingGetView(at, pitch, yaw, distance);
            return at;
        };
        const auto metres = [](const WorldCoordinate& at, float (&out)[3]) {
            out[0] = float(at.cellX) * WorldCoordinate::kCellSize + at.x;
            out[1] = float(at.cellY) * WorldCoordinate::kCellSize + at.y;
            out[2] = at.z;
        };
        struct Case
        {
            const char* what;
            float pitch; // the camera's, 30 m from its target: 1.3 high above it, 0.05 nearly level
            float x, y;
            bool moves;
        };
        const Case cases[] = {
            {"the ground below the middle", 1.3f, kWidth / 2.0f, kHeight * 0.8f, true},
            {"the ground to the right", 1.3f, kWidth * 0.8f, kHeight * 0.7f, true},
            {"the sky above the horizon", 0.05f, kWidth / 2.0f, 0.0f, false},
        };
        for (const Case& c : cases) {
            cameras.RoamingJumpTo(focus(), c.pitch, 0.0f, 30.0f);
            drive::DriveView view;
            ASSERT_TRUE(module->CameraView(view)) << c.what;
            float origin[3], direction[3];
            ASSERT_TRUE(drive::DriveScreenRay(&view, kWidth, kHeight, c.x, c.y, origin, direction)) << c.what;
            const WorldCoordinate before = focus();
            module->LookAtGround(c.x, c.y);
            const WorldCoordinate after = focus();
            float was[3], now[3];
            metres(before, was);
            metres(after, now);
            if (!c.moves) {
                EXPECT_FLOAT_EQ(now[0], was[0]) << c.what;
                EXPECT_FLOAT_EQ(now[1], was[1]) << c.what;
                EXPECT_FLOAT_EQ(now[2], was[2]) << c.what;
                continue;
            }
            // The new target lies on the pixel's ray, below the eye, within a few centimetres.
            const float d[3] = {now[0] - origin[0], now[1] - origin[1], now[2] - origin[2]};
            const float along = d[0] * direction[0] + d[1] * direction[1] + d[2] * direction[2];
            const float off[3] = {d[0] - along * direction[0], d[1] - along * direction[1], d[2] - along * direction[2]};
            EXPECT_GT(along, 1.0f) << c.what;
            EXPECT_LT(std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]), 0.1f) << c.what;
            EXPECT_LT(now[2], origin[2]) << c.what;
            EXPECT_GT(std::fabs(now[0] - was[0]) + std::fabs(now[1] - was[1]), 0.5f) << c.what << " moved it";
        }
    });
}

// A left click on the track drawn in the game window's picture, on nothing
// that takes clicks, goes through the driving module's pointer to the drive
// world: the track under the pixel becomes its World's last clicked track
// (where the Interface's click search starts). A click on the sky leaves it.
TEST_F(GameDriversTest, ALeftClickOnTheDrawnTrackBecomesTheDriveWorldsLastClickedTrack)
{
    InstallWorldScripts();
    constexpr int32_t kWidth = 640, kHeight = 480;
    Owner owner;
    SessionSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(kWidth, kHeight); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    OnModule(world, [&](GameSessionWorld&, GameDriverModule& module) {
        drive::DriveSession& session = static_cast<SessionDrive&>(module.GetDrive()).Session();
        const std::vector<drive::DriveVehicleView> vehicles = module.GetDrive().Vehicles();
        ASSERT_FALSE(vehicles.empty());
        const auto distance = [](const WorldCoordinate& a, const WorldCoordinate& b) {
            const WorldCoordinate::Vector d = a.Difference(b);
            return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        };
        // The middle of a stretch 40 m or more from every vehicle of the train.
        WorldCoordinate trackAt;
        bool chosen = false;
        ASSERT_TRUE(session.WithTrackAndGround([&](WorldCel& cel, Ground&) {
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit() && !chosen; ++id) {
                TrackStretch* stretch = cel.GetTrackStretch(id);
                if (!stretch || stretch->GetLength() < 4.0f)
                    continue;
                const WorldCoordinate at = Trackpos(&cel, id, stretch->GetLength() / 2.0f, 1).GetSplineCoordinate();
                chosen = std::all_of(vehicles.begin(), vehicles.end(), [&](const drive::DriveVehicleView& v) {
                    return distance(at, v.front) > 40.0f && distance(at, v.rear) > 40.0f;
                });
                trackAt = at;
            }
        }));
        ASSERT_TRUE(chosen) << "the sample route has track away from the train";
        const auto lastClicked = [&session](Trackpos& out) {
            bool found = false;
            EXPECT_TRUE(session.WithWorld([&](W2WorldState& w, WorldList*) {
                const GSOWorld* object = GSOWorldScriptMembers::GetWorldObject(w);
                ASSERT_NE(object, nullptr) << "the drive's world has its World object";
                out = object->GetLastClickedTrack();
                found = out.IsBound();
            }));
            return found;
        };
        Trackpos clicked;
        EXPECT_FALSE(lastClicked(clicked)) << "nothing clicked yet";

        GameCameraRig& cameras = module.GetCameras();
        module.GetInterface().SafeSetCameraMode(HolvarDriverInterface::kModeRoaming);
        cameras.Activate(DrivingCameraRig::Camera::Roaming);
        const auto click = [&module](float x, float y) {
            module.OnPointer(x, y, 0);
            module.OnPointer(x, y, GameInterfaceLayer::kLeftButton);
            module.OnPointer(x, y, 0);
        };
        // Looking down at the track: the middle pixel shows it.
        cameras.RoamingJumpTo(trackAt, 1.3f, 0.0f, 30.0f);
        click(kWidth / 2.0f, kHeight / 2.0f);
        ASSERT_TRUE(lastClicked(clicked)) << "the click found the track";
        WorldCoordinate clickedAt;
        ASSERT_TRUE(session.WithTrackAndGround([&](WorldCel&, Ground&) { clickedAt = clicked.GetSplineCoordinate(); }));
        EXPECT_LT(distance(clickedAt, trackAt), 2.0f) << "the track under the pixel";

        // Nearly level, the top of the picture shows sky: no ground, no track.
        const Trackpos before = clicked;
        cameras.RoamingJumpTo(trackAt, 0.05f, 0.0f, 30.0f);
        click(kWidth / 2.0f, 0.0f);
        ASSERT_TRUE(lastClicked(clicked));
        EXPECT_EQ(clicked.stretchId, before.stretchId);
        EXPECT_FLOAT_EQ(clicked.distance, before.distance);
    });
}

// A click whose object asked the driver's camera to look from another
// object (a signal at its hint object, a junction lever) puts the driving
// module's camera on that object: its target becomes the drive's object
// target standing for the lever, seen from the external orbit. A click that
// asks for nothing leaves the camera as it was.
TEST_F(GameDriversTest, AClickThatNamesAnObjectPutsTheDriversCameraOnIt)
{
    InstallWorldScripts();
    OnDrive([](GameSessionWorld&, GameDriverModule* module) {
        auto& drive = static_cast<SessionDrive&>(module->GetDrive());
        MOJunction* lever = nullptr;
        ASSERT_TRUE(drive.Session().WithWorld([&](W2WorldState&, WorldList* list) {
            ASSERT_NE(list, nullptr);
            list->ForEach([&](WorldListItem* item) {
                if (auto* j = dynamic_cast<MOJunction*>(item); j && !lever)
                    lever = j;
            });
            ASSERT_NE(lever, nullptr) << "the sample route has a lever";
            drive.clickTargetId = lever->GetId();
            drive.clickTargetAt = lever->GetPosition();
        }));
        ASSERT_NE(lever, nullptr);
        module->GetInterface().SafeSetCameraMode(HolvarDriverInterface::kModeRoaming);
        module->GetCameras().Activate(DrivingCameraRig::Camera::Roaming);
        drive::DriveInterfaceLink* link = drive.InterfaceLink();
        ASSERT_NE(link, nullptr);

        drive.clickAsks = false;
        module->ClickAt(100.0f, 100.0f);
        EXPECT_EQ(module->GetInterface().GetCameraMode(), HolvarDriverInterface::kModeRoaming) << "asked nothing";
        EXPECT_EQ(link->GetScriptedObjectTarget(), drive::DriveInterfaceLink::kNoObjectTarget);

        drive.clickAsks = true;
        module->ClickAt(100.0f, 100.0f);
        EXPECT_EQ(link->GetScriptedObjectTarget(), lever->GetId()) << "the named object is the target";
        EXPECT_EQ(module->GetInterface().GetCameraTargetObject(), link->ObjectTargetKey());
        EXPECT_EQ(module->GetInterface().GetCameraMode(), HolvarDriverInterface::kModeExternal);
        EXPECT_EQ(module->GetCameras().GetActive(), DrivingCameraRig::Camera::External);
        drive::DriveView view;
        ASSERT_TRUE(module->CameraView(view));
        const WorldCoordinate::Vector d = view.target.Difference(drive.clickTargetAt);
        EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1e-2f) << "the camera looks at the lever";
    });
}

} // namespace gamedriverstest
