/*
 * Asks the rule's owning template anew on each call, so nothing is cached; without a template both
 * answers are false, and an empty bound name counts as unbound.
 */
#include "box/ScenarioRuleProperties.h"

#include "rules/ScenarioBehaviorTemplate.h"

bool ScenarioRuleProperties::GetBoundTemplateProperty(const std::string& ruleProperty, std::string& templateProperty)
{
    ScenarioBehaviorTemplate* owner = m_rule.GetOwningTemplate();
    if (!owner)
        return false;
    templateProperty = owner->GetBoundTemplateProperty(m_rule, ruleProperty);
    return !templateProperty.empty();
}

bool ScenarioRuleProperties::TemplateHasProperty(const std::string& name)
{
    ScenarioBehaviorTemplate* owner = m_rule.GetOwningTemplate();
    return owner && owner->HasTemplateProperty(name);
}
