#pragma once

#include "kuid/KUID.h"
#include "spec/SpecReference.h"
#include "values/GSObject.h"

#include <cstddef>
#include <memory>
#include <vector>

class GSODriverCommand;
class W2WorldState;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native side of the static script class "Constructors" of
// "constructors.gsl": the factories a script of a world calls for the
// native-backed objects it cannot make itself (product filters, the core
// strings asset and its string table, driver commands and command queues).
// The world's context makes one through the factory the world registers, the
// first time a script calls the class; it holds nothing but the world. Its
// "ConstructorsBase" natives and its menus and windows are registered by the
// script classes and the script windows. It hears no messages, so it is a
// plain script object rather than a router node.
//
// Every object a native makes is handed to the script with its only count,
// except driver commands: a command is shared by its owner on the native
// side, so this object keeps the commands it made while a script holds
// them, and lets go of one when it is next asked for a command and no
// script holds that one any more (and of all of them as the context ends). Natives run on the world thread; no lock of its
// own. The core strings asset is one process-wide reference under its own
// mutex (spec uses are counted under the spec lock).
class GSOConstructors : public GSRuntime::GSObject
{
public:
    static constexpr size_t kNativeCount = 6;
    // The built-in asset of the core strings.
    static constexpr KUID kCoreStringsAsset{-3, 10126, 127};
    // The asset NewTrackPathDisplay looks at (and keeps nothing of).
    static constexpr KUID kTrackPathAsset{428217, 76, 0};

    GSOConstructors(W2WorldState* world, GSRuntime::GSContext* context);
    ~GSOConstructors() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();
    // The context asks for a new object, bound to the world, for the class's
    // static calls.
    static void RegisterStaticFactory(W2WorldState& world, GSRuntime::GSContext* context);

    // A use of the core strings asset, loaded on first use; empty when it
    // cannot be had (and tried again next time).
    static SpecReference GetCoreStringsAsset();
    // Lets go of the process-wide use (program shutdown).
    static void ReleaseCoreStringsAsset();

    W2WorldState* World() const { return m_world; }
    // The commands it keeps for scripts (those no script holds any more
    // drop out at the next NewDriverCommand).
    size_t CountKeptCommands() const { return m_commands.size(); }

    void NativeNewProductFilter(GSRuntime::GSStack* stack);
    void NativeGetHolvarStrings(GSRuntime::GSStack* stack);
    void NativeGetHolvarAsset(GSRuntime::GSStack* stack);
    void NativeNewDriverCommand(GSRuntime::GSStack* stack);
    void NativeNewDriverCommands(GSRuntime::GSStack* stack);
    void NativeNewTrackPathDisplay(GSRuntime::GSStack* stack);

private:
    W2WorldState* const m_world;
    std::vector<std::shared_ptr<GSODriverCommand>> m_commands;
};
