#pragma once

#include "PropertyLiveHTML.h"

class IBrowser;
class ScenarioBehavior;

// A session rule's script as its property page calls it: the page's calls
// are the rule script's, the page is built into the given browser element,
// and a template member's properties bind to its template's. The rule and
// the element outlive it; it lets the script's browser go when it goes.
// Where the rule lives only.
class RulePageScript final : public PropertyObjectScript
{
public:
    RulePageScript(ScenarioBehavior& rule, IBrowser& page) : m_rule(rule), m_page(page) {}
    ~RulePageScript() override;
    RulePageScript(const RulePageScript&) = delete;
    RulePageScript& operator=(const RulePageScript&) = delete;

    bool GetPropertyType(const std::string& key, std::string& out) override;
    bool GetPropertyName(const std::string& key, std::string& out) override;
    bool GetPropertyDescription(const std::string& key, std::string& out) override;
    bool GetPropertyValue(const std::string& key, std::string& out) override;
    bool GetPropertyElementList(const std::string& key, std::vector<std::string>& out) override;
    bool SetPropertyValue(const std::string& key, float value) override;
    bool SetPropertyValue(const std::string& key, int32_t value) override;
    bool SetPropertyValue(const std::string& key, const std::string& text, int32_t index) override;
    bool SetPropertyValue(const std::string& key, const std::string& text) override;
    bool LinkPropertyValue(const std::string& key) override;
    bool PropertyBrowserRefresh() override;
    bool IsTemplateMember() const override;
    bool HasTemplate() const override;
    std::vector<std::string> ListTemplateProperties(const std::string& typeWord) override;
    void BindTemplateProperty(const std::string& key, const std::string& templateProperty) override;

private:
    ScenarioBehavior& m_rule;
    IBrowser& m_page;
    bool m_pageBuilt = false;
};
