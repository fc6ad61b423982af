#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "exceptions/DlgException.h"

#include <memory>

// The window of the script exception list over "Interface/exception.txt":
// the logic's rows in "LIST", its details in "TEXT", and "MORE", "BACK" and
// "CLOS" shown, hidden and enabled as the logic says. The window system
// deletes it after it closes; the logic's end then clears the log's flag
// and tells the owner.
class DlgExceptionWindow : public LayoutDialogWindow
{
public:
    DlgExceptionWindow(UIWindowSystem* system, ScriptExceptionSource& log, DlgException::Callback callback);
    DlgException& GetDialog() { return *m_dialog; }

protected:
    void OnElement(const std::string& id, int32_t code) override;

private:
    void Apply();

    std::unique_ptr<DlgException> m_dialog;
};
