/*
 * Wraps a queue of driver commands in a script object, either a new queue of its own or one owned
 * elsewhere. ForQueue keeps one object per context and queue in a process-wide cache under a
 * mutex, so repeated requests give the same object. A cached object leaves the cache when it is
 * destroyed, and ReleaseContext empties a context's part and deletes the objects in it.
 * LoadScriptClasses must have found the class before ForQueue can give anything.
 */
#include "world/GSODriverQueueObject.h"

#include "commands/DriverCommands.h"
#include "script/DriverScriptNatives.h"
#include "startup/GSScriptStartup.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace GSODriverQueueObjectLocal {
std::atomic<GSRuntime::GSClass*> g_class{nullptr};

// Per context: the object of each queue owned elsewhere.
std::mutex g_cacheMutex;
// Must be used with g_cacheMutex held. The map is created on first use and never destroyed, so an
// object that ends late in program exit can still look itself up.
std::map<GSRuntime::GSContext*, std::map<DriverCommands*, GSODriverQueueObject*>>& Cache()
{
    static auto* cache = new std::map<GSRuntime::GSContext*, std::map<DriverCommands*, GSODriverQueueObject*>>();
    return *cache;
}
} // namespace GSODriverQueueObjectLocal

GSODriverQueueObject::GSODriverQueueObject(GSRuntime::GSContext* context)
    : m_queue(std::make_shared<DriverCommands>())
{
    if (SetScriptClass(ScriptClass(), context))
        DriverScriptNatives::Bind(this, m_queue);
}

// Binds the caller's queue without putting it in m_queue, which only the constructor above fills.
GSODriverQueueObject::GSODriverQueueObject(GSRuntime::GSContext* context, const std::shared_ptr<DriverCommands>& shared)
{
    if (SetScriptClass(ScriptClass(), context))
        DriverScriptNatives::Bind(this, shared);
}

GSODriverQueueObject::~GSODriverQueueObject()
{
    DriverScriptNatives::Unbind(this);
    if (!m_cached)
        return;
    std::lock_guard<std::mutex> hold(GSODriverQueueObjectLocal::g_cacheMutex);
    auto& cache = GSODriverQueueObjectLocal::Cache();
    const auto context = cache.find(m_cacheContext);
    if (context == cache.end())
        return;
    const auto found = context->second.find(m_cacheKey);
    // Erases the entry only if it still names this object, so the end of one object cannot remove
    // another's.
    if (found != context->second.end() && found->second == this)
        context->second.erase(found);
}

// The lock is held from the lookup to the store, so two callers cannot make two objects for one
// queue. The returned object belongs to the cache; callers must not delete it.
GSODriverQueueObject* GSODriverQueueObject::ForQueue(GSRuntime::GSContext* context,
                                                     const std::shared_ptr<DriverCommands>& queue)
{
    if (!context || !queue || !ScriptClass())
        return nullptr;
    std::lock_guard<std::mutex> hold(GSODriverQueueObjectLocal::g_cacheMutex);
    GSODriverQueueObject*& slot = GSODriverQueueObjectLocal::Cache()[context][queue.get()];
    // A queue at the address of one that has gone is another queue.
    if (slot && DriverScriptNatives::QueueOf(slot) != queue)
        DriverScriptNatives::Bind(slot, queue);
    if (slot)
        return slot;
    auto* object = new GSODriverQueueObject(context, queue);
    if (!object->instance) {
        delete object;
        return nullptr;
    }
    // Set only after the instance check. The destructor of an object not marked as cached returns
    // before it locks, which matters above, where a failed object is deleted while this same mutex
    // is held.
    object->m_cached = true;
    object->m_cacheContext = context;
    object->m_cacheKey = queue.get();
    slot = object;
    return object;
}

// Works in two steps: under the lock it unmarks the objects and removes the context's entry, then
// it deletes them with the lock released. Being unmarked, they do not search the cache as they
// end.
void GSODriverQueueObject::ReleaseContext(GSRuntime::GSContext* context)
{
    std::vector<GSODriverQueueObject*> doomed;
    {
        std::lock_guard<std::mutex> hold(GSODriverQueueObjectLocal::g_cacheMutex);
        auto& cache = GSODriverQueueObjectLocal::Cache();
        const auto found = cache.find(context);
        if (found == cache.end())
            return;
        for (auto& entry : found->second) {
            entry.second->m_cached = false;
            doomed.push_back(entry.second);
        }
        cache.erase(found);
    }
    // Each carries the cache's count, which its destructor drops.
    for (GSODriverQueueObject* object : doomed)
        delete object;
}

size_t GSODriverQueueObject::CountCached(GSRuntime::GSContext* context)
{
    std::lock_guard<std::mutex> hold(GSODriverQueueObjectLocal::g_cacheMutex);
    const auto& cache = GSODriverQueueObjectLocal::Cache();
    // Uses find rather than indexing, so that asking about an unknown context does not add an
    // entry for it.
    const auto found = cache.find(context);
    return found == cache.end() ? 0 : found->second.size();
}

bool GSODriverQueueObject::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("drivercommands.gsl", "DriverCommands", cls);
    GSODriverQueueObjectLocal::g_class.store(cls);
    return found;
}

GSRuntime::GSClass* GSODriverQueueObject::ScriptClass()
{
    return GSODriverQueueObjectLocal::g_class.load();
}
