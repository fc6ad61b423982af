#include "rules/RuleListControl.h"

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
    std::vector<ScenarioBehavior*> selection;
    for (int32_t n = 0;; ++n)
    {
        ScenarioBehavior* rule = m_list.GetSelectedRule(n);
        if (!rule)
            break;
        selection.push_back(rule);
    }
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
