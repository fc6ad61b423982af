#pragma once

#include "rules/RulePickerDialogs.h"

#include <functional>
#include <memory>
#include <string>

class DialogRect;
class DlgProperties;
class PropertiesServices;
class RuleSubject;
class UIWindowSystem;

// The rule list's properties dialog as a window: EditProperties opens the
// properties dialog over the rule (RuleSubject) in a DlgPropertiesWindow of
// the window system, view only when read-only. Accept keeps what the rule's
// property page wrote and the name typed, cancel or a close from outside puts
// back the properties it had at opening; a rule has no layers, and rules have no undo
// item kind, so no undo step is recorded. Its warnings and message boxes are
// notices in the window system (a question is answered "no"). One dialog at a
// time: a second closes the first. The template dialogs are not offered
// (logged).
//
// The window's calls on the dialog (and so on the rule) go through the
// runner when one is given: the rules may live on another thread than the
// window (the runner runs the body there and returns once it has run); else
// one thread, the interface's, also holds the rules.
class RulePropertiesWindows final : public RuleListHost
{
public:
    using Localiser = std::function<std::string(const std::string& key)>;
    using Runner = std::function<void(const std::function<void()>& body)>;

    RulePropertiesWindows(UIWindowSystem* system, Localiser localise, Runner run = nullptr);
    ~RulePropertiesWindows() override;

    void EditProperties(ScenarioBehavior& rule, bool readOnly) override;
    void OpenTemplateDialog(int32_t mode, ScenarioBehavior* rule, const std::vector<ScenarioBehavior*>& fromRules) override;

    // The open properties window (null when none) and its dialog.
    DialogRect* GetWindow() const { return m_window; }
    DlgProperties* GetDialog() const { return m_dialog.get(); }

private:
    class Services;
    void Drop();

    UIWindowSystem* m_system;
    Localiser m_localise;
    Runner m_run;
    std::unique_ptr<RuleSubject> m_subject;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<DlgProperties> m_dialog;
    // Owned by the window system; cleared when it closes.
    DialogRect* m_window = nullptr;
};
