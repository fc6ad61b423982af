#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include <functional>
#include <string>

class DlgAddLayer;

// The new-layer dialog's window: "planner/DlgAddLayer.txt" with the name in
// "NAME" (focused at opening), the container (route or session, the current
// layer's first) as the drop list "CONT", the dialog's error in "CERR" and
// the frame's accept and close buttons; accept is greyed without a name. A
// typed name, a chosen container, Enter and the frame's buttons go to the
// dialog; the window closes when the dialog has, and a close from outside
// cancels.
//
// The dialog may live on another thread than the window (the edited
// world's): every call on it goes through the runner, which runs the body
// where the dialog lives and returns once it has run. The window system owns
// the window; the dialog outlives it.
class DlgAddLayerWindow : public LayoutDialogWindow
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;

    DlgAddLayerWindow(UIWindowSystem* system, DlgAddLayer& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgAddLayerWindow() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // The error and the accept button as the dialog holds them; closes the
    // window once the dialog has.
    void Sync();

    DlgAddLayer& m_dialog;
    Runner m_run;
    bool m_syncing = false;
};
