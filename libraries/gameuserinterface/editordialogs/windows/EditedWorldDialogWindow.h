#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include <functional>
#include <string>
#include <utility>

// The in-game window of one of the route editor's dialogs.
//
// The dialog may live on another thread than the window (the edited
// world's): every call on it goes through the runner, which runs the body
// where the dialog lives and returns once it has run. The window system owns
// the window; the dialog outlives it. While the window copies the dialog's
// state into its elements (m_syncing), the elements' own change events are
// not sent back to the dialog.
template <class Dialog>
class EditedWorldDialogWindow : public LayoutDialogWindow
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;

protected:
    EditedWorldDialogWindow(UIWindowSystem* system, const char* layerName, Dialog& dialog, Runner run,
                            DialogRect** ownerSlot)
        : LayoutDialogWindow(system, layerName, ownerSlot), m_dialog(dialog), m_run(std::move(run))
    {
    }

    // Enter and Escape as the dialog's own OK ("VW_L") and Cancel ("VW_R")
    // buttons: false for any other action or once the window has closed.
    bool PressOkOrCancel(const std::string& action)
    {
        const char* button = action == "std_ok" ? "VW_L" : action == "std_cancel" ? "VW_R" : nullptr;
        if (!button || IsWindowClosed())
            return false;
        m_run([&] { m_dialog.OnChildEvent(button, 1); });
        return true;
    }
    // Closes the window once its dialog has closed; true when the window is
    // closed (before or now), so a caller's sync has nothing more to show.
    bool CloseWhenDialogClosed()
    {
        if (IsWindowClosed())
            return true;
        bool closed = false;
        m_run([&] { closed = m_dialog.IsClosed(); });
        if (closed)
            CloseWindow();
        return closed;
    }
    // A close from outside (the window system's) cancels a dialog still open.
    void CancelUnlessClosed()
    {
        m_run([&] {
            if (!m_dialog.IsClosed())
                m_dialog.OnChildEvent("VW_R", 1);
        });
    }

    Dialog& m_dialog;
    Runner m_run;
    bool m_syncing = false;
};
