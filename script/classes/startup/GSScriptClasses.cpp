/*
 * Looks up the game's script classes in their compiled libraries, remembers them by class name and
 * registers the natives that belong with them. The table kLoaders drives the lookup: each row goes
 * through RunLoader, which fills a shared slot map under its own mutex, and Find answers from that
 * map. InitScriptClasses ties the steps together once per process: base start-up, natives, lookup,
 * the caller's hook, then the ready signal. The signal comes last because whoever waits for it may
 * use the classes at once.
 */
#include "startup/GSScriptClasses.h"

#include "bindings/GSClassBindings.h"
#include "html/GSOHTMLBuffer.h"
#include "image/GSOImage.h"
#include "kuids/GSOKUIDList.h"
#include "library/GSOLibrary.h"
#include "linkedlist/GSLinkedList.h"
#include "online/GSOMultiplayerGame.h"
#include "online/GSOOnlineAccess.h"
#include "online/GSOOnlineGroup.h"
#include "search/GSOHolvarAssetSearch.h"
#include "spec/HolvarBaseSpec.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptStartup.h"
#include "token/GSOSecurityToken.h"

#include "context/GSContext.h"
#include "library/GSMachine.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

using namespace GSRuntime;

namespace {

// A function-local static is built on first use, so a call made during the static initialisation
// of another file still finds a constructed mutex.
std::mutex& SlotMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold SlotMutex while they use the returned map. A null value records a lookup that
// failed, a missing key one that was not made; Find gives null for both.
std::map<std::string, GSClass*>& Slots()
{
    static std::map<std::string, GSClass*> slots;
    return slots;
}

bool LoadInto(const char* file, const char* className)
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass(file, className, cls);
    std::lock_guard<std::mutex> hold(SlotMutex());
    // The slot is written on failure too: cls is null then and replaces a class found by an
    // earlier lookup of the same name.
    Slots()[className] = cls;
    return found;
}

// A loader of one or more (file, class) pairs: stops at the first missing
// class, whose later slots stay empty.
struct Pair
{
    const char* file;
    const char* className;
};

struct Loader
{
    // Unused places are zero-filled by aggregate initialisation, so a null file ends the list. The
    // Track row leaves pairs[1].file null and the loop in RunLoader stops there; the Trackside row
    // fills all three places and ends with the array.
    Pair pairs[3];
    const char* failure; // logged when a class is missing, or null
};

// Classes with loaders of their own, which log their own failures.
bool (*OwnLoader(const char* className))()
{
    // The comparison is case-sensitive and is made with the class name of a row's first pair.
    if (std::strcmp(className, "HolvarAssetSearch") == 0)
        return &GSOHolvarAssetSearch::LoadScriptClasses;
    if (std::strcmp(className, "AsyncHolvarAssetSearchObject") == 0)
        return &GSOAsyncHolvarAssetSearchObject::LoadScriptClasses;
    if (std::strcmp(className, "OnlineAccess") == 0)
        return &GSOOnlineAccess::LoadScriptClasses;
    if (std::strcmp(className, "OnlineGroup") == 0)
        return &GSOOnlineGroup::LoadScriptClasses;
    if (std::strcmp(className, "MultiplayerGame") == 0)
        return &GSOMultiplayerGame::LoadScriptClasses;
    // Null sends the row through the general path in RunLoader.
    return nullptr;
}

// Rows run from top to bottom, and a failed row does not stop those after it. Pairs share a row
// when a later class is not to be looked up once an earlier one is missing: without Vehicle,
// Locomotive gets no slot.
const Loader kLoaders[] = {
    {{{"Vehicle.gsl", "Vehicle"}, {"Locomotive.gsl", "Locomotive"}}, nullptr},
    {{{"train.gsl", "Train"}}, nullptr},
    {{{"Signal.gsl", "Signal"}}, nullptr},
    {{{"Permit.gsl", "Permit"}}, nullptr},
    {{{"ProductFilter.gsl", "ProductFilter"}}, nullptr},
    {{{"Trackside.gsl", "Trackside"}, {"Trigger.gsl", "Trigger"}, {"TrackMark.gsl", "TrackMark"}}, nullptr},
    {{{"turntable.gsl", "Turntable"}}, nullptr},
    {{{"crossing.gsl", "Crossing"}}, nullptr},
    {{{"ProductQueue.gsl", "ProductQueue"}}, nullptr},
    {{{"MeshObject.gsl", "MeshObject"}}, nullptr},
    {{{"Buildable.gsl", "Buildable"}}, nullptr},
    {{{"Industry.gsl", "Industry"}}, nullptr},
    {{{"MapObject.gsl", "MapObject"}}, nullptr},
    {{{"Constructors.gsl", "Constructors"}}, nullptr},
    {{{"browser.gsl", "BrowserInterface"}}, nullptr},
    {{{"browser.gsl", "Browser"}}, nullptr},
    {{{"DriverCharacter.gsl", "DriverCharacter"}}, nullptr},
    {{{"Track.gsl", "Track"}}, nullptr},
    {{{"Menu.gsl", "Menu"}}, nullptr},
    {{{"ScenarioBehavior.gsl", "ScenarioBehavior"}}, nullptr},
    {{{"ScenarioBehaviorTemplate.gsl", "ScenarioBehaviorTemplate"}}, nullptr},
    {{{"DriverCommands.gsl", "DriverCommands"}}, nullptr},
    {{{"MultiplayerGame.gsl", "MultiplayerGame"}},
     "MultiplayerGame::LoadScriptClasses> Failed to load MultiplayerGame.gsl"},
    {{{"TrackCircuitBlock.gsl", "TrackCircuitBlock"}}, nullptr},
    {{{"HolvarAssetSearch.gsl", "HolvarAssetSearch"}}, nullptr},
    {{{"holvarassetsearch.gsl", "AsyncHolvarAssetSearchObject"}}, nullptr},
    {{{"NavPoints.gsl", "NavPoints"}}, "NavPoints::LoadScriptClasses> Failed to load NavPoints.gsl"},
    {{{"interface.gsl", "Interface"}}, nullptr},
    {{{"Constructors.gsl", "ConstructorsBase"}}, nullptr},
    {{{"cabin.gsl", "CabinControl"}}, nullptr},
    {{{"cabin.gsl", "Cabin"}}, nullptr},
    {{{"world.gsl", "World"}}, nullptr},
    {{{"world1.gsl", "World1"}}, nullptr},
    {{{"JunctionBase.gsl", "JunctionBase"}, {"JunctionBaseGameObject.gsl", "JunctionBaseGameObject"}}, nullptr},
    {{{"Junction.gsl", "Junction"}}, nullptr},
    {{{"GSTrackSearch.gsl", "GSTrackSearch"}}, nullptr},
    {{{"train.gsl", "Train"}}, nullptr},
    {{{"OnlineAccess.gsl", "OnlineAccess"}}, nullptr},
    {{{"OnlineGroup.gsl", "OnlineGroup"}}, nullptr},
    {{{"GameplayMenuBase.gsl", "GameplayMenuBase"}}, nullptr},
    {{{"GameplayMenu.gsl", "GameplayMenu"}}, nullptr},
    {{{"Bogey.gsl", "Bogey"}}, nullptr},
};

bool RunLoader(const Loader& loader)
{
    if (bool (*own)() = OwnLoader(loader.pairs[0].className)) {
        const bool found = own();
        // The slot table answers for these classes too.
        LoadInto(loader.pairs[0].file, loader.pairs[0].className);
        // The class's own loader decides the row's result; what LoadInto found is dropped.
        return found;
    }
    for (const Pair& pair : loader.pairs) {
        if (!pair.file)
            break;
        if (!LoadInto(pair.file, pair.className)) {
            if (loader.failure)
                Zel::LogWarning("%s", loader.failure);
            return false;
        }
    }
    return true;
}

// Scripts make their own soups and lists through the constructors.
void NewSoup(GSContext* context, GSStack* stack)
{
    stack->PushValue(GSOSoup::MakeScriptSoup(context, TagContainer(), false));
}

void NewKUIDList(GSContext* context, GSStack* stack)
{
    stack->PushValue(GSOKUIDList::NewReference(context, nullptr));
}

// No native makes images: the script receives null.
void NewImage(GSContext*, GSStack*) {}

std::mutex g_initMutex;
// This flag and the result are read and written under g_initMutex, so neither needs to be atomic.
bool g_initRun = false;
bool g_initResult = false;

} // namespace

GSClass* GSScriptClasses::Find(const char* className)
{
    std::lock_guard<std::mutex> hold(SlotMutex());
    // A null name is replaced before the std::string key is built, since building one from a null
    // pointer is undefined. The map is searched with find rather than operator[], so asking for an
    // unknown name adds no slot.
    auto found = Slots().find(className ? className : "");
    return found == Slots().end() ? nullptr : found->second;
}

void GSScriptClasses::RegisterBaseNatives()
{
    GSOHTMLBuffer::RegisterNatives();
}

// InitBaseScriptClasses calls this after the asset natives and before it loads the first base
// class; RegisterBaseNatives runs earlier, between the soup and the KUID list natives.
void GSScriptClasses::RegisterLaterBaseNatives()
{
    GSLinkedList::RegisterNatives();
    GSClassBindings::RegisterGameObjectNatives();
    GSOOnlineAccess::RegisterNatives();
    GSOOnlineGroup::RegisterNatives();
    GSOMultiplayerGame::RegisterNatives();
    GSOLibrary::RegisterNatives();
    GSOImage::RegisterNatives();
    GSClassBindings::RegisterScriptBaseNatives();
    GSOSecurityToken::RegisterNatives();
}

bool GSScriptClasses::LoadHTMLBufferClass()
{
    return GSOHTMLBuffer::LoadScriptClasses();
}

bool GSScriptClasses::LoadSecurityTokenClass()
{
    if (!GSOSecurityToken::LoadScriptClasses())
        return false;
    // Images exist only where natives make them; a missing class leaves them unbound.
    GSOImage::LoadScriptClasses();
    return true;
}

void GSScriptClasses::RegisterGameNatives()
{
    GSMachine& m = GSMachine::Get();
    const char* c = "ConstructorsBase";
    m.AddNative(new GSCNativeFunction(c, "$Soup@ConstructorsBase::NewSoup()", &NewSoup));
    m.AddNative(new GSCNativeFunction(c, "$KUIDList@ConstructorsBase::NewKUIDList()", &NewKUIDList));
    m.AddNative(new GSCNativeFunction(c, "$Image@ConstructorsBase::NewImage()", &NewImage));
    GSOHolvarAssetSearch::RegisterNatives();
    GSOAsyncHolvarAssetSearchObject::RegisterNatives();
}

bool GSScriptClasses::LoadGameClasses()
{
    bool all = true;
    // RunLoader stands left of the && so that it is called even when the result is already false.
    // With the operands swapped, one missing class would leave the slots of the later rows
    // unfilled.
    for (const Loader& loader : kLoaders)
        all = RunLoader(loader) && all;
    return all;
}

bool InitScriptClasses(const std::function<void()>& beforeReady)
{
    // The base start-up must return, and so release its own mutex, before g_initMutex is taken. It
    // remembers a failure, so each later call comes through here again and signals false again,
    // without setting g_initRun or calling beforeReady.
    if (!InitBaseScriptClasses()) {
        SignalScriptSystemReady(false);
        return false;
    }
    std::lock_guard<std::mutex> hold(g_initMutex);
    // A repeat call returns the first run's result without signalling again. A call from another
    // thread during that run waits at the lock until it is complete.
    if (g_initRun)
        return g_initResult;
    g_initRun = true;
    GSScriptClasses::RegisterGameNatives();
    const bool result = GSScriptClasses::LoadGameClasses();
    if (!result)
        Zel::LogWarning("InitScriptClasses> Unable to link system classes.");
    g_initResult = result;
    // The hook runs even when a class was missing, so it has to expect null from Find. It runs
    // under g_initMutex, which is not recursive, so it must not call InitScriptClasses; Find takes
    // a different mutex and can be used.
    if (beforeReady)
        beforeReady();
    // Only now may scripts of assets be compiled and linked against the classes.
    SignalScriptSystemReady(result);
    return result;
}
