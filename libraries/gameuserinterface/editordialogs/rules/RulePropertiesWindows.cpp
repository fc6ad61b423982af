/*
 * Opens a rule's properties in a window and owns the three objects behind it: the subject over the
 * rule, the services and the dialog. They are built in that order because the dialog is given the
 * other two, and Drop destroys them the other way round after closing the window. An edit starts
 * with a Drop, so at most one set exists at a time.
 */
#include "rules/RulePropertiesWindows.h"

#include "properties/DlgProperties.h"
#include "properties/DlgPropertiesWindow.h"
#include "properties/RuleSubject.h"

#include "dialogwindows/DialogWindows.h"
#include "log/ZelLogChannel.h"

// Undo, world preparation and window closing do nothing here, and a script name is never reported
// as taken; what remains is localising texts and showing notices.
class RulePropertiesWindows::Services final : public PropertiesServices
{
public:
    Services(UIWindowSystem* system, const Localiser& localise) : m_system(system), m_localise(localise) {}
    void PrepareWorld() override {}
    bool IsScriptNameTaken(const std::string&) const override { return false; }
    void ShowWarning(const std::string& text) override { Notice(text); }
    void ShowMessageBox(const std::string& text, int32_t, Confirm) override { Notice(text); }
    void RecordUndoState() override {}
    void PushUndoStep(bool, bool) override {}
    void DropUndoStep() override {}
    std::string Localise(const std::string& key) const override { return m_localise ? m_localise(key) : key; }
    void CloseWindow() override {}

private:
    void Notice(const std::string& text)
    {
        if (m_system)
            new DlgWarningWindow(m_system, text, nullptr, true, "", false);
    }

    UIWindowSystem* m_system;
    // Refers to the owner's m_localise, so the services must not outlive the RulePropertiesWindows
    // that made them; its destructor drops them first.
    const Localiser& m_localise;
};

RulePropertiesWindows::RulePropertiesWindows(UIWindowSystem* system, Localiser localise, Runner run)
    : m_system(system), m_localise(std::move(localise)), m_run(std::move(run))
{
}

RulePropertiesWindows::~RulePropertiesWindows()
{
    Drop();
}

void RulePropertiesWindows::Drop()
{
    // The window calls on the dialog: it closes (the dialog cancelled) first.
    if (m_window)
        m_window->Close();
    m_window = nullptr;
    m_dialog.reset();
    m_services.reset();
    m_subject.reset();
}

void RulePropertiesWindows::EditProperties(ScenarioBehavior& rule, bool readOnly)
{
    Drop();
    if (!m_system)
        return;
    m_subject = std::make_unique<RuleSubject>(rule);
    m_services = std::make_unique<Services>(m_system, m_localise);
    m_dialog = std::make_unique<DlgProperties>(nullptr, nullptr, *m_subject, *m_services, m_subject->GetName(),
                                               nullptr, false);
    m_dialog->SetViewOnly(readOnly);
    // Without a runner the body is called in place, so the window has something to call either
    // way.
    Runner run = m_run ? m_run : Runner([](const std::function<void()>& body) { body(); });
    m_window = new DlgPropertiesWindow(m_system, *m_dialog, std::move(run), &m_window);
}

void RulePropertiesWindows::OpenTemplateDialog(int32_t mode, ScenarioBehavior*, const std::vector<ScenarioBehavior*>&)
{
    Zel::LogWarning("RulePropertiesWindows::OpenTemplateDialog> the template dialogs (mode %d) are not offered", mode);
}
