#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AssetIndex;
class BehaviorHost;
class DlgTemplateCreate;
class IRuleList;
class RuleListWindows;
class ScenarioBehavior;
class ScenarioBehaviorTemplate;
class TemplateCreateServices;
class TemplateCreateHost;

// The template creation dialog's window: "planner/DlgTemplateCreate.txt"
// with the property rows in "GRPT" (each: id caption, id box "_ID_", name
// caption, name box "NAME", type caption, type list "TYPE" and the delete
// button "DELP", 32 apart, "ADDP" below the last; the pane's scroll bar
// "SCRL" shows while they are taller than it), the description "DESC",
// the template's rules "LIST" (every rule editable) with the rule buttons,
// save and cancel on the frame. Each typed id, name, chosen type, delete
// and button goes to the dialog at once; the rows, their error colour and
// the buttons' states follow the dialog after every event. The dialog's
// warnings, results and save-asset dialog open as windows of the window
// system; a warning's or the save's answer goes back to the dialog.
//
// The dialog, its own rule list and its services live where the rules live,
// which the runner reaches (it runs the body there and returns once it has
// run; a call made while already there must run at once). The window's
// input, the dialog and the answers of the windows it opens run through it.
// The services are made by the maker given, over the window's host.
class DlgTemplateCreateWindow : public LayoutDialogWindow
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;
    using ServicesMaker = std::function<std::unique_ptr<TemplateCreateServices>(TemplateCreateHost& host)>;
    // Runs (where the rules live) when the dialog closes: saved or cancelled.
    using Done = std::function<void(DlgTemplateCreate& dialog)>;
    // The elements of a row, in the order they stand.
    enum RowElement : int32_t
    {
        kIdCaption,
        kIdBox,
        kNameCaption,
        kNameBox,
        kTypeCaption,
        kTypeList,
        kDelete,
        kRowElements
    };

    DlgTemplateCreateWindow(UIWindowSystem* system, BehaviorHost& rules, AssetIndex& index,
                            const ServicesMaker& makeServices, Runner run, Done done, DialogRect** ownerSlot = nullptr);
    ~DlgTemplateCreateWindow() override;

    // Mode 0 to 3 for the rule (none: a new blank template); or a new
    // template around the rules given (copies: the rules stay where they are).
    void Open(int32_t mode, ScenarioBehaviorTemplate* rule);
    void OpenFromRules(const std::vector<ScenarioBehavior*>& rules);

    DlgTemplateCreate& GetDialog() { return *m_dialog; }
    IRuleList* GetRuleList() const { return m_list; }
    size_t GetRowCount() const { return m_rows.size(); }
    IElement* GetRowElement(size_t row, RowElement element) const;
    // The open save-asset window (null when none).
    DialogRect* GetSaveWindow() const { return m_saveWindow; }

    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnKey(const UIKeyEvent& key) override;
    void OnChildEvent(IElement* source, int32_t code) override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    class Host;
    using Row = std::array<IElement*, kRowElements>;

    // The rows, the description, the title and the buttons as the dialog
    // holds them; closes once the dialog has.
    void Sync();
    void AddRowElements();
    void DropRowElements(size_t row);
    void PlaceRows();
    bool OnRowEvent(IElement* source, int32_t code);

    Runner m_run;
    IElement* m_group = nullptr;
    IRuleList* m_list = nullptr;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<TemplateCreateServices> m_services;
    std::unique_ptr<RuleListWindows> m_windows;
    std::unique_ptr<DlgTemplateCreate> m_dialog;
    std::vector<Row> m_rows;
    std::vector<std::string> m_types;
    float m_baseWidth = 0.0f;
    DialogRect* m_saveWindow = nullptr; // owned by the window system; cleared when it closes
    bool m_syncing = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
