#pragma once

#include "AppWorldScripts.h"
#include "ScriptCompileSupport.h"
#include "asset/GSOAsset.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "products/GSOProductFilter.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptClasses.h"
#include "world/GSOConstructors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What the suites whose scripts reach Constructors set up alike: the natives
// and makers the program's start-up installs, the libraries Constructors
// stands on compiled with the suite's own, and the script classes loaded
// before each test.
namespace wiringtest {

// The natives and makers installed, the browser, product filter, driver
// commands and constructors libraries compiled with the suite's stand-ins
// (after the base libraries in the compile order, the suite's own last), and
// the world's scripts switched on. The caller deletes the libraries at the
// suite's end.
inline vosktest::ScriptLibraries* StartConstructorsScripts(const char* name,
                                                           const std::vector<vosktest::ScriptLibraries::Source>& sources,
                                                           const std::vector<const char*>& ownLibraries)
{
    GameBrowser::RegisterNatives();
    GameBrowserInterface::RegisterNatives();
    GSScriptClasses::RegisterGameNatives();
    GSOProductFilter::RegisterNatives();
    GSOConstructors::RegisterNatives();
    GSOAsset::InstallMakers();
    GSOSoup::InstallMakers();
    std::vector<const char*> order = {"gs",      "kuid",          "asset",  "soup",         "stringtable",
                                      "kuidlist", "image",        "menu",   "browser",      "productfilter",
                                      "drivercharacter", "drivercommand", "drivercommands", "constructors"};
    order.insert(order.end(), ownLibraries.begin(), ownLibraries.end());
    auto* scripts = new vosktest::ScriptLibraries(
        name, sources, {"browser.gs", "productfilter.gs", "drivercommands.gs", "constructors.gs"}, order);
    InstallWorldScripts();
    return scripts;
}

// The script classes every such test runs on; call through
// ASSERT_NO_FATAL_FAILURE.
inline void LoadConstructorsClasses()
{
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    GSOSoup::LoadScriptClasses();
    ASSERT_TRUE(GSOProductFilter::LoadScriptClasses());
    ASSERT_TRUE(GSOConstructors::LoadScriptClasses());
}

} // namespace wiringtest
