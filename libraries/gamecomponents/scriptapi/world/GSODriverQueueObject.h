#pragma once

#include "values/GSObject.h"

#include <memory>

class DriverCommands;

namespace GSRuntime {
class GSClass;
class GSContext;
} // namespace GSRuntime

// A "DriverCommands" script object that owns its queue: a queue a script
// made for itself (Constructors.NewDriverCommands), bound to the queue
// natives while it lives. A driver the script hands it to shares the queue,
// which outlives the object as long as a driver holds it.
//
// The world's script thread only; no lock of its own (the natives'
// bindings have theirs).
class GSODriverQueueObject final : public GSRuntime::GSObject
{
public:
    // Bound to the class "DriverCommands" in the context when both are known;
    // without the class it has no instance (and binds nothing).
    explicit GSODriverQueueObject(GSRuntime::GSContext* context);
    ~GSODriverQueueObject() override;
    GSODriverQueueObject(const GSODriverQueueObject&) = delete;
    GSODriverQueueObject& operator=(const GSODriverQueueObject&) = delete;

    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    const std::shared_ptr<DriverCommands>& Queue() const { return m_queue; }

private:
    std::shared_ptr<DriverCommands> m_queue;
};
