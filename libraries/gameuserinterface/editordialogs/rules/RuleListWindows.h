#pragma once

#include "rules/DlgProfileEdit.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class AssetIndex;
class DialogRect;
class IRuleList;
class LayoutDialogWindow;
class RuleEditHost;
class RuleListControl;
class RuleListHost;
class RuleListWarningWindows;
class RulePickerDialogs;
class RulePropertiesWindows;
class UIWindowSystem;

// What a dialog window's rule list opens, as windows of the window system,
// and how the list is hooked up to them: the deletion question, a rule's
// properties, a template rule's values (the edit host, whose template dialog
// modes go to the template host given) and the behaviour picker, every
// answer through the runner, where the rules live; and the list's control,
// which the window's dialog edits through. The session rules window and the
// template creation window each hold one, so both lists behave alike.
//
// Attach and Drop run where the rules live (inside the runner, or at once
// when that has gone); the rest on the interface's thread. Drop comes after
// the dialog that uses the control has gone.
class RuleListWindows
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;
    using Localiser = std::function<std::string(const std::string& key)>;
    // The rule buttons the rule lists' dialogs hold, by element id.
    static constexpr const char* kRuleButtons[] = {"BADD", "BDEL", "BEDT", "BMUP", "BMDN", "BMLT", "BMRT"};

    RuleListWindows(UIWindowSystem* system, AssetIndex& index, RuleListHost* templates, Runner run,
                    Localiser localise);
    ~RuleListWindows();
    RuleListWindows(const RuleListWindows&) = delete;
    RuleListWindows& operator=(const RuleListWindows&) = delete;

    // The list takes the windows as its own (its menu's items and dropped
    // drags run through the runner too) and the control is made over it.
    RuleListControl& Attach(IRuleList& list);
    // The list forgets the windows; the control and every window part go
    // (an open window is closed). Again: nothing.
    void Drop();

    RuleListControl* GetControl() const { return m_control.get(); }
    RulePickerDialogs* GetPickers() const { return m_pickers.get(); }
    RulePropertiesWindows* GetProperties() const { return m_properties.get(); }
    RuleEditHost* GetEditHost() const { return m_edit.get(); }
    // Closes the windows the list opened (the dialog window closes from outside).
    void CloseWindows();

    // The buttons of the window as its dialog holds them: enabled state, and
    // caption and tooltip when the dialog gives them.
    static void ShowButtons(LayoutDialogWindow& window, const std::map<std::string, RuleButton>& buttons);

private:
    Runner m_run;
    IRuleList* m_list = nullptr;
    std::unique_ptr<RuleListWarningWindows> m_warnings;
    std::unique_ptr<RulePropertiesWindows> m_properties;
    std::unique_ptr<RuleEditHost> m_edit;
    std::unique_ptr<RulePickerDialogs> m_pickers;
    std::unique_ptr<RuleListControl> m_control;
};
