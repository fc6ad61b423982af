#include "properties/RuleSubject.h"

#include "rules/ScenarioBehavior.h"

bool RuleSubject::IsPropertyObject() const
{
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
