/*
 * Opens the windows a rule list needs for its deletion question and its Edit, and sends their
 * results through the runner to where the rules live. A template rule opened with mode -1 gets a
 * dialog and a window kept here, while other requests pass on to the template host or the
 * properties windows. The dialog is owned and the window only pointed at, so the window has to
 * close before the dialog is destroyed.
 */
#include "rules/RuleEditHost.h"

#include "rules/RulePropertiesWindows.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "templates/DlgTemplatePropertiesWindow.h"

#include "dialogwindows/DialogWindows.h"

#include <utility>

bool RuleListWarningWindows::Confirm(const std::string& message, std::function<void(bool accepted)> answer)
{
    if (!m_system)
        return false;
    auto* window = new DlgWarningWindow(
        m_system, message,
        [run = m_run, answer = std::move(answer)](DlgWarning& warning) {
            const bool accepted = warning.IsAccepted();
            // The body can capture by reference because the runner returns only once it has run.
            if (answer)
                run([&] { answer(accepted); });
        },
        false, "", true);
    // Enter and Escape answer it.
    window->TakeFocus();
    return window->IsShown();
}

RuleEditHost::RuleEditHost(UIWindowSystem* system, RulePropertiesWindows& properties, RuleListHost* templates,
                           Runner run, Localiser localise, std::function<void()> refresh)
    : m_system(system), m_properties(properties), m_templates(templates), m_run(std::move(run)),
      m_localise(std::move(localise)), m_refresh(std::move(refresh))
{
}

RuleEditHost::~RuleEditHost()
{
    DropTemplateProperties();
}

void RuleEditHost::EditProperties(ScenarioBehavior& rule, bool readOnly)
{
    m_properties.EditProperties(rule, readOnly);
}

void RuleEditHost::OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule, const std::vector<ScenarioBehavior*>& from)
{
    // The cast gives null for a null or plain rule; those, and modes other than -1, fall through
    // to the hosts below.
    if (auto* made = dynamic_cast<ScenarioBehaviorTemplate*>(rule); mode == -1 && made && m_system) {
        DropTemplateProperties();
        m_dialog = std::make_unique<DlgTemplateProperties>(*made, *this, [refresh = m_refresh](DlgTemplateProperties&) {
            if (refresh)
                refresh();
        });
        // The slot goes null when the window closes by itself, but the dialog stays until the next
        // template edit or the destructor.
        m_window = new DlgTemplatePropertiesWindow(m_system, *m_dialog, m_run, &m_window);
        return;
    }
    if (m_templates)
        m_templates->OpenTemplateDialog(mode, rule, from);
    else
        m_properties.OpenTemplateDialog(mode, rule, from);
}

void RuleEditHost::CloseTemplateWindow()
{
    if (m_window)
        m_window->Close();
}

void RuleEditHost::SetRuleName(ScenarioBehaviorTemplate& rule, const std::string& name)
{
    rule.SetName(name);
}

std::string RuleEditHost::Localise(const std::string& key) const
{
    return m_localise ? m_localise(key) : key;
}

void RuleEditHost::DropTemplateProperties()
{
    // The window calls on the dialog: it closes (the dialog cancelled) first.
    CloseTemplateWindow();
    m_window = nullptr;
    m_dialog.reset();
}
