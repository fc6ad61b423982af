/*
 * Creates and tears down script contexts, hands out the static objects of classes, and turns
 * router messages into script Message objects. Each context enters a process-wide list once its
 * router is ready, and the search across contexts walks that list. Static objects are made on
 * first request, kept in a table per library, and released before the router goes. The natives at
 * the end read their arguments from the script stack and answer through the router, which they
 * test first because teardown sets it to null.
 */
#include "context/GSContext.h"

#include "context/GSGameObject.h"
#include "context/GSLog.h"
#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "system/VoskLog.h"
#include "values/GSString.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <pthread.h>

namespace GSRuntime {

namespace {

// A function-local static, so the list exists as soon as the first context registers, even one
// built during static initialisation.
std::vector<GSContext*>& ContextList()
{
    static std::vector<GSContext*> contexts;
    return contexts;
}

std::atomic<GSContext::PayloadWrapper> g_payloadWrapper{nullptr};
std::atomic<GSContext::PayloadReader> g_payloadReader{nullptr};

// A standard class of "gs.gsl", found again once the machine's names change
// hands (a forgotten folder's gs.gsl gave way to another's).
struct StandardClassCache
{
    std::atomic<GSClass*> cls{nullptr};
    std::atomic<uint64_t> names{0};
};

// The counter is read before the lookup. If names change while the lookup runs, the stored stamp
// is already old and the next call searches again. For example, a class cached at 3 is looked up
// afresh once the counter reads 4. A miss is not stored, so a call made before the library is
// registered does no lasting harm.
GSClass* FindStandardClass(const char* name, StandardClassCache& cache)
{
    GSMachine& machine = GSMachine::Get();
    const uint64_t names = machine.NamesForgotten();
    if (GSClass* found = cache.cls.load(); found && cache.names.load() == names)
        return found;
    GSLibrary* library = machine.GetLibraryByName("gs.gsl");
    GSClass* cls = library ? library->FindClass(name) : nullptr;
    if (cls) { // only a success is remembered
        cache.cls.store(cls);
        cache.names.store(names);
    }
    return cls;
}

// The flag is what makes the downcast valid. A null node gives null, so callers can pass a router
// lookup straight in. With includeDoomed set, an object whose deletion has been requested still
// counts as long as it has an instance.
GSGameObject* LiveGameObject(GSNode* node, bool includeDoomed)
{
    if (!node || !(node->nodeFlags & GSNode::kFlagGameObject))
        return nullptr;
    GSGameObject* go = static_cast<GSGameObject*>(node);
    if (!go->instance)
        return nullptr;
    if (!includeDoomed && (go->nodeFlags & GSNode::kFlagDeleteRequested))
        return nullptr;
    return go;
}

} // namespace

GSClass* GSFindGameObjectClass()
{
    // Each finder needs a cache of its own: the cache does not record the class name, so a shared
    // one would hand back the other class.
    static StandardClassCache cache;
    return FindStandardClass("GameObject", cache);
}

GSClass* GSFindMessageClass()
{
    static StandardClassCache cache;
    return FindStandardClass("Message", cache);
}

// One slot per class, addressed by the class's index. The table is sized here, which is why
// lookups check the index against its size.
GSContext::GSLibraryContext::GSLibraryContext(GSLibrary* library)
    : staticObjects(library->classes.size(), nullptr), library(library)
{
}

GSContext::GSLibraryContext::~GSLibraryContext()
{
    for (size_t i = staticObjects.size(); i-- > 0;)
        if (staticObjects[i] && staticObjects[i]->instance)
            GSReleaseReference(staticObjects[i]->instance);
}

// Listing the context comes last, so a search through all contexts meets a router that is already
// initialised.
GSContext::GSContext() : objectTracker(this)
{
    libraryContexts.reserve(29);
    router = new GSRouter(this);
    router->Init();
    ContextList().push_back(this);
}

// Static objects and the router go first, and the tracker destroys what is left at the very end.
// The second clear of libraryContexts catches any entry created again after
// ReleaseLibrariesAndRouter emptied the map.
GSContext::~GSContext()
{
    ReleaseLibrariesAndRouter();
    auto& list = ContextList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    contextMagic = kMagicDead;
    libraryContexts.clear();
    staticClassFactories.clear();
    objectTracker.DestroyAll();
}

void GSContext::ReleaseLibrariesAndRouter()
{
    libraryContexts.clear();
    if (router) {
        // Static objects have been released by now, while the router still existed. Setting the
        // pointer to null afterwards also makes a second call harmless.
        router->Done();
        delete router;
        router = nullptr;
    }
}

void GSContext::NoteThread()
{
    uint64_t none = 0;
    // The exchange succeeds while the id is still 0, so the first thread to call is recorded and
    // later calls leave it unchanged.
    drivingThreadId.compare_exchange_strong(none, uint64_t(pthread_self()));
}

const std::vector<GSContext*>& GSContext::AllContexts()
{
    return ContextList();
}

GSContext::GSLibraryContext* GSContext::GetLibraryContext(GSLibrary* library)
{
    // Indexing the map creates an empty slot for a new library. The context lives behind a
    // unique_ptr, so the returned pointer survives a rehash. The library must not be null, since
    // its class count is read.
    auto& slot = libraryContexts[library];
    if (!slot)
        slot = std::make_unique<GSLibraryContext>(library);
    return slot.get();
}

// A later factory replaces an earlier one for the same class, but it has no effect once the static
// object exists, because GetStaticObject returns a filled slot first.
void GSContext::RegisterStaticClassFactory(GSClass* cls, StaticClassFactory factory)
{
    if (cls)
        staticClassFactories[cls] = std::move(factory);
}

void GSContext::ForgetStaticObject(GSClass* cls, GSObject* object)
{
    if (!cls)
        return;
    staticClassFactories.erase(cls);
    // A plain find, so that forgetting an object does not create a library context.
    auto found = libraryContexts.find(cls->library);
    if (found == libraryContexts.end() || !found->second)
        return;
    std::vector<GSObject*>& slots = found->second->staticObjects;
    if (cls->index < slots.size() && slots[cls->index] == object) {
        // The slot is emptied before the count is given back, so code that runs during the release
        // cannot reach the object through it.
        slots[cls->index] = nullptr;
        if (object->instance)
            GSReleaseReference(object->instance);
    }
}

GSObject* GSContext::GetStaticObject(GSClass* cls)
{
    if (!cls || !(cls->flags & 0x4))
        return nullptr;
    GSLibraryContext* lc = GetLibraryContext(cls->library);
    if (cls->index >= lc->staticObjects.size())
        return nullptr;
    GSObject*& slot = lc->staticObjects[cls->index];
    if (slot)
        return slot;
    GSObject* object = nullptr;
    auto factory = staticClassFactories.find(cls);
    if (factory != staticClassFactories.end() && factory->second)
        object = factory->second(cls, this);
    if (!object)
        object = new GSObject();
    // A factory may return an object that already has its instance, which must then be of exactly
    // this class. One without an instance, like the plain GSObject, is given the class here. On
    // failure the slot stays empty and the next request tries again.
    if (object->instance) {
        if (object->ScriptClass() != cls)
            return nullptr;
    } else if (!object->SetScriptClass(cls, this)) {
        delete object;
        GSLog("GSContext::GetStaticObject> Could not construct static class %s for context", cls->name);
        return nullptr;
    }
    slot = object;
    return object;
}

// Returns 0 without a Message class or a message. Otherwise the caller receives one count on the
// new instance.
uint64_t GSContext::CreateScriptMessage(GSMessage* message, uint64_t source, uint64_t destination)
{
    GSClass* cls = GSFindMessageClass();
    if (!cls || !message)
        return 0;
    GSObject* object = new GSObject();
    if (!object->SetScriptClass(cls, this)) {
        delete object;
        return 0;
    }
    GSScriptInstance* header = object->Header();
    // In order: major name, minor name, source, destination and payload. Each non-zero entry holds
    // a count of its own, which is later passed to a member or released; zero leaves the member
    // null.
    uint64_t values[5] = {};
    const Zel::String major = router ? router->GetMessageName(message->major) : Zel::String();
    const Zel::String minor = router ? router->GetMessageName(message->minor) : Zel::String();
    if (!major.IsEmpty())
        values[0] = (new GSString(this, major))->GetInstance();
    if (!minor.IsEmpty())
        values[1] = (new GSString(this, minor))->GetInstance();
    // Looks up objects already marked for deletion too, so a last message from one can still name
    // its sender.
    auto instanceOf = [&](uint32_t id) -> uint64_t {
        GSNode* node = router ? router->GetNode(id) : nullptr;
        GSGameObject* go = LiveGameObject(node, true);
        if (!go)
            return 0;
        GSAddReference(go->instance);
        return go->instance;
    };
    if (source) {
        GSAddReference(source);
        values[2] = source;
    } else {
        values[2] = instanceOf(message->sourceId);
    }
    if (destination) {
        GSAddReference(destination);
        values[3] = destination;
    } else {
        values[3] = instanceOf(message->destinationId);
    }
    // An instance whose native owner has gone is given back, and the script sees null in its
    // place.
    for (int k = 2; k < 4; ++k)
        if (values[k] && !GSHeaderOf(values[k])->owner) {
            GSReleaseReference(values[k]);
            values[k] = 0;
        }
    if (message->payload.IsAssigned())
        if (PayloadWrapper wrap = g_payloadWrapper.load())
            values[4] = wrap(this, message->payload);
    // The members in declaration order; each store follows the reference rules.
    for (size_t k = 0; k < 5; ++k) {
        // A value without a usable member is released. If the class had four members, the payload
        // at index 4 would go this way and its count would not leak.
        if (k < cls->members.size() && cls->members[k].slot < cls->memberSlotCount &&
            !cls->IsReservedSlot(cls->members[k].slot))
            GSScriptReference::SetMember(header, header->Members() + cls->members[k].slot, values[k]);
        else
            GSReleaseReference(values[k]);
    }
    // The object's count is the caller's; the native half goes when scripts drop it.
    return object->instance;
}

// Contexts are searched in the order they were created, so if two of them hold the same id, the
// older one wins.
GSGameObject* GSContext::FindGameObjectInAllContexts(uint32_t nodeId, bool includeAll)
{
    for (GSContext* context : ContextList()) {
        if (!context->router)
            continue;
        if (GSGameObject* go = LiveGameObject(context->router->GetNode(nodeId), includeAll))
            return go;
    }
    return nullptr;
}

void GSContext::SetPayloadWrapper(PayloadWrapper wrapper)
{
    g_payloadWrapper.store(wrapper);
}

void GSContext::SetPayloadReader(PayloadReader reader)
{
    g_payloadReader.store(reader);
}

GSContext::PayloadReader GSContext::GetPayloadReader()
{
    return g_payloadReader.load();
}

void GSContext::NativeGetGameObjectById(GSStack* stack)
{
    GSGameObject* go = LiveGameObject(router ? router->GetNode(uint32_t(GSNativeArgInt(stack, 1))) : nullptr, false);
    stack->PushObject(go ? go->instance : 0, GSFindGameObjectClass());
}

void GSContext::NativeGetForeignGameObject(GSStack* stack)
{
    GSGameObject* go = FindGameObjectInAllContexts(uint32_t(GSNativeArgInt(stack, 1)), false);
    stack->PushObject(go ? go->instance : 0, GSFindGameObjectClass());
}

void GSContext::NativeGetGameObjectByName(GSStack* stack)
{
    const char* name = GSNativeArgText(stack, 1);
    // Unlike the lookups by id, this one also finds objects whose deletion has been requested.
    GSGameObject* go = LiveGameObject(router && name ? router->FindNodeByName(name) : nullptr, true);
    if (!go) {
        char text[512];
        std::snprintf(text, sizeof text, "Router.GetGameObject> no object named '%s'", name ? name : "");
        VoskLog::LogToCurrent(2, text);
        // The failure path pushes a null too, so the script finds one result on its stack either
        // way.
        stack->PushValue(0);
        return;
    }
    stack->PushObject(go->instance, GSFindGameObjectClass());
}

void GSContext::NativeDoesGameObjectStillExist(GSStack* stack)
{
    const uint64_t r = GSNativeArg(stack, 1);
    GSObjectReference* owner = GSOwnerOf(r);
    stack->PushInt(owner && owner->kind == GSKindGameObject ? 1 : 0);
}

void GSContext::NativeInfo(GSStack*)
{
    if (router)
        router->Info();
}

void GSContext::NativePostMessage(GSStack* stack)
{
    const char* major = GSNativeArgText(stack, 3);
    const char* minor = GSNativeArgText(stack, 4);
    if (!router || !major || !minor)
        return;
    // The sender is the node whose script makes the call: a script cannot
    // post in another object's name.
    GSThread* current = GSThread::Current();
    GSGameObject* caller = current ? current->ConcernedObject() : nullptr;
    GSMessage* message = router->NewMessage();
    message->minor = router->InternMessageName(minor);
    message->major = router->InternMessageName(major);
    // Argument 1 is not read. The sender id comes from the running thread's object, or is 0 when
    // there is none.
    message->sourceId = caller ? caller->nodeId : 0;
    message->destinationId = uint32_t(GSNativeArgInt(stack, 2));
    const float ms = GSNativeArgFloat(stack, 5) * 1000.0f;
    // Seconds become whole milliseconds: 0.25 gives 250. Anything under one millisecond, too large
    // or not a number gives 0, because the comparisons fail.
    message->SetDelay(ms >= 1.0f && ms < 4294967295.0f ? uint64_t(ms) : 0);
    message->flags = GSMessage::kFlagRuntime;
    router->PostMessage(message);
    // Gives back the creator's count after the hand-over, so the message must not be touched below
    // this line.
    message->Release();
}

void GSContext::NativeGetCurrentThreadGameObject(GSStack* stack)
{
    GSThread* current = GSThread::Current();
    GSGameObject* go = current ? current->GetOwner() : nullptr;
    stack->PushObject(go ? go->instance : 0, GSFindGameObjectClass());
}

} // namespace GSRuntime
