#include "world/GSODriverQueueObject.h"

#include "commands/DriverCommands.h"
#include "script/DriverScriptNatives.h"
#include "startup/GSScriptStartup.h"

#include <atomic>

namespace GSODriverQueueObjectLocal {
std::atomic<GSRuntime::GSClass*> g_class{nullptr};
} // namespace GSODriverQueueObjectLocal

GSODriverQueueObject::GSODriverQueueObject(GSRuntime::GSContext* context)
    : m_queue(std::make_shared<DriverCommands>())
{
    if (SetScriptClass(ScriptClass(), context))
        DriverScriptNatives::Bind(this, m_queue);
}

GSODriverQueueObject::~GSODriverQueueObject()
{
    DriverScriptNatives::Unbind(this);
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
