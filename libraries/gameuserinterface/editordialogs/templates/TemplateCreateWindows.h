#pragma once

#include "rules/RulePickerDialogs.h"
#include "templates/DlgTemplateCreateWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AssetIndex;
class BehaviorList;
class DialogRect;
class IRuleList;
class UIWindowSystem;

// The template dialog of a session's rule list in its window: a new blank
// template (mode 0), the selected template rule edited (1), as a new version
// of its asset (2) or copied into a new asset (3), or a template made from
// the selected rules. One window at a time: a second cancels the first.
// When the dialog closes with a saved template, the list takes it in
// (IRuleList::OnTemplateDialogDone, or OnTemplateFromSelectionDone for one
// made from rules, which then replaces them); a cancelled dialog changes
// nothing in the session. A template rule's properties are not this host's
// (logged).
//
// Everything here runs where the rules live; the window's calls reach them
// through the runner (see DlgTemplateCreateWindow).
class TemplateCreateWindows final : public RuleListHost
{
public:
    using Runner = DlgTemplateCreateWindow::Runner;
    using ServicesMaker = DlgTemplateCreateWindow::ServicesMaker;

    TemplateCreateWindows(UIWindowSystem* system, BehaviorList& rules, AssetIndex& index, ServicesMaker makeServices,
                          Runner run);
    // An open window is closed, which cancels its dialog.
    ~TemplateCreateWindows() override;

    // The session's list that takes the saved templates in.
    void SetRuleList(IRuleList* list) { m_list = list; }
    // The asset database's services over the installation's data folder.
    static ServicesMaker AssetDatabaseServices(std::string dataFolder);

    void EditProperties(ScenarioBehavior& rule, bool readOnly) override;
    void OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule, const std::vector<ScenarioBehavior*>& from) override;

    // The open window (null when none).
    DlgTemplateCreateWindow* GetWindow() const;
    void CloseWindow();

private:
    UIWindowSystem* m_system;
    BehaviorList& m_rules;
    AssetIndex& m_index;
    ServicesMaker m_makeServices;
    Runner m_run;
    IRuleList* m_list = nullptr;
    DialogRect* m_window = nullptr; // owned by the window system; cleared when it closes
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
