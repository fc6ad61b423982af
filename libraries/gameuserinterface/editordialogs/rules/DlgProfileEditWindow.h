#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AssetIndex;
class BehaviorList;
class DlgProfileEdit;
class IRuleList;
class ProfileEditServices;
class RuleListHost;
class RuleListWindows;
class RulePickerDialogs;
class RulePropertiesWindows;
class TemplateCreateWindows;
class DlgTemplateCreateWindow;

// The session rules dialog's window: "planner/ProfileEdit.txt" with the
// session's name "NAME" and description "DESC", the rule list "LIST" (the
// layout's rule list element over the world's rules) and the rule buttons,
// whose states follow the dialog's after every event; the frame's accept and
// close are the dialog's "VW_L" and "VW_R". A close from outside neither
// applies the texts nor puts the rules back, as the dialog says.
//
// The rules live on the world's thread, which the runner reaches (it runs
// the body there and returns once it has run; a call made while already
// there runs at once). Everything that may change a rule runs through it:
// the dialog, the buttons, the list's own pointer and key input, and the
// answers of the windows the list opens (the behaviour picker, the deletion
// question, a rule's properties). The dialog and its rule list go with the
// window, on that thread.
class DlgProfileEditWindow : public LayoutDialogWindow
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;

    // The host opens the template dialogs (none: the window's own, over the
    // asset database, whose saved templates its list takes in); the index
    // gives the picker's rules.
    DlgProfileEditWindow(UIWindowSystem* system, BehaviorList& rules, ProfileEditServices& services, AssetIndex& index,
                         Runner run, RuleListHost* templates = nullptr, DialogRect** ownerSlot = nullptr);
    ~DlgProfileEditWindow() override;

    DlgProfileEdit& GetDialog() { return *m_dialog; }
    IRuleList* GetRuleList() const { return m_list; }
    RulePickerDialogs& GetPickers() const;
    RulePropertiesWindows& GetPropertiesWindows() const;
    // The open template creation window (null when none, or when the
    // opener's host makes the templates).
    DlgTemplateCreateWindow* GetTemplateCreateWindow() const;
    // The open template rule's properties window (null when none).
    DialogRect* GetTemplatePropertiesWindow() const;

    // The key that opened the window follows as a typed character: the next
    // character of that key is not typed into the name.
    void DropNextCharOf(int32_t keyCode) { m_dropChar = keyCode; }

    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnKey(const UIKeyEvent& key) override;
    bool OnChar(uint32_t codePoint) override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // The buttons as the dialog holds them; closes once the dialog has.
    void Sync();

    Runner m_run;
    IRuleList* m_list = nullptr;
    std::unique_ptr<TemplateCreateWindows> m_templates;
    std::unique_ptr<RuleListWindows> m_windows;
    std::unique_ptr<DlgProfileEdit> m_dialog;
    bool m_syncing = false;
    int32_t m_dropChar = 0;
};
