#include "world/GSODriverCommand.h"

#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "kinds/SpecKinds.h"
#include "library/GSClass.h"
#include "persistence/W2AssetServices.h"
#include "router/GSRouter.h"
#include "soup/GSOSoup.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldState.h"
#include "values/GSScriptInstance.h"
#include "world/GSOWorldStateHost.h"

using GSRuntime::GSClass;

namespace GSODriverCommandLocal {

bool HasMethod(GSClass* cls, const char* signature)
{
    return cls && cls->FindFunctionInHierarchy(signature, nullptr, nullptr, nullptr) != nullptr;
}

// A reference's own class, which a call of one of its methods starts from.
GSClass* ClassOf(uint64_t reference)
{
    GSRuntime::GSScriptInstance* header = reference ? GSRuntime::GSHeaderOf(reference) : nullptr;
    return header ? header->scriptClass : nullptr;
}

} // namespace GSODriverCommandLocal

GSODriverCommand::GSODriverCommand(const SpecReference& spec, HolvarScriptContext* context)
    : m_kuid(spec->GetKUID()), m_context(context)
{
    m_supportsNullDriver =
        spec->GetConfig().GetBool(TagContainer::MakeTagName("supports-null-driver-character"), false);
}

std::shared_ptr<GSODriverCommand> GSODriverCommand::Create(const SpecReference& spec, HolvarScriptContext* context)
{
    if (!spec || !context)
        return nullptr;
    std::shared_ptr<GSODriverCommand> command(new GSODriverCommand(spec, context));
    auto* base = dynamic_cast<HolvarBaseSpec*>(spec.Get());
    GSClass* cls = base ? base->GetGSClass() : nullptr;
    if (!cls || !command->SetScriptClass(cls, context) || !context->Router() ||
        !context->Router()->AddNode(command.get()))
        return command;
    command->m_failed = false;
    if (command->HasScriptInstance()) {
        const char* init = "$void@DriverCommand::Init(Asset)";
        if (!GSODriverCommandLocal::HasMethod(cls, init))
            command->m_failed = true;
        else
            command->Call(init, context->GetScriptAssetFromSpec(spec));
    }
    return command;
}

GSODriverCommand::~GSODriverCommand() = default;

template <typename... Args>
bool GSODriverCommand::Call(const char* signature, Args... args)
{
    if (!GSRuntime::GSCallScriptFunction(ScriptClass(), Header(), m_context, signature, args...))
        m_failed = true;
    return !m_failed;
}

std::shared_ptr<DriverScheduleCommand> GSODriverCommand::CreateScheduleCommand(const TagContainer& properties)
{
    const char* make = "$DriverScheduleCommand@DriverCommand::CreateScheduleCommand(DriverCharacter,Soup)";
    if (m_failed || !HasScriptInstance())
        return nullptr;
    if (!GSODriverCommandLocal::HasMethod(ScriptClass(), make)) {
        m_failed = true;
        return nullptr;
    }
    const uint64_t soup = GSOSoup::MakeScriptSoup(m_context, properties, true);
    uint64_t made = 0;
    if (!Call(make, &made, uint64_t(0), soup) || !made)
        return nullptr;
    return std::make_shared<GSOScheduleCommand>(made, m_kuid, m_context);
}

void GSODriverCommand::AddCommandMenuItem(DriverScript* /*driver*/, void* menu)
{
    const char* add = "$void@DriverCommand::AddCommandMenuItem(DriverCharacter,Menu)";
    auto* object = static_cast<GSRuntime::GSObjectReference*>(menu);
    if (m_failed || !HasScriptInstance() || !object || !m_supportsNullDriver)
        return;
    if (!GSODriverCommandLocal::HasMethod(ScriptClass(), add)) {
        m_failed = true;
        return;
    }
    const uint64_t reference = object->GetInstance(nullptr);
    if (reference)
        GSRuntime::GSAddReference(reference);
    Call(add, uint64_t(0), reference);
}

DriverCommandFactory GSODriverCommand::MakeFactory(W2WorldState& world)
{
    return [&world](const KUID& kuid) -> std::shared_ptr<DriverCommand> {
        GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
        if (!host || kuid.IsNull() || !host->IsAllowedBySession(kuid))
            return nullptr;
        const SpecReference spec = W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<DriverCommandSpec>);
        return Create(spec, GSOWorldScriptMembers::GetScriptContext(world));
    };
}

GSOScheduleCommand::GSOScheduleCommand(uint64_t reference, const KUID& command, HolvarScriptContext* context)
    : m_reference(reference), m_command(command), m_context(context)
{
}

GSOScheduleCommand::~GSOScheduleCommand()
{
    if (m_reference)
        GSRuntime::GSReleaseReference(m_reference);
}

TagContainer GSOScheduleCommand::GetProperties() const
{
    const char* get = "$Soup@DriverScheduleCommand::GetProperties()";
    GSClass* cls = GSODriverCommandLocal::ClassOf(m_reference);
    uint64_t soup = 0;
    TagContainer properties = TagContainer::MakeNew();
    if (!GSODriverCommandLocal::HasMethod(cls, get) ||
        !GSRuntime::GSCallScriptFunction(cls, GSRuntime::GSHeaderOf(m_reference), m_context, get, &soup))
        return properties;
    if (soup) {
        GSOSoup::ReadScriptSoup(soup, properties);
        GSRuntime::GSReleaseReference(soup);
    }
    return properties;
}

void GSOScheduleCommand::SetProperties(const TagContainer& properties)
{
    const char* set = "$void@DriverScheduleCommand::SetProperties(Soup)";
    GSClass* cls = GSODriverCommandLocal::ClassOf(m_reference);
    if (!GSODriverCommandLocal::HasMethod(cls, set))
        return;
    // The script may keep and change what it is given.
    const uint64_t soup = GSOSoup::MakeScriptSoup(m_context, properties, false);
    GSRuntime::GSCallScriptFunction(cls, GSRuntime::GSHeaderOf(m_reference), m_context, set, soup);
}
