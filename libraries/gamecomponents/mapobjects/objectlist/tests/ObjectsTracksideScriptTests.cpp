// A trackside object placed in a world with scripts runs its script as a
// map object's does: an instance of its kind's class, its Init run, routed
// under its script name, so a script finds a placed track mark by its name;
// a world without scripts leaves it unrouted.

#include "MapObject.h"
#include "Objects.h"
#include "ScriptCompileSupport.h"
#include "context/HolvarScriptContext.h"
#include "graph/WorldCel.h"
#include "index/AssetIndex.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamStaticBuffer.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideAssetSpec.h"
#include "signals/MOSignalAssetSpec.h"
#include "values/GSString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace objectstracksidescripttest {

TagContainer Config(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(("holvar-build 3.5\nkind \"scenery\"\ntrackside 0\n" + text).c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// The kinds' trackside class, whose Init marks the object started, and a
// script that looks a placed object up by name.
std::vector<vosktest::ScriptLibraries::Source> Sources()
{
    return {
        {"gs.gs", R"(
class GSObject {};
game class GameObject isclass GSObject {
  public native int GetId();
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
static class Router {
  public native GameObject GetGameObject(string name);
};
)"},
        {"asset.gs", "include \"gs.gs\"\nclass Asset isclass GSObject {};\n"},
        {"mapobject.gs", R"(
include "asset.gs"
game class MapObject isclass GameObject {
  public bool started;
  public void Init(Asset asset) { started = true; }
};
)"},
        {"trackside.gs", "include \"mapobject.gs\"\ngame class Trackside isclass MapObject {};\n"},
        {"markfinder.gs", R"(
include "trackside.gs"
game class MarkFinder isclass GameObject {
  // The node id of the started trackside object of the name; -1 when none.
  public int Find(string name) {
    Trackside found = cast<Trackside> Router.GetGameObject(name);
    if (found and found.started)
      return found.GetId();
    return -1;
  }
};
)"},
    };
}

HolvarScriptContext* g_context = nullptr;

struct ContextFinder
{
    MapObject::ScriptContextFinder before;
    ContextFinder()
        : before(MapObject::InstallScriptContextFinder([](const W2WorldState&) { return g_context; }))
    {
    }
    ~ContextFinder() { MapObject::InstallScriptContextFinder(before); }
};

// A world with a stretch of track, its object list, a script context the
// finder gives for it (while g_context is set) and a routed script object
// that looks placed objects up by name.
struct TracksideWorld
{
    WorldCel cel;
    uint32_t stretch = cel.Connect(cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, false)),
                                   cel.NewTrackVertex(WorldCoordinate(0, 0, 500.0f, 0.0f, 0.0f, false)));
    W2WorldState world{nullptr, nullptr, nullptr, CXString("TracksideScripts")};
    Objects list{&world};
    HolvarScriptContext context;
    ContextFinder finder;
    GSRuntime::GSClass* finderClass = vosktest::ScriptLibraries::Find("markfinder.gsl", "MarkFinder");
    GSRuntime::GSGameObject asking;

    TracksideWorld()
    {
        if (finderClass && asking.SetScriptClass(finderClass, &context))
            context.router->AddNode(&asking);
    }
    ~TracksideWorld()
    {
        g_context = nullptr;
        list.DeleteByCategory(0);
        context.router->RemoveNode(&asking);
        asking.SetScriptClass(nullptr, &context);
    }
    // The node id of the started trackside object of the name; -1 when none.
    int32_t Find(const char* name)
    {
        int32_t id = -2;
        const uint64_t text = (new GSRuntime::GSString(&context, name))->GetInstance();
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(finderClass, asking.Header(), &context,
                                                    "$int@MarkFinder::Find(string)", &id, text));
        return id;
    }
};

TEST(Objects, ATracksideObjectStartedInAWorldWithScriptsIsFoundByItsName)
{
    vosktest::ScriptLibraries scripts{"vosk-trackside-scripts", Sources(), {},
                                      {"gs", "asset", "mapobject", "trackside", "markfinder"}};
    AssetIndex::Global().StartEmptySettings();
    MOTracksideAssetSpec mark{KUID(800, 80, 0), nullptr, Config("trackmark 1\n")};
    MOTracksideAssetSpec trigger{KUID(800, 81, 0), nullptr, Config("trigger 1\n")};
    MOTracksideAssetSpec board{KUID(800, 82, 0), nullptr, Config("")};
    for (MOTracksideAssetSpec* spec : {&mark, &trigger, &board})
        spec->Init();

    TracksideWorld w;
    ASSERT_TRUE(w.asking.ScriptClass()) << "the finder's class";
    WorldCel& cel = w.cel;
    const uint32_t stretch = w.stretch;
    Objects& list = w.list;
    HolvarScriptContext& context = w.context;
    auto find = [&w](const char* name) { return w.Find(name); };

    struct Case
    {
        MOTracksideAssetSpec* spec;
        const char* name;
        bool scripts;
        const char* why;
    };
    const Case cases[] = {
        {&mark, "Trackmark 1", true, "a track mark"},
        {&trigger, "Crossing ahead", true, "a trigger"},
        {&board, "Speed board", true, "any other trackside object"},
        {&mark, "Trackmark 2", false, "a world without scripts leaves it unrouted"},
    };
    float along = 50.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        g_context = c.scripts ? &context : nullptr;
        MapKindBase* made = list.CreateTracksideObject(SpecReference(c.spec), Trackpos(&cel, stretch, along, 1), 0);
        along += 100.0f;
        ASSERT_NE(made, nullptr);
        made->SetName(c.name);
        made->SetScriptName(c.name);
        auto* placed = static_cast<MOTrackside*>(made);
        EXPECT_EQ(find(c.name), -1) << "not routed before its start";
        EXPECT_EQ(placed->StartKindScript(), c.scripts);
        EXPECT_EQ(made->HasRouter(), c.scripts);
        if (!c.scripts) {
            EXPECT_EQ(find(c.name), -1);
            continue;
        }
        EXPECT_TRUE(placed->StartKindScript()) << "a second start keeps it as it is";
        EXPECT_EQ(find(c.name), int32_t(made->nodeId));
    }
    EXPECT_EQ(find("Trackmark 9"), -1) << "no object of that name";
    g_context = nullptr;
    list.DeleteByCategory(0);
    EXPECT_EQ(find("Trackmark 1"), -1) << "a removed mark leaves the router";
}

// Joining a list of a world with scripts queues the kind's start in the
// context: it runs at the context's delayed initialisation (routed, Init
// run), once; out of the list the object leaves the router and back in one
// it is routed again. A kind whose asset has no class it takes (a signal
// without the signal library) and an object in a world without scripts stay
// placed and unrouted.
TEST(Objects, AKindsScriptStartsAtTheDelayedInitialisationAfterItJoinsAListAndFollowsTheList)
{
    vosktest::ScriptLibraries scripts{"vosk-trackside-joins", Sources(), {},
                                      {"gs", "asset", "mapobject", "trackside", "markfinder"}};
    AssetIndex::Global().StartEmptySettings();
    MOTracksideAssetSpec mark{KUID(800, 90, 0), nullptr, Config("trackmark 1\n")};
    MOSignalAssetSpec signal{KUID(800, 91, 0), nullptr, Config("")};
    mark.Init();
    signal.Init();

    TracksideWorld w;
    ASSERT_TRUE(w.asking.ScriptClass()) << "the finder's class";
    WorldCel& cel = w.cel;
    const uint32_t stretch = w.stretch;
    Objects& list = w.list;
    HolvarScriptContext& context = w.context;
    auto find = [&w](const char* name) { return w.Find(name); };
    auto place = [&](MOTracksideAssetSpec& spec, const char* name, float along) {
        MapKindBase* made = list.CreateTracksideObject(SpecReference(&spec), Trackpos(&cel, stretch, along, 1), 0);
        EXPECT_NE(made, nullptr);
        if (made) {
            made->SetName(name);
            made->SetScriptName(name);
        }
        return made;
    };

    g_context = &context;
    MapKindBase* queued = place(mark, "Trackmark 5", 100.0f);
    ASSERT_NE(queued, nullptr);
    EXPECT_TRUE(queued->IsKindScriptQueued());
    EXPECT_FALSE(queued->HasRouter());
    EXPECT_EQ(find("Trackmark 5"), -1) << "not before the delayed initialisation";
    context.InitAll();
    EXPECT_FALSE(queued->IsKindScriptQueued());
    ASSERT_TRUE(queued->HasRouter());
    EXPECT_EQ(find("Trackmark 5"), int32_t(queued->nodeId));

    list.GetList().Remove(queued);
    EXPECT_FALSE(queued->HasRouter()) << "out of its list, out of the router";
    EXPECT_EQ(find("Trackmark 5"), -1);
    ASSERT_NE(list.AddObject(queued), kWorldNoId);
    EXPECT_FALSE(queued->IsKindScriptQueued()) << "it started once";
    ASSERT_TRUE(queued->HasRouter()) << "back in a list it is routed again";
    EXPECT_EQ(find("Trackmark 5"), int32_t(queued->nodeId));

    // The signal's library is not among these: the kind has no class to take.
    MapKindBase* dark = list.CreateTracksideObject(SpecReference(&signal), Trackpos(&cel, stretch, 200.0f, 1), 0);
    ASSERT_NE(dark, nullptr);
    dark->SetScriptName("Signal 2");
    EXPECT_TRUE(dark->IsKindScriptQueued());
    context.InitAll();
    EXPECT_FALSE(dark->HasRouter());
    EXPECT_FALSE(dark->StartKindScript()) << "a start that failed is not tried again";
    EXPECT_EQ(list.GetList().GetItem(dark->GetId()), static_cast<WorldListItem*>(dark)) << "it stays placed";

    g_context = nullptr;
    MapKindBase* plain = place(mark, "Trackmark 6", 300.0f);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->IsKindScriptQueued()) << "a world without scripts queues nothing";
    context.InitAll();
    EXPECT_FALSE(plain->HasRouter());

    list.DeleteByCategory(0);
    EXPECT_EQ(context.GetPendingCount(), 0u);
}

} // namespace objectstracksidescripttest
