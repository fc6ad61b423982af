// The driver's pointer over a world that tells what each pixel shows: what
// a hover, a click and a right click on the picture's things do, and how
// often the pixel is read.

#include "GameDriverPointer.h"
#include "GameDriving.h"
#include "GameInterfaceLayer.h"
#include "clock/AppClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace gamedriverpointertest {

using game::GameDriverPointer;

// Left of x 100 a signal, right of it below y 100 the train's second
// vehicle (a driver in it while seated), elsewhere nothing.
struct World
{
    int32_t reads = 0;
    bool debug = false, seated = true;
    std::vector<std::string> hints;
    std::vector<std::string> done; // clicks, selections and menus, with their pixels
    std::vector<uint32_t> labels;  // the placed objects whose name labels were asked for

    GameDriverPointer::World Make()
    {
        GameDriverPointer::World world;
        world.point = [this](float x, float y, GameDriverPointer::Pointed& pointed) {
            ++reads;
            if (x < 100.0f) {
                pointed.object = true;
                pointed.picked.id = 7;
                pointed.picked.hint = "Blocked ahead";
                pointed.picked.debugHint = "5 - Blocked ahead";
            } else if (y < 100.0f) {
                pointed.vehicle = 1;
            }
            return true;
        };
        world.selectVehicle = [this](int32_t vehicle) { done.push_back("select " + std::to_string(vehicle)); };
        world.vehicleHasMenu = [this](int32_t vehicle) { return seated && vehicle == 1; };
        world.openVehicleMenu = [this](int32_t vehicle, float x, float y) {
            done.push_back("menu " + std::to_string(vehicle) + " at " + std::to_string(std::lround(x)) + "," +
                           std::to_string(std::lround(y)));
            return true;
        };
        world.hint = [this](const std::string& text) { hints.push_back(text); };
        world.debugMode = [this] { return debug; };
        world.nameLabel = [this](uint32_t id) { labels.push_back(id); };
        return world;
    }
};

// A placed object with a right-click menu (a hut whose asset offers its
// details): hovered it shows the menu hint and arms itself, and a right
// click on it opens its menu at the pixel; the signal's own hint stands
// before the menu hint; an object without a menu shows none and opens none.
TEST(GameDriverPointer, APlacedObjectWithAMenuShowsTheMenuHintAndARightClickOpensItsMenu)
{
    World world;
    bool hutMenu = true;
    GameDriverPointer::World made = world.Make();
    made.point = [&world](float x, float y, GameDriverPointer::Pointed& pointed) {
        ++world.reads;
        pointed.object = true;
        pointed.picked.id = x < 100.0f ? 7 : 9;
        if (x < 100.0f)
            pointed.picked.hint = "Blocked ahead";
        (void)y;
        return true;
    };
    made.objectHasMenu = [&hutMenu](uint32_t id) { return id == 7 || (id == 9 && hutMenu); };
    made.openObjectMenu = [&world](uint32_t id, float x, float y) {
        world.done.push_back("object menu " + std::to_string(id) + " at " + std::to_string(std::lround(x)) + "," +
                             std::to_string(std::lround(y)));
        return true;
    };
    GameDriverPointer pointer([] { return nullptr; }, GameDriverPointer::Cab{}, nullptr, std::move(made));
    pointer.SetWindowSize(640, 480);
    const uint32_t right = game::GameInterfaceLayer::kRightButton;
    const char* menuHint = GameDriverPointer::kMenuHint;
    struct Step
    {
        const char* what;
        bool menu; // the hut offers its menu
        float x, y;
        uint32_t buttons;
        std::vector<std::string> hint;
        std::vector<std::string> done;
        bool armed;
    };
    const Step steps[] = {
        {"over the hut", true, 300, 200, 0, {menuHint}, {}, true},
        {"a right press on it waits", true, 300, 200, right, {}, {}, true},
        {"its release opens the hut's menu there", true, 301, 201, 0, {menuHint}, {"object menu 9 at 301,201"}, true},
        {"over the signal its reason stands first", true, 50, 200, 0, {"Blocked ahead"}, {}, true},
        {"over a hut without a menu", false, 400, 300, 0, {}, {}, false},
        {"a right press on it", false, 400, 300, right, {}, {}, false},
        {"its release opens nothing", false, 400, 300, 0, {}, {}, false},
    };
    for (const Step& step : steps) {
        pointer.NewTick();
        hutMenu = step.menu;
        world.hints.clear();
        world.done.clear();
        pointer.Report(step.x, step.y, step.buttons);
        EXPECT_EQ(world.hints, step.hint) << step.what;
        EXPECT_EQ(world.done, step.done) << step.what;
        EXPECT_EQ((pointer.GetMouseFlags() & DriverInterfaceModule::kArmed) != 0, step.armed) << step.what;
    }
}

TEST(GameDriverPointer, ItHoversClicksAndRightClicksWhatEachPixelShowsReadingAHoverOnceATick)
{
    World world;
    GameDriverPointer pointer(
        [] { return nullptr; }, GameDriverPointer::Cab{},
        [&world](float x, float y) {
            world.done.push_back("click at " + std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y)));
            return true;
        },
        world.Make());
    pointer.SetWindowSize(640, 480);
    const uint32_t left = game::GameInterfaceLayer::kLeftButton, right = game::GameInterfaceLayer::kRightButton;
    const char* menuHint = GameDriverPointer::kMenuHint;
    struct Step
    {
        const char* what;
        bool tick;  // a new tick before the report
        bool debug; // the user's debug mode
        bool seated;
        float x, y;
        uint32_t buttons;
        int32_t reads;                 // the pixel's reads so far
        std::vector<std::string> hint; // shown by this report
        std::vector<std::string> done; // by this report
        bool armed;
    };
    const Step steps[] = {
        {"over the signal", true, false, true, 50, 200, 0, 1, {"Blocked ahead"}, {}, false},
        {"moved on within the tick: read as before", false, false, true, 300, 50, 0, 1, {"Blocked ahead"}, {}, false},
        {"the next tick reads the vehicle", true, false, true, 300, 50, 0, 2, {menuHint}, {}, true},
        {"a right press on it reads afresh and waits", false, false, true, 300, 50, right, 3, {}, {}, true},
        {"its release opens its driver's menu", false, false, true, 301, 51, 0, 4, {menuHint},
         {"menu 1 at 301,51"}, true},
        {"a left press selects it", false, false, true, 301, 51, left, 5, {}, {"select 1"}, true},
        {"its release", false, false, true, 301, 51, 0, 6, {menuHint}, {}, true},
        {"in debug mode the signal tells its state", true, true, true, 60, 300, 0, 7, {"5 - Blocked ahead"}, {},
         false},
        {"a left press on the signal is its click", false, true, true, 60, 300, left, 8, {}, {"click at 60,300"},
         false},
        {"its release", false, true, true, 60, 300, 0, 9, {"5 - Blocked ahead"}, {}, false},
        {"over nothing", true, false, true, 300, 300, 0, 10, {}, {}, false},
        {"a left press on nothing clicks nothing", false, false, true, 300, 300, left, 11, {}, {}, false},
        {"its release", false, false, true, 300, 300, 0, 12, {}, {}, false},
        {"over the vehicle with no driver in it", true, false, false, 200, 20, 0, 13, {}, {}, false},
        {"a right press on it waits", false, false, false, 200, 20, right, 14, {}, {}, false},
        {"its release opens nothing", false, false, false, 200, 20, 0, 15, {}, {}, false},
    };
    for (const Step& step : steps) {
        if (step.tick)
            pointer.NewTick();
        world.debug = step.debug;
        world.seated = step.seated;
        world.hints.clear();
        world.done.clear();
        pointer.Report(step.x, step.y, step.buttons);
        EXPECT_EQ(world.reads, step.reads) << step.what;
        EXPECT_EQ(world.hints, step.hint) << step.what;
        EXPECT_EQ(world.done, step.done) << step.what;
        EXPECT_EQ((pointer.GetMouseFlags() & DriverInterfaceModule::kArmed) != 0, step.armed) << step.what;
        EXPECT_FALSE(pointer.IsMouseLook()) << step.what;
    }
}

// In train-selection mode a left click is the mode's pick: a vehicle of the
// player's train or of a standing train goes to the pick by its train and
// place, a placed object as no vehicle (-1, -1), and each ends the mode; a
// click on nothing picks nothing and the mode stays. A standing train's
// vehicle outside the mode is neither selected nor given a menu.
TEST(GameDriverPointer, InTrainSelectionModeALeftClickPicksTheVehicleOfAnyTrainAndEndsTheMode)
{
    World world;
    bool selecting = false;
    std::vector<std::string> picks;
    GameDriverPointer::World made = world.Make();
    const auto told = made.point;
    // Right of x 400 and below y 100: the second standing train's third vehicle.
    made.point = [told](float x, float y, GameDriverPointer::Pointed& pointed) {
        if (x > 400.0f && y < 100.0f) {
            pointed.standingTrain = 2;
            pointed.standingPlace = 3;
            return true;
        }
        return told(x, y, pointed);
    };
    made.selectingTrain = [&selecting] { return selecting; };
    made.targetSelected = [&picks](int32_t train, int32_t place) {
        picks.push_back(std::to_string(train) + "/" + std::to_string(place));
    };
    made.leaveSelection = [&selecting] { selecting = false; };
    GameDriverPointer pointer([] { return nullptr; }, GameDriverPointer::Cab{},
                              [&world](float, float) {
                                  world.done.push_back("click");
                                  return true;
                              },
                              made);
    pointer.SetWindowSize(640, 480);
    const uint32_t left = game::GameInterfaceLayer::kLeftButton, right = game::GameInterfaceLayer::kRightButton;
    struct Step
    {
        const char* what;
        bool enter; // the mode entered before the press
        float x, y;
        uint32_t buttons;
        std::vector<std::string> picks;
        std::vector<std::string> done;
        bool selecting; // after the report
    };
    const Step steps[] = {
        {"a click on nothing", true, 300, 300, left, {}, {}, true},
        {"its release", false, 300, 300, 0, {}, {}, true},
        {"a click on the player's second vehicle", false, 300, 50, left, {"0/1"}, {}, false},
        {"its release", false, 300, 50, 0, {}, {}, false},
        {"a click on the standing train's vehicle", true, 500, 50, left, {"2/3"}, {}, false},
        {"its release", false, 500, 50, 0, {}, {}, false},
        {"over the signal (what hovered before disarms)", false, 50, 300, 0, {}, {}, false},
        {"a click on the signal", true, 50, 300, left, {"-1/-1"}, {}, false},
        {"its release", false, 50, 300, 0, {}, {}, false},
        {"over the standing vehicle", false, 500, 50, 0, {}, {}, false},
        {"outside the mode the standing vehicle selects nothing", false, 500, 50, left, {}, {}, false},
        {"its release", false, 500, 50, 0, {}, {}, false},
        {"nor does a right press on it open a menu", false, 500, 50, right, {}, {}, false},
        {"its release", false, 500, 50, 0, {}, {}, false},
    };
    for (const Step& step : steps) {
        if (step.enter)
            selecting = true;
        picks.clear();
        world.done.clear();
        pointer.NewTick();
        pointer.Report(step.x, step.y, step.buttons);
        EXPECT_EQ(picks, step.picks) << step.what;
        EXPECT_EQ(world.done, step.done) << step.what;
        EXPECT_EQ(selecting, step.selecting) << step.what;
    }
}

// Each hover report over a placed object asks for its name label (by its
// id), whether or not it has a hint; a button's report, a vehicle and
// nothing ask for none.
TEST(GameDriverPointer, AHoveredPlacedObjectAsksForItsNameLabelEachHover)
{
    World world;
    GameDriverPointer pointer([] { return nullptr; }, GameDriverPointer::Cab{}, [](float, float) { return true; },
                              world.Make());
    pointer.SetWindowSize(640, 480);
    const uint32_t left = game::GameInterfaceLayer::kLeftButton;
    struct Step
    {
        const char* what;
        float x, y;
        uint32_t buttons;
        std::vector<uint32_t> labels;
    };
    const Step steps[] = {
        {"over the signal", 50, 200, 0, {7}},
        {"still over it", 52, 200, 0, {7}},
        {"a left press on it", 52, 200, left, {}},
        {"its release: hovered again", 52, 200, 0, {7}},
        {"over the vehicle", 300, 50, 0, {}},
        {"over nothing", 300, 300, 0, {}},
    };
    for (const Step& step : steps) {
        pointer.NewTick();
        world.labels.clear();
        pointer.Report(step.x, step.y, step.buttons);
        EXPECT_EQ(world.labels, step.labels) << step.what;
    }
}

// A right press held still over the armed vehicle is heard again each
// tick: the first tick past 0.75 s gives its right click, once.
TEST(GameDriverPointer, ARightPressHeldStillOnTheArmedVehicleOpensItsMenuOnceAtTheFirstTickPast075Seconds)
{
    World world;
    GameDriverPointer pointer([] { return nullptr; }, GameDriverPointer::Cab{}, {}, world.Make());
    pointer.SetWindowSize(640, 480);
    const uint32_t right = game::GameInterfaceLayer::kRightButton;
    pointer.NewTick();
    pointer.Report(300, 50, 0);
    ASSERT_NE(pointer.GetMouseFlags() & DriverInterfaceModule::kArmed, 0u) << "the vehicle armed itself";
    pointer.Report(300, 50, right);
    struct Step
    {
        const char* what;
        double seconds; // the clock moves on by, before the tick
        size_t menus;   // opened so far
    };
    const Step steps[] = {
        {"a tick at once", 0.0, 0},
        {"half a second on", 0.5, 0},
        {"0.8 s on", 0.3, 1},
        {"later ticks", 0.5, 1},
    };
    for (const Step& step : steps) {
        AppClock::Advance(step.seconds);
        pointer.NewTick();
        EXPECT_EQ(world.done.size(), step.menus) << step.what;
        EXPECT_FALSE(pointer.IsMouseLook()) << step.what;
    }
    ASSERT_FALSE(world.done.empty());
    EXPECT_EQ(world.done.front(), "menu 1 at 300,50");
    pointer.Report(300, 50, 0);
    EXPECT_EQ(world.done.size(), 1u) << "the release opens no other";
}

// A right press over anything that wants no right click turns the camera
// at once; over the vehicle it waits, and 4 pixels of motion turn it.
TEST(GameDriverPointer, ARightPressLooksAroundAtOnceExceptOverAVehicleWhereAMoveOf4PixelsDoes)
{
    World world;
    GameDriverPointer pointer([] { return nullptr; }, GameDriverPointer::Cab{}, {}, world.Make());
    pointer.SetWindowSize(640, 480);
    const uint32_t right = game::GameInterfaceLayer::kRightButton;
    struct Case
    {
        const char* what;
        float x, y;
        bool atOnce;
    };
    const Case cases[] = {
        {"over the signal", 50, 200, true},
        {"over nothing", 300, 300, true},
        {"over the vehicle", 300, 50, false},
    };
    for (const Case& c : cases) {
        pointer.NewTick();
        pointer.Report(c.x, c.y, 0);
        pointer.Report(c.x, c.y, right);
        EXPECT_EQ(pointer.IsMouseLook(), c.atOnce) << c.what;
        pointer.Report(c.x + 4.0f, c.y, right);
        EXPECT_TRUE(pointer.IsMouseLook()) << c.what << ", moved 4 pixels";
        pointer.Report(c.x + 4.0f, c.y, 0);
        EXPECT_FALSE(pointer.IsMouseLook()) << c.what << ", let go";
    }
    EXPECT_TRUE(world.done.empty()) << "no menu opened";
}

// With "compass_movement_style" 0 a right press on the roaming camera's
// picture does not turn it: each tick its target goes to the ground under
// the pixel held, until the button is let go. Other styles and cameras look
// around as ever.
TEST(GameDriverPointer, WithCompassStyle0ARightPressHeldOnTheRoamingPictureMovesItsTargetToThePixelEachTick)
{
    using Camera = DrivingCameraRig::Camera;
    struct Case
    {
        const char* what;
        int32_t style;
        Camera camera;
        bool looks;
        std::vector<std::string> targets; // the pixels looked at, tick by tick
    };
    const Case cases[] = {
        {"style 0, roaming", 0, Camera::Roaming, false, {"200,300", "260,310"}},
        {"style 1, roaming", 1, Camera::Roaming, true, {}},
        {"style 0, outside the train", 0, Camera::External, true, {}},
    };
    const uint32_t right = game::GameInterfaceLayer::kRightButton;
    for (const Case& c : cases) {
        World world;
        std::vector<std::string> targets;
        GameDriverPointer::World made = world.Make();
        made.compassStyle = [&c] { return c.style; };
        made.lookAt = [&targets](float x, float y) {
            targets.push_back(std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y)));
        };
        game::GameCameraRig cameras([](const void*, WorldCoordinate&) { return false; });
        cameras.Activate(c.camera);
        ASSERT_EQ(cameras.GetActive(), c.camera) << c.what;
        GameDriverPointer pointer([&cameras]() -> DrivingCameraRig* { return &cameras; }, GameDriverPointer::Cab{}, {},
                                  made);
        pointer.SetWindowSize(640, 480);
        // Ticks far enough apart that the press's pause is over at the second.
        const auto tick = [&pointer] {
            AppClock::Advance(0.2);
            pointer.NewTick();
            pointer.UpdateLookTarget();
        };
        pointer.UpdateLookTarget();
        pointer.Report(200, 300, 0);
        pointer.Report(200, 300, right);
        EXPECT_EQ(pointer.IsMouseLook(), c.looks) << c.what;
        tick();
        pointer.Report(260, 310, right);
        tick();
        pointer.Report(260, 310, 0);
        EXPECT_FALSE(pointer.IsMouseLook()) << c.what << ", let go";
        tick();
        EXPECT_EQ(targets, c.targets) << c.what;
    }
}

// The roaming camera's target goes to the pixel pressed at the press's
// own tick, stands for 0.15 s of the interface's clock however the pointer
// moves, and then follows the pixel held each tick; a new press moves it
// at once again.
TEST(GameDriverPointer, TheLookTargetMovesAtThePressStandsForAPauseAndThenFollowsThePixelHeld)
{
    struct Step
    {
        double at;         // the interface's clock at the tick, seconds
        float x, y;        // the pointer's pixel
        uint32_t buttons;  // held at the report before the tick
        const char* moved; // the pixel the target went to at the tick, or none
    };
    const uint32_t right = game::GameInterfaceLayer::kRightButton;
    const Step steps[] = {
        {100.00, 200, 300, right, "200,300"}, // the press's own tick
        {100.05, 260, 300, right, nullptr},
        {100.10, 270, 300, right, nullptr},
        {100.14, 280, 300, right, nullptr},
        {100.16, 290, 300, right, "290,300"}, // past 0.15 s
        {100.17, 290, 320, right, "290,320"},
        {100.18, 290, 320, 0, nullptr}, // let go
        {100.19, 400, 100, right, "400,100"}, // a new press, at once
        {100.25, 410, 100, right, nullptr},
        {100.40, 420, 100, right, "420,100"},
    };
    const double clock = AppClock::Get();
    struct RestoreClock
    {
        double at;
        ~RestoreClock() { AppClock::Set(at); }
    } restore{clock};
    World world;
    std::string moved;
    GameDriverPointer::World made = world.Make();
    made.compassStyle = [] { return 0; };
    made.lookAt = [&moved](float x, float y) {
        moved = std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y));
    };
    game::GameCameraRig cameras([](const void*, WorldCoordinate&) { return false; });
    cameras.Activate(DrivingCameraRig::Camera::Roaming);
    GameDriverPointer pointer([&cameras]() -> DrivingCameraRig* { return &cameras; }, GameDriverPointer::Cab{}, {},
                              made);
    pointer.SetWindowSize(640, 480);
    for (const Step& step : steps) {
        AppClock::Set(step.at);
        pointer.Report(step.x, step.y, step.buttons);
        EXPECT_FALSE(pointer.IsMouseLook()) << step.at;
        moved.clear();
        pointer.NewTick();
        pointer.UpdateLookTarget();
        EXPECT_EQ(moved, step.moved ? step.moved : "") << "the tick at " << step.at;
    }
}

} // namespace gamedriverpointertest
