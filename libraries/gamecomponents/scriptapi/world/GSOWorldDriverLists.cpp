/*
 * Keeps the world's driver commands and drivers as parts of the world, and makes the script object
 * through which scripts handle a driver. GetObject first sweeps out objects whose drivers have
 * gone, then returns the one already made or builds, routes, binds and initialises a new one. The
 * free functions at the end find a part by its kind and cast it to its class, so callers need only
 * the world state.
 */
#include "world/GSOWorldDriverLists.h"

#include "context/HolvarScriptContext.h"
#include "driver/DriverScript.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "kinds/SpecKinds.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "persistence/W2AssetServices.h"
#include "router/GSRouter.h"
#include "script/DriverScriptNatives.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldState.h"
#include "world/GSODriverCommand.h"

#include <iterator>

GSOWorldDriverCommandsMember::GSOWorldDriverCommandsMember(W2WorldState& world)
    : m_list(GSODriverCommand::MakeFactory(world))
{
}

GSOWorldDriverCommandsMember::~GSOWorldDriverCommandsMember()
{
    m_list.Clear();
}

void GSOWorldDriverCommandsMember::Call(W2MemberCall call, float, int32_t)
{
    if (call == W2MemberCall::Clear)
        m_list.Clear();
}

GSOWorldDriversMember::~GSOWorldDriversMember()
{
    m_objects.clear();
}

void GSOWorldDriversMember::SetList(DriverCharacterList* list)
{
    // Registering the same list again keeps the script objects, so references that scripts hold
    // stay good.
    if (list != m_list)
        m_objects.clear();
    m_list = list;
}

void GSOWorldDriversMember::Sweep()
{
    // The key is only compared, never followed, because its driver may already be deleted. An
    // unbound object no longer yields its key and is erased; erase returns the next iterator,
    // which keeps the walk valid.
    for (auto it = m_objects.begin(); it != m_objects.end();)
        it = DriverScriptNatives::DriverOf(it->second.get()) == it->first ? std::next(it) : m_objects.erase(it);
}

GSRuntime::GSGameObject* GSOWorldDriversMember::GetObject(DriverScript& driver)
{
    // Sweeping must come before the lookup: a new driver may be allocated at the address of a
    // deleted one and would otherwise be given the old driver's object.
    Sweep();
    if (auto found = m_objects.find(&driver); found != m_objects.end())
        return found->second.get();
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(m_world);
    if (!context || !context->Router())
        return nullptr;
    const SpecReference spec = W2AssetServices::Get().GetSpec(driver.GetAssetKUID(), &SpecTypeTestFor<DriverSpec>);
    auto* base = spec ? dynamic_cast<HolvarBaseSpec*>(spec.Get()) : nullptr;
    GSRuntime::GSClass* cls = base ? base->GetGSClass() : nullptr;
    // A driver without a spec, or whose asset class is no DriverCharacter, falls back to the class
    // of the installed library.
    if (!cls || !cls->IsA("DriverCharacter")) {
        GSRuntime::GSLibrary* library = GSMachine::Get().GetLibraryByName("drivercharacter.gsl");
        cls = library ? library->FindClass("DriverCharacter") : nullptr;
    }
    auto object = std::make_unique<GSRuntime::GSGameObject>();
    // On failure nothing has entered the map, so the unfinished object is deleted on return and
    // the next ask tries again.
    if (!cls || !object->SetScriptClass(cls, context) || !context->Router()->AddNode(object.get()))
        return nullptr;
    DriverScriptNatives::Bind(object.get(), &driver);
    GSRuntime::GSGameObject* made = m_objects.emplace(&driver, std::move(object)).first->second.get();
    // The first Init found in the class hierarchy runs and the loop ends, so an object is never
    // initialised by both. By now it is bound and stored, so an Init that asks for this driver
    // gets this same object.
    for (const char* init : {"$void@DriverCharacter::Init(Asset)", "$void@HolvarGameObject::Init(Asset)"})
        if (cls->FindFunctionInHierarchy(init, nullptr, nullptr, nullptr)) {
            GSRuntime::GSCallScriptFunction(cls, made->Header(), context, init,
                                            spec ? context->GetScriptAssetFromSpec(spec) : uint64_t(0));
            break;
        }
    return made;
}

namespace GSOWorldDriverLists {

GSRuntime::GSGameObject* GetDriverObject(const W2WorldState& world, DriverScript& driver)
{
    auto* member = dynamic_cast<GSOWorldDriversMember*>(world.GetMember(W2WorldMemberKind::Drivers));
    return member ? member->GetObject(driver) : nullptr;
}

DriverCommandList* GetCommandList(const W2WorldState& world)
{
    auto* member = dynamic_cast<GSOWorldDriverCommandsMember*>(world.GetMember(W2WorldMemberKind::DriverCommands));
    return member ? &member->List() : nullptr;
}

DriverCharacterList* GetDriverList(const W2WorldState& world)
{
    auto* member = dynamic_cast<GSOWorldDriversMember*>(world.GetMember(W2WorldMemberKind::Drivers));
    return member ? member->GetList() : nullptr;
}

BehaviorList* GetRuleList(const W2WorldState& world)
{
    auto* member = dynamic_cast<GSOWorldRulesMember*>(world.GetMember(W2WorldMemberKind::SessionRules));
    return member ? &member->List() : nullptr;
}

bool SetDriverList(const W2WorldState& world, DriverCharacterList* list)
{
    auto* member = dynamic_cast<GSOWorldDriversMember*>(world.GetMember(W2WorldMemberKind::Drivers));
    if (member)
        member->SetList(list);
    return member != nullptr;
}

} // namespace GSOWorldDriverLists
