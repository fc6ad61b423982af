// The cab view over a database of the sample content: the diesel's cab
// interior read from its asset, its throttle lever following the train's
// throttle, a frame drawn from its eye, and the driving module's cab camera.

#include "GameWorldThread.h"
#include "GameCab.h"
#include "GameDriverModule.h"
#include "GameSessionWorld.h"
#include "DriveSampleContent.h"
#include "Win32.h"
#include "controls/TrainControlsBase.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "precache/PrecacheManager.h"
#include "spec/HolvarBaseSpec.h"
#include "specs/MOVehicleAssetSpec.h"
#include "specs/TrackMeshSpecs.h"
#include "MapObjectAssetSpec.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <condition_variable>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <future>
#include <map>
#include <mutex>

namespace gamecabtest {

using namespace game;
using namespace std::chrono_literals;

const KUID kDiesel(-1, 990004, 127);
const KUID kDieselCab(-1, 990003, 127);
const KUID kWagon(-1, 990001, 127);
const KUID kTankEngine(-1, 990006, 127);
// The sample cab's colour, its throttle's point and turn, and its camera.
constexpr int kCabColour[3] = {150, 150, 140};
constexpr float kThrottlePoint[3] = {0.6f, 4.3f, 2.5f};
constexpr float kThrottleSwing = 1.2f;
constexpr float kCabCamera[5] = {-0.3f, 6.6f, 3.55f, 0.0f, -0.3f};

// The installed assets with some of them taken away.
class HidingAssets final : public GameCabAssets
{
public:
    explicit HidingAssets(std::vector<KUID> hidden) : m_hidden(std::move(hidden)) {}
    TagContainer Config(const KUID& kuid) override { return Hidden(kuid) ? TagContainer() : m_real.Config(kuid); }
    bool ReadFile(const KUID& kuid, const std::string& name, std::vector<uint8_t>& bytes) override
    {
        return !Hidden(kuid) && m_real.ReadFile(kuid, name, bytes);
    }

private:
    bool Hidden(const KUID& kuid) const
    {
        for (const KUID& h : m_hidden)
            if (h == kuid)
                return true;
        return false;
    }
    GameInstalledCabAssets m_real;
    const std::vector<KUID> m_hidden;
};

class GameCabTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ready = vosktest::SampleDriveContentInstalled();
    }
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }
    void SetUp() override { ASSERT_TRUE(s_ready); }

    // A vehicle standing along +x (its front at the larger x), 16 m long.
    static drive::DriveVehicleView AlongX(const KUID& kuid)
    {
        drive::DriveVehicleView v;
        v.kuid = kuid;
        v.front = WorldCoordinate(0, 0, 108.0f, 20.0f, 5.0f);
        v.rear = WorldCoordinate(0, 0, 92.0f, 20.0f, 5.0f);
        return v;
    }
    static std::unique_ptr<GameCab> DieselCab()
    {
        GameInstalledCabAssets assets;
        bool missing = true;
        std::unique_ptr<GameCab> cab = GameCab::Make(assets, kDiesel, missing);
        EXPECT_FALSE(missing);
        return cab;
    }

    static inline bool s_ready = false;
};

// Each locomotive's cab camera stands inside its own cab box (the body
// boxes of the sample locomotives), above the cab's floor.
TEST_F(GameCabTest, EachSampleLocomotivesCameraStandsInsideItsCab)
{
    struct Case
    {
        const char* what;
        KUID loco, cab;
        float cabFrom[3], cabTo[3];
    };
    const Case cases[] = {
        {"the diesel", kDiesel, kDieselCab, {-1.4f, 4.0f, 1.5f}, {1.4f, 7.5f, 3.9f}},
        {"the tank engine", KUID(-1, 990006, 127), KUID(-1, 990005, 127), {-1.4f, -5.5f, 1.4f}, {1.4f, -1.0f, 3.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameInstalledCabAssets assets;
        bool missing = true;
        const std::unique_ptr<GameCab> cab = GameCab::Make(assets, c.loco, missing);
        ASSERT_NE(cab, nullptr);
        EXPECT_EQ(cab->GetInteriorKUID(), c.cab);
        drive::DriveView view;
        ASSERT_TRUE(cab->Eye(AlongX(c.loco), view));
        // Back in the vehicle's frame: its +y is world -x from x 100, its +x world +y from y 20.
        const float local[3] = {view.eye.y - 20.0f, 100.0f - view.eye.x, view.eye.z - 5.0f};
        for (int k = 0; k < 3; ++k) {
            EXPECT_GT(local[k], c.cabFrom[k]) << k;
            EXPECT_LT(local[k], c.cabTo[k]) << k;
        }
        EXPECT_GT(view.target.x, view.eye.x) << "looking to the front";
    }
}

// A locomotive whose asset names an installed interior has a cab; a wagon
// has none; a locomotive whose interior is not installed has none either
// and says it is missing.
TEST_F(GameCabTest, AVehicleHasTheCabItsAssetNamesWhenThatIsInstalled)
{
    struct Case
    {
        const char* what;
        KUID vehicle;
        std::vector<KUID> hidden;
        bool cab, missing;
    };
    const Case cases[] = {{"the diesel", kDiesel, {}, true, false},
                          {"a wagon", kWagon, {}, false, false},
                          {"the diesel without its cab installed", kDiesel, {kDieselCab}, false, true},
                          {"a vehicle not installed", kDiesel, {kDiesel}, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HidingAssets assets(c.hidden);
        bool missing = !c.missing;
        const std::unique_ptr<GameCab> cab = GameCab::Make(assets, c.vehicle, missing);
        EXPECT_EQ(cab != nullptr, c.cab);
        EXPECT_EQ(missing, c.missing);
        if (cab) {
            EXPECT_EQ(cab->GetInteriorKUID(), kDieselCab);
            EXPECT_TRUE(cab->HasAttachment("a.throttle"));
            EXPECT_FALSE(cab->HasAttachment("a.cabback"));
            EXPECT_FALSE(cab->IsOutsideVisible());
            EXPECT_FALSE(cab->IsViewed());
        }
    }
}

// The installed assets, where the diesel's asset names no interior.
class CablessDieselAssets final : public GameCabAssets
{
public:
    explicit CablessDieselAssets(bool defaultCabInstalled) : m_defaultCab(defaultCabInstalled) {}
    TagContainer Config(const KUID& kuid) override
    {
        if (kuid == MOVehicleAssetSpec::kDefaultInterior && !m_defaultCab)
            return TagContainer();
        TagContainer config = m_real.Config(kuid);
        if (kuid == kDiesel && config.IsAssigned()) {
            TagContainer copy = TagContainer::MakeNew();
            copy.CopyFrom(config);
            copy.RemoveTag(Zel::PString("interior"));
            return copy;
        }
        return config;
    }
    bool ReadFile(const KUID& kuid, const std::string& name, std::vector<uint8_t>& bytes) override
    {
        return m_real.ReadFile(kuid, name, bytes);
    }

private:
    GameInstalledCabAssets m_real;
    const bool m_defaultCab;
};

// A locomotive whose asset names no interior is driven from the built-in
// default cab, its camera above the cab's floor about the vehicle's middle
// looking to the front; without that cab installed it has none and says it
// is missing; a wagon still has none.
TEST_F(GameCabTest, ALocomotiveThatNamesNoInteriorIsDrivenFromTheDefaultCab)
{
    struct Case
    {
        const char* what;
        KUID vehicle;
        bool defaultCabInstalled, cab, missing;
    };
    const Case cases[] = {{"the cabless diesel", kDiesel, true, true, false},
                          {"the cabless diesel without the default cab", kDiesel, false, false, true},
                          {"a wagon", kWagon, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CablessDieselAssets assets(c.defaultCabInstalled);
        bool missing = !c.missing;
        const std::unique_ptr<GameCab> cab = GameCab::Make(assets, c.vehicle, missing);
        EXPECT_EQ(cab != nullptr, c.cab);
        EXPECT_EQ(missing, c.missing);
        if (!cab)
            continue;
        EXPECT_EQ(cab->GetInteriorKUID(), MOVehicleAssetSpec::kDefaultInterior);
        EXPECT_FALSE(cab->HasAttachment("a.throttle")) << "not the diesel's own cab";
        drive::DriveView view;
        ASSERT_TRUE(cab->Eye(AlongX(c.vehicle), view));
        const float local[3] = {view.eye.y - 20.0f, 100.0f - view.eye.x, view.eye.z - 5.0f};
        EXPECT_NEAR(local[0], 0.0f, 1e-3f);
        EXPECT_NEAR(local[1], 0.6f, 1e-3f);
        EXPECT_NEAR(local[2], 3.2f, 1e-3f);
        EXPECT_GT(view.target.x, view.eye.x) << "looking to the front";
    }
}

// Viewed, the cab runs its controls: the throttle entry is a lever named
// "throttle" whose mesh hangs at the cab's point "a.throttle" and turns
// about its upright by -(angle) as the train's throttle goes from 0 to 1;
// the meshes stand in the vehicle's frame where the vehicle is.
TEST_F(GameCabTest, TheThrottleLeverTurnsAsTheTrainsThrottleMoves)
{
    const std::unique_ptr<GameCab> cab = DieselCab();
    ASSERT_NE(cab, nullptr);
    const drive::DriveVehicleView loco = AlongX(kDiesel);
    TrainControlsBase controls;
    controls.throttle = 0.5f;
    cab->Follow(controls); // not viewed: nothing runs
    EXPECT_EQ(cab->GetObject(), nullptr);
    EXPECT_FLOAT_EQ(cab->GetMeshTurn(1), 0.0f);

    controls.throttle = 0.0f;
    cab->SetViewed(true);
    ASSERT_NE(cab->GetObject(), nullptr);
    CabinControl* lever = cab->GetObject()->GetNamedControl("throttle");
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(lever->GetKind(), "lever");
    EXPECT_EQ(lever->GetMeshIndex(), 1u);

    // The vehicle's front is at +x, so its frame's +y points to -x and +x to +y.
    auto place = [&](const float (&p)[3]) {
        return std::array<float, 3>{100.0f - p[1], 20.0f + p[0], 5.0f + p[2]};
    };
    const float heading = float(M_PI / 2); // the frame's +y turned onto -x
    for (float throttle : {0.0f, 0.25f, 1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(throttle);
        controls.throttle = throttle;
        cab->Follow(controls);
        EXPECT_NEAR(lever->GetValue(), throttle, 1e-6f);
        EXPECT_NEAR(cab->GetMeshTurn(1), -kThrottleSwing * throttle, 1e-5f);
        const std::vector<drive::DriveMeshView> meshes = cab->Meshes(loco);
        ASSERT_EQ(meshes.size(), 2u);
        EXPECT_EQ(meshes[0].mesh, "default");
        EXPECT_EQ(meshes[1].mesh, "throttle");
        EXPECT_EQ(meshes[1].kuid, kDieselCab);
        const std::array<float, 3> origin = place({0, 0, 0}), pivot = place(kThrottlePoint);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(meshes[0].position[k], origin[k], 1e-4f);
            EXPECT_NEAR(meshes[1].position[k], pivot[k], 1e-4f);
        }
        // Each turned about the upright alone: the cab by the heading, the handle by it and its own turn.
        const float cabAngle = 2.0f * std::atan2(meshes[0].orientation[2], meshes[0].orientation[3]);
        const float handleAngle = 2.0f * std::atan2(meshes[1].orientation[2], meshes[1].orientation[3]);
        EXPECT_NEAR(cabAngle, heading, 1e-5f);
        EXPECT_NEAR(handleAngle, heading - kThrottleSwing * throttle, 1e-5f);
        EXPECT_FLOAT_EQ(meshes[1].orientation[0], 0.0f);
        EXPECT_FLOAT_EQ(meshes[1].orientation[1], 0.0f);
    }
    cab->SetViewed(false);
    EXPECT_EQ(cab->GetObject(), nullptr);
}

// The pointer's ray from the eye meets the throttle's handle, which is
// hovered (the sky is not); a press and a drag upwards open it, and each
// settled value goes to the train as the user's change, the handle turning
// with it; the release lets go.
TEST_F(GameCabTest, ThePointerHoversAndDragsTheThrottleHandleWhoseValueGoesToTheTrain)
{
    const std::unique_ptr<GameCab> cab = DieselCab();
    ASSERT_NE(cab, nullptr);
    std::vector<std::pair<std::string, float>> changes;
    cab->SetUserChange([&changes](const std::string& name, float value) { changes.emplace_back(name, value); });
    const drive::DriveVehicleView loco = AlongX(kDiesel);
    const float sky[3] = {1.0f, 0.0f, 0.3f};
    drive::DriveView view;
    ASSERT_TRUE(cab->Eye(loco, view));
    const float eye[3] = {view.eye.x, view.eye.y, view.eye.z};
    // The handle's middle at throttle 0: along the frame's +x from its point (here +y), half its height up.
    const float handle[3] = {100.0f - kThrottlePoint[1], 20.0f + kThrottlePoint[0] + 0.2f, 5.0f + kThrottlePoint[2] + 0.11f};
    const float toHandle[3] = {handle[0] - eye[0], handle[1] - eye[1], handle[2] - eye[2]};

    cab->Point(loco, eye, toHandle); // not viewed: nothing to hover
    EXPECT_EQ(cab->GetHovered(), nullptr);
    cab->SetViewed(true);
    CabinControl* lever = cab->GetObject()->GetNamedControl("throttle");
    ASSERT_NE(lever, nullptr);
    cab->Point(loco, eye, sky);
    EXPECT_EQ(cab->GetHovered(), nullptr);
    cab->Point(loco, eye, toHandle);
    EXPECT_EQ(cab->GetHovered(), lever);

    cab->Press();
    cab->Drag(0, -100); // up: 0.3 of the range
    cab->Drag(0, -100);
    EXPECT_NEAR(lever->GetValue(), 0.6f, 1e-4f);
    EXPECT_NEAR(cab->GetMeshTurn(1), -kThrottleSwing * 0.6f, 1e-4f);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].first, "throttle");
    EXPECT_NEAR(changes[1].second, 0.6f, 1e-4f);
    cab->Drag(0, 1000); // held within the range
    EXPECT_FLOAT_EQ(lever->GetValue(), 0.0f);
    cab->Release();
    EXPECT_FALSE(lever->IsPressed());
    EXPECT_NEAR(changes.back().second, 0.0f, 1e-6f);
}

// The eye is the cab's default camera in the vehicle's frame, looking to
// the vehicle's front and down by its pitch, with the cab's near distance
// and its meshes.
TEST_F(GameCabTest, TheEyeIsTheCabsCameraLookingToTheFront)
{
    const std::unique_ptr<GameCab> cab = DieselCab();
    ASSERT_NE(cab, nullptr);
    drive::DriveView view;
    ASSERT_TRUE(cab->Eye(AlongX(kDiesel), view));
    EXPECT_NEAR(view.eye.x, 100.0f - kCabCamera[1], 1e-4f);
    EXPECT_NEAR(view.eye.y, 20.0f + kCabCamera[0], 1e-4f);
    EXPECT_NEAR(view.eye.z, 5.0f + kCabCamera[2], 1e-4f);
    const float dx = view.target.x - view.eye.x, dy = view.target.y - view.eye.y, dz = view.target.z - view.eye.z;
    EXPECT_NEAR(dx, GameCab::kLookAhead * std::cos(kCabCamera[4]), 1e-3f); // on to the front, +x
    EXPECT_NEAR(dy, 0.0f, 1e-3f);
    EXPECT_NEAR(dz, GameCab::kLookAhead * std::sin(kCabCamera[4]), 1e-3f);
    EXPECT_FLOAT_EQ(view.nearest, GameCab::kNearest);
    EXPECT_EQ(view.cab.size(), 2u);
    // The driver's turns: left positive (the vehicle's +x, here +y), up positive; the eye stays.
    struct Turn
    {
        float turn, pitch;
    };
    for (const Turn& t : {Turn{0.5f, 0.0f}, Turn{-0.4f, 0.2f}, Turn{0.0f, 0.3f}}) {
        SCOPED_TRACE(t.turn);
        drive::DriveView turned;
        ASSERT_TRUE(cab->Eye(AlongX(kDiesel), turned, t.turn, t.pitch));
        EXPECT_NEAR(turned.eye.x, view.eye.x, 1e-4f);
        const float pitch = kCabCamera[4] + t.pitch;
        // Metres in cell (0, 0)'s frame: a target may lie in the next cell.
        auto mx = [](const WorldCoordinate& c) { return float(c.cellX) * WorldCoordinate::kCellSize + c.x; };
        auto my = [](const WorldCoordinate& c) { return float(c.cellY) * WorldCoordinate::kCellSize + c.y; };
        EXPECT_NEAR(mx(turned.target) - mx(turned.eye), GameCab::kLookAhead * std::cos(t.turn) * std::cos(pitch), 1e-3f);
        EXPECT_NEAR(my(turned.target) - my(turned.eye), GameCab::kLookAhead * std::sin(t.turn) * std::cos(pitch), 1e-3f);
        EXPECT_NEAR(turned.target.z - turned.eye.z, GameCab::kLookAhead * std::sin(pitch), 1e-3f);
    }
    // A vehicle with no length has nowhere to face.
    drive::DriveVehicleView still = AlongX(kDiesel);
    still.rear = still.front;
    EXPECT_FALSE(cab->Eye(still, view));
    EXPECT_TRUE(cab->Meshes(still).empty());
}

// Pixels within 3 of the colour times the share of light.
size_t Count(const drive::DrivePicture& p, const int (&c)[3], float light, int32_t fromRow = 0)
{
    const int r = int(std::lround(c[0] * light)), g = int(std::lround(c[1] * light)), b = int(std::lround(c[2] * light));
    size_t n = 0;
    for (size_t at = size_t(fromRow) * size_t(p.width) * 3; at + 2 < p.rgb.size(); at += 3)
        n += std::abs(p.rgb[at] - r) <= 3 && std::abs(p.rgb[at + 1] - g) <= 3 && std::abs(p.rgb[at + 2] - b) <= 3;
    return n;
}

// Pixels that are the colour in some light (between a third and all of it), within 4.
size_t Shaded(const drive::DrivePicture& p, const int (&c)[3])
{
    size_t n = 0;
    for (size_t at = 0; at + 2 < p.rgb.size(); at += 3) {
        const float light = float(p.rgb[at]) / float(c[0]);
        if (light < 0.33f || light > 1.02f)
            continue;
        n += std::abs(p.rgb[at + 1] - c[1] * light) <= 4.0f && std::abs(p.rgb[at + 2] - c[2] * light) <= 4.0f;
    }
    return n;
}

// Pixels that differ by more than 8 in a channel, in rows from..to.
size_t Differing(const drive::DrivePicture& a, const drive::DrivePicture& b, int32_t from, int32_t to)
{
    size_t n = 0;
    for (int32_t y = from; y < to; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            const size_t at = (size_t(y) * size_t(a.width) + size_t(x)) * 3;
            bool differs = false;
            for (int c = 0; c < 3; ++c)
                differs = differs || std::abs(a.rgb[at + c] - b.rgb[at + c]) > 8;
            n += differs;
        }
    return n;
}

// From the cab's eye on the sample drive's diesel, the frame shows the cab
// (its level floor and desk in the cab's colour) in the lower part of the
// picture over the route, and the throttle's handle where the throttle puts
// it; without the cab's meshes those pixels show the route. The
// locomotive's own body, round the eye, is left out of the cab view.
TEST_F(GameCabTest, AFrameFromTheCabShowsTheInteriorAndTheLeverWhereTheThrottlePutsIt)
{
    constexpr int32_t kWidth = 320, kHeight = 240;
    drive::DriveSession session;
    drive::DriveRenderer renderer;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest{}, error)) << error;
    ASSERT_TRUE(renderer.Start(kWidth, kHeight, VOSK_SOURCE_DIR "/data", error)) << error;
    const std::vector<drive::DriveVehicleView> vehicles = session.TrainVehicles();
    ASSERT_FALSE(vehicles.empty());
    ASSERT_EQ(vehicles[0].kuid, kDiesel);
    const std::unique_ptr<GameCab> cab = DieselCab();
    ASSERT_NE(cab, nullptr);
    TrainControlsBase controls;
    controls.throttle = 0.0f;
    cab->SetViewed(true);
    cab->Follow(controls);

    drive::DriveView view;
    ASSERT_TRUE(cab->Eye(vehicles[0], view));
    view.hiddenVehicle = 0;
    drive::DrivePicture inCab, bare, shut, open, enclosed;
    ASSERT_TRUE(renderer.Draw(session, inCab, error, &view)) << error;
    ASSERT_EQ(inCab.rgb.size(), size_t(kWidth) * kHeight * 3);
    drive::DriveView noCab = view;
    noCab.cab.clear();
    ASSERT_TRUE(renderer.Draw(session, bare, error, &noCab)) << error;

    // The cab's level faces in full light fill much of the lower half and none of the bare view.
    EXPECT_GT(Count(inCab, kCabColour, 1.0f, kHeight / 2), size_t(kWidth) * kHeight / 40);
    EXPECT_LT(Count(bare, kCabColour, 1.0f), size_t(kWidth) * kHeight / 400);
    EXPECT_GT(Differing(inCab, bare, kHeight / 2, kHeight), size_t(kWidth) * kHeight / 10);
    // The sky at the top stays as it was.
    EXPECT_LT(Differing(inCab, bare, 0, kHeight / 10), size_t(kWidth) * kHeight / 200);

    // The handle moves with the throttle, within the cab's part of the picture.
    ASSERT_TRUE(renderer.Draw(session, shut, error, &view)) << error;
    controls.throttle = 1.0f;
    cab->Follow(controls);
    ASSERT_TRUE(cab->Eye(vehicles[0], view));
    view.hiddenVehicle = 0;
    ASSERT_TRUE(renderer.Draw(session, open, error, &view)) << error;
    EXPECT_GT(Differing(shut, open, kHeight / 2, kHeight), size_t(40));
    EXPECT_EQ(Differing(shut, open, 0, kHeight / 3), size_t(0));

    // With its body drawn, the locomotive's cab walls round the eye hide the route.
    view.hiddenVehicle = -1;
    ASSERT_TRUE(renderer.Draw(session, enclosed, error, &view)) << error;
    const int body[3] = {235, 200, 30};
    EXPECT_GT(Shaded(enclosed, body), size_t(kWidth) * kHeight / 2);
    EXPECT_LT(Shaded(inCab, body), size_t(kWidth) * kHeight / 100);
    EXPECT_GT(Differing(enclosed, inCab, 0, kHeight / 2), size_t(kWidth) * kHeight / 8);

    // A view with no nearest distance is refused.
    view.nearest = 0.0f;
    EXPECT_FALSE(renderer.Draw(session, enclosed, error, &view));
}

// The world's window and a drive of the sample train that draws nothing:
// the driving module's cab camera over the diesel's real cab.
class Owner final : public GameWorldOwner
{
public:
    void PostToOwner(const std::string&, const std::string&) override {}
    void Present(GameFrame frame) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        for (const GameTextLine& line : frame.lines)
            m_lines.push_back(line.text);
        m_changed.notify_all();
    }
    bool WaitForLine(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] {
            for (const std::string& line : m_lines)
                if (line.find(text) != std::string::npos)
                    return true;
            return false;
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

// The steam handles the drive was last handed (any thread reads them after the world's).
struct SteamHandles
{
    std::mutex mutex;
    float regulator = -1.0f;
    float reverser = -2.0f;
    int32_t cabTrain = -2;
    int32_t cabView = -2;
};

class StillDrive final : public GameDrive
{
public:
    // steam: the train is the sample tank engine and the wagon.
    explicit StillDrive(bool steam = false, std::shared_ptr<SteamHandles> handles = nullptr)
        : m_steam(steam), m_handles(std::move(handles))
    {
    }
    void Step(float) override {}
    void SetRegulator(float opening) override
    {
        if (m_handles) {
            std::lock_guard<std::mutex> hold(m_handles->mutex);
            m_handles->regulator = opening;
        }
    }
    void SetSteamReverser(float position) override
    {
        if (m_handles) {
            std::lock_guard<std::mutex> hold(m_handles->mutex);
            m_handles->reverser = position;
        }
    }
    void SetCabView(int32_t train, int32_t place) override
    {
        if (m_handles) {
            std::lock_guard<std::mutex> hold(m_handles->mutex);
            m_handles->cabTrain = train;
            m_handles->cabView = place;
        }
    }
    void SetThrottle(float) override {}
    void SetReverser(int32_t) override {}
    void SetBrake(bool) override {}
    double TrackDistance() const override { return 0.0; }
    float Speed() const override { return 0.0f; }
    bool Derailed() const override { return false; }
    std::vector<drive::DriveVehicleView> Vehicles() const override
    {
        drive::DriveVehicleView wagon;
        wagon.kuid = kWagon;
        wagon.front = WorldCoordinate(0, 0, 91.0f, 20.0f, 5.0f);
        wagon.rear = WorldCoordinate(0, 0, 79.0f, 20.0f, 5.0f);
        drive::DriveVehicleView loco;
        loco.kuid = m_steam ? kTankEngine : kDiesel;
        loco.steam = m_steam;
        loco.front = WorldCoordinate(0, 0, 108.0f, 20.0f, 5.0f);
        loco.rear = WorldCoordinate(0, 0, 92.0f, 20.0f, 5.0f);
        return {loco, wagon};
    }
    bool Draw(drive::DrivePicture&, std::string&) override { return true; }
    GameCabAssets* CabAssets() override { return &m_assets; }

private:
    GameInstalledCabAssets m_assets;
    const bool m_steam;
    const std::shared_ptr<SteamHandles> m_handles;
};

class StillSource final : public GameDriveSource
{
public:
    std::unique_ptr<GameDrive> Open(int32_t, int32_t, std::string&) override
    {
        return std::make_unique<StillDrive>(steam, handles);
    }
    bool steam = false;
    std::shared_ptr<SteamHandles> handles = std::make_shared<SteamHandles>();
    // The installation's driver keys.
    std::vector<KeyboardMap::KeyBinding> DriverKeys() override
    {
        std::ifstream in(std::string(VOSK_RESOURCES_DIR) + "/Interface/DriverKeys.txt", std::ios::binary);
        return ParseKeyBindings(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
};

std::string Localise(const std::string& key)
{
    return key == "$gamewindow_menu_drive" ? "Drive the sample route" : key;
}

using gametest::OnWorld;

void Settle(GameSessionWorld& world)
{
    for (int round = 0; round < 3; ++round)
        OnWorld(world, [](GameSessionWorld&) {});
}

// Key 1 puts the driver's camera in the locomotive's cab: the picture is
// seen from the cab's eye with the cab's meshes and without the
// locomotive's body; the throttle keys move the cab's lever; key 2 goes
// back outside and the cab is no longer viewed.
TEST_F(GameCabTest, TheDriversCabCameraLooksThroughTheLocomotivesCabWhoseLeverFollowsTheKeys)
{
    Owner owner;
    StillSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(640, 480); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    ASSERT_TRUE(owner.WaitForLine("Drive the sample route"));
    world.PostKey(VK_RETURN, true, 0);
    world.PostKey(VK_RETURN, false, 0);
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        const GameDrivingVehicle* loco = driver->GetTrain().VehicleAt(0);
        ASSERT_NE(loco, nullptr);
        ASSERT_NE(loco->GetCab(), nullptr);
        EXPECT_EQ(driver->GetTrain().VehicleAt(1)->GetCab(), nullptr);
        EXPECT_FALSE(loco->GetCab()->IsViewed());
    });
    world.PostKey('1', true, 0);
    world.PostKey('1', false, 0);
    for (int i = 0; i < 3; ++i) {
        world.PostKey('A', true, 0);
        world.PostKey('A', false, 0);
    }
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        driver->ViewCabs();
        driver->GetTrain().FollowCabs();
        GameCab* cab = driver->GetTrain().VehicleAt(0)->GetCab();
        EXPECT_EQ(driver->GetCameras().GetActive(), DrivingCameraRig::Camera::Interior);
        ASSERT_TRUE(cab->IsViewed());
        const float throttle = driver->GetThrottle();
        EXPECT_GT(throttle, 0.0f);
        EXPECT_NEAR(cab->GetMeshTurn(1), -kThrottleSwing * throttle, 1e-5f);
        drive::DriveView view;
        ASSERT_TRUE(driver->CameraView(view));
        EXPECT_EQ(view.hiddenVehicle, 0);
        EXPECT_EQ(view.cab.size(), 2u);
        EXPECT_FLOAT_EQ(view.nearest, GameCab::kNearest);
        EXPECT_NEAR(view.eye.x, 100.0f - kCabCamera[1], 1e-4f);
        EXPECT_GT(view.target.x, view.eye.x);
        // The interior camera's own place is the cab's eye (where a roaming camera starts from it).
        const WorldCoordinate at = driver->GetCameras().GetInteriorPosition();
        EXPECT_FLOAT_EQ(at.x, view.eye.x);
        EXPECT_FLOAT_EQ(at.z, view.eye.z);
        // The interior camera's turns look round the cab, the pitch held within its limit.
        driver->GetCameras().TurnInterior(1.0f, 5.0f);
        EXPECT_FLOAT_EQ(driver->GetCameras().GetInteriorPitch(), GameCameraRig::kInteriorPitchLimit);
        drive::DriveView turned;
        ASSERT_TRUE(driver->CameraView(turned));
        EXPECT_NEAR(turned.eye.x, view.eye.x, 1e-4f);
        EXPECT_GT(float(turned.target.cellY) * WorldCoordinate::kCellSize + turned.target.y,
                  float(turned.eye.cellY) * WorldCoordinate::kCellSize + turned.eye.y)
            << "turned left, towards +y";
        EXPECT_GT(turned.target.z - turned.eye.z, 0.0f) << "pitched up";
        driver->GetCameras().TurnInterior(std::nanf(""), 0.0f);
        EXPECT_FLOAT_EQ(driver->GetCameras().GetInteriorYaw(), 1.0f);
        driver->GetCameras().TurnInterior(-1.0f, -GameCameraRig::kInteriorPitchLimit);
    });
    // The window's pointer over the handle: find a pixel whose ray meets it, press, drag up, let go.
    int32_t px = -1, py = -1;
    OnWorld(world, [&](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        size_t index = 9;
        GameCab* cab = driver->ViewedCab(index);
        ASSERT_NE(cab, nullptr);
        EXPECT_EQ(index, 0u);
        for (int32_t y = 240; y < 480 && px < 0; y += 4)
            for (int32_t x = 0; x < 640 && px < 0; x += 4) {
                driver->OnPointer(float(x), float(y), 0);
                if (cab->GetHovered()) {
                    px = x;
                    py = y;
                }
            }
    });
    ASSERT_GE(px, 0) << "no pixel shows the handle";
    float before = 0.0f;
    OnWorld(world, [&before](GameSessionWorld& w) {
        before = dynamic_cast<GameDriverModule*>(w.GetModule())->GetThrottle();
    });
    world.PostPointer(px, py, GameInterfaceLayer::kLeftButton);
    world.PostPointer(px, py - 60, GameInterfaceLayer::kLeftButton);
    world.PostPointer(px, py - 60, 0);
    Settle(world);
    OnWorld(world, [before](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        EXPECT_NEAR(driver->GetThrottle(), std::min(1.0f, before + 0.18f), 1e-3f) << "60 pixels up";
    });
    // A right drag over the picture turns the look round the cab (mouse
    // look), a radian for each kLookRadiansPerPixel pixels, as outside.
    float yaw = 0.0f, pitch = 0.0f;
    const auto look = [&] {
        OnWorld(world, [&](GameSessionWorld& w) {
            const GameCameraRig& cameras = dynamic_cast<GameDriverModule*>(w.GetModule())->GetCameras();
            EXPECT_EQ(cameras.GetActive(), DrivingCameraRig::Camera::Interior);
            yaw = cameras.GetInteriorYaw();
            pitch = cameras.GetInteriorPitch();
        });
    };
    look();
    const float yaw0 = yaw, pitch0 = pitch, k = GameDriverPointer::kLookRadiansPerPixel;
    const uint32_t right = GameInterfaceLayer::kRightButton;
    world.PostPointer(320, 300, right);
    world.PostPointer(360, 280, right);
    look();
    EXPECT_NEAR(yaw - yaw0, -40.0f * k, 1e-5f) << "dragged right";
    EXPECT_NEAR(pitch - pitch0, 20.0f * k, 1e-5f) << "and up";
    world.PostPointer(350, 310, right);
    world.PostPointer(350, 310, 0);
    world.PostPointer(300, 200, 0);
    look();
    EXPECT_NEAR(yaw - yaw0, -30.0f * k, 1e-5f) << "then left, and nothing after the release";
    EXPECT_NEAR(pitch - pitch0, -10.0f * k, 1e-5f) << "and down";
    world.PostKey('2', true, 0);
    world.PostKey('2', false, 0);
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        driver->ViewCabs();
        EXPECT_NE(driver->GetCameras().GetActive(), DrivingCameraRig::Camera::Interior);
        EXPECT_FALSE(driver->GetTrain().VehicleAt(0)->GetCab()->IsViewed());
        drive::DriveView view;
        ASSERT_TRUE(driver->CameraView(view));
        EXPECT_TRUE(view.cab.empty());
        EXPECT_EQ(view.hiddenVehicle, -1);
    });
}

// In the tank engine's cab the steam cab's keys work its regulator and
// reverser, a press a step, each held to its range, and the drive is handed
// them; the throttle keys leave the throttle alone (a steam locomotive's
// plant has none). The drive is told which cab is viewed. Outside the cab
// its keys reach no cab.
TEST_F(GameCabTest, TheTankEnginesCabKeysWorkItsRegulatorAndReverser)
{
    Owner owner;
    StillSource drives;
    drives.steam = true;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.SetScreenSize(640, 480); }));
    ASSERT_TRUE(world.Post([](GameWorld& w) { w.LoadMenuUserInterface(""); }));
    ASSERT_TRUE(owner.WaitForLine("Drive the sample route"));
    world.PostKey(VK_RETURN, true, 0);
    world.PostKey(VK_RETURN, false, 0);
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        const GameDrivingVehicle* loco = driver->GetTrain().VehicleAt(0);
        ASSERT_NE(loco, nullptr);
        EXPECT_TRUE(loco->IsSteamLocomotive());
        EXPECT_FALSE(driver->GetTrain().VehicleAt(1)->IsSteamLocomotive());
        ASSERT_NE(loco->GetCab(), nullptr) << "the tank engine's cab is installed";
    });
    world.PostKey('1', true, 0);
    world.PostKey('1', false, 0);
    Settle(world);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        const GameDrivingVehicle* loco = driver->GetTrain().VehicleAt(0);
        driver->ViewCabs();
        EXPECT_EQ(driver->GetCameras().GetActive(), DrivingCameraRig::Camera::Interior);
        EXPECT_EQ(driver->GetCabView(), 0) << "the drive hears the engine from its cab";
        EXPECT_TRUE(loco->GetCab()->IsViewed());
    });
    const auto press = [&](int32_t key, int times) {
        for (int i = 0; i < times; ++i) {
            world.PostKey(key, true, 0);
            world.PostKey(key, false, 0);
        }
        Settle(world);
    };
    const auto held = [&](float& regulator, float& reverser, float& throttle) {
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
            ASSERT_NE(driver, nullptr);
            regulator = driver->GetTrain().GetRegulator();
            reverser = driver->GetTrain().GetSteamReverser();
            throttle = driver->GetThrottle();
            driver->GetTrain().Apply();
        });
    };
    struct Case
    {
        int32_t key;
        int times;
        float regulator, reverser;
    };
    const Case cases[] = {
        {'E', 3, 0.3f, 0.0f},  {'D', 1, 0.2f, 0.0f},   {'D', 5, 0.0f, 0.0f},  {'E', 12, 1.0f, 0.0f},
        {'T', 4, 1.0f, 0.4f},  {'G', 14, 1.0f, -1.0f}, {'T', 10, 1.0f, 0.0f}, {'A', 3, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.key)) + " x" + std::to_string(c.times));
        press(c.key, c.times);
        float regulator = -1.0f, reverser = -2.0f, throttle = -1.0f;
        held(regulator, reverser, throttle);
        EXPECT_NEAR(regulator, c.regulator, 1e-5f);
        EXPECT_NEAR(reverser, c.reverser, 1e-5f);
        EXPECT_FLOAT_EQ(throttle, 0.0f) << "the throttle keys leave a steam locomotive's throttle";
        std::lock_guard<std::mutex> hold(drives.handles->mutex);
        EXPECT_NEAR(drives.handles->regulator, c.regulator, 1e-5f) << "handed to the drive";
        EXPECT_NEAR(drives.handles->reverser, c.reverser, 1e-5f);
    }

    // Outside, no cab takes them.
    press('2', 1);
    OnWorld(world, [](GameSessionWorld& w) {
        auto* driver = dynamic_cast<GameDriverModule*>(w.GetModule());
        ASSERT_NE(driver, nullptr);
        driver->ViewCabs();
        EXPECT_FALSE(driver->GetTrain().VehicleAt(0)->GetCab()->IsViewed());
    });
    {
        std::lock_guard<std::mutex> hold(drives.handles->mutex);
        EXPECT_EQ(drives.handles->cabView, -1) << "and from outside again";
    }
    press('D', 2);
    float regulator = -1.0f, reverser = -2.0f, throttle = -1.0f;
    held(regulator, reverser, throttle);
    EXPECT_FLOAT_EQ(regulator, 1.0f);
}

} // namespace gamecabtest
