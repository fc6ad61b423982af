#pragma once

#include "AppWorldScripts.h"
#include "ScriptCompileSupport.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "WorldScriptStandIns.h"
#include "asset/GSOAsset.h"
#include "kuid/KUID.h"
#include "manager/KOBSpecLookup.h"
#include "soup/GSOSoup.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// What the suites of a world's driver commands set up alike: their fixture
// assets, each a config.txt in a folder of its own installed into the test
// program's database, and the world's script natives, the game's Asset and
// Soup makers and the compiled libraries their scripts run on.
namespace wiringtest {

struct FixtureCommandAsset
{
    KUID kuid;
    const char* folder;
    std::string config;
};

// Each asset's folder under a temporary copy ("kuid", its config lines, its
// name "Fixture <folder>", build 3.5) installed; true when every one
// installed as its own KUID. The specs' resolutions are forgotten after.
inline bool InstallFixtureCommandAssets(const char* copyName, const std::vector<FixtureCommandAsset>& assets)
{
    vosktest::TempFolder copy(copyName);
    bool ok = true;
    for (const FixtureCommandAsset& a : assets) {
        const std::filesystem::path folder = std::filesystem::path(copy.Path()) / a.folder;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "config.txt") << "kuid " << a.kuid.ToStringWithPrefix("").Text() << "\n"
                                             << a.config << "username \"Fixture " << a.folder
                                             << "\"\nholvar-build 3.5\n";
        ok = vosktest::InstallFixtureFolder(folder.string()) == a.kuid && ok;
    }
    KOBInvalidateSpecResolution();
    return ok;
}

// The sources a driver command's script compiles over, the installed
// driver classes ("drivercharacter.gs", "drivercommand.gs", "drivercommands.gs",
// "menu.gs") aside:
// the world's stand-ins, the game object's messages and handlers and the
// router's look-up by name as the installed "gs.gs" has them, the stand-ins
// of the property object, the game object with its asset and the drive-to
// destinations the installed driver names; then the suite's own.
inline std::vector<vosktest::ScriptLibraries::Source>
DriverCommandSources(const std::vector<vosktest::ScriptLibraries::Source>& own)
{
    std::vector<vosktest::ScriptLibraries::Source> sources;
    for (const auto& source : worldscripttest::StandIns()) {
        const std::string name = source.first;
        if (name != "gs.gs" && name != "drivercharacter.gs" && name != "drivercommand.gs")
            sources.push_back(source);
    }
    sources.push_back({"gs.gs", R"(
class GSObject {};
game class GameObject isclass GSObject {
  public native void Sleep(float seconds);
  public native int GetId();
  public native void SendMessage(GameObject dst, string major, string minor);
  public native void PostMessage(GameObject dst, string major, string minor, float delay);
  public native void AddHandler(GameObject target, string major, string minor, string function);
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
static class Router {
  public native GameObject GetGameObject(string name);
};
)"});
    sources.push_back({"propertyobject.gs", "include \"gs.gs\"\ngame class PropertyObject isclass GameObject {};\n"});
    sources.push_back({"holvargameobject.gs", R"(
include "propertyobject.gs"
include "asset.gs"
game class HolvarGameObject isclass PropertyObject {
  Asset m_asset;
  public void Init(Asset asset) { m_asset = asset; }
  public Asset GetAsset(void) { return m_asset; }
};
)"});
    sources.push_back({"industry.gs", "include \"mapobject.gs\"\ngame class Industry isclass MapObject {};\n"});
    sources.push_back({"trackside.gs", "include \"mapobject.gs\"\ngame class Trackside isclass MapObject {};\n"});
    sources.insert(sources.end(), own.begin(), own.end());
    return sources;
}

// The order those compile in, the suite's own last.
inline std::vector<const char*> DriverCommandCompileOrder(const std::vector<const char*>& own)
{
    std::vector<const char*> order;
    for (const char* name : worldscripttest::CompileOrder(own)) {
        if (std::string(name) == "scenariobehavior")
            for (const char* added : {"propertyobject", "holvargameobject", "menu", "industry", "trackside"})
                order.push_back(added);
        order.push_back(name);
        if (std::string(name) == "drivercommand")
            order.push_back("drivercommands");
    }
    return order;
}

// The installed sources those name.
inline std::vector<const char*> DriverCommandInstalled()
{
    std::vector<const char*> installed = worldscripttest::Installed();
    for (const char* name : {"menu.gs", "drivercharacter.gs", "drivercommand.gs", "drivercommands.gs"})
        installed.push_back(name);
    return installed;
}

// A suite's scripts: the natives and makers the program's start-up installs,
// then the libraries compiled and the world's scripts switched on. The
// caller deletes the libraries at the suite's end.
inline vosktest::ScriptLibraries* StartDriverCommandScripts(const char* name,
                                                            const std::vector<vosktest::ScriptLibraries::Source>& sources,
                                                            const std::vector<const char*>& installed,
                                                            const std::vector<const char*>& order)
{
    GSOWorld::RegisterNatives();
    GSOTrackSearch::RegisterNatives();
    GSOSoup::RegisterNatives();
    GSOAsset::InstallMakers();
    GSOSoup::InstallMakers();
    auto* scripts = new vosktest::ScriptLibraries(name, sources, installed, order);
    InstallWorldScripts();
    return scripts;
}

} // namespace wiringtest
