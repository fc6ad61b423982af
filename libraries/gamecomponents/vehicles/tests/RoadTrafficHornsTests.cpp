// The road cars' horns on a world's sound manager.

#include "SoundManager.h"
#include "SoundManagerOpenAL.h"
#include "TestSupport.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "traffic/RoadTrafficHorns.h"
#include "world/VehicleWorldEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace roadtraffichornstest {

// One straight road along x (a stretch of the id), a crossing on it.
struct OneRoad : RoadNetwork
{
    RoadStretchInfo info;
    std::vector<RoadCrossing> crossings;
    bool GetStretch(int32_t id, RoadStretchInfo& out) const override
    {
        if (id != 1)
            return false;
        out = info;
        return true;
    }
    bool IsShown(int32_t id) const override { return id == 1; }
    bool IsBlocked(int32_t) const override { return false; }
    bool IsExcluded(int32_t) const override { return false; }
    bool Next(int32_t, bool, int32_t&, bool&) const override { return false; }
    void GetCrossings(int32_t id, std::vector<RoadCrossing>& out) const override
    {
        if (id == 1)
            out = crossings;
    }
    void GetPosition(const RoadPos& pos, float offset, float out[3]) const override
    {
        out[0] = pos.along;
        out[1] = 30.0f + offset;
        out[2] = 2.0f;
    }
};

struct NoHold : RoadTrafficWorld
{
    bool GetHoldCars() const override { return false; }
    void SetHoldCars(bool) override {}
};

// The built-in sound asset's files: a folder holding the four horns.
class HornAsset
{
public:
    HornAsset()
    {
        std::filesystem::create_directories(m_folder / "sounds/cars");
        for (int i = 0; i < 4; ++i)
            std::ofstream(m_folder / ("sounds/cars/horn" + std::to_string(i) + ".wav")) << "RIFF";
        m_files = HolvarAssetAccessorFolder::Make(CXString(m_folder.Path().c_str()), CXString("horns"));
    }
    CXAutoReference<HolvarAssetAccessor> Files() const { return m_files; }
    std::string Key(const std::string& file) const
    {
        CXString location;
        m_files->GetLocationString(location);
        return std::string(location.Text()) + ":" + file;
    }

private:
    vosktest::TempFolder m_folder{"vosk-horns"};
    CXAutoReference<HolvarAssetAccessor> m_files;
};

class RoadTrafficHornsTest : public ::testing::Test
{
protected:
    OneRoad road;
    NoHold route;
    HornAsset asset;
    SoundManager manager; // not started: it opens no device and still lists its sounds
    int managerAsked = 0;
    std::vector<KUID> assetsAsked;

    RoadTrafficHorns Horns(bool installed, bool withManager)
    {
        return RoadTrafficHorns(
            [this, withManager]() -> SoundManager* {
                ++managerAsked;
                return withManager ? &manager : nullptr;
            },
            [this, installed](const KUID& kuid) {
                assetsAsked.push_back(kuid);
                return installed ? asset.Files() : CXAutoReference<HolvarAssetAccessor>();
            });
    }
};

// A honk is one positioned sound of the built-in asset's horn file at the
// place given, distances 20 and 80, in the world objects' category, started
// and let go (the list keeps it while it plays). Without the asset installed
// the manager is not even asked for (none is started for nothing); without a
// manager, or without a file, nothing plays.
TEST_F(RoadTrafficHornsTest, AHonkIsOneSoundOfTheBuiltInAssetsFileAtThePlaceGiven)
{
    road.info.length = 500.0f;
    RoadTrafficManager traffic(road, &route, nullptr, 3);
    traffic.ReadRouteSettings(false, {RoadCarSpec{"car", 2.5f, {}}});
    CarObject* car = traffic.SpawnCar(1, 0, false);
    ASSERT_NE(car, nullptr);

    struct Case
    {
        const char* name;
        bool installed;
        bool withManager;
        const char* file;
        size_t sounds;
        int managerAsked;
    };
    const Case cases[] = {
        {"installed", true, true, "sounds/cars/horn2.wav", 1, 1},
        {"not installed", false, true, "sounds/cars/horn0.wav", 0, 0},
        {"no manager", true, false, "sounds/cars/horn1.wav", 0, 1},
        {"no file", true, true, "", 0, 0},
    };
    const WorldCoordinate at(2, -1, 300.5f, 12.25f, 4.0f);
    for (const Case& c : cases) {
        managerAsked = 0;
        assetsAsked.clear();
        const size_t before = manager.GetSoundCount();
        RoadTrafficHorns horns = Horns(c.installed, c.withManager);
        horns.Honk(*car, at, c.file);
        manager.Update();
        const std::vector<SoundManager::Sound*> listed = manager.GetSounds();
        ASSERT_EQ(listed.size(), before + c.sounds) << c.name;
        EXPECT_EQ(managerAsked, c.managerAsked) << c.name;
        ASSERT_EQ(assetsAsked.size(), 1u) << c.name;
        EXPECT_EQ(assetsAsked[0], KUID(570470, 100003, 0)) << c.name;
        if (c.sounds == 0)
            continue;
        auto* sound = static_cast<SoundManagerSoundOpenAL*>(listed.back());
        EXPECT_TRUE(sound->IsPositioned()) << c.name;
        EXPECT_TRUE(sound->IsPlaying()) << c.name;
        EXPECT_FALSE(sound->IsLooping()) << c.name;
        EXPECT_EQ(sound->GetRefCount(), 0) << c.name << ": let go";
        EXPECT_EQ(sound->GetCategory(), 0) << c.name;
        EXPECT_FLOAT_EQ(sound->GetReferenceDistance(), 20.0f) << c.name;
        ASSERT_NE(sound->GetFirstSample(), nullptr) << c.name;
        EXPECT_EQ(std::string(sound->GetFirstSample()->GetKey().TextOrEmpty()), asset.Key(c.file)) << c.name;
        const WorldCoordinate::Vector off = sound->GetPosition().Difference(at);
        EXPECT_EQ(off.x, 0.0f) << c.name;
        EXPECT_EQ(off.y, 0.0f) << c.name;
        EXPECT_EQ(off.z, 0.0f) << c.name;
    }
}

// A car held at a closed crossing honks through the horns: 30 s or more
// after it stopped, one sound of one of the four horn files stands where
// the car stands; while it waits no sound is made.
TEST_F(RoadTrafficHornsTest, AHeldCarsHornPlaysWhereItStands)
{
    road.info.length = 1000.0f;
    road.crossings = {RoadCrossing{500.0f, 41, 2}};
    RoadTrafficHorns horns = Horns(true, true);
    RoadTrafficManager traffic(road, &route, &horns, 5);
    traffic.ReadRouteSettings(false, {RoadCarSpec{"car", 2.5f, {}}});
    CarObject* car = traffic.SpawnCar(1, 0, true);
    ASSERT_NE(car, nullptr);
    double now = 0.0;
    double stoppedAt = -1.0;
    for (int i = 0; i < 4000 && manager.GetSoundCount() == 0; ++i) {
        now += 0.05;
        traffic.Update(0.05f, now, false);
        if (stoppedAt < 0.0 && car->speed == 0.0f)
            stoppedAt = now;
    }
    ASSERT_GT(stoppedAt, 0.0) << "it stops before the crossing";
    ASSERT_EQ(manager.GetSoundCount(), 1u) << "it honked";
    EXPECT_GE(now, stoppedAt + 30.0 - 0.1);
    EXPECT_EQ(car->speed, 0.0f);
    SoundManager::Sound* sound = manager.GetSounds()[0];
    const std::string key = sound->GetFirstSample()->GetKey().TextOrEmpty();
    bool aHorn = false;
    for (int i = 0; i < 4; ++i)
        aHorn = aHorn || key == asset.Key("sounds/cars/horn" + std::to_string(i) + ".wav");
    EXPECT_TRUE(aHorn) << key;
    float metres[3];
    road.GetPosition(car->pos, car->GetTrackOffset(), metres);
    const WorldCoordinate placed = sound->GetPosition();
    EXPECT_NEAR(placed.x, metres[0], 1e-3f);
    EXPECT_NEAR(placed.y, metres[1], 1e-3f);
    EXPECT_NEAR(placed.z, metres[2], 1e-3f);
}

// A plain WAV file: 16-bit mono at 22050 Hz of the given length, a quiet tone.
void WriteWave(const std::filesystem::path& path, double seconds)
{
    const uint32_t frames = uint32_t(seconds * 22050.0), data = frames * 2;
    std::vector<uint8_t> bytes;
    const auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    const auto u16 = [&](uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    text("RIFF");
    u32(36 + data);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    text("data");
    u32(data);
    for (uint32_t i = 0; i < frames; ++i)
        u16(uint16_t(int16_t(i % 50 < 25 ? 3000 : -3000)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// On a machine without a sound device honks do not pile up: each plays its
// horn file's length in silence and leaves the world's list, however many
// there were.
TEST_F(RoadTrafficHornsTest, WithoutADeviceHonksLeaveTheListAfterTheirLength)
{
    vosktest::TempFolder folder("vosk-horns-silent");
    std::filesystem::create_directories(std::filesystem::path(folder.Path()) / "sounds/cars");
    WriteWave(std::filesystem::path(folder.Path()) / "sounds/cars/horn0.wav", 0.2);
    CXAutoReference<HolvarAssetAccessor> files =
        HolvarAssetAccessorFolder::Make(CXString(folder.Path().c_str()), CXString("silent horns"));
    SoundManager silent;
    silent.Start(SoundManager::Output::None);
    ASSERT_TRUE(silent.IsRunning());
    RoadTrafficHorns horns([&]() -> SoundManager* { return &silent; }, [&](const KUID&) { return files; });
    road.info.length = 500.0f;
    RoadTrafficManager traffic(road, &route, nullptr, 3);
    traffic.ReadRouteSettings(false, {RoadCarSpec{"car", 2.5f, {}}});
    CarObject* car = traffic.SpawnCar(1, 0, false);
    ASSERT_NE(car, nullptr);
    for (int i = 0; i < 20; ++i)
        horns.Honk(*car, WorldCoordinate(0, 0, float(i), 0.0f, 0.0f), "sounds/cars/horn0.wav");
    silent.Update();
    EXPECT_EQ(silent.GetSoundCount(), 20u) << "each honk is listed while it plays";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (silent.GetSoundCount() != 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        silent.Update();
    }
    EXPECT_EQ(silent.GetSoundCount(), 0u) << "all played out";
    silent.Shutdown();
}

} // namespace roadtraffichornstest
