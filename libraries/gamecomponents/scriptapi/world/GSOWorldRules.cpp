#include "world/GSOWorldRules.h"

#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "kinds/SpecKinds.h"
#include "library/GSClass.h"
#include "persistence/W2AssetServices.h"
#include "router/GSRouter.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorNatives.h"
#include "soup/GSOSoup.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldState.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"
#include "world/GSOWorldStateHost.h"

using GSRuntime::GSClass;

std::unique_ptr<GSOBehaviorScript> GSOBehaviorScript::Create(const SpecReference& spec, HolvarScriptContext* context)
{
    auto* base = spec ? dynamic_cast<HolvarBaseSpec*>(spec.Get()) : nullptr;
    GSClass* cls = base ? base->GetGSClass() : nullptr;
    if (!context || !cls || !cls->IsA("ScenarioBehavior") || !context->Router())
        return nullptr;
    std::unique_ptr<GSOBehaviorScript> script(new GSOBehaviorScript(context));
    if (!script->m_object.SetScriptClass(cls, context) || !context->Router()->AddNode(&script->m_object))
        return nullptr;
    // Init as the rule's class declares it, else as its game-object base does.
    for (const char* init : {"$void@ScenarioBehavior::Init(Asset)", "$void@HolvarGameObject::Init(Asset)"})
        if (script->Has(init))
            return script->Call(init, context->GetScriptAssetFromSpec(spec)) ? std::move(script) : nullptr;
    return script;
}

GSRuntime::GSObjectReference* GSOBehaviorScript::ObjectOf(ScenarioBehavior& rule)
{
    auto* script = dynamic_cast<GSOBehaviorScript*>(rule.GetScript());
    if (!script)
        return nullptr;
    if (ScenarioBehaviorNatives::RuleOf(&script->m_object) != &rule)
        ScenarioBehaviorNatives::Bind(&script->m_object, &rule);
    return &script->m_object;
}

bool GSOBehaviorScript::Has(const char* signature) const
{
    GSClass* cls = m_object.ScriptClass();
    return cls && cls->FindFunctionInHierarchy(signature, nullptr, nullptr, nullptr) != nullptr;
}

template <typename... Args>
bool GSOBehaviorScript::Call(const char* signature, Args... args)
{
    return GSRuntime::GSCallScriptFunction(m_object.ScriptClass(), m_object.Header(), m_context, signature, args...);
}

bool GSOBehaviorScript::ReadSoup(const char* signature, TagContainer& out)
{
    uint64_t soup = 0;
    if (!Has(signature) || !Call(signature, &soup) || !soup)
        return false;
    const bool read = GSOSoup::ReadScriptSoup(soup, out);
    GSRuntime::GSReleaseReference(soup);
    return read;
}

bool GSOBehaviorScript::IsPropertyObject() const
{
    const GSClass* cls = m_object.ScriptClass();
    return cls && cls->IsA("PropertyObject");
}

bool GSOBehaviorScript::GetProperties(TagContainer& properties)
{
    return ReadSoup("$Soup@PropertyObject::GetProperties()", properties);
}

bool GSOBehaviorScript::SetProperties(const TagContainer& properties)
{
    const char* set = "$void@PropertyObject::SetProperties(Soup)";
    if (!Has(set))
        return false;
    return Call(set, GSOSoup::MakeScriptSoup(m_context, properties, false));
}

bool GSOBehaviorScript::GetSessionProperties(TagContainer& properties)
{
    return ReadSoup("$Soup@ScenarioBehavior::GetSessionProperties()", properties);
}

bool GSOBehaviorScript::GetDescription(std::string& text)
{
    const char* describe = "$string@ScenarioBehavior::GetDescription()";
    uint64_t answer = 0;
    if (!Has(describe) || !Call(describe, &answer) || !answer)
        return false;
    GSRuntime::GSString* string = GSRuntime::GSString::FromReference(answer);
    if (string)
        text = string->text.Text();
    GSRuntime::GSReleaseReference(answer);
    return string != nullptr;
}

bool GSOBehaviorScript::IsCorrectlyConfigured(bool& configured)
{
    const char* ask = "$bool@ScenarioBehavior::IsCorrectlyConfigured()";
    return Has(ask) && Call(ask, &configured);
}

bool GSOBehaviorScript::GetStateFlags(int32_t& flags)
{
    const char* ask = "$int@ScenarioBehavior::GetStateFlags()";
    return Has(ask) && Call(ask, &flags);
}

bool GSOBehaviorScript::Pause(bool pause)
{
    const char* call = "$void@ScenarioBehavior::Pause(bool)";
    return Has(call) && Call(call, int(pause));
}

SpecReference GSOWorldRuleHost::FindSpec(const KUID& asset) const
{
    GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(m_world);
    if (asset.IsNull() || (host && !host->IsAllowedBySession(asset)))
        return SpecReference();
    return W2AssetServices::Get().GetSpec(asset, &SpecTypeTestFor<ScenarioBehaviorSpec>);
}

bool GSOWorldRuleHost::GetBehaviorSpec(const KUID& asset, std::string& name)
{
    if (!FindSpec(asset))
        return false;
    name = W2AssetServices::Get().GetAssetName(asset).Text();
    return true;
}

std::unique_ptr<BehaviorScript> GSOWorldRuleHost::CreateScript(const KUID& asset, bool isTemplate)
{
    if (isTemplate)
        return nullptr;
    return GSOBehaviorScript::Create(FindSpec(asset), GSOWorldScriptMembers::GetScriptContext(m_world));
}

bool GSOWorldRuleHost::IsDriving() const
{
    return m_world.GetDriverModule() != nullptr;
}

void GSOWorldRuleHost::LogScriptException(const std::string& text)
{
    GSOWorldScriptMembers::ReportError(m_world, text.c_str(), "");
}
