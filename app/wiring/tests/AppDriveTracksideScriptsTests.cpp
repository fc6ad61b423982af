// The railway beside the track in a drive whose world runs the program's
// scripts: the signals, junction levers, track mark and trigger the sample
// route's own objects file places start their scripts as the route loads
// (their kinds' classes, Init run with their assets) and join the world's
// router, so a script finds them by their names (Router.GetGameObject) and
// calls their natives: a signal's state and whether it is distant, a
// lever's state and speed limit, set from the script too. A signal shows
// the state its script's logic answers.

#include "AppWorldScripts.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "DriverCommandScriptsSupport.h"
#include "SpecAssetDatabase.h"
#include "WorldScriptProbe.h"

#include "menu/GSOMenu.h"
#include "soup/GSOSoup.h"
#include "items/WorldList.h"
#include "junctions/MOJunction.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOTurntable.h"
#include "script/DriverScriptNatives.h"
#include "script/TrackScriptNatives.h"
#include "signals/MOSignal.h"
#include "signals/MOSignalAssetSpec.h"
#include "signals/MOSignalBlockLogic.h"
#include "state/W2WorldState.h"
#include "trackside/MOTrackside.h"
#include "values/GSString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace appdrivetracksidescripts {

// The kinds' classes with the natives this suite calls; a map object's Init
// marks it started.
std::vector<vosktest::ScriptLibraries::Source> Sources()
{
    const std::vector<vosktest::ScriptLibraries::Source> own = {
        {"mapobject.gs", R"(
include "gs.gs"
include "asset.gs"
game class MapObject isclass GameObject {
  public bool started;
  public void Init(Asset asset) { started = true; }
};
)"},
        {"trackside.gs", R"(
include "mapobject.gs"
game class Trackside isclass MapObject {
  public native int GetSignalState(void);
  public native float GetSpeedLimit(void);
  public native void SetSpeedLimit(float limit);
};
)"},
        // The installed shape: the junction's natives a class of their own,
        // the lever's class a trackside object and a junction both.
        {"junctionbase.gs", R"(
include "gs.gs"
class JunctionBase {
  public native bool SetDirection(int direction);
  public native int GetDirection(void);
  public native void ToggleJunction(void);
  public native GameObject GetGameObject(void);
  public void UserRequestToggle(void) { ToggleJunction(); }
};
)"},
        {"junction.gs", R"(
include "trackside.gs"
include "junctionbase.gs"
game class Junction isclass Trackside, JunctionBase {
  public int toggles;
  // A user's click counted, then the junction thrown.
  public void UserRequestToggle(void) { toggles = toggles + 1; ToggleJunction(); }
};
)"},
        // The logic answers the soup it was handed: null (no state, as the
        // installed class answers) until it is handed one.
        {"signal.gs", R"(
include "trackside.gs"
include "soup.gs"
game class Signal isclass Trackside {
  public native bool GetIsDistant(void);
  public native void ForceUpdate(void);
  public Soup decided;
  public Soup PerformLogic(void) { return decided; }
};
)"},
        {"crossing.gs", "include \"scenerywithtrack.gs\"\ngame class Crossing isclass SceneryWithTrack {};\n"},
        {"turntable.gs", "include \"scenerywithtrack.gs\"\ngame class Turntable isclass SceneryWithTrack {};\n"},
        {"trackmark.gs", "include \"trackside.gs\"\ngame class TrackMark isclass Trackside {};\n"},
        {"trigger.gs", "include \"trackside.gs\"\ngame class Trigger isclass Trackside {};\n"},
        {"tracksideprobe.gs", R"(
include "signal.gs"
include "junction.gs"
include "trackmark.gs"
include "trigger.gs"
include "crossing.gs"
include "turntable.gs"
game class TracksideProbe isclass GameObject {
  // -9 when the name finds no started object of the kind.
  public int SignalState(string name) {
    Signal s = cast<Signal> Router.GetGameObject(name);
    if (!s or !s.started) return -9;
    return s.GetSignalState();
  }
  public int Distant(string name) {
    Signal s = cast<Signal> Router.GetGameObject(name);
    if (!s or !s.started) return -9;
    if (s.GetIsDistant()) return 1;
    return 0;
  }
  // The signal's logic answers the soup from its next run on.
  public int Decide(string name, Soup answer) {
    Signal s = cast<Signal> Router.GetGameObject(name);
    if (!s or !s.started) return -9;
    s.decided = answer;
    s.ForceUpdate();
    return 1;
  }
  public int LeverState(string name) {
    Junction j = cast<Junction> Router.GetGameObject(name);
    if (!j or !j.started) return -9;
    return j.GetSignalState();
  }
  // The limit set, read back in whole km/h (-9: no lever of the name).
  public int Limit(string name, float limit) {
    Junction j = cast<Junction> Router.GetGameObject(name);
    if (!j or !j.started) return -9;
    j.SetSpeedLimit(limit);
    return (int)(j.GetSpeedLimit() * 3.6 + 0.5);
  }
  // The lever's own junction, through the lever (-9: no lever of the name).
  public int Direction(string name) {
    Junction j = cast<Junction> Router.GetGameObject(name);
    if (!j or !j.started) return -9;
    return j.GetDirection();
  }
  public int Throw(string name) {
    Junction j = cast<Junction> Router.GetGameObject(name);
    if (!j or !j.started) return -9;
    j.ToggleJunction();
    return j.GetDirection();
  }
  // -8: the junction refused the direction.
  public int SetTo(string name, int direction) {
    Junction j = cast<Junction> Router.GetGameObject(name);
    if (!j or !j.started) return -9;
    if (!j.SetDirection(direction)) return -8;
    return j.GetDirection();
  }
  // Held as a JunctionBase, the junction's game object is the lever.
  public int BaseObject(string name) {
    Junction j = cast<Junction> Router.GetGameObject(name);
    if (!j or !j.started) return -9;
    JunctionBase b = j;
    GameObject o = b.GetGameObject();
    if (!o) return -8;
    return o.GetId();
  }
  public int Toggles(string name) {
    Junction j = cast<Junction> Router.GetGameObject(name);
    if (!j or !j.started) return -9;
    return j.toggles;
  }
  public int Scenery(string name) {
    SceneryWithTrack s = cast<SceneryWithTrack> Router.GetGameObject(name);
    if (!s or !s.started) return -9;
    return s.GetId();
  }
  public int Mark(string name) {
    Trackside t = cast<Trackside> Router.GetGameObject(name);
    if (!t or !t.started) return -9;
    return t.GetId();
  }
};
)"},
    };
    std::set<std::string> replaced;
    for (const auto& source : own)
        replaced.insert(source.first);
    std::vector<vosktest::ScriptLibraries::Source> sources;
    for (const auto& source : wiringtest::DriverCommandSources({}))
        if (!replaced.count(source.first))
            sources.push_back(source);
    sources.insert(sources.end(), own.begin(), own.end());
    return sources;
}

// The kinds' classes right after the map object's, the probe last.
std::vector<const char*> CompileOrder()
{
    const std::set<std::string> moved = {"trackside", "junctionbase", "junction", "signal", "trackmark", "trigger"};
    std::vector<const char*> order;
    for (const char* name : wiringtest::DriverCommandCompileOrder({"tracksideprobe"})) {
        if (moved.count(name))
            continue;
        order.push_back(name);
        if (std::string(name) == "scenerywithtrack")
            for (const char* kind : {"crossing", "turntable"})
                order.push_back(kind);
        if (std::string(name) == "mapobject")
            for (const char* kind : {"trackside", "junctionbase", "junction", "signal", "trackmark", "trigger"})
                order.push_back(kind);
    }
    return order;
}

// The sample content's signal, junction lever, platform, level crossing,
// turntable, trigger and track mark.
const KUID kKindAssets[] = {KUID(-1, 990016, 127), KUID(-1, 990017, 127), KUID(-1, 990018, 127),
                            KUID(-1, 990020, 127), KUID(-1, 990029, 127), KUID(-1, 990067, 127),
                            MOTrackside::kLegacyTrackMarkSpec};

// A spec keeps the script class it was given: the kinds' specs are made
// again over this suite's libraries, and over the next suite's after it.
void ForgetKindAssets()
{
    for (const KUID& kuid : kKindAssets)
        vosktest::SpecAssetDatabase::ForgetAsset(kuid);
}

class AppDriveTracksideScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The kinds' natives, as the program's start-up registers them, and
        // the order menu's and the drivers' the driver classes name.
        GSOMenu::RegisterNatives();
        DriverScriptNatives::RegisterNatives();
        TrackScriptNatives::RegisterNatives();
        MOTrackside::RegisterNatives();
        MOSignal::RegisterNatives();
        ForgetKindAssets();
        s_scripts = wiringtest::StartDriverCommandScripts("drive-trackside", Sources(),
                                                          wiringtest::DriverCommandInstalled(), CompileOrder());
        // The soups handed to a signal's script are of its Soup class.
        GSOSoup::LoadScriptClasses();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
        ForgetKindAssets();
    }
    void SetUp() override
    {
        ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
        m_probe.cls = vosktest::ScriptLibraries::Find("tracksideprobe.gsl", "TracksideProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }

    // The signal of the name answers the extended state with the reason from
    // its next run on.
    int32_t Decide(const std::string& name, int32_t state, const char* reason)
    {
        TagContainer answer = TagContainer::MakeNew();
        answer.SetInt(TagContainer::MakeTagName("state"), state);
        answer.SetString(TagContainer::MakeTagName("reason"), Zel::PString(reason));
        int32_t result = -99;
        const uint64_t text = (new GSRuntime::GSString(m_probe.context, name.c_str()))->GetInstance();
        const uint64_t soup = GSOSoup::MakeScriptSoup(m_probe.context, answer, false);
        EXPECT_NE(soup, 0u) << "a script soup";
        EXPECT_TRUE(m_probe.Run("$int@TracksideProbe::Decide(string,Soup)", &result, text, soup));
        return result;
    }

    // The probe's answer about the object of the name (floats as double).
    template <typename... Args>
    int32_t Ask(const char* signature, const std::string& name, Args... args)
    {
        int32_t result = -99;
        const uint64_t text = (new GSRuntime::GSString(m_probe.context, name.c_str()))->GetInstance();
        EXPECT_TRUE(m_probe.Run(signature, &result, text, args...)) << signature;
        return result;
    }

    // The sample drive loaded and stepped once; body runs on its world with
    // the probe started there (false: the drive did not load or run it).
    bool InDrive(const std::function<void(WorldList* list)>& body)
    {
        drive::DriveRequest request;
        std::string error;
        EXPECT_TRUE(m_drive.Load(request, error)) << error;
        m_drive.Step(0.1f);
        return m_drive.WithWorld([&](W2WorldState& world, WorldList* list) {
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(m_probe.Start(world));
            body(list);
        });
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
    drive::DriveSession m_drive;
};

vosktest::ScriptLibraries* AppDriveTracksideScripts::s_scripts = nullptr;

// Every signal, lever, track mark and trigger the route loaded runs its
// kind's script and is routed after the drive's first step; named, a script
// finds each by its name and reaches its natives: the signals' states and
// distant flags are the objects' own, a lever's state its own, and the
// speed limit the script sets on a lever is the lever's.
TEST_F(AppDriveTracksideScripts, TheRoutesSignalsAndLeversRunTheirScriptsAndAScriptFindsThemByName)
{
    ASSERT_TRUE(InDrive([&](WorldList* list) {
        std::vector<MOSignal*> signals;
        std::vector<MOJunction*> levers;
        std::vector<MOTrackside*> marks;
        std::vector<MOSceneryWithTrack*> scenery;
        list->ForEach([&](WorldListItem* item) {
            if (auto* withTrack = dynamic_cast<MOSceneryWithTrack*>(item))
                scenery.push_back(withTrack);
            if (auto* signal = dynamic_cast<MOSignal*>(item))
                signals.push_back(signal);
            else if (auto* lever = dynamic_cast<MOJunction*>(item))
                levers.push_back(lever);
            else if (auto* other = dynamic_cast<MOTrackside*>(item); other && other->RunsKindScript())
                marks.push_back(other);
        });
        auto known = [](const MapKindBase* object) {
            return std::find(std::begin(kKindAssets), std::end(kKindAssets), object->GetAssetKUID()) !=
                   std::end(kKindAssets);
        };
        for (const std::vector<MapKindBase*>& kind :
             {std::vector<MapKindBase*>(signals.begin(), signals.end()),
              std::vector<MapKindBase*>(levers.begin(), levers.end()),
              std::vector<MapKindBase*>(marks.begin(), marks.end()),
              std::vector<MapKindBase*>(scenery.begin(), scenery.end())})
            for (const MapKindBase* object : kind)
                EXPECT_TRUE(known(object)) << object->GetAssetKUID().ToString().TextOrEmpty() << " is forgotten too";
        ASSERT_EQ(signals.size(), 3u) << "the sample route's signals";
        ASSERT_EQ(levers.size(), 2u) << "and its levers";
        for (MapKindBase* object : std::vector<MapKindBase*>(signals.begin(), signals.end()))
            EXPECT_TRUE(object->HasRouter() && object->ScriptClass() && object->ScriptClass()->IsA("Signal"));
        for (MOJunction* lever : levers)
            EXPECT_TRUE(lever->HasRouter() && lever->ScriptClass() && lever->ScriptClass()->IsA("Junction"));
        EXPECT_FALSE(marks.empty()) << "the track mark and the trigger";
        ASSERT_EQ(scenery.size(), 2u) << "the level crossing and the turntable";
        for (MOSceneryWithTrack* object : scenery) {
            const char* cls = dynamic_cast<MOCrossing*>(object) ? "Crossing" : "Turntable";
            SCOPED_TRACE(cls);
            ASSERT_TRUE(object->HasRouter() && object->ScriptClass());
            EXPECT_TRUE(object->ScriptClass()->IsA(cls));
            object->SetName(std::string("The ") + cls);
            EXPECT_EQ(Ask("$int@TracksideProbe::Scenery(string)", object->GetName()), int32_t(object->nodeId));
        }
        for (MOTrackside* mark : marks) {
            EXPECT_TRUE(mark->HasRouter()) << mark->GetDisplayName();
            if (mark->HasFlagBit(MapKindBase::kBitTrigger)) {
                EXPECT_NE(mark->GetTrigger(), nullptr) << "a routed trigger has its detector";
            }
        }

        EXPECT_EQ(Ask("$int@TracksideProbe::SignalState(string)", "Signal 18"), -9) << "no name, nothing found";
        for (size_t i = 0; i < signals.size(); ++i) {
            const std::string name = "Signal " + std::to_string(18 + i);
            signals[i]->SetName(name);
            signals[i]->StoreSignalState(uint8_t(i), uint8_t(i));
            SCOPED_TRACE(name);
            EXPECT_EQ(Ask("$int@TracksideProbe::SignalState(string)", name), int32_t(i));
            const auto* spec = dynamic_cast<const MOSignalAssetSpec*>(signals[i]->GetSignalSpec());
            ASSERT_NE(spec, nullptr);
            EXPECT_EQ(Ask("$int@TracksideProbe::Distant(string)", name), spec->IsDistant() ? 1 : 0);
        }
        const std::string west = "West junction";
        levers[0]->SetName(west);
        levers[0]->StoreSignalState(2, 5);
        EXPECT_EQ(Ask("$int@TracksideProbe::LeverState(string)", west), 2);
        EXPECT_EQ(Ask("$int@TracksideProbe::Limit(string,float)", west, 40.0 / 3.6), 40) << "the script sets the lever's limit";
        EXPECT_NEAR(levers[0]->GetSpeedLimit(), 40.0f / 3.6f, 1e-4f);
        EXPECT_EQ(Ask("$int@TracksideProbe::LeverState(string)", "Signal 18"), -9) << "a signal is no lever";
        EXPECT_NE(levers[0]->GetTrigger(), nullptr) << "a lever at its junction is a trigger with its detector";
        marks[0]->SetName("Halt mark");
        EXPECT_EQ(Ask("$int@TracksideProbe::Mark(string)", "Halt mark"), int32_t(marks[0]->nodeId));
        m_probe.Stop();
    }));
}

// A signal's state comes from its script's logic in the drive's world: while
// the standard class answers no state the block logic's stands, and once the
// script answers one, the signal shows it with the script's reason at its
// next run, and the next one the script answers after that.
TEST_F(AppDriveTracksideScripts, ASignalShowsTheStateItsScriptsLogicAnswers)
{
    drive::DriveRequest request;
    std::string error;
    ASSERT_TRUE(m_drive.Load(request, error)) << error;
    m_drive.Step(0.1f);
    MOSignal* signal = nullptr;
    const std::string name = "Signal 22";
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList* list) {
        ASSERT_TRUE(m_probe.Start(world));
        list->ForEach([&](WorldListItem* item) {
            if (auto* found = dynamic_cast<MOSignal*>(item); found && !signal)
                signal = found;
        });
    }));
    ASSERT_NE(signal, nullptr);
    ASSERT_TRUE(signal->HasRouter() && signal->RunsStandardScriptClass());
    auto run = [this] {
        for (int i = 0; i < 12; ++i)
            m_drive.Step(0.1f);
    };
    run();
    int32_t decided = -1;
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState&, WorldList*) {
        TagContainer block;
        MOSignalBlockLogic::Answer(*signal, block);
        const int32_t blockState = block.GetInt(TagContainer::MakeTagName("state"), -1);
        EXPECT_EQ(int32_t(signal->GetSignalStateEx()), blockState) << "no state from the script: the block logic's";
        EXPECT_EQ(signal->GetReason(), block.GetString(TagContainer::MakeTagName("reason")).TextOrEmpty());
        signal->SetName(name);
        decided = blockState == 8 ? 0 : 8;
        EXPECT_EQ(Decide(name, decided, "decided by its script"), 1);
    }));
    run();
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState&, WorldList*) {
        EXPECT_EQ(int32_t(signal->GetSignalStateEx()), decided);
        EXPECT_EQ(int32_t(signal->GetSignalState()), decided == 8 ? 2 : 0);
        EXPECT_EQ(signal->GetReason(), "decided by its script");
        EXPECT_EQ(Decide(name, 1, "caution from its script"), 1);
    }));
    run();
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState&, WorldList*) {
        EXPECT_EQ(int32_t(signal->GetSignalStateEx()), 1);
        EXPECT_EQ(int32_t(signal->GetSignalState()), 1) << "extended state 1 is an orange aspect";
        EXPECT_EQ(signal->GetReason(), "caution from its script");
        m_probe.Stop();
    }));
}

// A lever's script object is its junction too: a compiled script that finds
// the lever by its name throws it, sets it and reads its direction through
// the junction's natives, whether it holds the lever as a Junction or as a
// JunctionBase; and a user's click runs the lever script's own
// UserRequestToggle, which throws it.
TEST_F(AppDriveTracksideScripts, AScriptThrowsTheJunctionOfALeverItFindsByName)
{
    ASSERT_TRUE(InDrive([&](WorldList* list) {
        MOJunction* lever = nullptr;
        list->ForEach([&](WorldListItem* item) {
            auto* found = dynamic_cast<MOJunction*>(item);
            if (found && !lever && found->GetVertex() && found->GetWayCount() > 1)
                lever = found;
        });
        ASSERT_NE(lever, nullptr) << "the sample route has a lever at a junction";
        ASSERT_TRUE(lever->HasRouter());
        JunctionBase& junction = *lever;
        const std::string name = "East junction";
        lever->SetName(name);
        EXPECT_EQ(Ask("$int@TracksideProbe::Direction(string)", "Nobody"), -9);

        const int32_t first = junction.GetDirection();
        EXPECT_EQ(Ask("$int@TracksideProbe::Direction(string)", name), first);
        const int32_t thrown = Ask("$int@TracksideProbe::Throw(string)", name);
        EXPECT_NE(thrown, first) << "the script threw the lever's junction";
        EXPECT_EQ(junction.GetDirection(), thrown);
        EXPECT_EQ(Ask("$int@TracksideProbe::SetTo(string,int)", name, first), first);
        EXPECT_EQ(junction.GetDirection(), first);
        EXPECT_EQ(Ask("$int@TracksideProbe::BaseObject(string)", name), int32_t(lever->nodeId));

        EXPECT_EQ(Ask("$int@TracksideProbe::Toggles(string)", name), 0);
        EXPECT_TRUE(lever->OnUserActivate());
        EXPECT_EQ(Ask("$int@TracksideProbe::Toggles(string)", name), 1) << "the click ran the lever's script";
        EXPECT_NE(junction.GetDirection(), first) << "and its script threw the junction";
        EXPECT_EQ(Ask("$int@TracksideProbe::SetTo(string,int)", name, first), first);
        m_probe.Stop();
    }));
}

} // namespace appdrivetracksidescripts
