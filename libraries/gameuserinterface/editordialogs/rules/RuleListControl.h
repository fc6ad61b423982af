#pragma once

#include "rules/DlgProfileEdit.h"

class IRuleList;

// The session rules dialog's rule list over the interface's rule list
// element: its edits, its selection, and the template members it keeps
// read-only outside template-contents mode.
class RuleListControl : public ProfileRuleList
{
public:
    explicit RuleListControl(IRuleList& list) : m_list(list) {}

    void ShowRunTimeState(bool on) override;
    void ClearSelection() override;
    void AddRule() override;
    void DeleteSelected() override;
    void EditSelected() override;
    void MoveUp() override;
    void MoveDown() override;
    void LowerLevel() override;
    void RaiseLevel() override;
    std::vector<ScenarioBehavior*> GetSelection() const override;
    bool AllowsEditingAll() const override;
    bool IsViewOnly(const ScenarioBehavior& rule) const override;

private:
    IRuleList& m_list;
};
