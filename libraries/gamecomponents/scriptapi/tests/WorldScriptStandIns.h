/*
 * Gives a script-compiling suite the three lists it needs: source texts by file name, the names of
 * installed sources, and the order of compilation. A suite passes its own sources to WithStandIns
 * and its own library names to CompileOrder, and both put them after the shared ones. The lists
 * have to agree: each file in StandIns and Installed also appears in CompileOrder, there without
 * its ".gs".
 */
#pragma once

#include "ScriptCompileSupport.h"

#include <vector>

// What every suite that compiles scripts against "world.gs" shares: the
// classes it names reduced to declarations (World's natives are what
// links), the installed sources it includes, and the order they compile in.
namespace worldscripttest {

using Source = vosktest::ScriptLibraries::Source;

// Built on the first call and shared by reference afterwards. Each text but that of "gs.gs"
// includes its base class's file, directly or through "mapobject.gs", so a new entry needs both
// its include and a place in CompileOrder after that base.
inline const std::vector<Source>& StandIns()
{
    static const std::vector<Source> standIns = {
        {"gs.gs", vosktest::kGameObjectStandIn},
        {"holvarscriptbase.gs", "include \"gs.gs\"\nclass HolvarScriptBase {};\n"},
        {"kuid.gs", "include \"gs.gs\"\nclass KUID isclass GSObject {};\n"},
        {"asset.gs", "include \"gs.gs\"\nclass Asset isclass GSObject {};\n"},
        {"soup.gs", "include \"gs.gs\"\nclass Soup isclass GSObject {};\n"},
        {"stringtable.gs", "include \"gs.gs\"\nclass StringTable isclass GSObject {};\n"},
        {"mapobject.gs", "include \"gs.gs\"\ngame class MapObject isclass GameObject {};\n"},
        {"train.gs", "include \"gs.gs\"\ngame class Train isclass GameObject {};\n"},
        {"vehicle.gs", "include \"mapobject.gs\"\ngame class Vehicle isclass MapObject {};\n"},
        {"trackmark.gs", "include \"mapobject.gs\"\ngame class TrackMark isclass MapObject {};\n"},
        {"buildable.gs", "include \"mapobject.gs\"\ngame class Buildable isclass MapObject {};\n"},
        {"junction.gs", "include \"mapobject.gs\"\ngame class Junction isclass MapObject {};\n"},
        {"signal.gs", "include \"mapobject.gs\"\ngame class Signal isclass MapObject {};\n"},
        {"trigger.gs", "include \"mapobject.gs\"\ngame class Trigger isclass MapObject {};\n"},
        {"track.gs", "include \"gs.gs\"\ngame class Track isclass GameObject {};\n"},
        {"scenerywithtrack.gs", "include \"mapobject.gs\"\ngame class SceneryWithTrack isclass MapObject {};\n"},
        {"scenariobehavior.gs", "include \"gs.gs\"\ngame class ScenarioBehavior isclass GameObject {};\n"},
        {"drivercharacter.gs", "include \"gs.gs\"\ngame class DriverCharacter isclass GameObject {};\n"},
        {"drivercommand.gs", "include \"gs.gs\"\ngame class DriverCommand isclass GameObject {};\n"},
    };
    return standIns;
}

// The stand-ins, then the suite's own sources.
inline std::vector<Source> WithStandIns(const std::vector<Source>& own)
{
    // A copy, so that adding a suite's sources leaves the shared list as it was for the next
    // caller.
    std::vector<Source> sources = StandIns();
    sources.insert(sources.end(), own.begin(), own.end());
    return sources;
}

// The installed sources "world.gs" needs.
inline const std::vector<const char*>& Installed()
{
    // These names keep the ".gs" suffix, unlike the names in CompileOrder.
    static const std::vector<const char*> installed = {"worldcoordinate.gs", "gstracksearch.gs", "world.gs"};
    return installed;
}

// The stand-ins and World's own libraries in the order they compile, then
// the suite's own.
inline std::vector<const char*> CompileOrder(const std::vector<const char*>& own)
{
    // A base comes before what extends it: "gs" is first, and "mapobject" precedes "vehicle",
    // "signal" and the others built on it. The 22 names are the 19 of StandIns plus the 3 of
    // Installed.
    std::vector<const char*> order = {"gs",         "holvarscriptbase", "kuid",          "asset",
                                      "soup",       "stringtable",      "worldcoordinate", "mapobject",
                                      "train",      "vehicle",          "trackmark",     "buildable",
                                      "junction",   "signal",           "trigger",       "track",
                                      "scenerywithtrack", "gstracksearch",
                                      "scenariobehavior", "drivercharacter", "drivercommand", "world"};
    // The suite's libraries follow "world", so they can build on it. Only the pointers are copied,
    // so the names must outlive the returned list; string literals do.
    order.insert(order.end(), own.begin(), own.end());
    return order;
}

} // namespace worldscripttest
