#pragma once

#include "PropertyLiveHTML.h"

#include <functional>
#include <string>

class DialogRect;
class DlgPropEditWindow;
class UIWindowSystem;

// The property page's dialogs as windows of a window system: each edit
// request opens the value prompt of its kind (0 float, 1 whole, 2 list, 3
// text) with the request's value, label, range and step (a list with its
// choices, chosen by text), one at a time: a new request closes the open
// prompt, which answers "not accepted". The answer always comes back once:
// accepted with the prompt's number (held within the range, as typed numbers
// are not), whole value, text and chosen index, or not accepted on cancel or
// close. The yes/no question is a warning window; a notice one with accept
// only. Without a window system every question is answered "no" at once.
class PropEditPageDialogs final : public PropertyPageDialogs
{
public:
    explicit PropEditPageDialogs(UIWindowSystem* system) : m_system(system) {}
    ~PropEditPageDialogs() override;

    void OpenEditDialog(const PropertyEditRequest& request,
                        std::function<void(const PropertyEditResult&)> done) override;
    void AskYesNo(const std::string& question, std::function<void(bool yes)> answer) override;
    void ShowWarning(const std::string& text) override;

    // The open prompt's window (null when none).
    DlgPropEditWindow* GetOpenPrompt() const;

private:
    UIWindowSystem* m_system;
    DialogRect* m_open = nullptr; // kept up to date by the window
};
