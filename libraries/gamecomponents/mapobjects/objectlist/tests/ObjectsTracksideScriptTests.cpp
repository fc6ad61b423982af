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

    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f, false));
    const uint32_t b = cel.NewTrackVertex(WorldCoordinate(0, 0, 500.0f, 0.0f, 0.0f, false));
    const uint32_t stretch = cel.Connect(a, b);
    W2WorldState world(nullptr, nullptr, nullptr, CXString("TracksideScripts"));
    Objects list(&world);
    HolvarScriptContext context;
    ContextFinder finder;

    GSRuntime::GSClass* finderClass = vosktest::ScriptLibraries::Find("markfinder.gsl", "MarkFinder");
    ASSERT_NE(finderClass, nullptr);
    GSRuntime::GSGameObject asking;
    ASSERT_TRUE(asking.SetScriptClass(finderClass, &context));
    ASSERT_TRUE(context.router->AddNode(&asking));
    auto find = [&](const char* name) {
        int32_t id = -2;
        const uint64_t text = (new GSRuntime::GSString(&context, name))->GetInstance();
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(finderClass, asking.Header(), &context,
                                                    "$int@MarkFinder::Find(string)", &id, text));
        return id;
    };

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
        EXPECT_EQ(MapObject::StartTracksideScript(*placed, world), c.scripts);
        EXPECT_EQ(made->HasRouter(), c.scripts);
        if (!c.scripts) {
            EXPECT_EQ(find(c.name), -1);
            continue;
        }
        EXPECT_TRUE(MapObject::StartTracksideScript(*placed, world)) << "a second start keeps it as it is";
        EXPECT_EQ(find(c.name), int32_t(made->nodeId));
    }
    EXPECT_EQ(find("Trackmark 9"), -1) << "no object of that name";
    g_context = nullptr;
    list.DeleteByCategory(0);
    EXPECT_EQ(find("Trackmark 1"), -1) << "a removed mark leaves the router";
    context.router->RemoveNode(&asking);
    asking.SetScriptClass(nullptr, &context);
}

} // namespace objectstracksidescripttest
