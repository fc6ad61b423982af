/*
 * Runs the session editor: rule buttons act on the list at once, while name and description wait
 * in strings until VW_L writes them to the session. The constructor takes a snapshot of the rules
 * before they can be edited, and VW_R loads it back through UndoChanges. After a rule button,
 * UpdateButtons works out afresh which buttons are allowed, and OnChildEvent ignores a disabled
 * one. Both ways out end in Close, after which further events are dropped.
 */
#include "rules/DlgProfileEdit.h"

#include "persistence/SessionData.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehavior.h"

#include <algorithm>

DlgProfileEdit::DlgProfileEdit(BehaviorList& rules, ProfileRuleList& list, ProfileEditServices& services,
                               bool hasName, bool hasDescription)
    : m_rules(rules), m_list(list), m_services(services), m_hasName(hasName), m_hasDescription(hasDescription)
{
    // Done before the snapshot, so cancelling returns to the default rules and not to an empty
    // list.
    if (!m_rules.GetFirstRule())
        m_rules.AddDefaultRules();
    if (SessionData* session = m_services.GetSessionData(true))
    {
        // A std::string must not be built from a null pointer, so a null text becomes an empty
        // one.
        m_name = session->name.Text() ? session->name.Text() : "";
        m_description = session->description.Text() ? session->description.Text() : "";
    }
    m_list.ShowRunTimeState(m_services.IsDriving());
    m_rules.SaveRules(m_snapshot);
    m_title = m_services.Localise("$pedt_title_lbl");
    // Creates the entries: GetButton uses at(), and OnChildEvent recognises a rule button by its
    // presence in this map.
    for (const char* id : {"BADD", "BDEL", "BEDT", "BMUP", "BMDN", "BMLT", "BMRT"})
        m_buttons[id];
    UpdateButtons();
}

void DlgProfileEdit::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed)
        return;
    if (id == "LIST" && code == 111)
    {
        UpdateButtons();
        return;
    }
    if (code != 1)
        return;
    // VW_L and VW_R are not in the map, so accept and cancel are not blocked by a button state.
    auto it = m_buttons.find(id);
    if (it != m_buttons.end() && it->second.disabled)
        return;
    if (id == "BADD")
        m_list.AddRule();
    else if (id == "BDEL")
        m_list.DeleteSelected();
    else if (id == "BEDT")
        m_list.EditSelected();
    else if (id == "BMDN")
        m_list.MoveDown();
    else if (id == "BMLT")
        m_list.LowerLevel();
    else if (id == "BMRT")
        m_list.RaiseLevel();
    else if (id == "BMUP")
        m_list.MoveUp();
    else if (id == "VW_L")
    {
        ApplySessionText();
        Close();
        return;
    }
    else if (id == "VW_R")
    {
        UndoChanges();
        Close();
        return;
    }
    if (it != m_buttons.end())
        UpdateButtons();
}

namespace
{
// The rule's parent must itself be selected or lie inside a selected rule;
// the root entry of a top-level rule never is.
bool IsCoveredBySelection(const BehaviorList& rules, const ScenarioBehavior& rule,
                          const std::vector<ScenarioBehavior*>& selection)
{
    // Starts at the parent, so a rule does not count as covering itself.
    for (const ScenarioBehavior* p = rules.GetParent(&rule); p; p = rules.GetParent(p))
        if (std::find(selection.begin(), selection.end(), p) != selection.end())
            return true;
    return false;
}
} // namespace

void UpdateRuleButtons(const BehaviorList& rules, const ProfileRuleList& list, std::map<std::string, RuleButton>& buttons,
                       const std::function<std::string(const std::string&)>& localise)
{
    const std::vector<ScenarioBehavior*> selection = list.GetSelection();
    const size_t n = selection.size();
    bool viewOnly = false;
    // One view-only rule is enough to restrict the whole selection, unless the list allows editing
    // everything.
    if (!list.AllowsEditingAll())
        for (const ScenarioBehavior* r : selection)
            if (r && list.IsViewOnly(*r))
                viewOnly = true;
    // With nothing selected, adding and editing stay enabled; only the move buttons below need a
    // selection.
    buttons["BADD"].disabled = n > 1 || viewOnly;
    RuleButton& edit = buttons["BEDT"];
    edit.caption = localise(viewOnly ? "$pedt_behavior_view_lbl" : "$pedt_behavior_edit_lbl");
    edit.tooltip = localise(viewOnly ? "$pedt_behavior_view_tt" : "$pedt_behavior_edit_tt");
    edit.disabled = n > 1;
    bool deleteDisabled = false;
    // A view-only rule can be deleted only along with a selected ancestor. If view-only B lies
    // under an editable top-level A, selecting B alone disables BDEL, while selecting A and B
    // leaves it enabled.
    if (viewOnly)
        for (const ScenarioBehavior* r : selection)
            if (r && !IsCoveredBySelection(rules, *r, selection))
            {
                deleteDisabled = true;
                break;
            }
    buttons["BDEL"].disabled = deleteDisabled;
    for (const char* id : {"BMLT", "BMRT", "BMUP", "BMDN"})
        buttons[id].disabled = n == 0 || viewOnly;
}

void DlgProfileEdit::UpdateButtons()
{
    UpdateRuleButtons(m_rules, m_list, m_buttons, [this](const std::string& key) { return m_services.Localise(key); });
}

void DlgProfileEdit::ApplySessionText()
{
    SessionData* session = m_services.GetSessionData(false);
    if (!session)
        return;
    // Text without a field in the window is not written, but the session is marked changed either
    // way.
    if (m_hasName)
        session->name = CXString(m_name.c_str());
    if (m_hasDescription)
        session->description = CXString(m_description.c_str());
    m_services.SetSessionChanged();
}

void DlgProfileEdit::UndoChanges()
{
    // The selection refers to rules by pointer, so it is cleared before LoadRules puts the saved
    // ones in place. The stream is rewound because SaveRules wrote through it.
    m_list.ClearSelection();
    m_snapshot.Seek(0, 0);
    m_rules.LoadRules(m_snapshot);
}

void DlgProfileEdit::Close()
{
    // Set first, so an event arriving during CloseWindow is already ignored.
    m_closed = true;
    m_services.CloseWindow();
}
