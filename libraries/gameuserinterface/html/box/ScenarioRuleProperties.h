#pragma once

#include "box/IHTMLBox.h"

class ScenarioBehavior;

// The property links of a session rule made from a rule template: a rule
// property is bound when the rule's template binds it to one of its
// properties (a rule outside any template has none bound). The rule must
// outlive this object. World thread, as the rule.
class ScenarioRuleProperties : public HTMLRuleProperties
{
public:
    explicit ScenarioRuleProperties(ScenarioBehavior& rule) : m_rule(rule) {}

    bool GetBoundTemplateProperty(const std::string& ruleProperty, std::string& templateProperty) override;
    bool TemplateHasProperty(const std::string& name) override;

private:
    ScenarioBehavior& m_rule;
};
