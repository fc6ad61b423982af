#include "world/GSOWorldRules.h"

#include "browser/GameBrowser.h"
#include "values/GSArray.h"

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

GSOBehaviorScript::GSOBehaviorScript(HolvarScriptContext* context) : m_context(context) {}

GSOBehaviorScript::~GSOBehaviorScript()
{
    ReleasePropertyBrowser();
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

uint64_t GSOBehaviorScript::MakeString(const std::string& text) const
{
    return (new GSRuntime::GSString(m_context, text.c_str()))->GetInstance(nullptr);
}

bool GSOBehaviorScript::ReadString(const char* signature, const std::string& name, std::string& out)
{
    uint64_t answer = 0;
    if (!Has(signature) || !Call(signature, &answer, MakeString(name)))
        return false;
    // A null string answers the empty text.
    GSRuntime::GSString* string = answer ? GSRuntime::GSString::FromReference(answer) : nullptr;
    out = string && string->text.Text() ? string->text.Text() : "";
    if (answer)
        GSRuntime::GSReleaseReference(answer);
    return true;
}

bool GSOBehaviorScript::SetPropertyValue(const std::string& name, int32_t value)
{
    const char* set = "$void@PropertyObject::SetPropertyValue(string,int)";
    return Has(set) && Call(set, MakeString(name), int(value));
}

bool GSOBehaviorScript::SetPropertyValue(const std::string& name, float value)
{
    const char* set = "$void@PropertyObject::SetPropertyValue(string,float)";
    return Has(set) && Call(set, MakeString(name), double(value));
}

bool GSOBehaviorScript::SetPropertyValue(const std::string& name, const std::string& value)
{
    const char* set = "$void@PropertyObject::SetPropertyValue(string,string)";
    return Has(set) && Call(set, MakeString(name), MakeString(value));
}

bool GSOBehaviorScript::SetPropertyValue(const std::string& name, const std::string& value, int32_t index)
{
    const char* set = "$void@PropertyObject::SetPropertyValue(string,string,int)";
    return Has(set) && Call(set, MakeString(name), MakeString(value), int(index));
}

bool GSOBehaviorScript::GetPropertyType(const std::string& name, std::string& type)
{
    return ReadString("$string@PropertyObject::GetPropertyType(string)", name, type);
}

bool GSOBehaviorScript::GetPropertyName(const std::string& name, std::string& label)
{
    return ReadString("$string@PropertyObject::GetPropertyName(string)", name, label);
}

bool GSOBehaviorScript::GetPropertyDescription(const std::string& name, std::string& text)
{
    return ReadString("$string@PropertyObject::GetPropertyDescription(string)", name, text);
}

bool GSOBehaviorScript::GetPropertyValue(const std::string& name, std::string& value)
{
    return ReadString("$string@PropertyObject::GetPropertyValue(string)", name, value);
}

bool GSOBehaviorScript::GetPropertyElementList(const std::string& name, std::vector<std::string>& elements)
{
    const char* list = "$string[]@PropertyObject::GetPropertyElementList(string)";
    uint64_t answer = 0;
    if (!Has(list) || !Call(list, &answer, MakeString(name)))
        return false;
    elements.clear();
    if (!answer)
        return true;
    auto* array = dynamic_cast<GSRuntime::GSArray*>(GSRuntime::GSHeaderOf(answer)->owner);
    for (int32_t i = 0; array && i < array->length; ++i) {
        GSRuntime::GSString* string = array->items[i] ? GSRuntime::GSString::FromReference(array->items[i]) : nullptr;
        elements.push_back(string && string->text.Text() ? string->text.Text() : "");
    }
    GSRuntime::GSReleaseReference(answer);
    return array != nullptr;
}

bool GSOBehaviorScript::LinkPropertyValue(const std::string& name)
{
    const char* link = "$void@PropertyObject::LinkPropertyValue(string)";
    return Has(link) && Call(link, MakeString(name));
}

bool GSOBehaviorScript::PropertyBrowserRefresh(IBrowser& page)
{
    const char* refresh = "$void@PropertyObject::PropertyBrowserRefresh(Browser)";
    if (!Has(refresh) || !GameBrowser::ScriptClass())
        return false;
    if (!m_pageBrowser || m_pageBrowser->GetElement() != &page) {
        ReleasePropertyBrowser();
        // Made in the context, it is of the script class "Browser" already.
        auto browser = std::make_unique<GameBrowser>(m_context);
        if (!browser->instance)
            return false;
        if (m_context->Router())
            m_context->Router()->AddNode(browser.get());
        // Binding takes the element's live links for the script; they stay the page's.
        LiveHTML* links = page.liveHandler;
        page.liveHandler = nullptr;
        browser->AttachElement(&page);
        page.SetLiveHandler(links);
        m_pageBrowser = std::move(browser);
    }
    const uint64_t reference = m_pageBrowser->GetInstance(nullptr);
    if (!reference)
        return false;
    GSRuntime::GSAddReference(reference); // the call takes one count over
    return Call(refresh, reference);
}

void GSOBehaviorScript::ReleasePropertyBrowser()
{
    if (!m_pageBrowser)
        return;
    if (m_pageBrowser->router)
        m_pageBrowser->router->RemoveNode(m_pageBrowser.get());
    // Letting go of the element would delete its link handler, which is the page's own.
    IBrowser* page = m_pageBrowser->GetElement();
    LiveHTML* links = page ? page->liveHandler : nullptr;
    if (page)
        page->liveHandler = nullptr;
    m_pageBrowser.reset();
    if (page)
        page->liveHandler = links;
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
