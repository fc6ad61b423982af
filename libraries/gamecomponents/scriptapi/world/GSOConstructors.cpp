/*
 * Gives scripts their factory object: a GSObject bound to one world whose native methods build
 * other script objects and push them on the stack, or push 0 when one cannot be made.
 * RegisterNatives puts the native table into the machine, LoadScriptClasses finds the class, and
 * RegisterStaticFactory then lets a context make the object on demand; without the class loaded,
 * that last step does nothing. The class pointer and the core strings reference are shared by the
 * whole process, the first as an atomic and the second under a mutex, while the list of driver
 * commands belongs to each object.
 */
#include "world/GSOConstructors.h"

#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "context/HolvarScriptContext.h"
#include "frame/GSORaise.h"
#include "kinds/SpecKinds.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "persistence/W2AssetServices.h"
#include "products/GSOProductFilter.h"
#include "script/DriverScriptNatives.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "stringtable/GSOStringTable.h"
#include "values/GSScriptInstance.h"
#include "world/GSODriverCommand.h"
#include "world/GSODriverQueueObject.h"

#include <atomic>
#include <mutex>

using GSRuntime::GSStack;

namespace GSOConstructorsLocal {

// Null until LoadScriptClasses has stored a class. It is atomic so that ScriptClass can read it
// without a lock.
std::atomic<GSRuntime::GSClass*> g_class{nullptr};
std::atomic<size_t> g_registered{0};

using Method = void (GSOConstructors::*)(GSStack*);

// One row of the native table: the script signature, written as "$", the return type, "@", the
// class and method, then the argument types, with the member function that serves it. The
// signature is also the key FindNative looks for, so its text must match the script's declaration.
struct Entry
{
    const char* signature;
    Method method;
};

const Entry kNatives[] = {
    {"$ProductFilter@Constructors::NewProductFilter()", &GSOConstructors::NativeNewProductFilter},
    {"$StringTable@Constructors::GetHolvarStrings()", &GSOConstructors::NativeGetHolvarStrings},
    {"$Asset@Constructors::GetHolvarAsset()", &GSOConstructors::NativeGetHolvarAsset},
    {"$DriverCommand@Constructors::NewDriverCommand(Asset)", &GSOConstructors::NativeNewDriverCommand},
    {"$DriverCommands@Constructors::NewDriverCommands()", &GSOConstructors::NativeNewDriverCommands},
    {"$TrackPathDisplay@Constructors::NewTrackPathDisplay()", &GSOConstructors::NativeNewTrackPathDisplay},
};

// Stops the build when a row is added or removed without changing kNativeCount, so the published
// count cannot drift from the table.
static_assert(sizeof kNatives / sizeof kNatives[0] == GSOConstructors::kNativeCount);

// The process-wide use of the core strings asset, from its first use to
// shutdown; never destroyed, so no use is dropped after the spec manager
// has gone at exit.
std::mutex g_coreMutex;
// Hands out the reference itself, not a copy, so callers must hold g_coreMutex for as long as they
// use it.
SpecReference& CoreStrings()
{
    static auto* held = new SpecReference();
    return *held;
}

} // namespace GSOConstructorsLocal

GSOConstructors::GSOConstructors(W2WorldState* world, GSRuntime::GSContext* context) : m_world(world)
{
    // The result is not checked here. Whoever makes the object tests instance afterwards and
    // deletes it when that is 0, as the static factory does.
    SetScriptClass(ScriptClass(), context);
}

GSOConstructors::~GSOConstructors() = default;

// Can be called any number of times, from any thread: call_once lets the first call do the work
// and makes others wait until it is done.
void GSOConstructors::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The queues and commands it hands out are driven through these.
        DriverScriptNatives::RegisterNatives();
        GSMachine& machine = GSMachine::Get();
        for (const GSOConstructorsLocal::Entry& e : GSOConstructorsLocal::kNatives) {
            // A signature the machine already has is left as it is and not counted, so
            // CountRegistered may be below kNativeCount: with one of the six present beforehand,
            // it gives 5.
            if (machine.FindNative("Constructors", e.signature))
                continue;
            machine.AddNative(new GSRuntime::GSCPPNativeFunction<GSOConstructors>("Constructors", e.signature, e.method));
            ++GSOConstructorsLocal::g_registered;
        }
    });
}

size_t GSOConstructors::CountRegistered()
{
    return GSOConstructorsLocal::g_registered.load();
}

bool GSOConstructors::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("constructors.gsl", "Constructors", cls);
    GSOConstructorsLocal::g_class.store(cls);
    return found;
}

GSRuntime::GSClass* GSOConstructors::ScriptClass()
{
    return GSOConstructorsLocal::g_class.load();
}

// Needs LoadScriptClasses to have run, as the class is the key the factory is registered under.
// The factory keeps the world's address, so the world must outlive any call of it.
void GSOConstructors::RegisterStaticFactory(W2WorldState& world, GSRuntime::GSContext* context)
{
    if (!context || !ScriptClass())
        return;
    W2WorldState* bound = &world;
    context->RegisterStaticClassFactory(ScriptClass(), [bound](GSRuntime::GSClass*, GSRuntime::GSContext* asking) {
        auto* object = new GSOConstructors(bound, asking);
        if (!object->instance) {
            delete object;
            return static_cast<GSRuntime::GSObject*>(nullptr);
        }
        // The context holds the new object's one count.
        return static_cast<GSRuntime::GSObject*>(object);
    });
}

// Checks, loads, then checks again. Two threads may both find the reference empty and both load;
// the first to take the mutex again stores its result, and the second drops its own and returns
// the stored one. A failed load stores nothing, which is why the next call tries again.
SpecReference GSOConstructors::GetCoreStringsAsset()
{
    {
        std::lock_guard<std::mutex> lock(GSOConstructorsLocal::g_coreMutex);
        if (GSOConstructorsLocal::CoreStrings())
            return GSOConstructorsLocal::CoreStrings();
    }
    // Loaded outside the mutex: a load may run scripts' compilation and logs.
    SpecReference loaded = W2AssetServices::Get().GetSpec(kCoreStringsAsset, nullptr);
    if (!loaded)
        return SpecReference();
    std::lock_guard<std::mutex> lock(GSOConstructorsLocal::g_coreMutex);
    if (!GSOConstructorsLocal::CoreStrings())
        GSOConstructorsLocal::CoreStrings() = std::move(loaded);
    return GSOConstructorsLocal::CoreStrings();
}

void GSOConstructors::ReleaseCoreStringsAsset()
{
    // Declared outside the locked block so that the use is dropped after the mutex is let go:
    // releasing a spec may do work of its own, which should not run under this lock.
    SpecReference dropped;
    {
        std::lock_guard<std::mutex> lock(GSOConstructorsLocal::g_coreMutex);
        dropped = std::move(GSOConstructorsLocal::CoreStrings());
    }
}

void GSOConstructors::NativeNewProductFilter(GSStack* stack)
{
    auto* filter = new GSOProductFilter(context);
    if (!filter->instance) {
        delete filter;
        return stack->PushValue(0);
    }
    // The new filter's only count passes to the script.
    stack->PushValue(filter->instance);
}

void GSOConstructors::NativeGetHolvarStrings(GSStack* stack)
{
    SpecReference strings = GetCoreStringsAsset();
    if (!strings)
        return stack->PushValue(0);
    auto* table = new GSOStringTable(context, std::move(strings));
    if (!table->instance) {
        delete table;
        return stack->PushValue(0);
    }
    stack->PushValue(table->instance);
}

void GSOConstructors::NativeGetHolvarAsset(GSStack* stack)
{
    // In a context of another kind the asset is not even loaded and the script gets null. A
    // non-empty strings therefore also proves that scripts is not null in the push below.
    auto* scripts = dynamic_cast<HolvarScriptContext*>(context);
    const SpecReference strings = scripts ? GetCoreStringsAsset() : SpecReference();
    // One count for the caller, which passes to the script.
    stack->PushValue(strings ? scripts->GetScriptAssetFromSpec(strings) : 0);
}

void GSOConstructors::NativeNewTrackPathDisplay(GSStack* stack)
{
    // Looked at as the class always has, and let go at once: scripts get null.
    SpecReference looked = W2AssetServices::Get().GetSpec(kTrackPathAsset, nullptr);
    looked.Release();
    stack->PushValue(0);
}

// Works in a fixed order: check the argument, drop unused commands, make the new one, keep it,
// push it. Dropping must come before the push, because a new command has no script count yet and
// would look unused. A wrong argument returns early and leaves the kept commands as they were.
void GSOConstructors::NativeNewDriverCommand(GSStack* stack)
{
    GSOAsset* asset = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, asset, false))
        return stack->PushValue(0);
    const SpecReference spec = asset->GetSpec();
    if (!spec.As<DriverCommandSpec>()) {
        GSORaise("Constructors.NewDriverCommand> incorrect asset type");
        return stack->PushValue(0);
    }
    // Commands no script holds any more: only their own count is left.
    std::erase_if(m_commands, [](const std::shared_ptr<GSODriverCommand>& kept) {
        // A command's own count is 1, so a command held by one script variable stands at 2 and
        // stays, and falls to 1 and is erased here once that variable lets go.
        const GSRuntime::GSScriptInstance* header = kept->Header();
        return !header || header->referenceCount <= 1;
    });
    std::shared_ptr<GSODriverCommand> command =
        GSODriverCommand::Create(spec, dynamic_cast<HolvarScriptContext*>(context), m_world);
    if (!command || !command->HasScriptInstance())
        return stack->PushValue(0);
    // Kept before it is pushed: the local pointer ends with this call, and without the copy in the
    // list the command would be destroyed while the script still refers to it.
    m_commands.push_back(command);
    // The script takes a count of its own.
    stack->PushNativeObject(command.get(), nullptr);
}

void GSOConstructors::NativeNewDriverCommands(GSStack* stack)
{
    auto* queue = new GSODriverQueueObject(context);
    if (!queue->instance) {
        delete queue;
        return stack->PushValue(0);
    }
    // The new queue's only count passes to the script.
    stack->PushValue(queue->instance);
}
