#pragma once

#include <functional>

namespace GSRuntime {
class GSClass;
}

// The game's script classes made known to the runtime: the base start-up
// first, then the natives of the game classes and the lookup of their
// classes in their libraries. The game classes' natives belong to the
// subsystems that own those classes; until they register their own, the
// registrations here hold only the constructors scripts make their own
// soups and lists with.
//
// Lock: the InitScriptClasses mutex serialises the whole run; the base
// start-up's own mutex is taken before it, never inside it.
class GSScriptClasses
{
public:
    // Every game class's class slot, by class name; null until found.
    static GSRuntime::GSClass* Find(const char* className);

    // Parts of the base start-up that belong with the classes here.
    static void RegisterBaseNatives();
    static void RegisterLaterBaseNatives();
    static bool LoadHTMLBufferClass();
    static bool LoadSecurityTokenClass();

    // The registrations of the game classes, in their fixed order.
    static void RegisterGameNatives();
    // Every loader of the table, in its order; the AND of their results.
    static bool LoadGameClasses();
};

// Prepares all game classes once per process and gives the result of that
// one run on every call; false at once when the base start-up fails. A
// missing class is logged once: "InitScriptClasses> Unable to link system
// classes.". `beforeReady` runs once, on that first run, after the link and
// before the script system is said ready: the program binds its own native
// classes to their script classes there, so no world made by a waiter of
// the script system meets a script class without its natives.
bool InitScriptClasses(const std::function<void()>& beforeReady = {});
