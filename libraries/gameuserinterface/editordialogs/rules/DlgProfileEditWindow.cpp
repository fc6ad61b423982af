#include "rules/DlgProfileEditWindow.h"

#include "rules/DlgProfileEdit.h"
#include "rules/RuleEditHost.h"
#include "rules/RuleListControl.h"
#include "rules/RulePickerDialogs.h"
#include "rules/RulePropertiesWindows.h"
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
    return [run = std::move(run)](const std::function<void()>& body) {
        if (t_inside > 0 || !run) {
            body();
            return;
        }
        run([&] {
            ++t_inside;
            body();
            --t_inside;
        });
    };
}

const char* const kRuleButtons[] = {"BADD", "BDEL", "BEDT", "BMUP", "BMDN", "BMLT", "BMRT"};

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
    m_warnings = std::make_unique<RuleListWarningWindows>(system, m_run);
    m_properties = std::make_unique<RulePropertiesWindows>(
        system, [this](const std::string& key) { return Localise(key); }, m_run);
    if (!templates) {
        // The template dialogs over the asset database, taken in by this window's list.
        m_templates = std::make_unique<TemplateCreateWindows>(
            system, rules, index, TemplateCreateWindows::AssetDatabaseServices(KOBGetResourcesFolder().Text()), m_run);
        templates = m_templates.get();
    }
    m_host = std::make_unique<RuleEditHost>(
        system, *m_properties, templates, m_run, [this](const std::string& key) { return Localise(key); },
        [this] {
            if (m_list)
                m_list->RefreshAllEntries();
        });
    m_pickers = std::make_unique<RulePickerDialogs>(system, index, m_host.get(), m_run);
    std::string nameText, descriptionText;
    m_run([&] {
        if (!m_list)
            return;
        m_list->SetWarnings(m_warnings.get());
        // Its menu's items and dropped drags come outside the window's input.
        m_list->SetEditRunner(m_run);
        m_list->SetDialogs(m_pickers.get());
        if (m_templates)
            m_templates->SetRuleList(m_list);
        m_control = std::make_unique<RuleListControl>(*m_list);
        m_dialog = std::make_unique<DlgProfileEdit>(rules, *m_control, services, name != nullptr, description != nullptr);
        // The default rules a session without any gets are rows too.
        m_list->SetRuleList(&rules);
        nameText = m_dialog->GetNameText();
        descriptionText = m_dialog->GetDescriptionText();
    });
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
        m_control.reset();
        m_pickers.reset();
        m_host.reset();
        m_templates.reset();
        m_properties.reset();
    };
    m_run(drop);
    drop();
}

DlgTemplateCreateWindow* DlgProfileEditWindow::GetTemplateCreateWindow() const
{
    return m_templates ? m_templates->GetWindow() : nullptr;
}

DialogRect* DlgProfileEditWindow::GetTemplatePropertiesWindow() const
{
    return m_host ? m_host->GetTemplateWindow() : nullptr;
}

void DlgProfileEditWindow::Sync()
{
    if (IsWindowClosed() || !m_dialog)
        return;
    bool closed = false;
    std::map<std::string, DlgProfileEdit::Button> buttons;
    m_run([&] {
        closed = m_dialog->IsClosed();
        for (const char* id : kRuleButtons)
            buttons[id] = m_dialog->GetButton(id);
    });
    if (closed) {
        CloseWindow();
        return;
    }
    m_syncing = true;
    for (const auto& [id, state] : buttons)
        if (IElement* button = Find(id.c_str())) {
            button->SetDisabled(state.disabled);
            if (!state.caption.empty())
                button->SetText(Zel::PString(state.caption.c_str()));
            if (!state.tooltip.empty())
                button->SetToolTip(Zel::PString(state.tooltip.c_str()));
        }
    m_syncing = false;
}

void DlgProfileEditWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed() || !m_dialog)
        return;
    if ((id == "NAME" || id == "DESC") && code == IEditBox::kTextChanged) {
        auto* box = dynamic_cast<IEditBox*>(Find(id.c_str()));
        const std::string text = box ? box->GetText() : std::string();
        m_run([&] { id == "NAME" ? m_dialog->SetNameText(text) : m_dialog->SetDescriptionText(text); });
        return;
    }
    if (id == "NAME" && code == IEditBox::kEnter) {
        OnAction("std_ok");
        return;
    }
    if (id == "LIST" && code == IRuleList::kSelectionChanged) {
        m_run([&] { m_dialog->OnChildEvent("LIST", IRuleList::kSelectionChanged); });
    } else if (code == 1 && (id == "VW_L" || id == "VW_R" || id.size() == 4)) {
        bool rule = id == "VW_L" || id == "VW_R";
        for (const char* button : kRuleButtons)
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
        if (m_pickers && m_pickers->GetOpenPicker())
            m_pickers->GetOpenPicker()->GetPrompt().Close();
        if (m_properties && m_properties->GetWindow())
            m_properties->GetWindow()->Close();
        if (m_host)
            m_host->CloseTemplateWindow();
        if (m_templates)
            m_templates->CloseWindow();
    });
}

bool DlgProfileEditWindow::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    // The list edits the rules on its own clicks: the whole window's input runs where they live.
    bool handled = true;
    m_run([&] { handled = LayoutDialogWindow::OnMouseButton(pointer, point, flags); });
    return handled;
}

bool DlgProfileEditWindow::OnKey(const UIKeyEvent& key)
{
    bool handled = false;
    m_run([&] { handled = LayoutDialogWindow::OnKey(key); });
    return handled;
}

bool DlgProfileEditWindow::OnChar(uint32_t codePoint)
{
    const int32_t drop = m_dropChar;
    m_dropChar = 0;
    const auto lower = [](uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    if (drop > 0 && lower(codePoint) == lower(uint32_t(drop)))
        return true;
    return LayoutDialogWindow::OnChar(codePoint);
}
