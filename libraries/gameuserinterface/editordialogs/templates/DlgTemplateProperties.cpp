/*
 * Turns the properties of a rule made from a template into rows of text, and writes them back when
 * accepted. The constructor takes copies of the name and values, with their ranges or choices, and
 * edits change only those copies. Accepting applies them to the rule and then closes, while
 * cancelling just closes. Once m_closed is set, edits and button presses are ignored.
 */
#include "templates/DlgTemplateProperties.h"

#include "rules/BehaviorList.h"
#include "rules/ScenarioBehaviorTemplate.h"

#include <set>

namespace
{
// Every choice any bound child rule offers for the property, each once.
std::set<std::string> BoundChoices(ScenarioBehaviorTemplate& rule, const std::string& id)
{
    // The set merges and sorts what the rules offer: b, a from one and b, c from another give a,
    // b, c.
    std::set<std::string> choices;
    for (ScenarioBehavior* member : rule.GetMembers())
    {
        if (!member || !member->GetScript())
            continue;
        const TagContainer& bindings = member->GetTemplateBindings();
        for (uint64_t i = 0; i < bindings.GetTagCount(); ++i)
        {
            // Each binding ties one property of the child rule to one of the template; bindings to
            // other template properties are passed over.
            const TagContainer binding = bindings.GetSoup(bindings.GetTagName(i));
            const std::string bound = binding.GetString(Zel::PString("template-property")).TextOrEmpty();
            if (!SameTemplatePropertyName(bound, id))
                continue;
            std::vector<std::string> list;
            if (member->GetScript()->GetPropertyElementList(
                    binding.GetString(Zel::PString("rule-property")).TextOrEmpty(), list))
                choices.insert(list.begin(), list.end());
        }
    }
    return choices;
}
} // namespace

DlgTemplateProperties::DlgTemplateProperties(ScenarioBehaviorTemplate& rule, TemplatePropertiesServices& services,
                                             Callback callback, int32_t groupTop)
    : m_rule(rule), m_services(services), m_callback(std::move(callback)), m_name(rule.GetName())
{
    // The first row stands 15 below the group's top and the others 30 apart: 15, 45, 75 for a
    // groupTop of 0.
    int32_t y = groupTop + 15;
    // The properties in the asset's own order (the rule keeps them by name).
    std::vector<std::string> order;
    TagContainer config;
    std::string specName, specDescription;
    // Without a spec the order stays empty, and the dialog then has no rows at all.
    if (m_rule.HasTemplateSpec() &&
        m_rule.GetOwnerList().GetHost().GetTemplateSpec(m_rule.GetAssetKUID(), config, specName, specDescription))
    {
        const TagContainer listed = config.GetSoup(Zel::PString("template-properties"));
        for (uint64_t i = 0; i < listed.GetTagCount(); ++i)
            order.push_back(listed.GetTagName(i).TextOrEmpty());
    }
    const TemplatePropertyMap& properties = m_rule.GetTemplateProperties();
    for (const std::string& listedId : order)
    {
        // A row needs both the asset's listing and the rule's own value; a property found in just
        // one of them is left out.
        const auto found = properties.find(listedId);
        if (found == properties.end())
            continue;
        const std::string& id = found->first;
        const TemplateProperty& property = found->second;
        {
            Row row;
            row.id = id;
            row.type = property.type;
            row.caption = property.displayName + ":";
            row.top = y;
            row.text = property.value;
            if (row.type == "int")
            {
                const std::pair<int32_t, int32_t> range = m_rule.GetIntRange(id);
                row.minimum = range.first;
                row.maximum = range.second;
                // Equal ends still allow one value, so 5 to 5 is valid, while 5 to 3 means the
                // bound rules have no value in common.
                row.invalid = range.second < range.first;
            }
            else if (row.type == "float")
            {
                const std::pair<float, float> range = m_rule.GetFloatRange(id);
                row.minimumF = range.first;
                row.maximumF = range.second;
                row.invalid = range.first > range.second;
            }
            else if (row.type == "list")
            {
                // The current value goes first and may appear again among the choices: value b
                // with choices a, b gives b, a, b. A size of 1 therefore means no bound rule
                // offers anything.
                row.choices.push_back(property.value);
                for (const std::string& choice : BoundChoices(m_rule, id))
                    row.choices.push_back(choice);
                row.invalid = row.choices.size() == 1;
            }
            else if (row.type != "string")
                continue; // no value element; the next row takes this height
            // The notice replaces only the row's text; the real value remains in the rule, and
            // Apply leaves it there.
            if (row.invalid)
                row.text = m_services.Localise(row.type == "list" ? "$template_properties_no_list"
                                                                  : "$template_properties_invalid_range");
            m_rows.push_back(row);
            y += 30;
        }
    }
    m_title = m_services.Localise("$template_properties_title");
}

void DlgTemplateProperties::SetRowText(size_t row, const std::string& text)
{
    if (row < m_rows.size() && !m_closed)
    {
        m_rows[row].text = text;
        // Lets Apply tell typed text from a notice, which must not be written as a value.
        m_rows[row].edited = true;
    }
}

void DlgTemplateProperties::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || code != 1)
        return;
    if (id == "VW_L")
        Apply();
    else if (id == "VW_R")
        Close();
}

void DlgTemplateProperties::Apply()
{
    // An unchanged name causes no rename.
    if (m_name != m_rule.GetName())
        m_services.SetRuleName(m_rule, m_name);
    // A row showing its notice keeps the value it had unless the user typed one.
    for (const Row& row : m_rows)
        if (!row.invalid || row.edited)
            m_rule.SetTemplatePropertyValue(row.id, row.text);
    // Closing comes after the writes, so the callback finds the rule with its new values.
    Close();
}

void DlgTemplateProperties::Close()
{
    if (m_closed)
        return;
    // Set before the callback, so a callback that leads back here does not run twice. The window
    // is told last, after the callback has used the dialog.
    m_closed = true;
    if (m_callback)
        m_callback(*this);
    m_services.CloseWindow();
}
