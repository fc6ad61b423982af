/*
 * Runs session rules and rule templates as script objects and supplies them with specs from the
 * world. The host resolves an asset to a spec, subject to what the session allows, and passes that
 * spec with the world's script context to Create, which builds and starts the object. From then on
 * the rule's calls become script method calls by signature, either made directly or forwarded to
 * the property-call helper that shares the same object. Most answers come back through an output
 * argument, with the returned bool telling whether there was one.
 */
#include "world/GSOWorldRules.h"


#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "kinds/SpecKinds.h"
#include "library/GSClass.h"
#include "persistence/W2AssetServices.h"
#include "router/GSRouter.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorNatives.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldState.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"
#include "world/GSOWorldStateHost.h"

using GSRuntime::GSClass;

// Checks everything that can be checked before an object is made: the spec must carry a script
// class derived from the given base, and the context must have a router. The first Init the class
// has is the one that decides: if it fails the result is null, and the second signature isn't
// tried.
std::unique_ptr<GSOBehaviorScript> GSOBehaviorScript::Create(const SpecReference& spec, HolvarScriptContext* context,
                                                             const char* base)
{
    auto* holvar = spec ? dynamic_cast<HolvarBaseSpec*>(spec.Get()) : nullptr;
    GSClass* cls = holvar ? holvar->GetGSClass() : nullptr;
    if (!context || !cls || !cls->IsA(base) || !context->Router())
        return nullptr;
    // The constructor is private, so std::make_unique couldn't reach it.
    std::unique_ptr<GSOBehaviorScript> script(new GSOBehaviorScript(context));
    // The class is set first and the object is routed before Init runs, so Init already works on a
    // routed object. If either step fails, the unique_ptr destroys the object on return.
    if (!script->m_object.SetScriptClass(cls, context) || !context->Router()->AddNode(&script->m_object))
        return nullptr;
    // Init as the rule's class declares it, else as its game-object base does.
    for (const char* init : {"$void@ScenarioBehavior::Init(Asset)", "$void@HolvarGameObject::Init(Asset)"})
        if (script->Has(init))
            return script->Call(init, context->GetScriptAssetFromSpec(spec)) ? std::move(script) : nullptr;
    // Neither Init was found, which is no error: the script counts as started.
    return script;
}

// The helper is given m_object, which is declared before it and so is built earlier and destroyed
// later.
GSOBehaviorScript::GSOBehaviorScript(HolvarScriptContext* context) : m_calls(m_object, context) {}

// The page browser is let go while both the property calls and the script object still exist,
// since members are destroyed after this body.
GSOBehaviorScript::~GSOBehaviorScript()
{
    ReleasePropertyBrowser();
}

GSRuntime::GSObjectReference* GSOBehaviorScript::ObjectOf(ScenarioBehavior& rule)
{
    auto* script = dynamic_cast<GSOBehaviorScript*>(rule.GetScript());
    if (!script)
        return nullptr;
    // Binding happens on demand: the first ask ties the object to the rule, and later asks for the
    // same rule find it in place and change nothing.
    if (ScenarioBehaviorNatives::RuleOf(&script->m_object) != &rule)
        ScenarioBehaviorNatives::Bind(&script->m_object, &rule);
    return &script->m_object;
}

bool GSOBehaviorScript::Has(const char* signature) const
{
    return m_calls.Has(signature);
}

// Arguments are passed by value, so a method's result comes back through a pointer given as the
// last argument, as with &answer or &flags. The template is defined in this source file, which is
// enough because it is private and used just here.
template <typename... Args>
bool GSOBehaviorScript::Call(const char* signature, Args... args)
{
    return m_calls.Call(signature, args...);
}

bool GSOBehaviorScript::IsPropertyObject() const
{
    return m_calls.IsPropertyObject();
}

bool GSOBehaviorScript::GetProperties(TagContainer& properties)
{
    return m_calls.GetProperties(properties);
}

bool GSOBehaviorScript::SetProperties(const TagContainer& properties)
{
    return m_calls.SetProperties(properties);
}

bool GSOBehaviorScript::GetSessionProperties(TagContainer& properties)
{
    return m_calls.ReadSoup("$Soup@ScenarioBehavior::GetSessionProperties()", properties);
}

bool GSOBehaviorScript::GetDescription(std::string& text)
{
    const char* describe = "$string@ScenarioBehavior::GetDescription()";
    uint64_t answer = 0;
    // A missing method, a failed call and a null string all answer false and leave the text as it
    // was.
    if (!Has(describe) || !Call(describe, &answer) || !answer)
        return false;
    GSRuntime::GSString* string = GSRuntime::GSString::FromReference(answer);
    if (string)
        text = string->text.Text();
    // The text is copied out before the reference is released, because the string may not outlive
    // it. The release also happens when the answer turns out not to be a string.
    GSRuntime::GSReleaseReference(answer);
    return string != nullptr;
}

bool GSOBehaviorScript::IsCorrectlyConfigured(bool& configured)
{
    const char* ask = "$bool@ScenarioBehavior::IsCorrectlyConfigured()";
    // Looking for the method first means that a class without it answers false with no call made,
    // and the caller's value stays untouched.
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
    // The flag reaches the script as an int, 1 to pause and 0 to resume.
    return Has(call) && Call(call, int(pause));
}

// The value's C++ type picks the overload. A double converts equally well to int32_t and float, so
// such a call is ambiguous and needs a cast or a float literal.
bool GSOBehaviorScript::SetPropertyValue(const std::string& name, int32_t value)
{
    return m_calls.SetPropertyValue(name, value);
}

bool GSOBehaviorScript::SetPropertyValue(const std::string& name, float value)
{
    return m_calls.SetPropertyValue(name, value);
}

bool GSOBehaviorScript::SetPropertyValue(const std::string& name, const std::string& value)
{
    return m_calls.SetPropertyValue(name, value);
}

bool GSOBehaviorScript::SetPropertyValue(const std::string& name, const std::string& value, int32_t index)
{
    return m_calls.SetPropertyValue(name, value, index);
}

bool GSOBehaviorScript::GetPropertyType(const std::string& name, std::string& type)
{
    return m_calls.GetPropertyType(name, type);
}

bool GSOBehaviorScript::GetPropertyName(const std::string& name, std::string& label)
{
    return m_calls.GetPropertyName(name, label);
}

bool GSOBehaviorScript::GetPropertyDescription(const std::string& name, std::string& text)
{
    return m_calls.GetPropertyDescription(name, text);
}

bool GSOBehaviorScript::GetPropertyValue(const std::string& name, std::string& value)
{
    return m_calls.GetPropertyValue(name, value);
}

bool GSOBehaviorScript::GetPropertyElementList(const std::string& name, std::vector<std::string>& elements)
{
    return m_calls.GetPropertyElementList(name, elements);
}

bool GSOBehaviorScript::LinkPropertyValue(const std::string& name)
{
    return m_calls.LinkPropertyValue(name);
}

bool GSOBehaviorScript::PropertyBrowserRefresh(IBrowser& page)
{
    return m_calls.PropertyBrowserRefresh(page);
}

// The destructor calls this too, so it also runs when no page was ever filled or when the browser
// has already been released.
void GSOBehaviorScript::ReleasePropertyBrowser()
{
    m_calls.ReleasePropertyBrowser();
}

namespace GSOWorldRulesLocal {

// A rule asset's spec; a template's derives from it but is no rule.
bool IsRuleSpec(const MarrowinSpec* spec)
{
    return SpecTypeTestFor<ScenarioBehaviorSpec>(spec) && !SpecTypeTestFor<ScenarioBehaviorTemplateSpec>(spec);
}

} // namespace GSOWorldRulesLocal

// An empty reference covers a null KUID, an asset the session doesn't allow, and whatever GetSpec
// finds no match for under the given test. With no world host there is no session to ask, and the
// lookup goes ahead.
SpecReference GSOWorldRuleHost::FindSpec(const KUID& asset, SpecTypeTest test) const
{
    GSOWorldStateHost* host = GSOWorldScriptMembers::GetWorldHost(m_world);
    if (asset.IsNull() || (host && !host->IsAllowedBySession(asset)))
        return SpecReference();
    return W2AssetServices::Get().GetSpec(asset, test);
}

bool GSOWorldRuleHost::GetBehaviorSpec(const KUID& asset, std::string& name)
{
    // The spec is needed just as proof that the asset is an allowed rule; the name comes from the
    // asset services and is written on success alone.
    if (!FindSpec(asset, &GSOWorldRulesLocal::IsRuleSpec))
        return false;
    name = W2AssetServices::Get().GetAssetName(asset).Text();
    return true;
}

bool GSOWorldRuleHost::GetTemplateSpec(const KUID& asset, TagContainer& config, std::string& name,
                                       std::string& description)
{
    const SpecReference spec = FindSpec(asset, &SpecTypeTestFor<ScenarioBehaviorTemplateSpec>);
    // Returning before the first assignment leaves the caller's three outputs unchanged when there
    // is no template.
    if (!spec)
        return false;
    config = spec->GetConfig();
    name = W2AssetServices::Get().GetAssetName(asset).Text();
    description = W2AssetServices::Get().GetAssetDescription(asset).Text();
    return true;
}

std::unique_ptr<BehaviorScript> GSOWorldRuleHost::CreateScript(const KUID& asset, bool isTemplate)
{
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(m_world);
    // The base has to match the kind of spec: a template's class is tested against the template
    // base, while the call below relies on Create's default, "ScenarioBehavior". A null context or
    // an empty spec needs no test here, as Create answers both with null.
    if (isTemplate)
        return GSOBehaviorScript::Create(FindSpec(asset, &SpecTypeTestFor<ScenarioBehaviorTemplateSpec>), context,
                                         "ScenarioBehaviorTemplate");
    return GSOBehaviorScript::Create(FindSpec(asset, &GSOWorldRulesLocal::IsRuleSpec), context);
}

bool GSOWorldRuleHost::IsDriving() const
{
    return m_world.GetDriverModule() != nullptr;
}

void GSOWorldRuleHost::LogScriptException(const std::string& text)
{
    GSOWorldScriptMembers::ReportError(m_world, text.c_str(), "");
}
