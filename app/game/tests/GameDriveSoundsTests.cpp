// The drive's sounds in the game window's driving module, over a database of
// the sample content: the installation's horn key sounds the driven train's
// horn on the drive world's sound manager.

#include "GameWorldThread.h"
#include "GameDriverModule.h"
#include "GameSessionWorld.h"

#include "AppMapObjects.h"
#include "AppWorldEnvironment.h"
#include "DriveRun.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "SoundManager.h"
#include "SoundManagerOpenAL.h"
#include "Win32.h"
#include "precache/PrecacheManager.h"
#include "state/W2WorldState.h"
#include "world/GSOWorldSoundMember.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace gamedrivesoundstest {

using namespace game;
using gametest::OnWorld;

// Sounds go to OpenAL Soft's silent output (unless the run chooses another);
// set before any device opens.
const bool g_silentOutput = (setenv("ALSOFT_DRIVERS", "null", 0), true);

const KUID kDiesel(-1, 990004, 127);

// The sample session's drive, its picture looking at the diesel after every
// step so that the train's bodies (which carry its sounds) are made.
class HeardDrive final : public GameDrive
{
public:
    bool Load(std::string& error) { return m_session.Load(drive::DriveRequest(), error); }

    void Step(float seconds) override
    {
        m_session.Step(seconds);
        for (const drive::DriveVehicleView& v : m_session.TrainVehicles())
            if (v.kuid == kDiesel)
                m_session.ShowFrom(v.front);
    }
    void SetThrottle(float throttle) override { m_session.SetThrottle(throttle); }
    void SetReverser(int32_t reverser) override { m_session.SetReverser(reverser); }
    void SetBrake(bool on) override { m_session.SetBrake(on); }
    void SoundHorn(bool on) override { m_session.SoundHorn(on); }
    double TrackDistance() const override { return m_session.TrackDistance(); }
    float Speed() const override { return m_session.Speed(); }
    bool Derailed() const override { return m_session.Derailed(); }
    std::vector<drive::DriveVehicleView> Vehicles() const override { return m_session.TrainVehicles(); }
    bool Draw(drive::DrivePicture&, std::string& error) override
    {
        error = "no picture";
        return false;
    }
    drive::DriveSession& Session() { return m_session; }

private:
    drive::DriveSession m_session;
};

// The installation's driver keys over the sample session.
class HeardSource final : public GameDriveSource
{
public:
    std::unique_ptr<GameDrive> Open(int32_t, int32_t, std::string& error) override
    {
        auto opened = std::make_unique<HeardDrive>();
        if (!opened->Load(error))
            return nullptr;
        return opened;
    }
    std::vector<KeyboardMap::KeyBinding> DriverKeys() override
    {
        std::ifstream in(std::string(VOSK_RESOURCES_DIR) + "/Interface/DriverKeys.txt", std::ios::binary);
        return ParseKeyBindings(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
};

class Owner final : public GameWorldOwner
{
public:
    void PostToOwner(const std::string&, const std::string&) override {}
    void Present(GameFrame) override {}
};

std::string Localise(const std::string& key)
{
    return key;
}

// The horns the driven train's vehicles started on the drive world's sound
// manager: how many are listed and how many of them play the file.
struct Horns
{
    size_t listed = 0;
    size_t playingFile = 0;
};

Horns HornsOf(drive::DriveSession& session, const std::string& file)
{
    Horns horns;
    EXPECT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
        SoundManager* manager = sounds && sounds->IsStarted() ? sounds->GetStartedManager() : nullptr;
        if (!manager)
            return;
        for (SoundManager::Sound* listed : manager->GetSounds()) {
            if (std::string(listed->GetTag().TextOrEmpty()).rfind("MOVehicle::StartHorn", 0) != 0)
                continue;
            ++horns.listed;
            auto* sound = static_cast<SoundManagerSoundOpenAL*>(listed);
            const auto* sample = sound->GetFirstSample();
            const std::string key = sample ? sample->GetKey().TextOrEmpty() : "";
            if (sound->IsPlaying() && key.size() >= file.size() && key.compare(key.size() - file.size(), file.size(), file) == 0)
                ++horns.playingFile;
        }
    }));
    return horns;
}

class GameDriveSoundsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ready = vosktest::SampleDriveContentInstalled();
        InstallMapObjectServices();
        InstallWorldEnvironment();
    }
    static void TearDownTestSuite() { PrecacheManager::ResetForTests(); }
    void SetUp() override { ASSERT_TRUE(s_ready); }

    static inline bool s_ready = false;
};

// The driver's "h" key sounds the driven train's horn: a press starts one
// horn of the diesel's own horn file, held it stays the one horn; the
// release reaches the drive too, so that the next press sounds the horn
// anew while the first plain horn still plays out.
TEST_F(GameDriveSoundsTest, TheHornKeySoundsTheDrivenTrainsHornOnceAPress)
{
    Owner owner;
    HeardSource drives;
    GameSessionWorld world(owner, drives, &Localise);
    ASSERT_TRUE(world.Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).StartDrive(); }));
    HeardDrive* heard = nullptr;
    const auto step = [&](int32_t frames) {
        OnWorld(world, [&](GameSessionWorld& w) {
            auto* module = dynamic_cast<GameDriverModule*>(w.GetModule());
            ASSERT_NE(module, nullptr);
            heard = static_cast<HeardDrive*>(&module->GetDrive());
            for (int32_t i = 0; i < frames; ++i)
                module->Step(drive::kDriveStepSeconds);
        });
    };
    step(30);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(HornsOf(heard->Session(), "horn.wav").listed, 0u) << "no horn before the key";

    world.PostKey('H', true, 0);
    step(3);
    Horns pressed = HornsOf(heard->Session(), "horn.wav");
    EXPECT_EQ(pressed.listed, 1u) << "the diesel's horn alone: the wagons have none";
    EXPECT_EQ(pressed.playingFile, 1u);
    // Held: the key repeats, the horn is not started again.
    world.PostKey('H', true, 0);
    step(3);
    EXPECT_EQ(HornsOf(heard->Session(), "horn.wav").listed, 1u);

    world.PostKey('H', false, 0);
    step(6);
    world.PostKey('H', true, 0);
    step(3);
    const Horns again = HornsOf(heard->Session(), "horn.wav");
    EXPECT_EQ(again.listed, 2u) << "let go, pressed again: a second horn while the first plays out";
    EXPECT_EQ(again.playingFile, 2u);
    world.PostKey('H', false, 0);
    step(1);
}

} // namespace gamedrivesoundstest
