/*
 * Keeps for each context the node ids of the objects that hold the game paused; it stays paused
 * until the last one lets go. One mutex guards all contexts.
 */
#include "bindings/GSGamePause.h"

#include "context/GSContext.h"
#include "context/GSGameObject.h"
#include "router/GSRouter.h"

#include <map>
#include <mutex>
#include <set>

using namespace GSRuntime;

namespace GSGamePause {

namespace {

struct Registry
{
    std::set<uint32_t> nodes;
    bool ignore = false;
};

std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<GSContext*, Registry>& Registries()
{
    static std::map<GSContext*, Registry> registries;
    return registries;
}

} // namespace

void Set(GSContext* context, GSGameObject* object, bool paused)
{
    // Only an attached object can take or release a pause.
    if (!context || !object || !object->IsAttached())
        return;
    std::lock_guard<std::mutex> hold(Mutex());
    Registry& registry = Registries()[context];
    if (paused)
        registry.nodes.insert(object->nodeId);
    else
        registry.nodes.erase(object->nodeId);
}

bool IsPaused(GSContext* context)
{
    std::lock_guard<std::mutex> hold(Mutex());
    auto found = Registries().find(context);
    if (found == Registries().end())
        return false;
    Registry& registry = found->second;
    // Drops ids the router no longer knows, so an object that vanished while pausing can't block
    // the game.
    for (auto it = registry.nodes.begin(); it != registry.nodes.end();) {
        if (!context->router || !context->router->GetNode(*it))
            it = registry.nodes.erase(it);
        else
            ++it;
    }
    return !registry.nodes.empty() && !registry.ignore;
}

// The ids are kept meanwhile, so a pause still held takes effect again once ignoring ends.
void SetIgnorePause(GSContext* context, bool ignore)
{
    std::lock_guard<std::mutex> hold(Mutex());
    Registries()[context].ignore = ignore;
}

void Forget(GSContext* context)
{
    std::lock_guard<std::mutex> hold(Mutex());
    Registries().erase(context);
}

} // namespace GSGamePause
