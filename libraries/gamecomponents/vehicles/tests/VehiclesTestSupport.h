#pragma once

#include "SpecAssetDatabase.h"

#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpecFactories.h"
#include "precache/PrecacheManager.h"
#include "results/VoskLogContext.h"
#include "specs/MOVehicleAssetSpec.h"
#include "specs/TrackMeshSpecs.h"
#include "state/VehicleRegistry.h"
#include "train/TrainControls.h"
#include "train/TrainWorld.h"
#include "vehicle/MOVehicle.h"
#include "vehicle/oBogey.h"
#include "world/VehicleWorld.h"

#include "EngineSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace vehicletest {

inline constexpr KUID kDiesel{400, 901, 0};
inline constexpr KUID kBogey{400, 902, 0};
inline constexpr KUID kDrivenBogey{400, 903, 0};
inline constexpr KUID kHorn{400, 904, 0};
// A bogey with a wheel animation ("anim.kin": 9 frames at 30 fps) and a wagon on two of them;
// the same driven directly, and a wagon whose front bogey is that one.
inline constexpr KUID kAnimatedBogey{400, 905, 0};
inline constexpr KUID kAnimatedDrivenBogey{400, 906, 0};
inline constexpr KUID kEngineSound{400, 907, 0};
inline constexpr KUID kEngineSoundLoco{400, 917, 0};
// A ramping engine sound ("idle 1.wav" to "idle 3.wav" and "start.wav";
// transitions of 0.2 s, up from levels 0 and 1 in 0.1 and 0.3 s) and a
// locomotive that plays it, with the fixture horn.
inline constexpr KUID kRampSound{400, 908, 0};
inline constexpr KUID kRampLoco{400, 918, 0};
inline constexpr KUID kAnimatedWagon{400, 915, 0};
inline constexpr KUID kAnimatedDrivenWagon{400, 916, 0};
inline constexpr KUID kWagon{400, 910, 0};
// The wagon with two product queues ("sand" of the sand product, "parcels").
inline constexpr KUID kGoodsWagon{400, 919, 0};
inline constexpr KUID kSand{400, 970, 0};
inline constexpr KUID kLoco{400, 911, 0};
inline constexpr KUID kLocoCab{400, 921, 0};
// A locomotive that names no interior, and the built-in cab it is driven from.
inline constexpr KUID kCablessLoco{400, 922, 0};
inline constexpr KUID kEscapingFonts{400, 912, 0};
inline constexpr KUID kMeshed{400, 913, 0};
inline constexpr KUID kSteamLoco{400, 914, 0};
inline constexpr KUID kTrack{400, 920, 0};
// The fixture bogey's rule: on this track its rolling sound is the fixture
// track sound (levels 1, 8 and 20, distances 12 and 300).
inline constexpr KUID kSoundingTrack{400, 981, 0};
inline constexpr KUID kTrackSound{400, 980, 0};
// A spline asset no vehicle runs on (a road), and the default track every stretch without an installed asset runs on.
inline constexpr KUID kRoad{400, 925, 0};
inline constexpr KUID kDefaultTrack{523, 1124, 0};
inline constexpr KUID kPantograph{400, 930, 0};
inline constexpr KUID kTablePantograph{400, 931, 0};
// A steam engine (the trains' fixture plant, 2 cylinders of 2 strokes), its
// engine sound (four piston strokes, the 30 and 60 rpm loops and the smoke
// stack's hiss) and a tank engine of both on a driven and a plain animated bogey.
inline constexpr KUID kSteamEngine{400, 950, 0};
inline constexpr KUID kSteamSound{400, 951, 0};
inline constexpr KUID kChuffingLoco{400, 952, 0};
// A two-part whistle ("horn_start.wav", then "horn_loop.wav" again and
// again) and a three-part chime (the ramping "horn" folder, none here), each
// on a locomotive like the fixture one.
inline constexpr KUID kWhistle{400, 960, 0};
inline constexpr KUID kWhistleLoco{400, 961, 0};
inline constexpr KUID kChime{400, 962, 0};
inline constexpr KUID kChimeLoco{400, 963, 0};

// The traincar data of the fixture vehicles: 5 m either side, bogeys 3 m out.
inline void PutTraincarData(const KUID& kuid)
{
    TagContainer data = TagContainer::MakeNew();
    data.SetFloat(TagContainer::MakeTagName("frontlength"), 5.0f);
    data.SetFloat(TagContainer::MakeTagName("backlength"), 5.0f);
    data.SetFloat(TagContainer::MakeTagName("frontpivot"), 3.0f);
    data.SetFloat(TagContainer::MakeTagName("backpivot"), -3.0f);
    data.SetInt(TagContainer::MakeTagName("bogeycount"), 2);
    KOBMergeCachedAssetSoup(kuid, ".traincar", data);
}

// The precache world the track specs start goes before the program's statics.
class PrecacheWorldCloser final : public ::testing::Environment
{
public:
    void TearDown() override { PrecacheManager::Shutdown(); }
};

// The fixture assets in a database, once per test program.
inline void EnsureVehicleAssets()
{
    static const bool once = [] {
        ::testing::AddGlobalTestEnvironment(new PrecacheWorldCloser);
        vosktest::SpecAssetDatabase& db =
            vosktest::SpecAssetDatabase::Ensure(VOSK_VEHICLES_FIXTURES,
                                                {"diesel", "bogey", "drivenbogey", "horn", "wagon", "loco", "track",
                                                 "interior", "escapingfonts", "meshed", "pantograph", "pantotable",
                                                 "steamloco", "animbogey", "animwagon", "animdrivenbogey", "animdrivenwagon", "road", "defaulttrack", "enginesound", "engineloco", "rampsound", "ramploco", "steamengine", "steamsound", "steamchuff",
                                                 "whistle", "whistleloco", "chime", "chimeloco", "goodswagon", "sand", "bulkgoods", "tracksound", "soundingtrack",
                                                 "cablessloco", "builtincab"},
                                                [](SpecsManager& m) {
                                                    RegisterVehicleSpecFactories(m);
                                                    RegisterMapKindSpecFactories(m);
                                                    RegisterSpecFactories(m);
                                                    // Tracks are spline specs, as the program makes them.
                                                    RegisterTrackMeshSpecFactories(m);
                                                });
        PutTraincarData(kWagon);
        PutTraincarData(kGoodsWagon);
        PutTraincarData(kLoco);
        PutTraincarData(kEngineSoundLoco);
        PutTraincarData(kRampLoco);
        PutTraincarData(kSteamLoco);
        PutTraincarData(kAnimatedWagon);
        PutTraincarData(kAnimatedDrivenWagon);
        PutTraincarData(kChuffingLoco);
        PutTraincarData(kWhistleLoco);
        PutTraincarData(kChimeLoco);
        return db.Ready();
    }();
    ASSERT_TRUE(once);
}

inline WorldCoordinate At(float x, float y, float z = 0.0f)
{
    return WorldCoordinate(0, 0, x, y, z, false);
}

// A stretch of the fixture track between two vertices.
inline uint32_t Lay(WorldCel& cel, uint32_t from, uint32_t to)
{
    const uint32_t id = cel.Connect(from, to);
    if (TrackStretch* stretch = cel.GetTrackStretch(id))
        stretch->SetTrackAsset(kTrack);
    return id;
}

inline SpecReference FindVehicleSpec(const KUID& kuid)
{
    SpecReference spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &IsVehicleSpec, false, false);
    return spec;
}

// A sound of the fake sound manager: its calls as text.
class RecordedSound : public VehicleSound
{
public:
    RecordedSound(std::vector<std::string>& log, std::string tag) : m_log(log), m_tag(std::move(tag)) {}
    void QueueSample(const KUID&, const char* file) override
    {
        ++queued;
        Note(std::string("sample ") + file);
    }
    void Play() override { Note("play"); }
    void Stop() override { Note("stop"); }
    void SetVolume(float v) override { volume = v; }
    void SetPosition(const char* point) override { Note(std::string("at ") + point); }
    void SetDistances(float a, float b) override
    {
        Note("distances " + std::to_string(int(a)) + " " + std::to_string(int(b)));
    }
    void SetPriority(int32_t p) override { Note("priority " + std::to_string(p)); }
    void SetLooping(bool l) override { Note(l ? "loop" : "once"); }
    void SetFrequency(int32_t hz) override { frequency = hz; }
    void FadeIn(int32_t ms) override { Note("fade in " + std::to_string(ms)); }
    void FadeOut(int32_t ms) override { Note("fade out " + std::to_string(ms)); }
    // Queued less those a test says have played out.
    size_t GetQueuedSamples() const override { return queued - std::min(played, queued); }
    float volume = 1.0f;
    int32_t frequency = 0;
    size_t queued = 0;
    size_t played = 0;

private:
    void Note(const std::string& what) { m_log.push_back(m_tag + ": " + what); }
    std::vector<std::string>& m_log;
    std::string m_tag;
};

class RecordingSounds : public VehicleSoundServices
{
public:
    std::unique_ptr<VehicleSound> CreateSound(MOVehicle&, bool positional, const char* tag) override
    {
        log.push_back(std::string(tag) + ": made");
        lastPositional[tag] = positional;
        auto sound = std::make_unique<RecordedSound>(log, tag);
        lastSound = sound.get();
        lastTagged[tag] = sound.get();
        return sound;
    }
    // Every ramping sound is made; its set-up is kept and its targets and updates recorded.
    std::unique_ptr<VehicleRampingSound> CreateRampingSound(MOVehicle&, const VehicleRampSetup& setup) override
    {
        setups.push_back(setup);
        return std::make_unique<RecordedRamp>(*this, setup.index);
    }
    class RecordedRamp : public VehicleRampingSound
    {
    public:
        RecordedRamp(RecordingSounds& owner, int32_t index) : m_owner(owner), m_index(size_t(index))
        {
            ++m_owner.liveRamps[m_index];
        }
        ~RecordedRamp() override { --m_owner.liveRamps[m_index]; }
        void SetTarget(float target) override { m_owner.ramps[m_index] = target; }
        void Update(float dt) override { m_owner.rampSeconds[m_index] += dt; }

    private:
        RecordingSounds& m_owner;
        size_t m_index;
    };
    // Every steam exhaust is made; what it is given each frame is kept.
    std::unique_ptr<VehicleSteamExhaust> CreateSteamExhaust(MOVehicle&, const SpecReference& engineSound) override
    {
        exhaustAssets.push_back(engineSound ? engineSound->GetKUID() : KUID{});
        return std::make_unique<RecordedExhaust>(*this);
    }
    class RecordedExhaust : public VehicleSteamExhaust
    {
    public:
        explicit RecordedExhaust(RecordingSounds& owner) : m_owner(owner) {}
        ~RecordedExhaust() override { ++m_owner.exhaustsGone; }
        void Update(const SteamExhaustState& state) override { m_owner.exhaust.push_back(state); }

    private:
        RecordingSounds& m_owner;
    };
    bool Has(const std::string& line) const
    {
        for (const std::string& l : log)
            if (l == line)
                return true;
        return false;
    }
    std::vector<std::string> log;
    std::vector<VehicleRampSetup> setups;
    // The sound made last, and the last of each tag, while their makers hold them.
    RecordedSound* lastSound = nullptr;
    std::map<std::string, RecordedSound*> lastTagged;
    // Whether the last sound of each tag was made in the world (else at the listener).
    std::map<std::string, bool> lastPositional;
    std::vector<KUID> exhaustAssets;
    std::vector<SteamExhaustState> exhaust;
    int32_t exhaustsGone = 0;
    float ramps[6] = {0, 0, 0, 0, 0, 0};
    float rampSeconds[6] = {0, 0, 0, 0, 0, 0};
    // Ramping sounds made and not yet let go, by index.
    int liveRamps[6] = {0, 0, 0, 0, 0, 0};
};

// A vehicles' world over a test track, recording the messages vehicles post.
// A trains' world whose session and owners a test sets: trains of the
// local player's name are its own, others' are another player's.
class SessionTrains : public TrainWorld
{
public:
    bool IsMultiplayerConnected() const override { return connected; }
    bool IsServer() const override { return server; }
    bool IsLocallyOwned(const TrainControls& train) const override
    {
        return !connected || (!Owner(train).empty() && Owner(train) == local);
    }
    bool IsOwnedByAnotherPlayer(const TrainControls& train) const override
    {
        return connected && !Owner(train).empty() && Owner(train) != local;
    }
    std::string Owner(const TrainControls& train) const
    {
        const auto found = owners.find(&train);
        return found == owners.end() ? std::string() : found->second;
    }
    std::string GetReplicationOwner(const TrainControls& train) const override { return Owner(train); }
    // The vehicles a train's replicated records name by id (none unless set).
    std::map<uint32_t, TrainVehicle*> vehiclesById;
    TrainVehicle* FindVehicle(uint32_t id) const override
    {
        const auto found = vehiclesById.find(id);
        return found == vehiclesById.end() ? nullptr : found->second;
    }
    bool HasAuthority(const TrainControls&) const override { return !connected || authority; }
    // Layers a test hides or locks.
    bool IsLayerVisible(uint8_t layer) const override { return !hiddenLayers.count(layer); }
    bool IsLayerLocked(uint8_t layer) const override { return lockedLayers.count(layer) != 0; }
    std::set<uint8_t> hiddenLayers, lockedLayers;
    void Post(const TrainMessage& message) override { posts.push_back(message.major + "/" + message.minor); }
    std::vector<std::string> posts;
    void SendToServer(TrainControls& train, const char* major, const char* minor, const TagContainer& data) override
    {
        sent.push_back({&train, std::string(major) + "/" + minor, data.GetInt(TagContainer::MakeTagName("id"), -1),
                        data.GetInt(TagContainer::MakeTagName("snd"), -1),
                        data.GetInt(TagContainer::MakeTagName("dir"), -1)});
    }
    struct Sent
    {
        TrainControls* train;
        std::string message;
        int32_t id;
        int32_t snd;
        int32_t dir;
    };
    // A driving camera's moves from an emptied train (emptied, now), and a
    // log a test may share to see the order of a train change's steps.
    void MoveCameraFromEmptiedTrain(TrainControls& emptied, TrainControls& now) override
    {
        cameraMoves.emplace_back(&emptied, &now);
        if (steps)
            steps->push_back("camera");
    }
    std::vector<std::pair<TrainControls*, TrainControls*>> cameraMoves;
    std::vector<std::string>* steps = nullptr;
    bool connected = false;
    bool server = false;
    bool authority = false;
    std::string local = "alice";
    std::map<const TrainControls*, std::string> owners;
    std::vector<Sent> sent;
};

class TestVehicleWorld : public VehicleWorld
{
public:
    explicit TestVehicleWorld(WorldCel* cel, W2WorldState* state = nullptr) : VehicleWorld(state, cel, nullptr, &trains)
    {
        sounds = &soundLog;
    }
    ~TestVehicleWorld() override = default;
    void PostVehicleMessage(MOVehicle& from, const char* minor, bool toSelf) override
    {
        messages.push_back(from.GetName() + " " + minor + (toSelf ? " (self)" : ""));
    }
    TrainControls* NewTrain() { return AdoptTrain(std::make_unique<TrainControls>(trains, 0)); }
    SessionTrains trains;
    RecordingSounds soundLog;
    std::vector<std::string> messages;
};

// A vehicle of a fixture spec on the track, in a train of its own.
inline std::unique_ptr<MOVehicle> MakeVehicle(TestVehicleWorld& world, const KUID& kuid, const Trackpos& at,
                                              const std::string& name)
{
    SpecReference spec = FindVehicleSpec(kuid);
    auto* s = spec.As<MOVehicleAssetSpec>();
    EXPECT_NE(s, nullptr);
    if (!s)
        return nullptr;
    std::unique_ptr<MOVehicle> v(s->CreateVehicle(&world, 2));
    EXPECT_NE(v, nullptr);
    if (!v)
        return nullptr;
    v->SetName(name);
    v->SetPhysicsModel(1);
    v->SetTrackpos(at);
    v->SetTrain(world.NewTrain());
    return v;
}

} // namespace vehicletest
