#pragma once

#include "values/GSObject.h"

#include <cstddef>
#include <memory>

class DriverCommands;

namespace GSRuntime {
class GSClass;
class GSContext;
} // namespace GSRuntime

// A "DriverCommands" script object, bound to the queue natives while it
// lives: either one that owns its queue, a queue a script made for itself
// (Constructors.NewDriverCommands; a driver the script hands it to shares
// the queue), or the one object of a context for a queue someone else owns
// (a driver's), which the context's cache keeps until the context ends and
// which does not keep the queue alive.
//
// Lock: the cache's mutex, held for a lookup or a change only; the objects
// themselves are used on their world's script thread.
class GSODriverQueueObject final : public GSRuntime::GSObject
{
public:
    // Bound to the class "DriverCommands" in the context when both are known;
    // without the class it has no instance (and binds nothing).
    explicit GSODriverQueueObject(GSRuntime::GSContext* context);
    ~GSODriverQueueObject() override;
    GSODriverQueueObject(const GSODriverQueueObject&) = delete;
    GSODriverQueueObject& operator=(const GSODriverQueueObject&) = delete;

    // The context's object for a queue owned elsewhere, made and bound on
    // first use (null without a queue or the class); the cache keeps its
    // count, a caller that hands it on takes one of its own.
    static GSODriverQueueObject* ForQueue(GSRuntime::GSContext* context, const std::shared_ptr<DriverCommands>& queue);
    // The context ends: its cached objects go (scripts' references stay
    // valid without an owner).
    static void ReleaseContext(GSRuntime::GSContext* context);
    static size_t CountCached(GSRuntime::GSContext* context);

    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // Its own queue (null for one of a queue owned elsewhere).
    const std::shared_ptr<DriverCommands>& Queue() const { return m_queue; }

private:
    GSODriverQueueObject(GSRuntime::GSContext* context, const std::shared_ptr<DriverCommands>& shared);

    std::shared_ptr<DriverCommands> m_queue;
    bool m_cached = false;
    GSRuntime::GSContext* m_cacheContext = nullptr;
    DriverCommands* m_cacheKey = nullptr;
};
