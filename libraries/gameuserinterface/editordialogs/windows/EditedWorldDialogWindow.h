#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include <functional>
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

    Dialog& m_dialog;
    Runner m_run;
    bool m_syncing = false;
};
