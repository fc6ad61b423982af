#include "AppWorldEnvironment.h"
#include "AppWorldScripts.h"

#include "MapKindsTestSupport.h"
#include "PostedJobSupport.h"
#include "ScriptCompileSupport.h"
#include "SoundManager.h"
#include "SoundScriptObject.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderables/W2AttachmentPointSnapshot.h"
#include "ThreeAssetFixture.h"
#include "VehiclesTestSupport.h"
#include "WorldScriptProbe.h"
#include "WorldScriptStandIns.h"
#include "asset/GSOAsset.h"
#include "context/GSLog.h"
#include "environment/FXEnvironmental.h"
#include "objects/MapKindBase.h"
#include "manager/KOBSpecLookup.h"
#include "objects/MapKindSpec.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldState.h"
#include "time/TTimeDate.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldSoundMember.h"
#include "state/WorldClock.h"
#include "persistence/W2EnvironmentFiles.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace appworldenvironment {

// Sounds of this program go to OpenAL Soft's silent output (unless the run
// chooses another); set before any device opens.
const bool g_silentOutput = (setenv("ALSOFT_DRIVERS", "null", 0), true);

const std::vector<vosktest::ScriptLibraries::Source> kSources = worldscripttest::WithStandIns({
    {"environmentprobe.gs", R"(
include "world.gs"
game class EnvironmentProbe isclass GameObject {
  public void SetTime(float time) { World.SetGameTime(time); }
  public float Time() { return World.GetGameTime(); }
  public void SetDate(int year, int month, int day) { World.SetGameDate(year, month, day); }
  public int Year() { return World.GetGameYear(); }
  public int Month() { return World.GetGameMonth(); }
  public int Day() { return World.GetGameDate(); }
  public float Season() { return World.GetGameSeason(); }
  public void SetRate(int index) { World.SetGameTimeRate(index); }
  public void SetWeather(int type, int changeability) { World.SetWeather(type, changeability); }
  public int WeatherType() { return World.GetWeatherType(); }
  public int Changeability() { return World.GetWeatherChangeability(); }
  public float Play(Asset asset, float volume) { return World.PlaySound(asset, "/Sounds/Blast.WAV", volume, 0.5, 100.0, null, "", false); }
  public float PlayMissing(Asset asset) { return World.PlaySound(asset, "sounds/none.wav", 1.0, 1.0, 100.0, null, "", false); }
  public float PlayAt(Asset asset, GameObject target) { return World.PlaySound(asset, "sounds/blast.wav", 1.0, 1.0, 100.0, target, "", false); }
  public float PlayAtHorn(Asset asset, GameObject target) { return World.PlaySound(asset, "sounds/blast.wav", 0.25, 0.5, 100.0, target, "a.horn", false); }
};
)"},
});

// A game object with meshes: its own attachment point and one named "a.horn".
struct MeshedTarget final : GSRuntime::GSGameObject, SoundScriptOwner
{
    W2AttachmentPoint* GetAttachmentPoint() override { return &own; }
    W2AttachmentPoint* FindAttachmentPoint(const char* name) override
    {
        return std::string(name) == "a.horn" ? &horn : nullptr;
    }
    W2AttachmentPoint own, horn;
};

// Collects the script log while alive, for calls that fail on purpose (the
// libraries' own check of the log stops meanwhile).
struct ScriptLog
{
    ScriptLog()
    {
        Lines().clear();
        GSSetLogCallback([](const char* text) { Lines().push_back(text); });
    }
    ~ScriptLog() { GSSetLogCallback(nullptr); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static bool Has(const std::string& text)
    {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

class AppWorldEnvironment : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSOWorld::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        s_scripts = new vosktest::ScriptLibraries("wiring-environment", kSources, worldscripttest::Installed(),
                                                  worldscripttest::CompileOrder({"environmentprobe"}));
        InstallWorldScripts();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        m_probe.cls = vosktest::ScriptLibraries::Find("environmentprobe.gsl", "EnvironmentProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
};

vosktest::ScriptLibraries* AppWorldEnvironment::s_scripts = nullptr;

// A world's scripts set its environment's weather and read it back: each
// type's rain or snow level takes effect at once, with the changeability's
// rate on the level that is set; an unknown type clears both, an unknown
// changeability moves nothing.
TEST_F(AppWorldEnvironment, ScriptsSetTheWorldsWeatherAndReadItBack)
{
    struct Case
    {
        int32_t type, changeability;
        int32_t readType, readChangeability;
        float rain, snow, rainRate, snowRate;
    };
    const Case cases[] = {
        {6, 2, 6, 2, 0.0f, 0.5f, 0.0f, 1.0f / 30.0f},
        {0, 1, 0, 1, 0.0001f, 0.0f, 1.0f / 180.0f, 0.0f},
        {3, 0, 3, 0, 0.6f, 0.0f, 0.0f, 0.0f},
        {4, 5, 4, 0, 1.0f, 0.0f, 0.0f, 0.0f},
        {7, 1, 7, 1, 0.0f, 1.0f, 0.0f, 1.0f / 180.0f},
        {9, 2, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    std::vector<std::vector<int32_t>> read;
    std::vector<std::vector<float>> levels;
    bool hasEnvironment = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("WeatherWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            FXEnvironmental* environment = FindWorldEnvironment(world);
            hasEnvironment = environment != nullptr;
            if (!environment || !m_probe.Start(world))
                return;
            for (const Case& c : cases) {
                EXPECT_TRUE(m_probe.Run("$void@EnvironmentProbe::SetWeather(int,int)", c.type, c.changeability));
                read.push_back({m_probe.Int("$int@EnvironmentProbe::WeatherType()"),
                                m_probe.Int("$int@EnvironmentProbe::Changeability()")});
                levels.push_back({environment->rain.position, environment->snow.position, environment->rain.rate,
                                  environment->snow.rate});
            }
            m_probe.Stop();
        }));
    }
    ASSERT_TRUE(hasEnvironment);
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(read[i], (std::vector<int32_t>{c.readType, c.readChangeability})) << "type " << c.type;
        EXPECT_FLOAT_EQ(levels[i][0], c.rain) << "type " << c.type;
        EXPECT_FLOAT_EQ(levels[i][1], c.snow) << "type " << c.type;
        EXPECT_FLOAT_EQ(levels[i][2], c.rainRate) << "type " << c.type;
        EXPECT_FLOAT_EQ(levels[i][3], c.snowRate) << "type " << c.type;
    }
}

// The time of day a script sets is a fraction of a day (whole days dropped,
// negative times counted back from midnight); a date sets the environment's
// calendar and season; the time rate a script picks moves the time on with
// the world's frames, and a world whose clock does not run holds it.
TEST_F(AppWorldEnvironment, ScriptsSetTheWorldsTimeDateAndRateWhichItsFramesFollow)
{
    std::vector<float> times;
    std::vector<int32_t> date;
    float season = -1.0f, environmentSeason = -2.0f;
    int64_t environmentDate = 0;
    float afterFrame = -1.0f, afterHeldFrame = -1.0f;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TimeWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            FXEnvironmental* environment = FindWorldEnvironment(world);
            if (!environment || !m_probe.Start(world))
                return ADD_FAILURE() << "no environment or probe";
            for (double t : {1.75, 2.0, -0.25, 0.5}) {
                EXPECT_TRUE(m_probe.Run("$void@EnvironmentProbe::SetTime(float)", t));
                times.push_back(m_probe.Float("$float@EnvironmentProbe::Time()"));
            }
            EXPECT_TRUE(m_probe.Run("$void@EnvironmentProbe::SetDate(int,int,int)", 2015, 6, 14));
            date = {m_probe.Int("$int@EnvironmentProbe::Year()"), m_probe.Int("$int@EnvironmentProbe::Month()"),
                    m_probe.Int("$int@EnvironmentProbe::Day()")};
            season = m_probe.Float("$float@EnvironmentProbe::Season()");
            environmentSeason = environment->season;
            environmentDate = environment->date;

            // Index 14: 1440 game seconds a second, a day in a minute.
            m_probe.WithInt("$void@EnvironmentProbe::SetRate(int)", 14);
            EXPECT_TRUE(m_probe.Run("$void@EnvironmentProbe::SetTime(float)", 0.25));
            world.UpdateInFence(15.0f, 1);
            world.UpdateOutsideFence(15.0f, 1);
            afterFrame = m_probe.Float("$float@EnvironmentProbe::Time()");
            // A world whose clock stands still (paused) holds its time.
            world.GetWorldClock()->AddPauser(this);
            world.UpdateInFence(15.0f, 2);
            world.UpdateOutsideFence(15.0f, 2);
            afterHeldFrame = m_probe.Float("$float@EnvironmentProbe::Time()");
            world.GetWorldClock()->RemovePauser(this);
            m_probe.Stop();
        }));
    }
    EXPECT_EQ(times, (std::vector<float>{0.75f, 0.0f, 0.75f, 0.5f}));
    EXPECT_EQ(date, (std::vector<int32_t>{2015, 6, 14}));
    TTimeDate expected;
    expected.SetDate(2015, 6, 14);
    EXPECT_EQ(environmentDate, expected.DateToTime64());
    // The season follows the date: June's middle, on the equator.
    EXPECT_FLOAT_EQ(season, environmentSeason);
    EXPECT_NEAR(season, 5.0f / 12.0f + 14.0f / 372.0f + 1.0f / 12.0f, 1e-5f);
    // A quarter of a day on: 15 s at a day a minute.
    EXPECT_NEAR(afterFrame, 0.5f, 1e-4f);
    EXPECT_NEAR(afterHeldFrame, afterFrame, 1e-6f);
}

// A script plays a file of an installed asset through the world's sound
// manager, which starts with that first sound: the sound is listed with the
// asset file's sample at the volume held to 1, and the script hears 10. A
// missing file and a map object without meshes play nothing.
TEST_F(AppWorldEnvironment, AScriptPlaysAnAssetsSoundThroughTheWorldsSoundManager)
{
    vehicletest::EnsureVehicleAssets();
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    // A sound asset with one file, installed beside the vehicles' fixtures
    // once for the program (the database keeps it for later rounds).
    const KUID blast(400, 985, 0);
    static const KUID installed = [] {
        vosktest::TempFolder copy("wiring-blast");
        std::filesystem::copy(std::string(VOSK_WIRING_FIXTURES) + "/blastsound", copy.Path(),
                              std::filesystem::copy_options::recursive);
        const KUID kuid = vosktest::InstallFixtureFolder(copy.Path());
        KOBInvalidateSpecResolution();
        return kuid;
    }();
    ASSERT_EQ(installed, blast);
    kindstest::SpecMaker specs;
    MapKindSpec* hutSpec = MapKindSpec::Of(specs.Make("kind \"scenery\"\ntrackside 0\n"));
    ASSERT_NE(hutSpec, nullptr);
    std::unique_ptr<MapKindBase> hut(static_cast<MapKindBase*>(hutSpec->ConstructObject(nullptr)));
    ASSERT_NE(hut, nullptr);

    bool startedBefore = true, startedAfter = false;
    float played = 0.0f, missing = -1.0f, meshless = -1.0f;
    size_t soundsAfterPlay = 0, soundsAfterFailures = 0;
    float volume = 0.0f;
    std::string sampleKey;
    bool missingLogged = false;
    float positioned = 0.0f, placedDistance = 0.0f, placedVolume = 0.0f;
    SoundManager::Sound* placed = nullptr;
    size_t snapshots = 0;
    uint32_t framesCaptured = 0;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("SoundWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldSoundMember* sounds = GSOWorldSoundMember::Find(world);
            if (!sounds || !m_probe.Start(world))
                return ADD_FAILURE() << "no sound part or probe";
            startedBefore = sounds->IsStarted();
            const auto asset = [&] { return GSOAsset::ScriptAsset(m_probe.context, blast); };
            EXPECT_TRUE(m_probe.Run("$float@EnvironmentProbe::Play(Asset,float)", &played, asset(), 2.0));
            startedAfter = sounds->IsStarted();
            SoundManager* manager = GetWorldSoundManager(world);
            if (!manager)
                return ADD_FAILURE() << "no manager";
            std::vector<SoundManager::Sound*> listed = manager->GetSounds();
            soundsAfterPlay = listed.size();
            if (listed.size() == 1) {
                volume = listed[0]->GetVolume();
                if (SoundManager::Sample* sample = listed[0]->GetFirstSample())
                    sampleKey = sample->GetKey().TextOrEmpty();
            }
            {
                ScriptLog log;
                m_probe.Run("$float@EnvironmentProbe::PlayMissing(Asset)", &missing, asset());
                missingLogged = ScriptLog::Has("World.PlaySound> Unable to play specified sound file.");
            }
            GSRuntime::GSClass* mapObjectClass = vosktest::ScriptLibraries::Find("mapobject.gsl", "MapObject");
            if (mapObjectClass && hut->SetScriptClass(mapObjectClass, m_probe.context) &&
                m_probe.context->router->AddNode(hut.get())) {
                ScriptLog log;
                EXPECT_TRUE(m_probe.Run("$float@EnvironmentProbe::PlayAt(Asset,GameObject)", &meshless, asset(),
                                        vosktest::ScriptLibraries::Arg(hut.get())));
                m_probe.context->router->RemoveNode(hut.get());
            }
            soundsAfterFailures = manager->GetSounds().size();

            // At a named point of an object with meshes: a positional sound
            // following that point, whose state the world's frames capture.
            MeshedTarget meshed;
            if (mapObjectClass && meshed.SetScriptClass(mapObjectClass, m_probe.context) &&
                m_probe.context->router->AddNode(&meshed)) {
                EXPECT_TRUE(m_probe.Run("$float@EnvironmentProbe::PlayAtHorn(Asset,GameObject)", &positioned,
                                        asset(), vosktest::ScriptLibraries::Arg(&meshed)));
                for (SoundManager::Sound* sound : manager->GetSounds())
                    if (listed.empty() || sound != listed[0])
                        placed = sound;
                if (placed) {
                    placedDistance = placed->GetReferenceDistance();
                    placedVolume = placed->GetVolume();
                }
                snapshots = W2AttachmentPointSnapshot::CountForWorld(sounds->GetRenderWorld());
                // The frame's pass may end sounds that have played out.
                const uint32_t frame = sounds->GetFrame();
                world.UpdateInFence(0.1f, 1);
                world.UpdateOutsideFence(0.1f, 1);
                framesCaptured = sounds->GetFrame() - frame;
                m_probe.context->router->RemoveNode(&meshed);
            }
            m_probe.Stop();
        }));
    }
    EXPECT_FALSE(startedBefore);
    EXPECT_TRUE(startedAfter);
    EXPECT_FLOAT_EQ(played, 10.0f);
    EXPECT_EQ(soundsAfterPlay, 1u);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_NE(sampleKey.find(":sounds/blast.wav"), std::string::npos) << sampleKey;
    EXPECT_TRUE(missingLogged);
    EXPECT_FLOAT_EQ(meshless, 0.0f);
    EXPECT_EQ(soundsAfterFailures, 1u);
    EXPECT_FLOAT_EQ(positioned, 10.0f);
    EXPECT_NE(placed, nullptr);
    EXPECT_FLOAT_EQ(placedDistance, 1.0f) << "held to a metre";
    EXPECT_FLOAT_EQ(placedVolume, 0.25f);
    EXPECT_EQ(snapshots, 1u);
    EXPECT_EQ(framesCaptured, 1u);
}

// Heavy rain starts the environment's rain sound, a loop of the built-in
// ambient asset on the world's sound manager at the rain's volume; clear
// weather stops it.
TEST_F(AppWorldEnvironment, RainPlaysTheAmbientRainSoundThroughTheWorldsSoundManager)
{
    vehicletest::EnsureVehicleAssets();
    // Installed once a program (the sample content holds the same asset).
    SpecReference installed;
    KUID ambient(570470, 100003, 0);
    KOBGetSpecFromAsset(installed, nullptr, ambient, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
    if (!installed.Get()) {
        vosktest::TempFolder copy("wiring-ambient");
        std::filesystem::copy(std::string(VOSK_WIRING_FIXTURES) + "/ambientsounds", copy.Path(),
                              std::filesystem::copy_options::recursive);
        ASSERT_EQ(vosktest::InstallFixtureFolder(copy.Path()), KUID(570470, 100003, 0));
        KOBInvalidateSpecResolution();
    }
    bool before = true, raining = false, cleared = true;
    size_t sounds = 0;
    float volume = 0.0f;
    std::string sampleKey;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("RainyWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            FXEnvironmental* environment = FindWorldEnvironment(world);
            if (!environment || !m_probe.Start(world))
                return ADD_FAILURE() << "no environment or probe";
            const auto frame = [&] {
                world.UpdateInFence(0.1f, 1);
                world.UpdateOutsideFence(0.1f, 1);
            };
            frame();
            before = environment->HasRainSound();
            EXPECT_TRUE(m_probe.Run("$void@EnvironmentProbe::SetWeather(int,int)", 4, 0));
            frame();
            raining = environment->HasRainSound();
            if (SoundManager* manager = GetWorldSoundManager(world)) {
                std::vector<SoundManager::Sound*> listed = manager->GetSounds();
                sounds = listed.size();
                if (!listed.empty()) {
                    volume = listed[0]->GetVolume();
                    if (SoundManager::Sample* sample = listed[0]->GetFirstSample())
                        sampleKey = sample->GetKey().TextOrEmpty();
                }
            }
            EXPECT_TRUE(m_probe.Run("$void@EnvironmentProbe::SetWeather(int,int)", 0, 0));
            frame();
            cleared = environment->HasRainSound();
            m_probe.Stop();
        }));
    }
    EXPECT_FALSE(before);
    EXPECT_TRUE(raining);
    EXPECT_EQ(sounds, 1u);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_NE(sampleKey.find("sounds/rain/idle 2.wav"), std::string::npos) << sampleKey;
    EXPECT_FALSE(cleared);
}

// A world's environment goes into a session's (and a saved game's) block
// and comes back from it into another world: the date (with its season),
// the wind and the snow line, 20 bytes behind a version of 0. A block
// marked -1 is refused and changes nothing. The season follows the route's
// latitude: half a year apart on either side of the equator.
TEST_F(AppWorldEnvironment, TheEnvironmentIsSavedWithTheSessionAndLoadedBack)
{
    // 15 March 2026, noon.
    const int64_t march = 1773576000;
    std::vector<uint8_t> saved;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("SavingWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            FXEnvironmental* environment = FindWorldEnvironment(world);
            if (!environment)
                return ADD_FAILURE() << "no environment";
            environment->SetDate(march);
            environment->windStrength = 0.8f;
            environment->snowLineHeight = 1200.0f;
            CXStreamDynamicBuffer block;
            W2EnvironmentFiles::Get().SaveState(world, block);
            saved.assign(block.GetData(), block.GetData() + block.GetSize());
        }));
    }
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(saved[0], 0u);
    int64_t date = 0;
    float wind = 0.0f, line = 0.0f, season = -1.0f, north = -1.0f, south = -1.0f;
    bool refused = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("LoadingWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            FXEnvironmental* environment = FindWorldEnvironment(world);
            if (!environment)
                return ADD_FAILURE() << "no environment";
            CXStreamDynamicBuffer marked;
            const int32_t none = -1;
            marked.Write(&none, sizeof none);
            marked.Write(saved.data() + 4, saved.size() - 4);
            marked.Seek(0, 0);
            W2EnvironmentFiles::Get().LoadState(world, marked);
            refused = environment->date == 0 && environment->windStrength == 0.5f;
            CXStreamDynamicBuffer block;
            block.Write(saved.data(), saved.size());
            block.Seek(0, 0);
            W2EnvironmentFiles::Get().LoadState(world, block);
            date = environment->date;
            wind = environment->windStrength;
            line = environment->snowLineHeight;
            season = environment->season;
            W2EnvironmentFiles::Get().UpdateSeason(world, 52.0);
            north = environment->season;
            W2EnvironmentFiles::Get().UpdateSeason(world, -34.0);
            south = environment->season;
        }));
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(date, march);
    EXPECT_FLOAT_EQ(wind, 0.8f);
    EXPECT_FLOAT_EQ(line, 1200.0f);
    EXPECT_GT(season, 0.0f);
    EXPECT_NEAR(std::fmod(north - south + 1.0f, 1.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(south, season, 1e-6f);
}

} // namespace appworldenvironment
