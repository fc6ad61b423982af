#pragma once

#include "rules/RulePickerDialogs.h"
#include "templates/DlgTemplateProperties.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DialogRect;
class RulePropertiesWindows;
class UIWindowSystem;

// A rule list's deletion question as a warning window (it takes the keys:
// Enter and Escape answer it); its answer runs through the runner, where the
// rules live. False when no window could be shown.
class RuleListWarningWindows final : public RuleListWarnings
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;
    RuleListWarningWindows(UIWindowSystem* system, Runner run) : m_system(system), m_run(std::move(run)) {}
    bool Confirm(const std::string& message, std::function<void(bool accepted)> answer) override;

private:
    UIWindowSystem* m_system;
    Runner m_run;
};

// What a rule list's Edit opens in a window: a plain rule's properties (in
// the properties windows given) and a template rule's values (its template
// properties window, one at a time: a second closes, and so cancels, the
// first); the template dialog's modes go to the template host given (none:
// the properties windows log that they are not offered). The template
// properties window's calls run through the runner, where the rules live;
// refresh runs once that window has closed, so the list shows the new
// values.
class RuleEditHost final : public RuleListHost, public TemplatePropertiesServices
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;
    using Localiser = std::function<std::string(const std::string&)>;

    RuleEditHost(UIWindowSystem* system, RulePropertiesWindows& properties, RuleListHost* templates, Runner run,
                 Localiser localise, std::function<void()> refresh);
    ~RuleEditHost() override;

    void EditProperties(ScenarioBehavior& rule, bool readOnly) override;
    void OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule, const std::vector<ScenarioBehavior*>& from) override;
    // The open template properties window (null when none).
    DialogRect* GetTemplateWindow() const { return m_window; }
    void CloseTemplateWindow();

private:
    void SetRuleName(ScenarioBehaviorTemplate& rule, const std::string& name) override;
    std::string Localise(const std::string& key) const override;
    void CloseWindow() override {}
    void DropTemplateProperties();

    UIWindowSystem* m_system;
    RulePropertiesWindows& m_properties;
    RuleListHost* m_templates;
    Runner m_run;
    Localiser m_localise;
    std::function<void()> m_refresh;
    std::unique_ptr<DlgTemplateProperties> m_dialog;
    DialogRect* m_window = nullptr; // owned by the window system; cleared when it closes
};
