#pragma once

// The program's script classes, started once the core libraries are usable
// (CoreScriptLibraryCheck): every native of the game classes registered
// first, since the system classes link against each of them and one missing
// native leaves the script system unready; the base classes and the render
// plug-in assets' libraries started, so plug-ins start before any asset
// script links; then the classes linked, the browser classes found and every
// world made from then on given its scripts, all before the script system
// is said ready, so no world made by a waiter meets a class without its
// natives. The program's start-up and the tests that drive with the
// installed classes share it. Once per process: later calls give the first
// result.
namespace game {

bool StartProgramScriptClasses();

} // namespace game
