#pragma once

#include "properties/DlgProperties.h"

class ScenarioBehavior;

// A session rule as the properties dialog edits it: its script's property
// page, its name (the one typed is the rule's own, kept in its record), no
// layers.
class RuleSubject : public PropertiesSubject
{
public:
    explicit RuleSubject(ScenarioBehavior& rule) : m_rule(rule) {}

    Kind GetKind() const override { return kRule; }
    bool IsPropertyObject() const override;
    bool GetProperties(TagContainer& properties) override;
    bool SetProperties(const TagContainer& properties) override;
    std::string GetName() const override;
    void Rename(const std::string& name) override;
    // Its script's page (RulePageScript), when its class is a "PropertyObject".
    std::unique_ptr<PropertyObjectScript> MakePageScript(IBrowser& page) override;

private:
    ScenarioBehavior& m_rule;
};
