/*
 * Inserts, replaces and converts the template rules of the list, and inserts the plain rules a
 * user picks. The edit, clone and create commands only open a dialog with a mode number; the rules
 * change when OnTemplateDialogDone or OnTemplateFromSelectionDone is called with the outcome.
 * InsertTemplate places just the template itself, so its callers run ExpandRules next and then
 * SetRuleList, which brings the rows back in step with the rules. Neighbours and values are read
 * before a rule is removed, since they are reached through it.
 */
#include "IRuleList.h"

#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "rules/ScenarioBehaviorTemplate.h"

ScenarioBehaviorTemplate* IRuleList::InsertTemplate(const KUID& asset, ScenarioBehavior* anchor, bool atFront,
                                                    int32_t indent)
{
    std::string name, description;
    TagContainer config;
    if (!m_rules || !m_rules->GetHost().GetTemplateSpec(asset, config, name, description))
        return nullptr;
    auto* made = new ScenarioBehaviorTemplate(*m_rules, asset);
    made->SetIndent(indent);
    made->SetExpanded(true);
    // Placed first, not at the end, when nothing comes before it.
    if (atFront && m_rules->GetFirstRule()) {
        // With this flag InsertRule places the rule in front of the anchor; a null anchor would
        // put it at the end.
        m_insertAbove = true;
        anchor = m_rules->GetFirstRule();
    }
    InsertRule(made, anchor);
    return made;
}

void IRuleList::OnTemplateDialogDone(int32_t mode, const KUID& asset)
{
    if (!m_rules)
        return;
    if (mode == 0) {
        ScenarioBehavior* a = GetSelectedRule(0);
        ScenarioBehaviorTemplate* made = InsertTemplate(asset, a, false, a ? a->GetIndent() : 0);
        if (!made)
            return;
        made->ExpandRules();
        SetRuleList(m_rules);
        ClearSelection();
        SelectRule(made);
    } else if (mode == 1 || mode == 2) {
        for (ScenarioBehavior* rule : m_rules->GetRulesInOrder()) {
            const KUID k = rule->GetAssetKUID();
            // Only userId and contentId are compared, so rules that differ from the asset in the
            // rest of the KUID are reloaded too.
            if (rule->IsTemplate() && k.userId == asset.userId && k.contentId == asset.contentId)
                static_cast<ScenarioBehaviorTemplate*>(rule)->ReloadFromSpec(true);
        }
        SetRuleList(m_rules);
    } else if (mode == 3) {
        ScenarioBehavior* selected = GetSelectedRule(0);
        if (!selected || !selected->IsTemplate())
            return;
        auto* original = static_cast<ScenarioBehaviorTemplate*>(selected);
        std::string name, description;
        TagContainer config;
        // Looked up before the original is touched, so an unknown asset leaves the list as it was.
        if (!m_rules->GetHost().GetTemplateSpec(asset, config, name, description))
            return;
        ScenarioBehavior* before = m_rules->GetPreviousRule(original);
        const int32_t indent = original->GetIndent();
        const TemplatePropertyMap values = original->GetTemplateProperties();
        // The member rules go first, and the rows are rebuilt before RowOfRule looks for the
        // original. A null before means the original was first: with t500:0 r1:1 r2:0 the clone
        // must go in front of r2, not after it.
        original->RemoveRules();
        SetRuleList(m_rules);
        RemoveAt(RowOfRule(original));
        ScenarioBehaviorTemplate* clone = InsertTemplate(asset, before, before == nullptr, indent);
        if (!clone)
            return;
        for (const auto& [key, property] : values)
            clone->SetTemplatePropertyValue(key, property.value);
        clone->ExpandRules();
        SetRuleList(m_rules);
    }
    TakeFocus();
}

void IRuleList::OnTemplateFromSelectionDone(int32_t mode, const KUID& asset)
{
    if (!m_rules)
        return;
    ScenarioBehavior* first = GetSelectedRule(0);
    // Read while the selection still exists. With r1, r2 and r3 and r3 selected this is r2, which
    // the template then follows at r2's indent.
    ScenarioBehavior* before = first ? m_rules->GetPreviousRule(first) : nullptr;
    RemoveSelected();
    ClearSelection();
    if (mode != 0)
        return;
    ScenarioBehaviorTemplate* made = InsertTemplate(asset, before, before == nullptr, before ? before->GetIndent() : 0);
    if (!made)
        return;
    made->ExpandRules();
    SetRuleList(m_rules);
    ClearSelection();
    SelectRule(made);
    TakeFocus();
}

// Gives a plain rule the template's position, points the row at it and deletes the template, so
// the caller's pointer is dead on success. On a null result the template is untouched. Adding the
// new rule to m_rules is left to the caller.
ScenarioBehavior* IRuleList::ReplaceWithPlainRule(ScenarioBehaviorTemplate* rule)
{
    std::string name;
    if (!rule || !m_rules || !m_rules->GetHost().GetBehaviorSpec(kPlainRule, name))
        return nullptr;
    auto* plain = new ScenarioBehavior(*m_rules, kPlainRule);
    plain->SetIndent(rule->GetIndent());
    plain->SetOrderIndex(rule->GetOrderIndex());
    plain->SetExpanded(rule->IsExpanded());
    const int32_t row = RowOfRule(rule);
    if (row >= 0)
        rows[size_t(row)]->rule = plain;
    delete rule;
    return plain;
}

void IRuleList::ConvertSelectedTemplates()
{
    if (!m_rules)
        return;
    // Collected first, because the conversion below deletes the very rules this walk visits.
    std::vector<ScenarioBehaviorTemplate*> templates;
    for (ScenarioBehavior* rule : m_rules->GetRulesInOrder())
        if (rule->IsTemplate() && IsDirectlySelected(rule))
            templates.push_back(static_cast<ScenarioBehaviorTemplate*>(rule));
    for (ScenarioBehaviorTemplate* t : templates) {
        ScenarioBehavior* plain = ReplaceWithPlainRule(t);
        if (!plain)
            return; // the rows stay as they are
        m_rules->Add(plain, WorldList::kModeEven);
        plain->InitialiseScript();
        // The descendants are the rules that follow with a deeper indent; the walk ends at the
        // first one that is not deeper.
        for (ScenarioBehavior* r = m_rules->GetNextRule(plain); r && r->GetIndent() > plain->GetIndent();
             r = m_rules->GetNextRule(r))
            r->SetTemplateMember(false);
    }
    SetRuleList(m_rules);
}

void IRuleList::InsertNewRule()
{
    if (!m_dialogs || !m_rules)
        return Refuse();
    // The answer may come after the list is gone, so the callback holds a weak reference and
    // checks both it and the pointer inside.
    std::weak_ptr<IRuleList*> alive = m_alive;
    m_dialogs->PickRule(!m_rules->GetTemplateEditRoot(), [alive](bool accepted, const KUID& chosen) {
        auto list = alive.lock();
        if (!list || !*list)
            return;
        if (accepted) {
            if (chosen.IsNull()) {
                if ((*list)->m_dialogs)
                    (*list)->m_dialogs->OpenTemplateDialog(0, nullptr, {});
            } else {
                (*list)->InsertChosenRule(chosen);
            }
        }
        (*list)->TakeFocus();
    });
}

void IRuleList::InsertChosenRule(const KUID& asset)
{
    if (!m_rules)
        return;
    ScenarioBehavior* anchor = GetSelectedRule(0);
    ScenarioBehavior* reference = m_insertAbove ? (anchor ? m_rules->GetPreviousRule(anchor) : nullptr) : anchor;
    int32_t indent = 0;
    // The new rule goes one level deeper only under an expanded reference with descendants: after
    // r1:0 with the child r2:1 it gets indent 1, or 0 once r1 is collapsed.
    if (reference)
        indent = reference->GetIndent() +
                 (m_rules->CountDescendants(reference) > 0 && reference->IsExpanded() ? 1 : 0);
    bool made = false;
    ScenarioBehavior* rule = MakeRule(asset, made);
    if (!rule)
        return;
    rule->SetIndent(indent);
    if (m_rules->GetTemplateEditRoot())
        rule->SetTemplateMember(true);
    InsertRule(rule, anchor);
    if (rule->IsTemplate()) {
        static_cast<ScenarioBehaviorTemplate*>(rule)->ExpandRules();
        SetRuleList(m_rules);
    }
    ClearSelection();
    SelectRule(rule);
}

bool IRuleList::EditBehavior()
{
    ScenarioBehavior* rule = GetSelectedRule(0);
    if (!rule || !m_dialogs)
        return false;
    if (rule->IsTemplate())
        m_dialogs->OpenTemplateDialog(-1, rule, {});
    else
        m_dialogs->EditProperties(*rule, IsLocked(rule));
    return true;
}

void IRuleList::EditTemplate(bool newVersion)
{
    ScenarioBehavior* rule = GetSelectedRule(0);
    if (rule && rule->IsTemplate() && m_dialogs)
        m_dialogs->OpenTemplateDialog(newVersion ? 2 : 1, rule, {});
}

void IRuleList::CloneTemplate()
{
    ScenarioBehavior* rule = GetSelectedRule(0);
    if (rule && rule->IsTemplate() && m_dialogs)
        m_dialogs->OpenTemplateDialog(3, rule, {});
}

void IRuleList::CreateTemplateFromSelection()
{
    if (!m_dialogs || !m_rules)
        return;
    std::vector<ScenarioBehavior*> chosen;
    // Passing true also counts rules selected through a parent, so whole subtrees are handed over
    // in position order.
    for (ScenarioBehavior* rule : m_rules->GetRulesInOrder())
        if (IsRuleSelected(rule, true))
            chosen.push_back(rule);
    if (!chosen.empty())
        m_dialogs->OpenTemplateDialog(0, nullptr, chosen);
}
