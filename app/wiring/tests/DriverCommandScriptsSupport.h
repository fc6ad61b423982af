#pragma once

#include "AppWorldScripts.h"
#include "ScriptCompileSupport.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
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
