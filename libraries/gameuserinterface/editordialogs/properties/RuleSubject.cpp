/*
 * Presents a session rule to the properties dialog: the name is read and written on the rule,
 * while the soup and the page come from its script, fetched again on each call.
 */
#include "properties/RuleSubject.h"

#include "properties/RulePageScript.h"

#include "rules/ScenarioBehavior.h"

bool RuleSubject::IsPropertyObject() const
{
    // Covers a missing script as well, so the methods below can use the script once this answers
    // true.
    return m_rule.GetScript() && m_rule.GetScript()->IsPropertyObject();
}

bool RuleSubject::GetProperties(TagContainer& properties)
{
    return IsPropertyObject() && m_rule.GetScript()->GetProperties(properties);
}

bool RuleSubject::SetProperties(const TagContainer& properties)
{
    return IsPropertyObject() && m_rule.GetScript()->SetProperties(properties);
}

std::string RuleSubject::GetName() const
{
    return m_rule.GetName();
}

void RuleSubject::Rename(const std::string& name)
{
    m_rule.SetName(name);
}

std::unique_ptr<PropertyObjectScript> RuleSubject::MakePageScript(IBrowser& page)
{
    if (!IsPropertyObject())
        return nullptr;
    return std::make_unique<RulePageScript>(m_rule, page);
}
