/*
 * Connects the native driver command interfaces to script objects in both directions. Create makes
 * a command from a spec, gives it the spec's script class, routes it and calls its Init;
 * CreateScheduleCommand then asks that script for an order and wraps the returned reference in a
 * GSOScheduleCommand. From there, native calls on the order become script calls by signature, each
 * made only after a check that the class has the method. References that a script returns are
 * owned here and must be released or handed on. A command that fails once stays failed, while an
 * order keeps no such state and is asked afresh each time.
 */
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
#include "world/GSOWorldDriverLists.h"
#include "objects/MapKindBase.h"
#include "values/GSString.h"

#include <string_view>

using GSRuntime::GSClass;

namespace GSODriverCommandLocal {

// Accepts a null class and answers false for it, so callers can pass the result of ClassOf
// unchecked. The whole hierarchy is searched, so an inherited method counts.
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

// Reads the spec without checking it, so it must not be empty; Create makes sure of that first.
// The null-driver setting is copied here because the spec itself is not kept.
GSODriverCommand::GSODriverCommand(const SpecReference& spec, HolvarScriptContext* context)
    : m_kuid(spec->GetKUID()), m_context(context)
{
    m_supportsNullDriver =
        spec->GetConfig().GetBool(TagContainer::MakeTagName("supports-null-driver-character"), false);
}

// Null comes back only for a missing spec or context. When the class, the script object or the
// routing fails, the command is still returned, with m_failed at its initial true, so callers must
// test HasScriptInstance or HasFailed as well as the pointer.
std::shared_ptr<GSODriverCommand> GSODriverCommand::Create(const SpecReference& spec, HolvarScriptContext* context,
                                                           W2WorldState* world)
{
    if (!spec || !context)
        return nullptr;
    std::shared_ptr<GSODriverCommand> command(new GSODriverCommand(spec, context));
    command->m_world = world;
    auto* base = dynamic_cast<HolvarBaseSpec*>(spec.Get());
    GSClass* cls = base ? base->GetGSClass() : nullptr;
    if (!cls || !command->SetScriptClass(cls, context) || !context->Router() ||
        !context->Router()->AddNode(command.get()))
        return command;
    // Cleared before Init is called, because Call reports and keeps failure through this same
    // flag. A missing or failing Init sets it again, and the command then stays unusable.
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

// Answers for the command as a whole, not just for this call: once m_failed is set, a later call
// that runs well still gives false. The callers that make orders and menu items therefore test the
// flag before they build any arguments.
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
    // Checked before the soup is made, so this early return has no reference to clean up.
    if (!GSODriverCommandLocal::HasMethod(ScriptClass(), make)) {
        m_failed = true;
        return nullptr;
    }
    const uint64_t soup = GSOSoup::MakeScriptSoup(m_context, properties, true);
    uint64_t made = 0;
    // The address of made receives the script's return value, and the 0 after it is the null
    // driver argument. A script that returns null gives no order but does not mark the command
    // failed, so a later request may still succeed.
    if (!Call(make, &made, uint64_t(0), soup) || !made)
        return nullptr;
    // The count that came with made passes to the order, which releases it in its destructor
    // unless TakeReference has taken it away first.
    return std::make_shared<GSOScheduleCommand>(made, m_kuid, m_context, m_world);
}

void GSODriverCommand::AddCommandMenuItem(DriverScript* driver, void* menu)
{
    const char* add = "$void@DriverCommand::AddCommandMenuItem(DriverCharacter,Menu)";
    auto* object = static_cast<GSRuntime::GSObjectReference*>(menu);
    // A driver without a script object counts as none.
    GSRuntime::GSGameObject* driverObject =
        driver && m_world ? GSOWorldDriverLists::GetDriverObject(*m_world, *driver) : nullptr;
    const uint64_t driverReference = driverObject ? driverObject->GetInstance(nullptr) : 0;
    // With no driver object, a command that supports a null driver goes on and passes 0, and any
    // other returns here. That is a normal refusal and leaves m_failed alone, unlike the missing
    // method below.
    if (m_failed || !HasScriptInstance() || !object || (!driverReference && !m_supportsNullDriver))
        return;
    if (!GSODriverCommandLocal::HasMethod(ScriptClass(), add)) {
        m_failed = true;
        return;
    }
    // Counts are added only now, after the last early return. They go with the arguments, and
    // nothing here releases them after the call.
    const uint64_t reference = object->GetInstance(nullptr);
    if (reference)
        GSRuntime::GSAddReference(reference);
    if (driverReference)
        GSRuntime::GSAddReference(driverReference);
    Call(add, driverReference, reference);
}

// The returned function keeps a reference to the world, so it must not be called after the world
// has ended. It refuses a null KUID, and one the session does not allow, before any spec is
// loaded. The type test passed to GetSpec limits the result to driver command specs, and Create
// turns an empty result into null.
DriverCommandFactory GSODriverCommand::MakeFactory(W2WorldState& world)
{
    return [&world](const KUID& kuid) -> std::shared_ptr<DriverCommand> {
        GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(world);
        if (!host || kuid.IsNull() || !host->IsAllowedBySession(kuid))
            return nullptr;
        const SpecReference spec = W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<DriverCommandSpec>);
        return Create(spec, GSOWorldScriptMembers::GetScriptContext(world), &world);
    };
}

GSOScheduleCommand::GSOScheduleCommand(uint64_t reference, const KUID& command, HolvarScriptContext* context,
                                       W2WorldState* world)
    : m_reference(reference), m_command(command), m_context(context), m_world(world)
{
}

GSOScheduleCommand::~GSOScheduleCommand()
{
    if (m_reference)
        GSRuntime::GSReleaseReference(m_reference);
}

// Starts from a new container, so a missing method, a failed call and a null soup all give an
// empty one. The returned soup is read into it before its count is released.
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
    // Made only once the method is known to exist, since the reference is handed to the call and
    // not released here.
    const uint64_t soup = GSOSoup::MakeScriptSoup(m_context, properties, true);
    GSRuntime::GSCallScriptFunction(cls, GSRuntime::GSHeaderOf(m_reference), m_context, set, soup);
}

// Serves both void and bool methods, told apart by the start of the signature. For a "$bool@"
// method, true means that it ran and answered true; for a void one, that it ran. BeginExecute thus
// gives false both when the script answers false and when the call could not be made.
bool GSOScheduleCommand::CallWithDriver(const char* signature, DriverScript& driver)
{
    GSClass* cls = GSODriverCommandLocal::ClassOf(m_reference);
    GSRuntime::GSGameObject* object = m_world ? GSOWorldDriverLists::GetDriverObject(*m_world, driver) : nullptr;
    const uint64_t reference = object ? object->GetInstance(nullptr) : 0;
    if (!reference || !GSODriverCommandLocal::HasMethod(cls, signature))
        return false;
    // This count goes with the argument, so it is added after the checks that may return without
    // calling.
    GSRuntime::GSAddReference(reference);
    bool answer = false;
    const bool ran =
        std::string_view(signature).starts_with("$bool@")
            ? GSRuntime::GSCallScriptFunction(cls, GSRuntime::GSHeaderOf(m_reference), m_context, signature, &answer,
                                              reference)
            : GSRuntime::GSCallScriptFunction(cls, GSRuntime::GSHeaderOf(m_reference), m_context, signature, reference);
    return ran && (answer || !std::string_view(signature).starts_with("$bool@"));
}

bool GSOScheduleCommand::BeginExecute(DriverScript& driver)
{
    // The driver is set first so that the script's BeginExecute can already rely on it. The result
    // is ignored: a script without the setter can still begin.
    CallWithDriver("$void@DriverScheduleCommand::SetDriverCharacter(DriverCharacter)", driver);
    return CallWithDriver("$bool@DriverScheduleCommand::BeginExecute(DriverCharacter)", driver);
}

bool GSOScheduleCommand::UpdateExecute(DriverScript& driver)
{
    return CallWithDriver("$bool@DriverScheduleCommand::UpdateExecute(DriverCharacter)", driver);
}

bool GSOScheduleCommand::EndExecute(DriverScript& driver)
{
    return CallWithDriver("$bool@DriverScheduleCommand::EndExecute(DriverCharacter)", driver);
}

bool GSOScheduleCommand::FailExecute(DriverScript& driver)
{
    return CallWithDriver("$bool@DriverScheduleCommand::FailExecute(DriverCharacter)", driver);
}

// Finds what kind of native object owns the returned icon and takes the asset from that. For
// Other, asset is left untouched, so callers must look at the answer before they use it.
DriverScheduleCommand::IconAnswer GSOScheduleCommand::GetIcon(KUID& asset)
{
    const char* get = "$object@DriverScheduleCommand::GetIcon()";
    GSClass* cls = GSODriverCommandLocal::ClassOf(m_reference);
    uint64_t icon = 0;
    if (!GSODriverCommandLocal::HasMethod(cls, get) ||
        !GSRuntime::GSCallScriptFunction(cls, GSRuntime::GSHeaderOf(m_reference), m_context, get, &icon) || !icon)
        return IconAnswer::Other;
    GSRuntime::GSObjectReference* owner = GSRuntime::GSOwnerOf(icon);
    IconAnswer answer = IconAnswer::Other;
    if (auto* command = dynamic_cast<GSODriverCommand*>(owner)) {
        asset = command->GetKUID();
        answer = IconAnswer::DriverCommand;
    } else if (auto* object = dynamic_cast<MapKindBase*>(owner)) {
        asset = object->GetAssetKUID();
        answer = IconAnswer::MapObject;
    }
    // Released only after the asset has been read, as this count may be the last thing keeping the
    // owner alive.
    GSRuntime::GSReleaseReference(icon);
    return answer;
}

// Asks the script, where GetCommandKUID gives the KUID stored when the order was made, so the two
// may differ. The KUID is copied out before the reference is released.
KUID GSOScheduleCommand::AskDriverCommand() const
{
    const char* get = "$DriverCommand@DriverScheduleCommand::GetDriverCommand()";
    GSClass* cls = GSODriverCommandLocal::ClassOf(m_reference);
    uint64_t made = 0;
    if (!GSODriverCommandLocal::HasMethod(cls, get) ||
        !GSRuntime::GSCallScriptFunction(cls, GSRuntime::GSHeaderOf(m_reference), m_context, get, &made) || !made)
        return KUID::Null();
    const auto* command = dynamic_cast<GSODriverCommand*>(GSRuntime::GSOwnerOf(made));
    const KUID kuid = command ? command->GetKUID() : KUID::Null();
    GSRuntime::GSReleaseReference(made);
    return kuid;
}

bool GSOScheduleCommand::GetTooltip(std::string& text)
{
    const char* get = "$string@DriverScheduleCommand::GetTooltip()";
    GSClass* cls = GSODriverCommandLocal::ClassOf(m_reference);
    uint64_t answer = 0;
    if (!GSODriverCommandLocal::HasMethod(cls, get) ||
        !GSRuntime::GSCallScriptFunction(cls, GSRuntime::GSHeaderOf(m_reference), m_context, get, &answer) || !answer)
        return false;
    GSRuntime::GSString* string = GSRuntime::GSString::FromReference(answer);
    // Copied while the count is still held. On failure text keeps what the caller had in it, and
    // an empty string from the script still counts as a tooltip.
    if (string)
        text = string->text.Text();
    GSRuntime::GSReleaseReference(answer);
    return string != nullptr;
}
