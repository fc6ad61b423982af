/*
 * Carries a property page's calls to a rule's script, and its template calls to the template that
 * owns the rule. The script is fetched from the rule on each call instead of being kept, so a rule
 * without one answers false and leaves the output as it was. PropertyBrowserRefresh records that a
 * page was asked for, and the destructor uses this to decide whether the script has a browser to
 * release.
 */
#include "properties/RulePageScript.h"

#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorTemplate.h"

RulePageScript::~RulePageScript()
{
    // The script is asked for again because the rule may no longer have one, even if it built the
    // page earlier.
    if (m_pageBuilt && m_rule.GetScript())
        m_rule.GetScript()->ReleasePropertyBrowser();
}

bool RulePageScript::GetPropertyType(const std::string& key, std::string& out)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->GetPropertyType(key, out);
}

bool RulePageScript::GetPropertyName(const std::string& key, std::string& out)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->GetPropertyName(key, out);
}

bool RulePageScript::GetPropertyDescription(const std::string& key, std::string& out)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->GetPropertyDescription(key, out);
}

bool RulePageScript::GetPropertyValue(const std::string& key, std::string& out)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->GetPropertyValue(key, out);
}

bool RulePageScript::GetPropertyElementList(const std::string& key, std::vector<std::string>& out)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->GetPropertyElementList(key, out);
}

bool RulePageScript::SetPropertyValue(const std::string& key, float value)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->SetPropertyValue(key, value);
}

bool RulePageScript::SetPropertyValue(const std::string& key, int32_t value)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->SetPropertyValue(key, value);
}

bool RulePageScript::SetPropertyValue(const std::string& key, const std::string& text, int32_t index)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->SetPropertyValue(key, text, index);
}

bool RulePageScript::SetPropertyValue(const std::string& key, const std::string& text)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->SetPropertyValue(key, text);
}

bool RulePageScript::LinkPropertyValue(const std::string& key)
{
    BehaviorScript* script = m_rule.GetScript();
    return script && script->LinkPropertyValue(key);
}

bool RulePageScript::PropertyBrowserRefresh()
{
    BehaviorScript* script = m_rule.GetScript();
    if (!script)
        return false;
    // Set before the call, so the browser is released at the end even when the refresh answers
    // false.
    m_pageBuilt = true;
    return script->PropertyBrowserRefresh(m_page);
}

bool RulePageScript::IsTemplateMember() const
{
    return m_rule.IsTemplateMember();
}

// Stricter than IsTemplateMember: a member whose owning template is null answers true there and
// false here.
bool RulePageScript::HasTemplate() const
{
    return m_rule.IsTemplateMember() && m_rule.GetOwningTemplate() != nullptr;
}

std::vector<std::string> RulePageScript::ListTemplateProperties(const std::string& typeWord)
{
    // The owner is asked for only when the rule is a member. Without an owner the list is empty,
    // which looks the same as a template with no property of this type.
    ScenarioBehaviorTemplate* owner = m_rule.IsTemplateMember() ? m_rule.GetOwningTemplate() : nullptr;
    return owner ? owner->ListTemplateProperties(typeWord) : std::vector<std::string>();
}

void RulePageScript::BindTemplateProperty(const std::string& key, const std::string& templateProperty)
{
    // The template records the binding, so it is told which rule the key belongs to. Without an
    // owner nothing is bound.
    if (ScenarioBehaviorTemplate* owner = m_rule.IsTemplateMember() ? m_rule.GetOwningTemplate() : nullptr)
        owner->SetBinding(m_rule, key, templateProperty);
}
