/*
 * Puts the session editor on screen and does its rule work through the runner. Control events pass
 * from OnElement to m_dialog, and Sync then reads the button states back or closes the window.
 * Reentrant lets handlers reached from OnMouseButton or OnKey, which are already inside a run, go
 * straight on. m_syncing mutes events caused by the window's own updates. The constructor builds
 * template windows, list windows and dialog in that order, and the destructor takes them down in
 * reverse.
 */
#include "rules/DlgProfileEditWindow.h"

#include "rules/DlgProfileEdit.h"
#include "rules/RuleEditHost.h"
#include "rules/RuleListControl.h"
#include "rules/RuleListWindows.h"
#include "rules/RulePickerDialogs.h"
#include "templates/TemplateCreateWindows.h"

#include "controls/IEditBox.h"
#include "folders/KOBDatabaseFolders.h"
#include "dialogwindows/DialogWindows.h"
#include "propedit/DlgPropEdit.h"
#include "propedit/DlgPropEditWindow.h"
#include "rulelist/IRuleList.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "log/ZelLogChannel.h"

#include <map>
#include <utility>
#include <vector>

namespace {

// Set while a runner's body runs on this thread: a call made from inside runs at once.
thread_local int t_inside = 0;

DlgProfileEditWindow::Runner Reentrant(DlgProfileEditWindow::Runner run)
{
    // The counter is raised on the thread that runs the body, which need not be the caller's. A
    // nested call there sees it above zero and skips the runner; an empty runner also means a
    // direct call.
    return [run = std::move(run)](const std::function<void()>& body) {
        if (t_inside > 0 || !run) {
            body();
            return;
        }
        // Callers capture locals by reference and read them right afterwards, so a body must not
        // be left to run after run has returned.
        run([&] {
            ++t_inside;
            body();
            --t_inside;
        });
    };
}

} // namespace

DlgProfileEditWindow::DlgProfileEditWindow(UIWindowSystem* system, BehaviorList& rules, ProfileEditServices& services,
                                           AssetIndex& index, Runner run, RuleListHost* templates,
                                           DialogRect** ownerSlot)
    : LayoutDialogWindow(system, "lyrProfileEdit", ownerSlot), m_run(Reentrant(std::move(run)))
{
    // Where the window system remembers its place.
    SetIdFromText("BHVR");
    ReadLayout("Interface/planner/ProfileEdit.txt");
    m_list = dynamic_cast<IRuleList*>(Find("LIST"));
    auto* name = dynamic_cast<IEditBox*>(Find("NAME"));
    auto* description = dynamic_cast<IEditBox*>(Find("DESC"));
    // When the caller supplies the template host, m_templates stays null, and the later checks of
    // it skip the template windows this object does not own.
    if (!templates) {
        // The template dialogs over the asset database, taken in by this window's list.
        m_templates = std::make_unique<TemplateCreateWindows>(
            system, rules, index, TemplateCreateWindows::AssetDatabaseServices(KOBGetResourcesFolder().Text()), m_run);
        templates = m_templates.get();
    }
    m_windows = std::make_unique<RuleListWindows>(system, index, templates, m_run,
                                                  [this](const std::string& key) { return Localise(key); });
    std::string nameText, descriptionText;
    m_run([&] {
        // Without a LIST control no dialog is made, and Sync, OnElement and OnAction return early
        // on the null m_dialog.
        if (!m_list)
            return;
        if (m_templates)
            m_templates->SetRuleList(m_list);
        m_dialog = std::make_unique<DlgProfileEdit>(rules, m_windows->Attach(*m_list), services, name != nullptr,
                                                    description != nullptr);
        // The default rules a session without any gets are rows too.
        m_list->SetRuleList(&rules);
        nameText = m_dialog->GetNameText();
        descriptionText = m_dialog->GetDescriptionText();
    });
    // Keeps a change reported by SetText from coming back through OnElement as if the user had
    // typed it.
    m_syncing = true;
    if (name) {
        // One line: Enter accepts.
        name->multiLine = false;
        name->SetText(nameText, true);
    }
    if (description) {
        description->multiLine = true;
        description->SetText(descriptionText, true);
    }
    m_syncing = false;
    Show(kAccept, kCloseButton);
    if (name)
        name->TakeFocus();
    Sync();
}

DlgProfileEditWindow::~DlgProfileEditWindow()
{
    // The dialog and its list's windows go where the rules live (at once when that has gone).
    const auto drop = [this] {
        m_dialog.reset();
        // The edit host hands template dialogs to the template windows: it goes first.
        if (m_windows)
            m_windows->Drop();
        m_templates.reset();
    };
    // The second call covers a runner that did not run the body; if it did, the resets find null
    // pointers.
    m_run(drop);
    drop();
}

RulePickerDialogs& DlgProfileEditWindow::GetPickers() const
{
    return *m_windows->GetPickers();
}

RulePropertiesWindows& DlgProfileEditWindow::GetPropertiesWindows() const
{
    return *m_windows->GetProperties();
}

DlgTemplateCreateWindow* DlgProfileEditWindow::GetTemplateCreateWindow() const
{
    return m_templates ? m_templates->GetWindow() : nullptr;
}

DialogRect* DlgProfileEditWindow::GetTemplatePropertiesWindow() const
{
    return m_windows && m_windows->GetEditHost() ? m_windows->GetEditHost()->GetTemplateWindow() : nullptr;
}

void DlgProfileEditWindow::Sync()
{
    if (IsWindowClosed() || !m_dialog)
        return;
    bool closed = false;
    // The dialog is read inside the run, and the controls are then updated from these copies.
    std::map<std::string, DlgProfileEdit::Button> buttons;
    m_run([&] {
        closed = m_dialog->IsClosed();
        // GetButton throws for an unknown id, so kRuleButtons may name only ids that
        // DlgProfileEdit puts in its map.
        for (const char* id : RuleListWindows::kRuleButtons)
            buttons[id] = m_dialog->GetButton(id);
    });
    if (closed) {
        CloseWindow();
        return;
    }
    m_syncing = true;
    RuleListWindows::ShowButtons(*this, buttons);
    m_syncing = false;
}

void DlgProfileEditWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed() || !m_dialog)
        return;
    if ((id == "NAME" || id == "DESC") && code == IEditBox::kTextChanged) {
        // The text is read from the control before the run, which then only hands it to the
        // dialog. It is kept there until accept.
        auto* box = dynamic_cast<IEditBox*>(Find(id.c_str()));
        const std::string text = box ? box->GetText() : std::string();
        m_run([&] { id == "NAME" ? m_dialog->SetNameText(text) : m_dialog->SetDescriptionText(text); });
        return;
    }
    // Enter in the name field takes the same path as std_ok, so it applies the texts and closes.
    if (id == "NAME" && code == IEditBox::kEnter) {
        OnAction("std_ok");
        return;
    }
    if (id == "LIST" && code == IRuleList::kSelectionChanged) {
        m_run([&] { m_dialog->OnChildEvent("LIST", IRuleList::kSelectionChanged); });
    } else if (code == 1 && (id == "VW_L" || id == "VW_R" || id.size() == 4)) {
        // The length test is only a first filter. A four-letter id such as NAME with code 1 gets
        // past it, matches no button in the loop and is dropped.
        bool rule = id == "VW_L" || id == "VW_R";
        for (const char* button : RuleListWindows::kRuleButtons)
            rule = rule || id == button;
        if (!rule)
            return;
        m_run([&] { m_dialog->OnChildEvent(id, 1); });
    } else {
        return;
    }
    Sync();
}

bool DlgProfileEditWindow::OnAction(const std::string& action)
{
    // std_ok becomes VW_L, which applies the texts, and std_cancel becomes VW_R, which loads the
    // rule snapshot back. Other actions are reported as not handled.
    const char* button = action == "std_ok" ? "VW_L" : action == "std_cancel" ? "VW_R" : nullptr;
    if (!button || IsWindowClosed() || !m_dialog)
        return false;
    m_run([&] { m_dialog->OnChildEvent(button, 1); });
    Sync();
    return true;
}

void DlgProfileEditWindow::OnOutsideClose()
{
    // Neither the texts applied nor the rules put back; the list's windows close.
    m_run([&] {
        if (m_windows)
            m_windows->CloseWindows();
        if (m_templates)
            m_templates->CloseWindow();
    });
}

bool DlgProfileEditWindow::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    // The list edits the rules on its own clicks: the whole window's input runs where they live.
    bool handled = true;
    // Events this click raises in OnElement find t_inside set, so their own m_run bodies run at
    // once. If the runner does not run the body, the click counts as handled.
    m_run([&] { handled = LayoutDialogWindow::OnMouseButton(pointer, point, flags); });
    return handled;
}

bool DlgProfileEditWindow::OnKey(const UIKeyEvent& key)
{
    // Starts false, unlike for the mouse: a key whose body is not run is reported as not handled.
    bool handled = false;
    m_run([&] { handled = LayoutDialogWindow::OnKey(key); });
    return handled;
}

bool DlgProfileEditWindow::OnChar(uint32_t codePoint)
{
    // The pending character is good for one event only, so it is cleared before the comparison,
    // whether or not it matches.
    const int32_t drop = m_dropChar;
    m_dropChar = 0;
    // Folds ASCII letters only, so a pending 'R' also swallows 'r'; other characters must match
    // exactly.
    const auto lower = [](uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    if (drop > 0 && lower(codePoint) == lower(uint32_t(drop)))
        return true;
    return LayoutDialogWindow::OnChar(codePoint);
}
