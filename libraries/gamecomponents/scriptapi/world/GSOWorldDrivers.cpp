/*
 * Lets scripts list, add, find and remove the world's drivers and driver commands, and create and
 * list its session rules. The natives read their arguments, ask the host for the list concerned
 * and turn its entries into script objects, which the host also supplies. A missing list is no
 * error: listing natives push an empty array, and those that return one object push null. Natives
 * that add or remove drivers or commands first ask Allowed() and change nothing when it refuses.
 */
#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "commands/DriverCommandList.h"
#include "driver/DriverCharacterList.h"
#include "driver/DriverScript.h"
#include "kuids/GSOKUID.h"
#include "library/GSClass.h"
#include "log/ZelLogChannel.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "soup/GSOSoup.h"
#include "script/DriverScriptNatives.h"
#include "values/GSObject.h"
#include "frame/GSORaise.h"
#include "frame/GSORestrictedCall.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldHost.h"

#include <memory>

using GSRuntime::GSStack;

namespace GSOWorldDriversLocal {

// The KUID of a driver-command asset argument; false (with the exception the
// native raises, "%s" the KUID) when it is null or no driver command.
bool ReadCommandAsset(GSOWorldHost& host, GSStack* stack, const char* missing, const char* wrongKind, KUID& out)
{
    GSOAsset* asset = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, asset, false))
        return false;
    out = asset->GetKUID();
    // The host sorts the asset by its spec, so a KUID that loads nothing gets the first message,
    // while a rule or a driver, say, gets the second.
    const GSOWorldHost::AssetKind kind = host.GetAssetKind(out);
    if (kind == GSOWorldHost::AssetKind::DriverCommand)
        return true;
    const char* format = kind == GSOWorldHost::AssetKind::Missing ? missing : wrongKind;
    GSORaisef(format, out.ToStringWithPrefix("").Text());
    return false;
}

void PushCommand(GSOWorldHost& host, GSStack* stack, const std::shared_ptr<DriverCommand>& command)
{
    // A null command, from a missing list or a failed add or find, becomes a null script object,
    // so callers need no test of their own.
    stack->PushNativeObject(command ? host.GetDriverCommandObject(*command) : nullptr, nullptr);
}

bool IsOfClass(GSRuntime::GSObjectReference* object, const char* name)
{
    // The cast gives null for a null object as well as for one of another C++ type, so both simply
    // answer false.
    auto* scripted = dynamic_cast<GSRuntime::GSObject*>(object);
    const GSRuntime::GSClass* cls = scripted ? scripted->ScriptClass() : nullptr;
    return cls && cls->IsA(name);
}

bool IsDriverCharacter(GSRuntime::GSObjectReference* object)
{
    return IsOfClass(object, "DriverCharacter");
}

} // namespace GSOWorldDriversLocal

void GSOWorld::NativeGetDriverCharacterList(GSStack* stack)
{
    auto* array = new GSRuntime::GSArray(context, true);
    int64_t n = 0;
    // Asked once, before the walk, so that one answer holds for the whole list.
    const bool driving = m_host.IsDriverModuleRunning();
    if (DriverCharacterList* list = m_host.GetDriverCharacterList())
        list->ForEach([&](WorldListItem* item) {
            auto* driver = dynamic_cast<DriverScript*>(item);
            GSRuntime::GSObjectReference* object = driver ? m_host.GetDriverObject(*driver) : nullptr;
            if (!object || !GSOWorldDriversLocal::IsDriverCharacter(object))
                return;
            // Hidden vehicles leave their drivers out only while a driver module runs; otherwise
            // they are listed too. A driver with no vehicle is listed in both cases.
            if (driving && driver->GetVehicle() && m_host.IsVehicleHidden(*driver->GetVehicle()))
                return;
            // The index moves on only for accepted drivers, which leaves no gaps: of three drivers
            // with the second hidden, the others get 0 and 1.
            array->SetReference(n++, object->GetInstance(nullptr), true, nullptr);
        });
    stack->PushNewArray(array);
}

void GSOWorld::NativeAddDriverCharacter(GSStack* stack)
{
    // This comes before the arguments are read, so a refused call gives null without examining
    // them.
    if (!Allowed())
        return stack->PushNativeObject(nullptr, nullptr);
    GSOAsset* asset = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, asset, false))
        return stack->PushNativeObject(nullptr, nullptr);
    DriverCharacterList* list = m_host.GetDriverCharacterList();
    // The asset must be a driver's before the list sees it; any other kind gives the script null,
    // with no exception raised here.
    if (!list || m_host.GetAssetKind(asset->GetKUID()) != GSOWorldHost::AssetKind::Driver)
        return stack->PushNativeObject(nullptr, nullptr);
    DriverScript* driver = list->AddDriver(asset->GetKUID());
    stack->PushNativeObject(driver ? m_host.GetDriverObject(*driver) : nullptr, nullptr);
}

void GSOWorld::NativeRemoveDriverCharacter(GSStack* stack)
{
    if (!Allowed())
        return;
    GSRuntime::GSObjectReference* object = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, object, false))
        return;
    // Null when no driver is bound to the object, for instance because the driver has already
    // gone; the call then does nothing.
    DriverScript* driver = DriverScriptNatives::DriverOf(object);
    if (!driver)
        return;
    // The driver bar lets go, whichever list holds it; only this world's goes.
    if (DriverCharacterList* list = m_host.GetDriverCharacterList())
        list->RemoveDriver(driver);
}

void GSOWorld::NativeGetDriverCommandList(GSStack* stack)
{
    auto* array = new GSRuntime::GSArray(context, true);
    int64_t n = 0;
    if (DriverCommandList* list = m_host.GetDriverCommandList())
        for (const std::shared_ptr<DriverCommand>& command : list->GetCommands())
            if (GSRuntime::GSObjectReference* object = m_host.GetDriverCommandObject(*command))
                array->SetReference(n++, object->GetInstance(nullptr), true, nullptr);
    stack->PushNewArray(array);
}

void GSOWorld::NativeAddDriverCommand(GSStack* stack)
{
    if (!Allowed())
        return stack->PushNativeObject(nullptr, nullptr);
    // Filled by ReadCommandAsset, and meaningful only when that returns true.
    KUID kuid;
    if (!GSOWorldDriversLocal::ReadCommandAsset(m_host, stack, "World.AddDriverCommand> failed to load asset: %s",
                                                "World.AddDriverCommand> not a DriverCommand asset: %s", kuid))
        return stack->PushNativeObject(nullptr, nullptr);
    DriverCommandList* list = m_host.GetDriverCommandList();
    GSOWorldDriversLocal::PushCommand(m_host, stack, list ? list->AddCommand(kuid) : nullptr);
}

void GSOWorld::NativeRemoveDriverCommand(GSStack* stack)
{
    if (!Allowed())
        return;
    GSRuntime::GSObjectReference* object = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, object, false))
        return;
    DriverCommandList* list = m_host.GetDriverCommandList();
    if (!list)
        return;
    // A copy, because RemoveCommand changes the list during the walk. Its shared pointers also
    // keep each command alive until the loop is done with it.
    const std::vector<std::shared_ptr<DriverCommand>> commands = list->GetCommands();
    // Commands are matched by the identity of their script object, not by KUID, so the script must
    // pass the very object it was given for the command.
    for (const std::shared_ptr<DriverCommand>& command : commands)
        if (m_host.GetDriverCommandObject(*command) == object)
            list->RemoveCommand(command);
}

void GSOWorld::NativeFindDriverCommand(GSStack* stack)
{
    KUID kuid;
    // Serves for both failures, so here a missing asset and one of the wrong kind read the same to
    // the script.
    const char* const kNotACommand = "World.FindDriverCommand> not a DriverCommand asset: %s";
    if (!GSOWorldDriversLocal::ReadCommandAsset(m_host, stack, kNotACommand, kNotACommand, kuid))
        return stack->PushNativeObject(nullptr, nullptr);
    DriverCommandList* list = m_host.GetDriverCommandList();
    // Finding never adds: an installed command asset that is not in the session's list gives null.
    GSOWorldDriversLocal::PushCommand(m_host, stack, list ? list->FindCommand(kuid) : nullptr);
}

void GSOWorld::NativeCreateBehavior(GSStack* stack)
{
    GSNativeArgs args(stack);
    GSOKUID* kuid = nullptr;
    GSOSoup* properties = nullptr;
    // Both arguments are required, and the second is not read once the first has failed.
    if (!args.GetObject(1, kuid, false) || !args.GetObject(2, properties, false))
        return stack->PushNativeObject(nullptr, nullptr);
    const KUID asset = kuid->Value();
    const CXString text = asset.ToStringWithPrefix("");
    // An unsuitable asset is logged as a warning and answered with null, whereas the command
    // natives raise an exception. A rule whose class is no ScenarioBehavior gets a message of its
    // own, since its spec did load.
    switch (m_host.GetAssetKind(asset)) {
    case GSOWorldHost::AssetKind::Rule:
        break;
    case GSOWorldHost::AssetKind::RuleOfOtherClass:
        Zel::LogWarning("World.CreateBehavior> Behavior %s's class is not derived from a ScenarioBehavior.", text.Text());
        return stack->PushNativeObject(nullptr, nullptr);
    default:
        Zel::LogWarning("World.CreateBehavior> Could not find behavior spec %s", text.Text());
        return stack->PushNativeObject(nullptr, nullptr);
    }
    // Without a rule list, or when the list makes no rule, the script gets null. The properties
    // are passed as the soup's own container, not as a copy made here.
    BehaviorList* list = m_host.GetBehaviorList();
    ScenarioBehavior* rule = list ? list->AddBehavior(asset, &properties->Container()) : nullptr;
    stack->PushNativeObject(rule ? m_host.GetRuleObject(*rule) : nullptr, nullptr);
}

void GSOWorld::NativeGetBehaviors(GSStack* stack)
{
    auto* array = new GSRuntime::GSArray(context, true);
    int64_t n = 0;
    if (BehaviorList* list = m_host.GetBehaviorList())
        for (ScenarioBehavior* rule : list->GetRulesInOrder()) {
            // Only rules whose initialisation has run (their script is made).
            if (!rule->HasScriptInstance())
                continue;
            GSRuntime::GSObjectReference* object = m_host.GetRuleObject(*rule);
            // The class is tested on the object itself, and a rule that fails is skipped without
            // using up an index.
            if (object && GSOWorldDriversLocal::IsOfClass(object, "ScenarioBehavior"))
                array->SetReference(n++, object->GetInstance(nullptr), true, nullptr);
        }
    stack->PushNewArray(array);
}
