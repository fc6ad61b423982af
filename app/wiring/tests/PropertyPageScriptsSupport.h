#pragma once

// What the property-page script suites share: the natives and makers their
// compiled scripts use, the order that compiles the browser and the installed
// PropertyObject ahead of the classes built on them, and the links an
// element's own handler hears.

#include "AppWorldScripts.h"
#include "ScriptCompileSupport.h"
#include "WorldScriptStandIns.h"

#include "asset/GSOAsset.h"
#include "browser/GameBrowser.h"
#include "browser/IBrowser.h"
#include "soup/GSOSoup.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace propertypagetest {

// Registers the natives and makers, compiles the suite's sources (the given
// classes, with the browser and PropertyObject ahead of `before`) and installs
// the world's scripts. The caller deletes the libraries.
inline vosktest::ScriptLibraries* CompilePageScripts(const char* name,
                                                     const std::vector<vosktest::ScriptLibraries::Source>& sources,
                                                     std::initializer_list<const char*> classes, const char* before)
{
    GSOWorld::RegisterNatives();
    GSOTrackSearch::RegisterNatives();
    GSOSoup::RegisterNatives();
    GameBrowser::RegisterNatives();
    GSOAsset::InstallMakers();
    GSOSoup::InstallMakers();
    std::vector<const char*> installed = worldscripttest::Installed();
    installed.push_back("propertyobject.gs");
    std::vector<const char*> order = worldscripttest::CompileOrder(classes);
    order.insert(std::find(order.begin(), order.end(), std::string_view(before)), {"browser", "propertyobject"});
    auto* scripts = new vosktest::ScriptLibraries(name, sources, installed, order);
    InstallWorldScripts();
    return scripts;
}

// The links that reach the element's own handler.
struct Links : LiveHTML
{
    void OnLiveLink(const CXURL& url) override { seen.push_back(url.Format().TextOrEmpty()); }
    std::vector<std::string> seen;
};

} // namespace propertypagetest
