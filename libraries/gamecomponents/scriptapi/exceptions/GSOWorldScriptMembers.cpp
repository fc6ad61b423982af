/*
 * Builds the script-side parts of a world by kind and gives typed access to them, with null
 * standing for a part the world lacks. CreateOwnMember makes a part, and the static getters later
 * ask the world for it by the same kind and cast it down. Installing the log ties it to one script
 * context and to the calling thread; uninstalling cuts the links to the context and its router.
 * The service methods use what the world or the item itself offers and otherwise turn to the
 * wrapped services, while delayed initialisations run in both.
 */
#include "exceptions/GSOWorldScriptMembers.h"

#include "context/GSContext.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSExceptionLog.h"
#include "objects/HolvarScriptLibrary.h"
#include "state/W2WorldState.h"
#include "world/GSOWorldDriverLists.h"
#include "world/GSOWorldObjectMember.h"

#include <thread>

namespace GSOWorldScriptMembersLocal {

// The exception log as one of the world's parts; the world never calls it.
class ExceptionLogMember : public W2WorldMember
{
public:
    void Call(W2MemberCall, float, int32_t) override {}
    GSExceptionLog log;
};

ExceptionLogMember* MemberOf(const W2WorldState& world)
{
    // The cast yields null both for a world without the part and for a part of another type, so
    // callers have a single case to test.
    return dynamic_cast<ExceptionLogMember*>(world.GetMember(W2WorldMemberKind::ExceptionLog));
}

} // namespace GSOWorldScriptMembersLocal

W2WorldMember* GSOWorldScriptMembers::CreateOwnMember(W2WorldMemberKind kind, W2WorldState& world)
{
    if (kind == W2WorldMemberKind::ExceptionLog)
        return new GSOWorldScriptMembersLocal::ExceptionLogMember();
    if (kind == W2WorldMemberKind::WorldObject)
        return new GSOWorldObjectMember(world);
    if (kind == W2WorldMemberKind::DriverCommands)
        return new GSOWorldDriverCommandsMember(world);
    if (kind == W2WorldMemberKind::Drivers)
        return new GSOWorldDriversMember(world);
    if (kind == W2WorldMemberKind::SessionRules)
        return new GSOWorldRulesMember(world);
    return nullptr;
}


GSExceptionLog* GSOWorldScriptMembers::GetExceptionLog(const W2WorldState& world)
{
    GSOWorldScriptMembersLocal::ExceptionLogMember* member = GSOWorldScriptMembersLocal::MemberOf(world);
    // The pointer leads into the part itself, so it is valid only while the world keeps that part.
    return member ? &member->log : nullptr;
}

bool GSOWorldScriptMembers::InstallExceptionLog(const W2WorldState& world, GSRuntime::GSContext& context)
{
    GSExceptionLog* log = GetExceptionLog(world);
    if (!log)
        return false;
    // Thread and router are set before the log becomes the handler, so an exception that arrives
    // through the context finds both in place.
    log->SetWorldThread(std::this_thread::get_id());
    log->SetRouter(context.router);
    context.exceptionHandler = log;
    return true;
}

void GSOWorldScriptMembers::UninstallExceptionLog(const W2WorldState& world, GSRuntime::GSContext& context)
{
    GSExceptionLog* log = GetExceptionLog(world);
    // If the context has meanwhile been given another handler, that handler and the log's router
    // both stay as they are.
    if (log && context.exceptionHandler == log) {
        context.exceptionHandler = nullptr;
        log->SetRouter(nullptr);
    }
}

void GSOWorldScriptMembers::ReportError(const W2WorldState& world, const char* title, const char* details)
{
    if (GSExceptionLog* log = GetExceptionLog(world))
        log->LogError(title, details);
}

GSOWorldObjectMember* GSOWorldScriptMembers::GetWorldObjectMember(const W2WorldState& world)
{
    return dynamic_cast<GSOWorldObjectMember*>(world.GetMember(W2WorldMemberKind::WorldObject));
}

HolvarScriptContext* GSOWorldScriptMembers::GetScriptContext(const W2WorldState& world)
{
    GSOWorldObjectMember* member = GetWorldObjectMember(world);
    return member ? &member->Context() : nullptr;
}

GSOWorld* GSOWorldScriptMembers::GetWorldObject(const W2WorldState& world)
{
    GSOWorldObjectMember* member = GetWorldObjectMember(world);
    return member ? &member->WorldObject() : nullptr;
}

GSOWorldStateHost* GSOWorldScriptMembers::GetWorldHost(const W2WorldState& world)
{
    GSOWorldObjectMember* member = GetWorldObjectMember(world);
    return member ? &member->Host() : nullptr;
}

void GSOWorldScriptServices::UpdateContext(W2WorldState& world, float step)
{
    // With a world object part the wrapped services get no step at all, so a frame is never
    // counted in both.
    if (GSOWorldObjectMember* member = GSOWorldScriptMembers::GetWorldObjectMember(world))
        member->Update(step);
    else if (m_inner)
        m_inner->UpdateContext(world, step);
}

WorldList* GSOWorldScriptServices::GetScriptObjectList(W2WorldState& world)
{
    if (GSOWorldObjectMember* member = GSOWorldScriptMembers::GetWorldObjectMember(world))
        return &member->ScriptObjects();
    return m_inner ? m_inner->GetScriptObjectList(world) : nullptr;
}

void GSOWorldScriptServices::CallScriptInit(W2WorldState& world, WorldListItem* item)
{
    // The item's own type decides here, not the world's parts. A null item fails the cast and goes
    // to the wrapped services.
    if (auto* library = dynamic_cast<GSOWorldLibraryItem*>(item))
        library->Library().CallScriptInit();
    else if (m_inner)
        m_inner->CallScriptInit(world, item);
}

void GSOWorldScriptServices::RunDelayedInits(W2WorldState& world)
{
    // Not a choice between two paths: the world's own context goes first, and the wrapped services
    // follow even when a context was found.
    if (HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world))
        context->InitAll();
    if (m_inner)
        m_inner->RunDelayedInits(world);
}

void GSOWorldScriptServices::ReportError(W2WorldState& world, const char* message, const char* details)
{
    // The log is looked up just to choose the path, because the static ReportError drops the text
    // silently when the world has none.
    if (GSOWorldScriptMembers::GetExceptionLog(world))
        GSOWorldScriptMembers::ReportError(world, message, details);
    else if (m_inner)
        m_inner->ReportError(world, message, details);
}
