#include "rules/RuleListControl.h"

#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"
#include "rulelist/IRuleList.h"

void RuleListControl::ShowRunTimeState(bool on)
{
    m_list.SetShowStates(on);
}

void RuleListControl::ClearSelection()
{
    m_list.ClearSelection();
}

void RuleListControl::AddRule()
{
    m_list.InsertNewRule();
}

void RuleListControl::DeleteSelected()
{
    m_list.DeleteSelectedWithWarning();
}

void RuleListControl::EditSelected()
{
    m_list.EditBehavior();
}

void RuleListControl::MoveUp()
{
    m_list.MoveSelectedUp();
}

void RuleListControl::MoveDown()
{
    m_list.MoveSelectedDown();
}

void RuleListControl::LowerLevel()
{
    m_list.OutdentSelected();
}

void RuleListControl::RaiseLevel()
{
    m_list.IndentSelected();
}

std::vector<ScenarioBehavior*> RuleListControl::GetSelection() const
{
    // The rules the user selected, not those selected with them: a template
    // always carries its members, which would count it as several (and as
    // view only) and grey its own Edit.
    std::vector<ScenarioBehavior*> selection;
    BehaviorList* rules = m_list.GetRules();
    if (!rules)
        return selection;
    for (ScenarioBehavior* rule : rules->GetRulesInOrder())
        if (m_list.IsDirectlySelected(rule))
            selection.push_back(rule);
    return selection;
}

bool RuleListControl::AllowsEditingAll() const
{
    return m_list.IsTemplateContentsMode();
}

bool RuleListControl::IsViewOnly(const ScenarioBehavior& rule) const
{
    return rule.IsTemplateMember();
}
