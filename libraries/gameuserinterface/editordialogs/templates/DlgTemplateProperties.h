#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ScenarioBehaviorTemplate;

// What the template properties dialog needs besides its rule.
class TemplatePropertiesServices
{
public:
    virtual ~TemplatePropertiesServices() = default;
    // The rule list's rename of a rule.
    virtual void SetRuleName(ScenarioBehaviorTemplate& rule, const std::string& name) = 0;
    virtual std::string Localise(const std::string& key) const = 0;
    virtual void CloseWindow() = 0;
};

// The name and the typed values of a rule made from a template. Whole and
// decimal values keep to the range every bound child rule allows; list values
// offer the choices of all bound rules. Nothing changes before accept, which
// also writes each value into the bound child rules.
class DlgTemplateProperties
{
public:
    struct Row
    {
        std::string id, type, caption;
        std::string text;                 // the value element's text
        std::vector<std::string> choices; // "list": entry 0 the current value, then the sorted choices
        int32_t minimum = 0, maximum = 0; // "int"
        float minimumF = 0.0f, maximumF = 0.0f;
        bool invalid = false; // an empty range or no choices: the text is a red notice
        bool edited = false;
        int32_t top = 0;
    };
    using Callback = std::function<void(DlgTemplateProperties&)>;

    DlgTemplateProperties(ScenarioBehaviorTemplate& rule, TemplatePropertiesServices& services, Callback callback,
                          int32_t groupTop = 0);

    void OnChildEvent(const std::string& id, int32_t code);
    void SetNameText(const std::string& t) { m_name = t; }
    // The user's edit of a row's value (or its pick from the list).
    void SetRowText(size_t row, const std::string& text);

    const std::vector<Row>& GetRows() const { return m_rows; }
    const std::string& GetNameText() const { return m_name; }
    const std::string& GetTitle() const { return m_title; }
    bool IsClosed() const { return m_closed; }

private:
    void Apply();
    void Close();

    ScenarioBehaviorTemplate& m_rule;
    TemplatePropertiesServices& m_services;
    Callback m_callback;
    std::string m_name, m_title;
    std::vector<Row> m_rows;
    bool m_closed = false;
};
